#include "ui/cellgrid.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

class TestCellGrid : public QObject
{
    Q_OBJECT
private slots:
    void oneDataChangedPerRow();
    void unchangedWritesAreSilent();
    void headerRowShownInHeader();
    void resizeKeepsCells();
    void mergedCells();
    void buttonAndCheckBoxClicks();
    void keysIgnored();
    void styleHookAndBanding();
    void barPainted();
    void fitColumns();
    void invalidAddressesIgnored();
    void columnsBeforeRows();
};

void TestCellGrid::oneDataChangedPerRow()
{
    CellModel m(4, 5);
    QSignalSpy spy(&m, &QAbstractItemModel::dataChanged);
    {
        RowUpdate batch(&m);
        m.setText(1, 3, QStringLiteral("a"));
        m.setText(1, 1, QStringLiteral("b"));
        m.setForeground(1, 4, Qt::red);
        m.setText(3, 0, QStringLiteral("c"));
        QCOMPARE(spy.count(), 0);
    }
    QCOMPARE(spy.count(), 2);
    const QModelIndex tl = spy[0][0].toModelIndex(), br = spy[0][1].toModelIndex();
    QCOMPARE(tl.row(), 1);
    QCOMPARE(br.row(), 1);
    QCOMPARE(tl.column(), 1);
    QCOMPARE(br.column(), 4);
    QCOMPARE(spy[1][0].toModelIndex().row(), 3);
    // Nested batches emit once at the outermost end.
    spy.clear();
    m.beginUpdate();
    m.beginUpdate();
    m.setText(2, 2, QStringLiteral("x"));
    m.endUpdate();
    QCOMPARE(spy.count(), 0);
    m.endUpdate();
    QCOMPARE(spy.count(), 1);
    // Outside a batch each write notifies at once.
    spy.clear();
    m.setText(0, 0, QStringLiteral("h"));
    QCOMPARE(spy.count(), 1);
}

void TestCellGrid::unchangedWritesAreSilent()
{
    CellModel m(2, 2);
    m.setText(1, 1, QStringLiteral("5"));
    QSignalSpy spy(&m, &QAbstractItemModel::dataChanged);
    {
        RowUpdate batch(&m);
        m.setText(1, 1, QStringLiteral("5"));
        m.setAlignment(1, 1, m.cell(1, 1).alignment);
    }
    QCOMPARE(spy.count(), 0);
    QCOMPARE(m.data(m.index(1, 1), Qt::DisplayRole).toString(), QStringLiteral("5"));
    QVERIFY(!m.data(m.index(1, 1), Qt::ForegroundRole).isValid());
}

void TestCellGrid::headerRowShownInHeader()
{
    CellGrid g(3, 2);
    g.cells()->setText(0, 1, QStringLiteral("成交"));
    g.cells()->setAlignment(0, 1, Qt::AlignRight | Qt::AlignVCenter);
    QCOMPARE(g.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("成交"));
    QCOMPARE(g.model()->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    QVERIFY(g.isRowHidden(0));
    QVERIFY(!g.isRowHidden(1));
    QSignalSpy header(g.model(), &QAbstractItemModel::headerDataChanged);
    g.cells()->setText(0, 0, QStringLiteral("x"));
    QCOMPARE(header.count(), 1);
    // Rows added later keep the header row hidden.
    g.cells()->clearCells();
    QVERIFY(g.isRowHidden(0));
    CellGrid plain(3, 2);
    plain.cells()->setFixedRows(0);
    plain.setHeaderFromFirstRow(false);
    QVERIFY(!plain.isRowHidden(0));
    QVERIFY(plain.horizontalHeader()->isHidden());
}

void TestCellGrid::resizeKeepsCells()
{
    CellModel m(2, 2);
    m.setText(1, 1, QStringLiteral("keep"));
    m.setRowCount(5);
    m.setColumnCount(3);
    QCOMPARE(m.text(1, 1), QStringLiteral("keep"));
    QCOMPARE(m.text(4, 2), QString());
    m.setRowCount(1);
    QCOMPARE(m.text(1, 1), QString());  // gone with its row
    QCOMPARE(m.rows(), 1);
}

void TestCellGrid::mergedCells()
{
    CellGrid g(7, 4);
    g.cells()->mergeCells(6, 1, 1, 2);
    QCOMPARE(g.columnSpan(6, 1), 2);
    QCOMPARE(g.rowSpan(6, 1), 1);
    QCOMPARE(g.cells()->spans().size(), 1);
    // A reset of the model keeps the merge; clearing removes it.
    g.cells()->clearCells();
    QCOMPARE(g.columnSpan(6, 1), 2);
    g.cells()->clearMerges();
    QCOMPARE(g.columnSpan(6, 1), 1);
    // Shrinking below a merge drops it.
    g.cells()->mergeCells(5, 0, 1, 3);
    g.cells()->setRowCount(4);
    QVERIFY(g.cells()->spans().isEmpty());
}

void TestCellGrid::buttonAndCheckBoxClicks()
{
    CellGrid g(3, 3);
    g.cells()->setKind(1, 2, CellKind::Button);
    g.cells()->setText(1, 2, QStringLiteral("刪"));
    g.cells()->setKind(2, 0, CellKind::CheckBox);
    g.resize(400, 200);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QSignalSpy button(&g, &CellGrid::buttonClicked);
    QSignalSpy check(&g, &CellGrid::checkToggled);
    QSignalSpy click(&g, &CellGrid::cellClicked);
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.cellRect(1, 2).center());
    QCOMPARE(button.count(), 1);
    QCOMPARE(button[0][0].toInt(), 1);
    QCOMPARE(button[0][1].toInt(), 2);
    QCOMPARE(check.count(), 0);
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.cellRect(2, 0).center());
    QCOMPARE(check.count(), 1);
    QCOMPARE(check[0][2].toBool(), true);
    QVERIFY(g.cells()->cell(2, 0).checked);
    QCOMPARE(g.model()->data(g.model()->index(2, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.cellRect(2, 0).center());
    QVERIFY(!g.cells()->cell(2, 0).checked);
    QCOMPARE(click.count(), 3);
    // A plain text cell is only a click.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.cellRect(1, 0).center());
    QCOMPARE(button.count(), 1);
    QCOMPARE(click.count(), 4);
}

void TestCellGrid::keysIgnored()
{
    CellGrid g(3, 3);
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&g, &e);
    QVERIFY(!e.isAccepted());
    g.setIgnoreKeys(false);
    QKeyEvent e2(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&g, &e2);
    QVERIFY(e2.isAccepted());
}

void TestCellGrid::styleHookAndBanding()
{
    CellGrid g(4, 1);
    g.setDefaultColors(Qt::white, Qt::black);
    g.setBanding(true, QColor(25, 25, 25), QColor(38, 38, 38));
    g.cells()->setText(1, 0, QStringLiteral("x"));
    int calls = 0;
    g.setStyleHook([&calls](int row, int, const Cell &, CellStyle &st) {
        ++calls;
        if (row == 2)
            st.background = Qt::blue;
    });
    g.resize(100, 120);
    const QImage img = g.grab().toImage();
    QVERIFY(calls > 0);
    // Rows 1 and 3 banded, row 2 recoloured by the hook.
    const QRect r1 = g.cellRect(1, 0), r2 = g.cellRect(2, 0), r3 = g.cellRect(3, 0);
    const QPoint off = g.viewport()->mapTo(&g, QPoint(0, 0));
    QCOMPARE(img.pixelColor(r1.topLeft() + off + QPoint(2, 2)), QColor(25, 25, 25));
    QCOMPARE(img.pixelColor(r2.topLeft() + off + QPoint(2, 2)), QColor(Qt::blue));
    QCOMPARE(img.pixelColor(r3.topLeft() + off + QPoint(2, 2)), QColor(25, 25, 25));
}

void TestCellGrid::barPainted()
{
    CellGrid g(2, 1);
    g.setColumnWidth(0, 100);
    g.cells()->setBar(1, 0, CellBar{0.25f, QColor(0x80, 0, 0), Qt::black, BarSide::FromRight, false});
    g.resize(140, 80);
    const QImage img = g.grab().toImage();
    const QRect r = g.cellRect(1, 0).translated(g.viewport()->mapTo(&g, QPoint(0, 0)));
    const int y = r.center().y();
    QCOMPARE(img.pixelColor(r.right() - 3, y), QColor(0x80, 0, 0));
    QCOMPARE(img.pixelColor(r.left() + 3, y), QColor(Qt::black));
    QCOMPARE(img.pixelColor(r.left() + r.width() / 2, y), QColor(Qt::black));
}

void TestCellGrid::fitColumns()
{
    CellGrid g(3, 2);
    g.setColumnWidth(0, 10);
    g.setColumnWidth(1, 10);
    g.cells()->setText(1, 0, QStringLiteral("a much longer text here"));
    g.fitColumnsToContent({0});
    QVERIFY(g.columnWidth(0) > QFontMetrics(g.font()).horizontalAdvance(QStringLiteral("a much longer text")));
    QCOMPARE(g.columnWidth(1), 10);
}

void TestCellGrid::invalidAddressesIgnored()
{
    CellModel m(2, 2);
    m.setText(5, 5, QStringLiteral("x"));
    m.setText(-1, 0, QStringLiteral("x"));
    QCOMPARE(m.text(5, 5), QString());
    QCOMPARE(m.cell(-1, -1).text, QString());
    QVERIFY(!m.data(m.index(7, 7), Qt::DisplayRole).isValid());
}

// A model that has columns but no rows yet must answer its header without a cell to read: a
// view asks while setSize() adds the columns before the rows.
void TestCellGrid::columnsBeforeRows()
{
    CellModel bare(0, 3);
    QVERIFY(!bare.headerData(0, Qt::Horizontal, Qt::DisplayRole).isValid());
    QVERIFY(!bare.headerData(2, Qt::Horizontal, Qt::TextAlignmentRole).isValid());

    CellModel m;
    QTableView view;
    view.setModel(&m);
    view.resize(300, 100);
    view.show();
    m.setSize(2, 4);
    QCOMPARE(m.rows(), 2);
    QCOMPARE(m.columns(), 4);
    m.setText(0, 3, QStringLiteral("名稱"));
    QCOMPARE(m.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("名稱"));
    // Back to no rows: the header goes blank again.
    m.setRowCount(0);
    QVERIFY(!m.headerData(3, Qt::Horizontal, Qt::DisplayRole).isValid());
    view.grab();
}

QTEST_MAIN(TestCellGrid)
#include "tst_cellgrid.moc"
