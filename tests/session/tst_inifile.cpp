#include "protocol/big5codec.h"
#include "session/inifile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

class TestIniFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    static void writeBytes(const QString &p, const QByteArray &bytes)
    {
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QByteArray readBytes(const QString &p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void big5RoundTrip()
    {
        const QString p = path("rt.dat");
        IniFile w(p);
        QVERIFY(!w.load());
        w.setValue("User", "Acc", "QUJDMTIz");
        w.setValue("User", "FontName", "新細明體");
        w.setInt("QtyBtn", "Btn1", 5);
        w.setBool("User", "RemeberUser", true);
        QVERIFY(w.save());

        const QByteArray disk = readBytes(p);
        QVERIFY(disk.contains(Big5::encode("FontName=新細明體")));
        QVERIFY(!disk.contains(QStringLiteral("新細明體").toUtf8()));
        QVERIFY(disk.contains("[User]\r\n"));
        QVERIFY(disk.contains("RemeberUser=1\r\n"));

        IniFile r(p);
        QVERIFY(r.load());
        QVERIFY(r.loadedOk());
        QCOMPARE(r.value("User", "FontName"), QStringLiteral("新細明體"));
        QCOMPARE(r.value("User", "Acc"), QStringLiteral("QUJDMTIz"));
        QCOMPARE(r.intValue("QtyBtn", "Btn1", 0), 5);
        QCOMPARE(r.boolValue("User", "RemeberUser", false), true);
        QCOMPARE(r.keys("User"), QStringList({"Acc", "FontName", "RemeberUser"}));
        QCOMPARE(r.sections(), QStringList({"User", "QtyBtn"}));
    }

    // A file as another program (or a person with an editor) writes it.
    void readsWindowsStyleFile()
    {
        const QString p = path("win.dat");
        writeBytes(p, Big5::encode(QStringLiteral("; settings\r\n"
                                                  "[user]\r\n"
                                                  "  Acc = QUJD  \r\n"
                                                  "acc=second\r\n"
                                                  "Name=王小明\n"
                                                  "junk line without equals\r\n"
                                                  "\r\n"
                                                  "[SocksSrv]\r\n"
                                                  "Port=1080\r\n")));
        IniFile ini(p);
        QVERIFY(ini.load());
        QCOMPARE(ini.value("USER", "acc"), QStringLiteral("QUJD"));  // first entry wins
        QCOMPARE(ini.value("User", "Name"), QStringLiteral("王小明"));
        QCOMPARE(ini.intValue("sockssrv", "PORT", 0), 1080);
        QVERIFY(!ini.contains("User", "junk line without equals"));

        // Changing one value keeps comments, order and the other entries.
        ini.setValue("User", "ACC", "NEW");
        ini.setValue("User", "Pwd", "x");
        QVERIFY(ini.save());
        const QString text = Big5::decode(readBytes(p));
        QCOMPARE(text, QStringLiteral("; settings\r\n"
                                      "[user]\r\n"
                                      "Acc=NEW\r\n"
                                      "acc=second\r\n"
                                      "Name=王小明\r\n"
                                      "junk line without equals\r\n"
                                      "Pwd=x\r\n"
                                      "\r\n"
                                      "[SocksSrv]\r\n"
                                      "Port=1080\r\n"));
    }

    void utf8FileStillReadable()
    {
        const QString p = path("utf8.dat");
        writeBytes(p, QStringLiteral("[User]\nFontName=標楷體\nName=新細明體\n").toUtf8());
        IniFile ini(p);
        QVERIFY(ini.load());
        QCOMPARE(ini.value("User", "FontName"), QStringLiteral("標楷體"));
        QCOMPARE(ini.value("User", "Name"), QStringLiteral("新細明體"));
        // "設帳" in UTF-8 is also a valid Big5 byte sequence: only a byte-order mark tells.
        writeBytes(p, "\xEF\xBB\xBF" + QStringLiteral("[User]\nMsg=設帳\n").toUtf8());
        QVERIFY(ini.load());
        QCOMPARE(ini.value("User", "Msg"), QStringLiteral("設帳"));
        writeBytes(p, "\xEF\xBB\xBF" + QStringLiteral("[User]\nName=新細明體\n").toUtf8());
        QVERIFY(ini.load());
        QCOMPARE(ini.value("User", "Name"), QStringLiteral("新細明體"));
    }

    // Big5 bytes of these characters happen to form valid UTF-8; our own file must still
    // read back as the Big5 it is.
    void big5ThatLooksLikeUtf8()
    {
        const QString p = path("ambiguous.dat");
        const QString name = QStringLiteral("价优");
        QVERIFY(QString::fromUtf8(Big5::encode(name)) != name);
        IniFile w(p);
        w.setValue("User", "Name", name);
        QVERIFY(w.save());
        IniFile r(p);
        QVERIFY(r.load());
        QCOMPARE(r.value("User", "Name"), name);
    }

    void defaults()
    {
        IniFile missing(path("does-not-exist.dat"));
        QVERIFY(!missing.load());
        QVERIFY(!missing.exists());
        QVERIFY(!missing.isCorrupt());
        QCOMPARE(missing.value("User", "Acc", "dflt"), QStringLiteral("dflt"));
        QCOMPARE(missing.intValue("User", "FrmKind", 7), 7);
        QCOMPARE(missing.boolValue("User", "RemeberUser", true), true);
        QVERIFY(missing.keys("User").isEmpty());

        const QString p = path("partial.dat");
        writeBytes(p, "[User]\r\nAcc=A\r\n");
        IniFile ini(p);
        QVERIFY(ini.load());
        QCOMPARE(ini.value("User", "Pwd", "none"), QStringLiteral("none"));
        QCOMPARE(ini.value("Other", "Acc", "none"), QStringLiteral("none"));
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("asInt");
        QTest::addColumn<bool>("asBool");
        // Defaults used below: int 42, bool true.
        QTest::newRow("one") << "1" << 1 << true;
        QTest::newRow("zero") << "0" << 0 << false;
        QTest::newRow("negative") << "-5" << -5 << true;
        QTest::newRow("blanks") << " 12 " << 12 << true;
        QTest::newRow("hex") << "0x1F" << 31 << true;
        QTest::newRow("word true") << "True" << 42 << true;
        QTest::newRow("word false") << "false" << 42 << false;
        QTest::newRow("garbage") << "abc" << 42 << true;
        QTest::newRow("empty") << "" << 42 << true;
        QTest::newRow("trailing junk") << "12abc" << 42 << true;
        QTest::newRow("overflow") << "99999999999" << 42 << true;
    }
    void numbers()
    {
        QFETCH(QString, stored);
        QFETCH(int, asInt);
        QFETCH(bool, asBool);
        IniFile ini;
        ini.setValue("S", "K", stored);
        QCOMPARE(ini.intValue("S", "K", 42), asInt);
        QCOMPARE(ini.boolValue("S", "K", true), asBool);
    }

    // A value taken from the user or the network must not be able to add keys or sections.
    void valueCannotInjectLines()
    {
        const QString p = path("inject.dat");
        IniFile w(p);
        w.setValue("User", "CustSrvIP", "host\r\n[SocksSrv]\r\nSocksIP=evil");
        w.setValue("User", "Bad=Key\nX", "v");
        QVERIFY(w.save());

        IniFile r(p);
        QVERIFY(r.load());
        QCOMPARE(r.sections(), QStringList({"User"}));
        QVERIFY(!r.contains("SocksSrv", "SocksIP"));
        QCOMPARE(r.value("User", "CustSrvIP"), QStringLiteral("host  [SocksSrv]  SocksIP=evil"));
        QCOMPARE(r.keys("User").size(), 2);
    }

    // Whatever keys and values are set, a save and load gives back exactly what value() said
    // before the save, and nothing more.
    void randomRoundTrip()
    {
        const QString alphabet = QStringLiteral("abAB09 =[];#\t\r\n.中文測試");
        QRandomGenerator rng(20261220);
        auto randomText = [&](int maxLen) {
            QString t;
            const int n = int(rng.bounded(maxLen + 1));
            for (int i = 0; i < n; ++i)
                t += alphabet.at(int(rng.bounded(alphabet.size())));
            return t;
        };
        for (int round = 0; round < 200; ++round) {
            IniFile w(path("random.dat"));
            QList<QPair<QString, QString>> used;
            for (int i = 0; i < 8; ++i) {
                const QString section = randomText(4);
                const QString key = randomText(5);
                w.setValue(section, key, randomText(8));
                used.append({section, key});
                if (rng.bounded(5) == 0)
                    w.remove(section, randomText(5));
            }
            QVERIFY(w.save());
            IniFile r(path("random.dat"));
            QVERIFY(r.load());
            QCOMPARE(r.sections(), w.sections());
            for (const auto &[section, key] : used) {
                QCOMPARE(r.contains(section, key), w.contains(section, key));
                QCOMPARE(r.value(section, key, "<none>"), w.value(section, key, "<none>"));
            }
            for (const QString &section : w.sections())
                QCOMPARE(r.keys(section), w.keys(section));
        }
    }

    // Arbitrary bytes never crash the parser, and whatever it accepts survives a rewrite.
    void arbitraryBytesRewriteStably()
    {
        const QList<QByteArray> pieces = {"[", "]", "=", ";", "\r\n", "\n", "\r", " ", "\t", "\x1a",
                                          "a", "Key", "0", Big5::encode("中文"), "\xa4", "\xff", QByteArray(1, '\0')};
        QRandomGenerator rng(7);
        int accepted = 0;
        for (int round = 0; round < 2000; ++round) {
            QByteArray bytes;
            const int n = int(rng.bounded(40));
            for (int i = 0; i < n; ++i)
                bytes += pieces.at(int(rng.bounded(pieces.size())));
            IniFile a;
            if (!a.fromBytes(bytes))
                continue;
            ++accepted;
            IniFile b;
            QVERIFY2(b.fromBytes(a.toBytes()), bytes.toHex().constData());
            QCOMPARE(b.sections(), a.sections());
            // The unnamed section holds the lines before the first header.
            const QStringList sections = a.sections() << QString();
            for (const QString &section : sections) {
                QCOMPARE(b.keys(section), a.keys(section));
                for (const QString &key : a.keys(section))
                    QCOMPARE(b.value(section, key), a.value(section, key));
            }
        }
        QVERIFY(accepted > 100);
    }

    void removeAndKeys()
    {
        IniFile ini;
        ini.setValue("User", "A", "1");
        ini.setValue("User", "B", "2");
        ini.remove("user", "a");
        QVERIFY(!ini.contains("User", "A"));
        QCOMPARE(ini.keys("User"), QStringList({"B"}));
        ini.removeSection("USER");
        QVERIFY(ini.sections().isEmpty());
    }

    void corruptFileIsNeverOverwrittenByDefaults_data()
    {
        QTest::addColumn<QByteArray>("garbage");
        static const char binary[] = "[User]\r\nAcc=\x00\x01\x02\xff\xfe binary";
        QTest::newRow("binary bytes") << QByteArray(binary, sizeof(binary) - 1);
        // A lead byte cut off at the end and a lone high byte: neither Big5 nor UTF-8.
        static const char badBig5[] = "[User]\r\nName=\xa4\r\n\x81\x30";
        QTest::newRow("invalid Big5") << QByteArray(badBig5, sizeof(badBig5) - 1);
        QTest::newRow("UTF-16") << QByteArray("\xff\xfe[\0U\0]\0", 8);
        QTest::newRow("far too large") << QByteArray("[User]\r\n") + QByteArray(5 * 1024 * 1024, 'x');
    }
    void corruptFileIsNeverOverwrittenByDefaults()
    {
        QFETCH(QByteArray, garbage);
        QTemporaryDir dir;
        const QString p = dir.filePath("Sys.dat");
        writeBytes(p, garbage);

        IniFile ini(p);
        QVERIFY(!ini.load());
        QVERIFY(ini.exists());
        QVERIFY(ini.isCorrupt());
        QVERIFY(!ini.loadedOk());
        QCOMPARE(ini.value("User", "Acc", "d"), QStringLiteral("d"));
        QVERIFY(!ini.save());
        QCOMPARE(readBytes(p), garbage);
        QVERIFY(!QFile::exists(p + ".bad"));

        // Once the user changes a setting the file is replaced, and the old one kept aside.
        ini.setValue("User", "Acc", "QUJD");
        QVERIFY(ini.save());
        QCOMPARE(readBytes(p + ".bad"), garbage);
        IniFile again(p);
        QVERIFY(again.load());
        QCOMPARE(again.value("User", "Acc"), QStringLiteral("QUJD"));
    }

    void unreadablePath()
    {
        const QString p = path("isadir.dat");
        QVERIFY(QDir().mkpath(p));
        IniFile ini(p);
        QVERIFY(!ini.load());
        QVERIFY(ini.isCorrupt());
        QVERIFY(!ini.save());
        ini.setValue("User", "Acc", "x");
        QVERIFY(!ini.save());  // cannot replace a folder; reported, not pretended
        QVERIFY(QFileInfo(p).isDir());
    }

    void saveLeavesNoTemporaryFiles()
    {
        QTemporaryDir dir;
        IniFile ini(dir.filePath("Sys.dat"));
        ini.setValue("User", "A", "1");
        QVERIFY(ini.save());
        ini.setValue("User", "A", "2");
        QVERIFY(ini.save());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"Sys.dat"}));
    }

    void saveCreatesMissingFolder()
    {
        QTemporaryDir dir;
        IniFile ini(dir.filePath("a/b/Sys.dat"));
        ini.setValue("User", "A", "1");
        QVERIFY(ini.save());
        QVERIFY(QFile::exists(dir.filePath("a/b/Sys.dat")));
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
