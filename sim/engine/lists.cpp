// Lists, history queries and account requests of the trading engine.

#include "engineimpl.h"
#include "protocol/commandwords.h"
#include "records.h"
#include "moneyclamp.h"

#include "protocol/big5codec.h"
#include "protocol/messages.h"
#include "protocol/records.h"
#include "protocol/servermessages.h"

#include <cmath>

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

} // namespace

// The page header (and the count width of 1189) follows from the code.
void TradingEngine::Impl::sendPaged(const QString &account, uint16_t code, int recordSize,
                                    const QList<QByteArray> &records)
{
    QByteArray all;
    all.reserve(records.size() * recordSize);
    for (const QByteArray &r : records)
        all.append(r);
    for (const QByteArray &page : buildPagedReply(code, all, recordSize))
        queue(account, page);
    if (m_depth == 0)
        flush();
}

void TradingEngine::Impl::pushOrder(const OrderRow &o)
{
    queue(o.account, buildRecordPush(1009, orderRecordBytes(o)));
}

// Newest first, as the client puts each pushed order at the front of its list.
void TradingEngine::Impl::sendOrderList(const QString &account)
{
    QList<QByteArray> records;
    for (const OrderRow &o : loadOrders(QStringLiteral("account = ? AND settle_id IS NULL ORDER BY id DESC"), {account}))
        records.append(orderRecordBytes(o));
    sendPaged(account, 1010, OrderRecordSize, records);
}

void TradingEngine::Impl::sendOpenList(const QString &account)
{
    QList<QByteArray> records;
    for (const PositionRow &p : loadPositions(QStringLiteral("account = ? ORDER BY key"), {account}))
        records.append(positionRecordBytes(p));
    sendPaged(account, 1014, OrderRecordSize, records);
}

// Oldest first: the client lists closed positions from the last record up.
void TradingEngine::Impl::sendClosedList(const QString &account)
{
    QList<QByteArray> records;
    for (const ClosedRow &c : loadClosed(QStringLiteral("account = ? AND settle_id IS NULL ORDER BY id"), {account}))
        records.append(closedRecordBytes(c));
    sendPaged(account, 1008, ClosedRecordSize, records);
}

void TradingEngine::Impl::sendProfitSummary(const QString &account)
{
    inTransaction([&] {
        ensureMoney(account);
        const std::optional<MemberInfo> m = m_accounts.member(account);
        ProfitSummary s;
        s.field8 = m ? m->defaultQuota : 0;
        s.yesterdayBalance1 = clampToInt32(yesterdayBalance(account));
        s.field16 = clampToInt32(realisedToday(account));
        s.yesterdayBalance2 = clampToInt32(todayTopUps(account));
        s.todayDeduction = clampToInt32(holdDeductions(account));
        queue(account, buildProfitSummaryPacket(s));
    });
}

// ---------------------------------------------------------------- history

QList<QByteArray> TradingEngine::Impl::rangeRecords(const QString &account, const PacketView &p, const QString &sql,
                                                    const std::function<QByteArray(const QSqlQuery &)> &toRecord)
{
    QList<QByteArray> records;
    double from = 0, to = 0;
    if (!dayRange(p, &from, &to))
        return records;
    QSqlQuery q = prepare(sql);
    q.addBindValue(account);
    q.addBindValue(from);
    q.addBindValue(to);
    run(q);
    while (q.next())
        records.append(toRecord(q));
    return records;
}

void TradingEngine::Impl::queryTopUps(const QString &account, const PacketView &p)
{
    const QString sql = QStringLiteral("SELECT id, type, amount, time FROM engine_topups"
                                       " WHERE account = ? AND time >= ? AND time < ? ORDER BY time, id");
    const QList<QByteArray> records = rangeRecords(account, p, sql, [](const QSqlQuery &q) {
        TopUpRecordWriter w;
        w.setNumber(clampToInt32(q.value(0).toLongLong())).setType(clampToInt32(q.value(1).toLongLong()));
        w.setAmount(clampToInt32(q.value(2).toLongLong())).setDateTime(q.value(3).toDouble());
        return w.toByteArray();
    });
    sendPaged(account, 1189, TopUpRecordSize, records);
}

void TradingEngine::Impl::querySettlements(const QString &account, const PacketView &p)
{
    const QString sql = QStringLiteral(
        "SELECT day, default_quota, yesterday_balance, topups, profit, balance, hold_deduction, fees, lots"
        " FROM engine_settlements WHERE account = ? AND day >= ? AND day < ? ORDER BY day, id");
    const QList<QByteArray> records = rangeRecords(account, p, sql, [](const QSqlQuery &q) {
        auto v = [&](int i) { return clampToInt32(q.value(i).toLongLong()); };
        SettlementRecordWriter w;
        w.setDate(q.value(0).toDouble()).setDefaultQuota(v(1)).setYesterdayBalance(v(2)).setTodayTopUps(v(3));
        w.setTodayProfit(v(4)).setBalance(v(5)).setHoldDeduction(v(6)).setTotalFees(v(7)).setTotalLots(v(8));
        return w.toByteArray();
    });
    sendPaged(account, 2201, SettlementRecordSize, records);
}

void TradingEngine::Impl::querySettlementDay(const QString &account, const PacketView &p)
{
    p.slice(0, 37);
    const double day = decodeDateRangeQuery(p.bytes()).startDate;
    QList<qlonglong> ids;
    if (validDay(day)) {
        QSqlQuery q = prepare(QStringLiteral(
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
        for (const OrderRow &o : loadOrders(QStringLiteral("account = ? AND settle_id = ? ORDER BY id"), {account, id}))
            orders.append(orderRecordBytes(o));
        QSqlQuery q = prepare(QStringLiteral(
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
    sendPaged(account, 2202, OrderRecordSize, orders);
    sendPaged(account, 2203, HistoryTradeRecordSize, trades);
}

void TradingEngine::Impl::queryLog(const QString &account, const PacketView &p)
{
    const QString sql = QStringLiteral("SELECT id, text, address, time FROM engine_oplog"
                                       " WHERE account = ? AND time >= ? AND time < ? ORDER BY time, id");
    const QList<QByteArray> records = rangeRecords(account, p, sql, [&](const QSqlQuery &q) {
        OperationLogRecordWriter w;
        w.setNumber(clampToInt32(q.value(0).toLongLong())).setReserved(account).setOperation(q.value(1).toString());
        w.setSourceAddress(q.value(2).toString()).setTime(q.value(3).toDouble());
        return w.toByteArray();
    });
    sendPaged(account, 2211, OpLogRecordSize, records);
}

// ---------------------------------------------------------------- account requests

void TradingEngine::Impl::changePassword(const QString &account, const PacketView &p)
{
    const QString who = decodeBase64Field(p.strBytes(8, 50));
    const QByteArray token = p.strBytes(59, 50).toByteArray();
    const QString oldPassword = decodeBase64Field(p.strBytes(110, 50));
    const QString newPassword = decodeBase64Field(p.strBytes(161, 50));
    // The account in the request must be the session's own; the token and the old password prove it.
    bool ok = who.compare(account, Qt::CaseInsensitive) == 0 && m_accounts.verifySessionToken(account, token)
        && m_accounts.verifyPassword(account, oldPassword) && !newPassword.isEmpty() && newPassword.size() <= 20
        && newPassword != oldPassword;
    if (ok)
        ok = m_accounts.changePassword(account, newPassword);
    inTransaction([&] { log(account, ok ? QStringLiteral("變更密碼成功") : QStringLiteral("變更密碼失敗")); });
    sendWord(account, ok ? CommandWord::ChangePasswordDone : CommandWord::ChangePasswordFailed);
    flush();
}

void TradingEngine::Impl::saveAdvisers(const QString &account, const PacketView &p)
{
    const QString list = p.str(8, 250).trimmed();
    int count = 0;
    for (const QString &name : list.split(QLatin1Char(',')))
        if (!name.trimmed().isEmpty())
            ++count;
    const std::optional<MemberInfo> m = m_accounts.member(account);
    const bool ok = m && count <= m->adviserQuota && m_accounts.saveChosenAdvisers(account, list);
    sendWord(account, ok ? CommandWord::AdvisersSaved : CommandWord::AdvisersSaveFailed);
    flush();
}

void TradingEngine::Impl::setCloseAtClose(const QString &account, const PacketView &p)
{
    const QString classCode = p.str(8, 10).trimmed();
    const int flag = p.u8(19) ? 1 : 0;
    auto reply = [&](int32_t code, const QString &text) { queue(account, buildCloseAtCloseReply(classCode, code, text)); };
    if (classCode.isEmpty() || !m_feed.classParams(classCode)) {
        reply(-1, QStringLiteral("查無此商品類別"));
        flush();
        return;
    }
    const bool ok = inTransaction([&] {
        QSqlQuery q = prepare(QStringLiteral(
            "INSERT OR REPLACE INTO engine_close_at_close (account, class_code, flag) VALUES (?, ?, ?)"));
        q.addBindValue(account);
        q.addBindValue(classCode);
        q.addBindValue(flag);
        run(q);
        log(account, QStringLiteral("%1 收盤平倉%2").arg(classCode, flag ? QStringLiteral("啟用") : QStringLiteral("取消")));
    });
    if (ok)
        reply(flag, flag ? QStringLiteral("%1 收盤平倉已啟用").arg(classCode) : QStringLiteral("%1 收盤平倉已取消").arg(classCode));
    else
        reply(-2, QStringLiteral("設定失敗，請稍後再試"));
    flush();
}
