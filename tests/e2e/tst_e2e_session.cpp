// The client's main window and login dialog against the simulator, in-process over real TCP.
#include "session/connectionmanager.h"
#include "session/credentialprotector.h"
#include "session/wirepeer.h"
#include "session/logindialog.h"
#include "shell/mainwindow.h"
#include "e2efixture.h"
#include "simservice.h"
#include "ui/messagebox.h"
#include "ui/slidingpopup.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

class TstE2eSession : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<SimService> sim;
    std::unique_ptr<MainWindow> w;
    QStringList boxes;
    QStringList fades;

    void startSim(int maxLogins = 200, quint16 tradingPort = 0, quint16 quotePort = 0)
    {
        SimConfig cfg = loopbackSimConfig(home->filePath(QStringLiteral("sim")), 7);
        cfg.maxLogins = maxLogins;
        cfg.tradingPort = tradingPort;
        cfg.quotePort = quotePort;
        QList<SeedAccount> accounts{E2eAccount("STUDENT01", "PASS01"), E2eAccount("TEST01", "TEST01")};
        SeedAccount disabled = E2eAccount("DISABLED01", "PASS01");
        disabled.enabled = false;
        SeedAccount future = E2eAccount("FUTURE01", "PASS01");
        future.startDate = QDate::currentDate().addYears(5);
        SeedAccount expired = E2eAccount("EXPIRED01", "PASS01");
        expired.endDate = QDate(2000, 1, 31);
        accounts << disabled << future << expired;
        cfg.accounts = accounts;
        sim = std::make_unique<SimService>(cfg);
        QString error;
        QVERIFY2(sim->start(&error), qPrintable(error));
    }

    void makeWindow()
    {
        ClientHosts hosts;
        hosts.loginHost = QStringLiteral("127.0.0.1");
        hosts.testHost = QStringLiteral("127.0.0.1");
        w = std::make_unique<MainWindow>(hosts);
        // Automatic re-login goes to the production host on the login port: the simulator's.
        w->connection()->setLoginHosts({QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), sim->tradingPort()});
        w->show();
        QTRY_VERIFY(w->isLoginDialogOpen());
    }

    // Types the account and password into the dialog and presses its login button.
    void typeLogin(const QString &account, const QString &password)
    {
        LoginDialog *dlg = w->loginDialog();
        QVERIFY(dlg);
        dlg->findChild<QLineEdit *>("accountEdit")->clear();
        dlg->findChild<QLineEdit *>("passwordEdit")->clear();
        QTest::keyClicks(dlg->findChild<QLineEdit *>("accountEdit"), account);
        QTest::keyClicks(dlg->findChild<QLineEdit *>("passwordEdit"), password);
        QTest::mouseClick(dlg->findChild<QPushButton *>("loginButton"), Qt::LeftButton);
    }

    void loginOnline(const QString &account = QStringLiteral("student01"), const QString &password = QStringLiteral("pass01"))
    {
        typeLogin(account, password);
        QTRY_COMPARE_WITH_TIMEOUT(w->connection()->state(), SessionState::Online, 10000);
    }

private slots:
    void init()
    {
        home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", home->path().toUtf8());
        setKeyringEnabled(false);
        resetCredentialKeyCache();
        boxes.clear();
        fades.clear();
        setMessageBoxHandler([this](const QString &t) { boxes << t; });
        // The simulator's seeded urgent notice pops up after every login; only the other
        // pop-ups matter here.
        setFadeMessageHandler([this](const QString &t, MsgKind) {
            if (!t.startsWith(QStringLiteral("歡迎使用Quorvel模擬教學系統")))
                fades << t;
        });
    }
    void cleanup()
    {
        w.reset();
        if (sim)
            sim->stop();
        sim.reset();
        setMessageBoxHandler({});
        setFadeMessageHandler({});
    }

    void loginSucceeds()
    {
        startSim();
        makeWindow();
        LoginDialog *dlg = w->loginDialog();
        // The simulator listens on its own port: the custom server field carries it.
        dlg->setCustomServer(QStringLiteral("127.0.0.1,%1").arg(sim->tradingPort()));
        loginOnline();
        QVERIFY(!w->isLoginDialogOpen());
        QCOMPARE(w->statusPanel(2)->text(), QStringLiteral("連線狀態：已連線"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Quorvel模擬教學系統  [127.0.0.1]"));
        QVERIFY(w->connection()->isQuoteConnected());
        QVERIFY(!w->menu().logInAction()->isEnabled());
        QVERIFY(w->menu().logOutAction()->isEnabled());
        QCOMPARE(w->pageTabs()->currentIndex(), int(MainWindow::IntradayChartPage));
        // The server clock ticks once a second after the reply to "GDATETIME".
        QTRY_VERIFY_WITH_TIMEOUT(w->statusPanel(4)->text().startsWith(QStringLiteral("時間：")), 5000);
        const QString first = w->statusPanel(4)->text();
        QTRY_VERIFY_WITH_TIMEOUT(w->statusPanel(4)->text() != first, 3000);
        QVERIFY(QRegularExpression(QStringLiteral("^時間：\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(w->statusPanel(4)->text())
                    .hasMatch());
        // The initial downloads filled the stores.
        QTRY_VERIFY(w->stores().productMaster.count() > 0);
        QVERIFY(w->stores().quoteServers.count() > 0);
        QVERIFY(fades.isEmpty()); // no greeting for a regular account

        // A picture of the logged-in window for a look by eye.
        const QString out = qEnvironmentVariableIsSet("QUORVEL_SCREENSHOT_DIR")
                                ? qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR")
                                : QDir::currentPath();
        QVERIFY(w->grab().toImage().save(QDir(out).filePath(QStringLiteral("mainwindow-online.png"))));
    }

    void testAccountGreeting()
    {
        startSim();
        makeWindow();
        w->loginDialog()->setCustomServer(QStringLiteral("127.0.0.1,%1").arg(sim->tradingPort()));
        loginOnline(QStringLiteral("test01"), QStringLiteral("test01"));
        QCOMPARE(fades, QStringList{QStringLiteral("此為測試體驗帳號，所有損益不計盈虧。\n祝您使用愉快!!")});
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("maxLogins");
        QTest::addColumn<QString>("text");
        QTest::newRow("wrong password") << "student01" << "nope" << 200 << "登入資料有誤";
        QTest::newRow("unknown account") << "nobody" << "pass01" << 200 << "登入資料有誤";
        QTest::newRow("disabled") << "disabled01" << "pass01" << 200 << "帳號已停用";
        QTest::newRow("not yet active") << "future01" << "pass01" << 200 << "帳號尚未啟用";
        QTest::newRow("expired") << "expired01" << "pass01" << 200 << "帳號使用期限已到期";
        QTest::newRow("server full") << "student01" << "pass01" << 0 << "伺服器已達最大上線人數";
    }
    void refusals()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(int, maxLogins);
        QFETCH(QString, text);
        startSim(maxLogins);
        makeWindow();
        LoginDialog *dlg = w->loginDialog();
        dlg->setCustomServer(QStringLiteral("127.0.0.1,%1").arg(sim->tradingPort()));
        typeLogin(account, password);
        QTRY_COMPARE_WITH_TIMEOUT(dlg->message(), text, 5000);
        QVERIFY(dlg->findChild<QPushButton *>("loginButton")->isEnabled());
        QVERIFY(dlg->findChild<QPushButton *>("clearButton")->isEnabled());
        QVERIFY(w->isLoginDialogOpen());
        QVERIFY(w->connection()->state() != SessionState::LoggedIn && w->connection()->state() != SessionState::Online);
        QVERIFY(boxes.isEmpty());
    }

    void accountAlreadyLoggedIn()
    {
        startSim();
        // Another client holds the session.
        ClientHosts hosts;
        hosts.loginHost = QStringLiteral("127.0.0.1");
        auto other = std::make_unique<MainWindow>(hosts);
        other->connection()->setCredentials(QStringLiteral("STUDENT01"), QStringLiteral("PASS01"));
        QVERIFY(other->connection()->connectTrading(QStringLiteral("127.0.0.1"), sim->tradingPort()));
        QTRY_COMPARE_WITH_TIMEOUT(other->connection()->state(), SessionState::Online, 10000);

        makeWindow();
        w->loginDialog()->setCustomServer(QStringLiteral("127.0.0.1,%1").arg(sim->tradingPort()));
        typeLogin(QStringLiteral("student01"), QStringLiteral("pass01"));
        QTRY_COMPARE_WITH_TIMEOUT(boxes, QStringList{QStringLiteral("連線中斷，請重新登入!!")}, 5000);
        QCOMPARE(w->connection()->state(), SessionState::Offline);
        QVERIFY(w->loginDialog()->findChild<QPushButton *>("loginButton")->isEnabled());
        other.reset();
    }

    void connectTimesOut()
    {
        startSim();
        makeWindow();
        // A listener whose accept queue is full: the connect hangs until the 5 s time-out.
        HangingListener hang;
        LoginDialog *dlg = w->loginDialog();
        dlg->setCustomServer(QStringLiteral("127.0.0.1,%1").arg(hang.port()));
        QElapsedTimer t;
        t.start();
        typeLogin(QStringLiteral("student01"), QStringLiteral("pass01"));
        QCOMPARE(w->connection()->state(), SessionState::ConnectingTrading);
        QCOMPARE(w->statusPanel(2)->text(), QStringLiteral("連線狀態：連線中..."));
        QVERIFY(!dlg->findChild<QPushButton *>("loginButton")->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(dlg->message(), QStringLiteral("連線逾時~請重新登入..."), 9000);
        QVERIFY2(t.elapsed() >= 4500, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(w->connection()->state(), SessionState::Offline);
        QVERIFY(dlg->findChild<QPushButton *>("loginButton")->isEnabled());
        QCOMPARE(w->statusPanel(2)->text(), QStringLiteral("連線狀態：尚未連線"));
    }

    void kickEndsTheSessionAndReopensTheDialog()
    {
        startSim();
        makeWindow();
        w->loginDialog()->setCustomServer(QStringLiteral("127.0.0.1,%1").arg(sim->tradingPort()));
        loginOnline();
        QTRY_VERIFY(sim->loggedInAccounts().contains(QStringLiteral("STUDENT01")));
        QVERIFY(sim->kickAccount(QStringLiteral("STUDENT01")));
        QTRY_COMPARE_WITH_TIMEOUT(w->connection()->state(), SessionState::Offline, 5000);
        QVERIFY(!w->connection()->isQuoteConnected());
        QVERIFY(!w->connection()->isTradingConnected());
        QCOMPARE(w->statusPanel(2)->text(), QStringLiteral("連線狀態：尚未連線"));
        QVERIFY(w->menu().logInAction()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(w->isLoginDialogOpen(), 3000);
    }

    // The simulator goes away under a logged-in client and comes back on the same ports: the
    // dialog says why and counts down, the client reconnects by itself within the first delay
    // and ends logged in with its stores loaded again.
    void lostServerReconnectsByItself()
    {
        startSim();
        makeWindow();
        w->loginDialog()->setCustomServer(QStringLiteral("127.0.0.1,%1").arg(sim->tradingPort()));
        loginOnline();
        QTRY_VERIFY_WITH_TIMEOUT(w->stores().productMaster.count() > 0, 5000);
        const quint16 tradingPort = sim->tradingPort();
        const quint16 quotePort = sim->quotePort();
        sim->stop();
        sim.reset();
        QElapsedTimer lost;
        lost.start();
        QTRY_COMPARE_WITH_TIMEOUT(w->connection()->state(), SessionState::Offline, 5000);
        QCOMPARE(w->connection()->disconnectReason(), QStringLiteral("與伺服器的連線中斷"));
        QTRY_VERIFY_WITH_TIMEOUT(w->isLoginDialogOpen(), 3000);
        LoginDialog *dlg = w->loginDialog();
        QTRY_VERIFY(dlg->isCountingDown());
        QVERIFY2(dlg->message().startsWith(QStringLiteral("與伺服器的連線中斷，")) && dlg->message().endsWith(QStringLiteral(" 秒後重新連線")),
                 qPrintable(dlg->message()));
        QVERIFY(w->connection()->isReconnectPending());
        // The server that the user chose, back where it was.
        startSim(200, tradingPort, quotePort);
        QCOMPARE(sim->tradingPort(), tradingPort);
        QTRY_COMPARE_WITH_TIMEOUT(w->connection()->state(), SessionState::Online, 15000);
        QVERIFY2(lost.elapsed() < 5000 + 4000, qPrintable(QString::number(lost.elapsed())));
        QCOMPARE(w->connection()->sessionPort(), int(tradingPort));
        QTRY_VERIFY_WITH_TIMEOUT(!w->isLoginDialogOpen(), 3000);
        QVERIFY(w->connection()->disconnectReason().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(w->stores().productMaster.count() > 0, 5000);
        QTRY_VERIFY(sim->loggedInAccounts().contains(QStringLiteral("STUDENT01")));
        QVERIFY(boxes.isEmpty());
    }

    void productMasterChangeLogsInAgain()
    {
        startSim();
        makeWindow();
        // Faster product keep-alive; the re-login delay keeps its real 3 s.
        SessionTimings t;
        t.quoteHello = 1000;
        w->connection()->setTimings(t);
        loginOnline(); // no custom server: the production host, the simulator's port
        QTRY_VERIFY_WITH_TIMEOUT(w->stores().productMaster.count() > 1, 5000);
        const QString gone = w->stores().productMaster.at(0).productId();
        QElapsedTimer clock;
        clock.start();
        QList<QPair<SessionState, qint64>> seen;
        connect(w->connection(), &ConnectionManager::stateChanged, this,
                [&seen, &clock](SessionState st) { seen.append({st, clock.elapsed()}); });
        QVERIFY(sim->removeProduct(gone));
        QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= 2 && seen.last().first == SessionState::Online, 20000);
        QCOMPARE(seen.first().first, SessionState::Offline);
        QCOMPARE(seen.at(1).first, SessionState::ConnectingTrading);
        const qint64 delay = seen.at(1).second - seen.first().second;
        QVERIFY2(delay >= 2900 && delay < 6000, qPrintable(QString::number(delay)));
        QVERIFY(!w->isLoginDialogOpen());
        QVERIFY(boxes.isEmpty());
    }

    void logout()
    {
        startSim();
        makeWindow();
        w->loginDialog()->setCustomServer(QStringLiteral("127.0.0.1,%1").arg(sim->tradingPort()));
        loginOnline();
        w->setConfirmHandler([](const QString &t) { return t == QStringLiteral("確定要登出？"); });
        w->logOut();
        QCOMPARE(w->connection()->state(), SessionState::Offline);
        QTRY_VERIFY_WITH_TIMEOUT(!sim->loggedInAccounts().contains(QStringLiteral("STUDENT01")), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(w->isLoginDialogOpen(), 3000);
        // The remembered custom server is offered again.
        QVERIFY(w->loginDialog()->isCustomServerShown());
    }

    void keepAliveIntervals()
    {
        startSim();
        makeWindow();
        w->loginDialog()->setCustomServer(QStringLiteral("127.0.0.1,%1").arg(sim->tradingPort()));
        QSignalSpy sent(w->connection(), &ConnectionManager::textCommandSent);
        loginOnline();
        sent.clear();
        QTest::qWait(11000);
        int userData = 0, profit = 0, products = 0;
        for (const auto &args : sent) {
            const bool trading = args.at(0).toBool();
            const QString word = args.at(1).toString();
            if (trading && word == QLatin1String("USERDATA"))
                ++userData;
            if (trading && word == QLatin1String("USERTPROFIT"))
                ++profit;
            if (!trading && word == QLatin1String("STKPRODUCT"))
                ++products;
        }
        // 3.5 s and 5 s: three and two in 11 s; the bounds allow for a slow machine.
        QVERIFY2(userData >= 2 && userData <= 4, qPrintable(QString::number(userData)));
        QVERIFY(profit >= userData); // the profit chain after an order list also asks for it
        QVERIFY2(products >= 1 && products <= 3, qPrintable(QString::number(products)));
        QCOMPARE(w->connection()->state(), SessionState::Online);
    }
};

QTEST_MAIN(TstE2eSession)
#include "tst_e2e_session.moc"
