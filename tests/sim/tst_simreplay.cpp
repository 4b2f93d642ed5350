#include "replaytape.h"
#include "simservice.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSimReplay : public QObject
{
    Q_OBJECT

private slots:
    void badRow_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("message");
        QTest::newRow("too few columns") << "10:00:01,TXF1,23000" << "3 columns";
        QTest::newRow("five columns") << "10:00:01,TXF1,23000,1,22999" << "5 columns";
        QTest::newRow("bad time") << "10h00,TXF1,23000,1" << "not a time";
        QTest::newRow("hour out of range") << "24:00:00,TXF1,23000,1" << "not a time";
        QTest::newRow("unknown product") << "10:00:01,ZZZ9,23000,1" << "unknown product \"ZZZ9\"";
        QTest::newRow("empty product") << "10:00:01,,23000,1" << "unknown product";
        QTest::newRow("decimal price") << "10:00:01,TXF1,23000.5,1" << "price";
        QTest::newRow("zero price") << "10:00:01,TXF1,0,1" << "price";
        QTest::newRow("negative volume") << "10:00:01,TXF1,23000,-1" << "volume";
        QTest::newRow("bid above ask") << "10:00:01,TXF1,23000,1,23002,23001" << "bid below ask";
        QTest::newRow("bid not a number") << "10:00:01,TXF1,23000,1,x,23001" << "bid below ask";
        QTest::newRow("backwards in time") << "09:59:00,TXF1,23000,1" << "earlier than";
    }

    // A bad row is named by its line and skipped; the rows around it still play.
    void badRow()
    {
        QFETCH(QString, row);
        QFETCH(QString, message);
        ReplayTape tape;
        QList<ReplayRowError> errors;
        const QString text = "time,product,price,volume,bid,ask\n10:00:00,TXF1,22990,3\n" + row + "\n10:00:02,TXF1,23010,2,23009,23011\n";
        QCOMPARE(tape.read(text, {"TXF1", "HSI1"}, &errors), 2);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().line, 3);
        QVERIFY2(errors.first().message.contains(message), qPrintable(errors.first().toString()));
        QVERIFY(errors.first().message.contains("skipped"));
        const QList<ReplayTape::Row> rows = tape.rows("TXF1");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1].line, 4);
        QCOMPARE(rows[1].tick.bid, 23009);
    }

    void timesAndPlay()
    {
        ReplayTape tape;
        QList<ReplayRowError> errors;
        // Dates are accepted and ignored; a night session runs on past midnight.
        QCOMPARE(tape.read("2024-01-10 23:59:58,GC1,2650,1\n23:59:59.5,GC1,2651,2\n00:00:01,GC1,2652,4\n09:00,HSI1,19800,1\n", {}, &errors), 4);
        QVERIFY(errors.isEmpty());
        const QList<ReplayTape::Row> gc = tape.rows("GC1");
        QCOMPARE(gc[1].msecs, (23 * 3600 + 59 * 60 + 59) * 1000LL + 500);
        QCOMPARE(gc[2].msecs, 24 * 3600 * 1000LL + 1000);

        const QDate day(2026, 12, 16);
        tape.setDay(day);
        QVERIFY(tape.drives("GC1"));
        QVERIFY(!tape.drives("TXF1"));
        QVERIFY(!tape.due("GC1", QDateTime(day, QTime(23, 59, 57))));
        // Everything due since the last step trades at once: the last price, the summed volume.
        const auto first = tape.due("GC1", QDateTime(day, QTime(23, 59, 59, 600)));
        QVERIFY(first);
        QCOMPARE(first->price, 2651);
        QCOMPARE(first->volume, 3);
        QVERIFY(!tape.due("GC1", QDateTime(day, QTime(23, 59, 59, 900))));
        const auto next = tape.due("GC1", QDateTime(day.addDays(1), QTime(0, 0, 1)));
        QVERIFY(next);
        QCOMPARE(next->price, 2652);
        QVERIFY(!tape.drives("GC1")); // the tape ended: the product walks again
    }

    void unreadableFile()
    {
        QTemporaryDir dir;
        ReplayTape tape;
        QList<ReplayRowError> errors;
        QVERIFY(!tape.readFile(dir.filePath("none.csv"), {}, &errors));
        QCOMPARE(errors.first().line, 0);
        QFile f(dir.filePath("junk.csv"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("a,b\n\xff\xfe,,,\n");
        f.close();
        QVERIFY(!tape.readFile(f.fileName(), {}, &errors));
        QVERIFY(errors.last().message.contains("no usable rows"));
    }

    // In the running service the replayed product trades the recorded prices with its book
    // around the recorded bid and ask, while the others keep walking.
    void drivesTheMarket()
    {
        QTemporaryDir dir;
        SimConfig c;
        c.dataDir = dir.path();
        c.tradingPort = 0;
        c.quotePort = 0;
        c.rate = 0;
        c.commentarySeconds = 0;
        c.seed = 5;
        c.logToStderr = false;
        c.clockStart = "2026-12-16 10:00";
        SimService sim(c);
        QString error;
        QVERIFY2(sim.start(&error), qPrintable(error));
        ReplayTape tape;
        QCOMPARE(tape.read("10:00:00,TXF1,21000,5,20999,21001\n10:00:10,TXF1,21004,2\n", {}, nullptr), 2);
        tape.setDay(QDate(2026, 12, 16));
        sim.market().setTickDriver(&tape);
        MarketModel &m = sim.market();
        const int tx = m.catalogue().productIndex("TXF1"), gc = m.catalogue().productIndex("GC1");
        const int gcBefore = m.product(gc).totalVolume;

        sim.clock().setNow(QDateTime(QDate(2026, 12, 16), QTime(10, 0, 5)));
        sim.stepMarket();
        QCOMPARE(m.product(tx).last, 21000);
        QCOMPARE(m.product(tx).tickVolume, 5);
        QCOMPARE(m.product(tx).bidPrice[0], 20999);
        QCOMPARE(m.product(tx).askPrice[0], 21001);
        QCOMPARE(m.product(tx).askPrice[4], 21005);
        QVERIFY(m.product(gc).totalVolume > gcBefore);

        // No tick due: the replayed product does not move.
        const int volume = m.product(tx).totalVolume;
        sim.clock().setNow(QDateTime(QDate(2026, 12, 16), QTime(10, 0, 8)));
        sim.stepMarket();
        QCOMPARE(m.product(tx).totalVolume, volume);

        sim.clock().setNow(QDateTime(QDate(2026, 12, 16), QTime(10, 0, 11)));
        sim.stepMarket();
        QCOMPARE(m.product(tx).last, 21004);
        sim.market().setTickDriver(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestSimReplay)
#include "tst_simreplay.moc"
