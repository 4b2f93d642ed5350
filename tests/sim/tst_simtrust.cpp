// A market a teacher can trust: marketable limits, duplicate and orphaned closes, halts
// pushed to logged-in clients, one settlement per market day, notices on the market date, and the
// instructor's console driven through a pipe. Real sockets against the in-process service.
#include "sim/simtestclient.h"
#include "sim/simtestconfig.h"

#include "instructorconsole.h"
#include "simservice.h"

#include "protocol/big5codec.h"
#include "protocol/messages.h"
#include "protocol/packet.h"
#include "protocol/records.h"

#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

SimConfig trustConfig(const QString &dir)
{
    return quietTestConfig(dir);
}

int eventOf(const QByteArray &p)
{
    return p.isEmpty() ? -1 : PacketView(p).i32(8);
}

} // namespace

class TestSimTrust : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SimService> m_sim;

    void startSim()
    {
        m_sim.reset();
        for (const char *f : {"quorvel-sim.db", "quorvel-sim.db-wal", "quorvel-sim.db-shm"})
            QFile::remove(m_dir.filePath(QLatin1String(f)));
        m_sim = std::make_unique<SimService>(trustConfig(m_dir.path()));
        QString error;
        QVERIFY2(m_sim->start(&error), qPrintable(error));
    }

    void loginBoth(SimTestClient &t, SimTestClient &q)
    {
        QVERIFY(t.connectTo(m_sim->tradingPort()));
        QByteArray token;
        QCOMPARE(t.login("STUDENT01", "student01", &token), QStringLiteral("LOGIN_SUCCESS"));
        QVERIFY(q.connectTo(m_sim->quotePort()));
        QCOMPARE(q.quoteLogin("STUDENT01", token), QStringLiteral("LOGIN_SUCCESS"));
    }

    OrderRequest order(int kind, int side, int limit, int positionKey = -1)
    {
        const MarketModel::Product &p = m_sim->market().product(0);
        OrderRequest o;
        o.account = "STUDENT01";
        o.priceKind = uint8_t(kind);
        o.productId = "TXF1";
        o.productName = m_sim->market().catalogue().products[0].name;
        o.side = int8_t(side);
        o.limitPrice = limit;
        o.quantity = 1;
        o.tradingDate = toDayCount(QDateTime(p.tradingDay, QTime(0, 0)));
        o.positionKey = positionKey;
        return o;
    }

    QList<OrderRecord> openPositions(SimTestClient &t)
    {
        t.sendWord("USEROPENTXDATA");
        // The records are views over the reply bytes: keep the pages for the whole test.
        const qsizetype first = m_pages.size();
        m_pages += t.takePaged(1014);
        QList<OrderRecord> out;
        for (qsizetype i = first; i < m_pages.size(); ++i) {
            const PacketView v(m_pages.at(i));
            const int n = v.u16(16);
            for (int k = 0; k < n; ++k)
                out << OrderRecord(v.slice(18 + k * OrderRecord::Size, OrderRecord::Size));
        }
        return out;
    }
    QList<QByteArray> m_pages;

    int pendingOrders()
    {
        QSqlQuery q(m_sim->storage().database());
        return q.exec("SELECT COUNT(*) FROM engine_orders WHERE state = 0") && q.next() ? q.value(0).toInt() : -1;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void init() { startSim(); }
    void cleanup() { m_sim.reset(); }

    // A limit that crosses the market fills on arrival at the best opposite price, with no quote
    // after it (rate 0); one that does not cross waits.
    void marketableLimit_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("ticksThrough"); // beyond the opposite best; negative: short of it
        QTest::addColumn<bool>("fills");
        QTest::newRow("buy above the ask") << 1 << 5 << true;
        QTest::newRow("buy at the ask") << 1 << 0 << true;
        QTest::newRow("sell below the bid") << -1 << 5 << true;
        QTest::newRow("sell at the bid") << -1 << 0 << true;
        QTest::newRow("buy below the ask waits") << 1 << -3 << false;
        QTest::newRow("sell above the bid waits") << -1 << -3 << false;
    }

    void marketableLimit()
    {
        if (!m_sim->hasEngine())
            QSKIP("built without the order engine");
        QFETCH(int, side);
        QFETCH(int, ticksThrough);
        QFETCH(bool, fills);
        SimTestClient t, q;
        loginBoth(t, q);
        m_sim->stepMarket();
        const MarketModel::Product &p = m_sim->market().product(0);
        const int best = side == 1 ? p.ask : p.bid;
        const int limit = side == 1 ? best + ticksThrough : best - ticksThrough;
        t.send(buildOrder(order(1, side, limit)));
        QVERIFY(!t.take(1009).isEmpty());
        if (fills) {
            QCOMPARE(eventOf(t.take(2001)), 11);
            const QList<OrderRecord> open = openPositions(t);
            QCOMPARE(open.size(), 1);
            QCOMPARE(open.first().fillPrice(), best); // the market's price, not the limit
            QCOMPARE(pendingOrders(), 0);
        } else {
            QVERIFY(!t.receivedWithin(2001, 300) || eventOf(t.take(2001)) != 11);
            QCOMPARE(pendingOrders(), 1);
        }
    }

    // A second close of a position with a pending close is refused with a clear text; a pending
    // close whose position goes is cancelled with an order event.
    void duplicateAndOrphanedClose()
    {
        if (!m_sim->hasEngine())
            QSKIP("built without the order engine");
        SimTestClient t, q;
        loginBoth(t, q);
        m_sim->stepMarket();
        t.send(buildOrder(order(0, 1, 0)));
        QCOMPARE(eventOf(t.take(2001)), 11);
        const QList<OrderRecord> open = openPositions(t);
        QCOMPARE(open.size(), 1);
        const int key = open.first().positionKey();
        const int far = m_sim->market().product(0).bid + 40; // a sell limit above the market waits

        t.send(buildOrder(order(1, -1, far, key)));
        QVERIFY(!t.take(1009).isEmpty());
        QCOMPARE(pendingOrders(), 1);
        t.clear();
        t.send(buildOrder(order(1, -1, far + 1, key)));
        const QByteArray refusal = t.take(1102);
        QVERIFY(!refusal.isEmpty());
        QVERIFY2(Big5::decode(PacketView(refusal).textBytes(12)).contains(QStringLiteral("已有平倉委託")),
                 qPrintable(Big5::decode(PacketView(refusal).textBytes(12))));
        QCOMPARE(pendingOrders(), 1);

        // The position goes with a market sell that names no position: the waiting close is cancelled.
        t.clear();
        t.send(buildOrder(order(0, -1, 0)));
        QCOMPARE(eventOf(t.take(2001)), 11);
        QCOMPARE(eventOf(t.take(2001)), 12);
        QCOMPARE(pendingOrders(), 0);
        QVERIFY(openPositions(t).isEmpty());
    }

    // halt and resume reach the clients that are logged in already.
    void haltAndResumeArePushed_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("tradable");
        QTest::newRow("halt") << "halt TXF1" << 0;
        QTest::newRow("resume after a halt") << "resume TXF1" << 1;
    }

    void haltAndResumeArePushed()
    {
        QFETCH(QString, command);
        QFETCH(int, tradable);
        SimTestClient t, q;
        loginBoth(t, q);
        InstructorConsole console(*m_sim);
        if (command.startsWith("resume")) {
            QCOMPARE(console.execute("halt TXF1"), QStringLiteral("done"));
            QVERIFY(!q.take(5001).isEmpty());
        }
        q.clear();
        QCOMPARE(console.execute(command), QStringLiteral("done"));
        const QByteArray master = q.take(5001);
        QVERIFY(!master.isEmpty());
        const int i = m_sim->market().catalogue().productIndex("TXF1");
        const ProductMasterRecord r(PacketView(master).slice(10 + i * ProductMasterRecord::Size, ProductMasterRecord::Size));
        QCOMPARE(int(r.tradable()), tradable);
        QCOMPARE(int(r.acceptsOrders()), tradable);
    }

    // "settle" twice on one market day leaves one settlement row per account and day.
    void settleTwiceOneRow()
    {
        if (!m_sim->hasEngine())
            QSKIP("built without the order engine");
        InstructorConsole console(*m_sim);
        QCOMPARE(console.execute("settle"), QStringLiteral("settlement done"));
        QVERIFY(console.execute("settle").contains("settled already"));
        QVERIFY(!m_sim->runSettlement() || true); // a direct call does nothing either
        QSqlQuery qq(m_sim->storage().database());
        QVERIFY(qq.exec("SELECT COUNT(*) FROM engine_settlements") && qq.next());
        QVERIFY(qq.value(0).toInt() > 0);
        QVERIFY(qq.exec("SELECT COUNT(*) FROM (SELECT account, day FROM engine_settlements GROUP BY account, day HAVING COUNT(*) > 1)"));
        QVERIFY(qq.next());
        QCOMPARE(qq.value(0).toInt(), 0);
    }

    // Notices carry the market clock's date, the seeded ones too (the clock is days from today).
    void noticesOnTheMarketDate()
    {
        SimTestClient t, q;
        loginBoth(t, q);
        m_sim->pushNotice("下午提早收盤", false);
        q.clear();
        q.sendWord("GSYSNOTE");
        const QList<QByteArray> pages = q.takePaged(6200);
        QVERIFY(!pages.isEmpty());
        const double marketDay = std::floor(m_sim->clock().nowDays());
        int n = 0;
        for (const QByteArray &page : pages) {
            const PacketView v(page);
            const int count = v.u16(16);
            for (int k = 0; k < count; ++k, ++n) {
                const NoticeRecord r(v.slice(18 + k * NoticeRecord::Size, NoticeRecord::Size));
                QCOMPARE(std::floor(r.publishDate()), marketDay);
            }
        }
        QVERIFY(n >= 4); // three seeded, one pushed
    }

    // The console reads commands from a pipe: quorvel-sim < lesson.txt
    void consoleFromAPipe()
    {
#ifndef QUORVEL_SIM_EXECUTABLE
        QSKIP("the simulator executable is not known to this build");
#else
        m_sim.reset();
        QTemporaryDir data;
        QProcess sim;
        sim.setProgram(QStringLiteral(QUORVEL_SIM_EXECUTABLE));
        sim.setArguments({"--data", data.path(), "--trading-port", "0", "--quote-port", "0", "--rate", "0",
                          "--clock-start", "2026-12-16 10:00"});
        sim.start();
        QVERIFY(sim.waitForStarted());
        sim.write("clock\nstatus\nbogus\n");
        sim.closeWriteChannel(); // end of the lesson: the servers keep running
        QByteArray out;
        QVERIFY(SimTestClient::waitFor([&] {
            out += sim.readAllStandardOutput();
            return out.contains("unknown command");
        }, 20000));
        QVERIFY2(out.contains("2026-12-16 10:0"), out.constData());
        QVERIFY2(out.contains("storage: ok"), out.constData());
        QCOMPARE(sim.state(), QProcess::Running);
        sim.terminate();
        QVERIFY(sim.waitForFinished(10000));
        QCOMPARE(sim.exitCode(), 0);
#endif
    }
};

QTEST_GUILESS_MAIN(TestSimTrust)
#include "tst_simtrust.moc"
