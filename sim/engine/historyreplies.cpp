#include "historyreplies.h"

#include "engineimpl.h"
#include "moneyclamp.h"
#include "records.h"

#include "protocol/messages.h"
#include "protocol/records.h"
#include "protocol/servermessages.h"

#include <QSqlQuery>

#include <cmath>
#include <functional>

namespace {

bool validDay(double d)
{
    return std::isfinite(d) && d > -700000 && d < 3000000;
}

// Whole-day bounds [start, end + 1) of a date-range query; false when a date is not usable.
bool dayRange(const PacketView &p, double *from, double *to)
{
    p.slice(0, 45); // short queries are dropped
    const DateRangeQuery q = decodeDateRangeQuery(p.bytes());
    const double s = q.startDate;
    const double e = q.endDate;
    if (!validDay(s) || !validDay(e))
        return false;
    *from = std::floor(s);
    *to = std::floor(e) + 1;
    return true;
}

QSqlQuery prepared(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw EngineDbError(q.lastError().text().toStdString());
    return q;
}

void run(QSqlQuery &q)
{
    if (!q.exec())
        throw EngineDbError(q.lastError().text().toStdString());
}

QList<QByteArray> pages(uint16_t code, int recordSize, const QList<QByteArray> &records)
{
    QByteArray all;
    all.reserve(records.size() * recordSize);
    for (const QByteArray &r : records)
        all.append(r);
    return buildPagedReply(code, all, recordSize);
}

// The account's rows of sql (bound: account, first day, day after the last) for the day range the
// query asks for, each made into a record; none when the range is not valid.
QList<QByteArray> rangeRecords(const QSqlDatabase &db, const QString &account, const PacketView &p, const QString &sql,
                               const std::function<QByteArray(const QSqlQuery &)> &toRecord)
{
    QList<QByteArray> records;
    double from = 0, to = 0;
    if (!dayRange(p, &from, &to))
        return records;
    QSqlQuery q = prepared(db, sql);
    q.addBindValue(account);
    q.addBindValue(from);
    q.addBindValue(to);
    run(q);
    while (q.next())
        records.append(toRecord(q));
    return records;
}

QList<QByteArray> topUps(const QSqlDatabase &db, const QString &account, const PacketView &p)
{
    const QString sql = QStringLiteral("SELECT id, type, amount, time FROM engine_topups"
                                       " WHERE account = ? AND time >= ? AND time < ? ORDER BY time, id");
    const QList<QByteArray> records = rangeRecords(db, account, p, sql, [](const QSqlQuery &q) {
        TopUpRecordWriter w;
        w.setNumber(clampToInt32(q.value(0).toLongLong())).setType(clampToInt32(q.value(1).toLongLong()));
        w.setAmount(clampToInt32(q.value(2).toLongLong())).setDateTime(q.value(3).toDouble());
        return w.toByteArray();
    });
    return pages(1189, TopUpRecordSize, records);
}

QList<QByteArray> settlements(const QSqlDatabase &db, const QString &account, const PacketView &p)
{
    const QString sql = QStringLiteral(
        "SELECT day, default_quota, yesterday_balance, topups, profit, balance, hold_deduction, fees, lots"
        " FROM engine_settlements WHERE account = ? AND day >= ? AND day < ? ORDER BY day, id");
    const QList<QByteArray> records = rangeRecords(db, account, p, sql, [](const QSqlQuery &q) {
        auto v = [&](int i) { return clampToInt32(q.value(i).toLongLong()); };
        SettlementRecordWriter w;
        w.setDate(q.value(0).toDouble()).setDefaultQuota(v(1)).setYesterdayBalance(v(2)).setTodayTopUps(v(3));
        w.setTodayProfit(v(4)).setBalance(v(5)).setHoldDeduction(v(6)).setTotalFees(v(7)).setTotalLots(v(8));
        return w.toByteArray();
    });
    return pages(2201, SettlementRecordSize, records);
}

QList<QByteArray> settlementDay(const QSqlDatabase &db, const QString &account, const PacketView &p)
{
    p.slice(0, 37);
    const double day = decodeDateRangeQuery(p.bytes()).startDate;
    QList<qlonglong> ids;
    if (validDay(day)) {
        QSqlQuery q = prepared(db, QStringLiteral(
            "SELECT id FROM engine_settlements WHERE account = ? AND day >= ? AND day < ? ORDER BY id"));
        q.addBindValue(account);
        q.addBindValue(std::floor(day));
        q.addBindValue(std::floor(day) + 1);
        run(q);
        while (q.next())
            ids.append(q.value(0).toLongLong());
    }
    QList<QByteArray> orders, trades;
    for (qlonglong id : ids) {
        QSqlQuery o = prepared(db, QStringLiteral("SELECT %1 FROM engine_orders WHERE account = ? AND settle_id = ? ORDER BY id")
                                       .arg(engineOrderColumns()));
        o.addBindValue(account);
        o.addBindValue(id);
        run(o);
        while (o.next())
            orders.append(orderRecordBytes(engineOrderFrom(o)));
        QSqlQuery q = prepared(db, QStringLiteral(
            "SELECT record FROM engine_history_trades WHERE account = ? AND settle_id = ? ORDER BY id"));
        q.addBindValue(account);
        q.addBindValue(id);
        run(q);
        while (q.next()) {
            const QByteArray r = q.value(0).toByteArray();
            if (r.size() == HistoryTradeRecordSize)
                trades.append(r);
        }
    }
    return pages(2202, OrderRecordSize, orders) + pages(2203, HistoryTradeRecordSize, trades);
}

QList<QByteArray> operationLog(const QSqlDatabase &db, const QString &account, const PacketView &p)
{
    const QString sql = QStringLiteral("SELECT id, text, address, time FROM engine_oplog"
                                       " WHERE account = ? AND time >= ? AND time < ? ORDER BY time, id");
    const QList<QByteArray> records = rangeRecords(db, account, p, sql, [&](const QSqlQuery &q) {
        OperationLogRecordWriter w;
        w.setNumber(clampToInt32(q.value(0).toLongLong())).setReserved(account).setOperation(q.value(1).toString());
        w.setSourceAddress(q.value(2).toString()).setTime(q.value(3).toDouble());
        return w.toByteArray();
    });
    return pages(2211, OpLogRecordSize, records);
}

} // namespace

QList<QByteArray> HistoryReplies::build(const QSqlDatabase &db, const QString &account, const PacketView &request)
{
    switch (request.code()) {
    case 9006: return topUps(db, account, request);
    case 9007: return settlements(db, account, request);
    case 9008: return settlementDay(db, account, request);
    case 9009: return operationLog(db, account, request);
    default: return {};
    }
}
