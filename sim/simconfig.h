#pragma once

#include <QDate>
#include <QTime>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// One account created on first start (and whenever it is missing from the database).
struct SeedAccount
{
    QString account;      // upper case, as the client sends it
    QString password;
    QString memberName;
    bool enabled = true;          // false: refused with ACC_NON_USE
    QDate startDate;              // after today: ACC_NON_STAR
    QDate endDate;                // before today: ACC_ENDDATE
    int32_t defaultQuota = 500000;
    uint16_t maxOpenLots = 0;
    uint16_t totalLotLimit = 0;
    uint8_t commentary = 1;
    uint8_t adviserQuota = 3;
};

struct SimConfig
{
    QHostAddress listen = QHostAddress::LocalHost;
    quint16 tradingPort = 1111;
    quint16 quotePort = 1112;
    QString advertisedHost;       // host handed out in the quote server list; empty: the listen address
    double rate = 2.0;            // quotes per second per product
    double clockSpeed = 1.0;
    QString clockStart = "auto";  // "auto", "real" or "yyyy-MM-dd HH:mm[:ss]"
    quint32 seed = 0;             // 0: a new random market every start
    QTime settlementTime = QTime(15, 0); // daily settlement on the market clock
    QString dataDir;              // empty: the per-user data folder
    int maxLogins = 1000;         // a class of 1,000
    int maxConnections = 2500;    // sockets of both servers together, logged in or not
    qint64 sendQueueBytes = 4 * 1024 * 1024; // a client that falls this far behind is dropped
    int sendStallSeconds = 30;               // ... or whose queue does not drain for this long
    int loginTimeoutSeconds = 30;            // connections that never log in are closed
    // Connections that have not logged in yet, per address (loopback too) and in total; logged-in
    // sessions are bounded by maxLogins only.
    int maxUnauthPerAddress = 20;
    int maxUnauthConnections = 200;          // per server (trading, quote)
    // Password checks: worker threads (0: a few, from the cores), the delay after a failed login
    // (doubling per address and per account name up to the ceiling) and the address block.
    int passwordWorkers = 0;
    int fanOutThreads = 0;                   // threads writing a quote to the clients; 0: half the cores, at most 6
    int chartWorkers = 0;                    // threads building chart and tick replies; 0: a quarter of the cores, 1 or 2; < 0: none, built on the event loop
    int loginDelayBaseMs = 500;
    int loginDelayMaxSeconds = 30;
    int loginBlockFailures = 20;             // failures in a row from one address
    int loginBlockMinutes = 15;
    // Per-session request budget (token bucket); 0 requests per second: no limit.
    double requestsPerSecond = 20;
    double requestBurst = 200;
    double heavyRequestCost = 5;             // charts, minutes, tick and account history
    double passwordChangeCost = 50;
    int commentarySeconds = 45;
    int maxBarsPerReply = 3000;
    QString passwordHash = "interactive";    // "interactive", "moderate" or "min"
    bool logToStderr = true;                 // connections, logins and errors
    QList<SeedAccount> accounts = defaultAccounts();

    static QList<SeedAccount> defaultAccounts();
    // Reads an INI file over the defaults; false with a message when the file cannot be read.
    bool load(const QString &file, QString *error);
    // Folder of the database when dataDir is empty.
    static QString defaultDataDir();
};
