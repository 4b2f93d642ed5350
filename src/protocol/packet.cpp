#include "packet.h"

#include "big5codec.h"

#include <QDateTime>
#include <QIODevice>
#include <QTimeZone>

#include <cmath>
#include <cstring>

uint8_t computeChecksum(const char *packet, int length)
{
    if (length < 10 || !packet)
        return 0;
    // XOR of offsets 2 .. length-8, eight bytes at a time (XOR does not care about order).
    const char *p = packet + 2;
    size_t n = size_t(length - 9);
    uint64_t wide = 0;
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        wide ^= w;
    }
    wide ^= wide >> 32;
    wide ^= wide >> 16;
    wide ^= wide >> 8;
    uint8_t sum = uint8_t(wide);
    for (; n > 0; --n, ++p)
        sum ^= static_cast<uint8_t>(*p);
    return sum;
}

bool checkPacket(const char *packet, int length)
{
    if (!packet || length < 2)
        return false;
    return computeChecksum(packet, length) == static_cast<uint8_t>(packet[1]);
}

// ---- PacketView

void PacketView::need(qsizetype offset, qsizetype width) const
{
    if (!has(offset, width))
        throw PacketError("read past the end of the packet");
}

uint8_t PacketView::u8(qsizetype offset) const
{
    need(offset, 1);
    return static_cast<uint8_t>(m_data[offset]);
}

uint16_t PacketView::u16(qsizetype offset) const
{
    need(offset, 2);
    const auto *p = reinterpret_cast<const uint8_t *>(m_data.data() + offset);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t PacketView::u32(qsizetype offset) const
{
    need(offset, 4);
    const auto *p = reinterpret_cast<const uint8_t *>(m_data.data() + offset);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

double PacketView::f64(qsizetype offset) const
{
    need(offset, 8);
    uint64_t bits = 0;
    const auto *p = reinterpret_cast<const uint8_t *>(m_data.data() + offset);
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

QByteArrayView PacketView::strBytes(qsizetype offset, int n) const
{
    int len = u8(offset);
    if (len > n)
        len = n;
    qsizetype avail = m_data.size() - offset - 1;
    if (len > avail)
        len = int(avail);
    return m_data.sliced(offset + 1, len);
}

QString PacketView::str(qsizetype offset, int n) const
{
    return Big5::decode(strBytes(offset, n));
}

QByteArrayView PacketView::textBytes(qsizetype offset) const
{
    return strBytes(offset, 255);
}

QString PacketView::text(qsizetype offset) const
{
    return Big5::decode(textBytes(offset));
}

QByteArrayView PacketView::slice(qsizetype offset, qsizetype width) const
{
    need(offset, width);
    return m_data.sliced(offset, width);
}

// ---- PacketBuilder

PacketBuilder::PacketBuilder(uint16_t code, int length)
    : m_buf(length < PacketHeaderSize ? PacketHeaderSize : length, '\0'), m_length(int(m_buf.size()))
{
    m_buf[0] = char(PacketMagic);
    u32(2, uint32_t(m_length));
    u16(6, code);
}

void PacketBuilder::need(int offset, int width) const
{
    if (offset < 0 || width < 0 || offset + width > m_length)
        throw PacketError("field outside the packet");
}

PacketBuilder &PacketBuilder::u8(int offset, uint8_t v)
{
    need(offset, 1);
    m_buf[offset] = char(v);
    return *this;
}

PacketBuilder &PacketBuilder::u16(int offset, uint16_t v)
{
    need(offset, 2);
    m_buf[offset] = char(v & 0xFF);
    m_buf[offset + 1] = char(v >> 8);
    return *this;
}

PacketBuilder &PacketBuilder::u32(int offset, uint32_t v)
{
    need(offset, 4);
    for (int i = 0; i < 4; ++i)
        m_buf[offset + i] = char((v >> (8 * i)) & 0xFF);
    return *this;
}

PacketBuilder &PacketBuilder::f64(int offset, double v)
{
    need(offset, 8);
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        m_buf[offset + i] = char((bits >> (8 * i)) & 0xFF);
    return *this;
}

PacketBuilder &PacketBuilder::strBytes(int offset, int n, QByteArrayView bytes)
{
    need(offset, n + 1);
    int len = int(qMin<qsizetype>(bytes.size(), n));
    m_buf[offset] = char(len);
    if (len > 0)
        std::memcpy(m_buf.data() + offset + 1, bytes.data(), size_t(len));
    std::memset(m_buf.data() + offset + 1 + len, 0, size_t(n - len));
    return *this;
}

PacketBuilder &PacketBuilder::str(int offset, int n, const QString &text)
{
    const QByteArray bytes = Big5::encode(text);
    return strBytes(offset, n, bytes.first(Big5::fitLength(bytes, n)));
}

PacketBuilder &PacketBuilder::base64(int offset, const QString &text)
{
    return strBytes(offset, 50, encodeBase64Field(text));
}

PacketBuilder &PacketBuilder::raw(int offset, QByteArrayView bytes)
{
    need(offset, int(bytes.size()));
    if (!bytes.isEmpty())
        std::memcpy(m_buf.data() + offset, bytes.data(), size_t(bytes.size()));
    return *this;
}

QByteArray PacketBuilder::take()
{
    m_buf[1] = char(computeChecksum(m_buf.constData(), m_length));
    return std::move(m_buf);
}

// ---- sending

bool sendPacket(QIODevice *connection, const char *packet, int length)
{
    try {
        if (!connection || !packet || length <= 0 || !connection->isOpen() || !connection->isWritable())
            return false;
        return connection->write(packet, length) == length;
    } catch (...) {
        return false;
    }
}

bool sendPacket(QIODevice *connection, const QByteArray &packet)
{
    return sendPacket(connection, packet.constData(), int(packet.size()));
}

QByteArray buildTextCommand(const QString &word, const QByteArray &argument)
{
    PacketBuilder b(9001, 80);
    b.str(8, 20, word);
    if (!argument.isEmpty())
        b.strBytes(29, 50, argument);
    return b.take();
}

bool sendTextCommand(QIODevice *connection, uint16_t code, const QString &word)
{
    if (word.isEmpty() || code != 9001)
        return false;
    return sendPacket(connection, buildTextCommand(word));
}

// ---- fields

namespace {

// Blanks and control characters (C0, DEL and C1).
bool trimmable(QChar c)
{
    const char16_t u = c.unicode();
    return u <= 0x20 || (u >= 0x7F && u <= 0x9F);
}

} // namespace

QString trimField(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && trimmable(text.at(b)))
        ++b;
    while (e > b && trimmable(text.at(e - 1)))
        --e;
    return text.mid(b, e - b);
}

QByteArray encodeBase64Field(const QString &text)
{
    const QString t = trimField(text);
    if (t.isEmpty())
        return {};
    return Big5::encode(t).toBase64(QByteArray::Base64Encoding);
}

QString decodeBase64Field(QByteArrayView field)
{
    auto r = QByteArray::fromBase64Encoding(field.toByteArray(),
                                            QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!r)
        return {};
    return Big5::decode(r.decoded);
}

double toDayCount(const QDateTime &dt)
{
    if (!dt.isValid())
        return 0.0;
    static const QDate epoch(1899, 12, 30);
    const QDateTime local = dt.toLocalTime();
    const double days = double(epoch.daysTo(local.date()));
    const double frac = local.time().msecsSinceStartOfDay() / 86400000.0;
    // Negative day counts carry the time as a positive fraction away from zero.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime fromDayCount(double days)
{
    if (!std::isfinite(days) || days > 2958465.0 || days < -693593.0)
        return {};
    static const QDate epoch(1899, 12, 30);
    double whole = std::trunc(days);
    double frac = std::fabs(days - whole);
    qint64 ms = qint64(std::llround(frac * 86400000.0));
    if (ms >= 86400000) {
        ms -= 86400000;
        whole += days >= 0 ? 1 : -1;
    }
    return QDateTime(epoch.addDays(qint64(whole)), QTime::fromMSecsSinceStartOfDay(int(ms)));
}
