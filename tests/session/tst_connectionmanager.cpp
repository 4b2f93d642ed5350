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
        trading->answerTextCommands = true;
        quote->answerTextCommands = true;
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

    // A server that accepts and never answers the login: the wait is bounded, the dialog is
    // usable again and says why.
    void silentServerAfterConnect_data()
    {
        QTest::addColumn<bool>("quoteChannel");
        QTest::newRow("trading login never answered") << false;
        QTest::newRow("quote login never answered") << true;
    }
    void silentServerAfterConnect()
    {
        QFETCH(bool, quoteChannel);
        makeManager(0.1); // login reply 1000 ms; connect time-out 500 ms
        hooks->dialogOpen = true;
        QElapsedTimer t;
        t.start();
        if (quoteChannel) {
            loginTrading();
            hooks->dialogOpen = false;
            cm->connectQuote({{1, QStringLiteral("127.0.0.1"), quote->port()}});
            QTRY_VERIFY(!quote->packetsWithCode(1002).isEmpty());
            t.restart();
        } else {
            cm->setCredentials(QStringLiteral("STUDENT01"), QStringLiteral("X"));
            QVERIFY(cm->connectTrading(QStringLiteral("127.0.0.1"), trading->port()));
            QTRY_VERIFY(!trading->packetsWithCode(1001).isEmpty());
            // Connected: the connect time-out no longer applies, the session is still waiting.
            QTest::qWait(600);
            QVERIFY(cm->isTradingConnected());
        }
        QTRY_COMPARE_WITH_TIMEOUT(cm->state(), SessionState::Offline, 5000);
        QVERIFY2(t.elapsed() >= 900, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!cm->isTradingConnected());
        QVERIFY(!cm->isQuoteConnected());
        QCOMPARE(cm->disconnectReason(), QStringLiteral("伺服器沒有回應，請稍後再試"));
        QVERIFY(hooks->logs.contains(QStringLiteral("伺服器沒有回應，請稍後再試")));
        QTRY_VERIFY(hooks->loginMessages.contains(QStringLiteral("伺服器沒有回應，請稍後再試")));
        // The dialog that waited is usable again (after a quote failure a new one opens).
        if (!quoteChannel)
            QVERIFY(hooks->loginButtonsEnabled);
        else
            QCOMPARE(hooks->dialogOpened, 1);
        QVERIFY(!cm->isReconnectPending()); // not a lost session: the user tries again
    }

    // The server answers every keep-alive; a channel that stays silent for three periods is dead.
    void silentChannelIsLost_data()
    {
        QTest::addColumn<bool>("quoteSilent");
        QTest::newRow("trading stops answering") << false;
        QTest::newRow("quote stops answering") << true;
    }
    void silentChannelIsLost()
    {
        QFETCH(bool, quoteSilent);
        makeManager(0.05); // trading hello 175 ms, quote hello 250 ms
        goOnline();
        // Answered keep-alives keep the session: well over three periods of both.
        QTest::qWait(1200);
        QCOMPARE(cm->state(), SessionState::Online);
        QElapsedTimer t;
        t.start();
        (quoteSilent ? quote : trading)->answerTextCommands = false;
        QTRY_COMPARE_WITH_TIMEOUT(cm->state(), SessionState::Offline, 5000);
        const qint64 limit = quoteSilent ? 750 : 525;
        QVERIFY2(t.elapsed() >= limit - 200 && t.elapsed() <= limit + 600, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!cm->isTradingConnected() && !cm->isQuoteConnected());
        QCOMPARE(cm->disconnectReason(), QStringLiteral("伺服器沒有回應，連線已中斷"));
        QVERIFY(hooks->logs.contains(QStringLiteral("伺服器沒有回應，連線已中斷")));
        QVERIFY(cm->isReconnectPending());
        QTRY_VERIFY(hooks->loginMessages.contains(QStringLiteral("伺服器沒有回應，連線已中斷")));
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

    // The re-login after a product-master change goes where the session was, never to the
    // production host of the built-in list.
    void reloginKeepsTheSessionHost_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("custom");
        QTest::newRow("custom server") << "STUDENT01" << true;
        QTest::newRow("test host") << "TEST01" << false;
    }
    void reloginKeepsTheSessionHost()
    {
        QFETCH(QString, account);
        QFETCH(bool, custom);
        makeManager(0.2);
        WirePeer production;
        WirePeer chosen;
        chosen.answerTextCommands = true;
        // The production host is somewhere else entirely; the test host is the chosen peer.
        cm->setLoginHosts({QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.1"),
                           custom ? production.port() : chosen.port()});
        cm->setCredentials(account, QStringLiteral("SECRET9"));
        const QString host = custom ? QStringLiteral("127.0.0.1") : cm->loginHostFor(account);
        QCOMPARE(host, QStringLiteral("127.0.0.1"));
        QVERIFY(cm->connectTrading(host, chosen.port()));
        QTRY_COMPARE(chosen.packetsWithCode(1001).size(), 1);
        cm->tradingLoginSucceeded("T");
        cm->productMasterChanged();
        QTRY_COMPARE_WITH_TIMEOUT(chosen.packetsWithCode(1001).size(), 2, 5000);
        QCOMPARE(chosen.accepted(), 2);
        QCOMPARE(production.accepted(), 0);
        QCOMPARE(cm->sessionHost(), QStringLiteral("127.0.0.1"));
        QCOMPARE(cm->sessionPort(), int(chosen.port()));
        PacketView v(chosen.packetsWithCode(1001).last());
        QCOMPARE(decodeBase64Field(v.strBytes(8, 50)), account);
    }

    // Each way a session ends says why in the dialog (once it is shown) and in the log; only a
    // lost server counts down to a reconnect.
    void sayWhy_data()
    {
        QTest::addColumn<int>("cause");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("reconnects");
        QTest::newRow("trading KICK") << 0 << "伺服器中斷連線" << false;
        QTest::newRow("quote KICK") << 1 << "伺服器中斷連線" << false;
        QTest::newRow("ACCOUNT_EXIST") << 2 << "此帳號已在其他地方登入" << false;
        QTest::newRow("trading server lost") << 3 << "與伺服器的連線中斷" << true;
        QTest::newRow("quote server lost") << 4 << "與伺服器的連線中斷" << true;
        QTest::newRow("logout") << 5 << "" << false;
    }
    void sayWhy()
    {
        QFETCH(int, cause);
        QFETCH(QString, reason);
        QFETCH(bool, reconnects);
        makeManager(0.2); // ShowLoginTime 100 ms
        goOnline();
        switch (cause) {
        case 0: cm->tradingKicked(); break;
        case 1: cm->quoteKicked(); break;
        case 2: cm->accountExists(); break;
        case 3: trading->dropClient(); break;
        case 4: quote->dropClient(); break;
        case 5: cm->logout(); break;
        }
        QTRY_COMPARE(cm->state(), SessionState::Offline);
        QCOMPARE(cm->disconnectReason(), reason);
        if (!reason.isEmpty()) {
            QCOMPARE(hooks->logs.count(reason), 1);
            if (cause == 2) {
                // The box stays as it was and keeps the dialog closed; the reason waits for it.
                QCOMPARE(hooks->boxes, QStringList{QStringLiteral("連線中斷，請重新登入!!")});
            } else {
                QTRY_COMPARE(hooks->dialogOpened, 1);
                QVERIFY2(hooks->loginMessages.contains(reason), qPrintable(hooks->loginMessages.join('|')));
            }
        } else {
            QTRY_COMPARE(hooks->dialogOpened, 1);
            QVERIFY(hooks->loginMessages.isEmpty());
        }
        QCOMPARE(cm->isReconnectPending(), reconnects);
        if (reconnects)
            QTRY_VERIFY(hooks->loginMessages.contains(reason + QStringLiteral("，5 秒後重新連線")));
    }

    // SOCKS failures: a proxy that refuses the password, and no proxy at all.
    void proxyFailureSaysWhy_data()
    {
        QTest::addColumn<bool>("proxyUp");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong proxy password") << true << "代理伺服器驗證失敗";
        QTest::newRow("proxy down") << false << "無法連線代理伺服器";
    }
    void proxyFailureSaysWhy()
    {
        QFETCH(bool, proxyUp);
        QFETCH(QString, reason);
        QTcpServer proxy;
        quint16 port = 0;
        if (proxyUp) {
            proxy.listen(QHostAddress::LocalHost, 0);
            port = proxy.serverPort();
            // SOCKS 5: choose user/password, then refuse it.
            connect(&proxy, &QTcpServer::newConnection, this, [&proxy] {
                QTcpSocket *s = proxy.nextPendingConnection();
                auto stage = std::make_shared<int>(0);
                connect(s, &QIODevice::readyRead, s, [s, stage] {
                    s->readAll();
                    s->write(*stage == 0 ? QByteArray("\x05\x02", 2) : QByteArray("\x01\x01", 2));
                    ++*stage;
                });
            });
        } else {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
        }
        ProxySettings p;
        p.use = true;
        p.host = QStringLiteral("127.0.0.1");
        p.port = QString::number(port);
        p.authentication = true;
        p.user = QStringLiteral("u");
        p.password = QStringLiteral("wrong");
        cm->setProxy(p);
        hooks->dialogOpen = true;
        cm->setCredentials(QStringLiteral("STUDENT01"), QStringLiteral("X"));
        QVERIFY(cm->connectTrading(QStringLiteral("127.0.0.1"), trading->port()));
        QTRY_COMPARE_WITH_TIMEOUT(cm->disconnectReason(), reason, 5000);
        QTRY_COMPARE(cm->state(), SessionState::Offline);
        QVERIFY2(hooks->loginMessages.contains(reason), qPrintable(hooks->loginMessages.join('|')));
        QVERIFY(hooks->logs.contains(reason));
        QVERIFY(hooks->loginButtonsEnabled);
        QCOMPARE(trading->accepted(), 0);
    }

    // After a lost server: 5, 10, 20, 40, 60, 60 s between attempts, measured on a fake clock,
    // with the user's server and credentials; a cancel stops it, a login ends it.
    void reconnectBackoff()
    {
        makeManager(0.01); // countdown step 10 ms
        qint64 now = 1000000;
        cm->setClock([&now] { return now; });
        loginTrading();
        const quint16 port = trading->port();
        trading.reset(); // the server goes away and does not come back at once
        QTRY_COMPARE(cm->state(), SessionState::Offline);
        QVERIFY(cm->isReconnectPending());
        const QList<int> delays = {5, 10, 20, 40, 60, 60};
        for (int i = 0; i < delays.size(); ++i) {
            QTRY_COMPARE(cm->reconnectSecondsLeft(), delays.at(i));
            QCOMPARE(cm->reconnectAttempt(), i);
            now += delays.at(i) * 1000 - 1;
            QTest::qWait(40);
            QCOMPARE(cm->reconnectAttempt(), i); // not a millisecond early
            QCOMPARE(cm->reconnectSecondsLeft(), 1);
            QTRY_VERIFY(hooks->loginMessages.contains(QStringLiteral("與伺服器的連線中斷，1 秒後重新連線")));
            now += 1;
            QTRY_COMPARE(cm->reconnectAttempt(), i + 1); // attempt made (and refused)
        }
        // The server is back where it was: the next attempt logs in with the same account.
        trading = std::make_unique<WirePeer>(port);
        QVERIFY(trading->listening());
        QTRY_VERIFY(cm->isReconnectPending());
        now += 60000;
        QTRY_COMPARE(trading->packetsWithCode(1001).size(), 1);
        PacketView v(trading->packetsWithCode(1001).last());
        QCOMPARE(decodeBase64Field(v.strBytes(8, 50)), QStringLiteral("STUDENT01"));
        cm->tradingLoginSucceeded("T2");
        QCOMPARE(cm->reconnectAttempt(), 0);
        QVERIFY(!cm->isReconnectPending());
        QVERIFY(cm->disconnectReason().isEmpty());

        // Lost again, then cancelled: no attempt however long one waits.
        trading->dropClient();
        QTRY_VERIFY(cm->isReconnectPending());
        const int accepted = trading->accepted();
        cm->cancelReconnect();
        QVERIFY(!cm->isReconnectPending());
        now += 3600000;
        QTest::qWait(100);
        QCOMPARE(trading->accepted(), accepted);
        QCOMPARE(cm->state(), SessionState::Offline);
    }

    // A request that cannot be sent on a connected channel ends the session as a lost one;
    // before the connect completes it changes nothing.
    void sendFailureEndsTheSession_data()
    {
        QTest::addColumn<bool>("trading");
        QTest::addColumn<bool>("online");
        QTest::newRow("trading, logged in") << true << true;
        QTest::newRow("quote, logged in") << false << true;
        QTest::newRow("trading, still connecting") << true << false;
    }
    void sendFailureEndsTheSession()
    {
        QFETCH(bool, trading);
        QFETCH(bool, online);
        if (online) {
            goOnline();
            cm->sendFailed(trading);
            QCOMPARE(cm->state(), SessionState::Offline);
            QCOMPARE(cm->disconnectReason(), QStringLiteral("資料送出失敗，連線已中斷"));
            QVERIFY(cm->isReconnectPending());
        } else {
            HangingListener hang;
            cm->setCredentials(QStringLiteral("STUDENT01"), QStringLiteral("X"));
            QVERIFY(cm->connectTrading(QStringLiteral("127.0.0.1"), hang.port()));
            cm->sendFailed(trading);
            QCOMPARE(cm->state(), SessionState::ConnectingTrading);
            QVERIFY(cm->disconnectReason().isEmpty());
        }
    }

    void reconnectDelays_data()
    {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<int>("seconds");
        QTest::newRow("first") << 0 << 5;
        QTest::newRow("second") << 1 << 10;
        QTest::newRow("fourth") << 3 << 40;
        QTest::newRow("capped") << 4 << 60;
        QTest::newRow("far on") << 40 << 60;
        QTest::newRow("negative") << -1 << 5;
    }
    void reconnectDelays()
    {
        QFETCH(int, attempt);
        QFETCH(int, seconds);
        QCOMPARE(reconnectDelaySeconds(attempt), seconds);
    }

    void quoteDelay()
    {
        makeManager(0.2); // clock step 200 ms
        qint64 now = 5000;
        bool trading_hours = true;
        cm->setClock([&now] { return now; });
        cm->setTradingHoursCheck([&trading_hours] { return trading_hours; });
        goOnline();
        QSignalSpy spy(cm.get(), &ConnectionManager::quoteDelayChanged);
        cm->serverDateTimeReceived(toDayCount(QDateTime(QDate(2026, 3, 4), QTime(9, 0))));
        cm->quoteReceived();
        now += 10000;
        QTest::qWait(300);
        QCOMPARE(cm->quoteDelay(), QString()); // 10 s is not late yet
        now += 2000;
        QTRY_COMPARE(cm->quoteDelay(), QStringLiteral("報價延遲 12 秒"));
        trading_hours = false; // after the close nothing is expected
        QTRY_COMPARE(cm->quoteDelay(), QString());
        trading_hours = true;
        QTRY_VERIFY(!cm->quoteDelay().isEmpty());
        cm->quoteReceived();
        QTRY_COMPARE(cm->quoteDelay(), QString());
        QVERIFY(spy.count() >= 4);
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
