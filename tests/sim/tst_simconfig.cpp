#include "simconfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSimConfig : public QObject
{
    Q_OBJECT

private slots:
    void defaultsShowEveryRefusal()
    {
        const SimConfig c;
        QCOMPARE(c.listen, QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(c.tradingPort, quint16(1111));
        QStringList names;
        bool disabled = false, notStarted = false, expired = false, test = false;
        for (const SeedAccount &a : c.accounts) {
            names << a.account;
            disabled = disabled || !a.enabled;
            notStarted = notStarted || (a.startDate.isValid() && a.startDate > QDate::currentDate());
            expired = expired || (a.endDate.isValid() && a.endDate < QDate::currentDate());
            test = test || a.account.startsWith("TEST");
            QVERIFY(!a.password.isEmpty());
        }
        QVERIFY(names.contains("STUDENT01"));
        QVERIFY(disabled && notStarted && expired && test);
    }

    void fileOverridesDefaults()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("sim.ini");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[server]\n"
                "listen=0.0.0.0\n"
                "tradingPort=2111\n"
                "maxLogins=5\n"
                "[market]\n"
                "rate=20\n"
                "clockStart=real\n"
                "settlementTime=13:50\n"
                "[accounts]\n"
                "size=2\n"
                "1\\account=class01\n"
                "1\\password=secret\n"
                "1\\name=\xe9\x99\xb3\xe5\x90\x8c\xe5\xad\xb8\n"
                "1\\endDate=2027-06-30\n"
                "1\\commentary=false\n"
                "2\\account=\n"
                "2\\password=ignored\n");
        f.close();
        SimConfig c;
        QString error;
        QVERIFY2(c.load(path, &error), qPrintable(error));
        QCOMPARE(c.listen, QHostAddress(QHostAddress::AnyIPv4));
        QCOMPARE(c.tradingPort, quint16(2111));
        QCOMPARE(c.quotePort, quint16(1112)); // untouched
        QCOMPARE(c.maxLogins, 5);
        QCOMPARE(c.rate, 20.0);
        QCOMPARE(c.clockStart, QStringLiteral("real"));
        QCOMPARE(c.settlementTime, QTime(13, 50));
        // The list replaces the defaults; an entry without an account is skipped.
        QCOMPARE(c.accounts.size(), 1);
        QCOMPARE(c.accounts[0].account, QStringLiteral("CLASS01"));
        QCOMPARE(c.accounts[0].memberName, QStringLiteral("陳同學"));
        QCOMPARE(c.accounts[0].endDate, QDate(2027, 6, 30));
        QCOMPARE(c.accounts[0].commentary, uint8_t(0));
    }

    void badSettlementTimeIsReported()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("sim.ini");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[market]\nsettlementTime=25:99\n");
        f.close();
        SimConfig c;
        QString error;
        QVERIFY(!c.load(path, &error));
        QVERIFY(error.contains("settlementTime"));
    }

    void missingFileIsReported()
    {
        SimConfig c;
        QString error;
        QVERIFY(!c.load("/nonexistent/sim.ini", &error));
        QVERIFY(error.contains("/nonexistent/sim.ini"));
    }
};

QTEST_GUILESS_MAIN(TestSimConfig)
#include "tst_simconfig.moc"
