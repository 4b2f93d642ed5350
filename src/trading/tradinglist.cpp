#include "trading/tradinglist.h"

#include "trading/stoppointsdialog.h"
#include "trading/tradingcontext.h"
#include "ui/cellgrid.h"

#include <QDialog>
#include <QVBoxLayout>

TradingList::TradingList(TradingContext *ctx, const QStringList &headers, QWidget *parent)
    : QWidget(parent), m_ctx(ctx), m_headers(headers)
{
    m_grid = new CellGrid(this);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(m_grid);
    m_grid->setStyleHook([this](int row, int, const Cell &, CellStyle &style) {
        if (row > 0 && row == m_selected) {
            const QColor c = m_ctx->colours().selectedLine;
            style.borders.top = c;
            style.borders.bottom = c;
        }
    });
    connect(m_grid, &CellGrid::cellClicked, this, [this](int row, int) {
        setSelectedRow(row);
        emit clicked();
    });
    clearToHeader();
    applyScheme();
}

void TradingList::setSelectedRow(int row)
{
    m_selected = row;
    m_grid->viewport()->update();
}

QString TradingList::cellText(int row, int col) const
{
    return m_grid->cells()->text(row, col);
}

void TradingList::clearToHeader()
{
    resetGridModel(m_grid->cells(), 2, m_headers);
    m_recordRows = 0;
    m_selected = -1;
}

int TradingList::appendRow()
{
    CellModel *m = m_grid->cells();
    ++m_recordRows;
    if (m->rows() <= m_recordRows)
        m->setRowCount(m_recordRows + 1);
    return m_recordRows;
}

void TradingList::setTickCell(int row, bool on, bool keepTick)
{
    CellModel *m = m_grid->cells();
    Cell check = m->cell(row, 0);
    const bool wasTicked = check.kind == CellKind::CheckBox && check.checked;
    check.kind = on ? CellKind::CheckBox : CellKind::Text;
    check.checked = on && keepTick && wasTicked;
    check.alignment = Qt::AlignCenter;
    m->setCell(row, 0, check);
}

void TradingList::setButtonCell(int row, int col, bool on, const QString &caption)
{
    CellModel *m = m_grid->cells();
    Cell cell = m->cell(row, col);
    cell.kind = on ? CellKind::Button : CellKind::Text;
    cell.text = on ? caption : QString();
    cell.alignment = Qt::AlignCenter;
    cell.foreground = QColor(Qt::black);
    m->setCell(row, col, cell);
}

int TradingList::indexOfOrderInRow(const Store<OrderRecord> *orders, int row, int col) const
{
    bool ok = false;
    const int orderNo = cellText(row, col).toInt(&ok);
    if (!ok || !orders)
        return -1;
    for (int i = 0; i < orders->count(); ++i)
        if (orders->at(i).orderNumber() == orderNo)
            return i;
    return -1;
}

int TradingList::actionableOrder(const Store<OrderRecord> *orders, int row, int col)
{
    if (!m_ctx->connected()) {
        m_ctx->showBox(QStringLiteral("尚未連線!!"));
        return -1;
    }
    const int i = indexOfOrderInRow(orders, row, col);
    if (i < 0)
        return -1;
    const QuoteRecord q = m_ctx->quoteOf(orders->at(i).productId().trimmed());
    if (q.isNull() || q.marketState() != 0) {
        m_ctx->showBox(QStringLiteral("非交易時間!!"));
        return -1;
    }
    if (m_ctx->figures.insufficientBalance()) {
        m_ctx->showBox(QStringLiteral("餘額不足!!"));
        return -1;
    }
    return i;
}

void TradingList::tickAll(bool on)
{
    CellModel *m = m_grid->cells();
    RowUpdate batch(m);
    for (int r = 1; r <= m_recordRows; ++r)
        if (m->cell(r, 0).kind == CellKind::CheckBox)
            m->setChecked(r, 0, on);
}

QList<int> TradingList::tickedRows() const
{
    QList<int> rows;
    const CellModel *m = m_grid->cells();
    for (int r = 1; r <= m_recordRows; ++r)
        if (m->cell(r, 0).kind == CellKind::CheckBox && m->cell(r, 0).checked)
            rows.append(r);
    return rows;
}

void TradingList::setFontPoints(int points)
{
    m_points = points;
    m_grid->setGridPointSize(points);
    fitIfRecords();
}

void TradingList::fitIfRecords()
{
    if (m_recordRows > 0) {
        const QList<int> cols = fitColumns();
        m_grid->fitColumnsToContent(QVector<int>(cols.begin(), cols.end()));
    }
}

void TradingList::applyScheme()
{
    const BoardColours &c = m_ctx->colours();
    const bool dark = m_ctx->scheme == ColourScheme::Dark;
    m_grid->setDefaultColors(c.name, c.gridBackground);
    m_grid->setGridLineColor(c.gridLines);
    m_grid->setHeaderColors(dark ? QColor(Qt::white) : QColor(Qt::black), c.headerFrom, c.headerTo);
    m_grid->setBanding(dark);
    m_grid->viewport()->update();
}

void TradingList::closeOpenDialog()
{
    if (m_dialog)
        m_dialog->reject();
}

void TradingList::forwardQuote(const QByteArray &quote)
{
    if (auto *stops = qobject_cast<StopPointsDialog *>(m_dialog.data()))
        stops->updateQuote(quote);
}
