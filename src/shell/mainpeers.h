#pragma once

#include "market/marketpeers.h"

#include <QPointer>
#include <QString>

class QIODevice;
class TfrmMain;
class TradingHost;

// What the quote board asks of the rest of the main window, answered by the trading host
// (order bar, lists, statistics, account figures) and the main window (channel, pop-ups,
// splitter). The charts answer once they are placed; until then their calls do nothing.
class MainPeers : public MarketPeers
{
public:
    MainPeers(TfrmMain &main, TradingHost &trading);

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
    void clearStopFields() override;

    void sendTradingPacket(const QByteArray &packet) override;

    // --- positions and account
    bool tradingStopped() const override;
    void repricePositions(const QuoteRecord &q) override;

    // --- main window
    bool minuteTabShown() const override;
    bool compactMode() const override;
    void showPopup(const QString &text) override;
    void resetBoardSplitter() override;

    // --- charts (not placed yet: empty answers)
    QString combinedChartProduct() const { return {}; }
    void minuteDataComplete() {}
    void kBarsComplete() {}

private:
    QIODevice *tradingChannel() const;

    TfrmMain &m_main;
    TradingHost &m_trading;
};
