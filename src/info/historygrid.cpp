#include "info/historygrid.h"

#include "info/historyfill.h"
#include "ui/messagebox.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QSaveFile>

HistoryGrid::HistoryGrid(QWidget *parent) : CellGrid(parent)
{
    setDefaultColors(HistoryColours::White, HistoryColours::Black);
    setBanding(true, QColor(38, 38, 38), QColor(25, 25, 25));
    setGridLineColor(HistoryColours::Black);
    setShowGrid(false);
    setStyleHook([this](int row, int, const Cell &, CellStyle &style) {
        if (row > 0 && row == m_selected) {
            style.borders.top = HistoryColours::Aqua;
            style.borders.bottom = HistoryColours::Aqua;
        }
    });
    connect(this, &CellGrid::cellClicked, this, [this](int row, int) {
        if (row > 0)
            setSelectedRow(row);
    });
    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &HistoryGrid::headerClicked);
}

void HistoryGrid::setSelectedRow(int row)
{
    if (row == m_selected)
        return;
    m_selected = row;
    viewport()->update();
    emit rowSelected(row);
}

void HistoryGrid::headerClicked(int column)
{
    const bool ascending = column == m_sortColumn ? !m_ascending : true;
    if (m_sortHandler) {
        m_sortColumn = column;
        m_ascending = ascending;
        horizontalHeader()->setSortIndicatorShown(true);
        horizontalHeader()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        m_sortHandler(column, ascending);
        return;
    }
    sortByColumn(column, ascending);
}

void HistoryGrid::contentReplaced()
{
    m_sourceRows.clear();
    if (m_sortColumn >= 0 && !m_sortHandler)
        sortByColumn(m_sortColumn, m_ascending);
}

int HistoryGrid::sourceRow(int row) const
{
    if (row < 1 || row > m_sourceRows.size())
        return row;
    return m_sourceRows[row - 1];
}

void HistoryGrid::sortByColumn(int column, bool ascending)
{
    CellModel *m = cells();
    if (!m || column < 0 || column >= m->columns())
        return;
    // Data rows: below the header, above the footer, up to the last row that holds text.
    int last = m->rows() - 1 - m_footerRows;
    const auto rowEmpty = [m](int r) {
        for (int c = 0; c < m->columns(); ++c)
            if (!m->text(r, c).trimmed().isEmpty())
                return false;
        return true;
    };
    while (last >= 1 && rowEmpty(last))
        --last;
    m_sortColumn = column;
    m_ascending = ascending;
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    if (last < 2)
        return;
    QStringList keys;
    for (int r = 1; r <= last; ++r)
        keys << m->text(r, column);
    const QVector<int> order = sortOrder(keys, ascending);
    QVector<QVector<Cell>> rows(last);
    for (int r = 1; r <= last; ++r) {
        rows[r - 1].reserve(m->columns());
        for (int c = 0; c < m->columns(); ++c)
            rows[r - 1].append(m->cell(r, c));
    }
    QVector<int> previous = m_sourceRows;
    if (previous.size() < last) {
        previous.clear();
        for (int r = 1; r <= last; ++r)
            previous.append(r);
    }
    m_sourceRows.clear();
    {
        RowUpdate batch(m);
        for (int r = 1; r <= last; ++r) {
            const int from = order[r - 1];
            for (int c = 0; c < m->columns(); ++c)
                m->setCell(r, c, rows[from][c]);
            m_sourceRows.append(previous[from]);
        }
    }
    setSelectedRow(-1);
}

QList<QStringList> HistoryGrid::rowsForExport() const
{
    if (m_exportSource)
        return m_exportSource();
    QList<QStringList> out;
    const CellModel *m = cells();
    if (!m)
        return out;
    for (int r = 0; r < m->rows(); ++r) {
        QStringList row;
        bool any = false;
        for (int c = 0; c < m->columns(); ++c) {
            const Cell &cell = m->cell(r, c);
            const QString t = cell.kind == CellKind::Button ? QString() : cell.text;
            any = any || !t.trimmed().isEmpty();
            row << t;
        }
        if (any)
            out << row;
    }
    return out;
}

bool HistoryGrid::exportCsv(const QString &path, CsvEncoding encoding) const
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = csvBytes(rowsForExport(), encoding);
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

void HistoryGrid::copyRows() const
{
    if (QClipboard *clip = QApplication::clipboard())
        clip->setText(tabText(rowsForExport()));
}

void HistoryGrid::exportWithDialog(CsvEncoding encoding)
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("匯出 CSV"), QString(),
                                                      QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    if (!exportCsv(path, encoding))
        showMessageBox(QStringLiteral("匯出失敗!"));
}

void HistoryGrid::contextMenuEvent(QContextMenuEvent *e)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("複製"), this, &HistoryGrid::copyRows);
    menu.addAction(QStringLiteral("匯出 CSV (Big5)..."), this, [this] { exportWithDialog(CsvEncoding::Big5); });
    menu.addAction(QStringLiteral("匯出 CSV (UTF-8)..."), this, [this] { exportWithDialog(CsvEncoding::Utf8); });
    menu.exec(e->globalPos());
}
