#pragma once

// The grid of the history dialogs: black with white text, banded rows, a click selects a row
// and the selected row is outlined above and below in aqua. A click on a column header sorts
// the rows by that column (again: the other way round); the context menu copies the rows or
// exports them as CSV in Big5 or UTF-8.

#include "info/gridrows.h"
#include "ui/cellgrid.h"

#include <functional>

class HistoryGrid : public CellGrid
{
    Q_OBJECT
public:
    explicit HistoryGrid(QWidget *parent = nullptr);

    int selectedRow() const { return m_selected; }
    void setSelectedRow(int row);

    // Rows at the bottom that stay in place when sorting (a totals row).
    void setFooterRows(int rows) { m_footerRows = rows; }
    // After the owner refilled the cells: the last sort is applied again to the new rows.
    void contentReplaced();
    // Sorts the data rows by a column; the row a record was written to is sourceRow(row).
    void sortByColumn(int column, bool ascending);
    int sortColumn() const { return m_sortColumn; }
    bool sortAscending() const { return m_ascending; }
    int sourceRow(int row) const;
    // An owner that shows only part of its records (a page) sorts them all itself.
    void setSortHandler(std::function<void(int column, bool ascending)> handler) { m_sortHandler = std::move(handler); }

    // Header and every row that holds text, in the order shown; button cells export empty.
    QList<QStringList> rowsForExport() const;
    // An owner that shows only part of its records supplies all of them.
    void setExportSource(std::function<QList<QStringList>()> source) { m_exportSource = std::move(source); }
    bool exportCsv(const QString &path, CsvEncoding encoding) const;
    void copyRows() const;

signals:
    void rowSelected(int row);

protected:
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    void headerClicked(int column);
    void exportWithDialog(CsvEncoding encoding);

    int m_selected = -1;
    int m_footerRows = 0;
    int m_sortColumn = -1;
    bool m_ascending = true;
    QVector<int> m_sourceRows; // shown row - 1 -> row the owner wrote; empty = unsorted
    std::function<void(int, bool)> m_sortHandler;
    std::function<QList<QStringList>()> m_exportSource;
};
