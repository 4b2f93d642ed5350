#pragma once

#include "protocol/recordstore.h"
#include "trading/tradinglist.h"

#include <QByteArray>

#include <functional>

// "未平倉": open positions with their floating profit, "平" and "損利" per row.
class OpenPositionList : public TradingList
{
    Q_OBJECT
public:
    enum Column {
        ColCheck = 0, ColClose, ColStops, ColOrderNo, ColName, ColPoints, ColProfit, ColQty, ColFill, ColStopLoss,
        ColStopProfit, ColSide, ColFee, ColDays, ColStatus, ColumnCount
    };

    explicit OpenPositionList(TradingContext *ctx, QWidget *parent = nullptr);

    void setPositions(const Store<OrderRecord> *positions);
    void refill();
    void setOpenProductsOnly(bool on);
    bool openProductsOnly() const { return m_openOnly; }
    void tickAllPositions(bool on) { tickAll(on); }
    void setPositionFontSize(int points) { setFontPoints(points); }
    void setPositionColours() { applyScheme(); refill(); }
    void closeTickedPositions();
    void closePosition(int positionKey);
    // One repricing step for a quote; returns the fee adjustment A.
    double repricePositions(const QuoteRecord &quote);
    void noteQuote(const QByteArray &quote);
    QByteArray lastQuote() const { return m_lastQuote; }
    bool isClosePending(int positionKey) const;
    void fillHoldTotals();
    void refreshPositionButtons();
    int longCount() const;
    int shortCount() const;
    bool hasPositions() const { return m_positions && !m_positions->isEmpty(); }
    // Rows of an order number, from the last row up.
    QList<int> rowsOfOrder(int orderNo) const;
    void clickRowButton(int row, int col);

    std::function<void(int key, const QString &productId, int minProfit, int minLoss)> openStops;

protected:
    QList<int> fitColumns() const override;

private:
    QTimer *m_buttonStateTimer;
    int indexOfRow(int row) const;
    void setControls(int row, bool on, bool keepTick);

    const Store<OrderRecord> *m_positions = nullptr;
    bool m_openOnly = false;
    QByteArray m_lastQuote;
};
