#pragma once

// "歷史交易明細": orders, held positions, closed positions and per-product statistics of one
// settlement day. It cannot be closed before the position reply has been shown, unless the
// trading channel is down and that reply can no longer come.

#include "info/historyfill.h"
#include "protocol/recordstore.h"

#include <QDialog>

#include <functional>

class HistoryGrid;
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

    bool closeAllowed() const { return m_closeAllowed || (m_tradingConnected && !m_tradingConnected()); }
    void setCloseAllowed(bool allowed) { m_closeAllowed = allowed; }
    void setTradingConnectedCheck(std::function<bool()> check) { m_tradingConnected = std::move(check); }
    QString filterOf(int tab) const { return tab >= 0 && tab < 3 ? m_filters[tab] : QString(); }
    const QVector<StatGroup> &groups() const { return m_groups; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QLabel *m_yesterdayBalanceLabel = nullptr;
    QLabel *m_todayProfitLabel = nullptr;
    QLabel *m_balanceLabel = nullptr;
    QLabel *m_holdDeductionLabel = nullptr;
    QPushButton *m_closeButton = nullptr;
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

    const Store<ProductMasterRecord> *m_master = nullptr;
    const Store<OrderRecord> *m_orders = nullptr;
    const Store<HistoryTradeRecord> *m_positions = nullptr;
    QString m_filters[3];
    QVector<ProductFilterEntry> m_entries;
    QVector<StatGroup> m_groups;
    bool m_closeAllowed = false;
    std::function<bool()> m_tradingConnected;
};
