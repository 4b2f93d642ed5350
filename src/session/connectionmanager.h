#pragma once

#include "session/proxysettings.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QTcpSocket;
class SessionHooks;

enum class SessionState {
    Offline,
    ConnectingTrading,
    LoggingIn,
    LoggedIn,
    ConnectingQuote,
    QuoteLoggingIn,
    Online,
};
QString sessionStateName(SessionState s);

// One entry of the quote server list (message 1004).
struct QuoteServerEntry {
    int serverId = 0;
    QString host;
    int port = 0;
};

// Intervals of the session timers in milliseconds.
struct SessionTimings {
    int showLogin = 500;           // ShowLoginTime
    int loginTimeout = 5000;       // LoginSrvTimeOutTime
    int sendLogin = 100;           // sSendLoginTime
    int quoteTimeout = 5000;       // SourceSrvTimeOutTime
    int sendQuoteLogin = 100;      // sSendSourceLoginTime
    int tradingHello = 3500;       // TxLoginHelloTime
    int quoteHello = 5000;         // SourceHelloTime
    int quoteHello1 = 40000;       // SourceHelloTime1
    int autoLogin = 3000;          // AutoLoginTime
    int sysTime = 1000;            // SysTime
    // After connecting: the longest wait for the login reply (trading) or the first reply
    // to the quote login before the session gives up.
    int loginReply = 10000;
    // Step of the reconnect countdown shown in the login dialog.
    int reconnectTick = 1000;

    // Every interval multiplied by factor (at least 1 ms); lets tests run the keep-alives fast.
    SessionTimings scaled(double factor) const;
};

// Where the trading channel connects when the login dialog gives no custom server.
struct LoginHosts {
    QString production;
    QString test;
    int port = 1111;
};

// Incoming bytes of one channel go to its reassembler; reset clears its receive state.
struct ReceiveChannel {
    std::function<void(QByteArrayView)> feed;
    std::function<void()> reset;
};

// Why the last session ended, as the login dialog and the log say it.
namespace DisconnectReason {
inline const QString NoReply = QStringLiteral("伺服器沒有回應，請稍後再試");
inline const QString ServerSilent = QStringLiteral("伺服器沒有回應，連線已中斷");
inline const QString ServerLost = QStringLiteral("與伺服器的連線中斷");
inline const QString Kicked = QStringLiteral("伺服器中斷連線");
inline const QString AccountInUse = QStringLiteral("此帳號已在其他地方登入");
inline const QString ProxyAuthentication = QStringLiteral("代理伺服器驗證失敗");
inline const QString ProxyUnreachable = QStringLiteral("無法連線代理伺服器");
inline const QString SendFailed = QStringLiteral("資料送出失敗，連線已中斷");
} // namespace DisconnectReason

// Seconds before reconnect attempt n (0-based) after a lost server: 5, 10, 20, 40, then 60.
int reconnectDelaySeconds(int attempt);

// "報價延遲 12 秒" once the last quote is more than 10 s old, otherwise empty.
QString quoteDelayText(qint64 ageMs);

// false when the trimmed account is empty or starts with "TEST" in any case.
bool isRegularAccount(const QString &account);

// Index of the quote server to use: 0 with one server, otherwise one of the first count - 1.
int chooseQuoteServer(int count);

// Both connections from connect to close: the login sequence, keep-alives, time-outs, the
// server clock, automatic re-login after a product-master change, and logout.
class ConnectionManager : public QObject
{
    Q_OBJECT
public:
    explicit ConnectionManager(SessionHooks *hooks, QObject *parent = nullptr);
    ~ConnectionManager() override;

    void setTimings(const SessionTimings &t);
    const SessionTimings &timings() const { return m_timings; }
    void setLoginHosts(const LoginHosts &hosts) { m_hosts = hosts; }
    const LoginHosts &loginHosts() const { return m_hosts; }
    void setProxy(const ProxySettings &proxy) { m_proxy = proxy; }
    void setTradingReceiver(ReceiveChannel r) { m_tradingRx = std::move(r); }
    void setQuoteReceiver(ReceiveChannel r) { m_quoteRx = std::move(r); }
    // Monotonic milliseconds; tests put a fake clock here.
    void setClock(std::function<qint64()> now);
    // Whether quotes are expected now; without it the quote age is shown at any time.
    void setTradingHoursCheck(std::function<bool()> check) { m_tradingHours = std::move(check); }

    QTcpSocket *tradingSocket() const { return m_trading; }
    QTcpSocket *quoteSocket() const { return m_quote; }
    bool isTradingConnected() const;
    bool isQuoteConnected() const;
    SessionState state() const { return m_state; }

    // Session values.
    void setCredentials(const QString &account, const QString &password);
    QString account() const { return m_account; }
    // Kept in memory only; needed by the password change check.
    QString password() const { return m_password; }
    QByteArray sessionToken() const { return m_token; }
    int chosenQuoteServer() const { return m_chosenServer; }
    bool autoReloginPending() const { return m_autoRelogin; }
    bool reopenLoginPending() const { return m_reopenLogin; }
    void clearReopenLoginPending() { m_reopenLogin = false; }
    bool firstNoticesPending() const { return m_firstNotices; }
    void clearFirstNotices() { m_firstNotices = false; }
    // Last server date-time advanced by the time elapsed since it arrived; 0 before any.
    double serverDateTime() const;
    QString connectionText() const { return m_connectionText; }
    QString clockText() const { return m_clockText; }

    // Host and port of the current (or last) trading connection; re-logins go there.
    QString sessionHost() const { return m_sessionHost; }
    int sessionPort() const { return m_sessionPort; }
    // Why the last session ended or failed; empty after a logout or a new login.
    QString disconnectReason() const { return m_disconnectReason; }
    // A reconnect after a lost server is counting down.
    bool isReconnectPending() const { return m_reconnectDeadline >= 0; }
    int reconnectAttempt() const { return m_reconnectAttempt; }
    // Seconds left of the countdown (0 when none runs).
    int reconnectSecondsLeft() const;
    // Any key or "取消" in the login dialog: no reconnect until the next lost server.
    void cancelReconnect();
    QString quoteDelay() const { return m_quoteDelayText; }

    // The host the login dialog should use for this account (no custom server).
    QString loginHostFor(const QString &account) const;

    // Starts ShowLoginTime (main window creation).
    void scheduleLoginDialog();
    // false when the connect could not be started (trading channel busy, empty host).
    bool connectTrading(const QString &host, int port);
    void connectQuote(const QList<QuoteServerEntry> &servers);
    void closeBoth();
    // Menu item "登出": asks first.
    void logout();

    // Reactions to decoded trading-channel messages.
    void tradingReplyReceived();            // any 9001: stops the login time-out
    void tradingKicked();
    void tradingLoginSucceeded(const QByteArray &token);
    void tradingLoginRefused(const QString &text);
    void accountExists();
    void passwordChanged();
    void userAnalyzerReceived();
    void serverListReceived(const QList<QuoteServerEntry> &servers);
    void serverDateTimeReceived(double dayCount);
    void accountDataChanged();              // message 2003
    void memberStatusReceived(int status, int accountState);
    // Result code 0 of an order result: the connection is considered lost.
    void orderResultConnectionLost();

    // Reactions to decoded quote-channel messages.
    void quoteKicked();
    void quoteLoginSucceeded();
    void productMasterChanged();
    // A quote record arrived (its age is shown once it is old).
    void quoteReceived();
    // A request of the client's own could not be sent: an open channel counts as lost.
    void sendFailed(bool trading);

    static bool memberStatusForbidsUse(int status, int accountState);

signals:
    void stateChanged(SessionState state);
    void connectionTextChanged(const QString &text);
    void clockTextChanged(const QString &text);
    // Every text command the session sends itself (login chains and keep-alives).
    void textCommandSent(bool trading, const QString &word);
    // Empty, or "報價延遲 N 秒" while the last quote is old.
    void quoteDelayChanged(const QString &text);

private:
    void setState(SessionState s);
    void setConnectionText(const QString &text);
    bool sendTrading(const QString &word);
    bool sendQuote(const QString &word);
    void applyProxy(QTcpSocket *socket);
    void closeTrading();
    void closeQuote();
    bool startTrading(const QString &host, int port, bool reconnect);
    // Ends the session for the given reason: shown in the login dialog and logged.
    void endSession(const QString &reason, bool reconnect);
    void setDisconnectReason(const QString &reason);
    void scheduleReconnect();
    void stopReconnecting();
    void showReconnectCountdown();
    void onReconnectTick();
    void onLoginReplyTimeout();
    void onQuoteReplyTimeout();
    void updateQuoteDelay();

    void onTradingStateChanged(QAbstractSocket::SocketState s);
    void onQuoteStateChanged(QAbstractSocket::SocketState s);
    void onTradingConnected();
    void onQuoteConnected();
    void onTradingClosed();
    void onQuoteClosed();
    void onTradingError(QAbstractSocket::SocketError e);
    void onQuoteError(QAbstractSocket::SocketError e);
    void onTradingReadyRead();
    void onQuoteReadyRead();

    void onShowLogin();
    void onLoginTimeout();
    void onSendLogin();
    void onQuoteTimeout();
    void onSendQuoteLogin();
    void onTradingHello();
    void onQuoteHello();
    void onQuoteSlowHello();
    void onAutoLogin();
    void onClockTick();

    void socksError(QTcpSocket *socket);
    void backgroundException(bool trading, const QString &message);

    SessionHooks *m_hooks;
    QTcpSocket *m_trading;
    QTcpSocket *m_quote;
    ReceiveChannel m_tradingRx;
    ReceiveChannel m_quoteRx;
    SessionTimings m_timings;
    LoginHosts m_hosts;
    ProxySettings m_proxy;

    QTimer m_showLoginTimer;
    QTimer m_loginTimeoutTimer;
    QTimer m_sendLoginTimer;
    QTimer m_quoteTimeoutTimer;
    QTimer m_sendQuoteLoginTimer;
    QTimer m_tradingHelloTimer;
    QTimer m_quoteHelloTimer;
    QTimer m_quoteSlowHelloTimer;
    QTimer m_autoLoginTimer;
    QTimer m_clockTimer;
    QTimer m_loginReplyTimer;
    QTimer m_quoteReplyTimer;
    QTimer m_reconnectTimer;

    std::function<qint64()> m_now;
    std::function<bool()> m_tradingHours;
    // Keep-alive periods without a byte from the server.
    int m_tradingSilentPeriods = 0;
    int m_quoteSilentPeriods = 0;
    qint64 m_lastQuote = -1;
    QString m_quoteDelayText;
    QString m_sessionHost;
    int m_sessionPort = 0;
    QString m_disconnectReason;
    // Set while the session is ending on purpose (reason known): the close is no lost server.
    bool m_closingOnPurpose = false;
    bool m_loggedIn = false;
    bool m_lostServer = false;
    bool m_reconnecting = false;
    int m_reconnectAttempt = 0;
    qint64 m_reconnectDeadline = -1;

    SessionState m_state = SessionState::Offline;
    QString m_account;
    QString m_password;
    QByteArray m_token;
    int m_chosenServer = -1;
    bool m_autoRelogin = false;
    bool m_reopenLogin = true;
    bool m_firstNotices = false;
    double m_serverTime = 0;
    QElapsedTimer m_serverTimeTick;
    QString m_connectionText;
    QString m_clockText;

    // Our own view of "open": the closed handlers run once per connection, whoever closes it.
    bool m_tradingOpen = false;
    bool m_quoteOpen = false;
    bool m_tradingConnected = false;
    bool m_quoteConnected = false;
    bool m_tradingEverConnected = false;
    bool m_quoteEverConnected = false;
};
