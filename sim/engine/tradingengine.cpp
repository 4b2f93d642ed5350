#include "tradingengine.h"
#include "protocol/commandwords.h"

#include "engineimpl.h"
#include "moneyclamp.h"

#include "protocol/big5codec.h"
#include "protocol/servermessages.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>
#include <utility>

namespace {

constexpr int SchemaVersion = 2;

const char *const SchemaV1[] = {
    "CREATE TABLE IF NOT EXISTS engine_meta (key TEXT PRIMARY KEY, value TEXT)",
    "CREATE TABLE IF NOT EXISTS engine_money (account TEXT PRIMARY KEY, yesterday_balance INTEGER NOT NULL,"
    " stopped INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS engine_orders (id INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT NOT NULL,"
    " source INTEGER, kind INTEGER, type_code INTEGER, class_code TEXT, product_id TEXT, product_name TEXT,"
    " side INTEGER, reverse INTEGER, limit_price INTEGER, qty INTEGER, order_time REAL, fill_price INTEGER,"
    " cancel_time REAL, done_time REAL, fee INTEGER, target INTEGER, stop_profit INTEGER, stop_loss INTEGER,"
    " state INTEGER, trading_date REAL, settle_id INTEGER)",
    "CREATE INDEX IF NOT EXISTS engine_orders_account ON engine_orders (account, settle_id)",
    "CREATE INDEX IF NOT EXISTS engine_orders_waiting ON engine_orders (state, product_id)",
    "CREATE TABLE IF NOT EXISTS engine_positions (key INTEGER PRIMARY KEY, account TEXT NOT NULL,"
    " class_code TEXT, product_id TEXT, product_name TEXT, side INTEGER, qty INTEGER, fill_price INTEGER,"
    " fee INTEGER, open_time REAL, stop_profit INTEGER, stop_loss INTEGER, days_held INTEGER,"
    " hold_deduction INTEGER, hold_flag INTEGER, hold_kind INTEGER, type_code INTEGER, source INTEGER,"
    " kind INTEGER, limit_price INTEGER)",
    "CREATE INDEX IF NOT EXISTS engine_positions_account ON engine_positions (account, product_id)",
    "CREATE INDEX IF NOT EXISTS engine_positions_product ON engine_positions (product_id)",
    "CREATE TABLE IF NOT EXISTS engine_closed (id INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT NOT NULL,"
    " class_code TEXT, product_id TEXT, product_name TEXT, open_order INTEGER, open_price INTEGER, side INTEGER,"
    " close_order INTEGER, close_time REAL, close_price INTEGER, qty INTEGER, fee INTEGER, points INTEGER,"
    " profit INTEGER, type_code INTEGER, days_held INTEGER, hold_deduction INTEGER, hold_flag INTEGER,"
    " hold_kind INTEGER, stop_profit INTEGER, stop_loss INTEGER, settle_id INTEGER)",
    "CREATE INDEX IF NOT EXISTS engine_closed_account ON engine_closed (account, settle_id)",
    "CREATE TABLE IF NOT EXISTS engine_topups (id INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT NOT NULL,"
    " type INTEGER, amount INTEGER, time REAL, settle_id INTEGER)",
    "CREATE INDEX IF NOT EXISTS engine_topups_account ON engine_topups (account, time)",
    "CREATE TABLE IF NOT EXISTS engine_settlements (id INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT NOT NULL,"
    " day REAL, default_quota INTEGER, yesterday_balance INTEGER, topups INTEGER, profit INTEGER,"
    " balance INTEGER, hold_deduction INTEGER, fees INTEGER, lots INTEGER)",
    "CREATE INDEX IF NOT EXISTS engine_settlements_account ON engine_settlements (account, day)",
    "CREATE TABLE IF NOT EXISTS engine_history_trades (id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " settle_id INTEGER NOT NULL, account TEXT NOT NULL, record BLOB NOT NULL)",
    "CREATE INDEX IF NOT EXISTS engine_history_trades_settle ON engine_history_trades (settle_id)",
    "CREATE TABLE IF NOT EXISTS engine_oplog (id INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT NOT NULL,"
    " time REAL, text TEXT, address TEXT)",
    "CREATE INDEX IF NOT EXISTS engine_oplog_account ON engine_oplog (account, time)",
    "CREATE TABLE IF NOT EXISTS engine_close_at_close (account TEXT NOT NULL, class_code TEXT NOT NULL,"
    " flag INTEGER NOT NULL, PRIMARY KEY (account, class_code))",
};

// Settlement progress per account, so that an interrupted settlement resumes where it stopped.
const char *const SchemaV2[] = {
    "ALTER TABLE engine_money ADD COLUMN settled_run INTEGER NOT NULL DEFAULT 0",
};

} // namespace

// ---------------------------------------------------------------- schema

int TradingEngine::schemaVersion()
{
    return SchemaVersion;
}

bool TradingEngine::migrate(QSqlDatabase &db, QString *error)
{
    auto fail = [&](const QSqlError &e) {
        if (error)
            *error = e.text();
        db.rollback();
        return false;
    };
    if (!db.isOpen()) {
        if (error)
            *error = QStringLiteral("database not open");
        return false;
    }
    if (!db.transaction())
        return fail(db.lastError());
    QSqlQuery q(db);
    if (!q.exec(QString::fromLatin1(SchemaV1[0])))
        return fail(q.lastError());
    int current = 0;
    if (q.exec(QStringLiteral("SELECT value FROM engine_meta WHERE key = 'schema_version'")) && q.next())
        current = q.value(0).toInt();
    if (current > SchemaVersion) {
        db.rollback();
        if (error)
            *error = QStringLiteral("engine tables are of a newer version (%1)").arg(current);
        return false;
    }
    if (current < 1) {
        for (const char *sql : SchemaV1)
            if (!q.exec(QString::fromLatin1(sql)))
                return fail(q.lastError());
    }
    if (current < 2) {
        for (const char *sql : SchemaV2)
            if (!q.exec(QString::fromLatin1(sql)))
                return fail(q.lastError());
    }
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO engine_meta (key, value) VALUES ('schema_version', ?)"));
    q.addBindValue(QString::number(SchemaVersion));
    if (!q.exec())
        return fail(q.lastError());
    if (!db.commit())
        return fail(db.lastError());
    return true;
}

// ---------------------------------------------------------------- public face

TradingEngine::TradingEngine(const QString &connectionName, MarketFeed &feed, SimClock &clock,
                             AccountDirectory &accounts, PacketSink &sink, Config config)
    : d(std::make_unique<Impl>(connectionName, feed, clock, accounts, sink, config))
{
}

TradingEngine::~TradingEngine() = default;

TradingEngine::Impl::Impl(const QString &connection, MarketFeed &feed, SimClock &clock,
                          AccountDirectory &accounts, PacketSink &sink, TradingEngine::Config config)
    : m_connection(connection), m_feed(feed), m_clock(clock), m_accounts(accounts), m_sink(sink), m_config(config)
{
}

bool TradingEngine::handlePacket(const QString &account, const PacketView &packet)
{
    uint16_t code = 0;
    try {
        code = packet.code();
    } catch (const PacketError &) {
        return false;
    }
    if (account.isEmpty())
        return false;
    try {
        switch (code) {
        case 1100: d->placeOrder(account, packet); break;
        case 1103: d->closeAll(account, packet); break;
        case 1110: d->setStopPoints(account, packet); break;
        case 1116: d->deleteOrder(account, packet); break;
        case 1118: d->changeOrder(account, packet); break;
        case 1011: d->changePassword(account, packet); break;
        case 5008: d->setCloseAtClose(account, packet); break;
        case 6103: d->saveAdvisers(account, packet); break;
        case 9006:
        case 9007:
        case 9008:
        case 9009: d->queryHistory(account, packet); break;
        default: return false;
        }
    } catch (const PacketError &) {
        // short or malformed request: dropped
    } catch (const EngineDbError &e) {
        d->storageFault(e);
        // Nothing was changed; the client still gets an answer instead of waiting for one.
        d->m_out.clear();
        const QString busy = QStringLiteral("系統忙碌，請稍後再試");
        switch (code) {
        case 1100:
        case 1103: d->sendRefusal(account, {EngineCodes::ServerError, busy}); break;
        case 1110: d->sendResult(account, 1111, 0, EngineCodes::ServerError, busy); break;
        case 1116: d->sendResult(account, 1117, 0, EngineCodes::ServerError, busy); break;
        case 1118: d->sendResult(account, 1119, 0, EngineCodes::ServerError, busy); break;
        case 1011: d->sendWord(account, CommandWord::ChangePasswordFailed); break;
        case 6103: d->sendWord(account, CommandWord::AdvisersSaveFailed); break;
        default: break;
        }
        d->flush();
    }
    return true;
}

bool TradingEngine::handleTextCommand(const QString &account, const QString &word)
{
    if (account.isEmpty())
        return false;
    try {
        if (word == CommandWord::Orders)
            d->sendOrderList(account);
        else if (word == CommandWord::OpenPositions)
            d->sendOpenList(account);
        else if (word == CommandWord::ClosedPositions)
            d->sendClosedList(account);
        else if (word == CommandWord::TodayProfit)
            d->sendProfitSummary(account);
        else
            return false;
    } catch (const EngineDbError &e) {
        d->storageFault(e);
    }
    return true;
}

void TradingEngine::onQuote(const QString &productId)
{
    if (d->m_settling)
        return;
    // Nothing fills, triggers or moves while the market is closed.
    const std::optional<QuoteState> quote = d->m_feed.quote(productId);
    if (!quote || quote->marketState != 0 || quote->last <= 0)
        return;
    try {
        d->fillRestingOrders(productId);
        d->checkStopPoints(productId);
        d->checkForcedBand(productId);
        d->checkBalancesOfHolders(productId);
    } catch (const EngineDbError &e) {
        d->storageFault(e);
    }
}

void TradingEngine::onMinuteClosed(const QString &productId, int32_t average)
{
    if (d->m_settling)
        return;
    try {
        d->minuteClosed(productId, average);
    } catch (const EngineDbError &e) {
        d->storageFault(e);
    }
}

void TradingEngine::onSessionClosed(const QString &classCode)
{
    if (d->m_settling)
        return;
    try {
        d->sessionClosed(classCode);
    } catch (const EngineDbError &e) {
        d->storageFault(e);
    }
}

void TradingEngine::onClockTick()
{
    if (d->m_settling)
        return;
    try {
        const QDateTime now = d->m_clock.now();
        if (!d->meta(QStringLiteral("settling_day")).isEmpty()) {
            d->settleAll(); // resume an interrupted settlement
            return;
        }
        const QString today = now.date().toString(Qt::ISODate);
        QString last = d->meta(QStringLiteral("last_settlement_date"));
        if (last.isEmpty()) {
            // First start: the day that has already been settled is the one before the next settlement.
            const QDate settled = now.time() >= d->m_config.settlementTime ? now.date() : now.date().addDays(-1);
            d->setMeta(QStringLiteral("last_settlement_date"), settled.toString(Qt::ISODate));
            return;
        }
        if (last < today && now.time() >= d->m_config.settlementTime)
            runSettlement();
    } catch (const EngineDbError &e) {
        d->storageFault(e);
    }
}

bool TradingEngine::settledOn(const QDate &date) const
{
    try {
        return d->meta(QStringLiteral("settling_day")).isEmpty()
               && d->meta(QStringLiteral("last_settlement_date")) == date.toString(Qt::ISODate);
    } catch (const EngineDbError &e) {
        d->storageFault(e);
        return false;
    }
}

void TradingEngine::runSettlement()
{
    if (d->m_settling)
        return;
    try {
        d->settleAll();
    } catch (const EngineDbError &e) {
        d->storageFault(e);
    }
}

bool TradingEngine::settlementRunning() const
{
    return d->m_settling;
}

bool TradingEngine::addTopUp(const QString &account, int32_t amount, int32_t type)
{
    if (!d->m_accounts.member(account))
        return false;
    const bool ok = d->inTransaction([&] {
        d->ensureMoney(account);
        QSqlQuery q = d->prepare(QStringLiteral(
            "INSERT INTO engine_topups (account, type, amount, time, settle_id) VALUES (?, ?, ?, ?, NULL)"));
        q.addBindValue(account);
        q.addBindValue(type);
        q.addBindValue(qlonglong(amount));
        q.addBindValue(d->m_clock.nowDays());
        Impl::run(q);
        if (d->isStopped(account) && d->available(account) > 0)
            d->setStopped(account, false);
        d->queue(account, buildAccountChanged());
    });
    return ok;
}

void TradingEngine::recordLogin(const QString &account, const QString &address)
{
    d->m_addresses.insert(account, address);
    d->inTransaction([&] { d->log(account, QStringLiteral("登入系統")); });
}

TradingEngine::AccountFigures TradingEngine::figures(const QString &account) const
{
    AccountFigures f;
    try {
        d->inTransaction([&] {
            d->ensureMoney(account);
            f.yesterdayBalance = clampToInt32(d->yesterdayBalance(account));
            f.todayTopUps = clampToInt32(d->todayTopUps(account));
            f.realisedToday = clampToInt32(d->realisedToday(account));
            f.holdDeduction = clampToInt32(d->holdDeductions(account));
            f.balance = clampToInt32(d->balanceWithoutFloating(account));
            f.floatingProfit = clampToInt32(d->floatingProfit(account));
            f.tradingStopped = d->isStopped(account);
        });
    } catch (const EngineDbError &e) {
        d->storageFault(e);
    }
    f.balanceCorrection = f.balance;
    f.settlementPending = d->m_settling;
    return f;
}

bool TradingEngine::closeAtClose(const QString &account, const QString &classCode) const
{
    try {
        return d->scalar(QStringLiteral("SELECT COALESCE(MAX(flag), 0) FROM engine_close_at_close"
                                        " WHERE account = ? AND class_code = ?"),
                         {account, classCode.trimmed()}) != 0;
    } catch (const EngineDbError &e) {
        d->storageFault(e);
        return false;
    }
}

// ---------------------------------------------------------------- db helpers

void TradingEngine::Impl::flush()
{
    const QList<Outgoing> out = std::exchange(m_out, {});
    for (const Outgoing &o : out) {
        if (o.account.isEmpty())
            m_sink.sendToAll(o.packet);
        else
            m_sink.sendToAccount(o.account, o.packet);
    }
}

QSqlQuery TradingEngine::Impl::prepare(const QString &sql)
{
    QSqlQuery q(db());
    if (!q.prepare(sql))
        throw EngineDbError(q.lastError().text().toStdString());
    return q;
}

void TradingEngine::Impl::run(QSqlQuery &q)
{
    if (!q.exec())
        throw EngineDbError(q.lastError().text().toStdString());
}

int64_t TradingEngine::Impl::scalar(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q = prepare(sql);
    for (const QVariant &b : binds)
        q.addBindValue(b);
    run(q);
    return q.next() ? q.value(0).toLongLong() : 0;
}

QString TradingEngine::Impl::meta(const QString &key)
{
    QSqlQuery q = prepare(QStringLiteral("SELECT value FROM engine_meta WHERE key = ?"));
    q.addBindValue(key);
    run(q);
    return q.next() ? q.value(0).toString() : QString();
}

void TradingEngine::Impl::setMeta(const QString &key, const QString &value)
{
    QSqlQuery q = prepare(QStringLiteral("INSERT OR REPLACE INTO engine_meta (key, value) VALUES (?, ?)"));
    q.addBindValue(key);
    q.addBindValue(value);
    run(q);
}

// ---------------------------------------------------------------- rows

namespace {

const QString OrderColumns = QStringLiteral(
    "id, account, source, kind, type_code, class_code, product_id, product_name, side, reverse, limit_price, qty,"
    " order_time, fill_price, cancel_time, done_time, fee, target, stop_profit, stop_loss, state, trading_date");

OrderRow orderFrom(const QSqlQuery &q)
{
    OrderRow o;
    int i = 0;
    o.id = q.value(i++).toLongLong();
    o.account = q.value(i++).toString();
    o.source = q.value(i++).toInt();
    o.kind = q.value(i++).toInt();
    o.typeCode = q.value(i++).toInt();
    o.classCode = q.value(i++).toString();
    o.productId = q.value(i++).toString();
    o.productName = q.value(i++).toString();
    o.side = q.value(i++).toInt();
    o.reverse = q.value(i++).toInt() != 0;
    o.limitPrice = q.value(i++).toInt();
    o.qty = q.value(i++).toInt();
    o.orderTime = q.value(i++).toDouble();
    o.fillPrice = q.value(i++).toInt();
    o.cancelTime = q.value(i++).toDouble();
    o.doneTime = q.value(i++).toDouble();
    o.fee = q.value(i++).toInt();
    o.target = q.value(i++).toLongLong();
    o.stopProfit = q.value(i++).toInt();
    o.stopLoss = q.value(i++).toInt();
    o.state = q.value(i++).toInt();
    o.tradingDate = q.value(i++).toDouble();
    return o;
}

const QString PositionColumns = QStringLiteral(
    "key, account, class_code, product_id, product_name, side, qty, fill_price, fee, open_time, stop_profit,"
    " stop_loss, days_held, hold_deduction, hold_flag, hold_kind, type_code, source, kind, limit_price");

PositionRow positionFrom(const QSqlQuery &q)
{
    PositionRow p;
    int i = 0;
    p.key = q.value(i++).toLongLong();
    p.account = q.value(i++).toString();
    p.classCode = q.value(i++).toString();
    p.productId = q.value(i++).toString();
    p.productName = q.value(i++).toString();
    p.side = q.value(i++).toInt();
    p.qty = q.value(i++).toInt();
    p.fillPrice = q.value(i++).toInt();
    p.fee = q.value(i++).toInt();
    p.openTime = q.value(i++).toDouble();
    p.stopProfit = q.value(i++).toInt();
    p.stopLoss = q.value(i++).toInt();
    p.daysHeld = q.value(i++).toInt();
    p.holdDeduction = q.value(i++).toInt();
    p.holdFlag = q.value(i++).toInt();
    p.holdKind = q.value(i++).toInt();
    p.typeCode = q.value(i++).toInt();
    p.source = q.value(i++).toInt();
    p.kind = q.value(i++).toInt();
    p.limitPrice = q.value(i++).toInt();
    return p;
}

const QString ClosedColumns = QStringLiteral(
    "id, account, class_code, product_id, product_name, open_order, open_price, side, close_order, close_time,"
    " close_price, qty, fee, points, profit, type_code, days_held, hold_deduction, hold_flag, hold_kind,"
    " stop_profit, stop_loss");

ClosedRow closedFrom(const QSqlQuery &q)
{
    ClosedRow c;
    int i = 0;
    c.id = q.value(i++).toLongLong();
    c.account = q.value(i++).toString();
    c.classCode = q.value(i++).toString();
    c.productId = q.value(i++).toString();
    c.productName = q.value(i++).toString();
    c.openOrder = q.value(i++).toLongLong();
    c.openPrice = q.value(i++).toInt();
    c.side = q.value(i++).toInt();
    c.closeOrder = q.value(i++).toLongLong();
    c.closeTime = q.value(i++).toDouble();
    c.closePrice = q.value(i++).toInt();
    c.qty = q.value(i++).toInt();
    c.fee = q.value(i++).toInt();
    c.points = q.value(i++).toInt();
    c.profit = q.value(i++).toInt();
    c.typeCode = q.value(i++).toInt();
    c.daysHeld = q.value(i++).toInt();
    c.holdDeduction = q.value(i++).toInt();
    c.holdFlag = q.value(i++).toInt();
    c.holdKind = q.value(i++).toInt();
    c.stopProfit = q.value(i++).toInt();
    c.stopLoss = q.value(i++).toInt();
    return c;
}

} // namespace

QString engineOrderColumns()
{
    return OrderColumns;
}

OrderRow engineOrderFrom(const QSqlQuery &q)
{
    return orderFrom(q);
}

std::optional<OrderRow> TradingEngine::Impl::loadOrder(int64_t id)
{
    const QList<OrderRow> rows = loadOrders(QStringLiteral("id = ?"), {qlonglong(id)});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QList<OrderRow> TradingEngine::Impl::loadOrders(const QString &where, const QVariantList &binds)
{
    QSqlQuery q = prepare(QStringLiteral("SELECT %1 FROM engine_orders WHERE %2").arg(OrderColumns, where));
    for (const QVariant &b : binds)
        q.addBindValue(b);
    run(q);
    QList<OrderRow> rows;
    while (q.next())
        rows.append(orderFrom(q));
    return rows;
}

int64_t TradingEngine::Impl::insertOrder(const OrderRow &o)
{
    QSqlQuery q = prepare(QStringLiteral(
        "INSERT INTO engine_orders (account, source, kind, type_code, class_code, product_id, product_name, side,"
        " reverse, limit_price, qty, order_time, fill_price, cancel_time, done_time, fee, target, stop_profit,"
        " stop_loss, state, trading_date, settle_id) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,NULL)"));
    for (const QVariant &v : QVariantList{o.account, o.source, o.kind, o.typeCode, o.classCode, o.productId,
                                          o.productName, o.side, int(o.reverse), o.limitPrice, o.qty, o.orderTime,
                                          o.fillPrice, o.cancelTime, o.doneTime, o.fee, qlonglong(o.target),
                                          o.stopProfit, o.stopLoss, o.state, o.tradingDate})
        q.addBindValue(v);
    run(q);
    return q.lastInsertId().toLongLong();
}

void TradingEngine::Impl::saveOrder(const OrderRow &o)
{
    QSqlQuery q = prepare(QStringLiteral(
        "UPDATE engine_orders SET type_code = ?, reverse = ?, kind = ?, limit_price = ?, qty = ?, fill_price = ?,"
        " cancel_time = ?, done_time = ?, fee = ?, target = ?, stop_profit = ?, stop_loss = ?, state = ? WHERE id = ?"));
    for (const QVariant &v : QVariantList{o.typeCode, int(o.reverse), o.kind, o.limitPrice, o.qty, o.fillPrice,
                                          o.cancelTime, o.doneTime, o.fee, qlonglong(o.target), o.stopProfit,
                                          o.stopLoss, o.state, qlonglong(o.id)})
        q.addBindValue(v);
    run(q);
}

std::optional<PositionRow> TradingEngine::Impl::loadPosition(int64_t key)
{
    const QList<PositionRow> rows = loadPositions(QStringLiteral("key = ?"), {qlonglong(key)});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QList<PositionRow> TradingEngine::Impl::loadPositions(const QString &where, const QVariantList &binds)
{
    QSqlQuery q = prepare(QStringLiteral("SELECT %1 FROM engine_positions WHERE %2").arg(PositionColumns, where));
    for (const QVariant &b : binds)
        q.addBindValue(b);
    run(q);
    QList<PositionRow> rows;
    while (q.next())
        rows.append(positionFrom(q));
    return rows;
}

void TradingEngine::Impl::savePosition(const PositionRow &p)
{
    QSqlQuery q = prepare(QStringLiteral("INSERT OR REPLACE INTO engine_positions (%1)"
                                         " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
                              .arg(PositionColumns));
    for (const QVariant &v : QVariantList{qlonglong(p.key), p.account, p.classCode, p.productId, p.productName,
                                          p.side, p.qty, p.fillPrice, p.fee, p.openTime, p.stopProfit, p.stopLoss,
                                          p.daysHeld, p.holdDeduction, p.holdFlag, p.holdKind, p.typeCode, p.source,
                                          p.kind, p.limitPrice})
        q.addBindValue(v);
    run(q);
}

void TradingEngine::Impl::deletePosition(int64_t key)
{
    QSqlQuery q = prepare(QStringLiteral("DELETE FROM engine_positions WHERE key = ?"));
    q.addBindValue(qlonglong(key));
    run(q);
}

void TradingEngine::Impl::insertClosed(const ClosedRow &c)
{
    QSqlQuery q = prepare(QStringLiteral(
        "INSERT INTO engine_closed (account, class_code, product_id, product_name, open_order, open_price, side,"
        " close_order, close_time, close_price, qty, fee, points, profit, type_code, days_held, hold_deduction,"
        " hold_flag, hold_kind, stop_profit, stop_loss, settle_id) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,NULL)"));
    for (const QVariant &v : QVariantList{c.account, c.classCode, c.productId, c.productName, qlonglong(c.openOrder),
                                          c.openPrice, c.side, qlonglong(c.closeOrder), c.closeTime, c.closePrice,
                                          c.qty, c.fee, c.points, c.profit, c.typeCode, c.daysHeld, c.holdDeduction,
                                          c.holdFlag, c.holdKind, c.stopProfit, c.stopLoss})
        q.addBindValue(v);
    run(q);
}

QList<ClosedRow> TradingEngine::Impl::loadClosed(const QString &where, const QVariantList &binds)
{
    QSqlQuery q = prepare(QStringLiteral("SELECT %1 FROM engine_closed WHERE %2").arg(ClosedColumns, where));
    for (const QVariant &b : binds)
        q.addBindValue(b);
    run(q);
    QList<ClosedRow> rows;
    while (q.next())
        rows.append(closedFrom(q));
    return rows;
}

// ---------------------------------------------------------------- money

void TradingEngine::Impl::ensureMoney(const QString &account)
{
    if (scalar(QStringLiteral("SELECT COUNT(*) FROM engine_money WHERE account = ?"), {account}) > 0)
        return;
    const std::optional<MemberInfo> m = m_accounts.member(account);
    QSqlQuery q = prepare(QStringLiteral("INSERT INTO engine_money (account, yesterday_balance, stopped) VALUES (?, ?, 0)"));
    q.addBindValue(account);
    q.addBindValue(qlonglong(m ? m->defaultQuota : 0));
    run(q);
}

int64_t TradingEngine::Impl::yesterdayBalance(const QString &account)
{
    return scalar(QStringLiteral("SELECT yesterday_balance FROM engine_money WHERE account = ?"), {account});
}

bool TradingEngine::Impl::isStopped(const QString &account)
{
    return scalar(QStringLiteral("SELECT stopped FROM engine_money WHERE account = ?"), {account}) != 0;
}

void TradingEngine::Impl::setStopped(const QString &account, bool stopped)
{
    QSqlQuery q = prepare(QStringLiteral("UPDATE engine_money SET stopped = ? WHERE account = ?"));
    q.addBindValue(int(stopped));
    q.addBindValue(account);
    run(q);
}

int64_t TradingEngine::Impl::todayTopUps(const QString &account)
{
    return scalar(QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM engine_topups WHERE account = ? AND settle_id IS NULL"),
                  {account});
}

int64_t TradingEngine::Impl::realisedToday(const QString &account)
{
    return scalar(QStringLiteral("SELECT COALESCE(SUM(profit), 0) FROM engine_closed WHERE account = ? AND settle_id IS NULL"),
                  {account});
}

int64_t TradingEngine::Impl::holdDeductions(const QString &account)
{
    return scalar(QStringLiteral("SELECT COALESCE(SUM(hold_deduction), 0) FROM engine_positions WHERE account = ?"),
                  {account});
}

int64_t TradingEngine::Impl::balanceWithoutFloating(const QString &account)
{
    return yesterdayBalance(account) + todayTopUps(account) + realisedToday(account) - holdDeductions(account);
}

// The same figure the client computes for its open positions: points times point value, less the
// fee of closing, and less the opening fee while that fee belongs to today.
int64_t TradingEngine::Impl::positionValue(const PositionRow &p, QHash<QString, std::optional<ClassParams>> &classes,
                                           QHash<QString, std::optional<QuoteState>> &quotes)
{
    auto cls = classes.find(p.classCode);
    if (cls == classes.end())
        cls = classes.insert(p.classCode, m_feed.classParams(p.classCode));
    auto quote = quotes.find(p.productId);
    if (quote == quotes.end())
        quote = quotes.insert(p.productId, m_feed.quote(p.productId));
    const std::optional<ClassParams> &cp = *cls;
    const std::optional<QuoteState> &q = *quote;
    const int64_t pointValue = cp ? cp->pointValue : 0;
    const int64_t closeFee = cp ? (p.side == 1 ? cp->sellFee : cp->buyFee) : 0;
    int64_t value = -closeFee * p.qty;
    if (q && q->last > 0) {
        const int64_t points = p.side == 1 ? int64_t(q->last) - p.fillPrice : int64_t(p.fillPrice) - q->last;
        value += pointValue * points * p.qty;
    }
    if (p.daysHeld <= 0)
        value -= p.fee;
    return value;
}

int64_t TradingEngine::Impl::floatingProfit(const QString &account)
{
    QHash<QString, std::optional<ClassParams>> classes;
    QHash<QString, std::optional<QuoteState>> quotes;
    int64_t sum = 0;
    for (const PositionRow &p : loadPositions(QStringLiteral("account = ?"), {account}))
        sum += positionValue(p, classes, quotes);
    return sum;
}

// ---------------------------------------------------------------- replies

void TradingEngine::Impl::sendResult(const QString &account, uint16_t code, int32_t key, int32_t result,
                                     const QString &text)
{
    Q_UNUSED(key);
    queue(account, buildResultPacket(code, result, text));
}

void TradingEngine::Impl::sendRefusal(const QString &account, const Refusal &r)
{
    queue(account, buildResultPacket(1102, r.code, r.text));
}

void TradingEngine::Impl::sendEvent(const QString &account, int32_t event)
{
    queue(account, buildOrderEvent(event));
}

void TradingEngine::Impl::sendWord(const QString &account, const QString &word)
{
    queue(account, buildReplyWord(word));
}

void TradingEngine::Impl::log(const QString &account, const QString &text)
{
    QSqlQuery q = prepare(QStringLiteral("INSERT INTO engine_oplog (account, time, text, address) VALUES (?, ?, ?, ?)"));
    q.addBindValue(account);
    q.addBindValue(m_clock.nowDays());
    q.addBindValue(text);
    q.addBindValue(m_addresses.value(account));
    run(q);
}
