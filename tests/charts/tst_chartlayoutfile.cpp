#include "charts/chartlayoutfile.h"

#include "protocol/big5codec.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestChartLayoutFile : public QObject
{
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void missingFile();
    void writeRoundTrip();
    void defaultOnlyWhenMissing();
    void unwritablePath();
};

void TestChartLayoutFile::read_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<int>("fontSize"); // -1: none
    const QByteArray vol = Big5::encode(QStringLiteral("成交量"));
    QTest::newRow("default") << (vol + "\r\n") << QStringList{QStringLiteral("成交量")} << -1;
    QTest::newRow("kinds then font") << ("KD\r\n" + vol + "\r\nFontSize=12\r\n")
                                     << QStringList{QStringLiteral("KD"), QStringLiteral("成交量")} << 12;
    QTest::newRow("blank lines and LF ends") << QByteArray("\nKD\n\n  \nFontSize = 15\n") << QStringList{"KD"} << 15;
    QTest::newRow("only two kinds count") << QByteArray("KD\nRSI\nDMI\n") << QStringList{"KD", "RSI"} << -1;
    QTest::newRow("font not a number") << QByteArray("FontSize=abc\n") << QStringList{} << -1;
    QTest::newRow("other option") << QByteArray("Color=3\nFontSize=10\n") << QStringList{} << 10;
}

void TestChartLayoutFile::read()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, kinds);
    QFETCH(int, fontSize);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("KChart"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    const ChartLayout l = readChartLayoutFile(path);
    QVERIFY(l.exists);
    QCOMPARE(l.kinds, kinds);
    QCOMPARE(l.fontSize(), fontSize < 0 ? std::nullopt : std::optional<int>(fontSize));
}

void TestChartLayoutFile::missingFile()
{
    QTemporaryDir dir;
    const ChartLayout l = readChartLayoutFile(dir.filePath(QStringLiteral("KChart")));
    QVERIFY(!l.exists);
    QVERIFY(l.kinds.isEmpty());
    QCOMPARE(int(l.kind(0)), int(PaneKind::None));
}

void TestChartLayoutFile::writeRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("KChart"));
    QVERIFY(writeChartLayoutFile(path, {QStringLiteral("威廉指標"), QStringLiteral("DMI")}, 11));
    const ChartLayout l = readChartLayoutFile(path);
    QCOMPARE(int(l.kind(0)), int(PaneKind::WMS));
    QCOMPARE(int(l.kind(1)), int(PaneKind::DMI));
    QCOMPARE(l.fontSize(), std::optional<int>(11));
    QVERIFY(writeChartLayoutFile(path, {}, 9));
    QVERIFY(readChartLayoutFile(path).kinds.isEmpty());
}

void TestChartLayoutFile::defaultOnlyWhenMissing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("KChart"));
    QVERIFY(writeDefaultChartLayoutFile(path));
    QCOMPARE(int(readChartLayoutFile(path).kind(0)), int(PaneKind::Volume));
    // An existing layout is the user's: kept.
    QVERIFY(writeChartLayoutFile(path, {QStringLiteral("KD")}, 9));
    QVERIFY(writeDefaultChartLayoutFile(path));
    QCOMPARE(int(readChartLayoutFile(path).kind(0)), int(PaneKind::KD));
}

void TestChartLayoutFile::unwritablePath()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no/such/folder/KChart"));
    QVERIFY(!writeChartLayoutFile(path, {QStringLiteral("KD")}, 9));
    QVERIFY(!writeDefaultChartLayoutFile(path));
}

QTEST_APPLESS_MAIN(TestChartLayoutFile)
#include "tst_chartlayoutfile.moc"
