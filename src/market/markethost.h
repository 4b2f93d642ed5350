#pragma once

// The market subsystem as the main window holds it.
//
// Construct with the main window's stores and its MarketCallbacks implementation (may be null at
// first; setCallbacks later). The host creates, and owns until they are re-parented, the widgets:
//   infoBar()   -> the bar above the quote board
//   board()     -> the quote board (full board and strip) in the top half; follow
//                  board()->heightRequested(int) to size its splitter pane
//   book()      -> the five-level book, right panel of the "走勢圖" tab
//   tickList()  -> the tick list, right-hand column
//
// Forward to it:
//   connection manager: quoteLoginSent() (startTickWorkers) once message 1002 went out;
//                       quoteChannelClosed() (stopTickWorkers) when the quote socket reaches the
//                       closed state; clearTickQueues(), clearMarketViews()
//   order entry:        writes *writableSelection() when its product box picks a product, then
//                       productChosenInOrderBar()
//   QuoteEvents:        tickListProduct(); quoteSnapshotComplete() (6002); classParamsReceived()
//                       (5006); the 9000 server date through setServerDate()
//   TradingEvents:      closeAtCloseChanged() / closeAtCloseFailed() (5009); after each
//                       open-position list: board()->fillPositionColumn() (UI thread)
//   preferences:        applyColourScheme(), applyFontSize(), reloadCustomProducts()
// The selection is selection(); selectionChanged() tells of a new product.

#include "market/currentselection.h"
#include "market/tickpipeline.h"
#include "protocol/recordstore.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class MarketCallbacks;
class ProductInfoBar;
class QuoteBoard;
class TickListView;
class OrderBookView;

class MarketHost : public QObject, public TickPipelineClient
{
    Q_OBJECT
public:
    MarketHost(ProtocolStores &stores, MarketCallbacks *callbacks, QObject *parent = nullptr);
    ~MarketHost() override;

    void setCallbacks(MarketCallbacks *callbacks);

    QuoteBoard *board() const { return m_board; }
    OrderBookView *book() const { return m_book; }
    TickListView *tickList() const { return m_ticks; }
    ProductInfoBar *infoBar() const { return m_info; }
    TickPipeline *pipeline() const { return m_pipeline; }
    const CurrentSelection &selection() const;
    // For the order entry, which writes the selection when its product box picks a product and
    // then calls productChosenInOrderBar().
    CurrentSelection *writableSelection();
    void productChosenInOrderBar();

    // --- connection manager hooks (SessionHooks names beside them)
    void quoteLoginSent();       // = startTickWorkers
    void quoteChannelClosed();   // = stopTickWorkers (also empties both queues)
    void startTickWorkers() { quoteLoginSent(); }
    void stopTickWorkers() { quoteChannelClosed(); }
    void clearTickQueues();
    // Selection, board, book, tick list and the lists' product filters cleared.
    void clearMarketViews();

    // --- dispatcher reactions
    QString tickListProduct() const;
    void quoteSnapshotComplete();
    void classParamsReceived();
    void closeAtCloseChanged(const QString &classCode, int32_t code, const QString &text);
    void closeAtCloseFailed(const QString &message);
    void setServerDate(double dayCount) { m_serverDate = dayCount; }

    // --- preferences
    void applyColourScheme(int scheme);
    void applyFontSize(int setting, bool autoFit);
    // New custom product list: stored, board rebuilt from the quote store, full board shown.
    void reloadCustomProducts(const QStringList &classCodes);
    // Set the list without rebuilding (start-up, before the first snapshot).
    void setCustomProducts(const QStringList &classCodes);

    void showProductInfo();

    // --- TickPipelineClient
    BoardPlace boardPlaceOf(const QString &productId) const override;
    void quoteRefreshStep(const QuoteRecord &q, int row, int productNo) override;
    void tickDetailStep(const QuoteRecord &q) override;
    void kLineStep(const QuoteRecord &q) override;

    // The minute a trade time falls in (day count cut to whole minutes).
    static double minuteOf(double tradeTime);

signals:
    void selectionChanged();

private:
    MarketCallbacks &callbacks() const;

    ProtocolStores &m_stores;
    MarketCallbacks *m_callbacks;
    QPointer<QuoteBoard> m_board;
    QPointer<OrderBookView> m_book;
    QPointer<TickListView> m_ticks;
    QPointer<ProductInfoBar> m_info;
    TickPipeline *m_pipeline;
    double m_serverDate = 0.0;
};
