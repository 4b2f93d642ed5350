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

    void SetPositions(const Store<OrderRecord> *positions);
    void refill();
    void SetOpenProductsOnly(bool on);
    bool openProductsOnly() const { return m_openOnly; }
    void TickAllPositions(bool on) { tickAll(on); }
    void SetPositionFontSize(int points) { setFontPoints(points); }
    void SetPositionColours() { applyScheme(); refill(); }
    void CloseTickedPositions();
    void ClosePosition(int positionKey);
    // One repricing step for a quote; returns the fee adjustment A.
    double RepricePositions(const QuoteRecord &quote);
    void NoteQuote(const QByteArray &quote);
    QByteArray lastQuote() const { return m_lastQuote; }
    bool IsClosePending(int positionKey) const;
    void FillHoldTotals();
    void RefreshPositionButtons();
    int longCount() const;
    int shortCount() const;
    bool hasPositions() const { return m_positions && !m_positions->isEmpty(); }
    // Rows of an order number, from the last row up.
    QList<int> rowsOfOrder(int orderNo) const;
    void rowButton(int row, int col);
    QTimer *CheckBtnStateTime;

    std::function<void(int key, const QString &productId, int minProfit, int minLoss)> openStops;

protected:
    QList<int> fitColumns() const override;

private:
    int indexOfRow(int row) const;
    void setControls(int row, bool on, bool keepTick);

    const Store<OrderRecord> *m_positions = nullptr;
    bool m_openOnly = false;
    QByteArray m_lastQuote;
};
