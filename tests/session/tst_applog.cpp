#include "protocol/big5codec.h"
#include "session/appfolders.h"
#include "session/applog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestAppLog : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

    static QString readBig5(const QString &p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? Big5::decode(f.readAll()) : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toLocal8Bit());
        qunsetenv("XDG_DOCUMENTS_DIR");
        qunsetenv("XDG_CONFIG_HOME");
    }

    void lineFormat_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        QTest::newRow("morning") << QDateTime(QDate(2026, 1, 5), QTime(7, 8, 9)) << "連線成功"
                                 << "【2026/01/05 07:08:09】 ==> 連線成功";
        QTest::newRow("evening, 24h clock") << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 0))
                                            << "Trading socket closed"
                                            << "【2026/12/31 23:59:00】 ==> Trading socket closed";
        QTest::newRow("line breaks folded") << QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0))
                                            << "a\r\nb\nc" << "【2026/03/01 12:00:00】 ==> a b c";
        QTest::newRow("empty text") << QDateTime(QDate(2026, 3, 1), QTime(0, 0, 1)) << ""
                                    << "【2026/03/01 00:00:01】 ==> ";
    }
    void lineFormat()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QFETCH(QString, line);
        QCOMPARE(logLine(time, text), line);
    }

    void fileName()
    {
        QCOMPARE(logFileName(QDate(2026, 1, 5)), QStringLiteral("2026-01-05.Log"));
    }

    void dailyFilesAppend()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("Log");  // not there yet
        const QDateTime d1(QDate(2026, 2, 1), QTime(9, 0, 0));
        writeLogTo(folder, "第一行", d1);
        writeLogTo(folder, "second", d1.addSecs(61));
        writeLogTo(folder, "next day", d1.addDays(1));

        const QByteArray raw = [&] {
            QFile f(QDir(folder).filePath("2026-02-01.Log"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(raw.contains(Big5::encode("第一行")));  // Big5 on disk
        QCOMPARE(readBig5(QDir(folder).filePath("2026-02-01.Log")),
                 QStringLiteral("【2026/02/01 09:00:00】 ==> 第一行\r\n"
                                "【2026/02/01 09:01:01】 ==> second\r\n"));
        QCOMPARE(readBig5(QDir(folder).filePath("2026-02-02.Log")),
                 QStringLiteral("【2026/02/02 09:00:00】 ==> next day\r\n"));
    }

    void unwritableFolderIsIgnored()
    {
        QTemporaryDir dir;
        const QString blocker = dir.filePath("Log");
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));  // a file where the folder should be
        f.close();
        writeLogTo(blocker, "lost", QDateTime::currentDateTime());
        QVERIFY(QFileInfo(blocker).isFile());
    }

    void writeLogGoesToDataFolder()
    {
        const QString expected = QDir(m_home.path()).filePath("Documents/zk47");
        QCOMPARE(appDataFolder(), expected);
        QVERIFY(QFileInfo(expected).isDir());
        QCOMPARE(sysDatPath(), expected + "/Sys.dat");

        writeLog("hello");
        const QString file = expected + "/Log/" + logFileName(QDate::currentDate());
        QVERIFY(readBig5(file).contains(" ==> hello\r\n"));
    }

    void dataFolderFallsBackToDocuments()
    {
        QTemporaryDir home;
        qputenv("HOME", home.path().toLocal8Bit());
        const QString docs = QDir(home.path()).filePath("Documents");
        QVERIFY(QDir().mkpath(docs));
        QFile blocker(docs + "/zk47");
        QVERIFY(blocker.open(QIODevice::WriteOnly));  // zk47 cannot become a folder
        blocker.close();
        QCOMPARE(appDataFolder(), docs);
        qputenv("HOME", m_home.path().toLocal8Bit());
    }
};

QTEST_GUILESS_MAIN(TestAppLog)
#include "tst_applog.moc"
