#include "barfixtures.h"

#include "charts/recordconvert.h"

#include <QtTest>

class TestRecordConvert : public QObject
{
    Q_OBJECT
private slots:
    void barsFromStore();
    void quoteFields();
};

void TestRecordConvert::barsFromStore()
{
    Store<KBarRecord> store;
    const double t = dayCount(2026, 3, 2, 9, 5);
    for (int i = 0; i < 3; ++i) {
        KBarRecordWriter w;
        w.setTime(t + i / 1440.0).setOpen(100 + i).setHigh(110 + i).setLow(-90 - i).setClose(105 + i).setVolume(7 * i);
        QVERIFY(store.append(w.bytes()));
    }
    const std::vector<KBar> bars = kBarsFromStore(store);
    QCOMPARE(bars.size(), size_t(3));
    QCOMPARE(bars[2].time, t + 2 / 1440.0);
    QCOMPARE(bars[2].open, 102);
    QCOMPARE(bars[2].high, 112);
    QCOMPARE(bars[2].low, -92);
    QCOMPARE(bars[2].close, 107);
    QCOMPARE(bars[2].volume, 14);
    QVERIFY(kBarsFromStore(Store<KBarRecord>()).empty());
}

void TestRecordConvert::quoteFields()
{
    QuoteRecordWriter w;
    w.setClassCode(QStringLiteral("TXF")).setTradeTime(dayCount(2026, 3, 2, 9, 1)).setTradingDate(dayCount(2026, 3, 2));
    w.setLast(17321).setTickVolume(4).setTotalVolume(900);
    const QByteArray bytes = w.bytes().toByteArray();
    const TickQuote q = tickQuoteFromRecord(QuoteRecord(QByteArrayView(bytes)));
    QCOMPARE(q.classCode, QStringLiteral("TXF"));
    QCOMPARE(q.tradeTime, dayCount(2026, 3, 2, 9, 1));
    QCOMPARE(q.tradingDate, dayCount(2026, 3, 2));
    QCOMPARE(q.lastPrice, 17321);
    QCOMPARE(q.tickVolume, 4);
}

QTEST_APPLESS_MAIN(TestRecordConvert)
#include "tst_recordconvert.moc"
