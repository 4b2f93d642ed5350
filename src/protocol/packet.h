#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <stdexcept>

class QIODevice;

// Packet header: magic, checksum, uint32 length, uint16 message code; payload from offset 8.
inline constexpr int MaxPacketSize = 30018;
inline constexpr uint8_t PacketMagic = 0x88;
inline constexpr int PacketHeaderSize = 8;

// XOR of bytes 2 .. length-8; packets shorter than 10 bytes have checksum 0.
uint8_t computeChecksum(const char *packet, int length);
bool checkPacket(const char *packet, int length);

// Thrown by PacketView when a read would leave the packet; dispatchers catch it and drop the packet.
class PacketError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Bounds-checked little-endian reader over one received packet (offsets count from the magic byte).
class PacketView
{
public:
    PacketView() = default;
    explicit PacketView(QByteArrayView bytes) : m_data(bytes) {}

    qsizetype size() const { return m_data.size(); }
    QByteArrayView bytes() const { return m_data; }
    uint16_t code() const { return u16(6); }
    bool has(qsizetype offset, qsizetype width) const
    {
        return offset >= 0 && width >= 0 && offset <= m_data.size() && width <= m_data.size() - offset;
    }

    uint8_t u8(qsizetype offset) const;
    int8_t i8(qsizetype offset) const { return static_cast<int8_t>(u8(offset)); }
    uint16_t u16(qsizetype offset) const;
    int16_t i16(qsizetype offset) const { return static_cast<int16_t>(u16(offset)); }
    uint32_t u32(qsizetype offset) const;
    int32_t i32(qsizetype offset) const { return static_cast<int32_t>(u32(offset)); }
    double f64(qsizetype offset) const;

    // str[N]: a length byte (clamped to N) then the text; never reads past the packet.
    QByteArrayView strBytes(qsizetype offset, int n) const;
    QString str(qsizetype offset, int n) const;
    // A text with a length byte and no fixed room (result texts): length byte then that many bytes,
    // cut at the end of the packet.
    QByteArrayView textBytes(qsizetype offset) const;
    QString text(qsizetype offset) const;
    // A sub-view of width bytes; throws when it does not fit.
    QByteArrayView slice(qsizetype offset, qsizetype width) const;

private:
    void need(qsizetype offset, qsizetype width) const;
    QByteArrayView m_data;
};

// Zero-filled fixed-length packet; set fields, then take() computes the checksum.
class PacketBuilder
{
public:
    PacketBuilder(uint16_t code, int length);

    PacketBuilder &u8(int offset, uint8_t v);
    PacketBuilder &i8(int offset, int8_t v) { return u8(offset, static_cast<uint8_t>(v)); }
    PacketBuilder &u16(int offset, uint16_t v);
    PacketBuilder &i16(int offset, int16_t v) { return u16(offset, static_cast<uint16_t>(v)); }
    PacketBuilder &u32(int offset, uint32_t v);
    PacketBuilder &i32(int offset, int32_t v) { return u32(offset, static_cast<uint32_t>(v)); }
    PacketBuilder &f64(int offset, double v);
    // str[N] from raw bytes, cut byte-wise to N.
    PacketBuilder &strBytes(int offset, int n, QByteArrayView bytes);
    // str[N] from text, converted to Big5 then cut after the last whole character that fits in N.
    PacketBuilder &str(int offset, int n, const QString &text);
    // str[50] holding the Base64 of the trimmed text.
    PacketBuilder &base64(int offset, const QString &text);
    // Raw bytes copied at offset (records pushed by a server).
    PacketBuilder &raw(int offset, QByteArrayView bytes);

    int length() const { return m_length; }
    QByteArray take();

private:
    void need(int offset, int width) const;
    QByteArray m_buf;
    int m_length;
};

// Sends exactly the packet's bytes; false (nothing thrown) on a missing, closed or failing
// device, or when not every byte was taken.
bool sendPacket(QIODevice *connection, const char *packet, int length);
bool sendPacket(QIODevice *connection, const QByteArray &packet);
// Message 9001 with the word as str[20] at offset 8; false without sending for an empty word or a code other than 9001,
// and false when the send failed.
bool sendTextCommand(QIODevice *connection, uint16_t code, const QString &word);
QByteArray buildTextCommand(const QString &word, const QByteArray &argument = {});

// Base64 fields: trimmed of blanks and control characters, standard alphabet with padding.
QByteArray encodeBase64Field(const QString &text);
// Invalid Base64 decodes to an empty text.
QString decodeBase64Field(QByteArrayView field);
// Trims leading and trailing blanks and control characters (C0, DEL, C1).
QString trimField(const QString &text);

// Date-times on the wire: days since 1899-12-30, time of day as the fraction (local time).
double toDayCount(const QDateTime &dt);
QDateTime fromDayCount(double days);
