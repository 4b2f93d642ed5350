#include "reportledger.h"

#include "simstorage.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

QSqlQuery select(const QSqlDatabase &db, const QString &sql, const QVariantList &binds)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return q;
    for (const QVariant &v : binds)
        q.addBindValue(v);
    q.exec();
    return q;
}

void addEvents(const QSqlDatabase &db, const QString &where, const QVariantList &binds, StudentDay *day)
{
    QSqlQuery c = select(db, QStringLiteral("SELECT close_time, profit FROM engine_closed WHERE ") + where + QStringLiteral(" ORDER BY close_time, id"), binds);
    while (c.isActive() && c.next())
        day->events << StudentDay::Event{c.value(0).toDouble(), c.value(1).toLongLong(), true};
    QSqlQuery t = select(db, QStringLiteral("SELECT time, amount FROM engine_topups WHERE ") + where + QStringLiteral(" ORDER BY time, id"), binds);
    while (t.isActive() && t.next())
        day->events << StudentDay::Event{t.value(0).toDouble(), t.value(1).toLongLong(), false};
}

} // namespace

QStringList ReportLedger::students() const
{
    QStringList out;
    for (const QString &name : m_storage.accountNames()) {
        const auto row = m_storage.account(name);
        if (row && row->enabled)
            out << name;
    }
    return out;
}

QList<StudentDay> ReportLedger::openDay() const
{
    const QSqlDatabase db = m_storage.database();
    QList<StudentDay> out;
    for (const QString &account : students()) {
        const auto row = m_storage.account(account);
        StudentDay d;
        d.account = account;
        d.memberName = row ? row->memberName : QString();
        d.startBalance = row ? row->defaultQuota : 0;
        QSqlQuery m = select(db, QStringLiteral("SELECT yesterday_balance FROM engine_money WHERE account = ?"), {account});
        if (m.isActive() && m.next())
            d.startBalance = m.value(0).toLongLong();
        addEvents(db, QStringLiteral("account = ? AND settle_id IS NULL"), {account}, &d);
        out << d;
    }
    return out;
}

QList<StudentDay> ReportLedger::lastSettledDay() const
{
    const QSqlDatabase db = m_storage.database();
    QList<StudentDay> out;
    for (const QString &account : students()) {
        QSqlQuery s = select(db, QStringLiteral("SELECT id, yesterday_balance FROM engine_settlements WHERE account = ? ORDER BY id DESC LIMIT 1"),
                             {account});
        if (!s.isActive() || !s.next())
            continue;
        const auto row = m_storage.account(account);
        StudentDay d;
        d.account = account;
        d.memberName = row ? row->memberName : QString();
        d.startBalance = s.value(1).toLongLong();
        addEvents(db, QStringLiteral("account = ? AND settle_id = ?"), {account, s.value(0)}, &d);
        out << d;
    }
    return out;
}

QList<OpenPositionRow> ReportLedger::openPositions(const QString &account) const
{
    QList<OpenPositionRow> out;
    QSqlQuery q = select(m_storage.database(),
                         QStringLiteral("SELECT product_id, side, qty, fill_price FROM engine_positions WHERE account = ? ORDER BY key"),
                         {account});
    while (q.isActive() && q.next())
        out << OpenPositionRow{q.value(0).toString(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt()};
    return out;
}

QList<ClosedTradeRow> ReportLedger::closedToday(const QString &account, int limit) const
{
    QList<ClosedTradeRow> out;
    QSqlQuery q = select(m_storage.database(),
                         QStringLiteral("SELECT close_time, product_id, side, qty, open_price, close_price, profit FROM engine_closed"
                                        " WHERE account = ? AND settle_id IS NULL ORDER BY id DESC LIMIT ?"),
                         {account, limit});
    while (q.isActive() && q.next())
        out << ClosedTradeRow{q.value(0).toDouble(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toInt(),
                              q.value(4).toInt(),    q.value(5).toInt(),    q.value(6).toLongLong()};
    return out;
}
