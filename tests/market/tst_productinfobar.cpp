#include "market/productinfobar.h"
#include "marketfixture.h"

#include <QLabel>
#include <QtTest>

class TestProductInfoBar : public QObject
{
    Q_OBJECT
private slots:
    void bandLabels();
    void pointsOnly();
    void lastTradingDay_data();
    void lastTradingDay();
    void openingHours();
    void blanksWhatItCannotCompute_data();
    void blanksWhatItCannotCompute();
};

namespace {
struct Fixture
{
    ProtocolStores stores;
    CurrentSelection sel;
    Fixture(uint16_t pctNoNew, uint16_t pctForced, double lastDay = 0)
    {
        fixture::Product p{QStringLiteral("TXF"), QStringLiteral("TXF1"), QStringLiteral("台指期 12月")};
        p.lastTradingDate = lastDay;
        stores.productMaster.append(fixture::productRecord(p));
        stores.classParams.append(fixture::classRecord(QStringLiteral("TXF"), 0, pctNoNew, pctForced, 300, 500));
        fixture::Quote q{QStringLiteral("TXF"), QStringLiteral("TXF1")};
        q.reference = 10000;
        stores.quotes.append(fixture::quoteRecord(q));
        sel.classCode = QStringLiteral("TXF");
        sel.productId = QStringLiteral("TXF1");
        sel.productName = QStringLiteral("台指期 12月");
    }
};
} // namespace

void TestProductInfoBar::bandLabels()
{
    Fixture f(7, 10);
    ProductInfoBar bar;
    bar.showProductInfo(f.sel, f.stores, 0);
    QCOMPARE(bar.findChild<QLabel *>(QStringLiteral("noNewLowLabel"))->text(), QStringLiteral("9300\n9700"));
    QCOMPARE(bar.findChild<QLabel *>(QStringLiteral("noNewHighLabel"))->text(), QStringLiteral("10700\n10300"));
    QCOMPARE(bar.findChild<QLabel *>(QStringLiteral("forcedLowLabel"))->text(), QStringLiteral("9000\n9500"));
    QCOMPARE(bar.findChild<QLabel *>(QStringLiteral("forcedHighLabel"))->text(), QStringLiteral("11000\n10500"));
    QCOMPARE(bar.findChild<QLabel *>(QStringLiteral("productNameLabel"))->text(), QStringLiteral("[台指期 12月]"));
}

void TestProductInfoBar::pointsOnly()
{
    Fixture f(7, 0);
    ProductInfoBar bar;
    bar.showProductInfo(f.sel, f.stores, 0);
    QCOMPARE(bar.findChild<QLabel *>(QStringLiteral("noNewLowLabel"))->text(), QStringLiteral("9700"));
    QCOMPARE(bar.findChild<QLabel *>(QStringLiteral("forcedHighLabel"))->text(), QStringLiteral("10500"));
}

void TestProductInfoBar::lastTradingDay_data()
{
    QTest::addColumn<int>("daysAfterServer");
    QTest::addColumn<QString>("expected");
    // Server date Friday 2026-12-18.
    QTest::newRow("three days left") << 3 << "2026/12/21 (一); 距離換倉日剩 3 天";
    QTest::newRow("last trading day itself") << 0 << "2026/12/18 (五)";
    QTest::newRow("after it") << -2 << "2026/12/16 (三)";
    QTest::newRow("sunday") << 2 << "2026/12/20 (日); 距離換倉日剩 2 天";
}

void TestProductInfoBar::lastTradingDay()
{
    QFETCH(int, daysAfterServer);
    const double server = fixture::dayCount(QDate(2026, 12, 18), QTime(10, 0));
    const double last = fixture::dayCount(QDate(2026, 12, 18).addDays(daysAfterServer), QTime(13, 45));
    Fixture f(7, 10, last);
    ProductInfoBar bar;
    bar.showProductInfo(f.sel, f.stores, server);
    QTEST(bar.findChild<QLabel *>(QStringLiteral("lastTradingDayLabel"))->text(), "expected");
}

void TestProductInfoBar::openingHours()
{
    using fixture::timeOnly;
    QCOMPARE(infologic::openingHoursText(timeOnly(8, 45), timeOnly(13, 45), timeOnly(15, 0), timeOnly(5, 0)),
             QStringLiteral("08:45～13:45\n15:00～05:00"));
    QCOMPARE(infologic::openingHoursText(timeOnly(8, 45), timeOnly(13, 45), 0.0, 0.0), QStringLiteral("08:45～13:45"));
    QCOMPARE(infologic::openingHoursText(timeOnly(8, 45), timeOnly(13, 45), timeOnly(15, 0), 0.0),
             QStringLiteral("08:45～13:45"));
}

void TestProductInfoBar::blanksWhatItCannotCompute_data()
{
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QStringList>("dashed");  // object names of the labels that show "-"
    const QStringList bands{QStringLiteral("noNewLowLabel"), QStringLiteral("noNewHighLabel"),
                            QStringLiteral("forcedLowLabel"), QStringLiteral("forcedHighLabel")};
    QTest::newRow("no quote") << QStringLiteral("quote") << (bands + QStringList{QStringLiteral("lastTradingDayLabel")});
    QTest::newRow("no band parameters") << QStringLiteral("class") << (bands + QStringList{QStringLiteral("lastTradingDayLabel")});
    QTest::newRow("no last trading day") << QStringLiteral("none") << QStringList{QStringLiteral("lastTradingDayLabel")};
    QTest::newRow("product not in the master")
        << QStringLiteral("master")
        << QStringList{QStringLiteral("openingHoursLabel"), QStringLiteral("lastTradingDayLabel")};
}

// The previous product showed every value; the new one lacks something: that shows "-".
void TestProductInfoBar::blanksWhatItCannotCompute()
{
    QFETCH(QString, missing);
    QFETCH(QStringList, dashed);
    Fixture f(7, 10, fixture::dayCount(QDate(2026, 12, 16)));
    ProductInfoBar bar;
    bar.showProductInfo(f.sel, f.stores, fixture::dayCount(QDate(2026, 12, 14)));
    const QStringList all{QStringLiteral("noNewLowLabel"),  QStringLiteral("noNewHighLabel"),    QStringLiteral("forcedLowLabel"),
                          QStringLiteral("forcedHighLabel"), QStringLiteral("openingHoursLabel"), QStringLiteral("lastTradingDayLabel")};
    for (const QString &name : all)
        QVERIFY2(bar.findChild<QLabel *>(name)->text() != QLatin1String("-"), qPrintable(name));

    fixture::Product p{QStringLiteral("MXF"), QStringLiteral("MXF1"), QStringLiteral("小台指 12月")};
    if (missing != QLatin1String("master"))
        f.stores.productMaster.append(fixture::productRecord(p));  // no last trading day set
    if (missing != QLatin1String("class"))
        f.stores.classParams.append(fixture::classRecord(QStringLiteral("MXF"), 0, 7, 10, 300, 500));
    if (missing != QLatin1String("quote")) {
        fixture::Quote q{QStringLiteral("MXF"), QStringLiteral("MXF1")};
        q.reference = 10000;
        f.stores.quotes.append(fixture::quoteRecord(q));
    }
    CurrentSelection sel;
    sel.classCode = QStringLiteral("MXF");
    sel.productId = QStringLiteral("MXF1");
    sel.productName = p.name;
    bar.showProductInfo(sel, f.stores, fixture::dayCount(QDate(2026, 12, 14)));
    for (const QString &name : all) {
        const QString text = bar.findChild<QLabel *>(name)->text();
        QVERIFY2((text == QLatin1String("-")) == dashed.contains(name), qPrintable(name + QLatin1String(": ") + text));
    }
}

QTEST_MAIN(TestProductInfoBar)
#include "tst_productinfobar.moc"
