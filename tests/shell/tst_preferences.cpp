#include "protocol/big5codec.h"
#include "session/inifile.h"
#include "shell/preferences.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(Preferences)

namespace {

QByteArray big5(const QString &text)
{
    return Big5::encode(text);
}

Preferences prefs(bool order, bool commentary, bool hide, int layout, int font, int scheme, int style,
                  QList<int> qty = defaultQuantityButtons())
{
    Preferences p;
    p.orderSound = order;
    p.commentarySound = commentary;
    p.hideClosePrice = hide;
    p.layout = layout;
    p.fontSize = font;
    p.colourScheme = scheme;
    p.style = style;
    p.quantityButtons = qty;
    return p;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TestPreferences : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

private slots:
    // Each key falls back on its own; the rest of the file is still read.
    void load_data()
    {
        QTest::addColumn<QByteArray>("file"); // empty: no Sys.dat at all
        QTest::addColumn<Preferences>("expected");
        const Preferences d;
        QTest::newRow("fresh start: no file") << QByteArray() << d;
        QTest::newRow("every key") << QByteArray("[User]\r\nUseOrderSound=1\r\nUseCFASound=1\r\nHideClosePrice=1\r\n"
                                                 "SelLayOut=4\r\nSelFontSize=3\r\nBackGroundColor=1\r\nfrmStyle=3\r\n"
                                                 "[QtyBtn]\r\nQty1=10\r\nQty2=20\r\nQty3=30\r\nQty4=40\r\nQty5=99\r\n")
                                   << prefs(true, true, true, 4, 3, 1, 3, {10, 20, 30, 40, 99});
        QTest::newRow("layout C") << QByteArray("[User]\r\nSelLayOut=3\r\n") << prefs(false, false, false, 3, 1, 0, 10);
        QTest::newRow("largest font") << QByteArray("[User]\r\nSelFontSize=4\r\n") << prefs(false, false, false, 2, 4, 0, 10);
        QTest::newRow("login keys only") << QByteArray("[User]\r\nRemeberUser=1\r\nUserName=STUDENT01\r\n") << d;
        QTest::newRow("non-numbers fall back one by one")
            << QByteArray("[User]\r\nUseOrderSound=1\r\nSelLayOut=abc\r\nSelFontSize=\r\nBackGroundColor=blue\r\n"
                          "frmStyle=zz\r\nHideClosePrice=maybe\r\n[QtyBtn]\r\nQty1=a\r\nQty2=7\r\n")
            << prefs(true, false, false, 2, 1, 0, 10, {1, 7, 3, 4, 5});
        QTest::newRow("out of range falls back")
            << QByteArray("[User]\r\nSelLayOut=9\r\nSelFontSize=0\r\nBackGroundColor=7\r\n"
                          "[QtyBtn]\r\nQty1=100\r\nQty2=0\r\nQty3=-5\r\nQty4=99\r\n")
            << prefs(false, false, false, 2, 1, 0, 10, {1, 2, 3, 99, 5});
        QTest::newRow("unknown style keeps its number and the stored scheme")
            << QByteArray("[User]\r\nfrmStyle=7\r\nBackGroundColor=1\r\n") << prefs(false, false, false, 2, 1, 1, 7);
        QTest::newRow("Big5 garbage in values") << QByteArray("[User]\r\nSelLayOut=\xa4\x40\xff\r\nSelFontSize=2\r\n"
                                                             "frmStyle=\x81\x30\r\n")
                                                << prefs(false, false, false, 2, 2, 0, 10);
        static const char binary[] = "\x00\x01\x02\xff\xfe\x00[User]\x00SelLayOut=3";
        QTest::newRow("binary file") << QByteArray(binary, sizeof(binary) - 1) << d;
        QTest::newRow("hand edits: blanks, case, LF only")
            << QByteArray("[user]\n  sellayout = 1 \nSELFONTSIZE=2\n") << prefs(false, false, false, 1, 2, 0, 10);
    }
    void load()
    {
        QFETCH(QByteArray, file);
        QFETCH(Preferences, expected);
        const QString p = path(QStringLiteral("load.dat"));
        QFile::remove(p);
        if (!file.isEmpty())
            writeAll(p, file);
        IniFile ini(p);
        loadSettingsFile(ini);
        const Preferences got = loadPreferences(ini);
        QCOMPARE(got.orderSound, expected.orderSound);
        QCOMPARE(got.commentarySound, expected.commentarySound);
        QCOMPARE(got.hideClosePrice, expected.hideClosePrice);
        QCOMPARE(got.layout, expected.layout);
        QCOMPARE(got.fontSize, expected.fontSize);
        QCOMPARE(got.colourScheme, expected.colourScheme);
        QCOMPARE(got.style, expected.style);
        QCOMPARE(got.quantityButtons, expected.quantityButtons);
    }

    // The scheme written is the one the style implies; the other sections survive.
    void save_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("frmStyle");
        QTest::addColumn<QString>("backGround");
        QTest::newRow("水晶之藍") << 2 << "2" << "1";
        QTest::newRow("薰衣草") << 3 << "3" << "1";
        QTest::newRow("尊爵黑") << 10 << "10" << "0";
        QTest::newRow("unknown style") << 7 << "7" << "0";
    }
    void save()
    {
        QFETCH(int, style);
        QFETCH(QString, frmStyle);
        QFETCH(QString, backGround);
        const QString p = path(QStringLiteral("save.dat"));
        writeAll(p, big5(QStringLiteral("[User]\r\nRemeberUser=1\r\nUserName=學員\r\nBackGroundColor=1\r\n"
                                        "[SocksSrv]\r\nSocksSrv=proxy\r\n[QtyBtn]\r\nQty1=9\r\n")));
        IniFile ini(p);
        QVERIFY(ini.load());
        Preferences prefs;
        prefs.style = style;
        prefs.layout = 3;
        prefs.fontSize = 4;
        prefs.orderSound = true;
        writeUserPreferences(ini, prefs);
        QCOMPARE(prefs.colourScheme, backGround.toInt());
        QVERIFY(ini.save());

        IniFile back(p);
        QVERIFY(back.load());
        const QString user = QStringLiteral("User");
        QCOMPARE(back.value(user, QStringLiteral("frmStyle")), frmStyle);
        QCOMPARE(back.value(user, QStringLiteral("BackGroundColor")), backGround);
        QCOMPARE(back.value(user, QStringLiteral("SelLayOut")), QStringLiteral("3"));
        QCOMPARE(back.value(user, QStringLiteral("SelFontSize")), QStringLiteral("4"));
        QCOMPARE(back.value(user, QStringLiteral("UseOrderSound")), QStringLiteral("1"));
        QCOMPARE(back.value(user, QStringLiteral("UseCFASound")), QStringLiteral("0"));
        QCOMPARE(back.value(user, QStringLiteral("HideClosePrice")), QStringLiteral("0"));
        // Login keys, proxy and quantity sections are left as they were.
        QCOMPARE(back.value(user, QStringLiteral("RemeberUser")), QStringLiteral("1"));
        QCOMPARE(back.value(user, QStringLiteral("UserName")), QStringLiteral("學員"));
        QCOMPARE(back.value(QStringLiteral("SocksSrv"), QStringLiteral("SocksSrv")), QStringLiteral("proxy"));
        QCOMPARE(back.value(QStringLiteral("QtyBtn"), QStringLiteral("Qty1")), QStringLiteral("9"));
        QVERIFY(readAll(p).contains("\r\n"));
    }

    // A save after a hand edit with stray bytes keeps every other key; the old file is kept aside.
    void saveAfterDamagedFileKeepsTheOtherKeys()
    {
        const QString p = path(QStringLiteral("damaged.dat"));
        QFile::remove(p + QStringLiteral(".bad"));
        const QByteArray damaged = big5(QStringLiteral("[User]\r\nUserName=學員\r\nSelLayOut=")) + "\xa4\r\n"
                                   + "[SocksSrv]\r\nSocksSrv=proxy\r\n[QtyBtn]\r\nQty2=\x81\x30\r\nQty3=8\r\n";
        writeAll(p, damaged);
        IniFile ini(p);
        loadSettingsFile(ini);
        Preferences prefs = loadPreferences(ini);
        QCOMPARE(prefs.layout, 2);
        QCOMPARE(prefs.quantityButtons, (QList<int>{1, 2, 8, 4, 5}));
        prefs.style = 2;
        writeUserPreferences(ini, prefs);
        QVERIFY(ini.save());
        QCOMPARE(readAll(p + QStringLiteral(".bad")), damaged);
        IniFile back(p);
        QVERIFY(back.load());
        QCOMPARE(back.value(QStringLiteral("User"), QStringLiteral("UserName")), QStringLiteral("學員"));
        QCOMPARE(back.value(QStringLiteral("SocksSrv"), QStringLiteral("SocksSrv")), QStringLiteral("proxy"));
        QCOMPARE(back.value(QStringLiteral("User"), QStringLiteral("frmStyle")), QStringLiteral("2"));
        QCOMPARE(back.value(QStringLiteral("QtyBtn"), QStringLiteral("Qty3")), QStringLiteral("8"));
    }

    void quantitySectionRoundTrip()
    {
        const QString p = path(QStringLiteral("qty.dat"));
        QFile::remove(p);
        IniFile ini(p);
        ini.load();
        writeQuantityButtons(ini, {5, 10, 0, 150, 42});
        QVERIFY(ini.save());
        IniFile back(p);
        QVERIFY(back.load());
        // Out-of-range values are written clamped, so what is read is what the buttons show.
        QCOMPARE(loadQuantityButtons(back), (QList<int>{5, 10, 1, 99, 42}));
        QVERIFY(!back.contains(QStringLiteral("User"), QStringLiteral("frmStyle")));
    }

    void tables_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("skin");
        QTest::addColumn<int>("scheme");
        QTest::addColumn<int>("points");
        QTest::newRow("1") << 1 << "frmStyle1" << 0 << 10;
        QTest::newRow("2") << 2 << "frmStyle2" << 1 << 11;
        QTest::newRow("3") << 3 << "frmStyle3" << 1 << 12;
        QTest::newRow("4") << 4 << "frmStyle1" << 0 << 14;
        QTest::newRow("10") << 10 << "frmStyle10" << 0 << 0;
        QTest::newRow("0") << 0 << "frmStyle1" << 0 << 0;
        QTest::newRow("-3") << -3 << "frmStyle1" << 0 << 0;
    }
    void tables()
    {
        QFETCH(int, value);
        QFETCH(QString, skin);
        QFETCH(int, scheme);
        QFETCH(int, points);
        QCOMPARE(skinNameForStyle(value), skin);
        QCOMPARE(schemeForStyle(value), scheme);
        QCOMPARE(fontPointsFor(value), points);
    }

    void quantityFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("emptied") << "" << 1;
        QTest::newRow("blank") << "  " << 1;
        QTest::newRow("zero") << "0" << 1;
        QTest::newRow("double zero") << "00" << 1;
        QTest::newRow("one digit") << "7" << 7;
        QTest::newRow("leading zero") << "07" << 7;
        QTest::newRow("largest") << "99" << 99;
        QTest::newRow("too large") << "120" << 99;
        QTest::newRow("not a number") << "x" << 1;
    }
    void quantityFromText()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(::quantityFromText(text), value);
    }

    void loadCustomProducts_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("CRLF") << QByteArray("TXF\r\nMXF\r\n") << QStringList{"TXF", "MXF"};
        QTest::newRow("no final line break") << QByteArray("TXF\r\nMXF") << QStringList{"TXF", "MXF"};
        QTest::newRow("LF only, blanks around") << QByteArray("  TXF \n\n\tMXF\n") << QStringList{"TXF", "MXF"};
        QTest::newRow("duplicates kept once") << QByteArray("TXF\r\nTXF\r\nMXF\r\n") << QStringList{"TXF", "MXF"};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        QTest::newRow("Big5 garbage line dropped") << QByteArray("TXF\r\n\x81\xff\xfe\r\nMXF\r\n")
                                                   << QStringList{"TXF", "MXF"};
        QTest::newRow("control characters dropped") << QByteArray("TX\x01F\r\nMXF\r\n") << QStringList{"MXF"};
        QTest::newRow("not a class code: too long") << QByteArray("THIS-IS-NOT-A-CODE\r\nGDF\r\n") << QStringList{"GDF"};
        QTest::newRow("binary") << QByteArray("\x00\x00\x00\x00", 4) << QStringList{};
        QTest::newRow("Big5 code") << big5(QStringLiteral("台指\r\n")) << QStringList{QStringLiteral("台指")};
    }
    void loadCustomProducts()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, codes);
        const QString p = path(QStringLiteral("CustSTK.dat"));
        writeAll(p, file);
        QCOMPARE(::loadCustomProducts(p), codes);
    }

    void customProductsMissingFileIsEmpty()
    {
        QVERIFY(::loadCustomProducts(path(QStringLiteral("none.dat"))).isEmpty());
    }

    void saveCustomProducts_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("nothing checked: empty file") << QStringList{} << QByteArray();
        QTest::newRow("in the given order, CRLF") << QStringList{"TXF", "MXF", "GDF"} << QByteArray("TXF\r\nMXF\r\nGDF\r\n");
        QTest::newRow("Big5") << QStringList{QStringLiteral("台指")} << big5(QStringLiteral("台指\r\n"));
    }
    void saveCustomProducts()
    {
        QFETCH(QStringList, codes);
        QFETCH(QByteArray, bytes);
        const QString p = path(QStringLiteral("save-CustSTK.dat"));
        writeAll(p, "OLD1\r\nOLD2\r\nOLD3\r\n");
        QVERIFY(::saveCustomProducts(p, codes));
        QCOMPARE(readAll(p), bytes);
        QCOMPARE(::loadCustomProducts(p), codes);
    }

    void failedCustomSaveKeepsTheOldFile()
    {
        const QString folder = path(QStringLiteral("readonly"));
        QVERIFY(QDir().mkpath(folder));
        const QString p = QDir(folder).filePath(QStringLiteral("CustSTK.dat"));
        writeAll(p, "TXF\r\n");
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        const bool saved = ::saveCustomProducts(p, {QStringLiteral("MXF")});
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (saved)
            QSKIP("the folder is writable anyway (running as root)");
        QCOMPARE(readAll(p), QByteArray("TXF\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
