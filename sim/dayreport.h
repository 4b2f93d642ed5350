#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <cstdint>

// One student's trading day as the report sees it: the balance the day began with, and every
// closed trade and top-up in time order (times as day counts).
struct StudentDay
{
    struct Event
    {
        double time = 0;
        int64_t amount = 0;
        bool trade = true; // false: a top-up
    };
    QString account;
    QString memberName;
    int64_t startBalance = 0;
    QList<Event> events;
};

struct StudentFigures
{
    QString account;
    QString memberName;
    int64_t profit = 0;       // realised profit of the day's closes, after fees
    int trades = 0;           // closed trades
    int wins = 0;             // closed trades with a profit above 0
    int64_t largestLoss = 0;  // the worst single close, 0 or below
    int64_t maxDrawdown = 0;  // largest fall of the balance from an earlier high of the day
    int64_t endBalance = 0;
    double winRate() const { return trades > 0 ? double(wins) / trades : 0.0; }
};

// The end-of-day report: per student profit, trades, win rate, largest loss and the maximum
// drawdown of the day's balance (start balance plus closes and top-ups as they happened),
// ranked by profit. Written as CSV and HTML.
class DayReport
{
public:
    static StudentFigures figuresOf(const StudentDay &day);
    static QList<StudentFigures> rank(const QList<StudentDay> &days);

    static QByteArray toCsv(const QList<StudentFigures> &rows);
    static QByteArray toHtml(const QList<StudentFigures> &rows, const QDate &date);
    // reports/YYYY-MM-DD.csv and .html under dataDir, each written whole or not at all.
    static bool write(const QString &dataDir, const QDate &date, const QList<StudentFigures> &rows, QString *error);
};
