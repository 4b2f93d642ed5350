#include "session/loginserver.h"

#include <QTest>

class TstLoginServer : public QObject
{
    Q_OBJECT
private slots:
    void split_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("one") << "10.0.0.5" << QStringList{"10.0.0.5"};
        QTest::newRow("comma") << "10.0.0.5,2222" << QStringList{"10.0.0.5", "2222"};
        QTest::newRow("blank") << "10.0.0.5 2222" << QStringList{"10.0.0.5", "2222"};
        QTest::newRow("comma and blanks") << "  host.example ,  2222 " << QStringList{"host.example", "2222"};
        QTest::newRow("quoted with blank and comma") << "\"my host,x\",3333" << QStringList{"my host,x", "3333"};
        QTest::newRow("doubled quote") << "\"a\"\"b\"" << QStringList{"a\"b"};
        QTest::newRow("empty middle") << "a,,b" << QStringList{"a", "", "b"};
        QTest::newRow("trailing comma") << "a," << QStringList{"a", ""};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("blanks only") << "   " << QStringList{};
    }
    void split()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(splitCommaText(text), items);
    }

    void resolve_data()
    {
        QTest::addColumn<QString>("custom");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("isCustom");
        QTest::newRow("no custom server") << "" << "prod.example" << 1111 << false;
        QTest::newRow("blanks only are ignored") << "   " << "prod.example" << 1111 << false;
        QTest::newRow("host only keeps 1111") << "10.1.2.3" << "10.1.2.3" << 1111 << true;
        QTest::newRow("host and port") << "10.1.2.3,2345" << "10.1.2.3" << 2345 << true;
        QTest::newRow("host blank port") << "10.1.2.3 2345" << "10.1.2.3" << 2345 << true;
        QTest::newRow("port not a number") << "10.1.2.3,abc" << "10.1.2.3" << 0 << true;
        QTest::newRow("port out of range") << "10.1.2.3,70000" << "10.1.2.3" << 0 << true;
        QTest::newRow("third item ignored") << "h,2000,x" << "h" << 2000 << true;
    }
    void resolve()
    {
        QFETCH(QString, custom);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, isCustom);
        const LoginServer s = resolveLoginServer(custom, QStringLiteral("prod.example"), 1111);
        QCOMPARE(s.host, host);
        QCOMPARE(s.port, port);
        QCOMPARE(s.custom, isCustom);
    }
};

QTEST_GUILESS_MAIN(TstLoginServer)
#include "tst_loginserver.moc"
