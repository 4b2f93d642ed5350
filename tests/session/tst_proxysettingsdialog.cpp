#include "session/credentialprotector.h"
#include "session/inifile.h"
#include "session/proxysettings.h"
#include "session/proxysettingsdialog.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestProxySettingsDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;
    QString sysDat;

    QString stored(const QString &key)
    {
        IniFile ini(sysDat);
        ini.load();
        return ini.value(QStringLiteral("SocksSrv"), key);
    }

private slots:
    void init()
    {
        home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", home->path().toUtf8());
        setKeyringEnabled(false);
        resetCredentialKeyCache();
        sysDat = home->filePath(QStringLiteral("Sys.dat"));
    }

    void initialState()
    {
        ProxySettingsDialog dlg(sysDat);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("設定代理伺服器"));
        QCOMPARE(dlg.size(), QSize(298, 326));
        QCOMPARE(dlg.findChild<QLineEdit *>("proxyPortEdit")->text(), QStringLiteral("1080"));
        QVERIFY(dlg.findChild<QRadioButton *>("socks5Button")->isChecked());
        QVERIFY(!dlg.findChild<QCheckBox *>("useProxyBox")->isChecked());
        QVERIFY(!dlg.findChild<QLineEdit *>("proxyUserEdit")->isEnabled());
        QVERIFY(!dlg.findChild<QLineEdit *>("proxyPasswordEdit")->isEnabled());
        QCOMPARE(dlg.findChild<QPushButton *>("saveButton")->text(), QStringLiteral("儲存&&離開"));
    }

    void saveAndReopen_data()
    {
        QTest::addColumn<QString>("level");
        QTest::newRow("4") << "4";
        QTest::newRow("4A") << "4A";
        QTest::newRow("5") << "5";
    }
    void saveAndReopen()
    {
        QFETCH(QString, level);
        {
            ProxySettingsDialog dlg(sysDat);
            dlg.show();
            QSignalSpy saved(&dlg, &ProxySettingsDialog::saved);
            dlg.findChild<QCheckBox *>("useProxyBox")->setChecked(true);
            dlg.findChild<QLineEdit *>("proxyHostEdit")->setText(QStringLiteral(" 10.0.0.9 "));
            dlg.findChild<QLineEdit *>("proxyPortEdit")->setText(QStringLiteral(" 1081 "));
            (level == "4" ? dlg.findChild<QRadioButton *>("socks4Button") : level == "4A" ? dlg.findChild<QRadioButton *>("socks4aButton") : dlg.findChild<QRadioButton *>("socks5Button"))->setChecked(true);
            dlg.findChild<QCheckBox *>("authenticationBox")->click();
            QVERIFY(dlg.findChild<QLineEdit *>("proxyUserEdit")->isEnabled());
            dlg.findChild<QLineEdit *>("proxyUserEdit")->setText(QStringLiteral(" proxyuser "));
            dlg.findChild<QLineEdit *>("proxyPasswordEdit")->setText(QStringLiteral("proxy-secret"));
            QTest::mouseClick(dlg.findChild<QPushButton *>("saveButton"), Qt::LeftButton);
            QCOMPARE(saved.count(), 1);
            QVERIFY(!dlg.isVisible());
        }
        QCOMPARE(stored("UseSocksSrv"), QStringLiteral("1"));
        QCOMPARE(stored("SocksSrvIP"), QStringLiteral("10.0.0.9"));
        QCOMPARE(stored("SocksSrvPort"), QStringLiteral("1081"));
        QCOMPARE(stored("SocksLevel"), level);
        QCOMPARE(stored("UserID"), QStringLiteral("proxyuser"));
        QVERIFY(isProtectedPassword(stored("UserPwd")));
        QFile f(sysDat);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains("proxy-secret"));

        ProxySettingsDialog again(sysDat);
        QCOMPARE(again.findChild<QRadioButton *>("socks4Button")->isChecked(), level == "4");
        QCOMPARE(again.findChild<QRadioButton *>("socks4aButton")->isChecked(), level == "4A");
        QCOMPARE(again.findChild<QRadioButton *>("socks5Button")->isChecked(), level == "5");
        QVERIFY(again.findChild<QCheckBox *>("authenticationBox")->isChecked());
        QVERIFY(again.findChild<QLineEdit *>("proxyPasswordEdit")->isEnabled());
        QCOMPARE(again.findChild<QLineEdit *>("proxyUserEdit")->text(), QStringLiteral("proxyuser"));
        QCOMPARE(again.findChild<QLineEdit *>("proxyPasswordEdit")->text(), QStringLiteral("proxy-secret"));
        // Shown as asterisks, whatever the platform's password character.
        QCOMPARE(again.findChild<QLineEdit *>("proxyPasswordEdit")->displayText(), QString(12, QLatin1Char('*')));

        // The connections read the same values.
        IniFile ini(sysDat);
        QVERIFY(ini.load());
        const ProxySettings p = loadProxySettings(ini);
        QVERIFY(p.use);
        QCOMPARE(p.password, QStringLiteral("proxy-secret"));
        const QNetworkProxy np = toNetworkProxy(p);
        QCOMPARE(np.hostName(), QStringLiteral("10.0.0.9"));
        QCOMPARE(np.port(), quint16(1081));
        QCOMPARE(np.password(), QStringLiteral("proxy-secret"));
    }

    void untickingEmptiesTheFields()
    {
        {
            IniFile ini(sysDat);
            ini.setBool("SocksSrv", "Authentication", true);
            ini.setValue("SocksSrv", "UserID", "u1");
            ini.setValue("SocksSrv", "UserPwd", "plainold"); // older entry: the password itself
            QVERIFY(ini.save());
        }
        ProxySettingsDialog dlg(sysDat);
        dlg.show();
        QCOMPARE(dlg.findChild<QLineEdit *>("proxyPasswordEdit")->text(), QStringLiteral("plainold"));
        dlg.findChild<QCheckBox *>("authenticationBox")->click();
        QVERIFY(dlg.findChild<QLineEdit *>("proxyUserEdit")->text().isEmpty());
        QVERIFY(dlg.findChild<QLineEdit *>("proxyPasswordEdit")->text().isEmpty());
        QVERIFY(!dlg.findChild<QLineEdit *>("proxyUserEdit")->isEnabled());
        dlg.save();
        QCOMPARE(stored("UserID"), QString());
        QCOMPARE(stored("UserPwd"), QString());
        QCOMPARE(stored("Authentication"), QStringLiteral("0"));
    }

    void storedValuesOnOpen_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("five");
        QTest::newRow("unknown level") << "6" << true;
        QTest::newRow("empty level") << "" << true;
        QTest::newRow("4A") << "4A" << false;
    }
    void storedValuesOnOpen()
    {
        QFETCH(QString, level);
        QFETCH(bool, five);
        {
            IniFile ini(sysDat);
            ini.setValue("SocksSrv", "SocksLevel", level);
            ini.setValue("SocksSrv", "SocksSrvIP", "h");
            QVERIFY(ini.save());
        }
        ProxySettingsDialog dlg(sysDat);
        QCOMPARE(dlg.findChild<QRadioButton *>("socks5Button")->isChecked(), five);
        // A missing port key empties the port field.
        QVERIFY(dlg.findChild<QLineEdit *>("proxyPortEdit")->text().isEmpty());
    }

    void closeDoesNotSave()
    {
        ProxySettingsDialog dlg(sysDat);
        dlg.show();
        dlg.findChild<QLineEdit *>("proxyHostEdit")->setText(QStringLiteral("x"));
        QTest::mouseClick(dlg.findChild<QPushButton *>("closeButton"), Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
        QVERIFY(!QFile::exists(sysDat));
        ProxySettingsDialog esc(sysDat);
        esc.show();
        QTest::keyClick(&esc, Qt::Key_Escape);
        QVERIFY(!esc.isVisible());
        QVERIFY(!QFile::exists(sysDat));
    }
};

QTEST_MAIN(TestProxySettingsDialog)
#include "tst_proxysettingsdialog.moc"
