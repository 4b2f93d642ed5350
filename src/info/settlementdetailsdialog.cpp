#include "info/settlementdetailsdialog.h"

#include "info/historygrid.h"

#include <QCloseEvent>
#include <algorithm>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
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
    lyquota = summaryLabel(topBar, top, QStringLiteral("昨日餘額"));
    lTodayProfit = summaryLabel(topBar, top, QStringLiteral("今日損益"));
    lTxbalance_quota = summaryLabel(topBar, top, QStringLiteral("剩餘餘額"));
    lholdquota = summaryLabel(topBar, top, QStringLiteral("留倉預扣"));
    top->addStretch(1);
    CloseBtn = new QPushButton(QStringLiteral("關閉"), topBar);
    CloseBtn->setAutoDefault(false);
    CloseBtn->setStyleSheet(QStringLiteral("color: black;"));
    top->addWidget(CloseBtn);
    outer->addWidget(topBar);

    tabs = new QTabWidget(this);
    outer->addWidget(tabs, 1);
    QComboBox **combos[3] = {&SelAllTxSTKName, &SelOpenTxSTKName, &SelCloseTxSTKName};
    HistoryGrid **grids[4] = {&PositionGrid, &OpenPositionGrid, &ClosePositionGrid, &TxProfitGrid};
    const QString titles[4] = {QStringLiteral("所有單"), QStringLiteral("在倉轉新單"), QStringLiteral("已平倉"),
                               QStringLiteral("統計")};
    for (int t = 0; t < 4; ++t) {
        auto *page = new QWidget(tabs);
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
        tabs->addTab(page, titles[t]);
    }
    PositionGrid->setObjectName(QStringLiteral("PositionGrid"));
    OpenPositionGrid->setObjectName(QStringLiteral("OpenPositionGrid"));
    ClosePositionGrid->setObjectName(QStringLiteral("ClosePositionGrid"));
    TxProfitGrid->setObjectName(QStringLiteral("TxProfitGrid"));

    colourLabel(lTxbalance_quota, HistoryColours::Red);
    colourLabel(lholdquota, HistoryColours::Yellow);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);

    // Empty tabs until the replies come.
    const Store<OrderRecord> noOrders;
    const Store<HistoryTradeRecord> noPositions;
    fillHistoryOrders(*PositionGrid->cells(), noOrders, {});
    fillHeldPositions(*OpenPositionGrid->cells(), noPositions, {});
    fillClosedHistory(*ClosePositionGrid->cells(), noPositions, {});
    fillStatistics(*TxProfitGrid->cells(), {}, noPositions);
}

void SettlementDetailsDialog::setDaySummary(qint32 yesterday, qint32 today, qint32 hold, qint32 balance)
{
    lyquota->setText(QString::number(yesterday));
    lTodayProfit->setText(QString::number(today));
    lTxbalance_quota->setText(QString::number(balance));
    lholdquota->setText(QString::number(hold));
    colourLabel(lyquota, yesterday < 0 ? HistoryColours::Lime : HistoryColours::White);
    colourLabel(lTodayProfit, today < 0 ? HistoryColours::Lime : HistoryColours::White);
    colourLabel(lTxbalance_quota, balance < 0 ? HistoryColours::Lime : HistoryColours::Red);
    colourLabel(lholdquota, HistoryColours::Yellow);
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
    for (HistoryGrid *g : {PositionGrid, OpenPositionGrid, ClosePositionGrid, TxProfitGrid})
        g->setSelectedRow(-1);
    tabs->setCurrentIndex(3);
}

void SettlementDetailsDialog::fillProductCombos()
{
    m_entries = m_master ? productFilterEntries(*m_master) : QVector<ProductFilterEntry>();
    for (QComboBox *c : {SelAllTxSTKName, SelOpenTxSTKName, SelCloseTxSTKName}) {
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
    HistoryGrid *grids[3] = {PositionGrid, OpenPositionGrid, ClosePositionGrid};
    grids[tab]->setFocus();
}

void SettlementDetailsDialog::refillTab(int tab)
{
    const Store<OrderRecord> noOrders;
    const Store<HistoryTradeRecord> noPositions;
    try {
        switch (tab) {
        case 0: fillHistoryOrders(*PositionGrid->cells(), m_orders ? *m_orders : noOrders, m_filters[0]); break;
        case 1:
            fillHeldPositions(*OpenPositionGrid->cells(), m_positions ? *m_positions : noPositions, m_filters[1]);
            break;
        case 2:
            fillClosedHistory(*ClosePositionGrid->cells(), m_positions ? *m_positions : noPositions, m_filters[2]);
            break;
        case 3: fillStatistics(*TxProfitGrid->cells(), m_groups, m_positions ? *m_positions : noPositions); break;
        default: break;
        }
        HistoryGrid *grids[4] = {PositionGrid, OpenPositionGrid, ClosePositionGrid, TxProfitGrid};
        if (tab >= 0 && tab < 4) {
            HistoryGrid *g = grids[tab];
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
    m_orders = orders;
    refillTab(0);
}

void SettlementDetailsDialog::showHistoryPositions(const Store<HistoryTradeRecord> *positions)
{
    m_positions = positions;
    try {
        m_groups = m_master && positions ? buildStatGroups(*m_master, *positions) : QVector<StatGroup>();
    } catch (const std::exception &) {
        m_groups.clear();
    }
    refillTab(1);
    refillTab(2);
    refillTab(3);
    m_closeAllowed = true;
}

void SettlementDetailsDialog::reject()
{
    if (closeAllowed())
        QDialog::reject();
}

void SettlementDetailsDialog::closeEvent(QCloseEvent *e)
{
    if (!closeAllowed()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void SettlementDetailsDialog::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}
