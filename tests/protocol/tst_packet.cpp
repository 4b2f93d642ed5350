#include "protocol/big5codec.h"
#include "protocol/packet.h"

#include <QBuffer>
#include <QTest>

class TestPacket : public QObject
{
    Q_OBJECT
private slots:
    void checksumRange_data();
    void checksumRange();
    void checksumIgnoresLastSevenBytes();
    void checksumMatchesBytewiseRule();
    void checkPacket();
    void builderHeader();
    void strFieldCut_data();
    void strFieldCut();
    void strFieldEndsOnWholeCharacter_data();
    void strFieldEndsOnWholeCharacter();
    void viewClampsLengthByte();
    void viewThrowsPastEnd();
    void textFieldCutByPacketEnd();
    void big5RoundTrip_data();
    void big5RoundTrip();
    void big5CutCharacter();
    void base64Field_data();
    void base64Field();
    void base64Decode_data();
    void base64Decode();
    void trimField();
    void dayCount_data();
    void dayCount();
    void dayCountInvalid();
    void textCommand();
    void textCommandRefused_data();
    void textCommandRefused();
    void sendOnClosedDevice();
};

static QString mixedText()
{
    return QStringLiteral("台A指期BC貨1王大明");
}

static QByteArray bytesOf(std::initializer_list<int> v)
{
    QByteArray b;
    for (int x : v)
        b.append(char(x));
    return b;
}

void TestPacket::checksumRange_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("expected");
    // Below 10 bytes there is no covered range.
    QTest::newRow("9 bytes") << bytesOf({0x88, 0, 9, 0, 0, 0, 1, 2, 3}) << 0;
    QTest::newRow("empty") << QByteArray() << 0;
    // A 10-byte packet is covered by byte 2 alone.
    QTest::newRow("10 bytes") << bytesOf({0x88, 0, 0x5A, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) << 0x5A;
    // 11 bytes: offsets 2 and 3.
    QTest::newRow("11 bytes") << bytesOf({0x88, 0, 0x0F, 0xF0, 0x77, 0, 0, 0, 0, 0, 0}) << 0xFF;
}

void TestPacket::checksumRange()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, expected);
    QCOMPARE(int(computeChecksum(packet.constData(), int(packet.size()))), expected);
}

void TestPacket::checksumIgnoresLastSevenBytes()
{
    QByteArray p = buildTextCommand(QStringLiteral("USERDATA"));
    QCOMPARE(p.size(), 80);
    const uint8_t before = computeChecksum(p.constData(), 80);
    for (int i = 73; i < 80; ++i)
        p[i] = char(0xA5 ^ i);
    QCOMPARE(computeChecksum(p.constData(), 80), before);
    // Offset 72 is the last covered byte.
    p[72] = char(p[72] ^ 0x01);
    QCOMPARE(computeChecksum(p.constData(), 80), uint8_t(before ^ 0x01));
    // Byte 1 itself is never covered.
    p[1] = char(0x33);
    QCOMPARE(computeChecksum(p.constData(), 80), uint8_t(before ^ 0x01));
}

void TestPacket::checksumMatchesBytewiseRule()
{
    QByteArray p(400, '\0');
    for (int i = 0; i < p.size(); ++i)
        p[i] = char((i * 131 + 7) ^ (i >> 3));
    for (int len = 0; len <= p.size(); ++len) {
        uint8_t expected = 0;
        for (int i = 2; len >= 10 && i <= len - 8; ++i)
            expected ^= uint8_t(p[i]);
        QCOMPARE(computeChecksum(p.constData(), len), expected);
    }
}

void TestPacket::checkPacket()
{
    QByteArray p = buildTextCommand(QStringLiteral("KICK"));
    QVERIFY(::checkPacket(p.constData(), int(p.size())));
    p[1] = char(p[1] ^ 0x40);
    QVERIFY(!::checkPacket(p.constData(), int(p.size())));
    QVERIFY(!::checkPacket(nullptr, 80));
}

void TestPacket::builderHeader()
{
    PacketBuilder b(1234, 300);
    b.u32(100, 0xDEADBEEF).f64(200, 1.5).i16(110, -2);
    const QByteArray p = b.take();
    QCOMPARE(p.size(), 300);
    QCOMPARE(uint8_t(p[0]), PacketMagic);
    const PacketView v(p);
    QCOMPARE(v.u32(2), 300u);
    QCOMPARE(v.code(), uint16_t(1234));
    QCOMPARE(v.u32(100), 0xDEADBEEFu);
    QCOMPARE(v.f64(200), 1.5);
    QCOMPARE(v.i16(110), int16_t(-2));
    QCOMPARE(uint8_t(p[1]), computeChecksum(p.constData(), 300));
    // Fields outside the packet are refused.
    PacketBuilder small(1, 12);
    QVERIFY_THROWS_EXCEPTION(PacketError, small.u32(10, 1));
}

void TestPacket::strFieldCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("room");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("fits") << QStringLiteral("TXF") << 10 << QByteArray("TXF");
    QTest::newRow("exact") << QStringLiteral("0123456789") << 10 << QByteArray("0123456789");
    QTest::newRow("cut") << QStringLiteral("0123456789AB") << 10 << QByteArray("0123456789");
    // "台指" is four Big5 bytes; a room of three keeps the first character only.
    const QByteArray big5 = Big5::encode(QStringLiteral("台指"));
    QTest::newRow("half character") << QStringLiteral("台指") << 3 << big5.left(2);
}

void TestPacket::strFieldCut()
{
    QFETCH(QString, text);
    QFETCH(int, room);
    QFETCH(QByteArray, expected);
    PacketBuilder b(1, 8 + room + 1 + 4);
    b.u32(8 + room + 1, 0x11223344);
    b.str(8, room, text);
    const QByteArray p = b.take();
    QCOMPARE(int(uint8_t(p[8])), int(expected.size()));
    QCOMPARE(p.mid(9, expected.size()), expected);
    // The rest of the room is zero and the next field is untouched.
    QCOMPARE(p.mid(9 + expected.size(), room - expected.size()), QByteArray(room - expected.size(), '\0'));
    QCOMPARE(PacketView(p).u32(8 + room + 1), 0x11223344u);
}

void TestPacket::strFieldEndsOnWholeCharacter_data()
{
    QTest::addColumn<int>("room");
    // ASCII and double-byte characters mixed, at both ends and side by side.
    for (int room = 0; room <= int(Big5::encode(mixedText()).size()) + 1; ++room)
        QTest::addRow("room %d", room) << room;
}

void TestPacket::strFieldEndsOnWholeCharacter()
{
    QFETCH(int, room);
    const QString text = mixedText();
    // The longest start of the text that fits: ASCII takes one byte, the rest two.
    QString fits;
    int bytes = 0;
    for (QChar c : text) {
        const int width = c.unicode() < 0x80 ? 1 : 2;
        if (bytes + width > room)
            break;
        fits += c;
        bytes += width;
    }
    PacketBuilder b(1, 8 + room + 1);
    b.str(8, room, text);
    const QByteArray p = b.take();
    QCOMPARE(int(uint8_t(p[8])), bytes);
    const QString field = PacketView(p).str(8, room);
    QCOMPARE(field, fits);
    QVERIFY(!field.contains(QChar(0xFFFD)));
    QCOMPARE(Big5::fitLength(Big5::encode(text), room), qsizetype(bytes));
}

void TestPacket::viewClampsLengthByte()
{
    PacketBuilder b(1, 30);
    b.u8(8, 200); // length byte above the room
    b.raw(9, QByteArray("ABCDEFGHIJKL"));
    const QByteArray p = b.take();
    const PacketView v(p);
    QCOMPARE(v.strBytes(8, 10).toByteArray(), QByteArray("ABCDEFGHIJ"));
    QCOMPARE(v.str(8, 4), QStringLiteral("ABCD"));
}

void TestPacket::viewThrowsPastEnd()
{
    const QByteArray p = PacketBuilder(1, 12).take();
    const PacketView v(p);
    QCOMPARE(v.u32(8), 0u);
    QVERIFY_THROWS_EXCEPTION(PacketError, v.u32(9));
    QVERIFY_THROWS_EXCEPTION(PacketError, v.u8(12));
    QVERIFY_THROWS_EXCEPTION(PacketError, v.f64(-1));
    QVERIFY_THROWS_EXCEPTION(PacketError, v.slice(4, 9));
    QVERIFY(!v.has(12, 1));
    QVERIFY(v.has(12, 0));
}

void TestPacket::textFieldCutByPacketEnd()
{
    PacketBuilder b(1102, 16);
    b.u8(12, 50); // claims 50 bytes, only 3 are there
    b.raw(13, QByteArray("abc"));
    const QByteArray p = b.take();
    QCOMPARE(PacketView(p).text(12), QStringLiteral("abc"));
}

void TestPacket::big5RoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("title") << QStringLiteral("Quorvel模擬教學系統");
    QTest::newRow("order words") << QStringLiteral("多單 空單 市價 限價 批分價 收盤價");
    QTest::newRow("message") << QStringLiteral("網路連線中斷，請重新連線!");
    QTest::newRow("types") << QStringLiteral("系統強平(超過留倉口數限制)");
    QTest::newRow("ascii") << QStringLiteral("TXF 12345");
}

void TestPacket::big5RoundTrip()
{
    QFETCH(QString, text);
    const QByteArray b = Big5::encode(text);
    QCOMPARE(Big5::decode(b), text);
    // Each of these characters is two bytes in Big5.
    int nonAscii = 0;
    for (QChar c : text)
        nonAscii += c.unicode() >= 0x80;
    QCOMPARE(int(b.size()), int(text.size()) + nonAscii);
}

void TestPacket::big5CutCharacter()
{
    const QByteArray b = Big5::encode(QStringLiteral("登入成功"));
    QCOMPARE(b.size(), 8);
    const QString cut = Big5::decode(b.left(3));
    QVERIFY(cut.startsWith(QStringLiteral("登")));
    QCOMPARE(cut.size(), 2);
    QCOMPARE(cut.at(1), QChar(0xFFFD));
}

void TestPacket::base64Field_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("plain") << QStringLiteral("ABC123") << QByteArray("QUJDMTIz");
    QTest::newRow("trimmed") << QStringLiteral("  ABC123\t\r\n") << QByteArray("QUJDMTIz");
    QTest::newRow("padding") << QStringLiteral("AB") << QByteArray("QUI=");
    QTest::newRow("blank") << QStringLiteral(" \t ") << QByteArray();
    QTest::newRow("big5") << QStringLiteral("台") << Big5::encode(QStringLiteral("台")).toBase64();
}

void TestPacket::base64Field()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(encodeBase64Field(text), expected);
    const QByteArray p = PacketBuilder(1001, 110).base64(8, text).take();
    QCOMPARE(PacketView(p).strBytes(8, 50).toByteArray(), expected);
    QCOMPARE(decodeBase64Field(expected), ::trimField(text));
}

void TestPacket::base64Decode_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("expected");
    QTest::newRow("valid") << QByteArray("VEVTVDAx") << QStringLiteral("TEST01");
    QTest::newRow("bad character") << QByteArray("VEV*VDAx") << QString();
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestPacket::base64Decode()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, expected);
    QCOMPARE(decodeBase64Field(field), expected);
}

void TestPacket::trimField()
{
    QCOMPARE(::trimField(QStringLiteral("\x01 TXF \x7f")), QStringLiteral("TXF"));
    QCOMPARE(::trimField(QStringLiteral("\u0085A\u00A0")), QStringLiteral("A\u00A0")); // no-break space is text
    QCOMPARE(::trimField(QStringLiteral(" 台 指 ")), QStringLiteral("台 指"));
    QCOMPARE(::trimField(QString()), QString());
}

void TestPacket::dayCount_data()
{
    QTest::addColumn<QDateTime>("dt");
    QTest::addColumn<double>("days");
    QTest::newRow("epoch") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << 0.0;
    QTest::newRow("noon") << QDateTime(QDate(1899, 12, 31), QTime(12, 0)) << 1.5;
    QTest::newRow("2000") << QDateTime(QDate(2000, 1, 1), QTime(6, 0)) << 36526.25;
    QTest::newRow("before epoch") << QDateTime(QDate(1899, 12, 29), QTime(6, 0)) << -1.25;
}

void TestPacket::dayCount()
{
    QFETCH(QDateTime, dt);
    QFETCH(double, days);
    QCOMPARE(toDayCount(dt), days);
    QCOMPARE(fromDayCount(days), dt);
}

void TestPacket::dayCountInvalid()
{
    QCOMPARE(toDayCount(QDateTime()), 0.0);
    QVERIFY(!fromDayCount(std::numeric_limits<double>::quiet_NaN()).isValid());
    QVERIFY(!fromDayCount(1e300).isValid());
    // Rounding up to a whole day moves to the next date.
    QCOMPARE(fromDayCount(1.0 - 1e-12), QDateTime(QDate(1899, 12, 31), QTime(0, 0)));
}

void TestPacket::textCommand()
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    QVERIFY(sendTextCommand(&buf, 9001, QStringLiteral("USERCLOSETXDATA_TOO_LONG_WORD")));
    const QByteArray p = buf.data();
    QCOMPARE(p.size(), 80);
    const PacketView v(p);
    QCOMPARE(v.code(), uint16_t(9001));
    QCOMPARE(v.u32(2), 80u);
    QCOMPARE(v.str(8, 20), QStringLiteral("USERCLOSETXDATA_TOO_"));
    QCOMPARE(p.mid(29), QByteArray(51, '\0'));
    QVERIFY(::checkPacket(p.constData(), 80));
}

void TestPacket::textCommandRefused_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("word");
    QTest::newRow("empty word") << 9001 << QString();
    QTest::newRow("other code") << 9002 << QStringLiteral("USERDATA");
}

void TestPacket::textCommandRefused()
{
    QFETCH(int, code);
    QFETCH(QString, word);
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    QVERIFY(!sendTextCommand(&buf, uint16_t(code), word));
    QCOMPARE(buf.data().size(), 0);
}

void TestPacket::sendOnClosedDevice()
{
    QBuffer closed;
    // A failed send is reported, so the caller can stop its request chain.
    QVERIFY(!sendTextCommand(&closed, 9001, QStringLiteral("USERDATA")));
    QVERIFY(!sendTextCommand(nullptr, 9001, QStringLiteral("USERDATA")));
    QCOMPARE(closed.data().size(), 0);
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    QVERIFY(!sendPacket(&readOnly, buildTextCommand(QStringLiteral("USERDATA"))));
    QBuffer open;
    open.open(QIODevice::WriteOnly);
    QVERIFY(sendTextCommand(&open, 9001, QStringLiteral("USERDATA")));
    QCOMPARE(open.data().size(), 80);
}

QTEST_GUILESS_MAIN(TestPacket)
#include "tst_packet.moc"
