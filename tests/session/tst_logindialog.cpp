#include "session/credentialprotector.h"
#include "session/inifile.h"
#include "session/logindialog.h"
#include "ui/messagebox.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestLoginDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;
    QString sysDat;
    QStringList boxes;
    QList<LoginAttempt> attempts;
    bool connectResult = true;

    std::unique_ptr<LoginDialog> makeDialog()
    {
        auto dlg = std::make_unique<LoginDialog>(
            sysDat,
            [](const QString &acc) {
                return acc.startsWith(QLatin1String("TEST")) ? QStringLiteral("test.example") : QStringLiteral("prod.example");
            },
            1111,
            [this](const LoginAttempt &a) {
                attempts << a;
                return connectResult;
            });
        return dlg;
    }

    // keyClicks handles ASCII only; other characters go as plain key events with their text.
    static void typeText(QWidget *w, const QString &text)
    {
        for (const QChar c : text) {
            if (c.unicode() < 128) {
                QTest::keyClicks(w, QString(c));
            } else {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(w, &press);
                QApplication::sendEvent(w, &release);
            }
        }
    }

    void writeUser(const QMap<QString, QString> &values)
    {
        IniFile ini(sysDat);
        for (auto it = values.begin(); it != values.end(); ++it)
            ini.setValue(QStringLiteral("User"), it.key(), it.value());
        QVERIFY(ini.save());
    }

    QString stored(const QString &key)
    {
        IniFile ini(sysDat);
        ini.load();
        return ini.value(QStringLiteral("User"), key);
    }

private slots:
    void init()
    {
        home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", home->path().toUtf8());
        setKeyringEnabled(false);
        resetCredentialKeyCache();
        sysDat = home->filePath(QStringLiteral("Sys.dat"));
        boxes.clear();
        attempts.clear();
        connectResult = true;
        setMessageBoxHandler([this](const QString &t) { boxes << t; });
    }
    void cleanup() { setMessageBoxHandler({}); }

    void keyFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letters upper-cased") << "student01" << "STUDENT01";
        QTest::newRow("hash and dot kept") << "#3.07" << "#3.07";
        QTest::newRow("others dropped") << "a-b_c d!e@f" << "ABCDEF";
        QTest::newRow("non-ASCII dropped") << QString::fromUtf8("帳號x") << "X";
        QTest::newRow("at most 20") << "abcdefghijklmnopqrstuvwxyz" << "ABCDEFGHIJKLMNOPQRST";
    }
    void keyFilter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        auto dlg = makeDialog();
        dlg->show();
        typeText(dlg->findChild<QLineEdit *>("accountEdit"), typed);
        QCOMPARE(dlg->findChild<QLineEdit *>("accountEdit")->text(), shown);
        typeText(dlg->findChild<QLineEdit *>("passwordEdit"), typed);
        QCOMPARE(dlg->findChild<QLineEdit *>("passwordEdit")->text(), shown);
    }

    void backspaceAndPasswordEcho()
    {
        auto dlg = makeDialog();
        dlg->show();
        QTest::keyClicks(dlg->findChild<QLineEdit *>("passwordEdit"), QStringLiteral("abc"));
        QTest::keyClick(dlg->findChild<QLineEdit *>("passwordEdit"), Qt::Key_Backspace);
        QCOMPARE(dlg->findChild<QLineEdit *>("passwordEdit")->text(), QStringLiteral("AB"));
        QCOMPARE(dlg->findChild<QLineEdit *>("passwordEdit")->displayText(), QStringLiteral("**"));
        QCOMPARE(isLoginKeyAccepted(QLatin1Char('\b')), true);
        QCOMPARE(isLoginKeyAccepted(QLatin1Char('-')), false);
    }

    void missingSysDat()
    {
        auto dlg = makeDialog();
        dlg->show();
        QVERIFY(dlg->findChild<QLineEdit *>("accountEdit")->text().isEmpty());
        QVERIFY(dlg->findChild<QLineEdit *>("passwordEdit")->text().isEmpty());
        QVERIFY(!dlg->findChild<QCheckBox *>("rememberAccountBox")->isChecked());
        QVERIFY(!dlg->findChild<QCheckBox *>("rememberPasswordBox")->isChecked());
        QVERIFY(!dlg->findChild<QLineEdit *>("customServerEdit")->isVisible());
        QVERIFY(dlg->findChild<QLabel *>("serviceLabel")->isVisible());
        QCOMPARE(dlg->focusWidget(), dlg->findChild<QLineEdit *>("accountEdit"));
        QCOMPARE(dlg->windowKind(), 0);
        QVERIFY(!QFile::exists(sysDat));
    }

    void rememberAccountOnly()
    {
        {
            auto dlg = makeDialog();
            dlg->findChild<QLineEdit *>("accountEdit")->setText(QStringLiteral("STUDENT01"));
            dlg->findChild<QLineEdit *>("passwordEdit")->setText(QStringLiteral("PASS1"));
            dlg->findChild<QCheckBox *>("rememberAccountBox")->setChecked(true);
            dlg->logIn();
            QCOMPARE(attempts.size(), 1);
        }
        QCOMPARE(stored(QStringLiteral("RemeberUser")), QStringLiteral("1"));
        QCOMPARE(stored(QStringLiteral("RemeberPassword")), QStringLiteral("0"));
        QCOMPARE(stored(QStringLiteral("Acc")), QString::fromLatin1(QByteArray("STUDENT01").toBase64()));
        QCOMPARE(stored(QStringLiteral("Pwd")), QString());
        QCOMPARE(stored(QStringLiteral("CustSrvIP")), QString());

        auto again = makeDialog();
        again->show();
        QCOMPARE(again->findChild<QLineEdit *>("accountEdit")->text(), QStringLiteral("STUDENT01"));
        QVERIFY(again->findChild<QLineEdit *>("passwordEdit")->text().isEmpty());
        QCOMPARE(again->focusWidget(), again->findChild<QLineEdit *>("passwordEdit"));
    }

    void rememberedPasswordIsProtected()
    {
        {
            auto dlg = makeDialog();
            dlg->findChild<QLineEdit *>("accountEdit")->setText(QStringLiteral("STUDENT01"));
            dlg->findChild<QLineEdit *>("passwordEdit")->setText(QStringLiteral("PASS1"));
            dlg->findChild<QCheckBox *>("rememberAccountBox")->setChecked(true);
            dlg->findChild<QCheckBox *>("rememberPasswordBox")->setChecked(true);
            dlg->logIn();
        }
        const QString pwd = stored(QStringLiteral("Pwd"));
        QVERIFY(isProtectedPassword(pwd));
        QFile f(sysDat);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray raw = f.readAll();
        QVERIFY(!raw.contains("PASS1"));
        QVERIFY(!raw.contains(QByteArray("PASS1").toBase64()));

        auto again = makeDialog();
        again->show();
        QCOMPARE(again->findChild<QLineEdit *>("passwordEdit")->text(), QStringLiteral("PASS1"));
        QCOMPARE(again->focusWidget(), again->findChild<QLineEdit *>("accountEdit"));
    }

    void olderBase64PasswordIsReadAndStoredProtected()
    {
        writeUser({{"RemeberUser", "1"}, {"RemeberPassword", "1"},
                   {"Acc", QString::fromLatin1(QByteArray("STUDENT02").toBase64())},
                   {"Pwd", QString::fromLatin1(QByteArray("OLDPW").toBase64())}});
        auto dlg = makeDialog();
        QCOMPARE(dlg->findChild<QLineEdit *>("accountEdit")->text(), QStringLiteral("STUDENT02"));
        QCOMPARE(dlg->findChild<QLineEdit *>("passwordEdit")->text(), QStringLiteral("OLDPW"));
        dlg->logIn();
        QCOMPARE(attempts.size(), 1);
        QCOMPARE(attempts.first().password, QStringLiteral("OLDPW"));
        QVERIFY(isProtectedPassword(stored(QStringLiteral("Pwd"))));
        QCOMPARE(unprotectPassword(stored(QStringLiteral("Pwd"))), QStringLiteral("OLDPW"));
    }

    void undecryptablePasswordGivesEmptyField()
    {
        writeUser({{"RemeberUser", "1"}, {"RemeberPassword", "1"},
                   {"Acc", QString::fromLatin1(QByteArray("STUDENT01").toBase64())},
                   {"Pwd", QString::fromLatin1(ProtectedPasswordMarker) + QStringLiteral("AAAAbm90IGEgcmVhbCBjaXBoZXJ0ZXh0")}});
        auto dlg = makeDialog();
        dlg->show();
        QCOMPARE(dlg->findChild<QLineEdit *>("accountEdit")->text(), QStringLiteral("STUDENT01"));
        QVERIFY(dlg->findChild<QLineEdit *>("passwordEdit")->text().isEmpty());
        QCOMPARE(dlg->focusWidget(), dlg->findChild<QLineEdit *>("passwordEdit"));
    }

    void frmKindAndCustomServerLoaded()
    {
        writeUser({{"FrmKind", "1"}, {"CustSrvIP", " 10.9.8.7 "}});
        auto dlg = makeDialog();
        dlg->show();
        QCOMPARE(dlg->windowKind(), 1);
        QVERIFY(dlg->findChild<QLineEdit *>("customServerEdit")->isVisible());
        QVERIFY(!dlg->findChild<QLabel *>("serviceLabel")->isVisible());
        QCOMPARE(dlg->findChild<QLineEdit *>("customServerEdit")->text(), QStringLiteral("10.9.8.7"));
    }

    void secretCodeRevealsCustomServer()
    {
        writeUser({{"RemeberUser", "1"}, {"Acc", QString::fromLatin1(QByteArray("STUDENT01").toBase64())}});
        auto dlg = makeDialog();
        dlg->show();
        QVERIFY(!dlg->findChild<QLineEdit *>("customServerEdit")->isVisible());
        dlg->findChild<QLineEdit *>("accountEdit")->setText(QStringLiteral("#307"));
        QTest::mouseClick(dlg->findChild<QPushButton *>("loginButton"), Qt::LeftButton);
        QVERIFY(dlg->findChild<QLineEdit *>("customServerEdit")->isVisible());
        QCOMPARE(dlg->findChild<QLineEdit *>("accountEdit")->text(), QStringLiteral("STUDENT01"));
        QVERIFY(attempts.isEmpty());
        QVERIFY(boxes.isEmpty());
        QVERIFY(dlg->findChild<QPushButton *>("loginButton")->isEnabled());
    }

    void missingInput_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("focus");
        QTest::newRow("no account") << "  " << "PW" << "請輸入帳號!!" << "accountEdit";
        QTest::newRow("no password") << "STUDENT01" << " " << "請輸入密碼!!" << "passwordEdit";
    }
    void missingInput()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, box);
        QFETCH(QString, focus);
        auto dlg = makeDialog();
        dlg->show();
        dlg->findChild<QLabel *>("messageLabel")->setText(QStringLiteral("old"));
        dlg->findChild<QLineEdit *>("accountEdit")->setText(account);
        dlg->findChild<QLineEdit *>("passwordEdit")->setText(password);
        dlg->logIn();
        QCOMPARE(boxes, QStringList{box});
        QVERIFY(attempts.isEmpty());
        QVERIFY(dlg->findChild<QLabel *>("messageLabel")->text().isEmpty());
        QCOMPARE(dlg->focusWidget()->objectName(), focus);
        QVERIFY(!QFile::exists(sysDat));
    }

    void loginTargets_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("custom");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("caption");
        QTest::newRow("regular") << "student01" << "" << "prod.example" << 1111 << "";
        QTest::newRow("test account typed lower") << "test01" << "" << "test.example" << 1111 << "";
        QTest::newRow("custom host") << "student01" << "10.9.8.7" << "10.9.8.7" << 1111
                                     << QStringLiteral("Quorvel模擬教學系統  [10.9.8.7]");
        QTest::newRow("custom host and port") << "test01" << " 10.9.8.7, 2345 " << "10.9.8.7" << 2345
                                              << QStringLiteral("Quorvel模擬教學系統  [10.9.8.7]");
        QTest::newRow("custom blanks ignored") << "student01" << "   " << "prod.example" << 1111 << "";
    }
    void loginTargets()
    {
        QFETCH(QString, typed);
        QFETCH(QString, custom);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, caption);
        auto dlg = makeDialog();
        dlg->show();
        QSignalSpy captions(dlg.get(), &LoginDialog::captionRequested);
        QTest::keyClicks(dlg->findChild<QLineEdit *>("accountEdit"), typed);
        QTest::keyClicks(dlg->findChild<QLineEdit *>("passwordEdit"), QStringLiteral("pw1"));
        dlg->findChild<QLineEdit *>("customServerEdit")->setText(custom);
        QTest::keyClick(dlg->findChild<QLineEdit *>("passwordEdit"), Qt::Key_Return); // Enter presses the login button
        QCOMPARE(attempts.size(), 1);
        const LoginAttempt a = attempts.first();
        QCOMPARE(a.account, typed.toUpper());
        QCOMPARE(a.password, QStringLiteral("PW1"));
        QCOMPARE(a.host, host);
        QCOMPARE(a.port, port);
        QCOMPARE(captions.isEmpty(), caption.isEmpty());
        if (!caption.isEmpty())
            QCOMPARE(captions.first().first().toString(), caption);
        QVERIFY(!dlg->findChild<QPushButton *>("loginButton")->isEnabled());
        QVERIFY(!dlg->findChild<QPushButton *>("clearButton")->isEnabled());
        QCOMPARE(stored(QStringLiteral("CustSrvIP")), custom.trimmed());
        dlg->enableLoginButtons(true);
        QVERIFY(dlg->findChild<QPushButton *>("loginButton")->isEnabled() && dlg->findChild<QPushButton *>("clearButton")->isEnabled());
    }

    void connectFailure()
    {
        connectResult = false;
        auto dlg = makeDialog();
        dlg->findChild<QLineEdit *>("accountEdit")->setText(QStringLiteral("STUDENT01"));
        dlg->findChild<QLineEdit *>("passwordEdit")->setText(QStringLiteral("PW"));
        dlg->logIn();
        QCOMPARE(boxes, QStringList{QStringLiteral("連線異常，請檢查網路是否正常。")});
        QVERIFY(dlg->findChild<QPushButton *>("loginButton")->isEnabled());
        QVERIFY(dlg->findChild<QPushButton *>("clearButton")->isEnabled());
    }

    void refusalMessage()
    {
        auto dlg = makeDialog();
        dlg->show();
        dlg->findChild<QLineEdit *>("passwordEdit")->setFocus();
        dlg->showLoginMessage(QStringLiteral("帳號已停用"));
        QCOMPARE(dlg->findChild<QLabel *>("messageLabel")->text(), QStringLiteral("帳號已停用"));
        QCOMPARE(dlg->focusWidget(), dlg->findChild<QLineEdit *>("accountEdit"));
    }

    void clearLeavesSysDatAlone()
    {
        writeUser({{"RemeberUser", "1"}, {"Acc", QString::fromLatin1(QByteArray("STUDENT01").toBase64())},
                   {"CustSrvIP", "1.2.3.4"}});
        const QByteArray before = [this] { QFile f(sysDat); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        auto dlg = makeDialog();
        dlg->show();
        dlg->findChild<QLabel *>("messageLabel")->setText(QStringLiteral("x"));
        QTest::mouseClick(dlg->findChild<QPushButton *>("clearButton"), Qt::LeftButton);
        QVERIFY(dlg->findChild<QLineEdit *>("accountEdit")->text().isEmpty());
        QVERIFY(dlg->findChild<QLineEdit *>("passwordEdit")->text().isEmpty());
        QVERIFY(dlg->findChild<QLineEdit *>("customServerEdit")->text().isEmpty());
        QVERIFY(dlg->findChild<QLabel *>("messageLabel")->text().isEmpty());
        QCOMPARE(dlg->focusWidget(), dlg->findChild<QLineEdit *>("accountEdit"));
        // "#307" now restores the cleared (empty) account.
        dlg->findChild<QLineEdit *>("accountEdit")->setText(QStringLiteral("#307"));
        dlg->logIn();
        QVERIFY(dlg->findChild<QLineEdit *>("accountEdit")->text().isEmpty());
        QFile f(sysDat);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    void closeAndEscapeQuit()
    {
        auto dlg = makeDialog();
        dlg->show();
        QSignalSpy quit(dlg.get(), &LoginDialog::quitRequested);
        QTest::mouseClick(dlg->findChild<QPushButton *>("closeButton"), Qt::LeftButton);
        QCOMPARE(quit.count(), 1);
        QTest::keyClick(dlg->findChild<QLineEdit *>("accountEdit"), Qt::Key_Escape);
        QCOMPARE(quit.count(), 2);
        // The window's own close does not close it.
        dlg->close();
        QVERIFY(dlg->isVisible());
        dlg->closeAfterLogin();
        QVERIFY(!dlg->isVisible());
    }

    // The reconnect countdown shows in the message line with "取消"; any key or the button
    // stops it once, and the dialog is back to normal afterwards.
    void countdownStops_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("key in the account field") << 0;
        QTest::newRow("key on the dialog") << 1;
        QTest::newRow("取消") << 2;
        QTest::newRow("登入 by hand") << 3;
    }
    void countdownStops()
    {
        QFETCH(int, how);
        auto dlg = makeDialog();
        dlg->show();
        QSignalSpy cancelled(dlg.get(), &LoginDialog::reconnectCancelled);
        auto *cancel = dlg->findChild<QPushButton *>("cancelButton");
        QVERIFY(cancel && !cancel->isVisible());
        dlg->setReconnectCountdown(QStringLiteral("與伺服器的連線中斷，5 秒後重新連線"));
        QVERIFY(dlg->isCountingDown());
        QVERIFY(cancel->isVisible());
        QCOMPARE(cancel->text(), QStringLiteral("取消"));
        QCOMPARE(dlg->message(), QStringLiteral("與伺服器的連線中斷，5 秒後重新連線"));
        QSignalSpy quit(dlg.get(), &LoginDialog::quitRequested);
        switch (how) {
        case 0: QTest::keyClick(dlg->findChild<QLineEdit *>("accountEdit"), Qt::Key_A); break;
        case 1: QTest::keyClick(dlg.get(), Qt::Key_Escape); break;
        case 2: QTest::mouseClick(cancel, Qt::LeftButton); break;
        case 3:
            dlg->findChild<QLineEdit *>("accountEdit")->setText(QStringLiteral("STUDENT01"));
            dlg->findChild<QLineEdit *>("passwordEdit")->setText(QStringLiteral("PW"));
            dlg->logIn();
            QCOMPARE(attempts.size(), 1);
            break;
        }
        QCOMPARE(cancelled.count(), 1);
        QVERIFY(!dlg->isCountingDown());
        QVERIFY(!cancel->isVisible());
        QCOMPARE(quit.count(), 0); // the key that stops the countdown does nothing else
        QTest::keyClick(dlg->findChild<QLineEdit *>("accountEdit"), Qt::Key_B);
        QCOMPARE(cancelled.count(), 1);
        // Ending the countdown from outside is no cancel.
        dlg->setReconnectCountdown(QStringLiteral("x"));
        dlg->setReconnectCountdown({});
        QVERIFY(!cancel->isVisible());
        QCOMPARE(cancelled.count(), 1);
    }

    // "代理伺服器…" opens the proxy settings before any login; a save is passed on.
    void proxyButtonOpensProxySettings()
    {
        auto dlg = makeDialog();
        dlg->show();
        auto *button = dlg->findChild<QPushButton *>("proxyButton");
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("代理伺服器…"));
        QSignalSpy saved(dlg.get(), &LoginDialog::proxySettingsSaved);
        bool seen = false;
        QTimer::singleShot(0, this, [&] {
            auto *proxy = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            QVERIFY(proxy);
            QCOMPARE(proxy->windowTitle(), QStringLiteral("設定代理伺服器"));
            auto *pwd = proxy->findChild<QLineEdit *>("proxyPasswordEdit");
            QVERIFY(pwd);
            seen = true;
            QTest::mouseClick(proxy->findChild<QPushButton *>("saveButton"), Qt::LeftButton);
        });
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(seen);
        QCOMPARE(saved.count(), 1);
        IniFile ini(sysDat);
        QVERIFY(ini.load());
        QVERIFY(ini.contains(QStringLiteral("SocksSrv"), QStringLiteral("UseSocksSrv")));
    }
};

QTEST_MAIN(TestLoginDialog)
#include "tst_logindialog.moc"
