#include "market/pricebands.h"
#include "marketfixture.h"

#include <QtTest>

class TestPriceBands : public QObject
{
    Q_OBJECT
private slots:
    void bands_data();
    void bands();
    void fromStores();
};

void TestPriceBands::bands_data()
{
    QTest::addColumn<int>("ref");
    QTest::addColumn<int>("pctNoNew");
    QTest::addColumn<int>("pctForced");
    QTest::addColumn<int>("ptsNoNew");
    QTest::addColumn<int>("ptsForced");
    QTest::addColumn<QList<int>>("expected");  // no-new low, no-new high, forced low, forced high; each by percent, then by points
    QTest::newRow("worked example") << 10000 << 7 << 10 << 300 << 500
                                    << QList<int>{9300, 9700, 10700, 10300, 9000, 9500, 11000, 10500};
    QTest::newRow("9876 at 7 percent") << 9876 << 7 << 10 << 0 << 0
                                       << QList<int>{9185, 0, 10567, 0, 8889, 0, 10863, 0};
    QTest::newRow("one percent zero: points only") << 10000 << 7 << 0 << 300 << 500
                                                   << QList<int>{0, 9700, 0, 10300, 0, 9500, 0, 10500};
    QTest::newRow("one point value zero: percent only") << 10000 << 7 << 10 << 300 << 0
                                                        << QList<int>{9300, 0, 10700, 0, 9000, 0, 11000, 0};
    QTest::newRow("small price") << 123 << 7 << 10 << 0 << 0 << QList<int>{115, 0, 131, 0, 111, 0, 135, 0};
}

void TestPriceBands::bands()
{
    QFETCH(int, ref);
    QFETCH(int, pctNoNew);
    QFETCH(int, pctForced);
    QFETCH(int, ptsNoNew);
    QFETCH(int, ptsForced);
    QFETCH(QList<int>, expected);
    const PriceBands b = computeBandsFromReference(
        ref, BandParameters{uint16_t(pctNoNew), uint16_t(pctForced), uint16_t(ptsNoNew), uint16_t(ptsForced)});
    const QList<int> got{b.noNewLowByPercent, b.noNewLowByPoints, b.noNewHighByPercent, b.noNewHighByPoints, b.forcedLowByPercent, b.forcedLowByPoints, b.forcedHighByPercent, b.forcedHighByPoints};
    QCOMPARE(got, expected);
}

void TestPriceBands::fromStores()
{
    ProtocolStores s;
    s.classParams.append(fixture::classRecord(QStringLiteral("TXF"), 0, 7, 10, 300, 500));
    fixture::Quote q;
    q.classCode = QStringLiteral("TXF");
    q.id = QStringLiteral("TXF1");
    q.reference = 10000;
    s.quotes.append(fixture::quoteRecord(q));

    const PriceBands b = computePriceBands(QStringLiteral("TXF1"), QStringLiteral(" TXF "), s.classParams, s.quotes);
    QCOMPARE(b.noNewHighByPercent, 10700);
    QCOMPARE(b.noNewLowByPoints, 9700);
    // No quote: nothing computed.
    QCOMPARE(computePriceBands(QStringLiteral("MXF1"), QStringLiteral("TXF"), s.classParams, s.quotes), PriceBands{});
    // No class parameters: only zero class values, so nothing either.
    QCOMPARE(computePriceBands(QStringLiteral("TXF1"), QStringLiteral("ZZZ"), s.classParams, s.quotes), PriceBands{});
}

QTEST_APPLESS_MAIN(TestPriceBands)
#include "tst_pricebands.moc"
