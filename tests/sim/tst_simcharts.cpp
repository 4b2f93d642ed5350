// Chart and history replies under pipelining: built off the event loop, byte for byte the
// replies of the bars as the market holds them, in request order; a client that hangs up costs at
// most the reply in the works; other clients' quotes keep flowing while one client floods.
#include "sim/simtestclient.h"
#include "sim/simtestconfig.h"

#include "chartreply.h"
#include "chartworkers.h"
#include "historyreplies.h"
#include "simservice.h"

#include "protocol/commandwords.h"
#include "protocol/messages.h"
#include "protocol/packet.h"
#include "protocol/records.h"
#include "protocol/servermessages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

SimConfig baseConfig(const QString &dir)
{
    SimConfig c = quietTestConfig(dir);
    c.clockSpeed = 0.001; // the market stands still while a test compares replies
    return c;
}

// The bars of a chart request as the market model kept them before replies left the event loop:
// every row's time through QDateTime. The oracle for the replies built elsewhere.
QList<Bar> referenceBars(const MarketModel::Product &p, BarKind kind, int minutes, int maxBars)
{
    QList<Bar> out;
    auto merge = [&out](const Bar &b, bool startNew) {
        if (startNew || out.isEmpty()) {
            out << b;
            return;
        }
        Bar &a = out.last();
        a.high = std::max(a.high, b.high);
        a.low = std::min(a.low, b.low);
        a.close = b.close;
        a.volume += b.volume;
    };
    if (kind == BarKind::Minutes) {
        const int n = std::max(1, minutes);
        QList<Bar> src = p.minutes;
        if (p.minute.volume > 0)
            src << p.minute;
        const qsizetype from = std::max<qsizetype>(0, src.size() - qsizetype(maxBars + 2) * n);
        qint64 lastKey = -1;
        for (qsizetype k = from; k < src.size(); ++k) {
            const QDateTime t = fromDayCount(src[k].time);
            const qint64 key = t.date().toJulianDay() * 10000 + (t.time().hour() * 60 + t.time().minute()) / n;
            Bar b = src[k];
            if (key != lastKey) {
                const int bucketMinute = ((t.time().hour() * 60 + t.time().minute()) / n) * n;
                b.time = toDayCount(QDateTime(t.date(), QTime(bucketMinute / 60, bucketMinute % 60)));
            }
            merge(b, key != lastKey);
            lastKey = key;
        }
    } else {
        QList<Bar> src = p.days;
        if (p.open > 0) {
            Bar today;
            today.time = toDayCount(QDateTime(p.tradingDay, QTime(0, 0)));
            today.open = p.open;
            today.high = p.high;
            today.low = p.low;
            today.close = p.last;
            today.volume = p.totalVolume;
            src << today;
        }
        qint64 lastKey = -1;
        for (const Bar &b : std::as_const(src)) {
            const QDate d = fromDayCount(b.time).date();
            qint64 key = d.toJulianDay();
            if (kind == BarKind::Week) {
                int year = 0;
                const int week = d.weekNumber(&year);
                key = qint64(year) * 100 + week;
            } else if (kind == BarKind::Month) {
                key = qint64(d.year()) * 100 + d.month();
            }
            merge(b, key != lastKey);
            lastKey = key;
        }
    }
    if (out.size() > maxBars)
        out = out.mid(out.size() - maxBars);
    return out;
}

QList<QByteArray> referenceBarPages(const MarketModel &market, const QString &id, KChartPeriod period, int maxBars)
{
    const int i = market.catalogue().productIndex(id);
    QByteArray recs;
    const bool valid = period.kind <= 3 && (period.kind != 0 || (period.minutes >= 1 && period.minutes <= 1440));
    if (i >= 0 && valid) {
        for (const Bar &b : referenceBars(market.product(i), static_cast<BarKind>(period.kind), period.minutes, maxBars)) {
            KBarRecordWriter w;
            w.setTime(b.time).setOpen(b.open).setHigh(b.high).setLow(b.low).setClose(b.close).setVolume(b.volume);
            recs += w.toByteArray();
        }
    }
    return buildPagedReply(6009, recs, KBarRecord::Size, 0, id);
}

bool isReply(const QByteArray &p)
{
    const uint16_t code = PacketView(p).code();
    return code == 6004 || code == 6007 || code == 6009;
}

} // namespace

class TestSimCharts : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SimService> m_sim;

    void startSim(const SimConfig &config)
    {
        m_sim.reset();
        removeDb();
        m_sim = std::make_unique<SimService>(config);
        QString error;
        QVERIFY2(m_sim->start(&error), qPrintable(error));
    }

    void removeDb()
    {
        for (const char *f : {"quorvel-sim.db", "quorvel-sim.db-wal", "quorvel-sim.db-shm"})
            QFile::remove(m_dir.filePath(QLatin1String(f)));
    }

    bool loginBoth(SimTestClient &t, SimTestClient &q, const QString &account, const QString &password)
    {
        if (!t.connectTo(m_sim->tradingPort()))
            return false;
        QByteArray token;
        if (t.login(account, password, &token) != QStringLiteral("LOGIN_SUCCESS"))
            return false;
        if (!q.connectTo(m_sim->quotePort()))
            return false;
        return q.quoteLogin(account, token) == QStringLiteral("LOGIN_SUCCESS");
    }

    double tradingDate() const { return toDayCount(QDateTime(m_sim->market().product(0).tradingDay, QTime(0, 0))); }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void cleanup()
    {
        m_sim.reset();
        removeDb();
    }

    // Twenty pipelined requests of every kind come back complete, in request order, each byte for
    // byte the reply of the market as it stands; on the loop and on one or two workers alike.
    void pipelinedRepliesInOrder_data()
    {
        QTest::addColumn<int>("workers");
        QTest::newRow("built on the event loop") << -1;
        QTest::newRow("one worker") << 1;
        QTest::newRow("two workers") << 2;
    }

    void pipelinedRepliesInOrder()
    {
        QFETCH(int, workers);
        SimConfig config = baseConfig(m_dir.path());
        config.chartWorkers = workers;
        startSim(config);
        QCOMPARE(m_sim->chartWorkers() != nullptr, workers >= 0);
        for (int k = 0; k < 30; ++k)
            m_sim->stepMarket(); // today's ticks and a minute in the making
        SimTestClient t, q;
        QVERIFY(loginBoth(t, q, "STUDENT01", "student01"));

        const MarketModel &market = m_sim->market();
        const int maxBars = config.maxBarsPerReply;
        QList<QByteArray> requests;
        QList<QByteArray> expected;
        const KChartPeriod periods[] = {{0, 1}, {0, 5}, {0, 60}, {1, 0}, {2, 0}, {3, 0}, {0, 0}};
        for (int round = 0; round < 2; ++round) {
            for (const KChartPeriod &period : periods) {
                requests << buildKChartQuery("TXF1", period);
                expected << referenceBarPages(market, "TXF1", period, maxBars);
            }
            requests << buildKChartQuery("NOPE", KChartPeriod{1, 0});
            expected << referenceBarPages(market, "NOPE", KChartPeriod{1, 0}, maxBars);
            requests << buildHistoryTickQuery("TXF1", tradingDate(), timeOfDayFraction(8, 45));
            requests << buildMinuteQuery("TXF1", tradingDate());
            for (qsizetype k = requests.size() - 2; k < requests.size(); ++k)
                expected << ChartReply(market, requests[k], maxBars).build();
        }
        // Non-trivial replies: several pages of bars, ticks of today.
        QVERIFY(std::count_if(expected.cbegin(), expected.cend(), [](const QByteArray &p) { return PacketView(p).code() == 6009; }) > 20);
        QVERIFY(ChartReply(market, requests[8], maxBars).build().first().size() > 22);

        QByteArray all;
        for (const QByteArray &r : std::as_const(requests))
            all += r;
        q.sendRaw(all); // one write: the service reads them all at once
        auto received = [&] {
            return std::count_if(q.packets().cbegin(), q.packets().cend(), isReply);
        };
        QVERIFY2(SimTestClient::waitFor([&] { return received() >= expected.size(); }, 20000),
                 qPrintable(QStringLiteral("%1 of %2 packets").arg(received()).arg(expected.size())));
        QList<QByteArray> got;
        for (const QByteArray &p : q.packets())
            if (isReply(p))
                got << p;
        QCOMPARE(got.size(), expected.size());
        for (qsizetype k = 0; k < got.size(); ++k)
            QVERIFY2(got[k] == expected[k], qPrintable(QStringLiteral("packet %1 (code %2) differs").arg(k).arg(PacketView(expected[k]).code())));
        if (const ChartWorkers *w = m_sim->chartWorkers()) {
            QCOMPARE(w->finished(), qint64(requests.size()));
            QCOMPARE(w->abandoned(), qint64(0));
        }
    }

    // Account history on the trading channel, pipelined between time requests: each history reply
    // comes from the workers' read-only connection byte for byte as the engine's own connection
    // reads it, and every reply keeps its place in the order of the requests.
    void historyQueriesPipelined()
    {
        SimConfig config = baseConfig(m_dir.path());
        config.chartWorkers = 2;
        startSim(config);
        if (!m_sim->hasEngine())
            QSKIP("built without the order engine");
        SimTestClient t, q;
        QVERIFY(loginBoth(t, q, "STUDENT01", "student01"));
        for (int k = 1; k <= 3; ++k)
            QVERIFY(m_sim->addTopUp("STUDENT01", 1000 * k));
        QVERIFY(m_sim->runSettlement());
        const double today = std::floor(m_sim->clock().nowDays());
        const QList<QByteArray> history = {buildOperationLogQuery(today - 30, today), buildTopUpQuery(today - 30, today),
                                           buildSettlementQuery(today - 30, today), buildSettlementDetailQuery(today)};
        QList<QByteArray> requests;
        QList<QByteArray> expected; // history pages; an empty entry stands for the 9000 of a time request
        for (int round = 0; round < 2; ++round) {
            for (const QByteArray &h : history) {
                requests << h << buildTextCommand(CommandWord::ServerDateTime);
                expected << HistoryReplies::build(m_sim->storage().database(), "STUDENT01", PacketView(h)) << QByteArray();
            }
        }
        // Not empty: the log has the login, the top-ups and the settlement have rows.
        for (const QByteArray &p : std::as_const(expected))
            if (!p.isEmpty() && PacketView(p).code() != 2202 && PacketView(p).code() != 2203)
                QVERIFY2(p.size() > 20, qPrintable(QString::number(PacketView(p).code())));
        t.clear();
        QByteArray all;
        for (const QByteArray &r : std::as_const(requests))
            all += r;
        t.sendRaw(all);
        auto wanted = [](const QByteArray &p) {
            const uint16_t c = PacketView(p).code();
            return c == 9000 || c == 1189 || c == 2201 || c == 2202 || c == 2203 || c == 2211;
        };
        QVERIFY(SimTestClient::waitFor([&] { return std::count_if(t.packets().cbegin(), t.packets().cend(), wanted) >= expected.size(); }, 20000));
        QList<QByteArray> got;
        for (const QByteArray &p : t.packets())
            if (wanted(p))
                got << p;
        QCOMPARE(got.size(), expected.size());
        for (qsizetype k = 0; k < got.size(); ++k) {
            if (expected[k].isEmpty())
                QCOMPARE(PacketView(got[k]).code(), uint16_t(9000));
            else
                QVERIFY2(got[k] == expected[k], qPrintable(QStringLiteral("packet %1 (code %2) differs").arg(k).arg(PacketView(expected[k]).code())));
        }
        QCOMPARE(m_sim->chartWorkers()->finished(), qint64(2 * history.size()));
    }

    // A client that hangs up after its first reply: of the hundreds it pipelined, at most the one
    // in the works is built for nothing, and none after it starts.
    void disconnectMidReply()
    {
        SimConfig config = baseConfig(m_dir.path());
        config.chartWorkers = 1;
        config.requestsPerSecond = 0; // no budget: only the one-at-a-time rule holds it back
        startSim(config);
        SimTestClient t, q;
        QVERIFY(loginBoth(t, q, "STUDENT01", "student01"));
        constexpr int Requests = 300;
        QByteArray all;
        for (int k = 0; k < Requests; ++k)
            all += buildKChartQuery("TXF1", KChartPeriod{0, 60});
        q.sendRaw(all);
        QVERIFY(!q.takePaged(6009, 10000).isEmpty());
        q.socket().abort();
        const ChartWorkers *w = m_sim->chartWorkers();
        QVERIFY(w);
        QVERIFY(SimTestClient::waitFor([&] { return m_sim->connectionCount() == 1; }, 5000));
        SimTestClient::waitFor([] { return false; }, 300); // a reply still on its way would land now
        QCOMPARE(w->inProgress(), 0);
        QCOMPARE(w->waiting(), 0);
        QVERIFY2(w->abandoned() <= 1, qPrintable(QString::number(w->abandoned())));
        QVERIFY2(w->started() - w->finished() <= 1, qPrintable(QStringLiteral("%1 started, %2 sent").arg(w->started()).arg(w->finished())));
        QVERIFY2(w->started() < Requests, qPrintable(QString::number(w->started())));
        // The session lives on through its trading connection.
        QCOMPARE(m_sim->loggedInAccounts(), QStringList{"STUDENT01"});
    }

    // While one client pipelines charts and tick history without a budget, another client's
    // quotes keep coming: no long gap, most of the pushes delivered. A fault check with a loose
    // bound, not a latency goal (the load generator measures those).
    void othersQuotesFlowDuringFlood()
    {
        SimConfig config = baseConfig(m_dir.path());
        config.requestsPerSecond = 0;
        config.rate = 10; // a push each 100 ms
        config.clockSpeed = 1;
        startSim(config);
        SimTestClient ft, fq, t, q;
        QVERIFY(loginBoth(ft, fq, "STUDENT01", "student01"));
        QVERIFY(loginBoth(t, q, "STUDENT02", "student02"));
        q.sendWord(QString(CommandWord::SubscribeFutures));
        QVERIFY(q.receivedWithin(6001, 3000));
        QByteArray burst;
        for (int k = 0; k < 40; ++k) {
            burst += buildKChartQuery("TXF1", KChartPeriod{uint8_t(k % 4), k % 4 == 0 ? 60 : 0});
            if (k % 8 == 0)
                burst += buildHistoryTickQuery("TXF1", tradingDate(), timeOfDayFraction(8, 45));
        }
        const qint64 startedBefore = m_sim->chartWorkers() ? m_sim->chartWorkers()->started() : 0;
        q.clear();
        QElapsedTimer clock;
        clock.start();
        qint64 lastQuote = 0, longestGap = 0;
        int quotes = 0;
        while (clock.elapsed() < 3000) {
            if (fq.socket().bytesToWrite() < 64 * 1024)
                fq.sendRaw(burst); // the flood never runs dry
            SimTestClient::waitFor([] { return false; }, 10);
            fq.clear();
            const int n = q.count(6001);
            if (n > 0) {
                quotes += n;
                q.clear();
                longestGap = std::max(longestGap, clock.elapsed() - lastQuote);
                lastQuote = clock.elapsed();
            }
        }
        longestGap = std::max(longestGap, clock.elapsed() - lastQuote);
        const qint64 floodReplies = m_sim->chartWorkers()->started() - startedBefore;
        QVERIFY2(floodReplies > 40, qPrintable(QString::number(floodReplies))); // it did flood
        // 30 steps in 3 s, each pushing the products that moved.
        QVERIFY2(quotes >= 15, qPrintable(QString::number(quotes)));
        QVERIFY2(longestGap < 1000, qPrintable(QStringLiteral("%1 ms without a quote").arg(longestGap)));
    }
};

QTEST_GUILESS_MAIN(TestSimCharts)
#include "tst_simcharts.moc"
