#include "info/historyquery.h"

#include <QtTest>

#include <cmath>

class TestHistoryQuery : public QObject
{
    Q_OBJECT
private slots:
    void dateRange_data();
    void dateRange();
    void quickRanges_data();
    void quickRanges();
    void marketDay_data();
    void marketDay();
    void tickQuery_data();
    void tickQuery();
    void logPages_data();
    void logPages();
    void dayCount();
};

namespace {
const QDate Today(2024, 5, 22); // a Wednesday
}

void TestHistoryQuery::dateRange_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("range");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("reset");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    const int None = int(RangeCheck::Reset::None), Start = int(RangeCheck::Reset::Start),
              End = int(RangeCheck::Reset::End);
    const int Q = int(QuickRange::None);

    QTest::newRow("quote channel down") << false << "2024/05/01" << "2024/05/02" << Q << "尚未登入!!" << None
                                        << QDate() << QDate();
    QTest::newRow("start incomplete") << true << "2024/05/0" << "2024/05/02" << Q << "起始日期輸入錯誤!" << Start
                                      << QDate() << QDate();
    QTest::newRow("end incomplete") << true << "2024/05/01" << "2024/5/2" << Q << "終止日期輸入錯誤!" << End
                                    << QDate() << QDate();
    QTest::newRow("blanks trimmed") << true << " 2024/05/01 " << "2024/05/02" << Q << "" << None
                                    << QDate(2024, 5, 1) << QDate(2024, 5, 2);
    QTest::newRow("no such day") << true << "2024/02/30" << "2024/03/01" << Q << "日期輸入錯誤!" << None << QDate()
                                 << QDate();
    QTest::newRow("start after end") << true << "2024/03/01" << "2024/02/28" << Q << "起始日不可大於終止日!" << None
                                     << QDate() << QDate();
    QTest::newRow("exactly 31 days") << true << "2024/01/01" << "2024/02/01" << Q << "" << None
                                     << QDate(2024, 1, 1) << QDate(2024, 2, 1);
    QTest::newRow("32 days") << true << "2024/01/01" << "2024/02/02" << Q << "查詢區間不可大於31天!" << None
                             << QDate() << QDate();
    QTest::newRow("same day") << true << "2024/05/22" << "2024/05/22" << Q << "" << None << Today << Today;
    // The quick range applies only after the fields' own dates passed.
    QTest::newRow("this month, start incomplete")
        << true << "2024/0" << "2024/05/22" << int(QuickRange::ThisMonth) << "起始日期輸入錯誤!" << Start << QDate()
        << QDate();
    QTest::newRow("this month, fields reversed")
        << true << "2024/05/22" << "2024/05/01" << int(QuickRange::ThisMonth) << "起始日不可大於終止日!" << None
        << QDate() << QDate();
    // Fields wider than 31 days do not matter once a quick range replaced them.
    QTest::newRow("today over a wide range") << true << "2024/01/01" << "2024/05/01" << int(QuickRange::Today) << ""
                                             << None << Today << Today;
    QTest::newRow("this month") << true << "2024/05/22" << "2024/05/22" << int(QuickRange::ThisMonth) << "" << None
                                << QDate(2024, 5, 1) << QDate(2024, 5, 31);
}

void TestHistoryQuery::dateRange()
{
    QFETCH(bool, connected);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, range);
    QFETCH(QString, error);
    QFETCH(int, reset);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    const RangeCheck r = checkDateRange(connected, start, end, QuickRange(range), Today);
    QCOMPARE(r.error, error);
    QCOMPARE(int(r.reset), reset);
    QCOMPARE(r.ok(), error.isEmpty());
    if (r.ok()) {
        QCOMPARE(r.start, from);
        QCOMPARE(r.end, to);
    }
}

void TestHistoryQuery::quickRanges_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("range");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::newRow("today") << Today << int(QuickRange::Today) << Today << Today;
    QTest::newRow("yesterday across a month") << QDate(2024, 3, 1) << int(QuickRange::Yesterday)
                                              << QDate(2024, 2, 29) << QDate(2024, 2, 29);
    QTest::newRow("this week from Wednesday") << Today << int(QuickRange::ThisWeek) << QDate(2024, 5, 20)
                                              << QDate(2024, 5, 26);
    QTest::newRow("this week from Sunday") << QDate(2024, 5, 26) << int(QuickRange::ThisWeek) << QDate(2024, 5, 20)
                                           << QDate(2024, 5, 26);
    QTest::newRow("this week from Monday") << QDate(2024, 5, 20) << int(QuickRange::ThisWeek) << QDate(2024, 5, 20)
                                           << QDate(2024, 5, 26);
    QTest::newRow("last week") << Today << int(QuickRange::LastWeek) << QDate(2024, 5, 13) << QDate(2024, 5, 19);
    QTest::newRow("last week across a year") << QDate(2024, 1, 3) << int(QuickRange::LastWeek)
                                             << QDate(2023, 12, 25) << QDate(2023, 12, 31);
    QTest::newRow("this month, leap February") << QDate(2024, 2, 10) << int(QuickRange::ThisMonth)
                                               << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    QTest::newRow("this month, December") << QDate(2023, 12, 31) << int(QuickRange::ThisMonth)
                                          << QDate(2023, 12, 1) << QDate(2023, 12, 31);
}

void TestHistoryQuery::quickRanges()
{
    QFETCH(QDate, today);
    QFETCH(int, range);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    const DateSpan s = quickRangeDates(QuickRange(range), today);
    QCOMPARE(s.start, from);
    QCOMPARE(s.end, to);
}

// The market's day from the server clock and the quotes' latest trading date.
void TestHistoryQuery::marketDay_data()
{
    QTest::addColumn<double>("server");
    QTest::addColumn<double>("quotes");
    QTest::addColumn<QDate>("calendar");
    QTest::addColumn<QDate>("trading");
    const double may20 = dayCountOfDate(QDate(2024, 5, 20));
    QTest::newRow("nothing from the server") << 0.0 << 0.0 << Today << Today;
    QTest::newRow("server clock only") << may20 + 0.4 << 0.0 << QDate(2024, 5, 20) << QDate(2024, 5, 20);
    QTest::newRow("day session") << may20 + 0.4 << may20 << QDate(2024, 5, 20) << QDate(2024, 5, 20);
    QTest::newRow("night session, evening") << may20 + 0.75 << may20 + 1 << QDate(2024, 5, 20) << QDate(2024, 5, 21);
    QTest::newRow("night session, after midnight")
        << may20 + 1.1 << may20 + 1 << QDate(2024, 5, 21) << QDate(2024, 5, 21);
    QTest::newRow("quotes of a closed day") << may20 + 2.4 << may20 << QDate(2024, 5, 22) << QDate(2024, 5, 22);
    QTest::newRow("quotes without a server clock") << 0.0 << may20 + 1 << Today << Today;
    QTest::newRow("garbage clock") << std::nan("") << -5.0 << Today << Today;
}

void TestHistoryQuery::marketDay()
{
    QFETCH(double, server);
    QFETCH(double, quotes);
    QFETCH(QDate, calendar);
    QFETCH(QDate, trading);
    const MarketDay m = marketDayOf(server, quotes, Today);
    QCOMPARE(m.calendar, calendar);
    QCOMPARE(m.trading, trading);
}

void TestHistoryQuery::tickQuery_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("product");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("hour");
    QTest::addColumn<QString>("minute");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("focus");
    QTest::addColumn<bool>("resetDate");
    const int None = int(TickQueryCheck::Focus::None), Product = int(TickQueryCheck::Focus::Product),
              Date = int(TickQueryCheck::Focus::Date);
    QTest::newRow("quote channel down") << false << true << "2024/05/20" << "9" << "5" << "尚未登入!!" << None << false;
    QTest::newRow("no product") << true << false << "2024/05/20" << "9" << "5" << "請選擇商品!" << Product << false;
    QTest::newRow("short date") << true << true << "2024/05/2" << "9" << "5" << "日期輸入錯誤!" << Date << true;
    QTest::newRow("bad date") << true << true << "2024/13/20" << "9" << "5" << "日期輸入錯誤!" << None << false;
    QTest::newRow("hour 24") << true << true << "2024/05/20" << "24" << "0" << "時間輸入錯誤…時間為24小時。" << None
                             << false;
    QTest::newRow("minute 60") << true << true << "2024/05/20" << "9" << "60" << "時間輸入錯誤…時間為24小時。"
                               << None << false;
    QTest::newRow("empty minute") << true << true << "2024/05/20" << "9" << "" << "時間輸入錯誤…時間為24小時。"
                                  << None << false;
    QTest::newRow("seven days back") << true << true << "2024/05/13" << "9" << "5" << "" << None << false;
    QTest::newRow("eight days back") << true << true << "2024/05/12" << "9" << "5" << "只允許查詢7日內資料!" << None
                                     << false;
    QTest::newRow("later date") << true << true << "2024/05/25" << "23" << "59" << "" << None << false;
}

void TestHistoryQuery::tickQuery()
{
    QFETCH(bool, connected);
    QFETCH(bool, product);
    QFETCH(QString, date);
    QFETCH(QString, hour);
    QFETCH(QString, minute);
    QFETCH(QString, error);
    QFETCH(int, focus);
    QFETCH(bool, resetDate);
    const TickQueryCheck r = checkTickQuery(connected, product, date, hour, minute, QDate(2024, 5, 20));
    QCOMPARE(r.error, error);
    QCOMPARE(int(r.focus), focus);
    QCOMPARE(r.resetDate, resetDate);
    if (r.ok()) {
        QCOMPARE(r.date, parseQueryDate(date));
        QCOMPARE(r.hour, hour.toInt());
        QCOMPARE(r.minute, minute.toInt());
    }
}

void TestHistoryQuery::logPages_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("pages");
    QTest::newRow("none") << 0 << 1;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("thirty") << 30 << 1;
    QTest::newRow("sixty") << 60 << 2;
    QTest::newRow("sixty-one") << 61 << 3;
}

void TestHistoryQuery::logPages()
{
    QFETCH(int, records);
    QFETCH(int, pages);
    QCOMPARE(logPageCount(records), pages);
}

void TestHistoryQuery::dayCount()
{
    QCOMPARE(dayCountOfDate(QDate(1899, 12, 30)), 0.0);
    QCOMPARE(dayCountOfDate(QDate(2024, 5, 20)), 45432.0);
    QCOMPARE(dayCountOfDate(QDate()), 0.0);
    QCOMPARE(queryDateText(QDate(2024, 3, 1)), QStringLiteral("2024/03/01"));
}

QTEST_APPLESS_MAIN(TestHistoryQuery)
#include "tst_historyquery.moc"
