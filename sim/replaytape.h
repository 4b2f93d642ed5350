#pragma once

#include "tickdriver.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct ReplayRowError
{
    int line = 0; // 0: the file as a whole
    QString message;
    QString toString() const;
};

// Recorded ticks read from CSV (time, product, price, volume, optional bid and ask), played on the
// market clock: each tick is due when the clock reaches its time of day on the day the replay
// began. A bad row is reported and skipped; the rest still plays.
class ReplayTape : public TickDriver
{
public:
    struct Row
    {
        int line = 0;
        qint64 msecs = 0; // from midnight of the first day (rows past midnight go on counting)
        DrivenTick tick;
    };

    // products: the ids that may be replayed; empty accepts any. Returns the rows kept.
    int read(const QString &text, const QStringList &products, QList<ReplayRowError> *errors);
    bool readFile(const QString &path, const QStringList &products, QList<ReplayRowError> *errors);

    // The day whose midnight the rows count from; play starts with the ticks due at the clock's now.
    void setDay(const QDate &day) { m_day = day; }
    QStringList products() const { return m_rows.keys(); }
    QList<Row> rows(const QString &productId) const { return m_rows.value(productId); }

    bool drives(const QString &productId) const override;
    std::optional<DrivenTick> due(const QString &productId, const QDateTime &now) override;

private:
    QHash<QString, QList<Row>> m_rows;
    QHash<QString, int> m_next;
    QDate m_day;
};
