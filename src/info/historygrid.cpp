#include "info/historygrid.h"

#include "info/historyfill.h"

#include <QHeaderView>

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
}

void HistoryGrid::setSelectedRow(int row)
{
    if (row == m_selected)
        return;
    m_selected = row;
    viewport()->update();
    emit rowSelected(row);
}
