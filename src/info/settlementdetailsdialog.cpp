#include "info/settlementdetailsdialog.h"

#include "info/historygrid.h"
#include "info/querytimeout.h"

#include <algorithm>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QLabel *summaryLabel(QWidget *parent, QHBoxLayout *lay, const QString &caption)
{
    lay->addWidget(new QLabel(caption, parent));
    auto *value = new QLabel(QStringLiteral("0"), parent);
    value->setMinimumWidth(80);
    QFont f = value->font();
    f.setBold(true);
    value->setFont(f);
    lay->addWidget(value);
    lay->addSpacing(16);
    return value;
}

void colourLabel(QLabel *l, const QColor &c)
{
    l->setStyleSheet(QStringLiteral("color: %1;").arg(c.name()));
}

} // namespace

SettlementDetailsDialog::SettlementDetailsDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("歷史交易明細"));
    resize(960, 540);
    auto *outer = new QVBoxLayout(this);
    // The figures are drawn on a black bar, as the grids below them.
    auto *topBar = new QWidget(this);
    topBar->setObjectName(QStringLiteral("SummaryBar"));
    topBar->setAttribute(Qt::WA_StyledBackground);
    topBar->setStyleSheet(QStringLiteral("#SummaryBar { background: black; } QLabel { color: white; }"));
    auto *top = new QHBoxLayout(topBar);
    m_yesterdayBalanceLabel = summaryLabel(topBar, top, QStringLiteral("昨日餘額"));
    m_todayProfitLabel = summaryLabel(topBar, top, QStringLiteral("今日損益"));
    m_balanceLabel = summaryLabel(topBar, top, QStringLiteral("剩餘餘額"));
    m_holdDeductionLabel = summaryLabel(topBar, top, QStringLiteral("留倉預扣"));
    m_statusLabel = new QLabel(topBar);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setStyleSheet(QStringLiteral("color: rgb(255,0,0);"));
    top->addWidget(m_statusLabel);
    top->addStretch(1);
    m_closeButton = new QPushButton(QStringLiteral("關閉"), topBar);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setAutoDefault(false);
    m_closeButton->setStyleSheet(QStringLiteral("color: black;"));
    top->addWidget(m_closeButton);
    outer->addWidget(topBar);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("detailTabs"));
    outer->addWidget(m_tabs, 1);
    QComboBox **combos[3] = {&m_ordersProductFilter, &m_heldProductFilter, &m_closedProductFilter};
    HistoryGrid **grids[4] = {&m_ordersGrid, &m_heldGrid, &m_closedGrid, &m_statisticsGrid};
    const QString titles[4] = {QStringLiteral("所有單"), QStringLiteral("在倉轉新單"), QStringLiteral("已平倉"),
                               QStringLiteral("統計")};
    for (int t = 0; t < 4; ++t) {
        auto *page = new QWidget(m_tabs);
        auto *lay = new QVBoxLayout(page);
        lay->setContentsMargins(2, 2, 2, 2);
        if (t < 3) {
            auto *row = new QHBoxLayout;
            row->addWidget(new QLabel(QStringLiteral("商品名稱"), page));
            auto *combo = new QComboBox(page);
            combo->setMinimumWidth(120);
            row->addWidget(combo);
            row->addStretch(1);
            lay->addLayout(row);
            *combos[t] = combo;
            connect(combo, &QComboBox::activated, this, [this, t](int entry) { chooseProduct(t, entry); });
        }
        auto *grid = new HistoryGrid(page);
        lay->addWidget(grid, 1);
        *grids[t] = grid;
        m_tabs->addTab(page, titles[t]);
    }
    m_ordersGrid->setObjectName(QStringLiteral("ordersGrid"));
    m_heldGrid->setObjectName(QStringLiteral("heldPositionsGrid"));
    m_closedGrid->setObjectName(QStringLiteral("closedPositionsGrid"));
    m_statisticsGrid->setObjectName(QStringLiteral("statisticsGrid"));
    m_ordersProductFilter->setObjectName(QStringLiteral("ordersProductFilter"));
    m_heldProductFilter->setObjectName(QStringLiteral("heldProductFilter"));
    m_closedProductFilter->setObjectName(QStringLiteral("closedProductFilter"));
    m_yesterdayBalanceLabel->setObjectName(QStringLiteral("yesterdayBalanceLabel"));
    m_todayProfitLabel->setObjectName(QStringLiteral("todayProfitLabel"));
    m_balanceLabel->setObjectName(QStringLiteral("balanceLabel"));
    m_holdDeductionLabel->setObjectName(QStringLiteral("holdDeductionLabel"));

    colourLabel(m_balanceLabel, HistoryColours::Red);
    colourLabel(m_holdDeductionLabel, HistoryColours::Yellow);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::close);
    m_timeout = new QueryTimeout(DefaultQueryTimeoutMs, this);
    connect(m_timeout, &QueryTimeout::timedOut, this, &SettlementDetailsDialog::showTimedOut);

    // Empty tabs until the replies come.
    clearTabs();
}

void SettlementDetailsDialog::clearTabs()
{
    const Store<OrderRecord> noOrders;
    const Store<HistoryTradeRecord> noPositions;
    fillHistoryOrders(*m_ordersGrid->cells(), noOrders, {});
    fillHeldPositions(*m_heldGrid->cells(), noPositions, {});
    fillClosedHistory(*m_closedGrid->cells(), noPositions, {});
    fillStatistics(*m_statisticsGrid->cells(), {}, noPositions);
}

void SettlementDetailsDialog::setReplyTimeout(int ms)
{
    m_timeout->setInterval(ms);
}

void SettlementDetailsDialog::beginRequest()
{
    m_orders = nullptr;
    m_positions = nullptr;
    m_groups.clear();
    clearTabs();
    m_statusLabel->clear();
    m_timeout->start();
}

bool SettlementDetailsDialog::waitingForReplies() const
{
    return m_timeout->isWaiting();
}

QString SettlementDetailsDialog::statusText() const
{
    return m_statusLabel->text();
}

void SettlementDetailsDialog::showTimedOut()
{
    m_statusLabel->setText(TimedOutText);
}

void SettlementDetailsDialog::setDaySummary(qint32 yesterday, qint32 today, qint32 hold, qint32 balance)
{
    m_yesterdayBalanceLabel->setText(QString::number(yesterday));
    m_todayProfitLabel->setText(QString::number(today));
    m_balanceLabel->setText(QString::number(balance));
    m_holdDeductionLabel->setText(QString::number(hold));
    colourLabel(m_yesterdayBalanceLabel, yesterday < 0 ? HistoryColours::Lime : HistoryColours::White);
    colourLabel(m_todayProfitLabel, today < 0 ? HistoryColours::Lime : HistoryColours::White);
    colourLabel(m_balanceLabel, balance < 0 ? HistoryColours::Lime : HistoryColours::Red);
    colourLabel(m_holdDeductionLabel, HistoryColours::Yellow);
}

void SettlementDetailsDialog::setProductMaster(const Store<ProductMasterRecord> *master)
{
    m_master = master;
    fillProductCombos();
}

void SettlementDetailsDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    fillProductCombos();
    for (HistoryGrid *g : {m_ordersGrid, m_heldGrid, m_closedGrid, m_statisticsGrid})
        g->setSelectedRow(-1);
    m_tabs->setCurrentIndex(3);
}

void SettlementDetailsDialog::fillProductCombos()
{
    m_entries = m_master ? productFilterEntries(*m_master) : QVector<ProductFilterEntry>();
    for (QComboBox *c : {m_ordersProductFilter, m_heldProductFilter, m_closedProductFilter}) {
        c->clear();
        c->addItem(QStringLiteral("所有單"));
        for (const ProductFilterEntry &e : m_entries)
            c->addItem(e.shortName);
        c->setCurrentIndex(0);
    }
}

void SettlementDetailsDialog::chooseProduct(int tab, int entry)
{
    if (tab < 0 || tab > 2)
        return;
    m_filters[tab] = entry >= 1 && entry <= m_entries.size() ? m_entries[entry - 1].classCode : QString();
    refillTab(tab);
    HistoryGrid *grids[3] = {m_ordersGrid, m_heldGrid, m_closedGrid};
    grids[tab]->setFocus();
}

void SettlementDetailsDialog::refillTab(int tab)
{
    const Store<OrderRecord> noOrders;
    const Store<HistoryTradeRecord> noPositions;
    try {
        switch (tab) {
        case 0: fillHistoryOrders(*m_ordersGrid->cells(), m_orders ? *m_orders : noOrders, m_filters[0]); break;
        case 1:
            fillHeldPositions(*m_heldGrid->cells(), m_positions ? *m_positions : noPositions, m_filters[1]);
            break;
        case 2:
            fillClosedHistory(*m_closedGrid->cells(), m_positions ? *m_positions : noPositions, m_filters[2]);
            break;
        case 3: fillStatistics(*m_statisticsGrid->cells(), m_groups, m_positions ? *m_positions : noPositions); break;
        default: break;
        }
        HistoryGrid *grids[4] = {m_ordersGrid, m_heldGrid, m_closedGrid, m_statisticsGrid};
        if (tab >= 0 && tab < 4) {
            HistoryGrid *g = grids[tab];
            g->contentReplaced();
            g->fitColumnsToContent();
            for (int c = 0; c < g->cells()->columns(); ++c)
                g->setColumnWidth(c, std::max(g->columnWidth(c) + 8, 56));
        }
    } catch (const std::exception &) {
        // A broken record leaves the tab as far as it got.
    }
}

void SettlementDetailsDialog::showHistoryOrders(const Store<OrderRecord> *orders)
{
    // The position reply ends the wait; the orders come first and only a time-out drops them.
    if (m_timeout->isLate())
        return;
    m_orders = orders;
    refillTab(0);
}

void SettlementDetailsDialog::showHistoryPositions(const Store<HistoryTradeRecord> *positions)
{
    if (!m_timeout->accept())
        return;
    m_positions = positions;
    try {
        m_groups = m_master && positions ? buildStatGroups(*m_master, *positions) : QVector<StatGroup>();
    } catch (const std::exception &) {
        m_groups.clear();
    }
    refillTab(1);
    refillTab(2);
    refillTab(3);
}
