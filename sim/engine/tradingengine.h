#pragma once

#include "protocol/packet.h"

#include <QString>
#include <QDate>
#include <QTime>

#include <cstdint>
#include <functional>
#include <memory>

class AccountDirectory;
class MarketFeed;
class PacketSink;
class QSqlDatabase;
class SimClock;

struct TradingEngineConfig
{
    QTime settlementTime = QTime(15, 0); // daily settlement, simulator clock
    // Called with the database's own message whenever a step fails (disk full, I/O error).
    std::function<void(const QString &)> onStorageError;
};

// The money side of the trading server: orders, positions, fills, lists, settlement and the
// account history. All state lives in SQLite; every change of an account is one transaction.
// Single-threaded: call everything from the thread that owns the database connection.
//
// Money, in integers: balance = yesterday's balance + today's top-ups + today's realised profit
// - hold deductions of carried positions; the client adds the floating profit of open positions.
// Realised profit of a close = point value x points x lots - the closing fee - the opening fee
// when the position was opened the same day (a carried position paid it on its first day).
// 1066 carries: 8 default quota, 12 yesterday's balance, 16 realised today, 20 today's top-ups,
// 24 hold deductions, so the client's sum 12 + 20 - 24 gives the balance above.
class TradingEngine
{
public:
    using Config = TradingEngineConfig;

    // Figures the simulator puts into the member record (1006).
    struct AccountFigures
    {
        int32_t yesterdayBalance = 0;
        int32_t todayTopUps = 0;
        int32_t realisedToday = 0;
        int32_t holdDeduction = 0;
        int32_t balance = 0;           // without floating profit
        int32_t floatingProfit = 0;    // open positions at the last price, as the client reprices them
        int32_t balanceCorrection = 0; // member record offset 51: the current balance
        bool settlementPending = false; // member record offset 56
        bool tradingStopped = false;    // balance ran out (event 14 was sent)
    };

    // Creates or upgrades the engine's tables in db (a separate version row, so the simulator's
    // own schema version is untouched). False with a message when the database refuses.
    static bool migrate(QSqlDatabase &db, QString *error = nullptr);
    static int schemaVersion();

    // connectionName names an open QSqlDatabase on which migrate() has run.
    TradingEngine(const QString &connectionName, MarketFeed &feed, SimClock &clock,
                  AccountDirectory &accounts, PacketSink &sink, Config config = Config());
    ~TradingEngine();
    TradingEngine(const TradingEngine &) = delete;
    TradingEngine &operator=(const TradingEngine &) = delete;

    // A packet from the logged-in trading connection of account: 1100, 1103, 1110, 1116, 1118,
    // 1011, 5008, 6103, 9006-9009. Replies go through the sink. False for a code the engine does
    // not handle; a malformed packet is dropped (true, nothing sent).
    bool handlePacket(const QString &account, const PacketView &packet);
    // Text commands "USERTXDATA", "USEROPENTXDATA", "USERCLOSETXDATA", "USERTPROFIT";
    // false for any other word.
    bool handleTextCommand(const QString &account, const QString &word);

    // Market hooks, called by the simulator after its model moved.
    void onQuote(const QString &productId);                         // fills limits, stop points, forced closes
    void onMinuteClosed(const QString &productId, int32_t average); // per-minute orders
    void onSessionClosed(const QString &classCode);                 // closing-price orders, close-at-close
    void onClockTick();                                             // runs the settlement at its time
    // Settles every account now (also on demand for tests and the instructor).
    void runSettlement();
    // True when the market day of `date` has been settled (a second run does nothing).
    bool settledOn(const QDate &date) const;
    bool settlementRunning() const;

    // Adds a top-up (type 0 credit line, 1 available funds) and pushes 2003; false for an unknown account.
    bool addTopUp(const QString &account, int32_t amount, int32_t type = 1);
    // Operation log entry of a login; the address is also used for the session's later entries.
    void recordLogin(const QString &account, const QString &address);

    AccountFigures figures(const QString &account) const;
    // The account's close-at-close flag of a class (1 = positions closed at the session end).
    bool closeAtClose(const QString &account, const QString &classCode) const;

    class Impl;

private:
    std::unique_ptr<Impl> d;
};
