#include "session/connectionmanager.h"
#include "protocol/commandwords.h"

#include "protocol/messages.h"
#include "protocol/packet.h"
#include "session/sessionhooks.h"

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
    return t;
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
                      &m_autoLoginTimer, &m_clockTimer})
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
    return sent;
}

bool ConnectionManager::sendQuote(const QString &word)
{
    const bool sent = sendTextCommand(m_quote, TextCommandCode, word);
    if (sent)
        emit textCommandSent(false, word);
    return sent;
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
    const QString h = host.trimmed();
    if (h.isEmpty() || port <= 0 || port > 65535)
        return false;
    if (m_trading->state() != QAbstractSocket::UnconnectedState)
        return false;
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
    m_loginTimeoutTimer.stop();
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
}

void ConnectionManager::onQuoteClosed()
{
    m_quoteOpen = false;
    m_quoteConnected = false;
    m_hooks->stopTickWorkers();
    m_quoteTimeoutTimer.stop();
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
        if (m_reopenLogin && m_trading->state() == QAbstractSocket::UnconnectedState && !m_hooks->isLoginDialogOpen())
            m_hooks->openLoginDialog();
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
        sendPacket(m_trading, packet);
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
        sendPacket(m_quote, packet);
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
        if (!connectTrading(m_hosts.production, m_hosts.port))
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
    } catch (...) {
    }
    m_clockTimer.start();
}

// ---- decoded messages ----

void ConnectionManager::tradingReplyReceived()
{
    m_loginTimeoutTimer.stop();
}

void ConnectionManager::tradingKicked()
{
    tradingReplyReceived();
    closeBoth();
}

void ConnectionManager::tradingLoginSucceeded(const QByteArray &token)
{
    tradingReplyReceived();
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
    m_hooks->startOpenPositionWorker();
}

void ConnectionManager::tradingLoginRefused(const QString &text)
{
    tradingReplyReceived();
    if (m_hooks->isLoginDialogOpen()) {
        m_hooks->enableLoginButtons(true);
        m_hooks->showLoginMessage(text);
    }
}

void ConnectionManager::accountExists()
{
    tradingReplyReceived();
    if (m_hooks->isLoginDialogOpen())
        m_hooks->enableLoginButtons(true);
    closeTrading();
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
    closeQuote();
}

void ConnectionManager::quoteLoginSucceeded()
{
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
