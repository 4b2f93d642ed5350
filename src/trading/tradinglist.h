#pragma once

#include "protocol/recordstore.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class CellGrid;
class QDialog;
class QTimer;
class TradingContext;

// Common part of the three list frames: the grid with its header, the selected row drawn with a
// line along its top and bottom edges, the colour scheme and the font size.
class TradingList : public QWidget
{
    Q_OBJECT
public:
    TradingList(TradingContext *ctx, const QStringList &headers, QWidget *parent = nullptr);

    CellGrid *grid() const { return m_grid; }
    int selectedRow() const { return m_selected; }
    void setSelectedRow(int row);
    // Rows below the header that hold a record (an empty list keeps one blank row).
    int recordRows() const { return m_recordRows; }
    // Text of a cell (tests, the host).
    QString cellText(int row, int col) const;
    // Column 0 ticks.
    void tickAll(bool on);
    QList<int> tickedRows() const;
    void setFontPoints(int points);
    void applyScheme();
    // A stop-point dialog opened from this list follows the quotes while it is open.
    void forwardQuote(const QByteArray &quote);

signals:
    void clicked();

protected:
    // Header and one empty row.
    void clearToHeader();
    int appendRow();
    void closeOpenDialog();
    // Column 0 becomes a tick box when on; keepTick keeps a tick the row already had.
    void setTickCell(int row, bool on, bool keepTick);
    // A black-captioned button when on, an empty text cell otherwise.
    void setButtonCell(int row, int col, bool on, const QString &caption);
    // Index in orders of the order whose number stands in column col of row; -1 when none.
    int indexOfOrderInRow(const Store<OrderRecord> *orders, int row, int col) const;
    // Before a row button acts: connected, an order in the row, its market open and the balance
    // sufficient. Gives the order's index in orders, or -1 after showing why not.
    int actionableOrder(const Store<OrderRecord> *orders, int row, int col);
    virtual QList<int> fitColumns() const = 0;
    void fitIfRecords();

    TradingContext *m_ctx;
    CellGrid *m_grid;
    QStringList m_headers;
    int m_selected = -1;
    int m_recordRows = 0;
    int m_points = 10;
    QPointer<QDialog> m_dialog;
};
