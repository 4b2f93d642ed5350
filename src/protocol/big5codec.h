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
// Length of the longest start of bytes, at most room long, that ends on a whole character: a lead
// byte (0x81–0xFE) and its trail byte stay together.
qsizetype fitLength(QByteArrayView bytes, qsizetype room);
// bytes cut to fitLength(bytes, room).
QByteArray fit(QByteArrayView bytes, qsizetype room);

} // namespace Big5
