#include "protocol/packet.h"
#include "protocol/receivestate.h"

#include <QRandomGenerator>
#include <QTest>

#include <stdexcept>

namespace {

QByteArray packet(uint16_t code, int length, char fill = 'x')
{
    PacketBuilder b(code, length);
    for (int i = 8; i < length; ++i)
        b.u8(i, uint8_t(fill + i % 7));
    return b.take();
}

// The byte-at-a-time state machine, written out literally, as the reference for feedBytes.
QList<QByteArray> referenceReassemble(const QByteArray &stream)
{
    QList<QByteArray> out;
    QByteArray pending;
    int expected = 0;
    for (char c : stream) {
        pending.append(c);
        if (uint8_t(pending[0]) != 0x88) {
            pending.clear();
            expected = 0;
        } else if (pending.size() == 6 && expected == 0) {
            expected = uint8_t(pending[2]) | (uint8_t(pending[3]) << 8);
            if (expected > MaxPacketSize || expected < 8) {
                pending.clear();
                expected = 0;
            }
        } else if (pending.size() == expected) {
            if (checkPacket(pending.constData(), int(pending.size())))
                out.append(pending);
            pending.clear();
            expected = 0;
        }
    }
    return out;
}

QList<QByteArray> feed(const QByteArray &stream, const QList<int> &chunks)
{
    QList<QByteArray> out;
    ReceiveState st;
    const PacketHandler h = [&](QByteArrayView p) { out.append(p.toByteArray()); };
    qsizetype at = 0;
    int k = 0;
    while (at < stream.size()) {
        const qsizetype n = qMin<qsizetype>(chunks.isEmpty() ? stream.size() : chunks[k++ % chunks.size()],
                                            stream.size() - at);
        feedBytes(st, QByteArrayView(stream).sliced(at, n), h);
        at += n;
    }
    return out;
}

} // namespace

class TestReceiveState : public QObject
{
    Q_OBJECT
private slots:
    void streams_data();
    void streams();
    void randomStreamsMatchByteByByte();
    void throwingHandlerLosesOnlyItsPacket();
    void resetDropsPartialPacket();
    void pendingNeverGrowsPastMaximum();
};

void TestReceiveState::streams_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QList<QByteArray>>("expected");

    const QByteArray a = packet(9001, 80, 'a');
    const QByteArray b = packet(6001, 172, 'b');
    const QByteArray c = packet(1009, 124, 'c');
    QTest::newRow("several in one read") << a + b + c << QList<QByteArray>{a, b, c};
    QTest::newRow("garbage before") << QByteArray("\x01\x02zz\x87") + a << QList<QByteArray>{a};

    // 30019 = 0x7543: reset at the sixth byte, the rest is scanned for a new 0x88.
    QByteArray oversize("\x88\x00\x43\x75\x00\x00", 6);
    QTest::newRow("declared 30019") << oversize + QByteArray("\x11\x22") + a << QList<QByteArray>{a};
    // A 0x88 inside the rejected header is not a new start: bytes 1..5 went with the reset.
    QByteArray oversizeWithMagic("\x88\x88\x43\x75\x88\x00", 6);
    QTest::newRow("magic inside rejected header") << oversizeWithMagic + a << QList<QByteArray>{a};

    const QByteArray biggest = packet(1010, MaxPacketSize, 'm');
    QTest::newRow("exactly 30018") << biggest + a << QList<QByteArray>{biggest, a};

    QByteArray bad = b;
    bad[1] = char(bad[1] ^ 0x5A);
    QTest::newRow("bad checksum dropped") << bad + c << QList<QByteArray>{c};

    // Declared lengths below 8 would never complete; they reset like an oversized one.
    QByteArray tiny("\x88\x00\x05\x00\x00\x00", 6);
    QTest::newRow("declared 5") << tiny + a << QList<QByteArray>{a};
    QByteArray seven("\x88\x00\x07\x00\x00\x00", 6);
    QTest::newRow("declared 7") << seven + c << QList<QByteArray>{c};

    // A length field whose high half is set: only the low 16 bits count.
    QByteArray highHalf = packet(2003, 8);
    highHalf[4] = char(0x01);
    QTest::newRow("high length bytes ignored") << highHalf << QList<QByteArray>{highHalf};

    const QByteArray eight = packet(2003, 8);
    QTest::newRow("header-only packet") << eight + eight << QList<QByteArray>{eight, eight};
}

void TestReceiveState::streams()
{
    QFETCH(QByteArray, stream);
    QFETCH(QList<QByteArray>, expected);
    QCOMPARE(referenceReassemble(stream), expected);
    QCOMPARE(feed(stream, {}), expected);      // one read
    QCOMPARE(feed(stream, {1}), expected);     // byte by byte
    QCOMPARE(feed(stream, {5, 3, 97}), expected);
}

void TestReceiveState::randomStreamsMatchByteByByte()
{
    QRandomGenerator rng(20261220);
    for (int round = 0; round < 200; ++round) {
        QByteArray stream;
        const int pieces = 1 + int(rng.bounded(12));
        for (int i = 0; i < pieces; ++i) {
            switch (rng.bounded(6)) {
            case 0: { // garbage, with magic bytes sprinkled in
                const int n = int(rng.bounded(20));
                for (int k = 0; k < n; ++k)
                    stream.append(rng.bounded(4) == 0 ? char(0x88) : char(rng.bounded(256)));
                break;
            }
            case 1: { // corrupted packet
                QByteArray p = packet(uint16_t(rng.bounded(10000)), 10 + int(rng.bounded(300)));
                p[int(rng.bounded(int(p.size())))] ^= char(1 + rng.bounded(255));
                stream += p;
                break;
            }
            case 2: // truncated packet
                stream += packet(6001, 172).left(int(rng.bounded(172)));
                break;
            default:
                stream += packet(uint16_t(rng.bounded(10000)), 8 + int(rng.bounded(600)));
                break;
            }
        }
        const QList<QByteArray> ref = referenceReassemble(stream);
        QCOMPARE(feed(stream, {}), ref);
        QCOMPARE(feed(stream, {1}), ref);
        QCOMPARE(feed(stream, {int(1 + rng.bounded(64)), int(1 + rng.bounded(700))}), ref);
    }
}

void TestReceiveState::throwingHandlerLosesOnlyItsPacket()
{
    const QByteArray a = packet(1102, 40, 'a');
    const QByteArray b = packet(1111, 40, 'b');
    for (int chunk : {1, 1000}) {
        ReceiveState st;
        QList<QByteArray> got;
        const PacketHandler h = [&](QByteArrayView p) {
            got.append(p.toByteArray());
            if (got.size() == 1)
                throw std::runtime_error("handler failed");
        };
        const QByteArray stream = a + b;
        for (qsizetype at = 0; at < stream.size(); at += chunk)
            feedBytes(st, QByteArrayView(stream).sliced(at, qMin<qsizetype>(chunk, stream.size() - at)), h);
        QCOMPARE(got, (QList<QByteArray>{a, b}));
        QVERIFY(st.pending.isEmpty());
    }
}

void TestReceiveState::resetDropsPartialPacket()
{
    const QByteArray a = packet(9001, 80);
    ReceiveState st;
    int count = 0;
    const PacketHandler h = [&](QByteArrayView) { ++count; };
    feedBytes(st, QByteArrayView(a).first(30), h);
    QCOMPARE(st.expectedLength, uint16_t(80));
    resetReceiveState(st);
    QCOMPARE(st.expectedLength, uint16_t(0));
    QVERIFY(st.pending.isEmpty());
    feedBytes(st, QByteArrayView(a).sliced(30), h); // the tail alone is no packet
    feedBytes(st, a, h);
    QCOMPARE(count, 1);
}

void TestReceiveState::pendingNeverGrowsPastMaximum()
{
    ReceiveState st;
    QByteArray junk(100000, char(0x88));
    int count = 0;
    feedBytes(st, junk, [&](QByteArrayView) { ++count; });
    QVERIFY(st.pending.size() <= MaxPacketSize);
    QCOMPARE(count, 0);
}

QTEST_GUILESS_MAIN(TestReceiveState)
#include "tst_receivestate.moc"
