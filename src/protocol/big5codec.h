#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Every text on the wire, in Sys.dat and in the log is Big5 (code page 950).
namespace Big5 {

// Unmappable characters become '?'.
QByteArray encode(const QString &text);
// Invalid or truncated byte sequences (a double-byte character cut in half) become U+FFFD.
QString decode(QByteArrayView bytes);

} // namespace Big5
