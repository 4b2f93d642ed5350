#include "market/orderbookview.h"
#include "marketfixture.h"
#include "ui/cellgrid.h"

#include <QLabel>
#include <QtTest>

namespace {
QByteArray bookQuote(const QString &id, uint8_t state = 0)
{
    fixture::Quote f{QStringLiteral("TXF"), id};
    f.last = 10010;
    f.reference = 10000;
    f.open = 9990;
    f.high = 10020;
    f.low = 9995;
    f.tickVolume = 2;
    f.totalVolume = 300;
    f.state = state;
    QuoteRecordWriter w = fixture::quoteWriter(f);
    const int bidVol[5] = {40, 10, 0, 5, 5};
    const int askVol[5] = {20, 10, 10, 0, 0};
    for (int l = 0; l < 5; ++l) {
        w.setBidPrice(l, 10009 - l).setBidVolume(l, bidVol[l]);
        w.setAskPrice(l, l == 2 ? 0 : 10011 + l).setAskVolume(l, askVol[l]);
    }
    return w.toByteArray();
}
} // namespace

class TestOrderBookView : public QObject
{
    Q_OBJECT
private slots:
    void resetState();
    void refreshFromQuote();
    void barsAndBalance();
    void otherProductOrStateTwoIgnored();
    void colours();
    void emptyBookBalance();
    void heightRule();
    void styleResetsBook();
};

void TestOrderBookView::resetState()
{
    OrderBookView book;
    QCOMPARE(book.nameLabel()->text(), QStringLiteral("   []"));
    CellModel *s = book.summaryGrid()->cells();
    QCOMPARE(s->text(0, 0), QStringLiteral("成交價"));
    QCOMPARE(s->text(1, 2), QStringLiteral("漲幅%"));
    QCOMPARE(s->text(3, 3), QStringLiteral("-"));
    CellModel *b = book.bookGrid()->cells();
    QCOMPARE(b->text(0, 0), QStringLiteral("委買量"));
    QCOMPARE(b->text(0, 3), QStringLiteral("委賣量"));
    QCOMPARE(b->text(3, 1), QStringLiteral("-"));
    QCOMPARE(b->cell(6, 1).bar.fraction, 0.5f);
    book.setProductName(QStringLiteral("台指期"));
    QCOMPARE(book.nameLabel()->text(), QStringLiteral("   [台指期]"));
}

void TestOrderBookView::refreshFromQuote()
{
    OrderBookView book;
    book.setProductId(QStringLiteral("TXF1"));
    book.setReferencePrice(10000);
    book.quoteUpdate(bookQuote(QStringLiteral("TXF1")));
    CellModel *s = book.summaryGrid()->cells();
    QCOMPARE(s->text(0, 1), QStringLiteral("10010"));
    QCOMPARE(s->text(0, 3), QStringLiteral("2"));
    QCOMPARE(s->text(1, 1), QStringLiteral("10"));
    QCOMPARE(s->text(1, 3), QStringLiteral("0.10"));  // 10 / open 9990 * 100
    QCOMPARE(s->text(2, 1), QStringLiteral("10000"));
    QCOMPARE(s->text(2, 3), QStringLiteral("300"));
    QCOMPARE(s->text(3, 1), QStringLiteral("10020"));
    QCOMPARE(s->text(3, 3), QStringLiteral("9995"));
    CellModel *b = book.bookGrid()->cells();
    QCOMPARE(b->text(1, 1), QStringLiteral("10009"));
    QCOMPARE(b->text(1, 2), QStringLiteral("10011"));
    // Ask price 0 at level 3 shows "-", the bid price of that level stays.
    QCOMPARE(b->text(3, 2), QStringLiteral("-"));
    QCOMPARE(b->text(3, 1), QStringLiteral("10007"));
    QCOMPARE(b->text(3, 0), QStringLiteral("-"));
    QCOMPARE(b->text(6, 0), QStringLiteral("60"));
    QCOMPARE(b->text(6, 3), QStringLiteral("40"));
}

void TestOrderBookView::barsAndBalance()
{
    OrderBookView book;
    book.setProductId(QStringLiteral("TXF1"));
    book.quoteUpdate(bookQuote(QStringLiteral("TXF1")));
    CellModel *b = book.bookGrid()->cells();
    // The largest volume (40, bid level 1) fills its cell with dark red from the right.
    const CellBar full = b->cell(1, 0).bar;
    QCOMPARE(full.fraction, 1.0f);
    QCOMPARE(full.color, QColor(0x80, 0, 0));
    QCOMPARE(full.side, BarSide::FromRight);
    QCOMPARE(b->cell(1, 3).bar.fraction, 0.5f);
    QCOMPARE(b->cell(1, 3).bar.color, QColor(0, 0x80, 0));
    QCOMPARE(b->cell(1, 3).bar.side, BarSide::FromLeft);
    QCOMPARE(b->cell(2, 0).bar.fraction, 0.25f);
    QCOMPARE(b->cell(4, 3).bar.fraction, 0.0f);  // no volume, no bar
    // Balance: 60 / 100 bid.
    QCOMPARE(b->cell(6, 1).bar.fraction, 0.60f);
    QVERIFY(!b->cell(6, 1).bar.showText);
    QCOMPARE(booklogic::balancePercent(2, 1), 66);  // whole part only
}

void TestOrderBookView::otherProductOrStateTwoIgnored()
{
    OrderBookView book;
    book.setProductId(QStringLiteral("TXF1"));
    book.quoteUpdate(bookQuote(QStringLiteral("MXF1")));
    QCOMPARE(book.summaryGrid()->cells()->text(0, 1), QStringLiteral("-"));
    book.quoteUpdate(bookQuote(QStringLiteral("TXF1"), 2));
    QCOMPARE(book.summaryGrid()->cells()->text(0, 1), QStringLiteral("-"));
    QCOMPARE(book.bookGrid()->cells()->text(1, 1), QStringLiteral("-"));
    book.quoteUpdate(bookQuote(QStringLiteral("TXF1"), 1));
    QCOMPARE(book.summaryGrid()->cells()->text(0, 1), QStringLiteral("10010"));
}

void TestOrderBookView::colours()
{
    OrderBookView book;
    book.setProductId(QStringLiteral("TXF1"));
    book.setReferencePrice(10008);
    book.quoteUpdate(bookQuote(QStringLiteral("TXF1")));
    CellGrid *g = book.bookGrid();
    auto colour = [](CellGrid *grid, int r, int c) {
        CellStyle st;
        grid->styleHook()(r, c, grid->cells()->cell(r, c), st);
        return st.foreground;
    };
    QCOMPARE(colour(g, 1, 1), QColor(0xFF, 0, 0));     // 10009 > 10008
    QCOMPARE(colour(g, 2, 1), QColor(0xFF, 0xFF, 0xFF)); // 10008 equal
    QCOMPARE(colour(g, 3, 1), QColor(0, 0xFF, 0));     // 10007 below
    QCOMPARE(colour(g, 3, 2), QColor(0xFF, 0xFF, 0xFF)); // "-" flat
    CellGrid *s = book.summaryGrid();
    QCOMPARE(colour(s, 0, 1), QColor(0xFF, 0, 0));  // last above the reference
    QCOMPARE(colour(s, 1, 1), QColor(0xFF, 0, 0));  // positive change
    QCOMPARE(colour(s, 3, 3), QColor(0, 0xFF, 0));  // low below
    book.setChartStyle(ChartStyle::Light);
    book.setProductId(QStringLiteral("TXF1"));
    book.setReferencePrice(10020);
    book.quoteUpdate(bookQuote(QStringLiteral("TXF1")));
    QCOMPARE(colour(s, 0, 1), QColor(0, 0x80, 0));  // last 10010 below the reference 10020
    QCOMPARE(colour(s, 1, 1), QColor(0xFF, 0, 0));  // the change comes from the quote's own previous close
    QCOMPARE(colour(g, 6, 0), QColor(0, 0, 0));     // totals flat
}

void TestOrderBookView::emptyBookBalance()
{
    OrderBookView book;
    book.setProductId(QStringLiteral("TXF1"));
    fixture::Quote f{QStringLiteral("TXF"), QStringLiteral("TXF1")};
    f.last = 5;
    book.quoteUpdate(fixture::quoteRecord(f));
    CellModel *b = book.bookGrid()->cells();
    QCOMPARE(b->cell(6, 1).bar.fraction, 0.0f);  // all green
    QCOMPARE(b->cell(6, 1).bar.background, QColor(0, 0x80, 0));
    QCOMPARE(b->text(6, 0), QStringLiteral("-"));
    QCOMPARE(b->cell(1, 0).bar.fraction, 0.0f);
}

void TestOrderBookView::heightRule()
{
    OrderBookView book;
    book.resize(320, 251);
    book.show();
    QVERIFY(QTest::qWaitForWindowExposed(&book));
    book.relayout();
    QVERIFY(book.summaryPanel()->isHidden());
    book.resize(320, 252);
    QTRY_VERIFY(!book.summaryPanel()->isHidden());
}

void TestOrderBookView::styleResetsBook()
{
    OrderBookView book;
    book.setProductId(QStringLiteral("TXF1"));
    book.quoteUpdate(bookQuote(QStringLiteral("TXF1")));
    book.setChartStyle(ChartStyle::Light);
    QCOMPARE(book.bookGrid()->cells()->text(1, 1), QStringLiteral("-"));
    QCOMPARE(book.bookGrid()->cells()->cell(6, 1).bar.fraction, 0.5f);
    QCOMPARE(book.nameLabel()->styleSheet(), QStringLiteral("color: #ff0000;"));
}

QTEST_MAIN(TestOrderBookView)
#include "tst_orderbookview.moc"
