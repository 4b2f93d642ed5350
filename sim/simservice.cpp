#include "simservice.h"
#include "protocol/commandwords.h"

#include "chartreply.h"
#include "chartworkers.h"
#include "fanout.h"
#include "logtext.h"
#include "passwordchecker.h"
#include "simconnection.h"

#include "protocol/big5codec.h"
#include "protocol/messages.h"
#include "protocol/records.h"
#include "protocol/servermessages.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThread>

#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

void writeLogLine(const QString &text)
{
    const QString line = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss") + " quorvel-sim: " + text + '\n';
    std::fputs(line.toLocal8Bit().constData(), stderr);
}

// Client text in a log line.
QString ct(const QString &text)
{
    return LogText::clientText(text);
}

// Login packets (1001, 1002) carry account and password or token at fixed places up to byte 110.
constexpr int LoginPacketSize = 110;

QString loginRefusal(LoginCheck c)
{
    switch (c) {
    case LoginCheck::BadCredentials: return CommandWord::AccountError;
    case LoginCheck::Disabled: return CommandWord::AccountDisabled;
    case LoginCheck::NotStarted: return CommandWord::AccountNotStarted;
    case LoginCheck::Expired: return CommandWord::AccountExpired;
    case LoginCheck::Ok: break;
    }
    return {};
}

} // namespace

void SimService::log(const QString &text) const
{
    const QString line = LogText::escapeControls(text);
    if (m_config.logToStderr)
        writeLogLine(line);
    emit const_cast<SimService *>(this)->logged(line);
}

SimService::SimService(SimConfig config, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_catalogue(Catalogue::standard())
{
    m_pushTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_pushTimer, &QTimer::timeout, this, [this] { m_market->step(); });
    connect(&m_clockTimer, &QTimer::timeout, this, [this] {
        if (!m_started)
            return;
        m_market->checkCalendar();
        m_engine->onClockTick();
    });
    connect(&m_newsTimer, &QTimer::timeout, this, &SimService::publishCommentary);
    connect(&m_tradingServer, &QTcpServer::newConnection, this, &SimService::acceptTrading);
    connect(&m_quoteServer, &QTcpServer::newConnection, this, &SimService::acceptQuote);
    connect(&m_secondTimer, &QTimer::timeout, this, &SimService::everySecond);
    LoginGuard::Limits limits;
    limits.unauthPerAddress = m_config.maxUnauthPerAddress;
    limits.unauthTotal = m_config.maxUnauthConnections;
    limits.delayBaseMs = m_config.loginDelayBaseMs;
    limits.delayMaxMs = m_config.loginDelayMaxSeconds * 1000;
    limits.blockFailures = m_config.loginBlockFailures;
    limits.blockMs = m_config.loginBlockMinutes * 60 * 1000;
    m_guard.setLimits(limits);
    m_fanOut = std::make_unique<FanOut>(m_config.fanOutThreads > 0 ? m_config.fanOutThreads
                                                                    : std::clamp(QThread::idealThreadCount() / 2, 1, 6));
    m_checker = std::make_unique<PasswordChecker>(
        m_config.passwordWorkers > 0 ? m_config.passwordWorkers : PasswordChecker::defaultWorkers(), this);
    if (m_config.chartWorkers >= 0)
        m_chartWorkers = std::make_unique<ChartWorkers>(
            m_config.chartWorkers > 0 ? m_config.chartWorkers : ChartWorkers::defaultWorkers(), this);
}

SimService::~SimService()
{
    stop();
}

bool SimService::start(QString *error)
{
    if (m_started)
        return true;
    // The clock: real time, a fixed start, or real time moved into the index market's hours.
    const QDateTime real = QDateTime::currentDateTime();
    QDateTime start = real;
    if (m_config.clockStart.compare("auto", Qt::CaseInsensitive) == 0) {
        MarketModel probe(m_catalogue, m_clock, 1);
        const bool open = probe.phaseAt(m_catalogue.classes.first(), real) == MarketPhase::Open;
        start = MarketClock::autoStart(real, open);
    } else if (m_config.clockStart.compare("real", Qt::CaseInsensitive) != 0) {
        for (const char *fmt : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-ddTHH:mm"}) {
            const QDateTime t = QDateTime::fromString(m_config.clockStart, QString::fromLatin1(fmt));
            if (t.isValid()) {
                start = t;
                break;
            }
        }
        if (start == real) {
            if (error)
                *error = QStringLiteral("clock start \"%1\" is not auto, real or yyyy-MM-dd HH:mm").arg(m_config.clockStart);
            return false;
        }
    }
    m_clock = MarketClock(start, m_config.clockSpeed);

    const QString dir = m_config.dataDir.isEmpty() ? SimConfig::defaultDataDir() : m_config.dataDir;
    m_storage.setPasswordHashCost(m_config.passwordHash);
    m_storage.setNoticeSeedDate(m_clock.now().date()); // seeded notices carry the market date
    if (!m_storage.open(dir, error))
        return false;
    if (!m_storage.seedAccounts(m_config.accounts, m_config.passwordHash)) {
        if (error)
            *error = "cannot store the seed accounts: " + m_storage.lastError();
        return false;
    }
    // A fixed start is where the market begins, however long hashing the seed accounts took.
    if (start != real)
        m_clock.setNow(start);

    const quint32 seed = m_config.seed ? m_config.seed : QRandomGenerator::global()->generate();
    m_market = std::make_unique<MarketModel>(m_catalogue, m_clock, seed);
    m_market->initialize();
    m_news = std::make_unique<CommentaryFeed>(seed ^ 0x5bd1e995u);
    m_engine = std::make_unique<EngineBridge>(*this);
    if (!m_engine->open(m_storage.connectionName(), m_config.settlementTime, error))
        return false;

    connect(m_market.get(), &MarketModel::quotesChanged, this, &SimService::pushQuotes);
    connect(m_market.get(), &MarketModel::minuteClosed, this, [this](int i, const Bar &b) {
        if (!m_engine)
            return;
        const int avg = b.volume > 0 ? int(std::llround(double(b.turnover) / b.volume)) : b.close;
        m_engine->onMinuteClosed(m_catalogue.products[i].id, avg);
    });
    connect(m_market.get(), &MarketModel::sessionClosed, this,
            [this](const QString &cls) {
                if (m_engine)
                    m_engine->onSessionClosed(cls);
            });
    connect(m_market.get(), &MarketModel::tradingDayStarted, this,
            [this](const QString &cls, QDate) { tradingDayStarted(cls); });

    // A few remarks from earlier in the day, so the commentary is not empty at the start.
    const QTime now = m_clock.now().time();
    for (int k = 5; k >= 1; --k) {
        const QTime t = now.addSecs(-k * 600);
        m_news->next(uint16_t(t.hour() * 100 + t.minute()), [this](const QString &f, const QString &id) {
            const int i = m_catalogue.productIndex(id);
            if (i < 0)
                return QString();
            return f == "price" ? QString::number(m_market->product(i).last) : m_catalogue.products[i].name;
        });
    }

    if (!m_tradingServer.listen(m_config.listen, m_config.tradingPort)) {
        if (error)
            *error = QStringLiteral("cannot listen on %1:%2: %3")
                         .arg(m_config.listen.toString())
                         .arg(m_config.tradingPort)
                         .arg(m_tradingServer.errorString());
        return false;
    }
    if (!m_quoteServer.listen(m_config.listen, m_config.quotePort)) {
        if (error)
            *error = QStringLiteral("cannot listen on %1:%2: %3")
                         .arg(m_config.listen.toString())
                         .arg(m_config.quotePort)
                         .arg(m_quoteServer.errorString());
        m_tradingServer.close();
        return false;
    }
    if (m_config.rate > 0)
        m_pushTimer.start(std::max(1, int(std::lround(1000.0 / m_config.rate))));
    m_clockTimer.start(1000);
    m_secondTimer.start(1000);
    if (m_config.commentarySeconds > 0)
        m_newsTimer.start(m_config.commentarySeconds * 1000);
    m_started = true;
    log(QStringLiteral("trading server on %1:%2, quote server on port %3, clock %4 (x%5), database %6")
                .arg(m_config.listen.toString())
                .arg(tradingPort())
                .arg(quotePort())
                .arg(m_clock.now().toString("yyyy-MM-dd HH:mm:ss"))
                .arg(m_clock.speed())
                .arg(m_storage.filePath()));
    return true;
}

void SimService::stop()
{
    m_pushTimer.stop();
    m_clockTimer.stop();
    m_newsTimer.stop();
    m_secondTimer.stop();
    m_tradingServer.close();
    m_quoteServer.close();
    m_checker->shutdown();
    if (m_chartWorkers)
        m_chartWorkers->shutdown();
    const auto conns = m_connections;
    for (SimConnection *c : conns) {
        c->disconnect(this);
        c->abort();
        delete c;
    }
    m_connections.clear();
    m_sessions.clear();
    m_awaitingQuote.clear();
    m_exemptQuote.clear();
    if (m_started)
        log("stopped");
    m_started = false;
    m_engine.reset();
    m_storage.close();
}

quint16 SimService::tradingPort() const
{
    return m_tradingServer.serverPort();
}

quint16 SimService::quotePort() const
{
    return m_quoteServer.serverPort();
}

// ---------------------------------------------------------------- connections

void SimService::acceptTrading()
{
    while (QTcpSocket *s = m_tradingServer.nextPendingConnection())
        adopt(s, true);
}

void SimService::acceptQuote()
{
    while (QTcpSocket *s = m_quoteServer.nextPendingConnection())
        adopt(s, false);
}

SimConnection *SimService::adopt(QTcpSocket *socket, bool trading)
{
    const QString address = LoginGuard::addressKey(socket->peerAddress());
    const char *refusal = nullptr;
    bool exempt = false;
    if (m_connections.size() >= m_config.maxConnections) {
        refusal = "connections";
    } else {
        // A quote connection from an address with sessions still waiting for theirs gets in past
        // the caps (as many as those sessions): it is the second half of a login, not a stranger.
        const LoginGuard::Server server = trading ? LoginGuard::Server::Trading : LoginGuard::Server::Quote;
        exempt = !trading && m_awaitingQuote.value(address) > m_exemptQuote.value(address);
        switch (m_guard.admit(address, server, exempt)) {
        case LoginGuard::Admission::Admitted: break;
        case LoginGuard::Admission::PerAddressCap: refusal = "per-address"; break;
        case LoginGuard::Admission::TotalCap: refusal = "unauthenticated"; break;
        case LoginGuard::Admission::Blocked: refusal = "blocked"; break;
        }
    }
    if (refusal) {
        countRefused(address, refusal);
        socket->abort();
        socket->deleteLater();
        return nullptr;
    }
    auto *c = new SimConnection(socket, trading ? SimConnection::Channel::Trading : SimConnection::Channel::Quote,
                                m_config.sendQueueBytes, this);
    c->countedUnauth = true;
    if (exempt) {
        c->exemptAdmission = true;
        ++m_exemptQuote[address];
    }
    c->log = [this](const QString &text) { log(text); };
    c->setBudget(m_config.requestsPerSecond, m_config.requestBurst);
    c->costOf = [this](SimConnection *conn, QByteArrayView bytes) { return requestCost(conn, bytes); };
    c->onThrottled = [this](SimConnection *conn) { throttled(conn); };
    m_connections << c;
    log(QStringLiteral("%1 connection from %2").arg(trading ? "trading" : "quote", c->peer()));
    c->onPacket = [this, trading](SimConnection *conn, QByteArrayView bytes) {
        try {
            if (trading)
                handleTrading(conn, bytes);
            else
                handleQuote(conn, bytes);
        } catch (const std::exception &e) {
            log(QStringLiteral("%1: packet dropped: %2").arg(conn->peer(), ct(QString::fromLocal8Bit(e.what()))));
        }
    };
    connect(c, &SimConnection::closed, this, &SimService::connectionClosed);
    // A connection that never logs in is not kept.
    if (m_config.loginTimeoutSeconds > 0) {
        QTimer::singleShot(m_config.loginTimeoutSeconds * 1000, c, [c] {
            if (!c->loggedIn && !c->loginPending)
                c->abort();
        });
    }
    return c;
}

qint64 SimService::maxQueuedBytes() const
{
    qint64 peak = m_peakQueued;
    for (const SimConnection *c : m_connections)
        peak = qMax(peak, c->peakQueued());
    return peak;
}

void SimService::connectionClosed(SimConnection *c)
{
    if (!m_connections.removeOne(c))
        return;
    if (c->cancelCheck)
        c->cancelCheck();
    if (c->cancelReply)
        c->cancelReply();
    leaveUnauthenticated(c);
    m_peakQueued = qMax(m_peakQueued, c->peakQueued());
    log(QStringLiteral("%1 connection %2 closed%3")
                .arg(c->channel() == SimConnection::Channel::Trading ? "trading" : "quote", c->peer(),
                     c->account.isEmpty() ? QString() : " (" + ct(c->account) + ")"));
    if (c->loggedIn) {
        auto it = m_sessions.find(c->account);
        if (it != m_sessions.end()) {
            if (c->channel() == SimConnection::Channel::Trading && it->trading == c) {
                // The session ends with its trading connection; its token is void from now on.
                SimConnection *q = it->quote;
                const QString account = c->account;
                setAwaitingQuote(*it, false);
                m_sessions.erase(it);
                if (q)
                    q->closeAfterFlush();
                emit accountLoggedOut(account);
            } else if (it->quote == c) {
                it->quote = nullptr;
            }
        }
    }
    c->deleteLater();
}

void SimService::sendAll(SimConnection *c, const QList<QByteArray> &packets)
{
    for (const QByteArray &p : packets)
        if (!c->send(p))
            return;
}

void SimService::refuse(SimConnection *c, const QString &word)
{
    log(QStringLiteral("login refused for %1 from %2: %3").arg(ct(c->account), c->peer(), word));
    c->loginPending = false;
    c->send(buildReplyWord(word));
    c->closeAfterFlush();
}

void SimService::leaveUnauthenticated(SimConnection *c)
{
    if (c->exemptAdmission) {
        c->exemptAdmission = false;
        auto it = m_exemptQuote.find(c->address());
        if (it != m_exemptQuote.end() && --*it <= 0)
            m_exemptQuote.erase(it);
    }
    if (!c->countedUnauth)
        return;
    c->countedUnauth = false;
    m_guard.leftUnauthenticated(c->address(), c->channel() == SimConnection::Channel::Trading ? LoginGuard::Server::Trading
                                                                                             : LoginGuard::Server::Quote);
}

void SimService::setAwaitingQuote(Session &s, bool awaiting)
{
    if (s.awaitingQuote == awaiting)
        return;
    s.awaitingQuote = awaiting;
    if (awaiting) {
        ++m_awaitingQuote[s.address];
    } else {
        auto it = m_awaitingQuote.find(s.address);
        if (it != m_awaitingQuote.end() && --*it <= 0)
            m_awaitingQuote.erase(it);
    }
}

void SimService::countRefused(const QString &address, const char *reason)
{
    ++m_refusedSinceStart;
    ++m_refusedThisSecond;
    if (m_refusedBy.size() < 1000 || m_refusedBy.contains(QLatin1String(reason) + ' ' + address))
        ++m_refusedBy[QLatin1String(reason) + ' ' + address];
}

void SimService::everySecond()
{
    if (m_refusedThisSecond > 0) {
        // One line a second, however many were refused: the largest sources first.
        QList<std::pair<int, QString>> tally;
        for (auto it = m_refusedBy.cbegin(); it != m_refusedBy.cend(); ++it)
            tally.append({it.value(), it.key()});
        std::sort(tally.begin(), tally.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QStringList parts;
        for (int k = 0; k < tally.size() && k < 3; ++k) {
            const QString reason = tally[k].second.section(' ', 0, 0);
            const QString from = tally[k].second.section(' ', 1);
            parts << QStringLiteral("%1 from %2 (%3 limit)").arg(tally[k].first).arg(from, reason);
        }
        if (tally.size() > 3)
            parts << QStringLiteral("%1 more sources").arg(tally.size() - 3);
        log(QStringLiteral("refused %1 connection(s) in the last second: %2; %3 not logged in now (limits %4 per address, %5 in all)")
                .arg(m_refusedThisSecond)
                .arg(parts.join(", "))
                .arg(m_guard.unauthenticated())
                .arg(m_config.maxUnauthPerAddress)
                .arg(m_config.maxUnauthConnections));
        m_refusedThisSecond = 0;
        m_refusedBy.clear();
    }
    // Clients whose send queue has not drained for the stall time are dropped.
    if (m_config.sendStallSeconds > 0) {
        const auto conns = m_connections;
        for (SimConnection *c : conns) {
            if (c->stalledMs() > qint64(m_config.sendStallSeconds) * 1000) {
                log(QStringLiteral("%1%2 does not read its data (%3 bytes queued, nothing taken for %4 s); dropped")
                        .arg(c->peer(), c->account.isEmpty() ? QString() : " (" + ct(c->account) + ")")
                        .arg(c->queuedBytes())
                        .arg(m_config.sendStallSeconds));
                c->abort();
            }
        }
    }
    if (++m_seconds % 60 == 0)
        m_guard.prune();
}

double SimService::requestCost(SimConnection *c, QByteArrayView bytes) const
{
    const PacketView p(bytes);
    const uint16_t code = p.size() >= 8 ? p.code() : 0;
    if (code == 1001 || code == 1002)
        return 0; // logins have their own bounds
    if (!c->loggedIn)
        return 1;
    const double heavy = m_config.heavyRequestCost;
    if (c->channel() == SimConnection::Channel::Quote) {
        if (code == 9002 || code == 9003 || code == 9004)
            return heavy;
        if (code == 9001) {
            const QString word = Big5::decode(decodeTextCommand(bytes).word);
            if (word == CommandWord::AllLastTicks || word == CommandWord::Notices || word == CommandWord::NewsHistory || word == CommandWord::Advisers)
                return 2;
        }
        return 1;
    }
    if (code == 1011)
        return m_config.passwordChangeCost;
    if (code >= 9006 && code <= 9009)
        return heavy;
    if (code == 9001) {
        const QString word = Big5::decode(decodeTextCommand(bytes).word);
        if (word.startsWith("USER") && word.endsWith("DATA"))
            return heavy;
        if (word == CommandWord::TodayProfit)
            return heavy;
    }
    return 1;
}

void SimService::throttled(SimConnection *c)
{
    // One line when a client starts to be held back, then at most one each 10 s.
    if (c->throttleLogged.isValid() && c->throttleLogged.elapsed() < 10000)
        return;
    c->throttleLogged.start();
    log(QStringLiteral("%1%2 (%3) throttled: requests over the budget of %4/s (burst %5); its requests wait, %6 waits so far")
            .arg(c->peer(), c->account.isEmpty() ? QString() : " " + ct(c->account),
                 c->channel() == SimConnection::Channel::Trading ? "trading" : "quote")
            .arg(m_config.requestsPerSecond)
            .arg(m_config.requestBurst)
            .arg(c->throttledWaits()));
}

bool SimService::unblockAddress(const QString &address)
{
    const bool was = m_guard.unblock(address);
    if (was)
        log(QStringLiteral("address %1 unblocked by the instructor").arg(ct(address)));
    return was;
}

void SimService::reportStorageError(const QString &cause)
{
    ++m_storageErrorsTotal;
    ++m_storageErrorsUnlogged;
    m_storageError = cause;
    m_storageErrorAt = QDateTime::currentDateTime();
    if (m_storageLogged.isValid() && m_storageLogged.elapsed() < 60000)
        return;
    m_storageLogged.start();
    log(QStringLiteral("storage error: %1 (%2 failed step(s) since the last report); orders and account changes are refused until it is fixed")
            .arg(LogText::clientText(cause, 300))
            .arg(m_storageErrorsUnlogged));
    m_storageErrorsUnlogged = 0;
}

QString SimService::statusText() const
{
    int unauth = 0, quoteConns = 0;
    for (const SimConnection *c : m_connections) {
        unauth += c->loggedIn ? 0 : 1;
        quoteConns += c->channel() == SimConnection::Channel::Quote ? 1 : 0;
    }
    QStringList out;
    out << QStringLiteral("clock %1 (x%2)").arg(m_clock.now().toString("yyyy-MM-dd HH:mm:ss ddd")).arg(m_clock.speed());
    out << QStringLiteral("sessions %1 of %2").arg(m_sessions.size()).arg(m_config.maxLogins);
    out << QStringLiteral("connections %1 of %2 (%3 quote); %4 not logged in (limits %5 per address, %6 in all)")
               .arg(m_connections.size())
               .arg(m_config.maxConnections)
               .arg(quoteConns)
               .arg(unauth)
               .arg(m_config.maxUnauthPerAddress)
               .arg(m_config.maxUnauthConnections);
    out << QStringLiteral("password checks: %1 running, %2 waiting (%3 workers)")
               .arg(m_checker->inProgress())
               .arg(m_checker->waiting())
               .arg(m_checker->workers());
    if (m_chartWorkers)
        out << QStringLiteral("chart and tick replies: %1 building, %2 waiting (%3 workers)")
                   .arg(m_chartWorkers->inProgress())
                   .arg(m_chartWorkers->waiting())
                   .arg(m_chartWorkers->workers());
    out << QStringLiteral("refused connections since start: %1").arg(m_refusedSinceStart);
    const QStringList blocked = m_guard.blockedAddresses();
    out << (blocked.isEmpty() ? QStringLiteral("blocked addresses: none")
                              : QStringLiteral("blocked addresses: %1 (unblock ADDRESS lifts a block)").arg(blocked.join(' ')));
    if (m_storageErrorsTotal == 0)
        out << QStringLiteral("storage: ok (%1)").arg(m_storage.filePath());
    else
        out << QStringLiteral("storage: ERROR, last at %1 (%2 failed step(s) since start): %3")
                   .arg(m_storageErrorAt.toString("yyyy-MM-dd HH:mm:ss"))
                   .arg(m_storageErrorsTotal)
                   .arg(LogText::clientText(m_storageError, 300));
    return out.join('\n');
}

// ---------------------------------------------------------------- trading server

void SimService::handleTrading(SimConnection *c, QByteArrayView bytes)
{
    const PacketView p(bytes);
    const uint16_t code = p.code();
    if (code == 1001) {
        tradingLogin(c, p);
        return;
    }
    if (!c->loggedIn)
        return; // nothing is answered before the login
    if (code == 9001) {
        const QString word = Big5::decode(decodeTextCommand(bytes).word);
        tradingWord(c, word);
        return;
    }
    if (m_chartWorkers && hasEngine() && EngineBridge::isHistoryQuery(code)) {
        // Account history only reads: a worker answers it through a read-only connection.
        // (The service outlives its workers: stop() waits for them.)
        sendReplyLater(c, [this, file = m_storage.filePath(), account = c->account, request = bytes.toByteArray()](const std::atomic_bool *) {
            QString error;
            QList<QByteArray> pages = EngineBridge::historyReply(file, account, request, &error);
            if (!error.isEmpty())
                QMetaObject::invokeMethod(this, [this, error] { reportStorageError(error); }, Qt::QueuedConnection);
            return pages;
        });
        return;
    }
    m_engine->handlePacket(c->account, p);
}

void SimService::tradingLogin(SimConnection *c, const PacketView &p)
{
    if (c->loggedIn || c->loginPending)
        return;
    if (p.size() < LoginPacketSize) {
        log(QStringLiteral("short login packet from %1 (%2 of %3 bytes)").arg(c->peer()).arg(p.size()).arg(LoginPacketSize));
        refuse(c, CommandWord::AccountError);
        return;
    }
    const LoginRequest req = decodeLogin(p.bytes());
    const QString account = trimField(req.account).toUpper();
    c->account = account;
    // Nothing else on this connection is handled until the check is done.
    c->loginPending = true;
    c->holdInput(true);
    checkPassword(c, account, SimStorage::passwordBytes(trimField(req.password)));
}

void SimService::checkPassword(SimConnection *c, const QString &account, const QByteArray &password)
{
    const QString address = c->address();
    if (m_guard.isBlocked(address)) {
        refuse(c, CommandWord::AccountError);
        return;
    }
    // After failures the check waits (on a timer, holding no thread); the wait is the same for
    // known and unknown names, so it tells nothing.
    const qint64 wait = m_guard.waitBeforeCheck(address, account);
    if (wait > 0) {
        QTimer::singleShot(int(wait), c, [this, c, account, password] { checkPassword(c, account, password); });
        return;
    }
    m_guard.checkStarted(address);
    const std::optional<QByteArray> stored = m_storage.passwordHashOf(account);
    QPointer<SimConnection> conn(c);
    const PasswordChecker::Ticket ticket = m_checker->verify(
        stored ? *stored : m_storage.dummyHash(), password,
        [this, conn, address, account, known = stored.has_value()](bool ok) {
            passwordChecked(conn, address, account, ok && known);
        });
    c->cancelCheck = [ticket] { ticket->store(true); };
}

void SimService::passwordChecked(SimConnection *c, const QString &address, const QString &account, bool ok)
{
    if (c)
        c->cancelCheck = nullptr;
    if (!ok) {
        bool blockedNow = false;
        const qint64 hold = m_guard.recordFailure(address, account, &blockedNow);
        if (blockedNow)
            log(QStringLiteral("address %1 blocked for %2 min after %3 failed logins in a row (console: unblock %1)")
                    .arg(address)
                    .arg(m_config.loginBlockMinutes)
                    .arg(m_guard.failuresOf(address)));
        if (!c)
            return;
        if (hold > 0) {
            QPointer<SimConnection> conn(c);
            QTimer::singleShot(int(hold), c, [this, conn] {
                if (conn)
                    refuse(conn, CommandWord::AccountError);
            });
        } else {
            refuse(c, CommandWord::AccountError);
        }
        return;
    }
    m_guard.recordSuccess(address, account);
    if (!c)
        return;
    if (!c->isOpen() || !m_started)
        return;
    loginAccepted(c, account);
}

void SimService::loginAccepted(SimConnection *c, const QString &account)
{
    c->loginPending = false;
    const LoginCheck check = m_storage.accountState(account, m_clock.now().date());
    if (check != LoginCheck::Ok) {
        refuse(c, loginRefusal(check));
        return;
    }
    if (m_sessions.contains(account)) {
        refuse(c, CommandWord::AccountExists);
        return;
    }
    if (m_sessions.size() >= m_config.maxLogins) {
        refuse(c, CommandWord::MaxLogins);
        return;
    }
    unsigned char raw[24];
    randombytes_buf(raw, sizeof raw);
    Session s;
    s.token = QByteArray(reinterpret_cast<const char *>(raw), sizeof raw).toHex();
    sodium_memzero(raw, sizeof raw);
    s.trading = c;
    s.address = c->address();
    auto inserted = m_sessions.insert(account, s);
    setAwaitingQuote(*inserted, true);
    c->loggedIn = true;
    leaveUnauthenticated(c);
    c->send(buildReplyWord(CommandWord::LoginSuccess, s.token));
    m_engine->recordLogin(account, c->address());
    log(QStringLiteral("%1 logged in from %2").arg(ct(account), c->peer()));
    c->holdInput(false);
    emit accountLoggedIn(account);
}

void SimService::tradingWord(SimConnection *c, const QString &word)
{
    if (word == CommandWord::ServerDateTime) {
        c->send(buildServerDateTime(m_clock.nowDays()));
    } else if (word == CommandWord::MemberData) {
        c->send(memberPacket(c->account));
    } else if (word == CommandWord::MemberAdvisers) {
        const auto row = m_storage.account(c->account);
        c->send(buildUserAdvisers(row ? row->advisers : QString()));
    } else if (word == CommandWord::ServerList) {
        c->send(serverListPacket());
    } else if (word == CommandWord::CheckVersion) {
        // answered by nothing
    } else {
        m_engine->handleTextCommand(c->account, word);
    }
}

QByteArray SimService::memberPacket(const QString &account) const
{
    const auto row = m_storage.account(account);
    MemberRecord m;
    if (row) {
        m.name = row->memberName;
        m.status = row->reportedStatus();
        m.maxOpenLots = row->maxOpenLots;
        m.totalLotLimit = row->totalLotLimit;
        m.commentaryFlag = row->commentary;
        m.adviserQuota = row->adviserQuota;
        m.accountState = row->accountState;
        m.defaultQuota = row->defaultQuota;
        const EngineBridge::MemberExtras x = m_engine->memberExtras(account);
        m.balanceCorrection = x.balanceCorrection;
        m.settlementPending = x.settlementPending ? 1 : 0;
    }
    return buildMemberRecordPacket(m);
}

QByteArray SimService::serverListPacket() const
{
    QString host = m_config.advertisedHost;
    if (host.isEmpty()) {
        const QHostAddress a = m_config.listen;
        host = (a == QHostAddress::Any || a == QHostAddress::AnyIPv4 || a == QHostAddress::AnyIPv6)
                   ? QStringLiteral("127.0.0.1")
                   : a.toString();
    }
    QuoteServerRecordWriter w;
    w.setServerNumber(1).setHost(host).setPort(int32_t(quotePort()));
    return buildCountedList(1004, w.bytes(), QuoteServerRecord::Size);
}

bool SimService::checkSessionToken(const QString &account, const QByteArray &token) const
{
    const auto it = m_sessions.constFind(account.trimmed().toUpper());
    if (it == m_sessions.cend() || it->token.size() != token.size() || token.isEmpty())
        return false;
    return sodium_memcmp(it->token.constData(), token.constData(), size_t(token.size())) == 0;
}

void SimService::sendToAccount(const QString &account, const QByteArray &packet)
{
    const auto it = m_sessions.constFind(account.trimmed().toUpper());
    if (it != m_sessions.cend() && it->trading)
        it->trading->send(packet);
}

void SimService::sendToAllTrading(const QByteArray &packet)
{
    const auto sessions = m_sessions;
    for (const Session &s : sessions)
        if (s.trading)
            s.trading->send(packet);
}

// ---------------------------------------------------------------- quote server

void SimService::handleQuote(SimConnection *c, QByteArrayView bytes)
{
    const PacketView p(bytes);
    const uint16_t code = p.code();
    if (code == 1002) {
        quoteLogin(c, p);
        return;
    }
    if (!c->loggedIn)
        return;
    switch (code) {
    case 9001:
        quoteWord(c, Big5::decode(decodeTextCommand(bytes).word));
        break;
    case 9002:
    case 9003:
    case 9004:
        sendReplyLater(c, [reply = ChartReply(*m_market, bytes, m_config.maxBarsPerReply)](const std::atomic_bool *cancel) {
            return reply.build(cancel);
        });
        break;
    default:
        break;
    }
}

void SimService::sendReplyLater(SimConnection *c, std::function<QList<QByteArray>(const std::atomic_bool *)> build)
{
    if (!m_chartWorkers) {
        sendAll(c, build(nullptr));
        return;
    }
    // The session's next request waits until this reply is out: replies keep their order, and a
    // pipelining session has one reply in the works at a time.
    c->holdInput(true);
    QPointer<SimConnection> conn(c);
    const ChartWorkers::Ticket ticket = m_chartWorkers->build(std::move(build), [conn](const QList<QByteArray> &packets) {
        if (!conn)
            return;
        conn->cancelReply = nullptr;
        sendAll(conn, packets);
        conn->holdInput(false);
    });
    c->cancelReply = [ticket] { ticket->store(true); };
}

void SimService::quoteLogin(SimConnection *c, const PacketView &p)
{
    if (c->loggedIn)
        return;
    if (p.size() < LoginPacketSize) {
        log(QStringLiteral("short quote login packet from %1 (%2 of %3 bytes)").arg(c->peer()).arg(p.size()).arg(LoginPacketSize));
        refuse(c, CommandWord::AccountError);
        return;
    }
    const LoginRequest req = decodeLogin(p.bytes());
    const QString account = trimField(req.account).toUpper();
    c->account = account;
    auto it = m_sessions.find(account);
    if (it == m_sessions.end() || !checkSessionToken(account, req.sessionToken)) {
        log(QStringLiteral("quote login refused for %1 from %2: no such session").arg(ct(account), c->peer()));
        c->send(buildReplyWord(CommandWord::AccountError));
        c->closeAfterFlush();
        return;
    }
    if (it->quote && it->quote != c)
        it->quote->closeAfterFlush(); // a new quote connection replaces the old one
    it->quote = c;
    setAwaitingQuote(*it, false);
    c->loggedIn = true;
    leaveUnauthenticated(c);
    c->send(buildReplyWord(CommandWord::LoginSuccess));
    log(QStringLiteral("%1 quote login from %2").arg(ct(account), c->peer()));
}

void SimService::quoteWord(SimConnection *c, const QString &word)
{
    const auto row = m_storage.account(c->account);
    const bool commentary = row && row->commentary;
    const QuoteReplies r = replies();
    if (word == CommandWord::ProductMaster)
        c->send(r.productMasterPacket());
    else if (word == CommandWord::ProductConfig)
        c->send(r.classParamPacket([this, c](const QString &cls) { return m_engine->closeAtClose(c->account, cls); }));
    else if (word == CommandWord::MinuteChartConfig)
        c->send(r.sessionTablePacket());
    else if (word == CommandWord::AllLastTicks)
        sendAll(c, r.snapshotPages());
    else if (word == CommandWord::Notices)
        sendAll(c, r.noticePages());
    else if (word == CommandWord::SubscribeFutures)
        c->quotes = true;
    else if (word == CommandWord::UnsubscribeFutures)
        c->quotes = false;
    else if (word == CommandWord::NewsHistory && commentary)
        sendAll(c, r.backlogPages());
    else if (word == CommandWord::SubscribeNews && commentary)
        c->news = true;
    else if (word == CommandWord::UnsubscribeNews)
        c->news = false;
    else if (word == CommandWord::Advisers && commentary)
        sendAll(c, r.adviserPages());
}

QuoteReplies SimService::replies() const
{
    return QuoteReplies(m_catalogue, *m_market, m_storage, *m_news);
}

// ---------------------------------------------------------------- pushes

void SimService::pushQuotes(const QList<int> &products)
{
    if (!m_started)
        return; // stopped: nothing to push to, and the engine is closed
    // One buffer with every changed product, written to each subscriber and flushed at once, so
    // the fan-out does not wait for the engine's work below or for the next loop iteration.
    QElapsedTimer traceTimer;
    traceTimer.start();
    QByteArray batch;
    for (int i : products)
        batch += buildRecordPush(6001, m_market->quoteRecord(i));
    // Subscribers with nothing queued get it straight from the kernel, several at a time.
    std::vector<int> fds;
    std::vector<SimConnection *> direct;
    fds.reserve(size_t(m_connections.size()));
    direct.reserve(size_t(m_connections.size()));
    const auto conns = m_connections;
    for (SimConnection *c : conns) {
        if (!c->quotes || !c->loggedIn)
            continue;
        const int fd = c->directDescriptor();
        if (fd >= 0) {
            fds.push_back(fd);
            direct.push_back(c);
        } else {
            c->send(batch); // behind its queue, or closing
        }
    }
    if (!fds.empty()) {
        std::vector<qsizetype> sent;
        m_fanOut->send(fds, batch, sent);
        for (size_t k = 0; k < direct.size(); ++k)
            direct[k]->finishDirect(batch, sent[k]);
    }
    static const bool trace = qEnvironmentVariableIsSet("QUORVEL_SIM_TRACE");
    static int traced = 0;
    if (trace && ++traced % 20 == 0)
        std::fprintf(stderr, "fan-out of %zu direct, %d products: %.2f ms\n", fds.size(), int(products.size()),
                     double(traceTimer.nsecsElapsed()) / 1e6);
    for (int i : products)
        m_engine->onQuote(m_catalogue.products[i].id);
}

void SimService::broadcastNews(const NewsItem &item)
{
    const QByteArray packet = buildRecordPush(6099, item.record());
    const auto conns = m_connections;
    for (SimConnection *c : conns)
        if (c->news && c->loggedIn)
            c->send(packet);
}

void SimService::publishCommentary()
{
    bool anyOpen = false;
    for (int i = 0; i < m_market->productCount(); ++i)
        anyOpen = anyOpen || m_market->product(i).phase == MarketPhase::Open;
    if (!anyOpen)
        return;
    const QTime t = m_clock.now().time();
    const NewsItem item = m_news->next(uint16_t(t.hour() * 100 + t.minute()), [this](const QString &f, const QString &id) {
        const int i = m_catalogue.productIndex(id);
        if (i < 0)
            return QString();
        return f == "price" ? QString::number(m_market->product(i).last) : m_catalogue.products[i].name;
    });
    broadcastNews(item);
}

void SimService::tradingDayStarted(const QString &classCode)
{
    // The commentary follows the index market's day.
    if (classCode != m_catalogue.classes.first().code)
        return;
    m_news->clear();
    const QByteArray packet = buildReplyWord(CommandWord::ClearNews);
    const auto conns = m_connections;
    for (SimConnection *c : conns)
        if (c->news && c->loggedIn)
            c->send(packet);
}

// ---------------------------------------------------------------- instructor's controls

qint64 SimService::pushNotice(const QString &text, bool urgent)
{
    if (!m_started)
        return 0;
    const QString stored = urgent && !text.startsWith('!') ? '!' + text : text;
    const double today = std::floor(m_clock.nowDays());
    const qint64 id = m_storage.addNotice(stored, today);
    if (id == 0)
        return 0;
    const QList<QByteArray> pages = replies().noticePages();
    const auto conns = m_connections;
    for (SimConnection *c : conns)
        if (c->loggedIn && c->channel() == SimConnection::Channel::Quote)
            sendAll(c, pages);
    return id;
}

bool SimService::removeNotice(qint64 id)
{
    if (!m_storage.removeNotice(id))
        return false;
    const QList<QByteArray> pages = replies().noticePages();
    const auto conns = m_connections;
    for (SimConnection *c : conns)
        if (c->loggedIn && c->channel() == SimConnection::Channel::Quote)
            sendAll(c, pages);
    return true;
}

bool SimService::kickAccount(const QString &account)
{
    const auto it = m_sessions.constFind(account.trimmed().toUpper());
    if (it == m_sessions.cend())
        return false;
    const QByteArray kick = buildReplyWord(CommandWord::Kick);
    QPointer<SimConnection> t = it->trading, q = it->quote;
    if (q) {
        q->send(kick);
        q->closeAfterFlush();
    }
    if (t) {
        t->send(kick);
        t->closeAfterFlush();
    }
    log(QStringLiteral("%1 kicked").arg(ct(account)));
    return true;
}

bool SimService::setProductFlags(const QString &productId, bool tradable, bool acceptsOrders)
{
    const int i = m_catalogue.productIndex(productId);
    if (i < 0)
        return false;
    m_catalogue.products[i].tradable = tradable ? 1 : 0;
    m_catalogue.products[i].acceptsOrders = acceptsOrders ? 1 : 0;
    // Logged-in clients see the new state at once: the product master is pushed again.
    if (m_started) {
        const QByteArray master = replies().productMasterPacket();
        const auto conns = m_connections;
        for (SimConnection *c : conns)
            if (c->loggedIn && c->channel() == SimConnection::Channel::Quote)
                c->send(master);
    }
    return true;
}

bool SimService::addProduct(const QString &classCode, const QString &productId, const QString &baseName, int monthOffset)
{
    if (!m_started)
        return false;
    if (!m_catalogue.classOf(classCode) || productId.isEmpty() || m_catalogue.productIndex(productId) >= 0)
        return false;
    return m_market->addProduct(classCode, productId, baseName, monthOffset);
}

bool SimService::removeProduct(const QString &productId)
{
    if (!m_started)
        return false;
    return m_market->removeProduct(productId);
}

bool SimService::setPrice(const QString &productId, int price)
{
    if (!m_started)
        return false;
    return m_market->setPrice(productId, price);
}

bool SimService::runSettlement()
{
    if (!m_started)
        return false;
    return m_engine->runSettlement();
}

bool SimService::settledToday() const
{
    return m_started && m_engine->settledOn(m_clock.now().date());
}

void SimService::setSettlementState(bool running)
{
    sendToAllTrading(buildSettlementState(running));
}

bool SimService::addTopUp(const QString &account, int amount, int type)
{
    if (!m_started)
        return false;
    return m_engine->addTopUp(account.trimmed().toUpper(), amount, type);
}

void SimService::pushCommentary(const QString &adviser, uint8_t category, const QString &remark)
{
    if (!m_started)
        return;
    const QTime t = m_clock.now().time();
    broadcastNews(m_news->add(adviser, category, remark, uint16_t(t.hour() * 100 + t.minute())));
}

void SimService::stepMarket()
{
    if (!m_started)
        return;
    m_market->step();
}
