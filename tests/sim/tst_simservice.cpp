#include "sim/simtestclient.h"

#include "instructorconsole.h"
#include "simservice.h"

#include "protocol/big5codec.h"
#include "protocol/messages.h"
#include "protocol/packet.h"
#include "protocol/records.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

SimConfig testConfig(const QString &dir)
{
    SimConfig c;
    c.dataDir = dir;
    c.tradingPort = 0;
    c.quotePort = 0;
    c.rate = 0;             // the tests step the market themselves
    c.commentarySeconds = 0;
    c.seed = 4242;
    c.logToStderr = false;
    c.clockStart = "2026-12-16 10:00"; // a Wednesday, index market open
    return c;
}

struct PagedInfo
{
    int total = 0;
    int page = 0;
    int count = 0;
    int entriesAt = 0;
};

PagedInfo pagedInfo(const QByteArray &p)
{
    const PacketView v(p);
    switch (v.code()) {
    case 6004: return {v.i32(12), v.i32(16), v.u16(20), 22};
    case 6007:
    case 6009: return {v.i32(19), v.i32(23), v.u16(27), 29};
    default: return {v.i32(8), v.i32(12), v.u16(16), 18};
    }
}

} // namespace

class TestSimService : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SimService> m_sim;

    void startSim(const SimConfig &config)
    {
        m_sim = std::make_unique<SimService>(config);
        QString error;
        QVERIFY2(m_sim->start(&error), qPrintable(error));
    }

    // A trading and a quote connection of one logged-in account.
    void loginBoth(SimTestClient &trading, SimTestClient &quote, const QString &account, const QString &password)
    {
        QVERIFY(trading.connectTo(m_sim->tradingPort()));
        QByteArray token;
        QCOMPARE(trading.login(account, password, &token), QStringLiteral("LOGIN_SUCCESS"));
        QVERIFY(quote.connectTo(m_sim->quotePort()));
        QCOMPARE(quote.quoteLogin(account, token), QStringLiteral("LOGIN_SUCCESS"));
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        startSim(testConfig(m_dir.path()));
    }

    void cleanup()
    {
        m_sim.reset();
        // Each test gets a fresh database.
        QFile::remove(m_dir.filePath("quorvel-sim.db"));
        QFile::remove(m_dir.filePath("quorvel-sim.db-wal"));
        QFile::remove(m_dir.filePath("quorvel-sim.db-shm"));
    }

    void loginRefusals_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("word");
        QTest::newRow("wrong password") << "STUDENT01" << "student02" << "ACCOUNT_ERROR";
        QTest::newRow("unknown account") << "NOBODY" << "x" << "ACCOUNT_ERROR";
        QTest::newRow("empty password") << "STUDENT01" << "" << "ACCOUNT_ERROR";
        QTest::newRow("disabled") << "DISABLED01" << "disabled01" << "ACC_NON_USE";
        QTest::newRow("not yet active") << "FUTURE01" << "future01" << "ACC_NON_STAR";
        QTest::newRow("expired") << "EXPIRED01" << "expired01" << "ACC_ENDDATE";
        // A refused account is refused with its right password only; a wrong one says nothing more.
        QTest::newRow("disabled, wrong password") << "DISABLED01" << "nope" << "ACCOUNT_ERROR";
    }

    void loginRefusals()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, word);
        SimTestClient c;
        QVERIFY(c.connectTo(m_sim->tradingPort()));
        QCOMPARE(c.login(account, password), word);
        // The server closes a refused connection and answers nothing on it.
        QVERIFY(c.waitClosed());
        QVERIFY(m_sim->loggedInAccounts().isEmpty());
    }

    void loginSuccessAndMemberData()
    {
        SimTestClient c;
        QVERIFY(c.connectTo(m_sim->tradingPort()));
        // Requests before the login are dropped.
        c.sendWord("GDATETIME");
        c.sendWord("USERDATA");
        QVERIFY(!c.receivedWithin(9000, 200));
        QCOMPARE(c.count(1006), 0);

        QByteArray token;
        // The client sends account and password in upper case; both compare without case.
        QCOMPARE(c.login("student01", "STUDENT01", &token), QStringLiteral("LOGIN_SUCCESS"));
        QCOMPARE(token.size(), 48); // 24 random bytes, hex
        QCOMPARE(m_sim->loggedInAccounts(), QStringList{"STUDENT01"});

        c.sendWord("GDATETIME");
        const QByteArray dt = c.take(9000);
        QVERIFY(!dt.isEmpty());
        QVERIFY(qAbs(PacketView(dt).f64(8) - m_sim->clock().nowDays()) < 5.0 / 86400);

        c.sendWord("USERDATA");
        const QByteArray member = c.take(1006);
        QVERIFY(!member.isEmpty());
        const MemberRecord m = decodeMemberRecord(member);
        QCOMPARE(m.name, QStringLiteral("王小明"));
        QCOMPARE(m.status, uint8_t(1));
        QVERIFY(m.commentaryFlag != 0);

        c.sendWord("STKSERVERLIST");
        const QByteArray list = c.take(1004);
        QVERIFY(!list.isEmpty());
        const PacketView lv(list);
        QCOMPARE(lv.u16(8), uint16_t(1));
        const QuoteServerRecord server(lv.slice(10, QuoteServerRecord::Size));
        QCOMPARE(server.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(server.port(), int32_t(m_sim->quotePort()));

        c.sendWord("USER_ANALYZER");
        QVERIFY(!c.take(6103).isEmpty());
        // CHECKVERSION has no answer; the connection keeps working after it.
        c.sendWord("CHECKVERSION");
        c.sendWord("GDATETIME");
        QVERIFY(!c.take(9000).isEmpty());
        QCOMPARE(c.count(9001), 0);
    }

    void secondLoginAndServerFull()
    {
        SimTestClient first;
        QVERIFY(first.connectTo(m_sim->tradingPort()));
        QByteArray token1;
        QCOMPARE(first.login("STUDENT01", "student01", &token1), QStringLiteral("LOGIN_SUCCESS"));

        SimTestClient again;
        QVERIFY(again.connectTo(m_sim->tradingPort()));
        QCOMPARE(again.login("STUDENT01", "student01"), QStringLiteral("ACCOUNT_EXIST"));
        QVERIFY(again.waitClosed());
        // The first session is untouched.
        first.sendWord("GDATETIME");
        QVERIFY(!first.take(9000).isEmpty());

        // Once the first session ends the account can log in again, with a new token.
        first.socket().disconnectFromHost();
        QVERIFY(SimTestClient::waitFor([this] { return m_sim->loggedInAccounts().isEmpty(); }, 3000));
        SimTestClient third;
        QVERIFY(third.connectTo(m_sim->tradingPort()));
        QByteArray token2;
        QCOMPARE(third.login("STUDENT01", "student01", &token2), QStringLiteral("LOGIN_SUCCESS"));
        QVERIFY(token1 != token2);
    }

    void maxLogined()
    {
        SimConfig config = testConfig(m_dir.path());
        config.maxLogins = 1;
        startSim(config);
        SimTestClient a, b;
        QVERIFY(a.connectTo(m_sim->tradingPort()));
        QCOMPARE(a.login("STUDENT01", "student01"), QStringLiteral("LOGIN_SUCCESS"));
        QVERIFY(b.connectTo(m_sim->tradingPort()));
        QCOMPARE(b.login("STUDENT02", "student02"), QStringLiteral("MAX_LOGINED"));
        QVERIFY(b.waitClosed());
    }

    void quoteLoginNeedsCurrentToken_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<int>("tokenKind"); // 0 right, 1 altered, 2 empty, 3 other account's, 4 ended session
        QTest::addColumn<bool>("accepted");
        QTest::newRow("current token") << "STUDENT01" << 0 << true;
        QTest::newRow("account in lower case") << "student01" << 0 << true;
        QTest::newRow("altered token") << "STUDENT01" << 1 << false;
        QTest::newRow("empty token") << "STUDENT01" << 2 << false;
        QTest::newRow("token of another account") << "STUDENT01" << 3 << false;
        QTest::newRow("token of an ended session") << "STUDENT01" << 4 << false;
        QTest::newRow("account without a session") << "STUDENT03" << 0 << false;
    }

    void quoteLoginNeedsCurrentToken()
    {
        QFETCH(QString, account);
        QFETCH(int, tokenKind);
        QFETCH(bool, accepted);

        SimTestClient t1, t2;
        QVERIFY(t1.connectTo(m_sim->tradingPort()));
        QByteArray token;
        QCOMPARE(t1.login("STUDENT01", "student01", &token), QStringLiteral("LOGIN_SUCCESS"));
        QVERIFY(t2.connectTo(m_sim->tradingPort()));
        QByteArray otherToken;
        QCOMPARE(t2.login("STUDENT02", "student02", &otherToken), QStringLiteral("LOGIN_SUCCESS"));

        QByteArray sent = token;
        if (tokenKind == 1)
            sent[5] = sent[5] == 'a' ? 'b' : 'a';
        else if (tokenKind == 2)
            sent.clear();
        else if (tokenKind == 3)
            sent = otherToken;
        else if (tokenKind == 4) {
            t1.socket().disconnectFromHost();
            QVERIFY(SimTestClient::waitFor([this] { return !m_sim->loggedInAccounts().contains("STUDENT01"); }, 3000));
            SimTestClient t3;
            QVERIFY(t3.connectTo(m_sim->tradingPort()));
            QCOMPARE(t3.login("STUDENT01", "student01"), QStringLiteral("LOGIN_SUCCESS"));
            SimTestClient q;
            QVERIFY(q.connectTo(m_sim->quotePort()));
            QVERIFY(q.quoteLogin("STUDENT01", token) != QStringLiteral("LOGIN_SUCCESS"));
            QVERIFY(q.waitClosed());
            return;
        }

        SimTestClient q;
        QVERIFY(q.connectTo(m_sim->quotePort()));
        // Nothing is answered before the quote login.
        q.sendWord("STKPRODUCT");
        QVERIFY(!q.receivedWithin(5001, 150));
        const QString word = q.quoteLogin(account, sent);
        if (accepted) {
            QCOMPARE(word, QStringLiteral("LOGIN_SUCCESS"));
            q.sendWord("STKPRODUCT");
            QVERIFY(!q.take(5001).isEmpty());
        } else {
            QVERIFY(word != QStringLiteral("LOGIN_SUCCESS"));
            QVERIFY(q.waitClosed());
        }
    }

    void quoteDownloadsAndLiveQuotes()
    {
        SimTestClient t, q;
        loginBoth(t, q, "STUDENT01", "student01");
        const int products = m_sim->market().productCount();
        QVERIFY(products >= 8 && products <= 12);

        q.sendWord("STKPRODUCT");
        const QByteArray master = q.take(5001);
        QVERIFY(!master.isEmpty());
        const PacketView mv(master);
        QCOMPARE(int(mv.u16(8)), products);
        QStringList ids;
        for (int i = 0; i < products; ++i) {
            const ProductMasterRecord r(mv.slice(10 + i * ProductMasterRecord::Size, ProductMasterRecord::Size));
            ids << r.productId();
            QVERIFY(!r.productName().isEmpty());
            QVERIFY(r.shownOpen1() > 0 && r.period1Start() > 0);
            QVERIFY(r.lastTradingDate() >= std::floor(m_sim->clock().nowDays()));
            QCOMPARE(r.tradable(), uint8_t(1));
        }

        q.sendWord("STKPRODUCTCONF");
        const QByteArray conf = q.take(5006);
        QVERIFY(!conf.isEmpty());
        const int classes = PacketView(conf).u16(8);
        QVERIFY(classes >= 4 && classes <= 6);
        for (int k = 0; k < classes; ++k) {
            const ClassParamRecord c(PacketView(conf).slice(10 + k * ClassParamRecord::Size, ClassParamRecord::Size));
            QVERIFY(c.pointValue() > 0);
            QVERIFY(c.noNewBandPercent() > 0 || c.noNewBandPoints() > 0);
        }

        q.sendWord("GETMINCHARTSYS");
        const QByteArray sessions = q.take(5021);
        QCOMPARE(int(PacketView(sessions).u16(8)), classes);

        q.sendWord("ALLSTKLASTTICK");
        const QList<QByteArray> snap = q.takePaged(6002);
        QVERIFY(!snap.isEmpty());
        QStringList quoted;
        for (const QByteArray &page : snap) {
            const PagedInfo pi = pagedInfo(page);
            for (int k = 0; k < pi.count; ++k)
                quoted << QuoteRecord(PacketView(page).slice(pi.entriesAt + k * QuoteRecord::Size, QuoteRecord::Size)).productId();
        }
        QCOMPARE(quoted, ids);

        // Nothing is pushed before SENDFUT.
        m_sim->stepMarket();
        QVERIFY(!q.receivedWithin(6001, 150));
        q.sendWord("SENDFUT");
        QVERIFY(SimTestClient::waitFor([&] {
            m_sim->stepMarket();
            return q.count(6001) >= 3;
        }, 3000));
        const QByteArray push = q.take(6001);
        const QuoteRecord r(PacketView(push).slice(8, QuoteRecord::Size));
        QVERIFY(ids.contains(r.productId()));
        QVERIFY(r.last() > 0);
        QCOMPARE(r.marketState(), uint8_t(0));
        QVERIFY(r.bid() < r.ask());
        for (int k = 1; k < 5; ++k) {
            QVERIFY(r.bidPrice(k) < r.bidPrice(k - 1));
            QVERIFY(r.askPrice(k) > r.askPrice(k - 1));
        }
    }

    // A reply bigger than one packet comes in pages that each fit, numbered 1..n with total n.
    void pagingOfLargeReplies_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("minutes");
        QTest::newRow("1 minute") << 0 << 1;
        QTest::newRow("5 minutes") << 0 << 5;
        QTest::newRow("10 minutes") << 0 << 10;
        QTest::newRow("15 minutes") << 0 << 15;
        QTest::newRow("30 minutes") << 0 << 30;
        QTest::newRow("60 minutes") << 0 << 60;
        QTest::newRow("day") << 1 << 0;
        QTest::newRow("week") << 2 << 0;
        QTest::newRow("month") << 3 << 0;
    }

    void pagingOfLargeReplies()
    {
        QFETCH(int, kind);
        QFETCH(int, minutes);
        SimTestClient t, q;
        loginBoth(t, q, "STUDENT01", "student01");
        q.send(buildKChartQuery("TXF1", KChartPeriod{uint8_t(kind), minutes}));
        const QList<QByteArray> pages = q.takePaged(6009, 10000);
        QVERIFY(!pages.isEmpty());
        int bars = 0;
        double lastTime = 0;
        for (int k = 0; k < pages.size(); ++k) {
            const QByteArray &p = pages[k];
            QVERIFY(p.size() <= MaxPacketSize);
            const PagedInfo pi = pagedInfo(p);
            QCOMPARE(PacketView(p).str(8, 10), QStringLiteral("TXF1"));
            QCOMPARE(p.size(), pi.entriesAt + pi.count * KBarRecord::Size);
            if (pages.size() == 1) {
                QCOMPARE(pi.total, 0);
            } else {
                QCOMPARE(pi.total, int(pages.size()));
                QCOMPARE(pi.page, k + 1);
            }
            for (int b = 0; b < pi.count; ++b) {
                const KBarRecord r(PacketView(p).slice(pi.entriesAt + b * KBarRecord::Size, KBarRecord::Size));
                QVERIFY(r.time() > lastTime);
                lastTime = r.time();
                QVERIFY(r.low() <= r.open() && r.open() <= r.high());
                QVERIFY(r.low() <= r.close() && r.close() <= r.high());
            }
            bars += pi.count;
        }
        // Enough history for a chart in every period.
        QVERIFY2(bars >= 300, qPrintable(QString::number(bars)));
        QVERIFY(bars <= m_sim->config().maxBarsPerReply);
        if (kind == 0 && minutes == 1)
            QVERIFY(pages.size() > 1);
    }

    void minuteAndTickHistory()
    {
        SimTestClient t, q;
        loginBoth(t, q, "STUDENT01", "student01");
        for (int k = 0; k < 20; ++k)
            m_sim->stepMarket();
        const MarketModel::Product &p = m_sim->market().product(0);
        const double tradingDate = toDayCount(QDateTime(p.tradingDay, QTime(0, 0)));
        q.send(buildMinuteQuery("TXF1", tradingDate));
        const QList<QByteArray> minutes = q.takePaged(6007);
        QVERIFY(!minutes.isEmpty());
        int n = 0;
        for (const QByteArray &page : minutes)
            n += pagedInfo(page).count;
        // From the night session's start until 10:00 of the day session.
        QVERIFY2(n > 300, qPrintable(QString::number(n)));

        // Today's ticks from 09:30, and ticks of an earlier day replayed from its minutes.
        const double today = std::floor(m_sim->clock().nowDays());
        q.send(buildHistoryTickQuery("TXF1", today, timeOfDayFraction(9, 30)));
        const QList<QByteArray> ticks = q.takePaged(6004);
        QVERIFY(!ticks.isEmpty());
        const PacketView tv(ticks.first());
        QCOMPARE(tv.i32(8), p.ref);
        QVERIFY(pagedInfo(ticks.first()).count >= 30);
        const HistoryTickRecord first(tv.slice(22, HistoryTickRecord::Size));
        QVERIFY(first.time() >= today + 9.5 / 24 - 1e-9);

        q.send(buildHistoryTickQuery("TXF1", today - 1, timeOfDayFraction(9, 0)));
        const QList<QByteArray> older = q.takePaged(6004);
        QVERIFY(!older.isEmpty());
        QVERIFY(pagedInfo(older.first()).count > 100);

        // An unknown product gets an empty, complete reply.
        q.send(buildHistoryTickQuery("NOPE", today, 0));
        const QList<QByteArray> none = q.takePaged(6004);
        QCOMPARE(none.size(), 1);
        QCOMPARE(pagedInfo(none.first()).count, 0);
        QCOMPARE(pagedInfo(none.first()).total, 0);
    }

    void noticesAndCommentary()
    {
        SimTestClient t, q;
        loginBoth(t, q, "STUDENT01", "student01");
        q.sendWord("GSYSNOTE");
        const QList<QByteArray> notes = q.takePaged(6200);
        QVERIFY(!notes.isEmpty());
        const int before = pagedInfo(notes.first()).count;
        QVERIFY(before >= 1);

        m_sim->pushNotice("今日提早收盤", true);
        const QList<QByteArray> pushed = q.takePaged(6200);
        QVERIFY(!pushed.isEmpty());
        const PagedInfo pi = pagedInfo(pushed.first());
        QCOMPARE(pi.count, before + 1);
        const NoticeRecord last(PacketView(pushed.first()).slice(pi.entriesAt + (pi.count - 1) * NoticeRecord::Size,
                                                                  NoticeRecord::Size));
        QCOMPARE(last.text(), QStringLiteral("!今日提早收盤"));

        q.sendWord("ANALYZER");
        const QList<QByteArray> advisers = q.takePaged(6102);
        QVERIFY(!advisers.isEmpty());
        QVERIFY(pagedInfo(advisers.first()).count >= 3);

        q.sendWord("SENDHNEWS");
        QVERIFY(!q.takePaged(6100).isEmpty());
        q.sendWord("SENDNEWS");
        SimTestClient::waitFor([] { return false; }, 100);
        m_sim->pushCommentary("林老師", 3, "多單續抱");
        const QByteArray live = q.take(6099);
        QVERIFY(!live.isEmpty());
        const NewsRecord item(PacketView(live).slice(8, NewsRecord::Size));
        QCOMPARE(item.adviser(), QStringLiteral("林老師"));
        QCOMPARE(item.remark(), QStringLiteral("多單續抱"));
    }

    void commentaryOnlyWithPermission()
    {
        SimTestClient t, q;
        loginBoth(t, q, "STUDENT03", "student03");
        q.sendWord("SENDHNEWS");
        q.sendWord("ANALYZER");
        q.sendWord("SENDNEWS");
        SimTestClient::waitFor([] { return false; }, 100);
        m_sim->pushCommentary("林老師", 3, "x");
        QVERIFY(!q.receivedWithin(6099, 200));
        QCOMPARE(q.count(6100), 0);
        QCOMPARE(q.count(6102), 0);
    }

    void kickEndsBothChannels()
    {
        SimTestClient t, q;
        loginBoth(t, q, "STUDENT01", "student01");
        QVERIFY(m_sim->kickAccount("STUDENT01"));
        QCOMPARE(t.takeWord(), QStringLiteral("KICK"));
        QCOMPARE(q.takeWord(), QStringLiteral("KICK"));
        QVERIFY(t.waitClosed());
        QVERIFY(q.waitClosed());
        QVERIFY(SimTestClient::waitFor([this] { return m_sim->loggedInAccounts().isEmpty(); }, 3000));
        QVERIFY(!m_sim->kickAccount("STUDENT01"));
    }

    void garbageDoesNotDisturbOthers()
    {
        SimTestClient good, goodQuote;
        loginBoth(good, goodQuote, "STUDENT01", "student01");
        goodQuote.sendWord("SENDFUT");

        SimTestClient bad;
        QVERIFY(bad.connectTo(m_sim->tradingPort()));
        QByteArray junk(200000, '\0');
        auto *rng = QRandomGenerator::global();
        for (char &ch : junk)
            ch = char(rng->bounded(256));
        // Headers that declare absurd lengths, and a packet with a wrong checksum.
        QByteArray huge(8, '\0');
        huge[0] = char(0x88);
        huge[2] = char(0xFF);
        huge[3] = char(0xFF);
        junk.prepend(huge);
        QByteArray badSum = buildTradingLogin("STUDENT02", "student02");
        badSum[1] = char(badSum[1] ^ 0x5A);
        junk.append(badSum);
        bad.sendRaw(junk);
        SimTestClient::waitFor([] { return false; }, 300);
        QVERIFY(!m_sim->loggedInAccounts().contains("STUDENT02"));

        // The other session keeps working.
        good.sendWord("GDATETIME");
        QVERIFY(!good.take(9000).isEmpty());
        m_sim->stepMarket();
        QVERIFY(!goodQuote.take(6001).isEmpty());

        // The stream resynchronises: after filler as long as the largest packet, whatever candidate
        // packet the garbage left open is complete or dropped, and a login is understood again.
        QCOMPARE(bad.socket().state(), QAbstractSocket::ConnectedState);
        bad.sendRaw(QByteArray(MaxPacketSize, '\0'));
        bad.clear();
        QCOMPARE(bad.login("STUDENT02", "student02"), QStringLiteral("LOGIN_SUCCESS"));
    }

    void clientThatStopsReadingIsDropped()
    {
        SimConfig config = testConfig(m_dir.path());
        config.sendQueueBytes = 256 * 1024;
        config.sendStallSeconds = 2; // a queue that does not drain for 2 s
        startSim(config);

        SimTestClient good, goodQuote;
        loginBoth(good, goodQuote, "STUDENT01", "student01");
        goodQuote.sendWord("SENDFUT");

        SimTestClient slowTrading, slow;
        loginBoth(slowTrading, slow, "STUDENT02", "student02");
        const int before = m_sim->connectionCount();
        // Stop reading, then ask for far more than the socket buffers hold.
        slow.socket().setReadBufferSize(1);
        slow.socket().disconnect();
        for (int k = 0; k < 600; ++k)
            slow.send(buildKChartQuery("TXF1", KChartPeriod{0, 1}));
        QVERIFY(SimTestClient::waitFor([&] { return m_sim->connectionCount() == before - 1; }, 30000));
        QVERIFY(m_sim->maxQueuedBytes() <= config.sendQueueBytes);

        // The reading client is still served.
        goodQuote.clear();
        m_sim->stepMarket();
        QVERIFY(!goodQuote.take(6001).isEmpty());
        good.sendWord("GDATETIME");
        QVERIFY(!good.take(9000).isEmpty());
    }

    void restartKeepsAccountsAdvisersAndNotices()
    {
        QVERIFY(m_sim->storage().setPassword("STUDENT01", "n3w-secret"));
        QVERIFY(m_sim->storage().setAdvisers("STUDENT01", "林老師,黃經理,"));
        const qint64 notice = m_sim->pushNotice("重啟後仍在", false);
        QVERIFY(notice > 0);
        m_sim.reset();

        // The database keeps hashes, never the passwords themselves.
        QFile db(m_dir.filePath("quorvel-sim.db"));
        QVERIFY(db.open(QIODevice::ReadOnly));
        QByteArray bytes = db.readAll();
        QFile wal(m_dir.filePath("quorvel-sim.db-wal"));
        if (wal.open(QIODevice::ReadOnly))
            bytes += wal.readAll();
        QVERIFY(!bytes.contains("n3w-secret"));
        QVERIFY(!bytes.contains("student02"));
        QVERIFY(bytes.contains("$argon2id$"));

        startSim(testConfig(m_dir.path()));
        SimTestClient t;
        QVERIFY(t.connectTo(m_sim->tradingPort()));
        QCOMPARE(t.login("STUDENT01", "student01"), QStringLiteral("ACCOUNT_ERROR"));
        SimTestClient t2;
        QVERIFY(t2.connectTo(m_sim->tradingPort()));
        QByteArray token;
        QCOMPARE(t2.login("STUDENT01", "n3w-secret", &token), QStringLiteral("LOGIN_SUCCESS"));
        t2.sendWord("USER_ANALYZER");
        const QByteArray advisers = t2.take(6103);
        QVERIFY(!advisers.isEmpty());
        QCOMPARE(PacketView(advisers).str(8, 250), QStringLiteral("林老師,黃經理,"));

        SimTestClient q;
        QVERIFY(q.connectTo(m_sim->quotePort()));
        QCOMPARE(q.quoteLogin("STUDENT01", token), QStringLiteral("LOGIN_SUCCESS"));
        q.sendWord("GSYSNOTE");
        const QList<QByteArray> notes = q.takePaged(6200);
        QVERIFY(!notes.isEmpty());
        bool found = false;
        for (const QByteArray &page : notes) {
            const PagedInfo pi = pagedInfo(page);
            for (int k = 0; k < pi.count; ++k)
                found = found || NoticeRecord(PacketView(page).slice(pi.entriesAt + k * NoticeRecord::Size, NoticeRecord::Size)).text()
                                     == QStringLiteral("重啟後仍在");
        }
        QVERIFY(found);
    }

    // An order travels over the trading port into the engine and back: accepted, filled, listed.
    void marketOrderThroughTheEngine()
    {
        if (!m_sim->hasEngine())
            QSKIP("built without the order engine");
        SimTestClient t, q;
        loginBoth(t, q, "STUDENT01", "student01");
        m_sim->stepMarket();
        const MarketModel::Product &p = m_sim->market().product(0);
        OrderRequest o;
        o.account = "STUDENT01";
        o.priceKind = 0;
        o.productId = "TXF1";
        o.productName = m_sim->market().catalogue().products[0].name;
        o.side = 1;
        o.quantity = 1;
        o.tradingDate = toDayCount(QDateTime(p.tradingDay, QTime(0, 0)));
        const int ask = p.ask;
        t.send(buildOrder(o));
        const QByteArray pushed = t.take(1009);
        QVERIFY(!pushed.isEmpty());
        const OrderRecord order(PacketView(pushed).slice(8, OrderRecord::Size));
        QCOMPARE(order.productId(), QStringLiteral("TXF1"));
        const QByteArray event = t.take(2001);
        QVERIFY(!event.isEmpty());
        QCOMPARE(PacketView(event).i32(8), 11);

        t.sendWord("USEROPENTXDATA");
        const QList<QByteArray> open = t.takePaged(1014);
        QVERIFY(!open.isEmpty());
        const PagedInfo pi = pagedInfo(open.first());
        QCOMPARE(pi.count, 1);
        const OrderRecord pos(PacketView(open.first()).slice(pi.entriesAt, OrderRecord::Size));
        QCOMPARE(pos.fillPrice(), ask);
        QCOMPARE(pos.quantity(), 1);

        // Another account sees none of it.
        SimTestClient other, otherQuote;
        loginBoth(other, otherQuote, "STUDENT02", "student02");
        other.sendWord("USEROPENTXDATA");
        const QList<QByteArray> none = other.takePaged(1014);
        QVERIFY(!none.isEmpty());
        QCOMPARE(pagedInfo(none.first()).count, 0);
    }

    void instructorCommands()
    {
        SimTestClient t, q;
        loginBoth(t, q, "STUDENT01", "student01");
        q.sendWord("SENDFUT");
        q.sendWord("GETMINCHARTSYS"); // answered after the subscription is in place
        QVERIFY(!q.take(5021).isEmpty());
        InstructorConsole console(*m_sim);
        QCOMPARE(console.execute("who"), QStringLiteral("STUDENT01"));
        QVERIFY(console.execute("bogus").startsWith("unknown command"));
        QVERIFY(console.execute("price TXF1 abc").startsWith("usage"));
        QVERIFY(console.execute("price NOPE 100").startsWith("unknown product"));

        const int ref = m_sim->market().product(0).ref;
        QCOMPARE(console.execute(QStringLiteral("price TXF1 %1").arg(ref + 7)), QStringLiteral("traded"));
        QCOMPARE(m_sim->market().product(0).last, ref + 7);
        const QByteArray push = q.take(6001);
        QVERIFY(!push.isEmpty());
        QCOMPARE(QuoteRecord(PacketView(push).slice(8, QuoteRecord::Size)).last(), ref + 7);

        QCOMPARE(console.execute("halt TXF2"), QStringLiteral("done"));
        QCOMPARE(m_sim->market().catalogue().products[1].tradable, uint8_t(0));
        QCOMPARE(console.execute("urgent 系統維護"), QStringLiteral("notice published"));
        QVERIFY(!q.takePaged(6200).isEmpty());
        QCOMPARE(console.execute("kick STUDENT01"), QStringLiteral("kicked"));
        QVERIFY(t.waitClosed());
        QVERIFY(console.execute("kick STUDENT01").startsWith("not logged in"));
    }

    void productMasterChanges()
    {
        SimTestClient t, q;
        loginBoth(t, q, "STUDENT01", "student01");
        const int before = m_sim->market().productCount();
        QVERIFY(m_sim->addProduct("WTX", "TXF3", "台指期", 2));
        QVERIFY(!m_sim->addProduct("WTX", "TXF3", "台指期", 2)); // already there
        QVERIFY(!m_sim->addProduct("NOPE", "X1", "x", 0));       // no such class
        q.sendWord("STKPRODUCT");
        QCOMPARE(int(PacketView(q.take(5001)).u16(8)), before + 1);
        // The new product has a quote and history like the others.
        q.sendWord("ALLSTKLASTTICK");
        const QList<QByteArray> snap = q.takePaged(6002);
        QVERIFY(!snap.isEmpty());
        QCOMPARE(pagedInfo(snap.first()).count, before + 1);
        QVERIFY(m_sim->removeProduct("TXF3"));
        QVERIFY(!m_sim->removeProduct("TXF3"));
        q.sendWord("STKPRODUCT");
        QCOMPARE(int(PacketView(q.take(5001)).u16(8)), before);

        QVERIFY(m_sim->setProductFlags("GC1", false, false));
        q.sendWord("STKPRODUCT");
        const QByteArray master = q.take(5001);
        const int gc = m_sim->market().catalogue().productIndex("GC1");
        const ProductMasterRecord r(PacketView(master).slice(10 + gc * ProductMasterRecord::Size, ProductMasterRecord::Size));
        QCOMPARE(r.tradable(), uint8_t(0));
        QCOMPARE(r.acceptsOrders(), uint8_t(0));
    }

    void engineHooksReachTheClient()
    {
        if (!m_sim->hasEngine())
            QSKIP("built without the order engine");
        SimTestClient t, q;
        loginBoth(t, q, "STUDENT01", "student01");
        QVERIFY(m_sim->addTopUp("student01", 5000));
        QVERIFY(!t.take(2003).isEmpty());
        QVERIFY(!m_sim->addTopUp("NOBODY", 5000));

        m_sim->setSettlementState(true);
        const QByteArray running = t.take(2002);
        QVERIFY(!running.isEmpty());
        QCOMPARE(PacketView(running).u8(8), uint8_t(1));
        m_sim->setSettlementState(false);
        QCOMPARE(PacketView(t.take(2002)).u8(8), uint8_t(0));

        QVERIFY(m_sim->runSettlement());
        QVERIFY(!t.take(2002).isEmpty());
    }

    // Password and adviser changes made from the client survive a restart of the simulator.
    void changesFromTheClientSurviveARestart()
    {
        if (!m_sim->hasEngine())
            QSKIP("built without the order engine");
        {
            SimTestClient t;
            QVERIFY(t.connectTo(m_sim->tradingPort()));
            QByteArray token;
            QCOMPARE(t.login("STUDENT02", "student02", &token), QStringLiteral("LOGIN_SUCCESS"));
            t.send(buildSaveAdvisers({"林老師", "周老師"}));
            QCOMPARE(t.takeWord(), QStringLiteral("ANSER_SUCCESS"));
            // A wrong current password or a stale token is refused.
            t.send(buildChangePassword("STUDENT02", token, "wrong", "fresh-pass"));
            QCOMPARE(t.takeWord(), QStringLiteral("CHGPWD_ERR"));
            t.send(buildChangePassword("STUDENT02", QByteArray(48, 'a'), "student02", "fresh-pass"));
            QCOMPARE(t.takeWord(), QStringLiteral("CHGPWD_ERR"));
            t.send(buildChangePassword("STUDENT02", token, "student02", "fresh-pass"));
            QCOMPARE(t.takeWord(), QStringLiteral("CHGPWD_SUCCESS"));
        }
        m_sim.reset();
        startSim(testConfig(m_dir.path()));
        SimTestClient old;
        QVERIFY(old.connectTo(m_sim->tradingPort()));
        QCOMPARE(old.login("STUDENT02", "student02"), QStringLiteral("ACCOUNT_ERROR"));
        SimTestClient t;
        QVERIFY(t.connectTo(m_sim->tradingPort()));
        QCOMPARE(t.login("STUDENT02", "fresh-pass"), QStringLiteral("LOGIN_SUCCESS"));
        t.sendWord("USER_ANALYZER");
        QCOMPARE(PacketView(t.take(6103)).str(8, 250), QStringLiteral("林老師,周老師,"));
    }

    void clearNewsAtTheStartOfATradingDay()
    {
        SimTestClient t, q;
        loginBoth(t, q, "STUDENT01", "student01");
        q.sendWord("SENDNEWS");
        q.sendWord("GETMINCHARTSYS");
        QVERIFY(!q.take(5021).isEmpty());
        m_sim->clock().setNow(QDateTime(QDate(2026, 12, 16), QTime(14, 59, 59)));
        m_sim->stepMarket();
        QVERIFY(!q.receivedWithin(9001, 100));
        m_sim->clock().setNow(QDateTime(QDate(2026, 12, 16), QTime(15, 0, 1)));
        m_sim->stepMarket();
        QCOMPARE(q.takeWord(), QStringLiteral("CLEARNEWS"));
        q.sendWord("SENDHNEWS");
        const QList<QByteArray> backlog = q.takePaged(6100);
        QVERIFY(!backlog.isEmpty());
        QCOMPARE(pagedInfo(backlog.first()).count, 0);
    }

    void connectionLimit()
    {
        SimConfig config = testConfig(m_dir.path());
        config.maxConnections = 2;
        startSim(config);
        SimTestClient a, b, c;
        QVERIFY(a.connectTo(m_sim->tradingPort()));
        QVERIFY(b.connectTo(m_sim->quotePort()));
        QVERIFY(SimTestClient::waitFor([this] { return m_sim->connectionCount() == 2; }, 3000));
        c.connectTo(m_sim->tradingPort(), 500); // may be closed before it is seen connected
        QVERIFY(c.waitClosed());
        QVERIFY(!c.receivedWithin(9001, 100));
        QCOMPARE(m_sim->connectionCount(), 2);
        // The admitted ones work as usual.
        QCOMPARE(a.login("STUDENT01", "student01"), QStringLiteral("LOGIN_SUCCESS"));
    }

    void newerDatabaseIsRefused()
    {
        QVERIFY(m_sim->storage().database().exec("UPDATE sim_meta SET value = '99' WHERE key = 'schema_version'").lastError().type()
                == QSqlError::NoError);
        m_sim.reset();
        SimService sim(testConfig(m_dir.path()));
        QString error;
        QVERIFY(!sim.start(&error));
        QVERIFY2(error.contains("newer"), qPrintable(error));
    }

    void unauthenticatedConnectionTimesOut()
    {
        SimConfig config = testConfig(m_dir.path());
        config.loginTimeoutSeconds = 1;
        startSim(config);
        SimTestClient idle;
        QVERIFY(idle.connectTo(m_sim->quotePort()));
        QVERIFY(idle.waitClosed(4000));
    }
};

QTEST_GUILESS_MAIN(TestSimService)
#include "tst_simservice.moc"
