// Daily settlement, session and minute ends.

#include "engineimpl.h"
#include "records.h"
#include "moneyclamp.h"

#include "protocol/servermessages.h"

#include <algorithm>
#include <cmath>

void TradingEngine::Impl::minuteClosed(const QString &productId, int32_t average)
{
    if (average <= 0)
        return;
    for (const OrderRow &waiting : loadOrders(QStringLiteral("state = 0 AND kind = 2 AND product_id = ? ORDER BY id"),
                                              {productId}))
        inTransaction([&] {
            std::optional<OrderRow> o = loadOrder(waiting.id);
            if (o && o->state == 0)
                fillOrder(*o, average);
        });
    checkStopPoints(productId);
}

void TradingEngine::Impl::sessionClosed(const QString &classCode)
{
    const QString cls = classCode.trimmed();
    // Closing-price orders, and per-minute orders whose minute never closed, fill at the last price.
    for (const OrderRow &waiting : loadOrders(QStringLiteral("state = 0 AND kind IN (2, 3) AND class_code = ? ORDER BY id"),
                                              {cls})) {
        const std::optional<QuoteState> q = m_feed.quote(waiting.productId);
        if (!q || q->last <= 0)
            continue;
        inTransaction([&] {
            std::optional<OrderRow> o = loadOrder(waiting.id);
            if (o && o->state == 0)
                fillOrder(*o, q->last);
        });
    }
    QStringList accounts;
    QSqlQuery q = prepare(QStringLiteral("SELECT account FROM engine_close_at_close WHERE class_code = ? AND flag = 1"));
    q.addBindValue(cls);
    run(q);
    while (q.next())
        accounts << q.value(0).toString();
    for (const QString &account : accounts)
        for (const PositionRow &p : loadPositions(QStringLiteral("account = ? AND class_code = ? ORDER BY key"), {account, cls}))
            inTransaction([&] {
                const std::optional<PositionRow> now = loadPosition(p.key);
                const std::optional<QuoteState> quote = m_feed.quote(p.productId);
                if (now && quote)
                    systemClose(*now, OrderType::SessionClose, quote->last);
            });
}

// Each account is settled in its own transaction and marked with the run number; a run cut short
// (crash, kill) is taken up again with the same number and day, skipping accounts already done.
void TradingEngine::Impl::settleAll()
{
    const QDateTime now = m_clock.now();
    // A market day is settled once: a second "settle" on the same day would add a second row
    // with the same date for every account.
    if (meta(QStringLiteral("settling_day")).isEmpty()
        && meta(QStringLiteral("last_settlement_date")) == now.date().toString(Qt::ISODate))
        return;
    m_settling = true;
    m_sink.sendToAll(buildSettlementState(true));
    qlonglong runNumber = 0;
    double day = 0;
    QString date;
    const bool started = inTransaction([&] {
        const QString resumed = meta(QStringLiteral("settling_day"));
        if (!resumed.isEmpty()) {
            runNumber = meta(QStringLiteral("settlement_run")).toLongLong();
            day = resumed.toDouble();
            date = meta(QStringLiteral("settling_date"));
        } else {
            runNumber = meta(QStringLiteral("settlement_run")).toLongLong() + 1;
            day = std::floor(toDayCount(now));
            date = now.date().toString(Qt::ISODate);
            setMeta(QStringLiteral("settlement_run"), QString::number(runNumber));
            setMeta(QStringLiteral("settling_day"), QString::number(day, 'f', 0));
            setMeta(QStringLiteral("settling_date"), date);
        }
    });
    if (started) {
        for (const QString &account : m_accounts.accounts()) {
            inTransaction([&] {
                ensureMoney(account);
                if (scalar(QStringLiteral("SELECT settled_run FROM engine_money WHERE account = ?"), {account}) >= runNumber)
                    return;
                settleAccount(account, day);
                QSqlQuery q = prepare(QStringLiteral("UPDATE engine_money SET settled_run = ? WHERE account = ?"));
                q.addBindValue(runNumber);
                q.addBindValue(account);
                run(q);
            });
        }
    }
    // An account whose transaction failed keeps its day open and is settled with the next run.
    if (started)
        inTransaction([&] {
            setMeta(QStringLiteral("last_settlement_date"), date);
            setMeta(QStringLiteral("settling_day"), QString());
        });
    m_settling = false;
    m_sink.sendToAll(buildSettlementState(false));
}

namespace {

int32_t settlementPrice(const std::optional<QuoteState> &q, int32_t fallback)
{
    if (q && q->settlementPrice > 0)
        return q->settlementPrice;
    if (q && q->last > 0)
        return q->last;
    return fallback;
}

} // namespace

void TradingEngine::Impl::settleAccount(const QString &account, double day)
{
    ensureMoney(account);
    const std::optional<MemberInfo> member = m_accounts.member(account);

    // Positions that may not be carried: last trading day, days held, overnight lots.
    for (const PositionRow &p : loadPositions(QStringLiteral("account = ? ORDER BY key"), {account})) {
        const std::optional<ProductInfo> pi = m_feed.product(p.productId);
        const std::optional<ClassParams> cp = m_feed.classParams(p.classCode);
        const int32_t price = settlementPrice(m_feed.quote(p.productId), p.fillPrice);
        if (pi && pi->lastTradingDate > 0 && std::floor(pi->lastTradingDate) <= day)
            systemClose(p, OrderType::ForcedLastDay, price);
        else if (cp && cp->overnightDays > 0 && p.daysHeld + 1 > cp->overnightDays)
            systemClose(p, OrderType::ForcedOvernight, price);
    }
    auto trimLots = [&](const QString &where, const QVariantList &binds, int limit) {
        if (limit <= 0)
            return;
        QList<PositionRow> rows = loadPositions(where + QStringLiteral(" ORDER BY key DESC"), binds);
        int64_t lots = 0;
        for (const PositionRow &p : rows)
            lots += p.qty;
        for (const PositionRow &p : rows) { // newest first
            if (lots <= limit)
                break;
            lots -= p.qty;
            systemClose(p, OrderType::ForcedOvernight, settlementPrice(m_feed.quote(p.productId), p.fillPrice));
        }
    };
    QStringList classes;
    for (const PositionRow &p : loadPositions(QStringLiteral("account = ?"), {account}))
        if (!classes.contains(p.classCode))
            classes << p.classCode;
    for (const QString &cls : classes)
        if (const std::optional<ClassParams> cp = m_feed.classParams(cls))
            trimLots(QStringLiteral("account = ? AND class_code = ?"), {account, cls}, cp->overnightLots);
    if (member)
        trimLots(QStringLiteral("account = ?"), {account}, member->maxOvernightLots);

    // Day orders that are still waiting end with the day.
    const double now = m_clock.nowDays();
    for (OrderRow o : loadOrders(QStringLiteral("account = ? AND state = 0"), {account})) {
        o.state = 2;
        o.cancelTime = now;
        o.doneTime = now;
        saveOrder(o);
    }

    const int64_t yesterday = yesterdayBalance(account);
    const int64_t topUps = todayTopUps(account);
    const int64_t realised = realisedToday(account);
    const QList<PositionRow> carried = loadPositions(QStringLiteral("account = ? ORDER BY key"), {account});
    int64_t openFeesToday = 0;
    for (const PositionRow &p : carried)
        if (p.daysHeld <= 0)
            openFeesToday += p.fee;
    const int64_t profit = realised - openFeesToday;
    const int64_t fees = scalar(QStringLiteral("SELECT COALESCE(SUM(fee), 0) FROM engine_orders"
                                               " WHERE account = ? AND settle_id IS NULL AND state = 1 AND fee > 0"),
                                {account});
    const int64_t lots = scalar(QStringLiteral("SELECT COALESCE(SUM(qty), 0) FROM engine_orders"
                                               " WHERE account = ? AND settle_id IS NULL AND state = 1"),
                                {account});

    // Carry: one more day held, and the overnight deduction (opening maximum move per lot).
    int64_t holdTotal = 0;
    QList<QByteArray> carriedRecords;
    for (PositionRow p : carried) {
        const std::optional<ClassParams> cp = m_feed.classParams(p.classCode);
        const int32_t todayFee = p.daysHeld <= 0 ? p.fee : 0;
        p.daysHeld = qMin(p.daysHeld + 1, 127);
        p.typeCode = OrderType::Carried;
        p.holdDeduction = cp ? clampToInt32(int64_t(cp->openingMaxMove) * cp->pointValue * p.qty) : 0;
        p.holdFlag = p.holdDeduction > 0 ? 1 : 0;
        p.holdKind = 1;
        holdTotal += p.holdDeduction;
        savePosition(p);
        const int32_t mark = settlementPrice(m_feed.quote(p.productId), p.fillPrice);
        const int32_t points = p.side == 1 ? mark - p.fillPrice : p.fillPrice - mark;
        carriedRecords.append(historyTradeBytes(p, mark, points, todayFee));
    }
    const int64_t newYesterday = yesterday + topUps + profit;
    const int64_t balance = newYesterday - holdTotal;

    QSqlQuery ins = prepare(QStringLiteral(
        "INSERT INTO engine_settlements (account, day, default_quota, yesterday_balance, topups, profit, balance,"
        " hold_deduction, fees, lots) VALUES (?,?,?,?,?,?,?,?,?,?)"));
    for (const QVariant &v : QVariantList{account, day, qlonglong(member ? member->defaultQuota : 0), qlonglong(yesterday),
                                          qlonglong(topUps), qlonglong(profit), qlonglong(balance), qlonglong(holdTotal),
                                          qlonglong(fees), qlonglong(lots)})
        ins.addBindValue(v);
    run(ins);
    const qlonglong settleId = ins.lastInsertId().toLongLong();

    QList<QByteArray> trades;
    for (const ClosedRow &c : loadClosed(QStringLiteral("account = ? AND settle_id IS NULL ORDER BY id"), {account}))
        trades.append(historyTradeBytes(c));
    trades.append(carriedRecords);
    for (const QByteArray &r : trades) {
        QSqlQuery t = prepare(QStringLiteral("INSERT INTO engine_history_trades (settle_id, account, record) VALUES (?, ?, ?)"));
        t.addBindValue(settleId);
        t.addBindValue(account);
        t.addBindValue(r);
        run(t);
    }
    for (const char *table : {"engine_orders", "engine_closed", "engine_topups"}) {
        QSqlQuery u = prepare(QStringLiteral("UPDATE %1 SET settle_id = ? WHERE account = ? AND settle_id IS NULL")
                                  .arg(QLatin1String(table)));
        u.addBindValue(settleId);
        u.addBindValue(account);
        run(u);
    }
    QSqlQuery m = prepare(QStringLiteral("UPDATE engine_money SET yesterday_balance = ?, stopped = ? WHERE account = ?"));
    m.addBindValue(qlonglong(newYesterday));
    m.addBindValue(int(balance <= 0 && isStopped(account)));
    m.addBindValue(account);
    run(m);
}
