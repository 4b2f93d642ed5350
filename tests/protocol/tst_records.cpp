#include "protocol/big5codec.h"
#include "protocol/records.h"

#include <QTest>

namespace {

// Distinct values per field; a str[N] fills all N bytes of its room so that a field that spills
// into its neighbour shows up.
#define TV_U8(k, n) uint8_t(0x11 + (k))
#define TV_I8(k, n) int8_t(-3 - (k))
#define TV_U16(k, n) uint16_t(0x1234 + 0x101 * (k))
#define TV_I32(k, n) int32_t(-100000 - 7919 * (k))
#define TV_F64(k, n) (45000.25 + (k))
#define TV_STR(k, n) strValue(k, n)

QString strValue(int k, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s.append(QChar(u'A' + (k + i) % 26));
    return s;
}


} // namespace

#define TW_OF_U8(n) 1
#define TW_OF_I8(n) 1
#define TW_OF_U16(n) 2
#define TW_OF_I32(n) 4
#define TW_OF_F64(n) 8
#define TW_OF_STR(n) ((n) + 1)

#define SET_FIELD(T, g, s, o, n) w.s(TV_##T(k, n)); ++k;
#define CHECK_FIELD(T, g, s, o, n)                                                                     \
    QCOMPARE(r.g(), TV_##T(k, n));                                                                     \
    QVERIFY2((o) + TW_OF_##T(n) <= R::Size, #g " lies outside the record");                           \
    ++k;

#define ROUND_TRIP(Name, FIELDS)                                                                       \
    {                                                                                                  \
        using R = Name;                                                                                \
        Name##Writer w;                                                                                \
        int k = 0;                                                                                     \
        FIELDS(SET_FIELD)                                                                              \
        const QByteArray bytes = w.toByteArray();                                                      \
        QCOMPARE(int(bytes.size()), R::Size);                                                          \
        const R r{QByteArrayView(bytes)};                                                              \
        k = 0;                                                                                         \
        FIELDS(CHECK_FIELD)                                                                            \
    }

class TestRecords : public QObject
{
    Q_OBJECT
private slots:
    void fieldsDoNotOverlap();
    void goldenOffsets();
    void quoteBook();
    void missingMarkers();
    void strFieldsInRecords();
    void shortBytesRefused();
};

void TestRecords::fieldsDoNotOverlap()
{
    ROUND_TRIP(QuoteServerRecord, QV_QUOTE_SERVER_FIELDS)
    ROUND_TRIP(OrderRecord, QV_ORDER_FIELDS)
    ROUND_TRIP(ClosedPositionRecord, QV_CLOSED_POSITION_FIELDS)
    ROUND_TRIP(HistoryTradeRecord, QV_HISTORY_TRADE_FIELDS)
    ROUND_TRIP(SettlementRecord, QV_SETTLEMENT_FIELDS)
    ROUND_TRIP(TopUpRecord, QV_TOP_UP_FIELDS)
    ROUND_TRIP(OperationLogRecord, QV_OPERATION_LOG_FIELDS)
    ROUND_TRIP(ProductMasterRecord, QV_PRODUCT_MASTER_FIELDS)
    ROUND_TRIP(ClassParamRecord, QV_CLASS_PARAM_FIELDS)
    ROUND_TRIP(SessionTableRecord, QV_SESSION_TABLE_FIELDS)
    ROUND_TRIP(QuoteRecord, QV_QUOTE_FIELDS)
    ROUND_TRIP(MinuteRecord, QV_MINUTE_FIELDS)
    ROUND_TRIP(KBarRecord, QV_KBAR_FIELDS)
    ROUND_TRIP(HistoryTickRecord, QV_HISTORY_TICK_FIELDS)
    ROUND_TRIP(NewsRecord, QV_NEWS_FIELDS)
    ROUND_TRIP(AdviserRecord, QV_ADVISER_FIELDS)
    ROUND_TRIP(NoticeRecord, QV_NOTICE_FIELDS)
}

static void putI32(QByteArray &b, int off, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[off + i] = char((uint32_t(v) >> (8 * i)) & 0xFF);
}

void TestRecords::goldenOffsets()
{
    // Bytes laid out by hand at the documented offsets.
    QByteArray order(116, '\0');
    putI32(order, 0, 777001);
    putI32(order, 72, 17250);
    order[104] = char(0x2C); order[105] = char(0x01); // stop-profit 300
    order[106] = char(0x96);                           // stop-loss 150
    order[22] = char(3); order.replace(23, 3, "TXF");
    order[109] = char(1);
    const OrderRecord o{QByteArrayView(order)};
    QCOMPARE(o.positionKey(), 777001);
    QCOMPARE(o.fillPrice(), 17250);
    QCOMPARE(o.stopProfit(), uint16_t(300));
    QCOMPARE(o.stopLoss(), uint16_t(150));
    QCOMPARE(o.productId(), QStringLiteral("TXF"));
    QCOMPARE(o.state(), uint8_t(1));

    QByteArray quote(164, '\0');
    putI32(quote, 38, 17321);
    quote[158] = char(2);
    quote[11] = char(4); quote.replace(12, 4, "MXF1");
    const QuoteRecord q{QByteArrayView(quote)};
    QCOMPARE(q.last(), 17321);
    QCOMPARE(q.marketState(), uint8_t(2));
    QCOMPARE(q.productId(), QStringLiteral("MXF1"));

    QByteArray cls(58, '\0');
    cls[49] = char(7); // no-new-position band in percent sits at an odd offset
    cls[57] = char(1);
    const ClassParamRecord c{QByteArrayView(cls)};
    QCOMPARE(c.noNewBandPercent(), uint16_t(7));
    QCOMPARE(c.closeAtClose(), uint8_t(1));
}

void TestRecords::quoteBook()
{
    QuoteRecordWriter w;
    for (int level = 0; level < 5; ++level) {
        w.setBidPrice(level, 100 - level).setBidVolume(level, 10 + level);
        w.setAskPrice(level, 101 + level).setAskVolume(level, 20 + level);
    }
    w.setBidPrice(5, 999); // out of range: ignored
    const QByteArray b = w.toByteArray();
    const QuoteRecord q{QByteArrayView(b)};
    for (int level = 0; level < 5; ++level) {
        QCOMPARE(q.bidPrice(level), 100 - level);
        QCOMPARE(q.bidVolume(level), 10 + level);
        QCOMPARE(q.askPrice(level), 101 + level);
        QCOMPARE(q.askVolume(level), 20 + level);
    }
    QCOMPARE(q.bidPrice(-1), 0);
    QCOMPARE(q.askVolume(5), 0);
    // Layout: bid prices at 70, ask volumes end at 150 where the trading date starts.
    QCOMPARE(recordbytes::rdU32(b.constData(), 70), 100u);
    QCOMPARE(recordbytes::rdU32(b.constData(), 146), 24u);
    QCOMPARE(q.tradingDate(), 0.0);
}

void TestRecords::missingMarkers()
{
    OrderRecordWriter w;
    w.setFillPrice(-99).setTypeCode(-99).setDaysHeld(-99);
    const QByteArray b = w.toByteArray();
    QCOMPARE(uint8_t(b[10]), uint8_t(0x9D)); // the byte the server sends for "none"
    QCOMPARE(uint8_t(b[108]), uint8_t(0x9D));
    const OrderRecord r{QByteArrayView(b)};
    QCOMPARE(r.fillPrice(), -99);
    QCOMPARE(r.typeCode(), int8_t(-99));
    QCOMPARE(r.daysHeld(), int8_t(-99));
}

void TestRecords::strFieldsInRecords()
{
    ProductMasterRecordWriter w;
    w.setProductName(QStringLiteral("台指期一二三四五六七八九十")); // 26 bytes in Big5, room 20
    w.setProductId(QStringLiteral("TXF"));
    const QByteArray b = w.toByteArray();
    QCOMPARE(int(uint8_t(b[22])), 20);
    const ProductMasterRecord r{QByteArrayView(b)};
    QCOMPARE(r.productName(), QStringLiteral("台指期一二三四五六七"));
    QCOMPARE(r.productIdBytes().toByteArray(), QByteArray("TXF"));
    // One ASCII byte ahead: the tenth character would end past the room and is left out whole.
    w.setProductName(QStringLiteral("A台指期一二三四五六七八"));
    QCOMPARE(int(uint8_t(w.toByteArray()[22])), 19);
    QCOMPARE(w.reader().productName(), QStringLiteral("A台指期一二三四五六"));
    // A length byte above the room is clamped to the room.
    QByteArray raw = b;
    raw[11] = char(0xFF);
    QCOMPARE(ProductMasterRecord(QByteArrayView(raw)).productIdBytes().size(), 10);
    // A writer can start from existing bytes.
    ProductMasterRecordWriter copy{QByteArrayView(b).first(30)};
    QCOMPARE(copy.reader().productId(), QStringLiteral("TXF"));
    QCOMPARE(copy.reader().tradable(), uint8_t(0));
}

void TestRecords::shortBytesRefused()
{
    const QByteArray shortBytes(100, '\0');
    QVERIFY_THROWS_EXCEPTION(PacketError, OrderRecord r{QByteArrayView(shortBytes)});
    QCOMPARE(AdviserRecord(QByteArrayView(shortBytes)).name(), QString());
    // A default reader is an empty record, safe to read.
    const OrderRecord none;
    QVERIFY(none.isNull());
    QCOMPARE(none.productName(), QString());
    QCOMPARE(none.fillPrice(), 0);
    QVERIFY(!OrderRecord(shortBytes.constData()).isNull());
    QVERIFY(OperationLogRecord(static_cast<const char *>(nullptr)).isNull());
    QCOMPARE(OperationLogRecord().time(), 0.0);
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
