#include "sim/simtestclient.h"

#include "classroom.h"
#include "dayreport.h"
#include "instructorconsole.h"
#include "reportledger.h"
#include "simservice.h"

#include "protocol/messages.h"
#include "protocol/packet.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

double at(int h, int m)
{
    return toDayCount(QDateTime(QDate(2026, 12, 16), QTime(h, m)));
}

StudentDay fixtureDay()
{
    // Start 500000; +3000, top-up 10000, -8000, +1000, -2000 (written out of order on purpose).
    StudentDay d;
    d.account = "STUDENT01";
    d.memberName = "王小明";
    d.startBalance = 500000;
    d.events = {{at(10, 30), -2000, true}, {at(9, 0), 3000, true}, {at(9, 10), 10000, false},
                {at(9, 20), -8000, true},  {at(9, 40), 1000, true}};
    return d;
}

} // namespace

class TestSimReport : public QObject
{
    Q_OBJECT

private slots:
    void figuresOfAFixtureDay()
    {
        const StudentFigures f = DayReport::figuresOf(fixtureDay());
        QCOMPARE(f.profit, int64_t(-6000));
        QCOMPARE(f.trades, 4);
        QCOMPARE(f.wins, 2);
        QCOMPARE(f.winRate(), 0.5);
        QCOMPARE(f.largestLoss, int64_t(-8000));
        // Balance path 500000, 503000, 513000 (peak), 505000, 506000, 504000: the top-up raises the peak.
        QCOMPARE(f.maxDrawdown, int64_t(9000));
        QCOMPARE(f.endBalance, int64_t(504000));
    }

    void figuresOfQuietDays_data()
    {
        QTest::addColumn<QList<int>>("profits");
        QTest::addColumn<int>("drawdown");
        QTest::addColumn<int>("largestLoss");
        QTest::newRow("no trades") << QList<int>{} << 0 << 0;
        QTest::newRow("only wins") << QList<int>{100, 200} << 0 << 0;
        QTest::newRow("first trade loses") << QList<int>{-500, 200, -100} << 500 << -500;
        QTest::newRow("new high then deeper fall") << QList<int>{1000, -300, 2000, -2500} << 2500 << -2500;
    }

    void figuresOfQuietDays()
    {
        QFETCH(QList<int>, profits);
        StudentDay d;
        d.startBalance = 1000;
        for (int k = 0; k < profits.size(); ++k)
            d.events << StudentDay::Event{at(9, k), profits[k], true};
        const StudentFigures f = DayReport::figuresOf(d);
        QTEST(int(f.maxDrawdown), "drawdown");
        QTEST(int(f.largestLoss), "largestLoss");
        QCOMPARE(f.trades, int(profits.size()));
        QCOMPARE(f.winRate(), profits.isEmpty() ? 0.0 : f.winRate());
    }

    void rankedByProfit()
    {
        StudentDay a = fixtureDay(), b, c;
        b.account = "B";
        b.events = {{at(9, 0), 50, true}};
        c.account = "A";
        c.events = {{at(9, 0), 50, true}};
        const QList<StudentFigures> rows = DayReport::rank({a, b, c});
        QCOMPARE(rows[0].account, QStringLiteral("A")); // ties by account
        QCOMPARE(rows[1].account, QStringLiteral("B"));
        QCOMPARE(rows[2].account, QStringLiteral("STUDENT01"));
    }

    // Names can hold anything: the CSV keeps them one cell and never a formula; the HTML shows text.
    void namesStayText()
    {
        StudentFigures f;
        f.account = "X1";
        f.memberName = "=HYPERLINK(\"evil\"),<b>%1</b>";
        f.trades = 3;
        f.wins = 1;
        const QByteArray csv = DayReport::toCsv({f});
        QVERIFY(csv.startsWith("rank,account,name,profit,trades,win_rate_percent,largest_loss,max_drawdown,end_balance\n"));
        QCOMPARE(csv.split('\n').at(1), QByteArray("1,X1,\"'=HYPERLINK(\"\"evil\"\"),<b>%1</b>\",0,3,33.3,0,0,0"));
        const QByteArray html = DayReport::toHtml({f}, QDate(2026, 12, 16));
        QVERIFY(html.contains("&lt;b&gt;%1&lt;/b&gt;"));
        QVERIFY(!html.contains("<b>"));
        QVERIFY(html.contains("2026-12-16"));
    }

    void writesBothFiles()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY2(DayReport::write(dir.path(), QDate(2026, 12, 16), {DayReport::figuresOf(fixtureDay())}, &error), qPrintable(error));
        QFile csv(dir.filePath("reports/2026-12-16.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QVERIFY(csv.readAll().contains("1,STUDENT01,王小明,-6000,4,50.0,-8000,9000,504000"));
        QVERIFY(QFile::exists(dir.filePath("reports/2026-12-16.html")));
        // A data folder that cannot hold the reports gives a message, not a crash.
        QFile blocker(dir.filePath("blocked"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!DayReport::write(dir.filePath("blocked"), QDate(2026, 12, 16), {}, &error));
        QVERIFY(!error.isEmpty());
    }

    // A round trip through the engine shows in the console's report and in the one written at settlement.
    void reportOfARealDay()
    {
        QTemporaryDir dir;
        SimConfig c;
        c.dataDir = dir.path();
        c.tradingPort = 0;
        c.quotePort = 0;
        c.rate = 0;
        c.commentarySeconds = 0;
        c.seed = 77;
        c.logToStderr = false;
        c.clockStart = "2026-12-16 10:00";
        SimService sim(c);
        QString error;
        QVERIFY2(sim.start(&error), qPrintable(error));
        if (!sim.hasEngine())
            QSKIP("built without the order engine");
        InstructorConsole console(sim);
        Classroom classroom({});
        QVERIFY(classroom.attach(sim, console, &error));

        SimTestClient t;
        QVERIFY(t.connectTo(sim.tradingPort()));
        QCOMPARE(t.login("STUDENT01", "student01"), QStringLiteral("LOGIN_SUCCESS"));
        sim.stepMarket();
        const MarketModel::Product &p = sim.market().product(0);
        for (int8_t side : {int8_t(1), int8_t(-1)}) {
            OrderRequest o;
            o.account = "STUDENT01";
            o.priceKind = 0;
            o.productId = "TXF1";
            o.productName = sim.market().catalogue().products[0].name;
            o.side = side;
            o.quantity = 1;
            o.tradingDate = toDayCount(QDateTime(p.tradingDay, QTime(0, 0)));
            t.send(buildOrder(o));
            QVERIFY(!t.take(1009).isEmpty());
        }
        const ReportLedger ledger(sim.storage());
        QVERIFY(SimTestClient::waitFor([&] { return ledger.closedToday("STUDENT01", 10).size() == 1; }, 3000));
        const int64_t profit = ledger.closedToday("STUDENT01", 10).first().profit;

        QVERIFY(console.execute("report").startsWith("report written: "));
        QFile csv(dir.filePath("reports/2026-12-16.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray text = csv.readAll();
        csv.close();
        QVERIFY2(text.contains(",STUDENT01,王小明," + QByteArray::number(profit) + ",1,"), text.constData());

        QSignalSpy settled(&sim, &SimService::settlementFinished);
        QCOMPARE(console.execute("settle"), QStringLiteral("settlement done"));
        QCOMPARE(settled.size(), 1);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray after = csv.readAll();
        QVERIFY2(after.contains(",STUDENT01,王小明," + QByteArray::number(profit) + ",1,"), after.constData());
        // After the settlement the open day is empty again; the settled day is what was written.
        QVERIFY(ledger.closedToday("STUDENT01", 10).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSimReport)
#include "tst_simreport.moc"
