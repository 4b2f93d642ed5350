#include "market/ticklistview.h"
#include "marketfixture.h"
#include "ui/cellgrid.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QPushButton>
#include <QtTest>

namespace {
QByteArray tick(int last, int total, int tickVol = 1, uint8_t state = 0, int sec = 0)
{
    fixture::Quote f{QStringLiteral("TXF"), QStringLiteral("TXF1")};
    f.last = last;
    f.totalVolume = total;
    f.tickVolume = tickVol;
    f.state = state;
    f.tradeTime = 46000 + fixture::timeOnly(9, 30, sec);
    return fixture::quoteRecord(f);
}

// A tick of a given trading date (days after the fixture's 2026-12-18) and reference price.
QByteArray tickOn(int dayOffset, int last, int total, int reference = 0)
{
    fixture::Quote f{QStringLiteral("TXF"), QStringLiteral("TXF1")};
    f.last = last;
    f.totalVolume = total;
    f.tickVolume = 1;
    f.reference = reference;
    f.tradeTime = 46000 + dayOffset + fixture::timeOnly(15, 0, 5);
    QuoteRecordWriter w = fixture::quoteWriter(f);
    w.setTradingDate(fixture::dayCount(QDate(2026, 12, 18).addDays(dayOffset)));
    return w.toByteArray();
}
} // namespace

class TestTickListView : public QObject
{
    Q_OBJECT
private slots:
    void layout();
    void appendRows();
    void sameTotalVolumeSkipped();
    void newTradingDayStartsOver_data();
    void newTradingDayStartsOver();
    void keepsTheNewestTicks_data();
    void keepsTheNewestTicks();
    void newTicksMarkerWhileNotScrolling();
    void deferredFirstQuote();
    void colours();
    void headerResizeSetsColumns();
    void noTimeShowsDash();
    void autoScroll();
};

void TestTickListView::layout()
{
    TickListView t;
    QCOMPARE(t.autoScrollBox()->text(), QStringLiteral("捲動"));
    QVERIFY(t.autoScrollBox()->isChecked());
    QCOMPARE(t.tickGrid()->cells()->rows(), 510);
    QCOMPARE(t.columnHeader()->count(), 4);
    QCOMPARE(t.columnHeader()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("時間"));
    QCOMPARE(t.columnHeader()->sectionSize(3), 42);
    QCOMPARE(t.tickGrid()->columnWidth(3), 38);
    t.setProductName(QStringLiteral("台指期"));
    QCOMPARE(t.nameLabel()->text(), QStringLiteral("台指期"));
    t.reset();
    QCOMPARE(t.nameLabel()->text(), QString());
}

void TestTickListView::appendRows()
{
    TickListView t;
    t.setProductId(QStringLiteral("TXF1"));
    t.setReferencePrice(10000);
    t.append(tick(10005, 10, 3, 0, 7));
    CellModel *m = t.tickGrid()->cells();
    QCOMPARE(m->text(0, 0), QStringLiteral("09:30:07"));
    QCOMPARE(m->text(0, 1), QStringLiteral("10005"));
    QCOMPARE(m->text(0, 2), QStringLiteral("5"));
    QCOMPARE(m->text(0, 3), QStringLiteral("3"));
    QCOMPARE(m->cell(0, 1).alignment, Qt::AlignRight | Qt::AlignVCenter);
    t.append(tick(9990, 11));
    QCOMPARE(m->text(1, 2), QStringLiteral("-10"));
    QCOMPARE(t.tickCount(), 2);
}

void TestTickListView::sameTotalVolumeSkipped()
{
    TickListView t;
    t.append(tick(10005, 10));
    t.append(tick(10006, 10));
    t.append(tick(10007, 9));
    QCOMPARE(t.tickCount(), 1);
    QCOMPARE(t.tickGrid()->cells()->text(1, 1), QString());
}

void TestTickListView::newTradingDayStartsOver_data()
{
    QTest::addColumn<int>("dayOffset");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("change");

    // The list holds two ticks of day 0 (totals 5000 and 5001, reference 10000).
    QTest::newRow("next day, small total: starts over") << 1 << 3 << 1 << QStringLiteral("-2");
    QTest::newRow("next day, large total: starts over") << 1 << 9000 << 1 << QStringLiteral("-2");
    QTest::newRow("after a weekend") << 3 << 1 << 1 << QStringLiteral("-2");
    QTest::newRow("same day, smaller total: skipped") << 0 << 3 << 2 << QString();
    QTest::newRow("same day, larger total: appended") << 0 << 5002 << 3 << QStringLiteral("8");
    QTest::newRow("earlier day: skipped") << -1 << 3 << 2 << QString();
}

void TestTickListView::newTradingDayStartsOver()
{
    QFETCH(int, dayOffset);
    QFETCH(int, total);
    QFETCH(int, rows);
    QFETCH(QString, change);
    TickListView t;
    t.setProductId(QStringLiteral("TXF1"));
    t.setReferencePrice(10000);
    t.append(tickOn(0, 10010, 5000, 10000));
    t.append(tickOn(0, 10012, 5001, 10000));
    QCOMPARE(t.tickCount(), 2);
    // The new day's reference is its quote's previous close (10010).
    t.append(tickOn(dayOffset, 10008, total, dayOffset > 0 ? 10010 : 10000));
    QCOMPARE(t.tickCount(), rows);
    CellModel *m = t.tickGrid()->cells();
    QCOMPARE(m->text(rows - 1, 2), change.isEmpty() ? QStringLiteral("12") : change);
    QCOMPARE(m->text(rows, 1), QString());
    // The day goes on from the new total.
    t.append(tickOn(std::max(dayOffset, 0), 10009, std::max(total, 5001) + 1, 10010));
    QCOMPARE(t.tickCount(), rows + 1);
}

void TestTickListView::keepsTheNewestTicks_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("oldestKept");  // tick number in row 0
    QTest::newRow("below the bound") << 499 << 499 << 1;
    QTest::newRow("every row used") << 510 << 510 << 1;
    QTest::newRow("one more: oldest ten go") << 511 << 501 << 11;
    QTest::newRow("many times over") << 2000 << 510 << 1491;
    QTest::newRow("just after a drop") << 2001 << 501 << 1501;
}

// Past the bound the oldest ticks go, never the whole list; the rows stay in time order.
void TestTickListView::keepsTheNewestTicks()
{
    QFETCH(int, ticks);
    QFETCH(int, kept);
    QFETCH(int, oldestKept);
    TickListView t;
    CellModel *m = t.tickGrid()->cells();
    for (int i = 1; i <= ticks; ++i)
        t.append(tick(10000 + i, i));
    QCOMPARE(t.tickCount(), kept);
    QCOMPARE(m->rows(), TickListView::GridRows);
    QCOMPARE(m->text(0, 1), QString::number(10000 + oldestKept));
    QCOMPARE(m->text(kept - 1, 1), QString::number(10000 + ticks));
    for (int r = 1; r < kept; ++r)
        QCOMPARE(m->text(r, 1).toInt(), m->text(r - 1, 1).toInt() + 1);
    if (kept < TickListView::GridRows) {
        QCOMPARE(m->text(kept, 1), QString());
        QCOMPARE(m->cell(kept, 1).alignment, Qt::AlignRight | Qt::AlignVCenter);
    }
}

void TestTickListView::deferredFirstQuote()
{
    TickListView t;
    t.appendFirstQuote(tick(10001, 5));
    QCOMPARE(t.tickCount(), 0);  // not before the event loop ran
    QTRY_COMPARE(t.tickCount(), 1);
    TickListView closed;
    closed.appendFirstQuote(tick(10001, 5, 1, 2));
    QTest::qWait(20);
    QCOMPARE(closed.tickCount(), 0);
    // A reset before the request is handled drops the pending quote.
    TickListView switched;
    switched.appendFirstQuote(tick(10001, 5));
    switched.reset();
    QTest::qWait(20);
    QCOMPARE(switched.tickCount(), 0);
}

void TestTickListView::colours()
{
    TickListView t;
    t.setReferencePrice(10000);
    t.append(tick(10005, 1));
    t.append(tick(10005, 2));
    t.append(tick(9990, 3));
    t.append(tick(10000, 4));
    CellGrid *g = t.tickGrid();
    auto colour = [g](int r, int c) {
        CellStyle st;
        g->styleHook()(r, c, g->cells()->cell(r, c), st);
        return st.foreground;
    };
    const QColor up(0xDB, 0, 0), down(0, 0xCE, 0), flat(0xFF, 0xFF, 0xFF);
    QCOMPARE(colour(0, 0), flat);  // time colour in the dark style
    QCOMPARE(colour(0, 1), up);
    QCOMPARE(colour(2, 1), down);
    QCOMPARE(colour(3, 1), flat);
    QCOMPARE(colour(2, 2), down);
    QCOMPARE(colour(0, 3), flat);  // first row
    QCOMPARE(colour(1, 3), flat);  // same price as the row above
    QCOMPARE(colour(2, 3), down);
    QCOMPARE(colour(3, 3), up);
    t.setChartStyle(ChartStyle::Light);
    QCOMPARE(colour(0, 1), QColor(0xFF, 0, 0));
    QCOMPARE(colour(0, 0), QColor(0, 0, 0));
    QVERIFY(!g->banding());
}

void TestTickListView::headerResizeSetsColumns()
{
    TickListView t;
    t.columnHeader()->resizeSection(1, 90);
    QCOMPARE(t.tickGrid()->columnWidth(1), 90);
    QCOMPARE(t.tickGrid()->columnWidth(3), 42);  // all four follow the sections
}

void TestTickListView::noTimeShowsDash()
{
    QCOMPARE(ticklogic::tickTime(0.0), QStringLiteral("-"));
    QCOMPARE(ticklogic::tickTime(-1.0), QStringLiteral("-"));
    QCOMPARE(ticklogic::tickTime(46000 + fixture::timeOnly(13, 44, 59)), QStringLiteral("13:44:59"));
}

void TestTickListView::autoScroll()
{
    TickListView t;
    t.resize(300, 200);
    t.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t));
    QScrollBar *bar = t.tickGrid()->verticalScrollBar();
    for (int i = 1; i <= 40; ++i)
        t.append(tick(10000 + i, i));
    QCoreApplication::processEvents();
    QVERIFY(bar->value() > 0);  // the newest row was scrolled into view
    t.tickGrid()->scrollToTop();
    t.autoScrollBox()->setChecked(false);
    for (int i = 41; i <= 80; ++i)
        t.append(tick(10000 + i, i));
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), 0);
}

void TestTickListView::newTicksMarkerWhileNotScrolling()
{
    TickListView t;
    t.resize(300, 200);
    t.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t));
    for (int i = 1; i <= 3; ++i)
        t.append(tick(10000 + i, i));
    t.autoScrollBox()->setChecked(false);
    t.append(tick(10004, 4));
    QVERIFY(!t.newTicksMarked());  // the new tick is in view
    for (int i = 5; i <= 505; ++i)
        t.append(tick(10000 + i, i));
    QCoreApplication::processEvents();
    QVERIFY(t.newTicksMarked());
    // Reading at the top while the oldest rows go: the same ticks stay in view.
    QScrollBar *bar = t.tickGrid()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const QModelIndex top = t.tickGrid()->indexAt(QPoint(1, 1));
    const QString before = t.tickGrid()->cells()->text(top.row(), 1);
    for (int i = 506; i <= 530; ++i)
        t.append(tick(10000 + i, i));
    QCoreApplication::processEvents();
    QCOMPARE(t.tickGrid()->cells()->text(t.tickGrid()->indexAt(QPoint(1, 1)).row(), 1), before);
    // The marker takes the list to the newest tick and goes.
    auto *marker = t.findChild<QPushButton *>(QStringLiteral("newTicksMarker"));
    QVERIFY(marker);
    marker->click();
    QCoreApplication::processEvents();
    QVERIFY(!t.newTicksMarked());
    QCOMPARE(bar->value(), bar->maximum());
    // Auto-scroll on again: no marker.
    t.tickGrid()->scrollToTop();
    t.append(tick(20000, 600));
    QVERIFY(t.newTicksMarked());
    t.autoScrollBox()->setChecked(true);
    QVERIFY(!t.newTicksMarked());
}

QTEST_MAIN(TestTickListView)
#include "tst_ticklistview.moc"
