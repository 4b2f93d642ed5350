#pragma once

#include "protocol/packet.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QDate>
#include <QTime>

#include <cstdint>
#include <memory>

class SimService;

// Connects the order engine (when it is built) to the simulator; without it every call is a
// no-op and order messages get no answer.
class EngineBridge
{
public:
    struct MemberExtras
    {
        int32_t balanceCorrection = 0;
        bool settlementPending = false;
    };

    explicit EngineBridge(SimService &service);
    ~EngineBridge();

    static bool available();
    // The account-history queries (9006-9009) only read: their replies can be built on a worker
    // thread, through that thread's own read-only connection to the database file (WAL: it neither
    // waits for the engine's writes nor holds them up). False/empty without the engine; an empty
    // reply and the database's message in error when it refuses.
    static bool isHistoryQuery(uint16_t code);
    static QList<QByteArray> historyReply(const QString &databaseFile, const QString &account,
                                          const QByteArray &request, QString *error);
    bool open(const QString &connectionName, const QTime &settlementTime, QString *error);

    bool handlePacket(const QString &account, const PacketView &packet);
    bool handleTextCommand(const QString &account, const QString &word);
    void onQuote(const QString &productId);
    void onMinuteClosed(const QString &productId, int32_t average);
    void onSessionClosed(const QString &classCode);
    void onClockTick();
    bool runSettlement();
    bool settledOn(const QDate &date) const;
    bool addTopUp(const QString &account, int32_t amount, int32_t type);
    void recordLogin(const QString &account, const QString &address);
    bool closeAtClose(const QString &account, const QString &classCode) const;
    MemberExtras memberExtras(const QString &account) const;

    // An account's money for the class dashboard.
    struct Money
    {
        int64_t balance = 0;        // without floating profit
        int64_t floatingProfit = 0;
        int64_t realisedToday = 0;
        int64_t topUpsToday = 0;
    };
    Money money(const QString &account) const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};
