#include "protocol/packet.h"
#include "session/connectionmanager.h"
#include "session/sessionhooks.h"
#include "session/wirepeer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

namespace {

// Records what the connection manager asks of the main window. Message boxes and pop-ups
// clear the reopen flag as the main window's box hook does.
class RecordingHooks : public SessionHooks
{
public:
    ConnectionManager *cm = nullptr;
    QStringList calls;
    QStringList logs;
    QStringList boxes;
    QStringList loginMessages;
    QList<QStringList> fades;
    bool dialogOpen = false;
    int dialogOpened = 0;
    bool loginButtonsEnabled = false;
    bool commentary = true;
    bool confirmAnswer = true;

    void resetSession() override { calls << "resetSession"; }
    void clearMarketViews() override { calls << "clearMarketViews"; }
    void clearMinuteChart() override { calls << "clearMinuteChart"; }
    void zeroAccountFigures() override { calls << "zeroAccountFigures"; }
    void tradingLoginSent() override { calls << "tradingLoginSent"; }
    void tradingLoggedIn() override { calls << "tradingLoggedIn"; }
    void tradingLoggedOut() override { calls << "tradingLoggedOut"; }
    void startOpenPositionWorker() override { calls << "startOpenPositionWorker"; }
    void stopOpenPositionWorker() override { calls << "stopOpenPositionWorker"; }
    void startTickWorkers() override { calls << "startTickWorkers"; }
    void stopTickWorkers() override { calls << "stopTickWorkers"; }
    void clearTickQueues() override { calls << "clearTickQueues"; }
    void uncheckLockProduct() override { calls << "uncheckLockProduct"; }
    bool commentaryGranted() const override { return commentary; }
    bool isLoginDialogOpen() const override { return dialogOpen; }
    void openLoginDialog() override
    {
        calls << "openLoginDialog";
        dialogOpen = true;
        ++dialogOpened;
    }
    void closeLoginDialog() override
    {
        calls << "closeLoginDialog";
        dialogOpen = false;
    }
    void enableLoginButtons(bool e) override { loginButtonsEnabled = e; }
    void showLoginMessage(const QString &t) override { loginMessages << t; }
    void closeCompactWindow() override { calls << "closeCompactWindow"; }
    void closeChangePasswordDialog() override { calls << "closeChangePasswordDialog"; }
    void showMessageBox(const QString &t) override
    {
        cm->clearReopenLoginPending();
        boxes << t;
    }
    void showFadeMessage(const QStringList &lines) override
    {
        cm->clearReopenLoginPending();
        fades << lines;
    }
    bool confirm(const QString &t) override
    {
        calls << "confirm:" + t;
        return confirmAnswer;
    }
    void writeLog(const QString &t) override { logs << t; }
};

} // namespace

class TstConnectionManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<RecordingHooks> hooks;
    std::unique_ptr<ConnectionManager> cm;
    std::unique_ptr<WirePeer> trading;
    std::unique_ptr<WirePeer> quote;

    void makeManager(double scale = 1.0)
    {
        hooks = std::make_unique<RecordingHooks>();
        cm = std::make_unique<ConnectionManager>(hooks.get());
        hooks->cm = cm.get();
        cm->setTimings(SessionTimings{}.scaled(scale));
        trading = std::make_unique<WirePeer>();
        quote = std::make_unique<WirePeer>();
        cm->setLoginHosts({QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), trading->port()});
    }

    // Drives the session to LoggedIn (trading login accepted).
    void loginTrading(const QString &account = QStringLiteral("STUDENT01"))
    {
        cm->setCredentials(account, QStringLiteral("SECRET9"));
        QVERIFY(cm->connectTrading(QStringLiteral("127.0.0.1"), trading->port()));
        QTRY_COMPARE(cm->state(), SessionState::LoggingIn);
        QTRY_VERIFY(!trading->packetsWithCode(1001).isEmpty());
        cm->tradingLoginSucceeded("TOKEN-42");
        QCOMPARE(cm->state(), SessionState::LoggedIn);
    }

    void goOnline()
    {
        loginTrading();
        cm->connectQuote({{1, QStringLiteral("127.0.0.1"), quote->port()}});
        QCOMPARE(cm->state(), SessionState::ConnectingQuote);
        QTRY_COMPARE(cm->state(), SessionState::QuoteLoggingIn);
        QTRY_VERIFY(!quote->packetsWithCode(1002).isEmpty());
        cm->quoteLoginSucceeded();
        QCOMPARE(cm->state(), SessionState::Online);
    }

private slots:
    void init() { makeManager(); }
    void cleanup()
    {
        cm.reset();
        hooks.reset();
        trading.reset();
        quote.reset();
    }

    void regularAccount_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("regular");
        QTest::newRow("student") << "STUDENT01" << true;
        QTest::newRow("TEST upper") << "TEST01" << false;
        QTest::newRow("test lower") << "test01" << false;
        QTest::newRow("TeSt mixed") << "TeStX" << false;
        QTest::newRow("exactly TEST") << "TEST" << false;
        QTest::newRow("blank around") << "  test9 " << false;
        QTest::newRow("shorter than four") << "TES" << true;
        QTest::newRow("TEST later") << "ATEST" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks") << "   " << false;
    }
    void regularAccount()
    {
        QFETCH(QString, account);
        QFETCH(bool, regular);
        QCOMPARE(isRegularAccount(account), regular);
    }

    void loginHostFollowsAccount()
    {
        cm->setLoginHosts({QStringLiteral("prod.example"), QStringLiteral("test.example"), 1111});
        QCOMPARE(cm->loginHostFor(QStringLiteral("STUDENT01")), QStringLiteral("prod.example"));
        QCOMPARE(cm->loginHostFor(QStringLiteral("test01")), QStringLiteral("test.example"));
        QCOMPARE(cm->loginHostFor(QStringLiteral("TES")), QStringLiteral("prod.example"));
    }

    void quoteServerChoice()
    {
        QCOMPARE(chooseQuoteServer(1), 0);
        QCOMPARE(chooseQuoteServer(0), 0);
        QSet<int> seen;
        for (int i = 0; i < 400; ++i) {
            const int k = chooseQuoteServer(3);
            QVERIFY2(k >= 0 && k <= 1, qPrintable(QString::number(k)));
            seen << k;
        }
        QCOMPARE(seen, (QSet<int>{0, 1}));
        for (int i = 0; i < 50; ++i)
            QCOMPARE(chooseQuoteServer(2), 0);
    }

    void memberStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("forbids");
        QTest::newRow("normal") << 1 << 0 << false;
        QTest::newRow("frozen") << 0 << 0 << false;
        QTest::newRow("status 255") << 255 << 0 << true;
        QTest::newRow("state 2") << 1 << 2 << false;
        QTest::newRow("state 3") << 1 << 3 << true;
        QTest::newRow("state 8") << 1 << 8 << true;
        QTest::newRow("state 9") << 1 << 9 << false;
        QTest::newRow("state 255") << 1 << 255 << true;
        QTest::newRow("status 128 locks buttons only") << 128 << 0 << false;
    }
    void memberStatus()
    {
        QFETCH(int, status);
        QFETCH(int, state);
        QFETCH(bool, forbids);
        QCOMPARE(ConnectionManager::memberStatusForbidsUse(status, state), forbids);
    }

    void fullLoginSequence()
    {
        QSignalSpy states(cm.get(), &ConnectionManager::stateChanged);
        QSignalSpy texts(cm.get(), &ConnectionManager::connectionTextChanged);
        QCOMPARE(cm->connectionText(), QStringLiteral("連線狀態：尚未連線"));

        cm->setCredentials(QStringLiteral(" student01 "), QStringLiteral(" SECRET9 "));
        QCOMPARE(cm->account(), QStringLiteral("STUDENT01"));
        QVERIFY(cm->connectTrading(QStringLiteral("127.0.0.1"), trading->port()));
        QCOMPARE(cm->state(), SessionState::ConnectingTrading);
        QTRY_COMPARE(cm->state(), SessionState::LoggingIn);
        QVERIFY(texts.count() >= 1);
        QCOMPARE(texts.first().first().toString(), QStringLiteral("連線狀態：連線中..."));
        QVERIFY(hooks->logs.contains(QStringLiteral("開始登入交易伺服器.")));
        QCOMPARE(hooks->calls.mid(0, 4),
                 (QStringList{"resetSession", "clearMarketViews", "clearMinuteChart", "zeroAccountFigures"}));

        // Message 1001 follows the connect after the short delay.
        QTRY_COMPARE(trading->packetsWithCode(1001).size(), 1);
        const QByteArray login = trading->packetsWithCode(1001).first();
        QCOMPARE(login.size(), 110);
        PacketView v(login);
        QCOMPARE(decodeBase64Field(v.strBytes(8, 50)), QStringLiteral("STUDENT01"));
        QCOMPARE(decodeBase64Field(v.strBytes(59, 50)), QStringLiteral("SECRET9"));
        QTRY_VERIFY(hooks->calls.contains("tradingLoginSent"));

        hooks->dialogOpen = true;
        cm->tradingLoginSucceeded("TOKEN-42");
        QCOMPARE(cm->state(), SessionState::LoggedIn);
        QCOMPARE(cm->connectionText(), QStringLiteral("連線狀態：已連線"));
        QVERIFY(cm->firstNoticesPending());
        QVERIFY(!hooks->dialogOpen);
        QVERIFY(hooks->fades.isEmpty()); // regular account: no greeting
        QVERIFY(hooks->calls.contains("startOpenPositionWorker"));
        QTRY_COMPARE(trading->words(), (QStringList{"CHECKVERSION", "GDATETIME", "USER_ANALYZER", "USERDATA"}));

        cm->userAnalyzerReceived();
        QTRY_COMPARE(trading->words().last(), QStringLiteral("STKSERVERLIST"));

        cm->serverListReceived({{7, QStringLiteral("127.0.0.1"), quote->port()}});
        QCOMPARE(cm->state(), SessionState::ConnectingQuote);
        QCOMPARE(cm->chosenQuoteServer(), 0);
        QTRY_COMPARE(cm->state(), SessionState::QuoteLoggingIn);
        QTRY_COMPARE(quote->packetsWithCode(1002).size(), 1);
        PacketView q(quote->packetsWithCode(1002).first());
        QCOMPARE(q.size(), 110);
        QCOMPARE(decodeBase64Field(q.strBytes(8, 50)), QStringLiteral("STUDENT01"));
        QCOMPARE(q.strBytes(59, 50).toByteArray(), QByteArray("TOKEN-42"));
        QVERIFY(hooks->calls.contains("startTickWorkers"));

        cm->quoteLoginSucceeded();
        QCOMPARE(cm->state(), SessionState::Online);
        const QStringList chain{"STKPRODUCT", "STKPRODUCTCONF", "ALLSTKLASTTICK", "GETMINCHARTSYS",
                                "GSYSNOTE", "SENDFUT", "SENDHNEWS", "SENDNEWS", "ANALYZER"};
        QTRY_COMPARE(quote->words(), chain);

        // A second quote "LOGIN_SUCCESS" sends the whole chain again.
        cm->quoteLoginSucceeded();
        QTRY_COMPARE(quote->words(), chain + chain);

        QList<SessionState> seen;
        for (const auto &args : states)
            seen << args.first().value<SessionState>();
        QCOMPARE(seen, (QList<SessionState>{SessionState::ConnectingTrading, SessionState::LoggingIn,
                                            SessionState::LoggedIn, SessionState::ConnectingQuote,
                                            SessionState::QuoteLoggingIn, SessionState::Online}));
        // The password never reaches the log.
        for (const QString &line : hooks->logs)
            QVERIFY(!line.contains(QStringLiteral("SECRET9")));
    }

    void commentaryOnlyWhenGranted()
    {
        hooks->commentary = false;
        goOnline();
        QTRY_COMPARE(quote->words(), (QStringList{"STKPRODUCT", "STKPRODUCTCONF", "ALLSTKLASTTICK",
                                                  "GETMINCHARTSYS", "GSYSNOTE", "SENDFUT"}));
    }

    void testAccountGreeting()
    {
        loginTrading(QStringLiteral("test01"));
        QCOMPARE(hooks->fades.size(), 1);
        QCOMPARE(hooks->fades.first(),
                 (QStringList{QStringLiteral("此為測試體驗帳號，所有損益不計盈虧。"), QStringLiteral("祝您使用愉快!!")}));
    }

    void emptyServerListEndsSession()
    {
        loginTrading();
        cm->serverListReceived({});
        QCOMPARE(cm->state(), SessionState::Offline);
        QVERIFY(!cm->isTradingConnected());
        QVERIFY(hooks->logs.contains(QStringLiteral("無報價伺服器連線。")));
        QCOMPARE(cm->connectionText(), QStringLiteral("連線狀態：尚未連線"));
    }

    void refusalKeepsSocketOpen()
    {
        cm->setCredentials(QStringLiteral("STUDENT01"), QStringLiteral("X"));
        hooks->dialogOpen = true;
        QVERIFY(cm->connectTrading(QStringLiteral("127.0.0.1"), trading->port()));
        QTRY_COMPARE(cm->state(), SessionState::LoggingIn);
        cm->tradingLoginRefused(QStringLiteral("登入資料有誤"));
        QCOMPARE(hooks->loginMessages, QStringList{QStringLiteral("登入資料有誤")});
        QVERIFY(hooks->loginButtonsEnabled);
        QTest::qWait(50);
        QVERIFY(cm->isTradingConnected());
        QCOMPARE(cm->state(), SessionState::LoggingIn);
    }

    void accountExistClosesWithBoxAndNoReopen()
    {
        makeManager(0.2); // ShowLoginTime 100 ms
        loginTrading();
        hooks->dialogOpen = false;
        cm->accountExists();
        QCOMPARE(cm->state(), SessionState::Offline);
        QCOMPARE(hooks->boxes, QStringList{QStringLiteral("連線中斷，請重新登入!!")});
        QTest::qWait(400);
        QCOMPARE(hooks->dialogOpened, 0);
        // The flag is set again by the timer, so the menu can still open the dialog later.
        QVERIFY(cm->reopenLoginPending());
    }

    void passwordChangedClosesTrading()
    {
        loginTrading();
        cm->passwordChanged();
        QVERIFY(hooks->calls.contains("closeChangePasswordDialog"));
        QCOMPARE(cm->state(), SessionState::Offline);
        QCOMPARE(hooks->boxes, QStringList{QStringLiteral("密碼變更成功，請使用新密碼登入")});
    }

    void loginDialogReopensAfterDisconnect()
    {
        makeManager(0.2);
        loginTrading();
        QElapsedTimer t;
        t.start();
        trading->dropClient(); // the server goes away
        QTRY_COMPARE(cm->state(), SessionState::Offline);
        QTRY_COMPARE(hooks->dialogOpened, 1);
        QVERIFY(t.elapsed() >= 90);
        QVERIFY(hooks->calls.contains("tradingLoggedOut"));
        QVERIFY(hooks->calls.contains("stopOpenPositionWorker"));
        QVERIFY(!cm->firstNoticesPending());
    }

    void messageBoxDuringLoginTimerKeepsDialogClosed()
    {
        makeManager(0.4); // ShowLoginTime 200 ms
        loginTrading();
        trading->dropClient();
        QTRY_COMPARE(cm->state(), SessionState::Offline);
        hooks->showMessageBox(QStringLiteral("網路連線中斷，請重新連線!"));
        QTest::qWait(500);
        QCOMPARE(hooks->dialogOpened, 0);
    }

    void kickOnTradingClosesBoth()
    {
        goOnline();
        QSignalSpy spy(cm->quoteSocket(), &QAbstractSocket::disconnected);
        cm->tradingKicked();
        QCOMPARE(cm->state(), SessionState::Offline);
        QVERIFY(!cm->isTradingConnected());
        QVERIFY(!cm->isQuoteConnected());
        QCOMPARE(spy.count(), 1);
        QVERIFY(hooks->calls.contains("stopTickWorkers"));
        QVERIFY(hooks->calls.contains("clearTickQueues"));
    }

    void kickOnQuoteClosesBoth()
    {
        goOnline();
        cm->quoteKicked();
        QVERIFY(!cm->isQuoteConnected());
        QVERIFY(!cm->isTradingConnected());
        QCOMPARE(cm->state(), SessionState::Offline);
        QCOMPARE(cm->connectionText(), QStringLiteral("連線狀態：尚未連線"));
    }

    void quoteServerGoneClosesTrading()
    {
        goOnline();
        quote->dropClient();
        QTRY_VERIFY(!cm->isTradingConnected());
        QCOMPARE(cm->state(), SessionState::Offline);
    }

    void memberStatusForbiddingUseClosesBoth()
    {
        goOnline();
        cm->memberStatusReceived(1, 0);
        QCOMPARE(cm->state(), SessionState::Online);
        cm->memberStatusReceived(255, 0);
        QCOMPARE(cm->state(), SessionState::Offline);
        QVERIFY(!cm->isQuoteConnected());
    }

    void connectTimeout()
    {
        makeManager(0.1); // LoginSrvTimeOutTime 500 ms
        HangingListener hang;
        hooks->dialogOpen = true;
        cm->setCredentials(QStringLiteral("STUDENT01"), QStringLiteral("X"));
        QVERIFY(cm->connectTrading(QStringLiteral("127.0.0.1"), hang.port()));
        QTest::qWait(200);
        QCOMPARE(cm->state(), SessionState::ConnectingTrading); // the connect hangs
        QTRY_COMPARE_WITH_TIMEOUT(cm->state(), SessionState::Offline, 5000);
        QCOMPARE(hooks->loginMessages, QStringList{QStringLiteral("連線逾時~請重新登入...")});
        QVERIFY(hooks->loginButtonsEnabled);
    }

    void connectTimeoutStopsOnceConnected()
    {
        makeManager(0.1);
        cm->setCredentials(QStringLiteral("STUDENT01"), QStringLiteral("X"));
        QVERIFY(cm->connectTrading(QStringLiteral("127.0.0.1"), trading->port()));
        QTRY_COMPARE(cm->state(), SessionState::LoggingIn);
        QTest::qWait(1000); // twice the time-out: the server never answers the login
        QVERIFY(cm->isTradingConnected());
        QVERIFY(hooks->loginMessages.isEmpty());
    }

    void quoteConnectTimeoutClosesBoth()
    {
        makeManager(0.1); // SourceSrvTimeOutTime 500 ms
        HangingListener hang;
        loginTrading();
        cm->connectQuote({{1, QStringLiteral("127.0.0.1"), hang.port()}});
        QCOMPARE(cm->state(), SessionState::ConnectingQuote);
        QTRY_COMPARE_WITH_TIMEOUT(cm->state(), SessionState::Offline, 5000);
        QVERIFY(!cm->isTradingConnected());
        QVERIFY(hooks->boxes.isEmpty());
    }

    void refusedConnectEndsOffline()
    {
        quint16 port;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
        }
        hooks->dialogOpen = true;
        cm->setCredentials(QStringLiteral("STUDENT01"), QStringLiteral("X"));
        QVERIFY(cm->connectTrading(QStringLiteral("127.0.0.1"), port));
        QTRY_COMPARE(cm->state(), SessionState::Offline);
        QTRY_COMPARE(hooks->loginMessages, QStringList{QStringLiteral("連線異常，請檢查網路是否正常。")});
        QVERIFY(hooks->loginButtonsEnabled);
    }

    void connectRefusedForBadInput()
    {
        QVERIFY(!cm->connectTrading(QString(), 1111));
        QVERIFY(!cm->connectTrading(QStringLiteral("127.0.0.1"), 0));
        QVERIFY(!cm->connectTrading(QStringLiteral("127.0.0.1"), 70000));
        QCOMPARE(cm->state(), SessionState::Offline);
    }

    void productMasterChangeLogsInAgain()
    {
        makeManager(0.2); // AutoLoginTime 600 ms, ShowLoginTime 100 ms
        goOnline();
        const int before = trading->accepted();
        QElapsedTimer t;
        t.start();
        cm->productMasterChanged();
        QCOMPARE(cm->state(), SessionState::Offline);
        QVERIFY(!cm->isQuoteConnected());
        QVERIFY(!cm->autoReloginPending()); // consumed by the close
        QTRY_COMPARE_WITH_TIMEOUT(cm->state(), SessionState::LoggingIn, 5000);
        QVERIFY2(t.elapsed() >= 550, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(trading->accepted(), before + 1);
        QTRY_COMPARE(trading->packetsWithCode(1001).size(), 2);
        // The same credentials go to the production host.
        PacketView v(trading->packetsWithCode(1001).last());
        QCOMPARE(decodeBase64Field(v.strBytes(8, 50)), QStringLiteral("STUDENT01"));
        QCOMPARE(hooks->dialogOpened, 0); // no login dialog in between
    }

    void logout_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }
    void logout()
    {
        QFETCH(bool, answer);
        makeManager(0.2);
        goOnline();
        hooks->confirmAnswer = answer;
        cm->logout();
        QVERIFY(hooks->calls.contains(QStringLiteral("confirm:確定要登出？")));
        if (!answer) {
            QTest::qWait(200);
            QCOMPARE(cm->state(), SessionState::Online);
            QCOMPARE(hooks->dialogOpened, 0);
            return;
        }
        QVERIFY(hooks->calls.contains("closeCompactWindow"));
        QCOMPARE(cm->state(), SessionState::Offline);
        QVERIFY(!cm->isQuoteConnected());
        QTRY_COMPARE(hooks->dialogOpened, 1);
        QVERIFY(trading->packetsWithCode(1001).size() == 1);
    }

    void keepAlives()
    {
        makeManager(0.05); // 175 ms, 250 ms and 2000 ms
        goOnline();
        // Let the initial requests arrive before counting.
        QTRY_VERIFY(quote->words().contains(QStringLiteral("ANALYZER")));
        QTRY_VERIFY(trading->words().contains(QStringLiteral("USERDATA")));
        const int tBase = trading->words().size();
        const int qBase = quote->words().size();
        QTest::qWait(2600);
        const QStringList t = trading->words().mid(tBase);
        const QStringList q = quote->words().mid(qBase);
        // Each trading hello sends USERDATA then USERTPROFIT.
        const int userData = t.count(QStringLiteral("USERDATA"));
        QVERIFY2(userData >= 5 && userData <= 16, qPrintable(QString::number(userData)));
        QCOMPARE(t.count(QStringLiteral("USERTPROFIT")), userData);
        for (int i = 0; i + 1 < t.size(); ++i)
            if (t.at(i) == QLatin1String("USERDATA"))
                QCOMPARE(t.at(i + 1), QStringLiteral("USERTPROFIT"));
        const int products = q.count(QStringLiteral("STKPRODUCT"));
        QVERIFY2(products >= 4 && products <= 11, qPrintable(QString::number(products)));
        QCOMPARE(q.count(QStringLiteral("STKPRODUCTCONF")), products);
        // The slow timer: notices on the quote channel, the server clock on the trading channel.
        QCOMPARE(q.count(QStringLiteral("GSYSNOTE")), 1);
        QCOMPARE(t.count(QStringLiteral("GDATETIME")), 1);
        // The faster trading hello runs more often than the quote hello.
        QVERIFY(userData > products);
    }

    void keepAlivesStopWithTheChannel()
    {
        makeManager(0.05);
        goOnline();
        cm->closeBoth();
        const int tCount = trading->words().size();
        const int qCount = quote->words().size();
        QTest::qWait(600);
        QCOMPARE(trading->words().size(), tCount);
        QCOMPARE(quote->words().size(), qCount);
    }

    void noKeepAliveBeforeTheNextLogin()
    {
        makeManager(0.05);
        goOnline();
        cm->closeBoth();
        WirePeer next;
        QVERIFY(cm->connectTrading(QStringLiteral("127.0.0.1"), next.port()));
        QTRY_COMPARE(next.packetsWithCode(1001).size(), 1);
        QTest::qWait(500); // longer than the trading hello
        QVERIFY2(next.words().isEmpty(), qPrintable(next.words().join(',')));
    }

    void serverClock()
    {
        makeManager(0.2); // SysTime 200 ms
        loginTrading();
        QSignalSpy clock(cm.get(), &ConnectionManager::clockTextChanged);
        const QDateTime dt(QDate(2026, 3, 4), QTime(9, 15, 30));
        cm->serverDateTimeReceived(toDayCount(dt));
        QTRY_VERIFY(clock.count() >= 1);
        QVERIFY(cm->clockText().startsWith(QStringLiteral("時間：2026-03-04 09:15:3")));
        // Not connected: the clock stops and keeps its last text.
        cm->closeBoth();
        const QString last = cm->clockText();
        const int n = clock.count();
        QTest::qWait(600);
        QCOMPARE(clock.count(), n);
        QCOMPARE(cm->clockText(), last);
        QVERIFY(cm->serverDateTime() > toDayCount(dt));
    }

    void socksErrorIsLogged()
    {
        // A "proxy" that accepts and hangs up at once.
        QTcpServer fakeProxy;
        fakeProxy.listen(QHostAddress::LocalHost, 0);
        connect(&fakeProxy, &QTcpServer::newConnection, this, [&fakeProxy] {
            while (QTcpSocket *s = fakeProxy.nextPendingConnection())
                s->abort();
        });
        ProxySettings p;
        p.use = true;
        p.host = QStringLiteral("127.0.0.1");
        p.port = QString::number(fakeProxy.serverPort());
        cm->setProxy(p);
        cm->setCredentials(QStringLiteral("STUDENT01"), QStringLiteral("X"));
        QVERIFY(cm->connectTrading(QStringLiteral("127.0.0.1"), trading->port()));
        QTRY_COMPARE(cm->state(), SessionState::Offline);
        QTRY_VERIFY(hooks->logs.contains(QStringLiteral("中斷連線")));
        bool found = false;
        for (const QString &l : hooks->logs)
            found = found || (l.startsWith(QStringLiteral("ErrCode: ")) && l.contains(QStringLiteral(", 錯誤說明: ")));
        QVERIFY2(found, qPrintable(hooks->logs.join('|')));
        QCOMPARE(trading->accepted(), 0);
    }

    void proxyLevels_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("supported");
        QTest::newRow("5") << "5" << true;
        QTest::newRow("4") << "4" << false;
        QTest::newRow("4A") << "4A" << false;
        QTest::newRow("other") << "7" << true;
    }
    void proxyLevels()
    {
        QFETCH(QString, level);
        QFETCH(bool, supported);
        QCOMPARE(proxyLevelSupported(level), supported);
        ProxySettings p;
        p.use = true;
        p.host = QStringLiteral("10.0.0.1");
        p.port = QStringLiteral("1080");
        p.level = level;
        p.authentication = true;
        p.user = QStringLiteral("u");
        p.password = QStringLiteral("pw");
        const QNetworkProxy np = toNetworkProxy(p);
        QCOMPARE(np.type(), QNetworkProxy::Socks5Proxy);
        QCOMPARE(np.user(), QStringLiteral("u"));
        p.use = false;
        QCOMPARE(toNetworkProxy(p).type(), QNetworkProxy::NoProxy);
    }
};

QTEST_GUILESS_MAIN(TstConnectionManager)
#include "tst_connectionmanager.moc"
