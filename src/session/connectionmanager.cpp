#include "session/connectionmanager.h"
#include "protocol/commandwords.h"

#include "protocol/messages.h"
#include "protocol/packet.h"
#include "session/sessionhooks.h"

#include <memory>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QTcpSocket>

#include <cmath>
#include <exception>

namespace {

const QString NotConnectedText = QStringLiteral("連線狀態：尚未連線");
const QString ConnectingText = QStringLiteral("連線狀態：連線中...");
const QString ConnectedText = QStringLiteral("連線狀態：已連線");

constexpr uint16_t TextCommandCode = 9001;

bool isProxyError(QAbstractSocket::SocketError e)
{
    switch (e) {
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
        return true;
    default:
        return false;
    }
}

} // namespace

QString sessionStateName(SessionState s)
{
    switch (s) {
    case SessionState::Offline: return QStringLiteral("Offline");
    case SessionState::ConnectingTrading: return QStringLiteral("ConnectingTrading");
    case SessionState::LoggingIn: return QStringLiteral("LoggingIn");
    case SessionState::LoggedIn: return QStringLiteral("LoggedIn");
    case SessionState::ConnectingQuote: return QStringLiteral("ConnectingQuote");
    case SessionState::QuoteLoggingIn: return QStringLiteral("QuoteLoggingIn");
    case SessionState::Online: return QStringLiteral("Online");
    }
    return {};
}

SessionTimings SessionTimings::scaled(double factor) const
{
    auto s = [factor](int ms) { return std::max(1, static_cast<int>(std::lround(ms * factor))); };
    SessionTimings t;
    t.showLogin = s(showLogin);
    t.loginTimeout = s(loginTimeout);
    t.sendLogin = s(sendLogin);
    t.quoteTimeout = s(quoteTimeout);
    t.sendQuoteLogin = s(sendQuoteLogin);
    t.tradingHello = s(tradingHello);
    t.quoteHello = s(quoteHello);
    t.quoteHello1 = s(quoteHello1);
    t.autoLogin = s(autoLogin);
    t.sysTime = s(sysTime);
    t.loginReply = s(loginReply);
    t.reconnectTick = s(reconnectTick);
    return t;
}

int reconnectDelaySeconds(int attempt)
{
    if (attempt < 0)
        attempt = 0;
    if (attempt >= 4)
        return 60;
    return 5 << attempt;
}

QString quoteDelayText(qint64 ageMs)
{
    if (ageMs <= 10000)
        return {};
    return QStringLiteral("報價延遲 %1 秒").arg(ageMs / 1000);
}

bool isRegularAccount(const QString &account)
{
    const QString a = account.trimmed();
    if (a.isEmpty())
        return false;
    return a.left(4).toUpper() != QLatin1String("TEST");
}

int chooseQuoteServer(int count)
{
    // With two or more servers the last entry is kept out of the draw.
    if (count < 2)
        return 0;
    return static_cast<int>(QRandomGenerator::global()->bounded(count - 1));
}

bool ConnectionManager::memberStatusForbidsUse(int status, int accountState)
{
    return status == 255 || accountState == 255 || (accountState >= 3 && accountState <= 8);
}

ConnectionManager::ConnectionManager(SessionHooks *hooks, QObject *parent)
    : QObject(parent), m_hooks(hooks), m_trading(new QTcpSocket(this)), m_quote(new QTcpSocket(this)),
      m_connectionText(NotConnectedText)
{
    m_trading->setObjectName(QStringLiteral("wTxLoginClient"));
    m_quote->setObjectName(QStringLiteral("wSourceClient"));

    for (QTimer *t : {&m_showLoginTimer, &m_loginTimeoutTimer, &m_sendLoginTimer, &m_quoteTimeoutTimer,
                      &m_sendQuoteLoginTimer, &m_tradingHelloTimer, &m_quoteHelloTimer, &m_quoteSlowHelloTimer,
                      &m_autoLoginTimer, &m_clockTimer, &m_loginReplyTimer, &m_quoteReplyTimer})
    {
        t->setSingleShot(true);
        // Coarse timers may fire up to 5% early; these intervals are part of the protocol's pace.
        t->setTimerType(Qt::PreciseTimer);
    }
    m_showLoginTimer.setObjectName(QStringLiteral("ShowLoginTime"));
    m_loginTimeoutTimer.setObjectName(QStringLiteral("LoginSrvTimeOutTime"));
    m_sendLoginTimer.setObjectName(QStringLiteral("sSendLoginTime"));
    m_quoteTimeoutTimer.setObjectName(QStringLiteral("SourceSrvTimeOutTime"));
    m_sendQuoteLoginTimer.setObjectName(QStringLiteral("sSendSourceLoginTime"));
    m_tradingHelloTimer.setObjectName(QStringLiteral("TxLoginHelloTime"));
    m_quoteHelloTimer.setObjectName(QStringLiteral("SourceHelloTime"));
    m_quoteSlowHelloTimer.setObjectName(QStringLiteral("SourceHelloTime1"));
    m_autoLoginTimer.setObjectName(QStringLiteral("AutoLoginTime"));
    m_clockTimer.setObjectName(QStringLiteral("SysTime"));
    m_loginReplyTimer.setObjectName(QStringLiteral("loginReplyTimer"));
    m_quoteReplyTimer.setObjectName(QStringLiteral("quoteReplyTimer"));
    m_reconnectTimer.setObjectName(QStringLiteral("reconnectTimer"));
    setClock({});
    setTimings(SessionTimings{});

    connect(&m_showLoginTimer, &QTimer::timeout, this, &ConnectionManager::onShowLogin);
    connect(&m_loginTimeoutTimer, &QTimer::timeout, this, &ConnectionManager::onLoginTimeout);
    connect(&m_sendLoginTimer, &QTimer::timeout, this, &ConnectionManager::onSendLogin);
    connect(&m_quoteTimeoutTimer, &QTimer::timeout, this, &ConnectionManager::onQuoteTimeout);
    connect(&m_sendQuoteLoginTimer, &QTimer::timeout, this, &ConnectionManager::onSendQuoteLogin);
    connect(&m_tradingHelloTimer, &QTimer::timeout, this, &ConnectionManager::onTradingHello);
    connect(&m_quoteHelloTimer, &QTimer::timeout, this, &ConnectionManager::onQuoteHello);
    connect(&m_quoteSlowHelloTimer, &QTimer::timeout, this, &ConnectionManager::onQuoteSlowHello);
    connect(&m_autoLoginTimer, &QTimer::timeout, this, &ConnectionManager::onAutoLogin);
    connect(&m_clockTimer, &QTimer::timeout, this, &ConnectionManager::onClockTick);
    connect(&m_loginReplyTimer, &QTimer::timeout, this, &ConnectionManager::onLoginReplyTimeout);
    connect(&m_quoteReplyTimer, &QTimer::timeout, this, &ConnectionManager::onQuoteReplyTimeout);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &ConnectionManager::onReconnectTick);

    connect(m_trading, &QAbstractSocket::stateChanged, this, &ConnectionManager::onTradingStateChanged);
    connect(m_quote, &QAbstractSocket::stateChanged, this, &ConnectionManager::onQuoteStateChanged);
    connect(m_trading, &QAbstractSocket::errorOccurred, this, &ConnectionManager::onTradingError);
    connect(m_quote, &QAbstractSocket::errorOccurred, this, &ConnectionManager::onQuoteError);
    connect(m_trading, &QIODevice::readyRead, this, &ConnectionManager::onTradingReadyRead);
    connect(m_quote, &QIODevice::readyRead, this, &ConnectionManager::onQuoteReadyRead);
}

ConnectionManager::~ConnectionManager()
{
    // Ending the program drops the connections without running the session's close handlers.
    m_trading->disconnect(this);
    m_quote->disconnect(this);
    m_trading->abort();
    m_quote->abort();
}

void ConnectionManager::setTimings(const SessionTimings &t)
{
    m_timings = t;
    m_showLoginTimer.setInterval(t.showLogin);
    m_loginTimeoutTimer.setInterval(t.loginTimeout);
    m_sendLoginTimer.setInterval(t.sendLogin);
    m_quoteTimeoutTimer.setInterval(t.quoteTimeout);
    m_sendQuoteLoginTimer.setInterval(t.sendQuoteLogin);
    m_tradingHelloTimer.setInterval(t.tradingHello);
    m_quoteHelloTimer.setInterval(t.quoteHello);
    m_quoteSlowHelloTimer.setInterval(t.quoteHello1);
    m_autoLoginTimer.setInterval(t.autoLogin);
    m_clockTimer.setInterval(t.sysTime);
    m_loginReplyTimer.setInterval(t.loginReply);
    m_quoteReplyTimer.setInterval(t.loginReply);
    m_reconnectTimer.setInterval(t.reconnectTick);
}

void ConnectionManager::setClock(std::function<qint64()> now)
{
    if (now) {
        m_now = std::move(now);
        return;
    }
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    m_now = [started] { return started->elapsed(); };
}

int ConnectionManager::reconnectSecondsLeft() const
{
    if (m_reconnectDeadline < 0)
        return 0;
    const qint64 left = m_reconnectDeadline - m_now();
    return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
}

bool ConnectionManager::isTradingConnected() const
{
    return m_trading->state() == QAbstractSocket::ConnectedState;
}

bool ConnectionManager::isQuoteConnected() const
{
    return m_quote->state() == QAbstractSocket::ConnectedState;
}

void ConnectionManager::setCredentials(const QString &account, const QString &password)
{
    m_account = account.trimmed().toUpper().left(20);
    m_password = password.trimmed();
}

double ConnectionManager::serverDateTime() const
{
    if (!m_serverTimeTick.isValid())
        return m_serverTime;
    return m_serverTime + static_cast<double>(m_serverTimeTick.elapsed()) / 86400000.0;
}

QString ConnectionManager::loginHostFor(const QString &account) const
{
    return isRegularAccount(account) ? m_hosts.production : m_hosts.test;
}

void ConnectionManager::setState(SessionState s)
{
    if (m_state == s)
        return;
    m_state = s;
    emit stateChanged(s);
}

void ConnectionManager::setConnectionText(const QString &text)
{
    if (m_connectionText == text)
        return;
    m_connectionText = text;
    emit connectionTextChanged(text);
}

bool ConnectionManager::sendTrading(const QString &word)
{
    const bool sent = sendTextCommand(m_trading, TextCommandCode, word);
    if (sent)
        emit textCommandSent(true, word);
    else
        sendFailed(true);
    return sent;
}

bool ConnectionManager::sendQuote(const QString &word)
{
    const bool sent = sendTextCommand(m_quote, TextCommandCode, word);
    if (sent)
        emit textCommandSent(false, word);
    else
        sendFailed(false);
    return sent;
}

void ConnectionManager::setDisconnectReason(const QString &reason)
{
    m_disconnectReason = reason;
    m_hooks->writeLog(reason);
    if (m_hooks->isLoginDialogOpen())
        m_hooks->showLoginMessage(reason);
}

void ConnectionManager::endSession(const QString &reason, bool reconnect)
{
    if (m_closingOnPurpose)
        return;
    m_closingOnPurpose = true;
    setDisconnectReason(reason);
    m_lostServer = reconnect;
    closeBoth();
    m_closingOnPurpose = false;
}

void ConnectionManager::stopReconnecting()
{
    m_reconnectTimer.stop();
    m_reconnectDeadline = -1;
    m_reconnecting = false;
    m_reconnectAttempt = 0;
    m_hooks->setReconnectCountdown({});
}

void ConnectionManager::cancelReconnect()
{
    if (!isReconnectPending() && !m_reconnecting)
        return;
    stopReconnecting();
    m_hooks->writeLog(QStringLiteral("取消自動重新連線"));
    if (m_hooks->isLoginDialogOpen()) {
        m_hooks->showLoginMessage(m_disconnectReason);
        if (m_trading->state() == QAbstractSocket::UnconnectedState)
            m_hooks->enableLoginButtons(true);
    }
}

void ConnectionManager::scheduleReconnect()
{
    const int delay = reconnectDelaySeconds(m_reconnectAttempt);
    m_reconnectDeadline = m_now() + delay * 1000LL;
    m_hooks->writeLog(QStringLiteral("%1 秒後重新連線 %2:%3").arg(delay).arg(m_sessionHost).arg(m_sessionPort));
    m_reconnectTimer.start();
    showReconnectCountdown();
}

void ConnectionManager::showReconnectCountdown()
{
    if (m_reconnectDeadline < 0)
        return;
    m_hooks->setReconnectCountdown(
        QStringLiteral("%1，%2 秒後重新連線").arg(m_disconnectReason).arg(reconnectSecondsLeft()));
}

void ConnectionManager::onReconnectTick()
{
    if (m_reconnectDeadline < 0) {
        m_reconnectTimer.stop();
        return;
    }
    if (m_now() < m_reconnectDeadline) {
        showReconnectCountdown();
        return;
    }
    m_reconnectTimer.stop();
    m_reconnectDeadline = -1;
    ++m_reconnectAttempt;
    m_hooks->setReconnectCountdown({});
    m_hooks->writeLog(QStringLiteral("重新連線 %1:%2 (第 %3 次)").arg(m_sessionHost).arg(m_sessionPort).arg(m_reconnectAttempt));
    if (startTrading(m_sessionHost, m_sessionPort, true)) {
        m_hooks->enableLoginButtons(false);
    } else {
        scheduleReconnect();
    }
}

void ConnectionManager::applyProxy(QTcpSocket *socket)
{
    const QNetworkProxy proxy = toNetworkProxy(m_proxy);
    if (proxy.type() != QNetworkProxy::NoProxy && !proxyLevelSupported(m_proxy.level))
        m_hooks->writeLog(QStringLiteral("Socks %1 不支援，改用 Socks 5").arg(m_proxy.level));
    socket->setProxy(proxy);
}

void ConnectionManager::scheduleLoginDialog()
{
    m_showLoginTimer.start();
}

bool ConnectionManager::connectTrading(const QString &host, int port)
{
    return startTrading(host, port, false);
}

bool ConnectionManager::startTrading(const QString &host, int port, bool reconnect)
{
    const QString h = host.trimmed();
    if (h.isEmpty() || port <= 0 || port > 65535)
        return false;
    if (m_trading->state() != QAbstractSocket::UnconnectedState)
        return false;
    if (!reconnect) {
        // The user logs in (or the session re-logs in after a master change): a pending
        // reconnect and the last reason give way.
        if (isReconnectPending() || m_reconnecting)
            stopReconnecting();
        m_disconnectReason.clear();
    }
    m_reconnecting = reconnect;
    m_sessionHost = h;
    m_sessionPort = port;
    m_loggedIn = false;
    m_lostServer = false;
    applyProxy(m_trading);
    m_tradingOpen = true;
    m_tradingConnected = false;
    m_tradingEverConnected = false;
    setState(SessionState::ConnectingTrading);
    // Started first: a connect that fails at once stops it again in the close handler.
    m_loginTimeoutTimer.start();
    m_trading->connectToHost(h, static_cast<quint16>(port));
    return true;
}

void ConnectionManager::connectQuote(const QList<QuoteServerEntry> &servers)
{
    if (!isTradingConnected())
        return;
    if (servers.isEmpty()) {
        closeBoth();
        m_hooks->writeLog(QStringLiteral("無報價伺服器連線。"));
        return;
    }
    const int index = chooseQuoteServer(static_cast<int>(servers.size()));
    m_chosenServer = index;
    const QuoteServerEntry &entry = servers.at(index);
    if (m_quoteRx.reset)
        m_quoteRx.reset();
    if (m_quote->state() != QAbstractSocket::UnconnectedState)
        closeQuote();
    const QString host = entry.host.trimmed();
    if (host.isEmpty() || entry.port <= 0 || entry.port > 65535 || !isTradingConnected()) {
        m_quoteTimeoutTimer.stop();
        closeBoth();
        m_hooks->writeLog(QStringLiteral("連線報價伺服器失敗。 說明:")
                          + QStringLiteral("無效的位址 %1:%2").arg(host).arg(entry.port));
        return;
    }
    applyProxy(m_quote);
    m_quoteOpen = true;
    m_quoteConnected = false;
    m_quoteEverConnected = false;
    setState(SessionState::ConnectingQuote);
    m_quoteTimeoutTimer.start();
    m_quote->connectToHost(host, static_cast<quint16>(entry.port));
}

void ConnectionManager::closeTrading()
{
    if (m_trading->state() != QAbstractSocket::UnconnectedState)
        m_trading->abort();
    else if (m_tradingOpen)
        onTradingClosed();
}

void ConnectionManager::closeQuote()
{
    if (m_quote->state() != QAbstractSocket::UnconnectedState)
        m_quote->abort();
    else if (m_quoteOpen)
        onQuoteClosed();
}

void ConnectionManager::closeBoth()
{
    closeQuote();
    closeTrading();
}

void ConnectionManager::logout()
{
    if (!m_hooks->confirm(QStringLiteral("確定要登出？")))
        return;
    m_hooks->closeCompactWindow();
    closeTrading();
    closeQuote();
    m_reopenLogin = true;
    m_showLoginTimer.start();
}

// ---- socket events ----

void ConnectionManager::onTradingStateChanged(QAbstractSocket::SocketState s)
{
    try {
        switch (s) {
        case QAbstractSocket::HostLookupState:
        case QAbstractSocket::ConnectingState:
            setConnectionText(ConnectingText);
            break;
        case QAbstractSocket::ConnectedState:
            m_hooks->writeLog(QStringLiteral("開始登入交易伺服器."));
            onTradingConnected();
            break;
        case QAbstractSocket::UnconnectedState:
            if (m_tradingOpen)
                onTradingClosed();
            break;
        default:
            break;
        }
    } catch (const std::exception &e) {
        backgroundException(true, QString::fromLocal8Bit(e.what()));
    }
}

void ConnectionManager::onQuoteStateChanged(QAbstractSocket::SocketState s)
{
    try {
        if (s == QAbstractSocket::ConnectedState)
            onQuoteConnected();
        else if (s == QAbstractSocket::UnconnectedState && m_quoteOpen)
            onQuoteClosed();
    } catch (const std::exception &e) {
        backgroundException(false, QString::fromLocal8Bit(e.what()));
    }
}

void ConnectionManager::onTradingConnected()
{
    m_tradingConnected = true;
    m_tradingEverConnected = true;
    setState(SessionState::LoggingIn);
    m_hooks->resetSession();
    m_hooks->clearMarketViews();
    m_loginTimeoutTimer.stop();
    m_hooks->clearMinuteChart();
    if (m_tradingRx.reset)
        m_tradingRx.reset();
    m_hooks->zeroAccountFigures();
    m_sendLoginTimer.start();
    // The connect is bounded above; now the login reply is.
    m_loginReplyTimer.start();
}

void ConnectionManager::onQuoteConnected()
{
    m_quoteConnected = true;
    m_quoteEverConnected = true;
    m_quoteTimeoutTimer.stop();
    if (m_quoteRx.reset)
        m_quoteRx.reset();
    setState(SessionState::QuoteLoggingIn);
    m_sendQuoteLoginTimer.start();
}

void ConnectionManager::onTradingClosed()
{
    m_tradingOpen = false;
    m_tradingConnected = false;
    const bool wasLoggedIn = m_loggedIn;
    const bool lost = m_lostServer && !m_autoRelogin;
    m_loggedIn = false;
    m_lostServer = false;
    m_loginTimeoutTimer.stop();
    m_loginReplyTimer.stop();
    m_sendLoginTimer.stop();
    // A keep-alive left armed would otherwise fire into the next session before its login.
    m_tradingHelloTimer.stop();
    m_hooks->stopOpenPositionWorker();
    // A quote connect still under way is dropped too: it must not log in without a session.
    if (m_quote->state() != QAbstractSocket::UnconnectedState || m_quoteOpen)
        closeQuote();
    setState(SessionState::Offline);
    setConnectionText(NotConnectedText);
    m_hooks->tradingLoggedOut();
    m_hooks->uncheckLockProduct();
    if (m_hooks->isLoginDialogOpen())
        m_hooks->enableLoginButtons(true);
    if (m_autoRelogin) {
        m_autoLoginTimer.start();
    } else {
        m_reopenLogin = true;
        m_showLoginTimer.start();
    }
    m_autoRelogin = false;
    m_firstNotices = false;
    if (m_quoteDelayText.size()) {
        m_quoteDelayText.clear();
        emit quoteDelayChanged({});
    }
    // A lost server, or a reconnect attempt that failed, tries again after the next delay.
    if ((lost && wasLoggedIn) || (m_reconnecting && !wasLoggedIn))
        scheduleReconnect();
}

void ConnectionManager::onQuoteClosed()
{
    m_quoteOpen = false;
    m_quoteConnected = false;
    m_hooks->stopTickWorkers();
    m_quoteTimeoutTimer.stop();
    m_quoteReplyTimer.stop();
    m_sendQuoteLoginTimer.stop();
    m_quoteHelloTimer.stop();
    m_quoteSlowHelloTimer.stop();
    m_hooks->clearTickQueues();
    m_hooks->uncheckLockProduct();
    closeTrading();
}

void ConnectionManager::onTradingError(QAbstractSocket::SocketError e)
{
    try {
        // Said once, also when both channels report the same loss.
        if (m_loggedIn && !m_closingOnPurpose && !m_lostServer && !isProxyError(e)) {
            m_lostServer = true;
            setDisconnectReason(DisconnectReason::ServerLost);
        }
        if (isProxyError(e)) {
            socksError(m_trading);
            return;
        }
        // A connect that never got through: the user is told in the login dialog.
        if (!m_tradingEverConnected && e != QAbstractSocket::RemoteHostClosedError) {
            m_hooks->writeLog(QStringLiteral("連線交易伺服器失敗。 說明:") + m_trading->errorString());
            if (m_hooks->isLoginDialogOpen()) {
                m_hooks->enableLoginButtons(true);
                m_hooks->showLoginMessage(QStringLiteral("連線異常，請檢查網路是否正常。"));
            }
            if (m_trading->state() != QAbstractSocket::UnconnectedState || m_tradingOpen)
                closeTrading();
        }
    } catch (const std::exception &ex) {
        backgroundException(true, QString::fromLocal8Bit(ex.what()));
    }
}

void ConnectionManager::onQuoteError(QAbstractSocket::SocketError e)
{
    try {
        // Said once, also when both channels report the same loss.
        if (m_loggedIn && !m_closingOnPurpose && !m_lostServer && !isProxyError(e)) {
            m_lostServer = true;
            setDisconnectReason(DisconnectReason::ServerLost);
        }
        if (isProxyError(e)) {
            socksError(m_quote);
            return;
        }
        if (!m_quoteEverConnected && e != QAbstractSocket::RemoteHostClosedError) {
            m_hooks->writeLog(QStringLiteral("連線報價伺服器失敗。 說明:") + m_quote->errorString());
            closeBoth();
        }
    } catch (const std::exception &ex) {
        backgroundException(false, QString::fromLocal8Bit(ex.what()));
    }
}

void ConnectionManager::socksError(QTcpSocket *socket)
{
    m_hooks->writeLog(QStringLiteral("ErrCode: %1, 錯誤說明: %2")
                          .arg(static_cast<int>(socket->error()))
                          .arg(socket->errorString()));
    setDisconnectReason(socket->error() == QAbstractSocket::ProxyAuthenticationRequiredError
                            ? DisconnectReason::ProxyAuthentication
                            : DisconnectReason::ProxyUnreachable);
    closeBoth();
    m_hooks->writeLog(QStringLiteral("中斷連線"));
}

void ConnectionManager::backgroundException(bool trading, const QString &message)
{
    try {
        m_hooks->writeLog(message);
        closeBoth();
        m_hooks->writeLog(trading ? QStringLiteral("中斷連線") + message : QStringLiteral("中斷連線"));
    } catch (...) {
    }
}

void ConnectionManager::onTradingReadyRead()
{
    try {
        const QByteArray bytes = m_trading->readAll();
        if (!bytes.isEmpty())
            m_tradingSilentPeriods = 0;
        if (m_tradingRx.feed && !bytes.isEmpty())
            m_tradingRx.feed(QByteArrayView(bytes));
    } catch (const std::exception &e) {
        backgroundException(true, QString::fromLocal8Bit(e.what()));
    }
}

void ConnectionManager::onQuoteReadyRead()
{
    try {
        const QByteArray bytes = m_quote->readAll();
        if (!bytes.isEmpty())
            m_quoteSilentPeriods = 0;
        if (m_quoteRx.feed && !bytes.isEmpty())
            m_quoteRx.feed(QByteArrayView(bytes));
    } catch (const std::exception &e) {
        backgroundException(false, QString::fromLocal8Bit(e.what()));
    }
}

// ---- timers ----

void ConnectionManager::onShowLogin()
{
    try {
        if (m_reopenLogin && m_trading->state() == QAbstractSocket::UnconnectedState && !m_hooks->isLoginDialogOpen()) {
            m_hooks->openLoginDialog();
            if (m_hooks->isLoginDialogOpen() && !m_disconnectReason.isEmpty())
                m_hooks->showLoginMessage(m_disconnectReason);
            showReconnectCountdown();
        }
    } catch (...) {
    }
    m_reopenLogin = true;
}

void ConnectionManager::onLoginTimeout()
{
    try {
        closeTrading();
        if (m_hooks->isLoginDialogOpen()) {
            m_hooks->showLoginMessage(QStringLiteral("連線逾時~請重新登入..."));
            m_hooks->enableLoginButtons(true);
        }
    } catch (...) {
    }
}

void ConnectionManager::onSendLogin()
{
    try {
        QByteArray packet;
        try {
            packet = buildTradingLogin(m_account, m_password);
        } catch (...) {
            closeTrading();
            m_hooks->enableLoginButtons(true);
            return;
        }
        if (!sendPacket(m_trading, packet)) {
            endSession(DisconnectReason::SendFailed, false);
            return;
        }
        m_hooks->tradingLoginSent();
    } catch (...) {
    }
}

void ConnectionManager::onQuoteTimeout()
{
    try {
        closeBoth();
    } catch (...) {
    }
}

void ConnectionManager::onSendQuoteLogin()
{
    try {
        QByteArray packet;
        try {
            packet = buildQuoteLogin(m_account, m_token);
        } catch (...) {
            m_hooks->writeLog(QStringLiteral("連線報價伺服器失敗。"));
            return;
        }
        if (!sendPacket(m_quote, packet)) {
            endSession(DisconnectReason::SendFailed, m_loggedIn);
            return;
        }
        m_quoteSilentPeriods = 0;
        m_quoteReplyTimer.start();
        m_quoteHelloTimer.start();
        m_quoteSlowHelloTimer.start();
        m_hooks->startTickWorkers();
    } catch (...) {
    }
}

void ConnectionManager::onTradingHello()
{
    if (!isTradingConnected())
        return;
    // The server answers every keep-alive: three periods of silence mean the channel is dead.
    if (++m_tradingSilentPeriods >= 3) {
        endSession(DisconnectReason::ServerSilent, true);
        return;
    }
    try {
        if (sendTrading(CommandWord::MemberData))
            sendTrading(CommandWord::TodayProfit);
        m_tradingHelloTimer.start();
    } catch (...) {
        closeBoth();
    }
}

void ConnectionManager::onQuoteHello()
{
    if (!isQuoteConnected())
        return;
    if (++m_quoteSilentPeriods >= 3) {
        endSession(DisconnectReason::ServerSilent, true);
        return;
    }
    try {
        if (sendQuote(CommandWord::ProductMaster))
            sendQuote(CommandWord::ProductConfig);
        m_quoteHelloTimer.start();
    } catch (...) {
        closeBoth();
    }
}

void ConnectionManager::onQuoteSlowHello()
{
    if (!isQuoteConnected())
        return;
    try {
        sendQuote(CommandWord::Notices);
        sendTrading(CommandWord::ServerDateTime);
        m_quoteSlowHelloTimer.start();
    } catch (...) {
        closeBoth();
    }
}

void ConnectionManager::onAutoLogin()
{
    try {
        // Back to the host and port of the session that ended, whichever server the user chose.
        if (!connectTrading(m_sessionHost, m_sessionPort))
            m_hooks->openLoginDialog();
    } catch (...) {
    }
}

void ConnectionManager::onClockTick()
{
    if (!isTradingConnected())
        return;
    try {
        const QString text = QStringLiteral("時間：")
                             + fromDayCount(serverDateTime()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (text != m_clockText) {
            m_clockText = text;
            emit clockTextChanged(text);
        }
        updateQuoteDelay();
    } catch (...) {
    }
    m_clockTimer.start();
}

void ConnectionManager::updateQuoteDelay()
{
    QString text;
    if (m_state == SessionState::Online && m_lastQuote >= 0 && (!m_tradingHours || m_tradingHours()))
        text = quoteDelayText(m_now() - m_lastQuote);
    if (text != m_quoteDelayText) {
        m_quoteDelayText = text;
        emit quoteDelayChanged(text);
    }
}

void ConnectionManager::sendFailed(bool trading)
{
    // While a connect is still under way nothing can be sent yet; that is no loss.
    if (trading ? m_tradingConnected : m_quoteConnected)
        endSession(DisconnectReason::SendFailed, m_loggedIn);
}

void ConnectionManager::quoteReceived()
{
    m_lastQuote = m_now();
}

void ConnectionManager::onLoginReplyTimeout()
{
    try {
        endSession(DisconnectReason::NoReply, false);
        if (m_hooks->isLoginDialogOpen())
            m_hooks->enableLoginButtons(true);
    } catch (...) {
    }
}

void ConnectionManager::onQuoteReplyTimeout()
{
    try {
        endSession(DisconnectReason::NoReply, false);
    } catch (...) {
    }
}

// ---- decoded messages ----

void ConnectionManager::tradingReplyReceived()
{
    m_loginTimeoutTimer.stop();
    m_loginReplyTimer.stop();
}

void ConnectionManager::tradingKicked()
{
    tradingReplyReceived();
    stopReconnecting();
    endSession(DisconnectReason::Kicked, false);
}

void ConnectionManager::tradingLoginSucceeded(const QByteArray &token)
{
    tradingReplyReceived();
    m_loggedIn = true;
    m_tradingSilentPeriods = 0;
    if (m_reconnecting || isReconnectPending())
        m_hooks->writeLog(QStringLiteral("重新連線成功"));
    stopReconnecting();
    m_disconnectReason.clear();
    setState(SessionState::LoggedIn);
    m_hooks->tradingLoggedIn();
    setConnectionText(ConnectedText);
    m_tradingHelloTimer.start();
    m_firstNotices = true;
    m_hooks->closeLoginDialog();
    if (!isRegularAccount(m_account))
        m_hooks->showFadeMessage({QStringLiteral("此為測試體驗帳號，所有損益不計盈虧。"), QStringLiteral("祝您使用愉快!!")});
    m_token = token;
    if (sendTrading(CommandWord::CheckVersion) && sendTrading(CommandWord::ServerDateTime)
        && sendTrading(CommandWord::MemberAdvisers))
        sendTrading(CommandWord::MemberData);
    if (m_tradingOpen)
        m_hooks->startOpenPositionWorker();
}

void ConnectionManager::tradingLoginRefused(const QString &text)
{
    tradingReplyReceived();
    stopReconnecting();
    if (m_hooks->isLoginDialogOpen()) {
        m_hooks->enableLoginButtons(true);
        m_hooks->showLoginMessage(text);
    }
}

void ConnectionManager::accountExists()
{
    tradingReplyReceived();
    stopReconnecting();
    if (m_hooks->isLoginDialogOpen())
        m_hooks->enableLoginButtons(true);
    m_closingOnPurpose = true;
    setDisconnectReason(DisconnectReason::AccountInUse);
    closeTrading();
    m_closingOnPurpose = false;
    m_hooks->showMessageBox(QStringLiteral("連線中斷，請重新登入!!"));
}

void ConnectionManager::passwordChanged()
{
    tradingReplyReceived();
    m_hooks->closeChangePasswordDialog();
    closeTrading();
    m_hooks->showMessageBox(QStringLiteral("密碼變更成功，請使用新密碼登入"));
}

void ConnectionManager::userAnalyzerReceived()
{
    sendTrading(CommandWord::ServerList);
}

void ConnectionManager::serverListReceived(const QList<QuoteServerEntry> &servers)
{
    connectQuote(servers);
}

void ConnectionManager::serverDateTimeReceived(double dayCount)
{
    if (!std::isfinite(dayCount))
        return;
    m_serverTime = dayCount;
    m_serverTimeTick.start();
    m_clockTimer.start();
}

void ConnectionManager::accountDataChanged()
{
    m_hooks->resetSession();
    if (sendTrading(CommandWord::MemberData))
        sendTrading(CommandWord::Orders);
}

void ConnectionManager::memberStatusReceived(int status, int accountState)
{
    if (memberStatusForbidsUse(status, accountState))
        closeBoth();
}

void ConnectionManager::orderResultConnectionLost()
{
    closeTrading();
    closeQuote();
    m_hooks->showMessageBox(QStringLiteral("網路連線中斷，請重新連線!"));
}

void ConnectionManager::quoteKicked()
{
    m_quoteReplyTimer.stop();
    stopReconnecting();
    endSession(DisconnectReason::Kicked, false);
}

void ConnectionManager::quoteLoginSucceeded()
{
    m_quoteReplyTimer.stop();
    m_lastQuote = m_now();
    setState(SessionState::Online);
    if (sendQuote(CommandWord::ProductMaster) && sendQuote(CommandWord::ProductConfig)
        && sendQuote(CommandWord::AllLastTicks) && sendQuote(CommandWord::MinuteChartConfig)
        && sendQuote(CommandWord::Notices) && sendQuote(CommandWord::SubscribeFutures)
        && m_hooks->commentaryGranted()) {
        if (sendQuote(CommandWord::NewsHistory) && sendQuote(CommandWord::SubscribeNews))
            sendQuote(CommandWord::Advisers);
    }
}

void ConnectionManager::productMasterChanged()
{
    if (!m_tradingOpen)
        return;
    m_autoRelogin = true;
    closeTrading();
}
