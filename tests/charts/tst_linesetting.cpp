#include "charts/linesetting.h"

#include "protocol/big5codec.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestLineSetting : public QObject
{
    Q_OBJECT
private slots:
    void defaultRows_data();
    void defaultRows();
    void recordLayout();
    void recordRoundTrip();
    void fileRoundTrip();
    void badFiles_data();
    void badFiles();
    void missingFileIsCreated();
};

void TestLineSetting::defaultRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("black");
    QTest::addColumn<QString>("white");
    QTest::addColumn<QString>("caption");
    QTest::newRow("K線") << 0 << "K線" << 0 << "#ffff00" << "#0000ff" << "開高低收";
    QTest::newRow("均線3") << 3 << "均線3" << 20 << "#800080" << "#c46200" << "均線";
    QTest::newRow("Volume") << 4 << "Volume" << 0 << "#ffff00" << "#008080" << "成交量";
    QTest::newRow("MACD3") << 10 << "MACD3" << 9 << "#ff0000" << "#ff0000" << "DIF - MACD";
    QTest::newRow("WMS") << 15 << "WMS" << 10 << "#00ffff" << "#0000ff" << "WMS";
    QTest::newRow("ADX") << 18 << "ADX" << 14 << "#ff0000" << "#ff0000" << "ADX";
}

void TestLineSetting::defaultRows()
{
    QFETCH(int, row);
    QFETCH(QString, name);
    QFETCH(int, period);
    QFETCH(QString, black);
    QFETCH(QString, white);
    QFETCH(QString, caption);
    const LineSettingList b = defaultLineSettings(ChartStyle::Dark);
    const LineSettingList w = defaultLineSettings(ChartStyle::Light);
    QCOMPARE(b.size(), size_t(19));
    QCOMPARE(b[size_t(row)].name, name);
    QCOMPARE(b[size_t(row)].period, period);
    QCOMPARE(b[size_t(row)].color.name(), black);
    QCOMPARE(w[size_t(row)].color.name(), white);
    QCOMPARE(b[size_t(row)].caption, caption);
    QVERIFY(b[size_t(row)].visible);
}

void TestLineSetting::recordLayout()
{
    LineSetting s;
    s.name = QStringLiteral("均線1");
    s.period = 5;
    s.color = QColor(0x12, 0x34, 0x56);
    s.caption = QStringLiteral("均線");
    s.visible = false;
    const QByteArray rec = s.toRecord();
    QCOMPARE(rec.size(), 31);
    const QByteArray name = Big5::encode(s.name);
    QCOMPARE(int(uint8_t(rec[0])), name.size());
    QCOMPARE(rec.mid(1, name.size()), name);
    QCOMPARE(rec.mid(11, 4), QByteArray("\x05\x00\x00\x00", 4));
    // Colour stored as 0x00BBGGRR, little-endian.
    QCOMPARE(rec.mid(15, 4), QByteArray("\x12\x34\x56\x00", 4));
    QCOMPARE(int(rec[19]), 1); // always written as shown
    QCOMPARE(int(uint8_t(rec[20])), Big5::encode(s.caption).size());
}

void TestLineSetting::recordRoundTrip()
{
    for (const LineSetting &s : defaultLineSettings(ChartStyle::Light)) {
        const auto back = LineSetting::fromRecord(s.toRecord());
        QVERIFY(back);
        QCOMPARE(back->name, s.name);
        QCOMPARE(back->period, s.period);
        QCOMPARE(back->color, s.color);
        QCOMPARE(back->caption, s.caption);
    }
    // Over-long text is cut to 10 bytes on a character boundary.
    LineSetting s;
    s.name = QStringLiteral("移動平均線一二");
    s.caption = QStringLiteral("abcdefghijklmn");
    const auto back = LineSetting::fromRecord(s.toRecord());
    QVERIFY(back);
    QCOMPARE(back->name, QStringLiteral("移動平均線"));
    QCOMPARE(back->caption, QStringLiteral("abcdefghij"));
}

void TestLineSetting::fileRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(LineDataFileName);
    LineSettingList list = defaultLineSettings(ChartStyle::Dark);
    list[1].period = 7;
    list[1].color = QColor(1, 2, 3);
    QVERIFY(writeLineSettingsFile(path, list));
    QCOMPARE(QFileInfo(path).size(), qint64(19 * 31));
    const auto read = readLineSettingsFile(path);
    QVERIFY(read);
    QCOMPARE(read->size(), list.size());
    QCOMPARE((*read)[1].period, 7);
    QCOMPARE((*read)[1].color, QColor(1, 2, 3));
    QCOMPARE((*read)[18].name, QStringLiteral("ADX"));
    // A partial list is valid: panes keep their own defaults for what is missing.
    LineSettingList two(list.begin(), list.begin() + 2);
    QVERIFY(writeLineSettingsFile(path, two));
    QCOMPARE(loadLineSettings(path, ChartStyle::Dark).size(), size_t(2));
}

void TestLineSetting::badFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    const QByteArray good = defaultLineSettings(ChartStyle::Dark)[0].toRecord();
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("short record") << good.left(20);
    QTest::newRow("trailing partial") << good + good.left(5);
    QByteArray badLen = good;
    badLen[0] = char(200);
    QTest::newRow("name length beyond its room") << badLen;
    QByteArray badCaption = good;
    badCaption[20] = char(11);
    QTest::newRow("caption length beyond its room") << good + badCaption;
    QTest::newRow("text file") << QByteArray("FontSize=9\r\n成交量\r\n");
}

void TestLineSetting::badFiles()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(LineDataFileName);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    QVERIFY(!readLineSettingsFile(path));
    const LineSettingList list = loadLineSettings(path, ChartStyle::Light);
    QCOMPARE(list.size(), size_t(19));
    QCOMPARE(list[2].color, QColor(0xFF, 0x00, 0xFF));
    // The unreadable file is left alone, not overwritten.
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), content);
}

void TestLineSetting::missingFileIsCreated()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(LineDataFileName);
    const LineSettingList list = loadLineSettings(path, ChartStyle::Dark);
    QCOMPARE(list.size(), size_t(19));
    QVERIFY(QFile::exists(path));
    const auto read = readLineSettingsFile(path);
    QVERIFY(read);
    QCOMPARE((*read)[3].color, QColor(0x80, 0x00, 0x80));
}

QTEST_APPLESS_MAIN(TestLineSetting)
#include "tst_linesetting.moc"
