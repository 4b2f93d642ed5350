#include "isolatedhome.h"
#include "session/appfolders.h"
#include "session/inifile.h"
#include "session/connectionmanager.h"
#include "session/credentialprotector.h"
#include "session/logindialog.h"
#include "session/proxysettingsdialog.h"
#include "shell/clientsettings.h"
#include "shell/singleinstance.h"
#include "shell/mainwindow.h"
#include "ui/messagebox.h"
#include "ui/popuphistorydialog.h"
#include "ui/slidingpopup.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;

    static QStringList itemsOf(QMenu *m)
    {
        QStringList out;
        for (QAction *a : m->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + QLatin1Char('=') + a->text());
        return out;
    }

private slots:
    void init()
    {
        home = isolatedHome();
    }
    void cleanup()
    {
        setMessageBoxHandler({});
        setFadeMessageHandler({});
    }

    void menu()
    {
        MainWindow w(ClientHosts{});
        const QList<QAction *> menus = w.menuBar()->actions();
        QStringList titles;
        for (QAction *a : menus)
            titles << a->text();
        QCOMPARE(titles, (QStringList{"系統", "會員", "資料查詢", "公告", "交易規則", "設定", "關於"}));
        auto items = [&](int i) { return itemsOf(menus.at(i)->menu()); };
        QCOMPARE(items(0), (QStringList{"logInAction=登入", "logOutAction=登出", "-", "proxySettingsAction=設定代理伺服器", "-",
                                        "quitAction=離開"}));
        QCOMPARE(items(1), (QStringList{"accountInfoAction=會員資訊", "productTermsAction=商品資訊", "-",
                                        "changePasswordAction=變更密碼"}));
        QCOMPARE(items(2), (QStringList{"settlementHistoryAction=歷史結算損益查詢", "tickHistoryAction=歷史報價明細查詢", "-",
                                        "topUpHistoryAction=儲值記錄查詢", "operationLogAction=操作日誌"}));
        QCOMPARE(items(3), (QStringList{"noticesAction=系統公告", "popupHistoryAction=訊息記錄"}));
        QCOMPARE(items(4), (QStringList{"tradingRulesAction=交易規則"}));
        QCOMPARE(items(5), (QStringList{"orderSoundAction=啟用下單通知音效", "commentarySoundAction=啟用解盤通知音效", "-",
                                        "customProductsAction=自選商品設定", "hideClosePriceAction=隱藏收盤價",
                                        "quantityButtonsAction=口數快捷設定", "adviserPickerAction=電視解盤人物設定", "-",
                                        "styleAction=風格", "layoutAction=版面配置", "fontSizeAction=字型大小"}));
        QCOMPARE(items(6), (QStringList{"termsOfUseAction=軟體使用條款", "trainingWebsiteAction=模擬教學網站"}));

        const MainMenu &m = w.menu();
        QVERIFY(m.logInAction()->isEnabled());
        QVERIFY(!m.logOutAction()->isEnabled());
        QVERIFY(m.quitAction()->isEnabled());
        for (QAction *a : m.memberActions())
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
    }

    void memberItemsFollowTheSession()
    {
        MainWindow w(ClientHosts{});
        MainMenu &m = w.menu();
        m.markAvailable(m.accountInfoAction(), false);
        QVERIFY(!m.accountInfoAction()->isEnabled());
        w.tradingLoggedIn();
        QVERIFY(m.accountInfoAction()->isEnabled());
        QVERIFY(m.customProductsAction()->isEnabled());
        QVERIFY(!m.logInAction()->isEnabled());
        QVERIFY(m.logOutAction()->isEnabled());
        w.tradingLoggedOut();
        QVERIFY(!m.accountInfoAction()->isEnabled());
        QVERIFY(!m.customProductsAction()->isEnabled());
        QVERIFY(m.logInAction()->isEnabled());
        QVERIFY(!m.logOutAction()->isEnabled());
    }

    void statusBarAndPages()
    {
        MainWindow w(ClientHosts{});
        QCOMPARE(w.windowTitle(), QStringLiteral("Quorvel模擬教學系統"));
        QCOMPARE(w.statusPanel(0)->width(), 25);
        QCOMPARE(w.statusPanel(1)->width(), 250);
        QCOMPARE(w.statusPanel(2)->width(), 170);
        QCOMPARE(w.statusPanel(3)->width(), 200);
        QCOMPARE(w.statusPanel(2)->text(), QStringLiteral("連線狀態：尚未連線"));
        QCOMPARE(w.statusPanel(3)->text(), QStringLiteral("  V2.1.89"));
        QVERIFY(w.statusPanel(3)->alignment() & Qt::AlignHCenter);
        QVERIFY(w.statusPanel(4)->alignment() & Qt::AlignRight);
        QVERIFY(!w.statusPanel(5));

        QTabWidget *pc = w.pageTabs();
        QStringList tabs;
        for (int i = 0; i < pc->count(); ++i)
            tabs << pc->tabText(i);
        QCOMPARE(tabs, (QStringList{"全部單(0)", "未平(0,0)", "已平倉", "今日統計", "結算對帳表", "走勢圖", "技術分析", "電視解盤"}));
        QVERIFY(!pc->isTabVisible(MainWindow::CommentaryPage));
        QCOMPARE(pc->currentIndex(), int(MainWindow::IntradayChartPage));

        // The session reset renames the two list tabs.
        w.resetSession();
        QCOMPARE(pc->tabText(0), QStringLiteral("全部單(0)"));
        QCOMPARE(pc->tabText(1), QStringLiteral("未平倉(0,0)"));
    }

    void connectionTextsReachTheStatusBar()
    {
        MainWindow w(ClientHosts{});
        w.connection()->tradingLoginSucceeded("T");
        QCOMPARE(w.statusPanel(2)->text(), QStringLiteral("連線狀態：已連線"));
        QVERIFY(!w.statusPanel(0)->text().isEmpty()); // the indicator runs
        w.connection()->closeBoth();
    }

    void loginDialogOpensAfterStart()
    {
        MainWindow w(ClientHosts{});
        w.show();
        QVERIFY(!w.loginDialog());
        QTest::qWait(250);
        QVERIFY(!w.loginDialog());
        QTRY_VERIFY(w.loginDialog() && w.loginDialog()->isVisible());
        QVERIFY(w.isLoginDialogOpen());
        // Only one dialog at a time.
        LoginDialog *first = w.loginDialog();
        w.logIn();
        QCOMPARE(w.loginDialog(), first);
        // Its close button ends the program: the main window closes.
        QTest::mouseClick(first->findChild<QPushButton *>("closeButton"), Qt::LeftButton);
        QVERIFY(!w.isVisible());
    }

    void messageBoxKeepsTheLoginDialogClosed()
    {
        MainWindow w(ClientHosts{});
        w.show();
        showMessageBox(QStringLiteral("網路連線中斷，請重新連線!"));
        QTest::qWait(900);
        QVERIFY(!w.loginDialog());
        // The menu still opens it.
        w.logIn();
        QVERIFY(w.isLoginDialogOpen());
    }

    void logoutAsksFirst()
    {
        MainWindow w(ClientHosts{});
        QStringList asked;
        w.setConfirmHandler([&asked](const QString &t) {
            asked << t;
            return false;
        });
        w.logOut();
        QCOMPARE(asked, QStringList{QStringLiteral("確定要登出？")});
    }

    void confirmationSpeaksChinese()
    {
        MainWindow w(ClientHosts{});
        QStringList buttons;
        QTimer::singleShot(0, [&buttons] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            QCOMPARE(box->text(), QStringLiteral("確定要登出？"));
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
            box->button(QMessageBox::Yes)->click();
        });
        QVERIFY(w.confirm(QStringLiteral("確定要登出？")));
        buttons.sort();
        QCOMPARE(buttons, (QStringList{QStringLiteral("否"), QStringLiteral("是")}));
    }

    void closingRemovesTemporarySounds()
    {
        MainWindow w(ClientHosts{});
        w.show();
        const QString dir = appDataFolder();
        for (const char *name : {"uTmp", "NewsTmp"}) {
            QFile f(QDir(dir).filePath(QLatin1String(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("RIFF");
        }
        QVERIFY(w.close());
        QVERIFY(!QFile::exists(QDir(dir).filePath(QStringLiteral("uTmp"))));
        QVERIFY(!QFile::exists(QDir(dir).filePath(QStringLiteral("NewsTmp"))));
        QVERIFY(dir.endsWith(QStringLiteral("/zk47")));
    }

    void compactWindowKind()
    {
        IniFile ini(sysDatPath());
        ini.setInt(QStringLiteral("User"), QStringLiteral("FrmKind"), 1);
        QVERIFY(ini.save());
        MainWindow w(ClientHosts{});
        QWidget compact;
        w.setCompactWindowFactory([&compact] { return &compact; });
        w.show();
        w.logIn(); // the dialog reads the window kind
        QCOMPARE(w.windowKind(), 1);
        QElapsedTimer t;
        t.start();
        w.tradingLoggedIn();
        QVERIFY(compact.isVisible());
        QVERIFY(w.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 4000);
        QVERIFY2(t.elapsed() >= 1400, qPrintable(QString::number(t.elapsed())));
        // "登入"/"登出" close the compact window and bring the main window back.
        w.closeCompactWindow();
        QVERIFY(!compact.isVisible());
        QVERIFY(w.isVisible());
    }

    void relayoutHooksRunOnResize()
    {
        MainWindow w(ClientHosts{});
        int runs = 0;
        w.addRelayoutHook([&runs] { ++runs; });
        w.addRelayoutHook([] { throw std::runtime_error("a view failed"); });
        w.show();
        w.resize(1100, 700);
        QTRY_VERIFY(runs >= 1);
    }

    // A narrow window squeezes the quote board and the lists, never the order bar beside them.
    void narrowWindowKeepsOrderBarWhole()
    {
        MainWindow w(ClientHosts{});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.resize(900, 600);
        QCoreApplication::processEvents();
        for (const char *name : {"sideGeneralPanel", "sideSpeedPanel"}) {
            auto *panel = w.findChild<QWidget *>(QLatin1String(name));
            QVERIFY(panel && panel->parentWidget());
            const QRect page = panel->parentWidget()->rect();
            QVERIFY2(page.contains(panel->geometry()),
                     qPrintable(QStringLiteral("%1 at x %2 w %3 in a page %4 wide").arg(QLatin1String(name))
                                    .arg(panel->x()).arg(panel->width()).arg(page.width())));
        }
    }

    void singleInstance()
    {
        const QString name = QStringLiteral("quorvel-test-%1").arg(QCoreApplication::applicationPid());
        SingleInstance first(name);
        QVERIFY(first.start());
        QSignalSpy spy(&first, &SingleInstance::activationRequested);
        SingleInstance second(name);
        QVERIFY(!second.start());
        QTRY_COMPARE(spy.count(), 1);
        QVERIFY(instanceServerName().startsWith(QStringLiteral("quorvel-")));
    }

    void hosts_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("test");
        QTest::addColumn<QString>("web");
        const ClientHosts d;
        QTest::newRow("defaults") << QStringList{"quorvel"} << d.loginHost << d.testHost << d.webHost;
        QTest::newRow("login") << QStringList{"quorvel", "--login-host", "127.0.0.1"} << "127.0.0.1" << d.testHost
                               << d.webHost;
        QTest::newRow("all") << QStringList{"quorvel", "--login-host=a", "--test-host", "b", "--web-host", "c"} << "a"
                             << "b" << "c";
        QTest::newRow("unknown option keeps defaults") << QStringList{"quorvel", "--bogus"} << d.loginHost << d.testHost
                                                       << d.webHost;
    }
    void hosts()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, login);
        QFETCH(QString, test);
        QFETCH(QString, web);
        const ClientHosts h = loadClientHosts(nullptr, args);
        QCOMPARE(h.loginHost, login);
        QCOMPARE(h.testHost, test);
        QCOMPARE(h.webHost, web);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QString>("contains");
        QTest::newRow("--version") << QStringList{"quorvel", "--version"} << true << "quorvel 2.1.89";
        QTest::newRow("-v") << QStringList{"quorvel", "-v"} << true << "quorvel 2.1.89";
        QTest::newRow("--help") << QStringList{"quorvel", "--help"} << true << "--web-host";
        QTest::newRow("-h with a host") << QStringList{"quorvel", "--login-host", "a", "-h"} << true << "--version";
        QTest::newRow("hosts only start the program") << QStringList{"quorvel", "--web-host", "w"} << false << "";
        QTest::newRow("unknown options start the program") << QStringList{"quorvel", "--bogus"} << false << "";
        QTest::newRow("platform options start the program") << QStringList{"quorvel", "-platform", "offscreen"} << false
                                                            << "";
        QTest::newRow("no arguments at all") << QStringList{} << false << "";
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, handled);
        QFETCH(QString, contains);
        bool done = !handled;
        const QString reply = commandLineReply(args, &done);
        QCOMPARE(done, handled);
        QVERIFY2(reply.contains(contains), qPrintable(reply));
        if (!handled)
            QVERIFY(reply.isEmpty());
    }

    void hostsWiredToTheSession()
    {
        ClientHosts h;
        h.loginHost = QStringLiteral("prod.example");
        h.testHost = QStringLiteral("test.example");
        MainWindow w(h);
        QCOMPARE(w.connection()->loginHostFor(QStringLiteral("STUDENT01")), QStringLiteral("prod.example"));
        QCOMPARE(w.connection()->loginHostFor(QStringLiteral("TEST01")), QStringLiteral("test.example"));
        QCOMPARE(w.connection()->loginHosts().port, 1111);
    }

    void screenshots()
    {
        // Pictures for a look by eye; the folder can be chosen with QUORVEL_SCREENSHOT_DIR.
        const QString out = qEnvironmentVariableIsSet("QUORVEL_SCREENSHOT_DIR")
                                ? qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR")
                                : QDir::currentPath();
        MainWindow w(ClientHosts{});
        w.show();
        QTRY_VERIFY(w.loginDialog() && w.loginDialog()->isVisible());
        const QImage main = w.grab().toImage();
        QVERIFY(!main.isNull());
        QVERIFY(main.save(QDir(out).filePath(QStringLiteral("mainwindow.png"))));
        LoginDialog *dlg = w.loginDialog();
        dlg->showLoginMessage(QStringLiteral("連線逾時~請重新登入..."));
        const QImage login = dlg->grab().toImage();
        QVERIFY(!login.isNull());
        QVERIFY(login.save(QDir(out).filePath(QStringLiteral("logindialog.png"))));
        dlg->setReconnectCountdown(QStringLiteral("與伺服器的連線中斷，5 秒後重新連線"));
        QVERIFY(dlg->grab().toImage().save(QDir(out).filePath(QStringLiteral("logindialog-countdown.png"))));
        dlg->setReconnectCountdown({});
        PopupHistory::add(QStringLiteral("此為測試體驗帳號，所有損益不計盈虧。 祝您使用愉快!!"), QDateTime::currentDateTime());
        PopupHistory::add(QStringLiteral("今日盤後系統維護"), QDateTime::currentDateTime());
        PopupHistoryDialog history;
        history.show();
        QVERIFY(history.grab().toImage().save(QDir(out).filePath(QStringLiteral("popuphistorydialog.png"))));
        PopupHistory::clear();
        ProxySettingsDialog socks(sysDatPath());
        socks.show();
        QVERIFY(socks.grab().toImage().save(QDir(out).filePath(QStringLiteral("proxysettingsdialog.png"))));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
