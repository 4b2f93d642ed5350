#include "market/boardlogic.h"
#include "marketfixture.h"

#include <QtTest>

class TestBoardLogic : public QObject
{
    Q_OBJECT
private slots:
    void quoteTexts_data();
    void quoteTexts();
    void cellColours_data();
    void cellColours();
    void statusTexts_data();
    void statusTexts();
    void breakTest_data();
    void breakTest();
    void positionSum();
    void sizes();
};

void TestBoardLogic::quoteTexts_data()
{
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("reference");
    QTest::addColumn<int>("open");
    QTest::addColumn<QString>("lastText");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("percent");
    QTest::newRow("worked example") << 105 << 100 << 102 << "105" << "5" << "4.90";
    QTest::newRow("negative change") << 95 << 100 << 100 << "95" << "-5" << "-5.00";
    QTest::newRow("open zero") << 105 << 100 << 0 << "105" << "5" << "-";
    QTest::newRow("open negative") << 105 << 100 << -3 << "105" << "5" << "-";
    QTest::newRow("no last") << 0 << 100 << 102 << "-" << "-" << "-";
    QTest::newRow("no reference") << 105 << 0 << 102 << "105" << "-" << "-";
    QTest::newRow("divided by open, not reference") << 110 << 100 << 200 << "110" << "10" << "5.00";
}

void TestBoardLogic::quoteTexts()
{
    QFETCH(int, last);
    QFETCH(int, reference);
    QFETCH(int, open);
    QuoteValues v;
    v.last = last;
    v.reference = reference;
    v.open = open;
    v.bid = 0;
    v.ask = 7;
    const auto t = boardQuoteTexts(v);
    QTEST(t[ColLast], "lastText");
    QTEST(t[ColChange], "change");
    QTEST(t[ColChangePercent], "percent");
    QCOMPARE(t[ColBid], QStringLiteral("-"));
    QCOMPARE(t[ColAsk], QStringLiteral("7"));
    QCOMPARE(t[ColTickVolume], QStringLiteral("-"));
}

void TestBoardLogic::cellColours_data()
{
    QTest::addColumn<int>("scheme");
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QColor>("expected");
    const QColor none;
    QTest::newRow("dark bid up") << 0 << int(ColBid) << "101" << "100" << "100" << QColor(219, 0, 0);
    QTest::newRow("dark bid down") << 0 << int(ColBid) << "99" << "100" << "100" << QColor(0, 206, 0);
    QTest::newRow("dark bid equal") << 0 << int(ColBid) << "100" << "100" << "100" << QColor(255, 255, 255);
    QTest::newRow("light ask up") << 1 << int(ColAsk) << "101" << "100" << "100" << QColor(255, 0, 0);
    QTest::newRow("light low down") << 1 << int(ColLow) << "99" << "100" << "100" << QColor(0, 128, 0);
    QTest::newRow("light equal black") << 1 << int(ColHigh) << "100" << "100" << "100" << QColor(0, 0, 0);
    QTest::newRow("dash keeps default") << 0 << int(ColBid) << "-" << "100" << "100" << none;
    QTest::newRow("reference dash keeps default") << 0 << int(ColOpen) << "101" << "101" << "-" << none;
    QTest::newRow("change by sign negative") << 0 << int(ColChange) << "-3" << "97" << "100" << QColor(0, 206, 0);
    QTest::newRow("change zero") << 1 << int(ColChange) << "0" << "100" << "100" << QColor(0, 0, 0);
    QTest::newRow("volume follows last") << 0 << int(ColTotalVolume) << "5" << "101" << "100" << QColor(219, 0, 0);
    QTest::newRow("percent follows last") << 1 << int(ColChangePercent) << "-1.00" << "99" << "100" << QColor(0, 128, 0);
    QTest::newRow("name") << 1 << int(ColName) << "台指期" << "99" << "100" << QColor(0, 0, 0);
    QTest::newRow("reference col name colour") << 0 << int(ColReference) << "100" << "99" << "100" << QColor(255, 255, 255);
    QTest::newRow("position white in light") << 1 << int(ColPosition) << "5" << "99" << "100" << QColor(255, 255, 255);
    QTest::newRow("status open") << 0 << int(ColStatus) << "開盤中" << "" << "" << QColor(255, 255, 255);
    QTest::newRow("status closed dark") << 0 << int(ColStatus) << "收盤 (禁新)" << "" << "" << QColor(192, 192, 192);
    QTest::newRow("status resting light") << 1 << int(ColStatus) << "休息中" << "" << "" << QColor(128, 128, 128);
    QTest::newRow("status suspended") << 1 << int(ColStatus) << "暫停交易" << "" << "" << QColor(128, 128, 128);
}

void TestBoardLogic::cellColours()
{
    QFETCH(int, scheme);
    QFETCH(int, col);
    QFETCH(QString, text);
    QFETCH(QString, last);
    QFETCH(QString, reference);
    QFETCH(QColor, expected);
    QCOMPARE(boardCellColour(col, text, last, reference, schemeFromSetting(scheme)), expected);
}

void TestBoardLogic::statusTexts_data()
{
    QTest::addColumn<bool>("tradable");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("inBreak");
    QTest::addColumn<bool>("noNew");
    QTest::addColumn<QString>("expected");
    QTest::newRow("open") << true << 0 << false << false << "開盤中";
    QTest::newRow("resting") << true << 0 << true << false << "休息中";
    QTest::newRow("closed") << true << 1 << false << false << "收盤";
    QTest::newRow("closed reset") << true << 2 << false << false << "收盤";
    QTest::newRow("unknown state") << true << 7 << false << false << "-";
    QTest::newRow("no new") << true << 0 << false << true << "開盤中 (禁新)";
    QTest::newRow("suspended never no-new") << false << 0 << false << true << "暫停交易";
    QTest::newRow("suspended whatever state") << false << 1 << true << false << "暫停交易";
}

void TestBoardLogic::statusTexts()
{
    QFETCH(bool, tradable);
    QFETCH(int, state);
    QFETCH(bool, inBreak);
    QFETCH(bool, noNew);
    QTEST(boardStatusText(tradable, uint8_t(state), inBreak, noNew), "expected");
}

void TestBoardLogic::breakTest_data()
{
    using fixture::timeOnly;
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("s1");
    QTest::addColumn<double>("e1");
    QTest::addColumn<double>("s2");
    QTest::addColumn<double>("e2");
    QTest::addColumn<int>("expected");
    const double s1 = timeOnly(8, 45), e1 = timeOnly(12, 0), s2 = timeOnly(13, 0), e2 = timeOnly(15, 0);
    // A trade time carries a date part; only its time of day counts.
    const double day = 46000.0;
    QTest::newRow("inside first") << day + timeOnly(9, 0) << s1 << e1 << s2 << e2 << 0;
    QTest::newRow("3 s before second start: shifted in") << day + timeOnly(12, 59, 57) << s1 << e1 << s2 << e2 << 0;
    QTest::newRow("5 s before second start: break") << day + timeOnly(12, 59, 55) << s1 << e1 << s2 << e2 << 1;
    QTest::newRow("inside second") << day + timeOnly(14, 0) << s1 << e1 << s2 << e2 << 0;
    QTest::newRow("after close") << day + timeOnly(16, 0) << s1 << e1 << s2 << e2 << 1;
    QTest::newRow("period not positive") << day + timeOnly(9, 0) << s1 << 0.0 << s2 << e2 << 255;
    // Night session crossing midnight: 15:00-05:00 and 08:45-13:45.
    const double n1 = timeOnly(15, 0), n2 = timeOnly(5, 0), d1 = timeOnly(8, 45), d2 = timeOnly(13, 45);
    QTest::newRow("midnight: gap morning") << day + timeOnly(7, 0) << n1 << n2 << d1 << d2 << 1;
    QTest::newRow("midnight: gap afternoon") << day + timeOnly(14, 30) << n1 << n2 << d1 << d2 << 1;
    QTest::newRow("midnight: night") << day + timeOnly(23, 0) << n1 << n2 << d1 << d2 << 0;
    QTest::newRow("midnight: day") << day + timeOnly(10, 0) << n1 << n2 << d1 << d2 << 0;
    QTest::newRow("midnight: after midnight") << day + timeOnly(3, 0) << n1 << n2 << d1 << d2 << 0;
    QTest::newRow("midnight: second period crossing") << day + timeOnly(14, 30) << d1 << d2 << n1 << n2 << 1;
}

void TestBoardLogic::breakTest()
{
    QFETCH(double, t);
    QFETCH(double, s1);
    QFETCH(double, e1);
    QFETCH(double, s2);
    QFETCH(double, e2);
    QTEST(::breakTest(t, s1, e1, s2, e2), "expected");
}

void TestBoardLogic::positionSum()
{
    PositionSum sum;
    QCOMPARE(sum.text(), QString());
    QVERIFY(!sum.background().isValid());
    sum.add(1, 2);
    QCOMPARE(sum.background(), QColor(255, 0, 0));
    sum.add(-1, 3);
    QCOMPARE(sum.text(), QStringLiteral("5"));
    QCOMPARE(sum.background(), QColor(0, 128, 0));
}

void TestBoardLogic::sizes()
{
    QCOMPARE(boardPointSize(1), 10);
    QCOMPARE(boardPointSize(2), 11);
    QCOMPARE(boardPointSize(3), 12);
    QCOMPARE(boardPointSize(4), 14);
    QCOMPARE(boardPointSize(9), 0);
    QCOMPARE(fullBoardHeight(0, 22, 24), 200);
    QCOMPARE(fullBoardHeight(3, 22, 24), 3 * 22 + 24 + 6);
    QCOMPARE(shortProductName(QStringLiteral("台指期 12月")), QStringLiteral("台指期"));
    QCOMPARE(shortProductName(QStringLiteral("電子期")), QStringLiteral("電子期"));
}

QTEST_APPLESS_MAIN(TestBoardLogic)
#include "tst_boardlogic.moc"
