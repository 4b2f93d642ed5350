#include "barfixtures.h"

#include "charts/tickmerge.h"

#include <QtTest>

Q_DECLARE_METATYPE(BarPeriod)

namespace {
TickQuote quote(double tradeTime, double tradingDate, int price, int volume = 3)
{
    TickQuote q;
    q.classCode = QStringLiteral("TXF");
    q.tradeTime = tradeTime;
    q.tradingDate = tradingDate;
    q.lastPrice = price;
    q.tickVolume = volume;
    return q;
}
} // namespace

class TestTickMerge : public QObject
{
    Q_OBJECT
private slots:
    void belongs_data();
    void belongs();
    void updatesLastBar();
    void appendsNewBar();
    void skips();
};

void TestTickMerge::belongs_data()
{
    QTest::addColumn<BarPeriod>("period");
    QTest::addColumn<double>("barTime");
    QTest::addColumn<double>("tradeTime");
    QTest::addColumn<double>("tradingDate");
    QTest::addColumn<bool>("joins");

    const double d = dayCount(2026, 3, 4);
    const double t0900 = dayCount(2026, 3, 4, 9, 0);
    QTest::newRow("1 min, same minute") << BarPeriod::OneMinute << t0900 << dayCount(2026, 3, 4, 9, 0) + 30 / 86400.0 << d << true;
    QTest::newRow("1 min, next minute") << BarPeriod::OneMinute << t0900 << dayCount(2026, 3, 4, 9, 1) << d << false;
    QTest::newRow("1 min, an hour later joins") << BarPeriod::OneMinute << t0900 << dayCount(2026, 3, 4, 10, 0) << d << true;
    QTest::newRow("5 min, same slot") << BarPeriod::FiveMinutes << dayCount(2026, 3, 4, 9, 5) << dayCount(2026, 3, 4, 9, 9) << d << true;
    QTest::newRow("5 min, next slot") << BarPeriod::FiveMinutes << dayCount(2026, 3, 4, 9, 5) << dayCount(2026, 3, 4, 9, 10) << d << false;
    QTest::newRow("10 min, same slot") << BarPeriod::TenMinutes << dayCount(2026, 3, 4, 9, 10) << dayCount(2026, 3, 4, 9, 19) << d << true;
    QTest::newRow("15 min, next slot") << BarPeriod::FifteenMinutes << dayCount(2026, 3, 4, 9, 0) << dayCount(2026, 3, 4, 9, 15) << d << false;
    QTest::newRow("30 min, same slot") << BarPeriod::ThirtyMinutes << dayCount(2026, 3, 4, 9, 30) << dayCount(2026, 3, 4, 9, 59) << d << true;
    QTest::newRow("30 min, next slot") << BarPeriod::ThirtyMinutes << dayCount(2026, 3, 4, 9, 30) << dayCount(2026, 3, 4, 10, 0) << d << false;
    QTest::newRow("60 min, new hour") << BarPeriod::SixtyMinutes << t0900 << dayCount(2026, 3, 4, 10, 0) << d << false;
    QTest::newRow("60 min, same hour of a later day joins")
        << BarPeriod::SixtyMinutes << t0900 << dayCount(2026, 3, 5, 9, 20) << dayCount(2026, 3, 5) << true;
    QTest::newRow("day, trading date decides (same)")
        << BarPeriod::Day << d << dayCount(2026, 3, 5, 1, 0) << d << true;
    QTest::newRow("day, trading date decides (next)")
        << BarPeriod::Day << d << dayCount(2026, 3, 4, 15, 0) << dayCount(2026, 3, 5) << false;
    QTest::newRow("day, same day of a later month joins")
        << BarPeriod::Day << d << dayCount(2026, 4, 4, 9, 0) << dayCount(2026, 4, 4) << true;
    // 2026-03-02 is a Monday; 2026-03-08 the Sunday of the same ISO week.
    QTest::newRow("week, same week") << BarPeriod::Week << dayCount(2026, 3, 2) << dayCount(2026, 3, 6, 9, 0) << dayCount(2026, 3, 8) << true;
    QTest::newRow("week, next week") << BarPeriod::Week << dayCount(2026, 3, 2) << dayCount(2026, 3, 9, 9, 0) << dayCount(2026, 3, 9) << false;
    QTest::newRow("month, same month") << BarPeriod::Month << dayCount(2026, 3, 2) << dayCount(2026, 3, 31, 9, 0) << dayCount(2026, 3, 31) << true;
    QTest::newRow("month, same month a year later joins")
        << BarPeriod::Month << dayCount(2026, 3, 2) << dayCount(2027, 3, 1, 9, 0) << dayCount(2027, 3, 1) << true;
    QTest::newRow("month, next month") << BarPeriod::Month << dayCount(2026, 3, 2) << dayCount(2026, 4, 1, 9, 0) << dayCount(2026, 4, 1) << false;
}

void TestTickMerge::belongs()
{
    QFETCH(BarPeriod, period);
    QFETCH(double, barTime);
    QFETCH(double, tradeTime);
    QFETCH(double, tradingDate);
    QFETCH(bool, joins);
    std::vector<KBar> bars{bar(barTime, 100, 105, 95, 101, 10)};
    const MergeResult r = mergeTickIntoBars(bars, period, quote(tradeTime, tradingDate, 103));
    QCOMPARE(r, joins ? MergeResult::Updated : MergeResult::Appended);
    QCOMPARE(bars.size(), joins ? size_t(1) : size_t(2));
}

void TestTickMerge::updatesLastBar()
{
    const double t = dayCount(2026, 3, 4, 9, 0);
    std::vector<KBar> bars{bar(t - 1 / 1440.0, 90, 90, 90, 90), bar(t, 100, 105, 95, 101, 10)};
    QCOMPARE(mergeTickIntoBars(bars, BarPeriod::OneMinute, quote(t, t, 108, 4)), MergeResult::Updated);
    QCOMPARE(mergeTickIntoBars(bars, BarPeriod::OneMinute, quote(t, t, 92, 6)), MergeResult::Updated);
    const KBar &b = bars.back();
    QCOMPARE(b.open, 100);
    QCOMPARE(b.high, 108);
    QCOMPARE(b.low, 92);
    QCOMPARE(b.close, 92);
    QCOMPARE(b.volume, 20);
    QCOMPARE(b.time, t);
    QCOMPARE(bars.front().close, 90);
}

void TestTickMerge::appendsNewBar()
{
    const double t = dayCount(2026, 3, 4, 9, 0);
    std::vector<KBar> bars{bar(t, 100, 105, 95, 101, 10)};
    const double next = dayCount(2026, 3, 4, 9, 1) + 5 / 86400.0;
    QCOMPARE(mergeTickIntoBars(bars, BarPeriod::OneMinute, quote(next, t, 99, 7)), MergeResult::Appended);
    const KBar &b = bars.back();
    QCOMPARE(b.time, next);
    QCOMPARE(b.open, 99);
    QCOMPARE(b.high, 99);
    QCOMPARE(b.low, 99);
    QCOMPARE(b.close, 99);
    QCOMPARE(b.volume, 7);
}

void TestTickMerge::skips()
{
    const double t = dayCount(2026, 3, 4, 9, 0);
    std::vector<KBar> none;
    QCOMPARE(mergeTickIntoBars(none, BarPeriod::OneMinute, quote(t, t, 100)), MergeResult::Skipped);
    QVERIFY(none.empty());
    std::vector<KBar> bars{bar(t, 100, 105, 95, 101, 10)};
    TickQuote blank = quote(t, t, 200);
    blank.classCode = QStringLiteral("  \t");
    QCOMPARE(mergeTickIntoBars(bars, BarPeriod::OneMinute, blank), MergeResult::Skipped);
    QCOMPARE(bars.back().close, 101);
    // A huge tick volume saturates instead of wrapping.
    TickQuote big = quote(t, t, 100, INT32_MAX);
    QCOMPARE(mergeTickIntoBars(bars, BarPeriod::OneMinute, big), MergeResult::Updated);
    QCOMPARE(bars.back().volume, INT32_MAX);
}

QTEST_APPLESS_MAIN(TestTickMerge)
#include "tst_tickmerge.moc"
