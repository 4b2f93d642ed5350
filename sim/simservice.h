#pragma once

#include "catalogue.h"
#include "commentary.h"
#include "enginebridge.h"
#include "loginguard.h"
#include "marketclock.h"
#include "marketmodel.h"
#include "quotereplies.h"
#include "simconfig.h"
#include "simstorage.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class SimConnection;
class PacketView;
class ChartReply;
class ChartWorkers;
class PasswordChecker;
class FanOut;

// The training service on loopback: the trading server (login, member data, orders through the
// engine) and the quote server (product master, quotes, charts, commentary, notices) in one
// event-driven process. Tests start it on port 0 and drive it over real TCP.
class SimService : public QObject
{
    Q_OBJECT
public:
    explicit SimService(SimConfig config, QObject *parent = nullptr);
    ~SimService() override;

    // Opens the database, builds the market and starts listening; false with a message.
    bool start(QString *error);
    void stop();

    quint16 tradingPort() const;
    quint16 quotePort() const;
    const SimConfig &config() const { return m_config; }
    MarketClock &clock() { return m_clock; }
    MarketModel &market() { return *m_market; }
    const MarketModel &market() const { return *m_market; }
    SimStorage &storage() { return m_storage; }
    const SimStorage &storage() const { return m_storage; }
    bool hasEngine() const { return EngineBridge::available(); }
    const EngineBridge *engine() const { return m_engine.get(); }

    // Instructor's controls.
    qint64 pushNotice(const QString &text, bool urgent);
    bool removeNotice(qint64 id);
    bool kickAccount(const QString &account);
    bool setProductFlags(const QString &productId, bool tradable, bool acceptsOrders);
    bool addProduct(const QString &classCode, const QString &productId, const QString &baseName, int monthOffset);
    bool removeProduct(const QString &productId);
    bool setPrice(const QString &productId, int price);
    bool runSettlement();
    // The market day on the clock has been settled already ("settle" does nothing then).
    bool settledToday() const;
    void setSettlementState(bool running);
    bool addTopUp(const QString &account, int amount, int type = 1);
    void pushCommentary(const QString &adviser, uint8_t category, const QString &remark);
    // One walk step now (tests that want quotes without waiting for the timer).
    void stepMarket();
    QStringList loggedInAccounts() const { return m_sessions.keys(); }
    int connectionCount() const { return int(m_connections.size()); }
    // The largest send queue any connection has had (bounded by the configured limit).
    qint64 maxQueuedBytes() const;

    // Hostile networks: the guard of unauthenticated connections and password guessing, the
    // password workers, and storage faults.
    LoginGuard &loginGuard() { return m_guard; }
    const PasswordChecker &passwordChecker() const { return *m_checker; }
    // The builders of chart and history replies; null when they are built on the event loop.
    const ChartWorkers *chartWorkers() const { return m_chartWorkers.get(); }
    bool unblockAddress(const QString &address);
    qint64 refusedConnections() const { return m_refusedSinceStart; }
    void reportStorageError(const QString &cause);
    qint64 storageErrors() const { return m_storageErrorsTotal; }
    // The console's "status": sessions, connections, guard, password checks, storage.
    QString statusText() const;

    // Used by the engine bridge.
    bool checkSessionToken(const QString &account, const QByteArray &token) const;
    void sendToAccount(const QString &account, const QByteArray &packet);
    void sendToAllTrading(const QByteArray &packet);

signals:
    // Every log line (also when logToStderr is off), control characters already escaped.
    void logged(const QString &line);
    void accountLoggedIn(const QString &account);
    void accountLoggedOut(const QString &account);
    void settlementFinished();

private:
    struct Session
    {
        QByteArray token;
        QPointer<SimConnection> trading;
        QPointer<SimConnection> quote;
        QString address;            // of the trading connection
        bool awaitingQuote = false; // logged in, no quote connection yet
    };
    void setAwaitingQuote(Session &s, bool awaiting);

    void log(const QString &text) const;
    void acceptTrading();
    void acceptQuote();
    SimConnection *adopt(QTcpSocket *socket, bool trading);
    void connectionClosed(SimConnection *c);
    void handleTrading(SimConnection *c, QByteArrayView bytes);
    void handleQuote(SimConnection *c, QByteArrayView bytes);
    void tradingLogin(SimConnection *c, const PacketView &p);
    void checkPassword(SimConnection *c, const QString &account, const QByteArray &password);
    void passwordChecked(SimConnection *c, const QString &address, const QString &account, bool ok);
    void loginAccepted(SimConnection *c, const QString &account);
    void leaveUnauthenticated(SimConnection *c);
    void countRefused(const QString &address, const char *reason);
    void everySecond();
    double requestCost(SimConnection *c, QByteArrayView bytes) const;
    void throttled(SimConnection *c);
    void tradingWord(SimConnection *c, const QString &word);
    void quoteLogin(SimConnection *c, const PacketView &p);
    void quoteWord(SimConnection *c, const QString &word);
    void refuse(SimConnection *c, const QString &word);
    static void sendAll(SimConnection *c, const QList<QByteArray> &packets);
    // Builds a reply on the workers (or here, without them) and sends it to c if c is still there.
    void sendReplyLater(SimConnection *c, std::function<QList<QByteArray>(const std::atomic_bool *)> build);

    QByteArray memberPacket(const QString &account) const;
    QByteArray serverListPacket() const;
    QuoteReplies replies() const;

    void pushQuotes(const QList<int> &products);
    void publishCommentary();
    void broadcastNews(const NewsItem &item);
    void tradingDayStarted(const QString &classCode);

    SimConfig m_config;
    SimStorage m_storage;
    Catalogue m_catalogue;
    MarketClock m_clock;
    std::unique_ptr<MarketModel> m_market;
    std::unique_ptr<CommentaryFeed> m_news;
    std::unique_ptr<EngineBridge> m_engine;
    QTcpServer m_tradingServer;
    QTcpServer m_quoteServer;
    QList<SimConnection *> m_connections;
    QHash<QString, Session> m_sessions;
    QTimer m_pushTimer;
    QTimer m_clockTimer;
    QTimer m_newsTimer;
    qint64 m_peakQueued = 0;
    bool m_started = false;

    LoginGuard m_guard;
    QHash<QString, int> m_awaitingQuote; // address -> sessions without a quote connection yet
    QHash<QString, int> m_exemptQuote;   // address -> quote connections admitted past the caps for them
    std::unique_ptr<PasswordChecker> m_checker;
    std::unique_ptr<FanOut> m_fanOut;
    std::unique_ptr<ChartWorkers> m_chartWorkers;
    QTimer m_secondTimer;
    int m_seconds = 0;
    // Refused connections, logged once a second.
    QHash<QString, int> m_refusedBy;   // "reason address" -> count in this second
    int m_refusedThisSecond = 0;
    qint64 m_refusedSinceStart = 0;
    // Storage faults, logged once a minute.
    QString m_storageError;
    QDateTime m_storageErrorAt;
    qint64 m_storageErrorsTotal = 0;
    int m_storageErrorsUnlogged = 0;
    QElapsedTimer m_storageLogged;
};
