#pragma once

#include <QString>

// Texts that reach the instructor's terminal. Whatever a client sent (account names, words) is
// logged through clientText(); every log line passes through escapeControls() on its way out, so
// no control character (a clear-screen escape, a forged line break) reaches the terminal.
namespace LogText {

// C0 and C1 controls, DEL, and the Unicode line/paragraph separators and bidirectional overrides
// become \xNN or \u{NNNN}; everything else is kept.
QString escapeControls(const QString &text);
// A client-supplied text for a log line: backslashes doubled, controls escaped, cut to maxChars.
QString clientText(const QString &text, int maxChars = 64);

} // namespace LogText
