#include "infonewsfixture.h"

#include "info/accountrules.h"
#include "info/changepassworddialog.h"
#include "info/producttermsdialog.h"
#include "info/accountinfodialog.h"
#include "protocol/messages.h"
#include "session/credentialprotector.h"
#include "session/inifile.h"
#include "ui/cellgrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(PasswordCheck)

class TestAccountDialogs : public QObject
{
    Q_OBJECT

    static void addProduct(InfoNewsFixture &fx, const QString &cls, const QString &id, const QString &name, int accepts = 1)
    {
        ProductMasterRecordWriter p;
        p.setClassCode(cls).setProductId(id).setProductName(name).setTradable(1).setAcceptsOrders(uint8_t(accepts));
        fx.stores.productMaster.append(p.bytes());
    }
    static void addClass(InfoNewsFixture &fx, const QString &cls, int overnightDays, int state = 1)
    {
        ClassParamRecordWriter c;
        c.setClassCode(cls)
            .setOrderState(uint8_t(state))
            .setPointValue(200)
            .setBuyFee(50)
            .setSellFee(60)
            .setLotsPerOrder(10)
            .setTotalLots(30)
            .setOvernightDays(uint16_t(overnightDays))
            .setOvernightLots(10)
            .setMaxMovePerLot(100)
            .setOpeningMaxMove(300)
            .setNoNewBandPercent(7)
            .setForcedCloseBandPercent(9)
            .setNoNewBandPoints(500)
            .setForcedCloseBandPoints(700);
        fx.stores.classParams.append(c.bytes());
    }

private slots:
    void statusText_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("normal") << 1 << 0 << QStringLiteral("正常");
        QTest::newRow("frozen") << 0 << 0 << QStringLiteral("凍結(禁止新單)");
        QTest::newRow("disabled") << 255 << 0 << QStringLiteral("停用");
        QTest::newRow("unknown status") << 7 << 0 << QString();
        QTest::newRow("normal, state 5") << 1 << 5 << QStringLiteral("停用");
        QTest::newRow("state 3") << 1 << 3 << QStringLiteral("停用");
        QTest::newRow("state 8") << 0 << 8 << QStringLiteral("停用");
        QTest::newRow("state 9") << 1 << 9 << QStringLiteral("正常");
        QTest::newRow("state 2") << 1 << 2 << QStringLiteral("正常");
        QTest::newRow("state 255") << 7 << 255 << QStringLiteral("停用");
    }
    void statusText()
    {
        QFETCH(int, status);
        QFETCH(int, state);
        QFETCH(QString, text);
        QCOMPARE(memberStatusText(status, state), text);
    }

    void userInfo()
    {
        InfoNewsFixture fx;
        AccountInfoDialog *d = fx.host->openAccountInfo();
        // Nothing yet from the server.
        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("accountLabel"))->text(), QString());
        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("defaultQuotaLabel"))->text(), QStringLiteral("0"));
        d->close();
        fx.member(1, 3, 1, 5);
        d = fx.host->openAccountInfo();
        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("accountLabel"))->text(), QStringLiteral("A123456"));
        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("defaultQuotaLabel"))->text(), QStringLiteral("500000"));
        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("commentaryLabel"))->text(), QStringLiteral("已啟用"));
        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("accountStatusLabel"))->text(), QStringLiteral("停用"));
        fx.member(0, 3, 0, 0);
        d->fill();
        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("commentaryLabel"))->text(), QStringLiteral("停用"));
        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("accountStatusLabel"))->text(), QStringLiteral("凍結(禁止新單)"));
        maybeGrab(d, QStringLiteral("user-info"));
        d->close();
    }

    void productRow()
    {
        InfoNewsFixture fx;
        addClass(fx, "TXF", 0);
        addClass(fx, "MXF", 5, 0);
        const QStringList row = productInfoRow(QStringLiteral("台指"), fx.stores.classParams.at(0));
        QCOMPARE(row, (QStringList{QStringLiteral("台指"), "300 / 100", QStringLiteral("10 / 不限"), "10 / 30", "50 / 60", "200",
                                   QStringLiteral("7％ / 9％"), "500 / 700", QStringLiteral("正常收單")}));
        const QStringList second = productInfoRow(QStringLiteral("小台"), fx.stores.classParams.at(1));
        QCOMPARE(second[2], QStringLiteral("10 / 5"));
        QCOMPARE(second[8], QStringLiteral("禁止新單"));
        QCOMPARE(orderStateText(2), QString());
    }

    void productInfoGrid()
    {
        InfoNewsFixture fx;
        addProduct(fx, "TXF", "TXF1", QStringLiteral("台指01"));
        addProduct(fx, "ZZZ", "ZZZ1", QStringLiteral("無參數"));
        addProduct(fx, "MXF", "MXF1", QStringLiteral("小台01"), 0);
        // Class parameters not arrived: only the header.
        ProductTermsDialog *d = fx.host->openProductTerms();
        QCOMPARE(d->findChild<CellGrid *>(QStringLiteral("termsGrid"))->cells()->rows(), 1);
        QCOMPARE(d->findChild<CellGrid *>(QStringLiteral("termsGrid"))->text(0, 6), QStringLiteral("禁新/強平　(漲跌%數)"));
        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("totalLimitLabel"))->text(), QStringLiteral("依各商品條件"));
        d->close();

        addClass(fx, "TXF", 0);
        addClass(fx, "MXF", 3, 0);
        MemberRecord m;
        m.name = "x";
        m.totalLotLimit = 50;
        fx.host->memberRecordReceived(m);
        d = fx.host->openProductTerms();
        CellGrid *g = d->findChild<CellGrid *>(QStringLiteral("termsGrid"));
        QCOMPARE(g->cells()->rows(), 4);
        QCOMPARE(g->text(1, 0), QStringLiteral("台指01"));
        QCOMPARE(g->text(1, 2), QStringLiteral("10 / 不限"));
        QCOMPARE(g->text(2, 0), QString()); // no class parameters: empty row
        QCOMPARE(g->text(3, 8), QStringLiteral("禁止新單"));
        QCOMPARE(g->cells()->cell(3, 8).foreground, QColor(255, 0, 0));
        QVERIFY(!g->cells()->cell(1, 8).foreground.isValid());
        QCOMPARE(g->cells()->cell(1, 0).foreground, QColor(255, 255, 0));
        QCOMPARE(g->cells()->cell(1, 3).alignment, Qt::Alignment(Qt::AlignCenter));
        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("totalLimitLabel"))->text(), QStringLiteral("50"));
        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("maxHoldingLabel"))->text(), QStringLiteral("依各商品條件"));
        QCOMPARE(d->selectedRow(), -1);
        maybeGrab(d, QStringLiteral("product-info"));
        d->close();
    }

    void passwordChecks_data()
    {
        QTest::addColumn<QString>("oldPwd");
        QTest::addColumn<QString>("newPwd");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<PasswordCheck>("result");
        QTest::newRow("old empty") << "" << "" << "" << PasswordCheck::OldEmpty;
        QTest::newRow("old blank") << "  " << "N1" << "N1" << PasswordCheck::OldEmpty;
        QTest::newRow("new empty") << "OLD123" << "" << "N1" << PasswordCheck::NewEmpty;
        QTest::newRow("confirm empty") << "OLD123" << "N1" << "" << PasswordCheck::ConfirmEmpty;
        QTest::newRow("old wrong before mismatch") << "OLD124" << "N1" << "N2" << PasswordCheck::OldWrong;
        QTest::newRow("mismatch") << "OLD123" << "N1" << "N2" << PasswordCheck::NewMismatch;
        QTest::newRow("same as old") << "OLD123" << "OLD123" << "OLD123" << PasswordCheck::SameAsOld;
        QTest::newRow("ok") << "OLD123" << "NEW9" << "NEW9" << PasswordCheck::Ok;
    }
    void passwordChecks()
    {
        QFETCH(QString, oldPwd);
        QFETCH(QString, newPwd);
        QFETCH(QString, confirm);
        QFETCH(PasswordCheck, result);
        QCOMPARE(checkPasswordChange(oldPwd, newPwd, confirm, QStringLiteral("OLD123")), result);
    }

    void passwordFieldInput()
    {
        InfoNewsFixture fx;
        ChangePasswordDialog *d = fx.host->openChangePassword();
        QTest::keyClicks(d->findChild<QLineEdit *>(QStringLiteral("newPasswordEdit")), "ab#c1!9");
        QCOMPARE(d->findChild<QLineEdit *>(QStringLiteral("newPasswordEdit"))->text(), QStringLiteral("ABC19"));
        QCOMPARE(d->findChild<QLineEdit *>(QStringLiteral("newPasswordEdit"))->echoMode(), QLineEdit::Password);
        QTest::keyClick(d->findChild<QLineEdit *>(QStringLiteral("newPasswordEdit")), Qt::Key_Backspace);
        QCOMPARE(d->findChild<QLineEdit *>(QStringLiteral("newPasswordEdit"))->text(), QStringLiteral("ABC1"));
        QTest::keyClicks(d->findChild<QLineEdit *>(QStringLiteral("oldPasswordEdit")), "abcdefghij0123456789xyz");
        QCOMPARE(d->findChild<QLineEdit *>(QStringLiteral("oldPasswordEdit"))->text(), QStringLiteral("ABCDEFGHIJ0123456789"));
        QCOMPARE(filterPasswordInput(QStringLiteral("密a碼")), QStringLiteral("A"));
        d->close();
    }

    // Typed in other case, old and new are the same password.
    void sameLettersOtherCase()
    {
        InfoNewsFixture fx;
        ChangePasswordDialog *d = fx.host->openChangePassword();
        QTest::keyClicks(d->findChild<QLineEdit *>(QStringLiteral("oldPasswordEdit")), "old123");
        QTest::keyClicks(d->findChild<QLineEdit *>(QStringLiteral("newPasswordEdit")), "Old123");
        QTest::keyClicks(d->findChild<QLineEdit *>(QStringLiteral("confirmPasswordEdit")), "OLD123");
        d->changePassword();
        QCOMPARE(fx.boxes, QStringList{QStringLiteral("舊密碼與新密碼一樣，請重新輸入。")});
        QVERIFY(d->findChild<QLineEdit *>(QStringLiteral("oldPasswordEdit"))->text().isEmpty());
        QVERIFY(d->findChild<QLineEdit *>(QStringLiteral("newPasswordEdit"))->text().isEmpty());
        QVERIFY(d->findChild<QLineEdit *>(QStringLiteral("confirmPasswordEdit"))->text().isEmpty());
        QVERIFY(fx.tradingPackets.isEmpty());
        d->close();
    }

    void failedChecksClearFields()
    {
        InfoNewsFixture fx;
        ChangePasswordDialog *d = fx.host->openChangePassword();
        d->findChild<QLineEdit *>(QStringLiteral("oldPasswordEdit"))->setText("WRONG1");
        d->findChild<QLineEdit *>(QStringLiteral("newPasswordEdit"))->setText("NEW1");
        d->findChild<QLineEdit *>(QStringLiteral("confirmPasswordEdit"))->setText("NEW1");
        d->changePassword();
        QCOMPARE(fx.boxes.last(), QStringLiteral("舊密碼錯誤，請重新輸入。"));
        QVERIFY(d->findChild<QLineEdit *>(QStringLiteral("oldPasswordEdit"))->text().isEmpty());
        QCOMPARE(d->findChild<QLineEdit *>(QStringLiteral("newPasswordEdit"))->text(), QStringLiteral("NEW1"));
        d->findChild<QLineEdit *>(QStringLiteral("oldPasswordEdit"))->setText("OLD123");
        d->findChild<QLineEdit *>(QStringLiteral("confirmPasswordEdit"))->setText("NEW2");
        d->changePassword();
        QCOMPARE(fx.boxes.last(), QStringLiteral("新密碼與確認密碼不一致，請重新輸入。"));
        QCOMPARE(d->findChild<QLineEdit *>(QStringLiteral("oldPasswordEdit"))->text(), QStringLiteral("OLD123"));
        QVERIFY(d->findChild<QLineEdit *>(QStringLiteral("newPasswordEdit"))->text().isEmpty());
        QVERIFY(d->findChild<QLineEdit *>(QStringLiteral("confirmPasswordEdit"))->text().isEmpty());
        QVERIFY(fx.tradingPackets.isEmpty());
        d->close();
    }

    void changeSendsRequest()
    {
        InfoNewsFixture fx;
        ChangePasswordDialog *d = fx.host->openChangePassword();
        QVERIFY(d->findChild<QPushButton *>(QStringLiteral("changeButton"))->isEnabled());
        d->findChild<QLineEdit *>(QStringLiteral("oldPasswordEdit"))->setText("OLD123");
        d->findChild<QLineEdit *>(QStringLiteral("newPasswordEdit"))->setText("NEW789");
        d->findChild<QLineEdit *>(QStringLiteral("confirmPasswordEdit"))->setText("NEW789");
        d->changePassword();
        QVERIFY(fx.boxes.isEmpty());
        QCOMPARE(d->statusText(), QStringLiteral("更新中..請稍候!"));
        QVERIFY(!d->findChild<QPushButton *>(QStringLiteral("changeButton"))->isEnabled());
        QCOMPARE(fx.tradingPackets.size(), 1);
        const QByteArray &p = fx.tradingPackets[0];
        QCOMPARE(p.size(), 212);
        QCOMPARE(PacketView(p).code(), uint16_t(Msg::ChangePassword));
        QVERIFY(checkPacket(p.constData(), int(p.size())));
        const ChangePasswordRequest r = decodeChangePassword(p);
        QCOMPARE(r.account, QStringLiteral("A123456"));
        QCOMPARE(r.sessionToken, QByteArray("tok-\x01\x7f-9", 9));
        QCOMPARE(r.currentPassword, QStringLiteral("OLD123"));
        QCOMPARE(r.newPassword, QStringLiteral("NEW789"));
        // No password text ends up in a visible label.
        QVERIFY(!d->statusText().contains("NEW789"));

        fx.host->passwordChangeFailed(QStringLiteral("密碼變更失敗"));
        QVERIFY(d->findChild<QPushButton *>(QStringLiteral("changeButton"))->isEnabled());
        QCOMPARE(d->statusText(), QStringLiteral("密碼變更失敗"));
        fx.host->closeChangePasswordDialog();
        QVERIFY(!d->isVisible());
        QTRY_VERIFY(!fx.host->changePasswordDialog());
    }

    // After "密碼變更成功" the next login must not offer the old password: the remembered one
    // becomes the new one, or is cleared when remembering is off or nothing was asked for.
    void changedPasswordIsRemembered_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("failedFirst"); // "CHGPWD_ERR" came before the success
        QTest::addColumn<QString>("remembered");
        QTest::newRow("remembering on") << true << false << "NEW789";
        QTest::newRow("remembering off") << false << false << "";
        QTest::newRow("success without a pending request") << true << true << "";
    }
    void changedPasswordIsRemembered()
    {
        QFETCH(bool, remember);
        QFETCH(bool, failedFirst);
        QFETCH(QString, remembered);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        setKeyringEnabled(false);
        resetCredentialKeyCache();
        const QString sysDat = home.filePath(QStringLiteral("Sys.dat"));
        {
            IniFile ini(sysDat);
            ini.setBool(QStringLiteral("User"), QStringLiteral("RemeberUser"), true);
            ini.setBool(QStringLiteral("User"), QStringLiteral("RemeberPassword"), remember);
            ini.setValue(QStringLiteral("User"), QStringLiteral("Acc"), QStringLiteral("QTEyMzQ1Ng=="));
            ini.setValue(QStringLiteral("User"), QStringLiteral("Pwd"), remember ? protectPassword(QStringLiteral("OLD123")) : QString());
            ini.setValue(QStringLiteral("User"), QStringLiteral("CustSrvIP"), QStringLiteral("10.0.0.1,1111"));
            QVERIFY(ini.save());
        }
        InfoNewsFixture fx;
        fx.host->setSettingsPath(sysDat);
        ChangePasswordDialog *d = fx.host->openChangePassword();
        d->findChild<QLineEdit *>(QStringLiteral("oldPasswordEdit"))->setText("OLD123");
        d->findChild<QLineEdit *>(QStringLiteral("newPasswordEdit"))->setText("NEW789");
        d->findChild<QLineEdit *>(QStringLiteral("confirmPasswordEdit"))->setText("NEW789");
        d->changePassword();
        QCOMPARE(fx.tradingPackets.size(), 1);
        if (failedFirst)
            fx.host->passwordChangeFailed(QStringLiteral("密碼變更失敗"));
        fx.host->passwordChangeSucceeded();
        fx.host->closeChangePasswordDialog();

        IniFile ini(sysDat);
        QVERIFY(ini.load());
        const QString stored = ini.value(QStringLiteral("User"), QStringLiteral("Pwd"));
        QCOMPARE(unprotectPassword(stored), remembered);
        QVERIFY(!stored.contains(QStringLiteral("NEW789"))); // never in the clear
        QCOMPARE(ini.boolValue(QStringLiteral("User"), QStringLiteral("RemeberPassword"), !remember), remember);
        QCOMPARE(ini.value(QStringLiteral("User"), QStringLiteral("Acc")), QStringLiteral("QTEyMzQ1Ng=="));
        QCOMPARE(ini.value(QStringLiteral("User"), QStringLiteral("CustSrvIP")), QStringLiteral("10.0.0.1,1111"));
        resetCredentialKeyCache();
        qputenv("HOME", oldHome);
    }

    void changeNotPossible()
    {
        InfoNewsFixture fx;
        fx.tradingUp = false;
        ChangePasswordDialog *d = fx.host->openChangePassword();
        QVERIFY(!d->findChild<QPushButton *>(QStringLiteral("changeButton"))->isEnabled());
        d->findChild<QLineEdit *>(QStringLiteral("oldPasswordEdit"))->setText("OLD123");
        d->findChild<QLineEdit *>(QStringLiteral("newPasswordEdit"))->setText("NEW1");
        d->findChild<QLineEdit *>(QStringLiteral("confirmPasswordEdit"))->setText("NEW1");
        d->changePassword();
        QCOMPARE(fx.boxes, QStringList{QStringLiteral("尚未登入!!")});
        fx.tradingUp = true;
        fx.sendWorks = false;
        d->changePassword();
        QCOMPARE(fx.boxes.last(), QStringLiteral("變更失敗!"));
        QVERIFY(d->findChild<QPushButton *>(QStringLiteral("changeButton"))->isEnabled());
        QVERIFY(d->statusText().isEmpty());
        maybeGrab(d, QStringLiteral("change-password"));
        d->close();
    }
};

QTEST_MAIN(TestAccountDialogs)
#include "tst_accountdialogs.moc"
