#pragma once

// What the market views ask of the rest of the main window: order entry, the order and position
// lists, the per-product statistics, the charts, the trading channel and the pop-ups.
// Every call has a harmless default so that the market views run (and are tested) before or
// without those parts; the main window overrides what it has.

#include "protocol/records.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class MarketCallbacks
{
public:
    virtual ~MarketCallbacks() = default;

    // --- order and position lists: the two product-name filter boxes
    // Empty both boxes, put "所有單" as item 0 and select it.
    virtual void resetProductFilters() {}
    // Append a short product name to both boxes when missing (class code remembered for the item).
    virtual void addProductFilter(const QString &shortName, const QString &classCode) { (void)shortName; (void)classCode; }
    // Font size of the four lists and the news list, in points.
    virtual void applyListFontSize(int points) { (void)points; }
    // "USERTXDATA" on the trading channel (refresh of the order and position lists).
    virtual void requestTradingLists() {}

    // --- per-product statistics
    virtual void resizeProductStatistics(int products) { (void)products; }
    virtual void initProductStatistics(int index, const QString &productId) { (void)index; (void)productId; }
    virtual void setStatisticsProduct(const QString &productId) { (void)productId; }

    // --- order entry
    virtual void setupOrderBars(const QString &classCode, const QString &productId) { (void)classCode; (void)productId; }
    virtual void refillOrderProductBox() {}
    virtual bool productLocked() const { return false; }
    // Select the product's name in the order bar's product box and copy the box text to the speed bar.
    virtual void selectOrderProduct(const QString &productName) { (void)productName; }
    // Identifier of the product the order bar's product box shows (empty = none).
    virtual QString orderProductId() const { return {}; }
    virtual void setOrderQuantity(int quantity) { (void)quantity; }
    virtual void setLimitPrice(int32_t price) { (void)price; }
    // Stop-profit and stop-loss fields to 0.
    virtual void clearStopPoints() {}

    // --- trading channel
    virtual void sendTradingPacket(const QByteArray &packet) { (void)packet; }

    // --- minute chart
    virtual void clearMinuteChart() {}  // the chart, its minute store and its product
    virtual void setMinuteChartProduct(const QString &productId) { (void)productId; }
    virtual QString minuteChartProduct() const { return {}; }
    virtual void requestMinuteData(const QString &productId, double tradingDate) { (void)productId; (void)tradingDate; }
    virtual void rebuildMinuteChart(const QString &productId) { (void)productId; }
    virtual bool minuteTabShown() const { return false; }  // lower half shows "走勢圖"
    virtual bool minuteWindowOpen() const { return false; }
    virtual void showInMinuteWindow(const QString &productId) { (void)productId; }

    // --- combined chart
    virtual bool candleWindowOpen() const { return false; }
    // Make the product the combined chart's selection and request its candlesticks.
    virtual void selectChartProduct(const QString &productId) { (void)productId; }
    virtual void showInCandleWindow(const QString &productId) { (void)productId; }

    // --- open positions and account (tick pipeline, quote refresh step)
    // Either of the account's two trading-stop flags is set.
    virtual bool tradingStopped() const { return false; }
    // Reprice the open-positions list with a quote (only called with a non-empty open-position store).
    virtual void repricePositions(const QuoteRecord &q) { (void)q; }
    // The minute chart's tick update: a minute point of its product (minute time as a day count).
    virtual void addMinuteTick(double minuteTime, int32_t price, int32_t volume) { (void)minuteTime; (void)price; (void)volume; }
    // Merge a tick of the combined chart's product into its candlesticks.
    virtual void mergeKLineTick(const QuoteRecord &q) { (void)q; }

    // --- main window
    virtual bool compactMode() const { return false; }
    virtual void showPopup(const QString &text) { (void)text; }
    // Reset the board height as a double-click on the splitter under the board does.
    virtual void resetBoardSplitter() {}
};
