#pragma once

#include "market/marketcallbacks.h"

#include <QPointer>
#include <QString>

class QIODevice;
class TechnicalChartView;
class MainWindow;
class IntradayChartView;
class TradingHost;
class ChartWindows;

// What the quote board asks of the rest of the main window, answered by the trading host
// (order bar, lists, statistics, account figures), the charts and the main window (channel,
// pop-ups, splitter). Without charts their calls do nothing.
class MainWindowMarketCallbacks : public MarketCallbacks
{
public:
    MainWindowMarketCallbacks(MainWindow &main, TradingHost &trading);
    void setCharts(IntradayChartView *intraday, TechnicalChartView *technical);
    IntradayChartView *intradayChart() const;
    TechnicalChartView *technicalChart() const;

    // --- lists
    void resetProductFilters() override;
    void addProductFilter(const QString &shortName, const QString &classCode) override;
    void applyListFontSize(int points) override;
    void requestTradingLists() override;

    // --- statistics
    void resizeProductStatistics(int products) override;
    void initProductStatistics(int index, const QString &productId) override;
    void setStatisticsProduct(const QString &productId) override;

    // --- order entry
    void setupOrderBars(const QString &classCode, const QString &productId) override;
    void refillOrderProductBox() override;
    bool productLocked() const override;
    void selectOrderProduct(const QString &productName) override;
    QString orderProductId() const override;
    void setOrderQuantity(int quantity) override;
    void setLimitPrice(int32_t price) override;
    void clearStopPoints() override;

    void sendTradingPacket(const QByteArray &packet) override;

    // --- minute chart
    void clearMinuteChart() override;
    void setMinuteChartProduct(const QString &productId) override;
    QString minuteChartProduct() const override;
    void requestMinuteData(const QString &productId, double tradingDate) override;
    void rebuildMinuteChart(const QString &productId) override;
    void addMinuteTick(double minuteTime, int32_t price, int32_t volume) override;

    // --- combined chart
    void selectChartProduct(const QString &productId) override;
    void mergeKLineTick(const QuoteRecord &q) override;

    // --- positions and account
    bool tradingStopped() const override;
    void repricePositions(const QuoteRecord &q) override;

    // --- main window
    bool minuteTabShown() const override;
    // --- the separate chart windows
    void setChartWindows(ChartWindows *windows) { m_windows = windows; }
    bool minuteWindowOpen() const override;
    void showInMinuteWindow(const QString &productId) override;
    bool candleWindowOpen() const override;
    void showInCandleWindow(const QString &productId) override;
    bool compactMode() const override;
    void showPopup(const QString &text) override;
    void resetBoardSplitter() override;

    // --- chart replies and the main window's tabs
    QString technicalChartProduct() const;
    void intradayDataComplete(double serverDateTime);
    void kBarsComplete();
    void productListChanged();
    // The lower half switched to a chart tab: the chart follows the current product.
    void chartTabShown(bool intradayTab, const QString &productId);
    void relayoutCharts();

private:
    QIODevice *tradingChannel() const;

    MainWindow &m_main;
    TradingHost &m_trading;
    QPointer<IntradayChartView> m_intradayChart;
    QPointer<TechnicalChartView> m_technicalChart;
    ChartWindows *m_windows = nullptr;
    // The product whose minute reply the chart shows; live points of others are not drawn.
    QString m_intradayProduct;
};
