#pragma once

// "歷史交易明細": orders, held positions, closed positions and per-product statistics of one
// settlement day. It can always be closed; when the replies do not come in time it says so and
// drops them if they come later.

#include "info/historyfill.h"
#include "protocol/recordstore.h"

#include <QDialog>

class HistoryGrid;
class QueryTimeout;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;

class SettlementDetailsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SettlementDetailsDialog(QWidget *parent = nullptr);

    void setDaySummary(qint32 yesterdayBalance, qint32 todayProfit, qint32 holdDeduction, qint32 balance);
    void setProductMaster(const Store<ProductMasterRecord> *master);
    void showHistoryOrders(const Store<OrderRecord> *orders);
    void showHistoryPositions(const Store<HistoryTradeRecord> *positions);

    // The details of another day were asked for: the tabs empty and the wait for the order and
    // position replies starts.
    void beginRequest();
    void setReplyTimeout(int ms);
    bool waitingForReplies() const;
    QString statusText() const;
    QString filterOf(int tab) const { return tab >= 0 && tab < 3 ? m_filters[tab] : QString(); }
    const QVector<StatGroup> &groups() const { return m_groups; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    QLabel *m_yesterdayBalanceLabel = nullptr;
    QLabel *m_todayProfitLabel = nullptr;
    QLabel *m_balanceLabel = nullptr;
    QLabel *m_holdDeductionLabel = nullptr;
    QPushButton *m_closeButton = nullptr;
    QLabel *m_statusLabel = nullptr;
    QTabWidget *m_tabs = nullptr;
    QComboBox *m_ordersProductFilter = nullptr;
    QComboBox *m_heldProductFilter = nullptr;
    QComboBox *m_closedProductFilter = nullptr;
    HistoryGrid *m_ordersGrid = nullptr;
    HistoryGrid *m_heldGrid = nullptr;
    HistoryGrid *m_closedGrid = nullptr;
    HistoryGrid *m_statisticsGrid = nullptr;
    void fillProductCombos();
    void chooseProduct(int tab, int entry);
    void refillTab(int tab);
    void clearTabs();
    void showTimedOut();

    const Store<ProductMasterRecord> *m_master = nullptr;
    const Store<OrderRecord> *m_orders = nullptr;
    const Store<HistoryTradeRecord> *m_positions = nullptr;
    QString m_filters[3];
    QVector<ProductFilterEntry> m_entries;
    QVector<StatGroup> m_groups;
    QueryTimeout *m_timeout;
};
