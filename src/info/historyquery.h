#pragma once

// Checks of the history queries, apart from any widget: the date-range bar of the settlement,
// top-up and operation-log queries, the tick query, and the paging of the operation log.

#include <QDate>
#include <QString>

enum class QuickRange { None, Today, Yesterday, ThisWeek, LastWeek, ThisMonth };

struct DateSpan
{
    QDate start;
    QDate end;
};

// The day the market is on. trading is the trading date; in the night session it is already the
// next trading day while the server's calendar date is still the evening's (or a weekend's).
struct MarketDay
{
    QDate calendar;
    QDate trading;
};
// From the server clock (day count, 0 = not received), the latest trading date of the quotes
// (0 = none) and, when the server has said nothing yet, the computer's date.
MarketDay marketDayOf(double serverDateTime, double latestQuoteTradingDate, QDate localDate);

// The dates a quick-range button stands for, from the market's trading date D: "今日" D..D, but
// from the server's calendar date when the night session has moved D ahead of it; "昨日" D-1;
// "本週" and "上週" Monday..Sunday of D's and of D-7's week; "本月" D's month.
DateSpan quickRangeDates(QuickRange range, MarketDay day);
inline DateSpan quickRangeDates(QuickRange range, QDate today) { return quickRangeDates(range, {today, today}); }

// A date field's text as "yyyy/MM/dd"; invalid when it is not one.
QDate parseQueryDate(const QString &text);
QString queryDateText(QDate date);
// Whole day count of a date (days since 1899-12-30).
double dayCountOfDate(QDate date);

inline constexpr int MaxQueryDays = 31;

struct RangeCheck
{
    enum class Reset { None, Start, End };
    QString error;              // empty when the query may go
    Reset reset = Reset::None;  // field reset to the server date and focused
    QDate start, end;           // the dates to ask for (after the quick range)
    bool ok() const { return error.isEmpty(); }
};

// The date-range bar's steps in order: quote channel, lengths, parse, order, quick range,
// span. The quick range replaces the dates only after the fields' own dates passed.
RangeCheck checkDateRange(bool quoteConnected, const QString &startText, const QString &endText, QuickRange range,
                          MarketDay day);
inline RangeCheck checkDateRange(bool quoteConnected, const QString &startText, const QString &endText,
                                 QuickRange range, QDate today)
{
    return checkDateRange(quoteConnected, startText, endText, range, MarketDay{today, today});
}

inline constexpr int MaxTickDaysBack = 7;

struct TickQueryCheck
{
    enum class Focus { None, Product, Date };
    QString error;
    Focus focus = Focus::None;
    bool resetDate = false; // the date field goes back to the server date
    QDate date;
    int hour = 0;
    int minute = 0;
    bool ok() const { return error.isEmpty(); }
};

TickQueryCheck checkTickQuery(bool quoteConnected, bool productSelected, const QString &dateText,
                              const QString &hourText, const QString &minuteText, QDate serverDate);

inline constexpr int LogPageSize = 30;
// Pages of the operation log: count / page size (30 unless chosen) rounded up, at least 1.
int logPageCount(int records, int pageSize = LogPageSize);
// The page sizes the operation log offers.
inline constexpr int LogPageSizes[] = {30, 50, 100, 200};
// The page that shows the record with index firstRecord (0-based) at another page size.
int pageOfRecord(int firstRecord, int pageSize);
