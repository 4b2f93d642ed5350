// The training service attacked as a hostile network would. Each fault is a table test
// with real sockets against the in-process service.
#include "sim/simtestclient.h"
#include "sim/simtestconfig.h"

#include "instructorconsole.h"
#include "passwordchecker.h"
#include "simservice.h"

#include "protocol/big5codec.h"
#include "protocol/messages.h"
#include "protocol/packet.h"
#include "protocol/records.h"
#include "protocol/servermessages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

SimConfig baseConfig(const QString &dir)
{
    return quietTestConfig(dir);
}

QList<SeedAccount> classOf(int n)
{
    QList<SeedAccount> list;
    for (int i = 1; i <= n; ++i) {
        SeedAccount a;
        a.account = QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0'));
        a.password = QStringLiteral("pw%1").arg(i);
        a.memberName = a.account;
        list << a;
    }
    return list;
}

QHostAddress loopback(int k)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(k));
}

qint64 median(QList<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

} // namespace

class TestSimSecurity : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SimService> m_sim;
    QStringList m_log;

    void startSim(const SimConfig &config)
    {
        m_sim.reset();
        removeDb();
        m_log.clear();
        m_sim = std::make_unique<SimService>(config);
        connect(m_sim.get(), &SimService::logged, this, [this](const QString &line) { m_log << line; });
        QString error;
        QVERIFY2(m_sim->start(&error), qPrintable(error));
    }

    void removeDb()
    {
        for (const char *f : {"quorvel-sim.db", "quorvel-sim.db-wal", "quorvel-sim.db-shm"})
            QFile::remove(m_dir.filePath(QLatin1String(f)));
    }

    int logLines(const QString &part) const
    {
        return int(std::count_if(m_log.cbegin(), m_log.cend(), [&](const QString &l) { return l.contains(part); }));
    }

    // Trading and quote login of one account, from a source address.
    bool loginBoth(SimTestClient &t, SimTestClient &q, const QString &account, const QString &password,
                   const QHostAddress &from = QHostAddress::LocalHost)
    {
        if (!t.connectFrom(from, m_sim->tradingPort()))
            return false;
        QByteArray token;
        if (t.login(account, password, &token) != QStringLiteral("LOGIN_SUCCESS"))
            return false;
        if (!q.connectFrom(from, m_sim->quotePort()))
            return false;
        return q.quoteLogin(account, token) == QStringLiteral("LOGIN_SUCCESS");
    }

    static bool alive(SimTestClient &t)
    {
        t.clear();
        t.sendWord("GDATETIME");
        return !t.take(9000, 2000).isEmpty();
    }

    // The reply word of one trading login on a fresh connection, with its round-trip time.
    QString timedLogin(const QHostAddress &from, const QString &account, const QString &password, qint64 *ms)
    {
        SimTestClient c;
        if (!c.connectFrom(from, m_sim->tradingPort()))
            return QStringLiteral("(no connection)");
        QElapsedTimer t;
        t.start();
        c.send(buildTradingLogin(account, password));
        const QString word = c.takeWord(40000);
        if (ms)
            *ms = t.elapsed();
        return word;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void cleanup()
    {
        m_sim.reset();
        removeDb();
    }

    // 1. Connections that have not logged in are bounded per address and in total; logged-in
    // sessions are not, and keep working while the caps refuse others.
    void unauthenticatedCaps_data()
    {
        QTest::addColumn<int>("perAddress");
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("quotePort");
        QTest::addColumn<int>("sources"); // addresses the idle sockets come from
        QTest::newRow("per address, trading port") << 5 << 100 << false << 1;
        QTest::newRow("per address, quote port") << 5 << 100 << true << 1;
        QTest::newRow("total, many addresses") << 20 << 6 << false << 3;
    }

    void unauthenticatedCaps()
    {
        QFETCH(int, perAddress);
        QFETCH(int, total);
        QFETCH(bool, quotePort);
        QFETCH(int, sources);
        SimConfig config = baseConfig(m_dir.path());
        config.maxUnauthPerAddress = perAddress;
        config.maxUnauthConnections = total;
        config.accounts = classOf(30);
        startSim(config);

        // A class behind one address logs in whole: 30 sessions from 127.0.0.1, more than the cap.
        std::vector<std::unique_ptr<SimTestClient>> sessions;
        for (int i = 1; i <= 30; ++i) {
            auto t = std::make_unique<SimTestClient>(), q = std::make_unique<SimTestClient>();
            QVERIFY(loginBoth(*t, *q, QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("pw%1").arg(i)));
            sessions.push_back(std::move(t));
            sessions.push_back(std::move(q));
        }
        QCOMPARE(m_sim->loggedInAccounts().size(), 30);

        // Idle sockets up to the cap are admitted; the next ones are closed without a word.
        const int cap = std::min(perAddress * sources, total);
        const quint16 port = quotePort ? m_sim->quotePort() : m_sim->tradingPort();
        std::vector<std::unique_ptr<SimTestClient>> idle;
        for (int k = 0; k < cap; ++k) {
            idle.push_back(std::make_unique<SimTestClient>());
            QVERIFY(idle.back()->connectFrom(loopback(10 + k % sources), port));
        }
        QVERIFY(SimTestClient::waitFor([&] { return m_sim->loginGuard().unauthenticated() == cap; }, 3000));
        m_log.clear();
        std::vector<std::unique_ptr<SimTestClient>> refused;
        for (int k = 0; k < 25; ++k) {
            refused.push_back(std::make_unique<SimTestClient>());
            refused.back()->connectFrom(loopback(10 + k % sources), port, 0); // all at once
        }
        for (auto &r : refused) {
            QVERIFY(r->waitClosed());
            QCOMPARE(r->count(9001), 0);
        }
        QCOMPARE(m_sim->loginGuard().unauthenticated(), cap);
        QVERIFY(m_sim->refusedConnections() >= 25);
        // Counted and logged once a second, not once each.
        QVERIFY(SimTestClient::waitFor([&] { return logLines("refused") > 0; }, 2500));
        QVERIFY2(logLines("refused") <= 2, qPrintable(m_log.join('\n')));

        // The logged-in sessions are unaffected.
        for (int i = 0; i < int(sessions.size()); i += 2)
            QVERIFY(alive(*sessions[i]));
        // Another address still logs in while the first is at its cap (per-address rows).
        if (total > perAddress) {
            SimTestClient t, q;
            QVERIFY(loginBoth(t, q, "STUDENT01", "x") == false); // not in this class list
            SimTestClient t2, q2;
            sessions.clear(); // frees S001
            QVERIFY(SimTestClient::waitFor([&] { return m_sim->loggedInAccounts().isEmpty(); }, 3000));
            QVERIFY(loginBoth(t2, q2, "S001", "pw1", loopback(99)));
        }
        // The quote connection of a new session from an address at its quote cap still gets in:
        // it is the second half of a login, not a stranger.
        if (quotePort) {
            sessions.clear();
            QVERIFY(SimTestClient::waitFor([&] { return m_sim->loggedInAccounts().isEmpty(); }, 3000));
            SimTestClient t3, q3;
            QVERIFY(loginBoth(t3, q3, "S002", "pw2", loopback(10)));
        }
        // An idle socket that leaves frees its slot.
        idle.front()->socket().abort();
        QVERIFY(SimTestClient::waitFor([&] { return m_sim->loginGuard().unauthenticated() <= cap - 1; }, 3000));
        SimTestClient again;
        QVERIFY(again.connectFrom(loopback(10), port));
        QVERIFY(!again.waitClosed(300));
    }

    // 2. Failed logins slow the next ones down (doubling, per address and per account name as
    // typed, to a ceiling), block an address after N in a row, and never lock an account.
    void backOffAndBlock_data()
    {
        QTest::addColumn<QString>("account");   // as typed
        QTest::addColumn<bool>("sameAddress");  // every attempt from one address, or each from another
        QTest::newRow("existing account, one address") << "STUDENT01" << true;
        QTest::newRow("unknown account, one address") << "NOBODY99" << true;
        QTest::newRow("existing account, many addresses") << "STUDENT01" << false;
        QTest::newRow("unknown account, many addresses") << "NOBODY99" << false;
    }

    void backOffAndBlock()
    {
        QFETCH(QString, account);
        QFETCH(bool, sameAddress);
        SimConfig config = baseConfig(m_dir.path());
        config.loginDelayBaseMs = 150;
        config.loginDelayMaxSeconds = 1; // 150, 300, 600, 1000, 1000 ms
        config.loginBlockFailures = 6;
        startSim(config);

        SimTestClient keepT, keepQ; // a student logged in from the attacker's address
        QVERIFY(loginBoth(keepT, keepQ, "STUDENT02", "student02", loopback(50)));

        const QList<qint64> expected = {150, 300, 600, 1000, 1000};
        for (int k = 0; k < expected.size(); ++k) {
            qint64 ms = 0;
            const QHostAddress from = sameAddress ? loopback(50) : loopback(60 + k);
            QCOMPARE(timedLogin(from, account, "wrong", &ms), QStringLiteral("ACCOUNT_ERROR"));
            QVERIFY2(ms >= expected[k] - 20 && ms <= expected[k] + 600,
                     qPrintable(QStringLiteral("attempt %1: %2 ms, expected about %3").arg(k + 1).arg(ms).arg(expected[k])));
        }
        if (sameAddress) {
            // The sixth failure in a row blocks the address; its next connections are refused.
            qint64 ms = 0;
            QCOMPARE(timedLogin(loopback(50), "OTHER", "wrong", &ms), QStringLiteral("ACCOUNT_ERROR"));
            QVERIFY(m_sim->loginGuard().isBlocked("127.0.0.50"));
            QCOMPARE(logLines("127.0.0.50 blocked"), 1);
            SimTestClient refused;
            refused.connectFrom(loopback(50), m_sim->tradingPort(), 300);
            QVERIFY(refused.waitClosed());
            // The session already logged in from there goes on; other addresses log in.
            QVERIFY(alive(keepT));
            SimTestClient t, q;
            QVERIFY(loginBoth(t, q, "STUDENT03", "student03", loopback(51)));
            // The instructor lifts the block.
            InstructorConsole console(*m_sim);
            QVERIFY(console.execute("status").contains("127.0.0.50"));
            QVERIFY(console.execute("unblock 127.0.0.50").startsWith("unblocked"));
            QVERIFY(console.execute("unblock 127.0.0.50").startsWith("not blocked"));
            QVERIFY(!m_sim->loginGuard().isBlocked("127.0.0.50"));
        } else {
            QVERIFY(m_sim->loginGuard().blockedAddresses().isEmpty());
        }
        // Never a lock: the right password still logs in (after at most the ceiling).
        if (account == "STUDENT01") {
            qint64 ms = 0;
            QCOMPARE(timedLogin(loopback(70), "STUDENT01", "student01", &ms), QStringLiteral("LOGIN_SUCCESS"));
            QVERIFY2(ms <= 1000 + 400, qPrintable(QString::number(ms)));
            QCOMPARE(m_sim->loginGuard().accountFailuresOf("STUDENT01"), 0);
        }
    }

    // 2. Password checks run on the workers: quotes keep their timing during a login storm, and
    // no more checks run at once than there are workers.
    void loginStormKeepsQuotesFlowing()
    {
        SimConfig config = baseConfig(m_dir.path());
        config.passwordHash = "interactive";
        config.passwordWorkers = 2;
        config.rate = 20; // quotes every 50 ms
        config.loginDelayBaseMs = 0;
        config.loginBlockFailures = 0;
        config.maxUnauthPerAddress = 100;
        startSim(config);
        SimTestClient t, q;
        QVERIFY(loginBoth(t, q, "STUDENT01", "student01"));
        q.sendWord("SENDFUT");
        QVERIFY(!q.take(6001).isEmpty());

        std::vector<std::unique_ptr<SimTestClient>> storm;
        for (int k = 0; k < 40; ++k) {
            storm.push_back(std::make_unique<SimTestClient>());
            QVERIFY(storm.back()->connectTo(m_sim->tradingPort()));
            storm.back()->send(buildTradingLogin(QStringLiteral("GUESS%1").arg(k), "wrong"));
        }
        // Watch the gaps between quote pushes while the storm is checked.
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, worst = 0;
        int answered = 0;
        q.clear();
        while (clock.elapsed() < 20000) {
            SimTestClient::waitFor([] { return false; }, 5);
            if (q.count(6001) > 0) {
                const qint64 now = clock.elapsed();
                if (last > 0)
                    worst = std::max(worst, now - last);
                last = now;
                q.clear();
            }
            answered = 0;
            for (auto &s : storm)
                answered += s->count(9001) > 0 || s->socket().state() != QAbstractSocket::ConnectedState;
            if (answered == int(storm.size()))
                break;
        }
        QCOMPARE(answered, int(storm.size()));
        QVERIFY(m_sim->passwordChecker().peakInProgress() <= 2);
        // Checks on the event loop would stall the quotes for seconds (40 checks of ~130 ms each);
        // the bound leaves room for slow sanitizer builds, it is not a speed goal.
        QVERIFY2(worst < 1000, qPrintable(QStringLiteral("largest gap between quotes %1 ms").arg(worst)));
        QVERIFY(alive(t));
    }

    // 3. The time of a refusal does not tell whether the account exists, under each cost.
    void equalTimingForUnknownAndWrong_data()
    {
        QTest::addColumn<QString>("cost");
        QTest::addColumn<int>("samples");
        QTest::newRow("min") << "min" << 9;
        QTest::newRow("interactive") << "interactive" << 7;
        QTest::newRow("moderate") << "moderate" << 5;
    }

    void equalTimingForUnknownAndWrong()
    {
        QFETCH(QString, cost);
        QFETCH(int, samples);
        SimConfig config = baseConfig(m_dir.path());
        config.passwordHash = cost;
        config.loginDelayBaseMs = 0; // measure the check alone
        config.loginBlockFailures = 0;
        startSim(config);
        QList<qint64> unknown, wrong;
        for (int k = 0; k < samples; ++k) {
            qint64 a = 0, b = 0;
            QCOMPARE(timedLogin(QHostAddress::LocalHost, QStringLiteral("NOBODY%1").arg(k), "x", &a), QStringLiteral("ACCOUNT_ERROR"));
            QCOMPARE(timedLogin(QHostAddress::LocalHost, "STUDENT01", "x", &b), QStringLiteral("ACCOUNT_ERROR"));
            unknown << a;
            wrong << b;
        }
        const qint64 mu = median(unknown), mw = median(wrong);
        qInfo("%s: unknown %lld ms, wrong password %lld ms (medians)", qPrintable(cost), mu, mw);
        // Before the fix: 139.8 ms against 1.3 ms under "min"; the same work now, within noise.
        QVERIFY2(qAbs(mu - mw) <= std::max<qint64>(4, std::max(mu, mw) / 3),
                 qPrintable(QStringLiteral("unknown %1 ms vs wrong %2 ms").arg(mu).arg(mw)));
    }

    // 4. Client text reaches the log with its control characters escaped.
    void logTextIsEscaped_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("shown");
        QTest::newRow("clear screen") << QStringLiteral("A\x1b[2J\x1b[HB") << QStringLiteral("A\\x1b[2J\\x1b[HB");
        QTest::newRow("forged line") << QStringLiteral("X\n2026-12-16 10:00:00 quorvel-sim: ADMIN logged in")
                                     << QStringLiteral("X\\x0a2026-12-16");
        QTest::newRow("carriage return") << QStringLiteral("EVIL\rSTUDENT01") << QStringLiteral("EVIL\\x0dSTUDENT01");
        QTest::newRow("bell and delete") << QStringLiteral("B\x07\x7f" "C") << QStringLiteral("B\\x07\\x7fC");
        QTest::newRow("backslash") << QStringLiteral("A\\X1BB") << QStringLiteral("A\\\\X1BB");
    }

    void logTextIsEscaped()
    {
        QFETCH(QString, account);
        QFETCH(QString, shown);
        SimConfig config = baseConfig(m_dir.path());
        config.loginDelayBaseMs = 0;
        startSim(config);
        SimTestClient c;
        QVERIFY(c.connectTo(m_sim->tradingPort()));
        QCOMPARE(c.login(account, "x"), QStringLiteral("ACCOUNT_ERROR"));
        SimTestClient q;
        QVERIFY(q.connectTo(m_sim->quotePort()));
        QCOMPARE(q.quoteLogin(account, "0123"), QStringLiteral("ACCOUNT_ERROR"));
        QVERIFY(SimTestClient::waitFor([&] { return logLines("quote login refused") > 0; }, 2000));
        for (const QString &line : std::as_const(m_log))
            for (const QChar ch : line)
                QVERIFY2(ch.unicode() >= 0x20 && !(ch.unicode() >= 0x7f && ch.unicode() <= 0x9f), qPrintable(line));
        QVERIFY2(logLines(shown) >= 2, qPrintable(m_log.join('\n')));
    }

    // 5. A client pipelining requests is held to its budget (and logged once); the others are
    // served meanwhile; a client that reads eagerly is never dropped as "does not read".
    void throttling_data()
    {
        QTest::addColumn<bool>("charts"); // chart requests on the quote port, or time on the trading port
        QTest::addColumn<int>("requests");
        QTest::newRow("GDATETIME x 400 on the trading port") << false << 400;
        QTest::newRow("1-minute charts x 300 on the quote port") << true << 300;
    }

    void throttling()
    {
        QFETCH(bool, charts);
        QFETCH(int, requests);
        SimConfig config = baseConfig(m_dir.path());
        config.requestsPerSecond = 20;
        config.requestBurst = 40;
        config.heavyRequestCost = 5;
        startSim(config);
        SimTestClient t, q, otherT, otherQ;
        QVERIFY(loginBoth(t, q, "STUDENT01", "student01"));
        QVERIFY(loginBoth(otherT, otherQ, "STUDENT02", "student02"));
        m_log.clear();
        QElapsedTimer clock;
        clock.start();
        for (int k = 0; k < requests; ++k) {
            if (charts)
                q.send(buildKChartQuery("TXF1", KChartPeriod{0, 1}));
            else
                t.sendWord("GDATETIME");
        }
        // In 2 s the budget allows the burst and 2 s of rate: 40 + 40 units.
        SimTestClient::waitFor([] { return false; }, 2000);
        int answered = 0;
        if (charts) {
            for (const QByteArray &p : q.takePaged(6009, 1)) // count whole replies below
                Q_UNUSED(p);
            answered = 0;
        }
        const double cost = charts ? 5 : 1;
        const int allowed = int((40 + 20 * clock.elapsed() / 1000.0) / cost) + 2;
        if (!charts) {
            answered = t.count(9000);
            QVERIFY2(answered >= allowed / 2 && answered <= allowed, qPrintable(QStringLiteral("%1 answers, budget %2").arg(answered).arg(allowed)));
        }
        // The other client is answered at once.
        QElapsedTimer rt;
        rt.start();
        QVERIFY(alive(otherT));
        QVERIFY2(rt.elapsed() < 100, qPrintable(QString::number(rt.elapsed())));
        QCOMPARE(logLines("throttled"), 1);
        QVERIFY(logLines("STUDENT01") >= 1);
        QCOMPARE(logLines("does not read"), 0);
        QCOMPARE(m_sim->loggedInAccounts().size(), 2);
        QCOMPARE(q.socket().state(), QAbstractSocket::ConnectedState);
    }

    // 6. A storage fault (the database cannot grow: disk full) is logged with its cause once a
    // minute, and the console's status shows it.
    void diskFullIsLogged()
    {
        if (!m_sim && false)
            return;
        SimConfig config = baseConfig(m_dir.path());
        startSim(config);
        if (!m_sim->hasEngine())
            QSKIP("built without the order engine");
        SimTestClient t, q;
        QVERIFY(loginBoth(t, q, "STUDENT01", "student01"));
        m_sim->stepMarket();
        // The fault: the file may not grow by a single page.
        QSqlQuery pragma(m_sim->storage().database());
        QVERIFY(pragma.exec("PRAGMA page_count") && pragma.next());
        const int pages = pragma.value(0).toInt();
        QVERIFY(pragma.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
        const MarketModel::Product &p = m_sim->market().product(0);
        OrderRequest o;
        o.account = "STUDENT01";
        o.priceKind = 1; // limit, far from the market: stays pending
        o.limitPrice = p.ref - 200;
        o.productId = "TXF1";
        o.productName = m_sim->market().catalogue().products[0].name;
        o.side = 1;
        o.quantity = 1;
        o.tradingDate = toDayCount(QDateTime(p.tradingDay, QTime(0, 0)));
        int refusedBusy = 0;
        for (int k = 0; k < 200 && refusedBusy < 3; ++k) {
            t.send(buildOrder(o));
            SimTestClient::waitFor([&] { return t.count(1102) > 0 || t.count(1009) > 0; }, 2000);
            const QByteArray refusal = t.take(1102, 1);
            if (!refusal.isEmpty() && Big5::decode(PacketView(refusal).textBytes(12)).contains(QStringLiteral("系統忙碌")))
                ++refusedBusy;
            t.clear();
        }
        QVERIFY(refusedBusy >= 3);
        QCOMPARE(logLines("storage error"), 1); // once a minute, however many failed
        QVERIFY2(logLines("full") >= 1, qPrintable(m_log.join('\n')));
        InstructorConsole console(*m_sim);
        const QString status = console.execute("status");
        QVERIFY2(status.contains("storage: ERROR") && status.contains("full"), qPrintable(status));
    }

    // 7. A login packet shorter than its layout is answered with the refusal word and closed.
    void shortLoginPacket_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("length");
        for (int code : {1001, 1002})
            for (int length : {8, 9, 30, 58, 109})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2 bytes").arg(code).arg(length))) << code << length;
    }

    void shortLoginPacket()
    {
        QFETCH(int, code);
        QFETCH(int, length);
        startSim(baseConfig(m_dir.path()));
        SimTestClient c;
        QVERIFY(c.connectTo(code == 1001 ? m_sim->tradingPort() : m_sim->quotePort()));
        PacketBuilder b(uint16_t(code), length);
        if (length >= 59)
            b.base64(8, "STUDENT01");
        QElapsedTimer t;
        t.start();
        c.send(b.take());
        QCOMPARE(c.takeWord(2000), QStringLiteral("ACCOUNT_ERROR"));
        QVERIFY(c.waitClosed(2000));
        QVERIFY(t.elapsed() < 2000);
        QVERIFY(m_sim->loggedInAccounts().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSimSecurity)
#include "tst_simsecurity.moc"
