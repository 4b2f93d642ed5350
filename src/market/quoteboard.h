#pragma once

// The quote board: the full board grid and the one-row strip of the selected product (shown
// in compact mode), the row index list, the selection, the close-at-close column and the
// position column. All members run on the UI thread.

#include "market/boardlogic.h"
#include "market/boardrows.h"
#include "market/lastpriceflash.h"
#include "market/tickpipeline.h"
#include "ui/colourscheme.h"
#include "market/currentselection.h"
#include "protocol/recordstore.h"

#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class CellGrid;
struct Cell;
struct CellStyle;
class MarketCallbacks;
class QFrame;
class QTimer;
class TickListView;
class OrderBookView;

// Plain quote values of a record, for the board's texts.
QuoteValues quoteValuesOf(const QuoteRecord &q);

// The two images of the close-at-close column: 0 off, 1 on.
QVector<QPixmap> closeAtCloseImages(int size = 16);

class QuoteBoard : public QWidget
{
    Q_OBJECT
public:
    // stores and callbacks must outlive the board; callbacks may be null (no other views yet).
    QuoteBoard(ProtocolStores &stores, MarketCallbacks *callbacks, QWidget *parent = nullptr);
    ~QuoteBoard() override;

    void setCallbacks(MarketCallbacks *callbacks) { m_callbacks = callbacks; }
    void setViews(OrderBookView *book, TickListView *ticks)
    {
        m_book = book;
        m_ticks = ticks;
    }

    CellGrid *boardGrid() const { return m_boardGrid; }
    CellGrid *stripGrid() const { return m_stripGrid; }

    const CurrentSelection &selection() const { return m_sel; }
    // The order entry writes the selection itself when its product box picks a product, then
    // calls followOrderBoxSelection().
    CurrentSelection &mutableSelection() { return m_sel; }
    const BoardRowIndex &rowIndex() const { return m_rows; }

    // Custom product list: class codes to show (empty = every product).
    void setCustomProducts(const QStringList &classCodes);
    const QStringList &customProducts() const { return m_custom; }

    // Colour scheme (BackGroundColor): recolours both grids.
    void setColourScheme(ColourScheme s);
    ColourScheme colourScheme() const { return m_scheme; }
    // SelFontSize (1..4) used after a snapshot and by showStrip.
    void setFontSizeSetting(int s) { m_fontSetting = s; }

    // --- operations
    bool buildBoard();
    void applyQuoteSnapshot();
    void updateQuoteRow(const QuoteRecord &q, int row, int productNo);
    int findBoardRow(const QString &productId) const;
    // breakTest for a product at a trade time: 1 in a break, 0 trading, 255 unknown product or periods.
    int breakState(const QString &productId, double tradeTime) const;
    void selectBoardRow(int col, int row);
    void selectStripCell(int col, int row);
    void copyRowToStrip(int row);
    void showFullBoard();
    void showStrip();
    void refreshCloseAtCloseColumn(const QString &classCode, int value);
    void toggleCloseAtClose(const QString &classCode, int value);
    void fillPositionColumn();
    void applyBoardFontSize(int setting, bool autoFit);
    // The order bar's product box picked a product and already wrote the selection: the
    // information bar, charts, tick list, book and strip follow it, and its board row is underlined.
    void followOrderBoxSelection();
    // Selection cleared, both grids emptied to the header and one empty row, tick list and book
    // reset, the lists' product filters emptied.
    void clearBoard();
    // Reply 5009 (already decoded): pop-ups and the column.
    void showCloseAtCloseReply(const QString &classCode, int32_t code, const QString &text);

    // The board row of a product as the workers and dispatch use it: findBoardRow, with -2
    // mapped to the master position; -1 when the product has no row. Counts from 0 (row + 1 is
    // the grid row).
    int boardRowOf(const QString &productId) const;
    // Master index of the product shown in grid row (>= 1); -1 when none.
    int masterIndexOfRow(int row) const;
    bool stripVisible() const;
    // Grid row and master position of a product, for any thread: answered from a table rebuilt
    // with the board (row -1 when the product has no row).
    BoardPlace boardPlaceOf(const QString &productId) const;
    QString stripProduct() const { return m_stripProduct; }
    // Height the full board asks for (showFullBoard).
    int fullBoardHeight() const;

    // Clock of the last-price flash (milliseconds); tests set a fake one.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    // Puts out the flashes that have ended (the flash timer calls it).
    void expireFlashes();

signals:
    // The selection changed (new product picked or snapshot applied).
    void selectionChanged();
    // The board wants this height (full board or strip).
    void heightRequested(int px);

private:
    void setupGrid(CellGrid *g, bool strip);
    void resetGrid(CellGrid *g);
    void writeHeaders(CellGrid *g);
    void applySchemeTo(CellGrid *g, bool strip);
    void showSelection(MarketCallbacks &callbacks, const QString &name);
    void followProduct(const QString &productId, const QString &name, int32_t reference, const QuoteRecord *q);
    int masterIndexOf(const QString &productId) const;
    int quoteIndexOf(const QString &productId) const;
    int rowCount() const;
    void ensureRowArrays(int rows);
    void paintHook(bool strip, int row, int col, const Cell &cell, CellStyle &st);

    void rebuildRowMap();

    ProtocolStores &m_stores;
    MarketCallbacks *m_callbacks;
    OrderBookView *m_book = nullptr;
    TickListView *m_ticks = nullptr;

    QFrame *m_boardPanel;
    QFrame *m_stripPanel;
    CellGrid *m_boardGrid;
    CellGrid *m_stripGrid;

    CurrentSelection m_sel;
    BoardRowIndex m_rows;
    QStringList m_custom;
    ColourScheme m_scheme = ColourScheme::Dark;
    int m_fontSetting = 1;
    QString m_stripProduct;
    int m_stripRow = -1;

    // Indexed by board row: latest quote written.
    std::vector<QuoteCopy> m_latest;
    LastPriceFlash m_flash;  // keyed by board row
    QTimer *m_flashTimer;
    std::function<qint64()> m_clock;

    mutable QMutex m_mapMutex;
    QHash<QString, BoardPlace> m_placeMap;
};
