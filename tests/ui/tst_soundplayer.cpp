#include "ui/datafolder.h"
#include "ui/soundplayer.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

class TestSoundPlayer : public QObject {
    Q_OBJECT

private slots:
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("file");
        QTest::newRow("order") << "Order.wav" << "" << "Order.wav";
        QTest::newRow("order success") << "OrderSuccess.wav" << "" << "OrderSuccess.wav";
        QTest::newRow("delete") << "Delete.wav" << "" << "Delete.wav";
        QTest::newRow("commentary") << "News.wav" << "" << "News.wav";
        QTest::newRow("SRC1/FILE1") << "SRC1" << "FILE1" << "News.wav";
        QTest::newRow("SRC3/FILE3") << "SRC3" << "FILE3" << "Order.wav";
        QTest::newRow("SRC4/FILE4") << "SRC4" << "FILE4" << "Delete.wav";
        QTest::newRow("SRC5/FILE5") << "SRC5" << "FILE5" << "OrderSuccess.wav";
        QTest::newRow("SRC3 without type") << "src3" << "" << "Order.wav";
        QTest::newRow("mismatched type") << "SRC3" << "FILE4" << "";
        QTest::newRow("unknown") << "Beep.wav" << "" << "";
        QTest::newRow("path-like name") << "../Order.wav" << "" << "";
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, file);
        QCOMPARE(soundResourcePath(name, type), file.isEmpty() ? QString() : ":/sounds/" + file);
    }

    // Every sound is a short, valid PCM WAV, and no two are the same.
    void resourcesAreShortDistinctWaves()
    {
        QSet<QByteArray> seen;
        for (const QString &name : soundNames()) {
            const QString path = soundResourcePath(name);
            QVERIFY2(!path.isEmpty(), qPrintable(name));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray wav = f.readAll();
            QVERIFY(wav.size() > 44);
            QCOMPARE(wav.left(4), QByteArray("RIFF"));
            QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
            const auto *d = reinterpret_cast<const uchar *>(wav.constData());
            QCOMPARE(qFromLittleEndian<quint32>(d + 4), quint32(wav.size() - 8));
            QCOMPARE(qFromLittleEndian<quint16>(d + 20), quint16(1));  // PCM
            const quint32 byteRate = qFromLittleEndian<quint32>(d + 28);
            QCOMPARE(wav.mid(36, 4), QByteArray("data"));
            const quint32 dataSize = qFromLittleEndian<quint32>(d + 40);
            QCOMPARE(dataSize, quint32(wav.size() - 44));
            const double seconds = double(dataSize) / byteRate;
            QVERIFY2(seconds > 0.1 && seconds < 1.0, qPrintable(name));
            QVERIFY(!seen.contains(wav));
            seen.insert(wav);
        }
        QCOMPARE(seen.size(), 4);
    }

    // Qt's own sample loader accepts every sound from the resource (no device needed).
    void soundEffectLoadsEverySound()
    {
        for (const QString &name : soundNames()) {
            QSoundEffect effect;
            effect.setSource(QUrl(QStringLiteral("qrc") + soundResourcePath(name)));
            QTRY_VERIFY2_WITH_TIMEOUT(effect.status() != QSoundEffect::Loading
                                          && effect.status() != QSoundEffect::Null,
                                      qPrintable(name), 5000);
            QCOMPARE(effect.status(), QSoundEffect::Ready);
        }
    }

    void playingNeverBlocksOrCrashes()
    {
        // Whether or not an audio device exists, these return at once.
        playSoundResource("Order.wav");
        playSoundResource("Delete.wav");
        playSoundResource("SRC5", "FILE5");
        playSoundResource("no such sound");
        playSoundResource(QString());
        QTest::qWait(50);
    }

    void cleanupRemovesOnlyTempFiles()
    {
        QTemporaryDir dir;
        for (const char *name : {"uTmp", "NewsTmp", "Sys.dat"}) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        cleanupSoundFilesIn(dir.path());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"Sys.dat"}));

        // A folder that happens to carry the name is left alone.
        QVERIFY(QDir(dir.path()).mkdir("uTmp"));
        cleanupSoundFilesIn(dir.path());
        QVERIFY(QFileInfo(dir.filePath("uTmp")).isDir());
    }

    void cleanupUsesDataFolder()
    {
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        qunsetenv("XDG_DOCUMENTS_DIR");
        const QString folder = applicationDataFolder();
        QCOMPARE(folder, QDir(home.path()).filePath("Documents/zk47"));
        QFile f(folder + "/NewsTmp");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        cleanupSoundFiles();
        qputenv("HOME", oldHome);
        QVERIFY(!QFile::exists(folder + "/NewsTmp"));
    }
};

QTEST_MAIN(TestSoundPlayer)
#include "tst_soundplayer.moc"
