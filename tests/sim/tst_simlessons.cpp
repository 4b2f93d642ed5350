#include "lessonrunner.h"
#include "lessonscript.h"
#include "instructorconsole.h"
#include "simservice.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QStringList products()
{
    QStringList ids;
    for (const ProductSpec &p : Catalogue::standard().products)
        ids << p.id;
    return ids;
}

SimConfig testConfig(const QString &dir)
{
    SimConfig c;
    c.dataDir = dir;
    c.tradingPort = 0;
    c.quotePort = 0;
    c.rate = 0;
    c.commentarySeconds = 0;
    c.seed = 99;
    c.logToStderr = false;
    c.clockStart = "2026-12-16 10:00"; // a Wednesday, index market open
    return c;
}

} // namespace

class TestSimLessons : public QObject
{
    Q_OBJECT

private slots:
    void goodLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("product");
        QTest::addColumn<double>("number"); // percent or factor
        QTest::addColumn<int>("seconds");
        using K = LessonStep::Kind;
        QTest::newRow("notice keeps its text") << "at 10:30 notice 開盤  了 #1" << int(K::Command) << "notice 開盤  了 #1" << "" << 0.0 << 0;
        QTest::newRow("urgent") << "at 10:30:15 urgent 急跌!" << int(K::Command) << "urgent 急跌!" << "" << 0.0 << 0;
        QTest::newRow("say") << "at 9:05 say 林老師 看量" << int(K::Command) << "say 林老師 看量" << "" << 0.0 << 0;
        QTest::newRow("halt") << "at 10:00 halt TXF1" << int(K::Command) << "halt TXF1" << "" << 0.0 << 0;
        QTest::newRow("price") << "at 10:00 price HSI1 19800" << int(K::Command) << "price HSI1 19800" << "" << 0.0 << 0;
        QTest::newRow("topup upper-cases the account") << "at 10:00 topup student01 5000" << int(K::Command) << "topup STUDENT01 5000" << "" << 0.0 << 0;
        QTest::newRow("settle") << "AT 10:00 SETTLE" << int(K::Command) << "settle" << "" << 0.0 << 0;
        QTest::newRow("move") << "at 10:30 move TXF1 -3% over 120s" << int(K::Move) << "" << "TXF1" << -3.0 << 120;
        QTest::newRow("move minutes") << "at 10:30 move TXF1 +1.5% over 10m" << int(K::Move) << "" << "TXF1" << 1.5 << 600;
        QTest::newRow("volatility") << "at 10:40 volatility TXF1 x3 for 10m" << int(K::Volatility) << "" << "TXF1" << 3.0 << 600;
        QTest::newRow("gap") << "at 11:00 gap HSI1 +1.5%" << int(K::Gap) << "" << "HSI1" << 1.5 << 0;
        QTest::newRow("gap unsigned") << "at 11:00 gap HSI1 2%" << int(K::Gap) << "" << "HSI1" << 2.0 << 0;
    }

    void goodLine()
    {
        QFETCH(QString, line);
        QFETCH(int, kind);
        LessonScript s;
        QList<LessonError> errors;
        QVERIFY2(LessonScript::parse(line, products(), &s, &errors), qPrintable(errors.value(0).toString()));
        QCOMPARE(s.steps.size(), 1);
        const LessonStep &step = s.steps.first();
        QCOMPARE(int(step.kind), kind);
        QCOMPARE(step.line, 1);
        QTEST(step.command, "command");
        QTEST(step.product, "product");
        QFETCH(double, number);
        QCOMPARE(step.kind == LessonStep::Kind::Volatility ? step.factor : step.percent, number);
        QTEST(step.seconds, "seconds");
    }

    void badLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("message");
        const QString ok = "title t\nat 09:00 notice hi\n";
        QTest::newRow("no at") << ok + "10:30 notice x" << 3 << "expected \"at HH:MM";
        QTest::newRow("bad time") << ok + "at 25:00 notice x" << 3 << "not a time of day";
        QTest::newRow("bad minutes") << ok + "at 10:7 notice x" << 3 << "not a time of day";
        QTest::newRow("unknown command") << ok + "at 10:30 sell TXF1" << 3 << "unknown command \"sell\"";
        QTest::newRow("notice without text") << ok + "at 10:30 notice" << 3 << "usage: notice TEXT";
        QTest::newRow("unknown product") << ok + "at 10:30 move XXX1 -3% over 120s" << 3 << "unknown product \"XXX1\"";
        QTest::newRow("percent without sign %") << ok + "at 10:30 move TXF1 -3 over 120s" << 3 << "not a change";
        QTest::newRow("percent too large") << ok + "at 10:30 gap TXF1 -35%" << 3 << "not a change";
        QTest::newRow("over missing") << ok + "at 10:30 move TXF1 -3% 120s" << 3 << "usage: move";
        QTest::newRow("bad duration") << ok + "at 10:30 move TXF1 -3% over 2d" << 3 << "not a duration";
        QTest::newRow("zero duration") << ok + "at 10:30 move TXF1 -3% over 0s" << 3 << "not a duration";
        QTest::newRow("factor without x") << ok + "at 10:40 volatility TXF1 3 for 10m" << 3 << "not a factor";
        QTest::newRow("factor zero") << ok + "at 10:40 volatility TXF1 x0 for 10m" << 3 << "not a factor";
        QTest::newRow("price not a number") << ok + "at 10:30 price TXF1 abc" << 3 << "usage: price";
        QTest::newRow("price negative") << ok + "at 10:30 price TXF1 -5" << 3 << "usage: price";
        QTest::newRow("topup amount") << ok + "at 10:30 topup STUDENT01 1e6" << 3 << "usage: topup";
        QTest::newRow("settle with argument") << ok + "at 10:30 settle now" << 3 << "takes no arguments";
        QTest::newRow("halt two products") << ok + "at 10:30 halt TXF1 HSI1" << 3 << "usage: halt";
        QTest::newRow("time goes backwards") << ok + "at 08:30 notice early" << 3 << "earlier than the line before";
        QTest::newRow("second title") << ok + "title again" << 3 << "a second title";
        QTest::newRow("bad speed") << "speed fast\n" + ok << 1 << "usage: speed";
        QTest::newRow("bad start") << "start 9am\n" + ok << 1 << "usage: start";
        QTest::newRow("control character") << ok + "at 10:30 notice a\x01" "b" << 3 << "control character";
        QTest::newRow("comments and blank lines count") << "# c\n\n   \nat 10:30 frob" << 4 << "unknown command";
        QTest::newRow("no steps") << "title only\n# nothing" << 0 << "no steps";
    }

    void badLine()
    {
        QFETCH(QString, text);
        QFETCH(int, line);
        QFETCH(QString, message);
        LessonScript s;
        s.title = "untouched";
        QList<LessonError> errors;
        QVERIFY(!LessonScript::parse(text, products(), &s, &errors));
        QVERIFY(!errors.isEmpty());
        QCOMPARE(errors.first().line, line);
        QVERIFY2(errors.first().message.contains(message), qPrintable(errors.first().toString()));
        QCOMPARE(s.title, QStringLiteral("untouched")); // nothing of a bad file is handed out
    }

    // Every bad line is reported, not only the first, so a teacher fixes the file in one go.
    void everyErrorIsReported()
    {
        QList<LessonError> errors;
        QVERIFY(!LessonScript::parse("at 10:00 notice a\nat 10:01 frob\nat 10:02 notice b\nat 99:00 notice c\n", products(), nullptr, &errors));
        QCOMPARE(errors.size(), 2);
        QCOMPARE(errors[0].line, 2);
        QCOMPARE(errors[1].line, 4);
        QCOMPARE(errors[1].toString().left(8), QStringLiteral("line 4: "));
    }

    void fileChecks()
    {
        QTemporaryDir dir;
        QList<LessonError> errors;
        QVERIFY(!LessonScript::parseFile(dir.filePath("missing.lesson"), products(), nullptr, &errors));
        QVERIFY(errors.first().message.contains("cannot read"));

        QFile f(dir.filePath("big5.lesson"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("title x\r\nat 10:00 notice ok\r\nat 10:01 notice \xb6\x7d\xbd\x4c\r\n"); // Big5, not UTF-8
        f.close();
        QVERIFY(!LessonScript::parseFile(f.fileName(), products(), nullptr, &errors));
        QCOMPARE(errors.first().line, 3);
        QVERIFY(errors.first().message.contains("UTF-8"));
    }

    // The lessons that ship with the simulator parse against the real product list.
    void shippedLessonsParse_data()
    {
        QTest::addColumn<QString>("file");
        const QDir dir(QStringLiteral(QUORVEL_LESSON_DIR));
        const QStringList files = dir.entryList({"*.lesson"}, QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 4);
        for (const QString &f : files)
            QTest::newRow(qPrintable(f)) << dir.filePath(f);
    }

    void shippedLessonsParse()
    {
        QFETCH(QString, file);
        LessonScript s;
        QList<LessonError> errors;
        QVERIFY2(LessonScript::parseFile(file, products(), &s, &errors), qPrintable(errors.value(0).toString()));
        QVERIFY(!s.title.isEmpty());
        QVERIFY(s.start.isValid());
        QVERIFY(s.steps.size() >= 5);
    }

    // The runner skips what had passed, runs each step once when the clock reaches it, and a
    // command step does what the console does.
    void runnerPlaysOnTheClock()
    {
        QTemporaryDir dir;
        SimService sim(testConfig(dir.path()));
        QString error;
        QVERIFY2(sim.start(&error), qPrintable(error));
        InstructorConsole console(sim);
        LessonScript script;
        QVERIFY(LessonScript::parse("at 09:00 notice too late\n"
                                    "at 10:00 notice 開始\n"
                                    "at 10:05 halt HSI1\n"
                                    "at 10:10 move TXF1 -5% over 60s\n",
                                    products(), &script, nullptr));
        LessonRunner runner(sim, script, [&console](const QString &l) { return console.execute(l); });
        QList<int> lines;
        QStringList results;
        connect(&runner, &LessonRunner::stepRan, this, [&](int line, const QString &, const QString &result) {
            lines << line;
            results << result;
        });
        runner.start();
        QCOMPARE(lines, (QList<int>{1, 2}));
        QVERIFY(results[0].startsWith("skipped"));
        QCOMPARE(results[1], QStringLiteral("notice published"));
        QCOMPARE(sim.storage().notices().last().text, QStringLiteral("開始"));

        const int hsi = sim.market().catalogue().productIndex("HSI1");
        QCOMPARE(sim.market().catalogue().products[hsi].tradable, uint8_t(1));
        sim.clock().setNow(QDateTime(QDate(2026, 12, 16), QTime(10, 5)));
        runner.runDue();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(sim.market().catalogue().products[hsi].tradable, uint8_t(0));
        runner.runDue();
        QCOMPARE(lines.size(), 3); // a step runs once
        QVERIFY(!runner.finished());

        sim.clock().setNow(QDateTime(QDate(2026, 12, 16), QTime(10, 10)));
        runner.runDue();
        QVERIFY(runner.finished());
        QCOMPARE(results.last(), QStringLiteral("moving"));
    }

    // A move drifts the walk by about its size over its time; a gap jumps at the next trade.
    void movesShapeTheWalk()
    {
        QTemporaryDir dir;
        SimService sim(testConfig(dir.path()));
        QString error;
        QVERIFY2(sim.start(&error), qPrintable(error));
        MarketModel &m = sim.market();
        const int i = m.catalogue().productIndex("TXF1");
        sim.stepMarket();
        const double before = m.product(i).last;
        QVERIFY(m.addMove("TXF1", -5, 60));
        QDateTime t = sim.clock().now();
        for (int k = 0; k < 60; ++k) {
            t = t.addSecs(1);
            sim.clock().setNow(t);
            sim.stepMarket();
        }
        const double moved = m.product(i).last / before - 1.0;
        QVERIFY2(moved < -0.035 && moved > -0.065, qPrintable(QString::number(moved)));

        // After the move's time the drift stops.
        const double after = m.product(i).last;
        for (int k = 0; k < 60; ++k) {
            t = t.addSecs(1);
            sim.clock().setNow(t);
            sim.stepMarket();
        }
        QVERIFY2(std::abs(m.product(i).last / after - 1.0) < 0.02, qPrintable(QString::number(m.product(i).last / after)));

        const int last = m.product(i).last;
        QVERIFY(m.addGap("TXF1", 2));
        sim.clock().setNow(t.addMSecs(1));
        sim.stepMarket();
        QVERIFY2(std::abs(m.product(i).last - last * 1.02) <= 2, qPrintable(QString::number(m.product(i).last)));

        QVERIFY(!m.addMove("NOPE", 1, 10));
        QVERIFY(!m.setVolatility("TXF1", 0, 10));
    }
};

QTEST_GUILESS_MAIN(TestSimLessons)
#include "tst_simlessons.moc"
