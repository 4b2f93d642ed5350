#pragma once

// Internal to the engine: the implementation class shared by its source files.

#include "accountdirectory.h"
#include "marketfeed.h"
#include "packetsink.h"
#include "simclock.h"
#include "tradingengine.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

// A database step failed; the transaction around it is rolled back.
class EngineDbError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An order or request refused with a code and a text for the client.
struct Refusal
{
    int32_t code;
    QString text;
};

namespace EngineCodes {
// Result codes of 1102 (never 0: the client takes 0 for a broken connection).
inline constexpr int32_t UnknownProduct = 101;
inline constexpr int32_t NotAccepting = 102;
inline constexpr int32_t MarketClosed = 103;
inline constexpr int32_t NoNewPosition = 104;
inline constexpr int32_t LotsPerOrder = 105;
inline constexpr int32_t TotalLots = 106;
inline constexpr int32_t StopPoints = 107;
inline constexpr int32_t Balance = 108;
inline constexpr int32_t AccountBlocked = 109;
inline constexpr int32_t KindNotAllowed = 110;
inline constexpr int32_t LimitRange = 111;
inline constexpr int32_t BadRequest = 112;
inline constexpr int32_t NoPosition = 114;
inline constexpr int32_t CloseAllNotAllowed = 115;
inline constexpr int32_t NoQuote = 116;
inline constexpr int32_t ServerError = 199;
// Results of 1111/1117/1119.
inline constexpr int32_t Success = 1;
inline constexpr int32_t NotFound = 2;
inline constexpr int32_t NotChangeable = 3;
} // namespace EngineCodes

namespace OrderType {
inline constexpr int None = -99;
inline constexpr int NewPosition = 0;
inline constexpr int Carried = 2;
inline constexpr int Close = 3;
inline constexpr int StopClose = 4;
inline constexpr int SessionClose = 5;
inline constexpr int ForcedBalance = 6;
inline constexpr int ForcedOvernight = 7;
inline constexpr int ForcedBand = 9;
inline constexpr int ForcedLastDay = 10;
inline constexpr int DeletedBalance = 12;
} // namespace OrderType

struct OrderRow
{
    int64_t id = 0;
    QString account;
    int source = 1;
    int kind = 0;
    int typeCode = OrderType::None;
    QString classCode, productId, productName;
    int side = 1;
    bool reverse = false;
    int32_t limitPrice = 0;
    int32_t qty = 0;
    double orderTime = 0;
    int32_t fillPrice = -99;
    double cancelTime = 0;
    double doneTime = 0;
    int32_t fee = -99;
    int64_t target = 0; // position key it closes; 0 = none
    int stopProfit = 0, stopLoss = 0;
    int state = 0; // 0 waiting, 1 filled, 2 deleted
    double tradingDate = 0;
};

struct PositionRow
{
    int64_t key = 0; // id of the order that opened it
    QString account, classCode, productId, productName;
    int side = 1;
    int32_t qty = 0;
    int32_t fillPrice = 0;
    int32_t fee = 0; // opening fee of the remaining lots
    double openTime = 0;
    int stopProfit = 0, stopLoss = 0;
    int daysHeld = 0;
    int32_t holdDeduction = 0;
    int holdFlag = 0, holdKind = 0;
    int typeCode = OrderType::NewPosition;
    int source = 1, kind = 0;
    int32_t limitPrice = 0;
};

struct ClosedRow
{
    int64_t id = 0;
    QString account, classCode, productId, productName;
    int64_t openOrder = 0;
    int32_t openPrice = 0;
    int side = 1; // side of the position
    int64_t closeOrder = 0;
    double closeTime = 0;
    int32_t closePrice = 0;
    int32_t qty = 0;
    int32_t fee = 0; // fees charged today for these lots
    int32_t points = 0;
    int32_t profit = 0;
    int typeCode = OrderType::Close;
    int daysHeld = 0;
    int32_t holdDeduction = 0;
    int holdFlag = 0, holdKind = 0;
    int stopProfit = 0, stopLoss = 0;
};

struct Outgoing
{
    QString account; // empty: every connection
    QByteArray packet;
};

// The order columns and a row of them, for readers outside the engine's own connection.
QString engineOrderColumns();
OrderRow engineOrderFrom(const QSqlQuery &q);

class TradingEngine::Impl
{
public:
    Impl(const QString &connection, MarketFeed &feed, SimClock &clock, AccountDirectory &accounts,
         PacketSink &sink, TradingEngine::Config config);

    QSqlDatabase db() const { return QSqlDatabase::database(m_connection, false); }

    // --- transactions and delivery
    template<typename F> bool inTransaction(F &&step);
    void cancelOrphanCloses(const QString &account);
    // A database step failed (disk full, I/O error...): the simulator logs the cause.
    void storageFault(const std::exception &e) const
    {
        if (m_config.onStorageError)
            m_config.onStorageError(QString::fromUtf8(e.what()));
    }
    void queue(const QString &account, const QByteArray &packet) { m_out.append({account, packet}); }
    void queueAll(const QByteArray &packet) { m_out.append({QString(), packet}); }
    void flush();

    // --- db helpers (throw EngineDbError)
    QSqlQuery prepare(const QString &sql);
    static void run(QSqlQuery &q);
    int64_t scalar(const QString &sql, const QVariantList &binds);

    // --- rows
    std::optional<OrderRow> loadOrder(int64_t id);
    QList<OrderRow> loadOrders(const QString &where, const QVariantList &binds);
    int64_t insertOrder(const OrderRow &o);
    void saveOrder(const OrderRow &o);
    std::optional<PositionRow> loadPosition(int64_t key);
    QList<PositionRow> loadPositions(const QString &where, const QVariantList &binds);
    void savePosition(const PositionRow &p);
    void deletePosition(int64_t key);
    void insertClosed(const ClosedRow &c);
    QList<ClosedRow> loadClosed(const QString &where, const QVariantList &binds);

    // --- money
    void ensureMoney(const QString &account);
    int64_t yesterdayBalance(const QString &account);
    bool isStopped(const QString &account);
    void setStopped(const QString &account, bool stopped);
    int64_t todayTopUps(const QString &account);
    int64_t realisedToday(const QString &account);
    int64_t holdDeductions(const QString &account);
    int64_t floatingProfit(const QString &account);
    int64_t balanceWithoutFloating(const QString &account);
    int64_t available(const QString &account) { return balanceWithoutFloating(account) + floatingProfit(account); }

    // --- orders (orderflow.cpp)
    // What an order request names, once past the checks every order request passes first.
    struct OrderSubject
    {
        MemberInfo member;
        ProductInfo product;
        ClassParams cp;
    };
    // Settlement running, another account named, a blocked member or an unknown product: the
    // refusal is sent and flushed here and nothing is returned.
    std::optional<OrderSubject> admitOrder(const QString &account, const QString &requestAccount,
                                           const QString &productId);
    void placeOrder(const QString &account, const PacketView &p);
    void closeAll(const QString &account, const PacketView &p);
    void setStopPoints(const QString &account, const PacketView &p);
    void deleteOrder(const QString &account, const PacketView &p);
    void changeOrder(const QString &account, const PacketView &p);
    std::optional<Refusal> checkStops(const ClassParams &cp, int kind, int stopProfit, int stopLoss) const;
    std::optional<Refusal> checkLimitBand(const ProductInfo &pi, const ClassParams &cp, const QuoteState &q,
                                          int32_t price) const;
    bool outsideBanBand(const ClassParams &cp, const QuoteState &q) const;
    // Opens and/or closes positions for a waiting order at price; pushes event 11.
    void fillOrder(OrderRow &o, int32_t price);
    // A system order (source 0) closing one position at the market; false when there is no price.
    bool systemClose(const PositionRow &p, int typeCode, int32_t price);
    static int32_t marketPrice(const QuoteState &q, int side);
    void fillRestingOrders(const QString &productId);
    void checkStopPoints(const QString &productId);
    void checkForcedBand(const QString &productId);
    void checkBalances(const QStringList &accounts);
    // Every account holding the product, in a few queries (runs on each quote).
    void checkBalancesOfHolders(const QString &productId);
    // Floating profit of one position at the last price; classes and quotes cached per call site.
    int64_t positionValue(const PositionRow &p, QHash<QString, std::optional<ClassParams>> &classes,
                          QHash<QString, std::optional<QuoteState>> &quotes);
    void stopAccount(const QString &account);

    // --- lists and history (tradingengine.cpp)
    void sendPaged(const QString &account, uint16_t code, int recordSize, const QList<QByteArray> &records);
    void sendOrderList(const QString &account);
    void sendOpenList(const QString &account);
    void sendClosedList(const QString &account);
    void sendProfitSummary(const QString &account);
    void sendResult(const QString &account, uint16_t code, int32_t key, int32_t result, const QString &text);
    void sendRefusal(const QString &account, const Refusal &r);
    void sendEvent(const QString &account, int32_t event);
    void sendWord(const QString &account, const QString &word);
    void pushOrder(const OrderRow &o);
    void log(const QString &account, const QString &text);

    void changePassword(const QString &account, const PacketView &p);
    void saveAdvisers(const QString &account, const PacketView &p);
    void setCloseAtClose(const QString &account, const PacketView &p);
    // 9006-9009, answered from the engine's own connection.
    void queryHistory(const QString &account, const PacketView &p);

    // --- settlement (settlement.cpp)
    void settleAll();
    void settleAccount(const QString &account, double day);
    void sessionClosed(const QString &classCode);
    void minuteClosed(const QString &productId, int32_t average);
    QString meta(const QString &key);
    void setMeta(const QString &key, const QString &value);

    QString m_connection;
    MarketFeed &m_feed;
    SimClock &m_clock;
    AccountDirectory &m_accounts;
    PacketSink &m_sink;
    TradingEngine::Config m_config;
    QList<Outgoing> m_out;
    QHash<QString, QString> m_addresses;
    bool m_settling = false;
    int m_depth = 0; // nesting of inTransaction
};

template<typename F> bool TradingEngine::Impl::inTransaction(F &&step)
{
    if (m_depth > 0) { // already inside: the outer transaction commits
        step();
        return true;
    }
    QSqlDatabase d = db();
    if (!d.isOpen() || !d.transaction())
        return false;
    ++m_depth;
    const qsizetype mark = m_out.size();
    try {
        step();
        --m_depth;
        if (!d.commit())
            throw EngineDbError("commit failed: " + d.lastError().text().toStdString());
    } catch (const std::exception &e) {
        storageFault(e);
        if (m_depth > 0)
            --m_depth;
        d.rollback();
        m_out.resize(mark); // nothing of a rolled-back change reaches a client
        return false;
    } catch (...) {
        if (m_depth > 0)
            --m_depth;
        d.rollback();
        m_out.resize(mark);
        return false;
    }
    flush();
    return true;
}
