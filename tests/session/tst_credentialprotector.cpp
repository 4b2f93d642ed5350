#include "session/appfolders.h"
#include "session/credentialprotector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestCredentialProtector : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toLocal8Bit());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DOCUMENTS_DIR");
        setKeyringEnabled(false);
    }

    void init()
    {
        QFile::remove(credentialKeyFilePath());
        resetCredentialKeyCache();
    }

    void roundTrip()
    {
        const QString stored = protectPassword("SECRET#1.A");
        QVERIFY(isProtectedPassword(stored));
        QVERIFY(stored.startsWith(QLatin1String(ProtectedPasswordMarker)));
        QVERIFY(!stored.contains("SECRET"));
        QVERIFY(!stored.contains(QString::fromLatin1(QByteArray("SECRET#1.A").toBase64())));
        QCOMPARE(unprotectPassword(stored), QStringLiteral("SECRET#1.A"));
        // Also after the cached key is forgotten: it comes back from the key file.
        resetCredentialKeyCache();
        QCOMPARE(unprotectPassword(stored), QStringLiteral("SECRET#1.A"));
        // A fresh nonce each time.
        QVERIFY(protectPassword("SECRET#1.A") != stored);
    }

    void emptyPasswordStaysEmpty()
    {
        QCOMPARE(protectPassword(QString()), QString());
        QCOMPARE(unprotectPassword(QString()), QString());
    }

    void olderValues_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("base64 of password") << QString::fromLatin1(QByteArray("PASS1234").toBase64())
                                            << "PASS1234";
        QTest::newRow("base64 with padding") << "UEFTUw==" << "PASS";
        QTest::newRow("base64, blanks around") << "  UEFTUw==  " << "PASS";
        QTest::newRow("plain password") << "ABCD1234" << "ABCD1234";
        QTest::newRow("plain with #") << "#307" << "#307";
        QTest::newRow("neither") << "%%%%" << "";
        QTest::newRow("base64 of a non-password") << QString::fromLatin1(QByteArray("a b\x01").toBase64())
                                                  << "";
    }
    void olderValues()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QVERIFY(!isProtectedPassword(stored));
        QCOMPARE(unprotectPassword(stored), expected);
    }

    void damagedValuesGiveEmpty_data()
    {
        QTest::addColumn<int>("damage");
        QTest::newRow("flipped ciphertext byte") << 0;
        QTest::newRow("flipped nonce byte") << 1;
        QTest::newRow("truncated") << 2;
        QTest::newRow("marker only") << 3;
        QTest::newRow("not base64 after marker") << 4;
        QTest::newRow("extra byte appended") << 5;
    }
    void damagedValuesGiveEmpty()
    {
        QFETCH(int, damage);
        const QString stored = protectPassword("PASS1234");
        const QString marker = QLatin1String(ProtectedPasswordMarker);
        QByteArray blob = QByteArray::fromBase64(stored.mid(marker.size()).toLatin1());
        QString bad;
        switch (damage) {
        case 0: blob[blob.size() - 1] = char(blob.at(blob.size() - 1) ^ 0x01); break;
        case 1: blob[0] = char(blob.at(0) ^ 0x80); break;
        case 2: blob.chop(3); break;
        case 3: blob.clear(); break;
        case 4: bad = marker + "***not base64***"; break;
        case 5: blob.append('x'); break;
        }
        if (bad.isEmpty())
            bad = marker + QString::fromLatin1(blob.toBase64());
        QVERIFY(isProtectedPassword(bad));
        QCOMPARE(unprotectPassword(bad), QString());
    }

    void otherUsersKeyCannotOpen()
    {
        const QString stored = protectPassword("PASS1234");
        QFile::remove(credentialKeyFilePath());
        resetCredentialKeyCache();
        QCOMPARE(unprotectPassword(stored), QString());
        // Reading never makes a key; sealing does.
        QVERIFY(!QFile::exists(credentialKeyFilePath()));
        QVERIFY(!protectPassword("X").isEmpty());
        QVERIFY(QFile::exists(credentialKeyFilePath()));
    }

    void keyFileIsPrivateAndApart()
    {
        QVERIFY(!protectPassword("PASS1234").isEmpty());
        const QString keyPath = credentialKeyFilePath();
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(keyPath).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QCOMPARE(QFileInfo(keyPath).size(), qint64(32));
        // Never beside Sys.dat, and not inside the data folder at all.
        QVERIFY(!QFileInfo(keyPath).absolutePath().startsWith(appDataFolder()));
    }

    void loosenedKeyFileIsTightened()
    {
        const QString stored = protectPassword("PASS1234");
        const QString keyPath = credentialKeyFilePath();
        QVERIFY(QFile::setPermissions(keyPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                   | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        resetCredentialKeyCache();
        QCOMPARE(unprotectPassword(stored), QStringLiteral("PASS1234"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(keyPath).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
    }

    // Without a desktop keyring to answer, the key file takes over.
    void keyringAbsentFallsBackToKeyFile()
    {
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(m_home.filePath("no-bus")));
        setKeyringEnabled(true);
        const QString stored = protectPassword("PASS1234");
        setKeyringEnabled(false);
        if (bus.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
        QVERIFY(isProtectedPassword(stored));
        QVERIFY(QFile::exists(credentialKeyFilePath()));
        resetCredentialKeyCache();
        QCOMPARE(unprotectPassword(stored), QStringLiteral("PASS1234"));
    }

    void wrongSizedKeyFileIsNotUsed()
    {
        const QString keyPath = credentialKeyFilePath();
        QVERIFY(QDir().mkpath(QFileInfo(keyPath).absolutePath()));
        QFile f(keyPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("short");
        f.close();
        resetCredentialKeyCache();
        // No usable key and the file cannot be replaced by a new one: nothing is stored.
        QCOMPARE(protectPassword("PASS1234"), QString());
    }
};

QTEST_GUILESS_MAIN(TestCredentialProtector)
#include "tst_credentialprotector.moc"
