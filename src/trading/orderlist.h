#pragma once

#include "protocol/recordstore.h"
#include "trading/tradinglist.h"
#include "trading/tradingrules.h"

#include <functional>

// "全部單": every order of the day, with the row buttons "刪", "改", "損利" for waiting orders.
class OrderList : public TradingList
{
    Q_OBJECT
public:
    enum Column {
        ColCheck = 0, ColDelete, ColChange, ColStops, ColOrderNo, ColName, ColSide, ColReverse, ColPrice, ColQty,
        ColFill, ColOrderTime, ColDoneTime, ColStopLoss, ColStopProfit, ColSource, ColStatus, ColumnCount
    };

    explicit OrderList(TradingContext *ctx, QWidget *parent = nullptr);

    void setOrders(const Store<OrderRecord> *orders);
    void refill();
    void setClassFilter(const QString &classCode);
    void setPendingOnly(bool on);
    bool pendingOnly() const { return m_pendingOnly; }
    void tickAllOrders(bool on) { tickAll(on); }
    void setOrderFontSize(int points) { setFontPoints(points); }
    // Colours follow the context's scheme; the rows are drawn again.
    void setOrderColours() { applyScheme(); refill(); }
    void deleteTickedOrders();
    void refreshOrderButtons();
    // Orders whose state is 0 (the tab caption counts them).
    int pendingCount() const;
    // Controls of one order record in the current market (row rules).
    OrderRowControls controlsFor(const OrderRecord &r) const;
    // A row button as if clicked.
    void clickRowButton(int row, int col);

    // Dialog openers; default: the modal dialogs.
    std::function<void(const QList<int> &keys)> openDelete;
    std::function<void(int key)> openChange;
    std::function<void(int key, const QString &productId, int minProfit, int minLoss)> openStops;

protected:
    QList<int> fitColumns() const override;

private:
    QTimer *m_buttonStateTimer;
    int keyOfRow(int row) const;
    void fillRow(int row, const OrderRecord &r);
    void setControls(int row, const OrderRowControls &c, bool keepTick);

    const Store<OrderRecord> *m_orders = nullptr;
    QString m_classFilter;
    bool m_pendingOnly = false;
};
