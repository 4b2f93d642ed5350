#pragma once

// The grid of the history dialogs: black with white text, banded rows, a click selects a row
// and the selected row is outlined above and below in aqua.

#include "ui/cellgrid.h"

class HistoryGrid : public CellGrid
{
    Q_OBJECT
public:
    explicit HistoryGrid(QWidget *parent = nullptr);

    int selectedRow() const { return m_selected; }
    void setSelectedRow(int row);

signals:
    void rowSelected(int row);

private:
    int m_selected = -1;
};
