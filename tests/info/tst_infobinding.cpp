// The host bound to a real connection manager: what it sends goes out on the right socket, and
// nothing goes out (with the failure texts) while the channel is down.

#include "infonewsfixture.h"

#include "info/changepassworddialog.h"
#include "info/adviserpickerdialog.h"
#include "session/connectionmanager.h"
#include "session/sessionhooks.h"
#include "session/wirepeer.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {
class QuietHooks : public SessionHooks
{
public:
    void resetSession() override {}
    void clearMarketViews() override {}
    void clearMinuteChart() override {}
    void zeroAccountFigures() override {}
    void tradingLoginSent() override {}
    void tradingLoggedIn() override {}
    void tradingLoggedOut() override {}
    void startOpenPositionWorker() override {}
    void stopOpenPositionWorker() override {}
    void startTickWorkers() override {}
    void stopTickWorkers() override {}
    void clearTickQueues() override {}
    void uncheckLockProduct() override {}
    bool commentaryGranted() const override { return true; }
    bool isLoginDialogOpen() const override { return false; }
    void openLoginDialog() override {}
    void closeLoginDialog() override {}
    void enableLoginButtons(bool) override {}
    void showLoginMessage(const QString &) override {}
    void closeCompactWindow() override {}
    void closeChangePasswordDialog() override { ++closedDialogs; }
    void showMessageBox(const QString &) override {}
    void showFadeMessage(const QStringList &) override {}
    bool confirm(const QString &) override { return true; }
    void writeLog(const QString &) override {}
    int closedDialogs = 0;
};
} // namespace

class TestInfoBinding : public QObject
{
    Q_OBJECT
private slots:
    void offlineSendsNothing()
    {
        InfoNewsFixture fx;
        QuietHooks hooks;
        ConnectionManager cm(&hooks);
        cm.setCredentials(QStringLiteral("STUDENT01"), QStringLiteral("SECRET9"));
        fx.host->bindConnection(&cm);
        InfoNewsContext &c = fx.host->context();
        QVERIFY(!c.isTradingConnected());
        QCOMPARE(c.account(), QStringLiteral("STUDENT01"));
        QVERIFY(!c.sendTrading(buildSaveAdvisers({"A"})));
        QVERIFY(!c.sendQuoteCommand(QStringLiteral("ANALYZER")));

        fx.member(1, 3);
        fx.stores.advisers.append(adviserItem("A"));
        AdviserPickerDialog *d = fx.host->openAdviserDialog();
        QVERIFY(!d->findChild<QPushButton *>(QStringLiteral("addButton"))->isEnabled());
        d->findChild<QListWidget *>(QStringLiteral("chosenAdvisersList"))->addItem(QStringLiteral("A"));
        d->saveChoice();
        QCOMPARE(fx.boxes, QStringList{QStringLiteral("自訂投顧人物儲存失敗")});
        d->close();
    }

    void onlineWritesTradingSocket()
    {
        InfoNewsFixture fx;
        QuietHooks hooks;
        ConnectionManager cm(&hooks);
        WirePeer trading;
        cm.setLoginHosts({QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), trading.port()});
        cm.setCredentials(QStringLiteral("STUDENT01"), QStringLiteral("SECRET9"));
        fx.host->bindConnection(&cm);
        QVERIFY(cm.connectTrading(QStringLiteral("127.0.0.1"), trading.port()));
        QTRY_VERIFY(!trading.packetsWithCode(1001).isEmpty());
        cm.tradingLoginSucceeded("TOKEN-42");
        QVERIFY(fx.host->context().isTradingConnected());

        ChangePasswordDialog *d = fx.host->openChangePassword();
        QVERIFY(d->findChild<QPushButton *>(QStringLiteral("changeButton"))->isEnabled());
        d->findChild<QLineEdit *>(QStringLiteral("oldPasswordEdit"))->setText(QStringLiteral("SECRET9"));
        d->findChild<QLineEdit *>(QStringLiteral("newPasswordEdit"))->setText(QStringLiteral("FRESH1"));
        d->findChild<QLineEdit *>(QStringLiteral("confirmPasswordEdit"))->setText(QStringLiteral("FRESH1"));
        d->changePassword();
        QVERIFY(fx.boxes.isEmpty());
        QTRY_COMPARE(trading.packetsWithCode(Msg::ChangePassword).size(), 1);
        const ChangePasswordRequest r = decodeChangePassword(trading.packetsWithCode(Msg::ChangePassword).first());
        QCOMPARE(r.account, QStringLiteral("STUDENT01"));
        QCOMPARE(r.sessionToken, QByteArray("TOKEN-42"));
        QCOMPARE(r.currentPassword, QStringLiteral("SECRET9"));
        QCOMPARE(r.newPassword, QStringLiteral("FRESH1"));

        // The success word: the session closes the dialog through its hook, which calls the host.
        fx.host->closeChangePasswordDialog();
        QTRY_VERIFY(!fx.host->changePasswordDialog());
    }
};

QTEST_MAIN(TestInfoBinding)
#include "tst_infobinding.moc"
