// The main window against a scripted pair of servers: what the simulator cannot be told to do
// (a KICK on one channel only, an order result of 0, a forbidden member status).
#include "protocol/big5codec.h"
#include "protocol/packet.h"
#include "protocol/protocolfixtures.h"
#include "protocol/records.h"
#include "protocol/servermessages.h"
#include "session/appfolders.h"
#include "session/applog.h"
#include "session/connectionmanager.h"
#include "session/credentialprotector.h"
#include "session/logindialog.h"
#include "session/wirepeer.h"
#include "shell/mainwindow.h"
#include "ui/messagebox.h"
#include "ui/slidingpopup.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class TstE2eScripted : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<WirePeer> trading;
    std::unique_ptr<WirePeer> quote;
    std::unique_ptr<MainWindow> w;
    QStringList boxes;

    static QString wordOf(const QByteArray &p)
    {
        PacketView v(p);
        return v.size() >= 80 && v.code() == 9001 ? v.str(8, 20) : QString();
    }

    void script()
    {
        trading->onPacket = [this](const QByteArray &p) {
            const QString word = wordOf(p);
            if (PacketView(p).code() == 1001) {
                trading->send(buildReplyWord(QStringLiteral("LOGIN_SUCCESS"), QByteArray("TKN-7")));
            } else if (word == QLatin1String("USER_ANALYZER")) {
                trading->send(buildUserAdvisers(QString()));
            } else if (word == QLatin1String("STKSERVERLIST")) {
                QuoteServerRecordWriter r;
                r.setServerNumber(1).setHost(QStringLiteral("127.0.0.1")).setPort(quote->port());
                trading->send(buildCountedList(1004, r.bytes(), QuoteServerRecord::Size));
            } else if (word == QLatin1String("GDATETIME")) {
                trading->send(buildServerDateTime(toDayCount(QDateTime::currentDateTime())));
            }
        };
        quote->onPacket = [this](const QByteArray &p) {
            PacketView v(p);
            if (v.code() == 1002 && v.strBytes(59, 50) == QByteArrayView("TKN-7"))
                quote->send(buildReplyWord(QStringLiteral("LOGIN_SUCCESS")));
        };
    }

    void loginOnline()
    {
        w = std::make_unique<MainWindow>(ClientHosts{});
        w->show();
        QTRY_VERIFY(w->isLoginDialogOpen());
        LoginDialog *dlg = w->loginDialog();
        dlg->setCustomServer(QStringLiteral("127.0.0.1,%1").arg(trading->port()));
        QTest::keyClicks(dlg->findChild<QLineEdit *>("accountEdit"), QStringLiteral("student01"));
        QTest::keyClicks(dlg->findChild<QLineEdit *>("passwordEdit"), QStringLiteral("pw"));
        QTest::mouseClick(dlg->findChild<QPushButton *>("loginButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w->connection()->state(), SessionState::Online, 5000);
        QVERIFY(!w->isLoginDialogOpen());
    }

private slots:
    void init()
    {
        home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", home->path().toUtf8());
        setKeyringEnabled(false);
        resetCredentialKeyCache();
        boxes.clear();
        setMessageBoxHandler([this](const QString &t) { boxes << t; });
        setFadeMessageHandler([](const QString &, MsgKind) {});
        trading = std::make_unique<WirePeer>();
        quote = std::make_unique<WirePeer>();
        script();
    }
    void cleanup()
    {
        w.reset();
        trading.reset();
        quote.reset();
        setMessageBoxHandler({});
        setFadeMessageHandler({});
    }

    void kickOnEitherChannel_data()
    {
        QTest::addColumn<bool>("onQuote");
        QTest::newRow("trading") << false;
        QTest::newRow("quote") << true;
    }
    void kickOnEitherChannel()
    {
        QFETCH(bool, onQuote);
        loginOnline();
        (onQuote ? quote : trading)->send(buildReplyWord(QStringLiteral("KICK")));
        QTRY_COMPARE(w->connection()->state(), SessionState::Offline);
        QVERIFY(!w->connection()->isTradingConnected());
        QVERIFY(!w->connection()->isQuoteConnected());
        QTRY_VERIFY(!trading->connected());
        QTRY_VERIFY(!quote->connected());
        QCOMPARE(w->statusPanel(2)->text(), QStringLiteral("連線狀態：尚未連線"));
        // No message box: the login dialog comes back by itself.
        QTRY_VERIFY_WITH_TIMEOUT(w->isLoginDialogOpen(), 3000);
        QVERIFY(boxes.isEmpty());
    }

    void resultZeroEndsSessionWithBoxAndNoReopen()
    {
        loginOnline();
        trading->send(buildResultPacket(1102, 0, QStringLiteral("x")));
        QTRY_COMPARE(w->connection()->state(), SessionState::Offline);
        QCOMPARE(boxes, QStringList{QStringLiteral("網路連線中斷，請重新連線!")});
        QTest::qWait(1000);
        QVERIFY(!w->isLoginDialogOpen());
        w->logIn(); // the menu still opens it
        QVERIFY(w->isLoginDialogOpen());
    }

    // Every paging fault of the order list, over the wire: the reply is dropped and logged, the
    // list is asked for once more, and the store never passes the reply cap.
    void pagingFaultsOverTheWire_data()
    {
        QTest::addColumn<QList<int>>("pages"); // total, page, entries for each page
        QTest::addColumn<QString>("logged");
        QTest::newRow("gap") << QList<int>{3, 1, 2, 3, 3, 2} << "缺頁";
        QTest::newRow("duplicate") << QList<int>{3, 1, 2, 3, 2, 2, 3, 2, 2} << "重複頁";
        QTest::newRow("out of order") << QList<int>{2, 2, 1, 2, 1, 2} << "頁序錯誤";
        QList<int> endless;
        for (int page = 1; page <= 120; ++page)
            endless << 1000000 << page << 200;
        QTest::newRow("endless pages") << endless << "超過上限";
        QList<int> over;
        for (int page = 1; page <= 101; ++page)
            over << 101 << page << 200;
        QTest::newRow("reply over the cap") << over << "超過上限";
    }
    void pagingFaultsOverTheWire()
    {
        QFETCH(QList<int>, pages);
        QFETCH(QString, logged);
        loginOnline();
        const auto asked = [this] { return trading->words().count(QStringLiteral("USERTXDATA")); };
        const int before = asked();
        int most = 0;
        int number = 1;
        for (int i = 0; i + 2 < pages.size(); i += 3) {
            QByteArray recs;
            for (int n = 0; n < pages.at(i + 2); ++n, ++number)
                recs += makeOrder(number, number);
            trading->send(buildPage(1010, pages.at(i), pages.at(i + 1), recs, OrderRecord::Size));
            QTest::qWait(1);
            most = qMax(most, w->stores().orders.count());
        }
        QTRY_COMPARE_WITH_TIMEOUT(asked(), before + 1, 5000);
        QCOMPARE(w->pageTabs()->tabText(MainWindow::OrdersPage), QStringLiteral("全部單(資料不完整)"));
        QTest::qWait(200);
        QCOMPARE(asked(), before + 1); // once, however many faults
        QVERIFY2(most <= MaxReplyRecords, qPrintable(QString::number(most)));
        QVERIFY(w->stores().orders.count() <= MaxReplyRecords);
        QFile log(QDir(appLogFolder()).filePath(logFileName(QDate::currentDate())));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = Big5::decode(log.readAll());
        QVERIFY2(text.contains(QStringLiteral("資料不完整")) && text.contains(logged), qPrintable(text.right(400)));
        QCOMPARE(w->connection()->state(), SessionState::Online);
    }

    void forbiddenMemberStatusEndsSession()
    {
        loginOnline();
        MemberRecord m;
        m.name = QStringLiteral("王小明");
        m.status = 1;
        m.accountState = 5;
        trading->send(buildMemberRecordPacket(m));
        QTRY_COMPARE(w->connection()->state(), SessionState::Offline);
        QVERIFY(!w->connection()->isQuoteConnected());
    }

    void accountChangedAsksAgain()
    {
        loginOnline();
        const int before = trading->words().size();
        trading->send(buildAccountChanged());
        QTRY_VERIFY(trading->words().size() >= before + 2);
        QCOMPARE(trading->words().mid(before, 2), (QStringList{"USERDATA", "USERTXDATA"}));
        QCOMPARE(w->connection()->state(), SessionState::Online);
    }

    void loginSequenceOnTheWire()
    {
        loginOnline();
        // Trading: the login, then the first requests in order.
        QCOMPARE(PacketView(trading->packets.first()).code(), uint16_t(1001));
        QTRY_VERIFY(trading->words().size() >= 5);
        QCOMPARE(trading->words().mid(0, 5),
                 (QStringList{"CHECKVERSION", "GDATETIME", "USER_ANALYZER", "USERDATA", "STKSERVERLIST"}));
        QCOMPARE(PacketView(quote->packets.first()).code(), uint16_t(1002));
        QTRY_VERIFY(quote->words().size() >= 6);
        QCOMPARE(quote->words().mid(0, 6), (QStringList{"STKPRODUCT", "STKPRODUCTCONF", "ALLSTKLASTTICK",
                                                        "GETMINCHARTSYS", "GSYSNOTE", "SENDFUT"}));
        // No member record arrived, so no commentary was asked for.
        QTest::qWait(200);
        QVERIFY(!quote->words().contains(QStringLiteral("SENDNEWS")));
    }
};

QTEST_MAIN(TstE2eScripted)
#include "tst_e2e_scripted.moc"
