#include "barfixtures.h"

#include "charts/charttypes.h"
#include "charts/minutechartlogic.h"

#include "protocol/records.h"

#include <QtTest>

namespace {
double dc(int y, int mo, int d, int h = 0, int mi = 0, double sec = 0)
{
    return dayCount(y, mo, d, h, mi) + sec / 86400.0;
}
double tod(int h, int mi) { return (h * 60 + mi) / 1440.0; }
} // namespace

class TestMinuteChartLogic : public QObject
{
    Q_OBJECT
private slots:
    void minuteOfTradeTime_data();
    void minuteOfTradeTime();
    void unusableTradeTimeGivesNoPoint();
    void stampsRoundTrip();
    void changeText_data();
    void changeText();
    void valueText_data();
    void valueText();
    void priceAxisCentresOnReference();
    void priceAxisAboveTheStartValues();
    void volumeAxisFollowsTheLargestMinute();
    void timeAxisLabels();
    void sessionWindow_data();
    void sessionWindow();
    void sessionWindowNeedsASession();
};

void TestMinuteChartLogic::minuteOfTradeTime_data()
{
    QTest::addColumn<double>("tradeTime");
    QTest::addColumn<QString>("minute");
    QTest::newRow("seconds dropped") << dc(2026, 12, 18, 9, 0, 59.4) << "2026/12/18 09:00";
    QTest::newRow("next minute") << dc(2026, 12, 18, 9, 1, 0) << "2026/12/18 09:01";
    // A stored 09:01:00 that reads a hair below it is still 09:01.
    QTest::newRow("float just below") << dc(2026, 12, 18, 9, 1) - 1e-11 << "2026/12/18 09:01";
    QTest::newRow("last second of day") << dc(2026, 12, 18, 23, 59, 59) << "2026/12/18 23:59";
    QTest::newRow("midnight") << dc(2026, 12, 19) << "2026/12/19 00:00";
}

void TestMinuteChartLogic::minuteOfTradeTime()
{
    QFETCH(double, tradeTime);
    QFETCH(QString, minute);
    QuoteRecordWriter w;
    w.setProductId(QStringLiteral("WTX12")).setTradeTime(tradeTime).setLast(17512).setTickVolume(7);
    const std::optional<MinutePoint> p = minutePointFromQuote(w.reader());
    QVERIFY(p);
    QCOMPARE(formatMinuteStamp(*minuteKey(p->time)), minute);
    QCOMPARE(p->price, 17512);
    QCOMPARE(p->volume, 7);
    // The point's time is a whole minute.
    QCOMPARE(*minuteKey(p->time), *minuteKey(p->time + 59.0 / 86400.0));
}

void TestMinuteChartLogic::unusableTradeTimeGivesNoPoint()
{
    for (double t : {std::nan(""), std::numeric_limits<double>::infinity(), 1e12, -1e9}) {
        QuoteRecordWriter w;
        w.setTradeTime(t).setLast(100);
        QVERIFY(!minutePointFromQuote(w.reader()));
    }
}

void TestMinuteChartLogic::stampsRoundTrip()
{
    const int64_t key = *minuteKey(dc(2026, 12, 18, 15, 0));
    QCOMPARE(parseMinuteStamp(formatMinuteStamp(key)), std::optional<int64_t>(key));
    QCOMPARE(formatDateOfKey(key), QStringLiteral("2026/12/18"));
    QVERIFY(!parseMinuteStamp(QStringLiteral("2026/12/18")));
    QVERIFY(!parseMinuteStamp(QStringLiteral("2026/13/18 10:00")));
    QVERIFY(!parseMinuteStamp(QString()));
}

void TestMinuteChartLogic::changeText_data()
{
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("ref");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("trend");
    QTest::newRow("up") << 17512.0 << 17500.0 << "▲ 12" << int(PriceTrend::Up);
    QTest::newRow("flat") << 17500.0 << 17500.0 << "0" << int(PriceTrend::Flat);
    QTest::newRow("down") << 17495.0 << 17500.0 << "▼ 5" << int(PriceTrend::Down);
    QTest::newRow("no reference") << 120.0 << 0.0 << "▲ 120" << int(PriceTrend::Up);
}

void TestMinuteChartLogic::changeText()
{
    QFETCH(double, price);
    QFETCH(double, ref);
    QFETCH(QString, text);
    QFETCH(int, trend);
    QCOMPARE(minuteChangeText(price, ref), text);
    QCOMPARE(int(trendOfChangeText(text)), trend);
    QCOMPARE(int(trendOf(price, ref)), trend);
}

void TestMinuteChartLogic::valueText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 17512.0 << "17512";
    QTest::newRow("trailing zeros dropped") << 12.5 << "12.5";
    QTest::newRow("rounded to four decimals") << 1.23456 << "1.2346";
    QTest::newRow("negative") << -3.25 << "-3.25";
    QTest::newRow("rounds to zero") << -0.00001 << "0";
    QTest::newRow("zero") << 0.0 << "0";
}

void TestMinuteChartLogic::valueText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(fourDecimalText(value), text);
    QCOMPARE(minutePriceText(value), text);
}

void TestMinuteChartLogic::priceAxisCentresOnReference()
{
    PriceScale s;
    // First price: the axis becomes ref ± 2.5 × 10.
    QVERIFY(s.take(17510, 17500));
    QCOMPARE(s.axisMin, 17475.0);
    QCOMPARE(s.axisMax, 17525.0);
    QCOMPARE(s.labels.size(), size_t(5));
    QCOMPARE(s.labels[0].value, 17500.0);
    QCOMPARE(int(s.labels[0].trend), int(PriceTrend::Flat));
    QCOMPARE(s.labels[1].text, QStringLiteral("17510"));
    QCOMPARE(s.labels[2].text, QStringLiteral("17505"));
    QCOMPARE(int(s.labels[1].trend), int(PriceTrend::Up));
    QCOMPARE(s.labels[3].text, QStringLiteral("17490"));
    QCOMPARE(int(s.labels[4].trend), int(PriceTrend::Down));

    // A new low still inside the axis: extremes widen, the axis stays.
    QVERIFY(!s.take(17480, 17500));
    QCOMPARE(s.lowest, 17480.0);
    QCOMPARE(s.axisMin, 17475.0);
    // A price between the extremes changes nothing.
    QVERIFY(!s.take(17500, 17500));
    QCOMPARE(s.highest, 17510.0);

    // Outside: rescaled to ± 2.5 × the largest deviation (here 40 below).
    QVERIFY(s.take(17460, 17500));
    QCOMPARE(s.axisMin, 17400.0);
    QCOMPARE(s.axisMax, 17600.0);
    QCOMPARE(s.labels[1].value, 17540.0);
    QCOMPARE(s.labels[3].value, 17460.0);

    // A price on the reference itself still gets an axis with height.
    PriceScale flat;
    QVERIFY(flat.take(17500, 17500));
    QVERIFY(flat.axisMax > flat.axisMin);
    QCOMPARE((flat.axisMin + flat.axisMax) / 2, 17500.0);
}

void TestMinuteChartLogic::priceAxisAboveTheStartValues()
{
    // Prices above the start value of the low (999999) must still set the low.
    PriceScale s;
    QVERIFY(s.take(1200000, 1199000));
    QCOMPARE(s.lowest, 1200000.0);
    QCOMPARE(s.highest, 1200000.0);
    QVERIFY(!s.take(1199500, 1199000));
    QCOMPARE(s.lowest, 1199500.0);
}

void TestMinuteChartLogic::volumeAxisFollowsTheLargestMinute()
{
    VolumeScale v;
    QVERIFY(v.take(120));
    QCOMPARE(v.axisMax(), 120.0);
    QCOMPARE(v.labels.size(), size_t(3));
    QCOMPARE(v.labels[1].text, QStringLiteral("60"));
    QVERIFY(!v.take(80));
    QCOMPARE(v.axisMax(), 120.0);
    QVERIFY(!v.take(-500));
    QVERIFY(v.take(300));
    QCOMPARE(v.labels[2].text, QStringLiteral("300"));
    VolumeScale neg;
    QVERIFY(!neg.take(-3));
    QCOMPARE(neg.axisMax(), 0.0);
}

void TestMinuteChartLogic::timeAxisLabels()
{
    const std::vector<ScaleLabel> l = ::timeAxisLabels(dc(2026, 12, 18, 8, 45), dc(2026, 12, 18, 13, 45));
    QStringList texts;
    for (const ScaleLabel &s : l)
        texts << s.text;
    QCOMPARE(texts, (QStringList{"08:45", "10:00", "11:15", "12:30", "13:45"}));
    QCOMPARE(l.back().value, dc(2026, 12, 18, 13, 45));
    QVERIFY(::timeAxisLabels(dc(2026, 12, 18, 13, 45), dc(2026, 12, 18, 8, 45)).empty());
}

void TestMinuteChartLogic::sessionWindow_data()
{
    QTest::addColumn<double>("s1s");
    QTest::addColumn<double>("s1e");
    QTest::addColumn<double>("s2s");
    QTest::addColumn<double>("s2e");
    QTest::addColumn<double>("dataDate");
    QTest::addColumn<bool>("hasQuote");
    QTest::addColumn<double>("tradeDate");
    QTest::addColumn<int>("state");
    QTest::addColumn<double>("server");
    QTest::addColumn<QString>("startDate");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");

    const double day1 = tod(8, 45), day2 = tod(13, 45), night1 = tod(15, 0), night2 = tod(5, 0);
    // 2026-12-18 is a Friday, 2026-12-20 a Sunday.
    QTest::newRow("day session") << day1 << day2 << 0.0 << 0.0 << dc(2026, 12, 18, 8, 45) << true << dc(2026, 12, 18)
                                 << 0 << dc(2026, 12, 18, 10, 0) << "2026/12/18" << "2026/12/18 08:45"
                                 << "2026/12/18 13:45";
    QTest::newRow("night session, trade date today after data date")
        << night1 << night2 << 0.0 << 0.0 << dc(2026, 12, 17, 15, 0) << true << dc(2026, 12, 18) << 0
        << dc(2026, 12, 18, 2, 0) << "2026/12/18" << "2026/12/17 15:00" << "2026/12/18 05:00";
    QTest::newRow("night session on the data date runs into the next day")
        << night1 << night2 << 0.0 << 0.0 << dc(2026, 12, 18, 15, 0) << true << dc(2026, 12, 18) << 0
        << dc(2026, 12, 18, 16, 0) << "2026/12/18" << "2026/12/18 15:00" << "2026/12/19 05:00";
    QTest::newRow("day and night at 16:00: night") << day1 << day2 << night1 << night2 << dc(2026, 12, 18, 15, 0)
                                                   << true << dc(2026, 12, 19) << 0 << dc(2026, 12, 18, 16, 0)
                                                   << "2026/12/18" << "2026/12/18 15:00" << "2026/12/19 05:00";
    QTest::newRow("day and night at 09:00: day") << day1 << day2 << night1 << night2 << dc(2026, 12, 17, 15, 0)
                                                 << true << dc(2026, 12, 18) << 0 << dc(2026, 12, 18, 9, 0)
                                                 << "2026/12/18" << "2026/12/18 08:45" << "2026/12/18 13:45";
    QTest::newRow("day and night at 02:00: night") << day1 << day2 << night1 << night2 << dc(2026, 12, 17, 15, 0)
                                                   << true << dc(2026, 12, 18) << 0 << dc(2026, 12, 18, 2, 0)
                                                   << "2026/12/18" << "2026/12/17 15:00" << "2026/12/18 05:00";
    // Five minutes before the start already counts as that session.
    QTest::newRow("day and night at 08:42: day") << day1 << day2 << night1 << night2 << dc(2026, 12, 17, 15, 0)
                                                 << true << dc(2026, 12, 18) << 0 << dc(2026, 12, 18, 8, 42)
                                                 << "2026/12/18" << "2026/12/18 08:45" << "2026/12/18 13:45";
    QTest::newRow("closed Sunday shows session 2") << day1 << day2 << night1 << night2 << dc(2026, 12, 18, 8, 45)
                                                   << true << dc(2026, 12, 18) << 1 << dc(2026, 12, 20, 10, 0)
                                                   << "2026/12/18" << "2026/12/18 15:00" << "2026/12/19 05:00";
    QTest::newRow("closed Sunday, one session") << day1 << day2 << 0.0 << 0.0 << dc(2026, 12, 18, 8, 45) << true
                                                << dc(2026, 12, 18) << 1 << dc(2026, 12, 20, 10, 0) << "2026/12/18"
                                                << "2026/12/18 08:45" << "2026/12/18 13:45";
    QTest::newRow("long gap, open, not today: day after data") << day1 << day2 << 0.0 << 0.0 << dc(2026, 12, 14, 9, 0)
                                                               << true << dc(2026, 12, 18) << 0 << dc(2026, 12, 17, 9, 0)
                                                               << "2026/12/15" << "2026/12/15 08:45"
                                                               << "2026/12/15 13:45";
    QTest::newRow("long gap, closed: data date") << day1 << day2 << 0.0 << 0.0 << dc(2026, 12, 14, 9, 0) << true
                                                 << dc(2026, 12, 18) << 1 << dc(2026, 12, 18, 9, 0) << "2026/12/14"
                                                 << "2026/12/14 08:45" << "2026/12/14 13:45";
    QTest::newRow("data before trade date, open, not today") << day1 << day2 << 0.0 << 0.0 << dc(2026, 12, 17, 9, 0)
                                                             << true << dc(2026, 12, 18) << 0 << dc(2026, 12, 17, 20, 0)
                                                             << "2026/12/17" << "2026/12/17 08:45"
                                                             << "2026/12/17 13:45";
    QTest::newRow("no quote: today") << day1 << day2 << 0.0 << 0.0 << dc(2026, 12, 17, 9, 0) << false << 0.0 << 0
                                     << dc(2026, 12, 18, 9, 0) << "2026/12/18" << "2026/12/18 08:45"
                                     << "2026/12/18 13:45";
    QTest::newRow("only session 2") << 0.0 << 0.0 << night1 << night2 << dc(2026, 12, 18, 15, 0) << true
                                    << dc(2026, 12, 18) << 0 << dc(2026, 12, 18, 16, 0) << "2026/12/18"
                                    << "2026/12/18 15:00" << "2026/12/19 05:00";
}

void TestMinuteChartLogic::sessionWindow()
{
    QFETCH(double, s1s);
    QFETCH(double, s1e);
    QFETCH(double, s2s);
    QFETCH(double, s2e);
    QFETCH(double, dataDate);
    QFETCH(bool, hasQuote);
    QFETCH(double, tradeDate);
    QFETCH(int, state);
    QFETCH(double, server);
    QFETCH(QString, startDate);
    QFETCH(QString, start);
    QFETCH(QString, end);
    SessionWindowInput in;
    in.sessions = {s1s, s1e, s2s, s2e};
    in.dataDate = dataDate;
    in.hasQuote = hasQuote;
    in.tradeDate = tradeDate;
    in.marketState = uint8_t(state);
    in.serverDateTime = server;
    const std::optional<SessionWindow> w = chooseSessionWindow(in);
    QVERIFY(w);
    QCOMPARE(w->startDate, startDate);
    QCOMPARE(w->startTime, start);
    QCOMPARE(w->endTime, end);
    QCOMPARE(formatMinuteStamp(w->startKey), start);
    QCOMPARE(formatMinuteStamp(w->endKey), end);
}

void TestMinuteChartLogic::sessionWindowNeedsASession()
{
    SessionWindowInput in;
    in.dataDate = dc(2026, 12, 18);
    in.hasQuote = true;
    in.tradeDate = dc(2026, 12, 18);
    in.serverDateTime = dc(2026, 12, 18, 9, 0);
    QVERIFY(!chooseSessionWindow(in));
    // A start without an end is no session.
    in.sessions.session1Start = tod(8, 45);
    QVERIFY(!chooseSessionWindow(in));
    in.sessions.session1End = tod(13, 45);
    QVERIFY(chooseSessionWindow(in));
    in.serverDateTime = std::nan("");
    QVERIFY(!chooseSessionWindow(in));
}

QTEST_APPLESS_MAIN(TestMinuteChartLogic)
#include "tst_minutechartlogic.moc"
