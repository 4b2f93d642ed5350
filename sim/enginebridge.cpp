#include "enginebridge.h"

#include "simservice.h"

#ifdef QUORVEL_SIM_ENGINE
#include "accountdirectory.h"
#include "marketfeed.h"
#include "packetsink.h"
#include "simclock.h"
#include "engineimpl.h"
#include "historyreplies.h"
#include "tradingengine.h"

#include "protocol/messages.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <atomic>

struct EngineBridge::Impl : public MarketFeed, public SimClock, public AccountDirectory, public PacketSink
{
    explicit Impl(SimService &s) : service(s) {}

    // MarketFeed
    std::optional<ProductInfo> product(const QString &productId) const override
    {
        const Catalogue &cat = service.market().catalogue();
        const int i = cat.productIndex(productId.trimmed());
        if (i < 0)
            return std::nullopt;
        const ProductSpec &p = cat.products[i];
        ProductInfo info;
        info.classCode = p.classCode;
        info.productId = p.id;
        info.name = p.name;
        info.tradable = p.tradable == 1;
        info.acceptingOrders = p.acceptsOrders == 1;
        info.lastTradingDate = toDayCount(QDateTime(p.lastTradingDate, QTime(0, 0)));
        return info;
    }

    std::optional<ClassParams> classParams(const QString &classCode) const override
    {
        const ClassSpec *c = service.market().catalogue().classOf(classCode.trimmed());
        if (!c)
            return std::nullopt;
        ClassParams p;
        p.classCode = c->code;
        p.orderState = c->orderState;
        p.pointValue = c->pointValue;
        p.buyFee = c->buyFee;
        p.sellFee = c->sellFee;
        p.lotsPerOrder = c->lotsPerOrder;
        p.totalLots = c->totalLots;
        p.overnightDays = c->overnightDays;
        p.overnightLots = c->overnightLots;
        p.maxStopPoints = c->perLotMaxMove;
        p.openingMaxMove = c->openingMaxMove;
        p.marketAllowed = c->marketAllowed;
        p.limitAllowed = c->limitAllowed;
        p.minuteAllowed = c->perMinuteAllowed;
        p.closingAllowed = c->closingAllowed;
        p.stopAllowed = c->stopAllowed;
        p.stopWithMarket = c->stopWithMarket;
        p.stopWithLimit = c->stopWithLimit;
        p.stopWithMinute = c->stopWithPerMinute;
        p.closeAllAllowed = c->closeAllAllowed;
        p.minStopProfit = c->minStopProfit;
        p.minStopLoss = c->minStopLoss;
        p.speedAllowed = c->speedAllowed;
        p.banPercent = c->noNewPercent;
        p.forcePercent = c->forcedPercent;
        p.banPoints = c->noNewPoints;
        p.forcePoints = c->forcedPoints;
        return p;
    }

    std::optional<QuoteState> quote(const QString &productId) const override
    {
        const MarketModel &m = service.market();
        const int i = m.catalogue().productIndex(productId.trimmed());
        if (i < 0)
            return std::nullopt;
        const MarketModel::Product &p = m.product(i);
        QuoteState q;
        q.bid = p.bid;
        q.ask = p.ask;
        q.last = p.last;
        q.reference = p.ref;
        q.totalVolume = p.totalVolume;
        q.settlementPrice = p.settlement;
        q.marketState = p.phase == MarketPhase::Closed ? 1 : (p.newDayPending ? 2 : 0);
        // Trading stops during a break as well; the engine sees a closed market then.
        if (p.phase == MarketPhase::Break)
            q.marketState = 1;
        int lo = 0, hi = 0;
        q.noNewPosition = p.last > 0 && m.noNewBand(i, &lo, &hi) && (p.last < lo || p.last > hi);
        q.tradingDate = toDayCount(QDateTime(p.tradingDay, QTime(0, 0)));
        return q;
    }

    // SimClock
    QDateTime now() const override { return service.clock().now(); }

    // AccountDirectory
    std::optional<MemberInfo> member(const QString &account) const override
    {
        const auto row = service.storage().account(account);
        if (!row)
            return std::nullopt;
        MemberInfo m;
        m.account = row->account;
        m.name = row->memberName;
        m.memberStatus = row->reportedStatus();
        m.maxOvernightLots = row->totalLotLimit;
        m.maxOpenLots = row->maxOpenLots;
        m.adviserQuota = row->adviserQuota;
        m.accountState = row->accountState;
        m.defaultQuota = row->defaultQuota;
        return m;
    }
    QStringList accounts() const override { return service.storage().accountNames(); }
    bool verifyPassword(const QString &account, const QString &password) const override
    {
        return service.storage().verifyPassword(account, password);
    }
    bool verifySessionToken(const QString &account, const QByteArray &token) const override
    {
        return service.checkSessionToken(account, token);
    }
    bool changePassword(const QString &account, const QString &newPassword) override
    {
        return service.storage().setPassword(account, newPassword, service.config().passwordHash);
    }
    bool saveChosenAdvisers(const QString &account, const QString &list) override
    {
        return service.storage().setAdvisers(account, list);
    }

    // PacketSink
    void sendToAccount(const QString &account, const QByteArray &packet) override { service.sendToAccount(account, packet); }
    void sendToAll(const QByteArray &packet) override
    {
        service.sendToAllTrading(packet);
        // The engine announces the end of every settlement (timed or asked for) to all clients.
        const PacketView p(packet);
        if (p.code() == Msg::SettlementState && p.u8(8) == 0)
            emit service.settlementFinished();
    }

    SimService &service;
    std::unique_ptr<TradingEngine> engine;
};

namespace {

// The read-only connection of the calling thread, opened on first use; closed when the thread ends.
class ThreadReader
{
public:
    ~ThreadReader() { close(); }

    QSqlDatabase database(const QString &file, QString *error)
    {
        if (m_file != file)
            close();
        if (m_name.isEmpty()) {
            static std::atomic_int serial{0};
            m_name = QStringLiteral("quorvel-history-reader-%1").arg(++serial);
            m_file = file;
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
            db.setDatabaseName(file);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
            if (!db.open()) {
                *error = db.lastError().text();
                close();
                return {};
            }
            QSqlQuery(db).exec(QStringLiteral("PRAGMA query_only=1"));
        }
        return QSqlDatabase::database(m_name, false);
    }

private:
    void close()
    {
        if (m_name.isEmpty())
            return;
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
        m_name.clear();
        m_file.clear();
    }
    QString m_name;
    QString m_file;
};

} // namespace

bool EngineBridge::isHistoryQuery(uint16_t code)
{
    return HistoryReplies::handles(code);
}

QList<QByteArray> EngineBridge::historyReply(const QString &databaseFile, const QString &account,
                                             const QByteArray &request, QString *error)
{
    thread_local ThreadReader reader;
    QString failure;
    QList<QByteArray> pages;
    try {
        const QSqlDatabase db = reader.database(databaseFile, &failure);
        if (db.isOpen())
            pages = HistoryReplies::build(db, account, PacketView(request));
    } catch (const EngineDbError &e) {
        failure = QString::fromUtf8(e.what());
    } catch (const PacketError &) {
        // short or malformed request: dropped, as the engine drops it
    }
    if (error)
        *error = failure;
    return failure.isEmpty() ? pages : QList<QByteArray>();
}

bool EngineBridge::available()
{
    return true;
}

EngineBridge::EngineBridge(SimService &service) : d(std::make_unique<Impl>(service)) {}
EngineBridge::~EngineBridge() = default;

bool EngineBridge::open(const QString &connectionName, const QTime &settlementTime, QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!TradingEngine::migrate(db, error))
        return false;
    TradingEngine::Config config;
    if (settlementTime.isValid())
        config.settlementTime = settlementTime;
    SimService *service = &d->service;
    config.onStorageError = [service](const QString &cause) { service->reportStorageError(cause); };
    d->engine = std::make_unique<TradingEngine>(connectionName, *d, *d, *d, *d, config);
    return true;
}

bool EngineBridge::handlePacket(const QString &account, const PacketView &packet)
{
    return d->engine && d->engine->handlePacket(account, packet);
}

bool EngineBridge::handleTextCommand(const QString &account, const QString &word)
{
    return d->engine && d->engine->handleTextCommand(account, word);
}

void EngineBridge::onQuote(const QString &productId)
{
    if (d->engine)
        d->engine->onQuote(productId);
}

void EngineBridge::onMinuteClosed(const QString &productId, int32_t average)
{
    if (d->engine)
        d->engine->onMinuteClosed(productId, average);
}

void EngineBridge::onSessionClosed(const QString &classCode)
{
    if (d->engine)
        d->engine->onSessionClosed(classCode);
}

void EngineBridge::onClockTick()
{
    if (d->engine)
        d->engine->onClockTick();
}

bool EngineBridge::settledOn(const QDate &date) const
{
    return d->engine && d->engine->settledOn(date);
}

bool EngineBridge::runSettlement()
{
    if (!d->engine)
        return false;
    d->engine->runSettlement();
    return true;
}

bool EngineBridge::addTopUp(const QString &account, int32_t amount, int32_t type)
{
    return d->engine && d->engine->addTopUp(account, amount, type);
}

void EngineBridge::recordLogin(const QString &account, const QString &address)
{
    if (d->engine)
        d->engine->recordLogin(account, address);
}

bool EngineBridge::closeAtClose(const QString &account, const QString &classCode) const
{
    return d->engine && d->engine->closeAtClose(account, classCode);
}

EngineBridge::MemberExtras EngineBridge::memberExtras(const QString &account) const
{
    MemberExtras x;
    if (d->engine) {
        const TradingEngine::AccountFigures f = d->engine->figures(account);
        x.balanceCorrection = f.balanceCorrection;
        x.settlementPending = f.settlementPending;
    }
    return x;
}

EngineBridge::Money EngineBridge::money(const QString &account) const
{
    Money m;
    if (d->engine) {
        const TradingEngine::AccountFigures f = d->engine->figures(account);
        m.balance = f.balance;
        m.floatingProfit = f.floatingProfit;
        m.realisedToday = f.realisedToday;
        m.topUpsToday = f.todayTopUps;
    }
    return m;
}

#else // no order engine in this build

struct EngineBridge::Impl
{
};

bool EngineBridge::isHistoryQuery(uint16_t) { return false; }
QList<QByteArray> EngineBridge::historyReply(const QString &, const QString &, const QByteArray &, QString *) { return {}; }
bool EngineBridge::available()
{
    return false;
}

EngineBridge::EngineBridge(SimService &) {}
EngineBridge::~EngineBridge() = default;
bool EngineBridge::open(const QString &, const QTime &, QString *) { return true; }
bool EngineBridge::handlePacket(const QString &, const PacketView &) { return false; }
bool EngineBridge::handleTextCommand(const QString &, const QString &) { return false; }
void EngineBridge::onQuote(const QString &) {}
void EngineBridge::onMinuteClosed(const QString &, int32_t) {}
void EngineBridge::onSessionClosed(const QString &) {}
void EngineBridge::onClockTick() {}
bool EngineBridge::runSettlement() { return false; }
bool EngineBridge::settledOn(const QDate &) const { return false; }
bool EngineBridge::addTopUp(const QString &, int32_t, int32_t) { return false; }
void EngineBridge::recordLogin(const QString &, const QString &) {}
bool EngineBridge::closeAtClose(const QString &, const QString &) const { return false; }
EngineBridge::MemberExtras EngineBridge::memberExtras(const QString &) const { return {}; }
EngineBridge::Money EngineBridge::money(const QString &) const { return {}; }

#endif
