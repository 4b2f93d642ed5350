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

// The dates a quick-range button stands for, from the computer's date.
DateSpan quickRangeDates(QuickRange range, QDate today);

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
                          QDate today);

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
// Pages of the operation log: count / 30 rounded up, at least 1.
int logPageCount(int records);
