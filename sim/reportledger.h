#pragma once

#include "dayreport.h"

#include <QList>
#include <QString>
#include <QStringList>

class SimStorage;

struct OpenPositionRow
{
    QString productId;
    int side = 0; // 1 long, 2 short
    int quantity = 0;
    int fillPrice = 0;
};

struct ClosedTradeRow
{
    double closeTime = 0;
    QString productId;
    int side = 0;
    int quantity = 0;
    int openPrice = 0;
    int closePrice = 0;
    int64_t profit = 0;
};

// Reads the order engine's tables for the classroom (report and dashboard); never writes them.
// Without the engine's tables every list is empty.
class ReportLedger
{
public:
    explicit ReportLedger(const SimStorage &storage) : m_storage(storage) {}

    // The day not settled yet (what the console's report shows during the day).
    QList<StudentDay> openDay() const;
    // The day of each account's latest settlement (what is written when a settlement ends).
    QList<StudentDay> lastSettledDay() const;

    QList<OpenPositionRow> openPositions(const QString &account) const;
    // Today's closed trades, newest first.
    QList<ClosedTradeRow> closedToday(const QString &account, int limit) const;

private:
    QStringList students() const;
    const SimStorage &m_storage;
};
