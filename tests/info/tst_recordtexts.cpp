#include "protocol/recordtexts.h"

#include <QtTest>

class TestRecordTexts : public QObject
{
    Q_OBJECT
private slots:
    void enumerations_data();
    void enumerations();
    void signedPoints_data();
    void signedPoints();
    void times();
    void hhmm_data();
    void hhmm();
    void ratio_data();
    void ratio();
};

using Texter = QString (*)(int);
Q_DECLARE_METATYPE(Texter)

void TestRecordTexts::enumerations_data()
{
    QTest::addColumn<Texter>("fn");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("side long") << Texter(&RecordText::side) << 1 << QStringLiteral("多");
    QTest::newRow("side -1") << Texter(&RecordText::side) << -1 << QStringLiteral("空");
    QTest::newRow("side 255") << Texter(&RecordText::side) << 255 << QStringLiteral("空");
    QTest::newRow("side 0") << Texter(&RecordText::side) << 0 << QStringLiteral("空");
    QTest::newRow("kind 0") << Texter(&RecordText::priceKind) << 0 << QStringLiteral("市價");
    QTest::newRow("kind 1") << Texter(&RecordText::priceKind) << 1 << QStringLiteral("限價");
    QTest::newRow("kind 2") << Texter(&RecordText::priceKind) << 2 << QStringLiteral("批分價");
    QTest::newRow("kind 3") << Texter(&RecordText::priceKind) << 3 << QStringLiteral("收盤價");
    QTest::newRow("kind 4") << Texter(&RecordText::priceKind) << 4 << QString();
    QTest::newRow("source 0") << Texter(&RecordText::source) << 0 << QStringLiteral("系統");
    QTest::newRow("source 2") << Texter(&RecordText::source) << 2 << QStringLiteral("代客");
    QTest::newRow("source 3") << Texter(&RecordText::source) << 3 << QStringLiteral("光速");
    QTest::newRow("source 4") << Texter(&RecordText::source) << 4 << QStringLiteral("手機");
    QTest::newRow("source 5") << Texter(&RecordText::source) << 5 << QString();
    QTest::newRow("state 0") << Texter(&RecordText::orderState) << 0 << QStringLiteral("未成交");
    QTest::newRow("state 2") << Texter(&RecordText::orderState) << 2 << QStringLiteral("已刪單");
    QTest::newRow("state 3") << Texter(&RecordText::orderState) << 3 << QString();
    QTest::newRow("type none") << Texter(&RecordText::typeCode) << -99 << QString();
    QTest::newRow("type 0") << Texter(&RecordText::typeCode) << 0 << QStringLiteral("(新倉)");
    QTest::newRow("type 7") << Texter(&RecordText::typeCode) << 7 << QStringLiteral("系統強平(超過留倉口數限制)");
    QTest::newRow("type 14") << Texter(&RecordText::typeCode) << 14 << QStringLiteral("在倉結算平倉(轉新單)");
    QTest::newRow("type 15") << Texter(&RecordText::typeCode) << 15 << QStringLiteral("(收盤轉單)");
    QTest::newRow("type 16") << Texter(&RecordText::typeCode) << 16 << QString();
    QTest::newRow("top-up 0") << Texter(&RecordText::topUpType) << 0 << QStringLiteral("[信用額度] 儲值");
    QTest::newRow("top-up 1") << Texter(&RecordText::topUpType) << 1 << QStringLiteral("[可用額度] 儲值");
    QTest::newRow("top-up 7") << Texter(&RecordText::topUpType) << 7 << QStringLiteral("不明");
}

void TestRecordTexts::enumerations()
{
    QFETCH(Texter, fn);
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(fn(value), text);
}

void TestRecordTexts::signedPoints_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("negative") << qint64(-7) << QStringLiteral("▼7");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("▲0");
    QTest::newRow("positive") << qint64(12) << QStringLiteral("▲12");
}

void TestRecordTexts::signedPoints()
{
    QFETCH(qint64, value);
    QFETCH(QString, text);
    QCOMPARE(RecordText::signedPoints(value), text);
}

void TestRecordTexts::times()
{
    // 2024-05-20 09:05:30 as a day count.
    const double t = 45432.0 + (9 * 3600 + 5 * 60 + 30) / 86400.0;
    QCOMPARE(RecordText::timeOfDay(t), QStringLiteral("09:05:30"));
    QCOMPARE(RecordText::timeOfDay(0), QStringLiteral("-"));
    QCOMPARE(RecordText::timeOfDay(-1.5), QStringLiteral("-"));
    QCOMPARE(RecordText::timeOfDay(0, QString()), QString());
    QCOMPARE(RecordText::dateTime(t), QStringLiteral("2024/05/20 09:05:30"));
    QCOMPARE(RecordText::dateTime(0), QString());
    QCOMPARE(RecordText::date(45432.75), QStringLiteral("2024/05/20"));
    // Not a finite date: nothing rather than a made-up date.
    QCOMPARE(RecordText::date(std::numeric_limits<double>::quiet_NaN()), QString());
    QCOMPARE(RecordText::timeOfDay(std::numeric_limits<double>::infinity()), QStringLiteral("-"));
}

void TestRecordTexts::hhmm_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("three digits") << 930 << QStringLiteral("09:30");
    QTest::newRow("four digits") << 1345 << QStringLiteral("13:45");
    QTest::newRow("midnight") << 0 << QStringLiteral("00:00");
    QTest::newRow("negative") << -5 << QString();
    QTest::newRow("five digits") << 12345 << QString();
}

void TestRecordTexts::hhmm()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(RecordText::hhmm(value), text);
}

void TestRecordTexts::ratio_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("c");
    QTest::addColumn<QString>("text");
    QTest::newRow("up") << 105.0 << 100.0 << 100.0 << QStringLiteral("5.00");
    QTest::newRow("down") << 17950.0 << 18000.0 << 18000.0 << QStringLiteral("-0.28");
    QTest::newRow("zero base") << 1.0 << 0.0 << 0.0 << QStringLiteral("-");
    QTest::newRow("negative base") << 1.0 << 0.0 << -3.0 << QStringLiteral("-");
}

void TestRecordTexts::ratio()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, c);
    QFETCH(QString, text);
    QCOMPARE(RecordText::ratio(a, b, c), text);
}

QTEST_APPLESS_MAIN(TestRecordTexts)
#include "tst_recordtexts.moc"
