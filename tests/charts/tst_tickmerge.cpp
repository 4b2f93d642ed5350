#include "barfixtures.h"

#include "charts/tickmerge.h"

#include <QPointF>
#include <QtTest>

Q_DECLARE_METATYPE(BarPeriod)
Q_DECLARE_METATYPE(QList<QPointF>)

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
    void sessionSequence_data();
    void sessionSequence();
    void skips();
};

void TestTickMerge::belongs_data()
{
    QTest::addColumn<BarPeriod>("period");
    QTest::addColumn<double>("barTime");
    QTest::addColumn<double>("tradeTime");
    QTest::addColumn<double>("tradingDate");
    QTest::addColumn<bool>("joins");

    // The simulator's sessions: night 15:00-05:00 (trading date of the next weekday), day
    // 08:45-13:45. 2026-03-04 is a Wednesday, 2026-03-06 a Friday.
    const double d = dayCount(2026, 3, 4);
    const double next = dayCount(2026, 3, 5);
    const double t0900 = dayCount(2026, 3, 4, 9, 0);
    const double sec = 1 / 86400.0;
    QTest::newRow("1 min, same minute") << BarPeriod::OneMinute << t0900 << t0900 + 30 * sec << d << true;
    QTest::newRow("1 min, last second of the minute") << BarPeriod::OneMinute << t0900 << t0900 + 59 * sec << d << true;
    QTest::newRow("1 min, next minute") << BarPeriod::OneMinute << t0900 << dayCount(2026, 3, 4, 9, 1) << d << false;
    QTest::newRow("1 min, same minute of the next hour") << BarPeriod::OneMinute << dayCount(2026, 3, 4, 10, 5)
                                                         << dayCount(2026, 3, 4, 11, 5) << d << false;
    QTest::newRow("5 min, same slot") << BarPeriod::FiveMinutes << dayCount(2026, 3, 4, 9, 5) << dayCount(2026, 3, 4, 9, 9) << d << true;
    QTest::newRow("5 min, next slot") << BarPeriod::FiveMinutes << dayCount(2026, 3, 4, 9, 5) << dayCount(2026, 3, 4, 9, 10) << d << false;
    QTest::newRow("10 min, same slot") << BarPeriod::TenMinutes << dayCount(2026, 3, 4, 9, 10) << dayCount(2026, 3, 4, 9, 19) << d << true;
    QTest::newRow("15 min, next slot") << BarPeriod::FifteenMinutes << dayCount(2026, 3, 4, 9, 0) << dayCount(2026, 3, 4, 9, 15) << d << false;
    QTest::newRow("15 min, day open after the night bar of the same slot")
        << BarPeriod::FifteenMinutes << dayCount(2026, 3, 4, 4, 45) << dayCount(2026, 3, 4, 8, 45) << d << false;
    QTest::newRow("15 min, night bar across midnight")
        << BarPeriod::FifteenMinutes << dayCount(2026, 3, 4, 23, 45) << dayCount(2026, 3, 5, 0, 0) << next << false;
    QTest::newRow("30 min, same slot") << BarPeriod::ThirtyMinutes << dayCount(2026, 3, 4, 9, 30) << dayCount(2026, 3, 4, 9, 59) << d << true;
    QTest::newRow("30 min, next slot") << BarPeriod::ThirtyMinutes << dayCount(2026, 3, 4, 9, 30) << dayCount(2026, 3, 4, 10, 0) << d << false;
    QTest::newRow("30 min, night open after the last day bar")
        << BarPeriod::ThirtyMinutes << dayCount(2026, 3, 4, 13, 30) << dayCount(2026, 3, 4, 15, 0) << next << false;
    QTest::newRow("60 min, day open joins the 08:00 slot") << BarPeriod::SixtyMinutes << dayCount(2026, 3, 4, 8, 0)
                                                           << dayCount(2026, 3, 4, 8, 59) << d << true;
    QTest::newRow("60 min, new hour") << BarPeriod::SixtyMinutes << t0900 << dayCount(2026, 3, 4, 10, 0) << d << false;
    QTest::newRow("60 min, same hour of the next day")
        << BarPeriod::SixtyMinutes << t0900 << dayCount(2026, 3, 5, 9, 20) << next << false;
    QTest::newRow("day, night tick after midnight joins the night's bar")
        << BarPeriod::Day << next << dayCount(2026, 3, 5, 1, 0) << next << true;
    QTest::newRow("day, day session joins the night's bar") << BarPeriod::Day << next << dayCount(2026, 3, 5, 8, 45) << next << true;
    QTest::newRow("day, 15:00 starts the next trading date")
        << BarPeriod::Day << d << dayCount(2026, 3, 4, 15, 0) << next << false;
    QTest::newRow("day, same day of the next month") << BarPeriod::Day << d << dayCount(2026, 4, 4, 9, 0) << dayCount(2026, 4, 4) << false;
    // 2026-03-02 is a Monday; 2026-03-08 the Sunday of the same ISO week.
    QTest::newRow("week, same week") << BarPeriod::Week << dayCount(2026, 3, 2) << dayCount(2026, 3, 6, 9, 0) << dayCount(2026, 3, 6) << true;
    QTest::newRow("week, next week") << BarPeriod::Week << dayCount(2026, 3, 2) << dayCount(2026, 3, 9, 9, 0) << dayCount(2026, 3, 9) << false;
    QTest::newRow("week, Friday night trades for Monday")
        << BarPeriod::Week << dayCount(2026, 3, 2) << dayCount(2026, 3, 6, 15, 0) << dayCount(2026, 3, 9) << false;
    QTest::newRow("week, same week number a year later")
        << BarPeriod::Week << dayCount(2026, 3, 2) << dayCount(2027, 3, 2, 9, 0) << dayCount(2027, 3, 2) << false;
    QTest::newRow("month, same month") << BarPeriod::Month << dayCount(2026, 3, 2) << dayCount(2026, 3, 31, 9, 0) << dayCount(2026, 3, 31) << true;
    QTest::newRow("month, same month a year later")
        << BarPeriod::Month << dayCount(2026, 3, 2) << dayCount(2027, 3, 1, 9, 0) << dayCount(2027, 3, 1) << false;
    QTest::newRow("month, next month") << BarPeriod::Month << dayCount(2026, 3, 2) << dayCount(2026, 4, 1, 9, 0) << dayCount(2026, 4, 1) << false;
    // 2026-07-31 is a Friday: its night session trades for Monday 2026-08-03.
    QTest::newRow("month, Friday night trades for the next month")
        << BarPeriod::Month << dayCount(2026, 7, 1) << dayCount(2026, 7, 31, 15, 0) << dayCount(2026, 8, 3) << false;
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
    // Stamped with the start of its minute, as the server stamps its bars.
    QCOMPARE(b.time, dayCount(2026, 3, 4, 9, 1));
    QCOMPARE(b.open, 99);
    QCOMPARE(b.high, 99);
    QCOMPARE(b.low, 99);
    QCOMPARE(b.close, 99);
    QCOMPARE(b.volume, 7);
}

using TickTimes = QList<QPointF>; // x: trade time, y: trading date

// A session of live ticks from the last bar on: how many bars come out and where the last one starts.
void TestTickMerge::sessionSequence_data()
{
    QTest::addColumn<BarPeriod>("period");
    QTest::addColumn<double>("barTime");
    QTest::addColumn<TickTimes>("ticks");
    QTest::addColumn<int>("bars");
    QTest::addColumn<double>("lastStart");

    const double wed = dayCount(2026, 3, 4);
    const double thu = dayCount(2026, 3, 5);
    const double mon = dayCount(2026, 3, 9);
    auto at = [](int y, int mo, int d, int h, int mi) { return dayCount(y, mo, d, h, mi) + 7 / 86400.0; };
    // Every night tick stays on the one bar of the next trading date.
    QTest::newRow("day chart through a night session")
        << BarPeriod::Day << wed
        << TickTimes{{at(2026, 3, 4, 15, 0), thu}, {at(2026, 3, 4, 18, 30), thu}, {at(2026, 3, 5, 1, 0), thu},
                     {at(2026, 3, 5, 4, 59), thu}, {at(2026, 3, 5, 8, 45), thu}}
        << 2 << thu;
    QTest::newRow("week chart, Friday night opens Monday's week")
        << BarPeriod::Week << dayCount(2026, 3, 2)
        << TickTimes{{at(2026, 3, 6, 13, 0), dayCount(2026, 3, 6)}, {at(2026, 3, 6, 15, 0), mon}, {at(2026, 3, 7, 2, 0), mon}}
        << 2 << mon;
    QTest::newRow("month chart, Friday night opens the next month")
        << BarPeriod::Month << dayCount(2026, 7, 1)
        << TickTimes{{at(2026, 7, 31, 15, 0), dayCount(2026, 8, 3)}, {at(2026, 8, 1, 3, 0), dayCount(2026, 8, 3)}}
        << 2 << dayCount(2026, 8, 3);
    QTest::newRow("15 min chart, night close then day open")
        << BarPeriod::FifteenMinutes << dayCount(2026, 3, 5, 4, 45)
        << TickTimes{{at(2026, 3, 5, 4, 59), thu}, {at(2026, 3, 5, 8, 45), thu}, {at(2026, 3, 5, 8, 59), thu}}
        << 2 << dayCount(2026, 3, 5, 8, 45);
    QTest::newRow("60 min chart, day open stamped at the hour")
        << BarPeriod::SixtyMinutes << dayCount(2026, 3, 5, 4, 0)
        << TickTimes{{at(2026, 3, 5, 8, 45), thu}, {at(2026, 3, 5, 8, 50), thu}} << 2 << dayCount(2026, 3, 5, 8, 0);
    QTest::newRow("1 min chart, a late tick of a closed minute is dropped")
        << BarPeriod::OneMinute << dayCount(2026, 3, 4, 9, 1) << TickTimes{{at(2026, 3, 4, 9, 0), wed}} << 1
        << dayCount(2026, 3, 4, 9, 1);
}

void TestTickMerge::sessionSequence()
{
    QFETCH(BarPeriod, period);
    QFETCH(double, barTime);
    QFETCH(TickTimes, ticks);
    QFETCH(int, bars);
    QFETCH(double, lastStart);
    std::vector<KBar> list{bar(barTime, 100, 105, 95, 101, 10)};
    int price = 100;
    for (const QPointF &t : ticks)
        mergeTickIntoBars(list, period, quote(t.x(), t.y(), ++price, 1));
    QCOMPARE(int(list.size()), bars);
    QCOMPARE(list.back().time, lastStart);
    if (bars == 2) {
        // Every tick after the first new one went into the new bar.
        QCOMPARE(list.back().close, price);
    }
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
