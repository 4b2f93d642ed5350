#include "trading/tradinghost.h"
#include "protocol/commandwords.h"

#include "trading/orderentry.h"
#include "trading/closedpositionlist.h"
#include "trading/openpositionlist.h"
#include "trading/orderlist.h"
#include "trading/settlementnoticedialog.h"
#include "trading/todaystatisticsview.h"
#include "ui/cellgrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

void setColour(QLabel *l, const QColor &c)
{
    if (!l)
        return;
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, c);
    l->setPalette(p);
}

QPushButton *smallButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

void moveInto(QWidget *w, QWidget *panel)
{
    if (!w || !panel)
        return;
    if (w->parentWidget() != panel) {
        if (!panel->layout()) {
            auto *l = new QVBoxLayout(panel);
            l->setContentsMargins(0, 0, 0, 0);
        }
        panel->layout()->addWidget(w);
    }
    w->show();
}

} // namespace

TradingHost::TradingHost(const TradingStores &stores, QWidget *dialogParent, QObject *parent)
    : QObject(parent), m_dialogParent(dialogParent)
{
    m_ctx.stores = stores;
    m_entry = new OrderEntry(&m_ctx, this);
    m_orders = new OrderList(&m_ctx);
    m_open = new OpenPositionList(&m_ctx);
    m_closed = new ClosedPositionList(&m_ctx);
    m_day = new TodayStatisticsView(&m_ctx);
    connect(m_day, &TodayStatisticsView::speedProfitChanged, m_entry, &OrderEntry::showSpeedProfit);
    buildAccountPanel();
    buildPages();
    buildChartPanel(0);
    buildChartPanel(1);
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setObjectName(QStringLiteral("refreshTimer"));
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(3000);
    connect(m_refreshTimer, &QTimer::timeout, this, [this] {
        if (m_ctx.sendCommand(CommandWord::MemberData))
            m_ctx.sendCommand(CommandWord::Orders);
    });
    connect(m_entry, &OrderEntry::ordersTabRequested, this, [this] { emit lowerTabRequested(0); });
    connect(m_entry, &OrderEntry::selectionChosen, this, &TradingHost::productChosen);
    connect(m_entry, &OrderEntry::quantitySetupRequested, this, &TradingHost::quantitySetupRequested);
    resetTradingViews();
}

TradingHost::~TradingHost()
{
    if (m_worker) {
        m_worker->detachClient();
        m_worker->stopAndWait();
        delete m_worker;
    }
    for (const QPointer<OpenPositionWorker> &w : m_columnWorkers)
        if (w) {
            w->detachClient();
            w->stopAndWait();
            delete w.data();
        }
    // Pages (and the lists inside them) without a parent window are ours to delete. A list that
    // was moved beside a chart goes back first, so that it is deleted exactly once.
    if (m_orders && m_ordersPage && !m_orders->parentWidget())
        m_orders->setParent(m_ordersPage);
    const QList<QPointer<QWidget>> owned = {m_ordersPage, m_openPage, m_closedPage, m_accountPanel,
                                            m_chartPanels[0], m_chartPanels[1], QPointer<QWidget>(m_day.data())};
    for (const QPointer<QWidget> &w : owned)
        if (w && !w->parentWidget())
            delete w.data();
}

QWidget *TradingHost::dayPage() const
{
    return m_day;
}

void TradingHost::buildAccountPanel()
{
    m_accountPanel = new QWidget;
    m_accountPanel->setObjectName(QStringLiteral("accountPanel"));
    m_accountPanel->setAutoFillBackground(true);
    auto *g = new QGridLayout(m_accountPanel);
    g->setContentsMargins(4, 2, 4, 2);
    m_memberLabel = new QLabel(QStringLiteral(" 帳號："), m_accountPanel);
    m_memberLabel->setObjectName(QStringLiteral("memberLabel"));
    g->addWidget(m_memberLabel, 0, 0, 1, 2);
    auto row = [&](int r, const QString &caption, const QString &name) {
        auto *c = new QLabel(caption, m_accountPanel);
        c->setObjectName(QString(name).replace(QStringLiteral("Label"), QStringLiteral("Caption")));
        auto *v = new QLabel(QStringLiteral("0"), m_accountPanel);
        v->setObjectName(name);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont f = v->font();
        f.setBold(true);
        v->setFont(f);
        g->addWidget(c, r, 0);
        g->addWidget(v, r, 1);
        return v;
    };
    m_defaultQuotaLabel = row(1, QStringLiteral("預設額度："), QStringLiteral("defaultQuotaLabel"));
    m_todayProfitLabel = row(2, QStringLiteral("今日損益："), QStringLiteral("todayProfitLabel"));
    m_balanceLabel = row(3, QStringLiteral("餘額："), QStringLiteral("balanceLabel"));
}

void TradingHost::buildPages()
{
    // 全部單
    m_ordersPage = new QWidget;
    m_ordersPage->setObjectName(QStringLiteral("ordersPage"));
    {
        auto *v = new QVBoxLayout(m_ordersPage);
        v->setContentsMargins(2, 2, 2, 2);
        auto *bar = new QHBoxLayout;
        auto *b1 = smallButton(QStringLiteral("1"), QStringLiteral("fullBoardButton"), m_ordersPage);
        auto *b2 = smallButton(QStringLiteral("2"), QStringLiteral("stripButton"), m_ordersPage);
        auto *all = smallButton(QStringLiteral("全選"), QStringLiteral("tickAllButton"), m_ordersPage);
        auto *none = smallButton(QStringLiteral("全不選"), QStringLiteral("tickNoneButton"), m_ordersPage);
        auto *del = smallButton(QStringLiteral("刪單"), QStringLiteral("deleteTickedButton"), m_ordersPage);
        m_orderFilterBox = new QComboBox(m_ordersPage);
        m_orderFilterBox->setObjectName(QStringLiteral("orderFilterBox"));
        m_orderFilterBox->setMinimumWidth(100);
        m_pendingOnlyBox = new QCheckBox(QStringLiteral("僅顯示未成交單"), m_ordersPage);
        m_pendingOnlyBox->setObjectName(QStringLiteral("pendingOnlyBox"));
        for (QWidget *w : {static_cast<QWidget *>(b1), static_cast<QWidget *>(b2)})
            w->setFixedWidth(24);
        bar->addWidget(b1);
        bar->addWidget(b2);
        bar->addWidget(all);
        bar->addWidget(none);
        bar->addWidget(del);
        bar->addWidget(new QLabel(QStringLiteral("商品名稱"), m_ordersPage));
        bar->addWidget(m_orderFilterBox);
        bar->addWidget(m_pendingOnlyBox);
        bar->addStretch();
        v->addLayout(bar);
        v->addWidget(m_orders, 1);
        connect(b1, &QPushButton::clicked, this, &TradingHost::showFullBoardRequested);
        connect(b2, &QPushButton::clicked, this, &TradingHost::showStripRequested);
        connect(all, &QPushButton::clicked, this, [this] { m_orders->tickAllOrders(true); });
        connect(none, &QPushButton::clicked, this, [this] { m_orders->tickAllOrders(false); });
        connect(del, &QPushButton::clicked, m_orders, &OrderList::deleteTickedOrders);
        connect(m_pendingOnlyBox, &QCheckBox::clicked, m_orders, &OrderList::setPendingOnly);
        connect(m_orderFilterBox, qOverload<int>(&QComboBox::activated), this, [this](int i) {
            m_orders->setClassFilter(i <= 0 ? QString() : m_orderFilterBox->itemData(i).toString());
            m_orders->grid()->setFocus();
        });
    }
    // 未平倉
    m_openPage = new QWidget;
    m_openPage->setObjectName(QStringLiteral("openPositionsPage"));
    {
        auto *v = new QVBoxLayout(m_openPage);
        v->setContentsMargins(2, 2, 2, 2);
        auto *bar = new QHBoxLayout;
        auto *b1 = smallButton(QStringLiteral("1"), QStringLiteral("fullBoardButton"), m_openPage);
        auto *b2 = smallButton(QStringLiteral("2"), QStringLiteral("stripButton"), m_openPage);
        auto *all = smallButton(QStringLiteral("全選"), QStringLiteral("tickAllButton"), m_openPage);
        auto *none = smallButton(QStringLiteral("全不選"), QStringLiteral("tickNoneButton"), m_openPage);
        auto *close = smallButton(QStringLiteral("平倉"), QStringLiteral("closeTickedButton"), m_openPage);
        m_floatingTotalLabel = new QLabel(QStringLiteral("0"), m_openPage);
        m_floatingTotalLabel->setObjectName(QStringLiteral("floatingTotalLabel"));
        m_floatingTotalLabel->setMinimumWidth(80);
        m_openProductsOnlyBox = new QCheckBox(QStringLiteral("僅顯示開盤商品"), m_openPage);
        m_openProductsOnlyBox->setObjectName(QStringLiteral("openProductsOnlyBox"));
        b1->setFixedWidth(24);
        b2->setFixedWidth(24);
        bar->addWidget(b1);
        bar->addWidget(b2);
        bar->addWidget(all);
        bar->addWidget(none);
        bar->addWidget(close);
        bar->addWidget(new QLabel(QStringLiteral("浮動損益合計："), m_openPage));
        bar->addWidget(m_floatingTotalLabel);
        bar->addWidget(m_openProductsOnlyBox);
        bar->addStretch();
        v->addLayout(bar);
        v->addWidget(m_open, 1);
        connect(b1, &QPushButton::clicked, this, &TradingHost::showFullBoardRequested);
        connect(b2, &QPushButton::clicked, this, &TradingHost::showStripRequested);
        connect(all, &QPushButton::clicked, this, [this] { m_open->tickAllPositions(true); });
        connect(none, &QPushButton::clicked, this, [this] { m_open->tickAllPositions(false); });
        connect(close, &QPushButton::clicked, m_open, &OpenPositionList::closeTickedPositions);
        connect(m_openProductsOnlyBox, &QCheckBox::clicked, m_open, &OpenPositionList::setOpenProductsOnly);
    }
    // 已平倉
    m_closedPage = new QWidget;
    m_closedPage->setObjectName(QStringLiteral("closedPositionsPage"));
    {
        auto *v = new QVBoxLayout(m_closedPage);
        v->setContentsMargins(2, 2, 2, 2);
        auto *bar = new QHBoxLayout;
        auto *b1 = smallButton(QStringLiteral("1"), QStringLiteral("fullBoardButton"), m_closedPage);
        auto *b2 = smallButton(QStringLiteral("2"), QStringLiteral("stripButton"), m_closedPage);
        m_closedFilterBox = new QComboBox(m_closedPage);
        m_closedFilterBox->setObjectName(QStringLiteral("closedFilterBox"));
        m_closedFilterBox->setMinimumWidth(100);
        m_realisedTotalLabel = new QLabel(QStringLiteral("0"), m_closedPage);
        m_realisedTotalLabel->setObjectName(QStringLiteral("realisedTotalLabel"));
        m_realisedTotalLabel->setMinimumWidth(80);
        b1->setFixedWidth(24);
        b2->setFixedWidth(24);
        bar->addWidget(b1);
        bar->addWidget(b2);
        bar->addWidget(new QLabel(QStringLiteral("商品名稱"), m_closedPage));
        bar->addWidget(m_closedFilterBox);
        bar->addWidget(new QLabel(QStringLiteral("已平損益合計："), m_closedPage));
        bar->addWidget(m_realisedTotalLabel);
        bar->addStretch();
        v->addLayout(bar);
        v->addWidget(m_closed, 1);
        connect(b1, &QPushButton::clicked, this, &TradingHost::showFullBoardRequested);
        connect(b2, &QPushButton::clicked, this, &TradingHost::showStripRequested);
        connect(m_closedFilterBox, qOverload<int>(&QComboBox::activated), this, [this](int i) {
            m_closed->setClassFilter(i <= 0 ? QString() : m_closedFilterBox->itemData(i).toString());
            m_closed->grid()->setFocus();
        });
    }
    setProductFilters({});
}

void TradingHost::buildChartPanel(int i)
{
    ChartListsPanel &p = m_chart[i];
    p.panel = new QWidget;
    m_chartPanels[i] = p.panel;
    p.panel->setObjectName(i == 0 ? QStringLiteral("intradayChartListsPanel") : QStringLiteral("technicalChartListsPanel"));
    auto *v = new QVBoxLayout(p.panel);
    v->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    p.showOrders = new QCheckBox(QStringLiteral("顯示未成交單"), p.panel);
    p.showOrders->setObjectName(QStringLiteral("showOrdersBox"));
    p.showPositions = new QCheckBox(QStringLiteral("顯示未平倉單"), p.panel);
    p.showPositions->setObjectName(QStringLiteral("showPositionsBox"));
    p.tickAll = smallButton(QStringLiteral("全選"), QStringLiteral("tickAllButton"), p.panel);
    p.tickNone = smallButton(QStringLiteral("全不選"), QStringLiteral("tickNoneButton"), p.panel);
    p.closeTicked = smallButton(QStringLiteral("平倉"), QStringLiteral("closeTickedButton"), p.panel);
    p.deleteTicked = smallButton(QStringLiteral("刪單"), QStringLiteral("deleteTickedButton"), p.panel);
    for (QWidget *w : {static_cast<QWidget *>(p.showOrders), static_cast<QWidget *>(p.showPositions),
                       static_cast<QWidget *>(p.tickAll), static_cast<QWidget *>(p.tickNone),
                       static_cast<QWidget *>(p.closeTicked), static_cast<QWidget *>(p.deleteTicked)})
        bar->addWidget(w);
    bar->addStretch();
    v->addLayout(bar);
    auto *split = new QSplitter(Qt::Vertical, p.panel);
    p.upper = new QWidget;
    p.upper->setObjectName(QStringLiteral("upperPanel"));
    p.lower = new QWidget;
    p.lower->setObjectName(QStringLiteral("lowerPanel"));
    for (QWidget *w : {p.upper, p.lower}) {
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
    }
    split->addWidget(p.upper);
    split->addWidget(p.lower);
    v->addWidget(split, 1);
    p.upper->hide();
    p.tickAll->hide();
    p.tickNone->hide();
    p.closeTicked->hide();
    p.deleteTicked->hide();
    connect(p.showOrders, &QCheckBox::clicked, this, [this, i] { arrangeChartLists(i); });
    connect(p.showPositions, &QCheckBox::clicked, this, [this, i] { arrangeChartLists(i); });
    connect(p.tickAll, &QPushButton::clicked, this, [this, i] {
        if (m_chart[i].ordersTarget)
            m_orders->tickAllOrders(true);
        else
            m_open->tickAllPositions(true);
    });
    connect(p.tickNone, &QPushButton::clicked, this, [this, i] {
        if (m_chart[i].ordersTarget)
            m_orders->tickAllOrders(false);
        else
            m_open->tickAllPositions(false);
    });
    connect(p.closeTicked, &QPushButton::clicked, m_open, &OpenPositionList::closeTickedPositions);
    connect(p.deleteTicked, &QPushButton::clicked, m_orders, &OrderList::deleteTickedOrders);
    connect(m_orders, &TradingList::clicked, this, [this, i] { m_chart[i].ordersTarget = true; });
    connect(m_open, &TradingList::clicked, this, [this, i] { m_chart[i].ordersTarget = false; });
}

void TradingHost::setBookWidget(QWidget *book)
{
    m_chart[0].book = book;
    arrangeChartLists(0);
}

void TradingHost::arrangeChartLists(int tab)
{
    ChartListsPanel &p = m_chart[tab == 1 ? 1 : 0];
    const bool orders = p.showOrders->isChecked();
    const bool positions = p.showPositions->isChecked();
    if (orders || positions) {
        if (p.book)
            p.book->hide();
        if (orders && positions) {
            p.upper->show();
            moveInto(m_orders, p.upper);
            m_orders->setPendingOnly(true);
            moveInto(m_open, p.lower);
        } else if (positions) {
            p.upper->hide();
            moveInto(m_open, p.lower);
            p.ordersTarget = false;
        } else {
            p.upper->hide();
            moveInto(m_orders, p.lower);
            m_orders->setPendingOnly(true);
            p.ordersTarget = true;
        }
    } else {
        p.upper->hide();
        if (m_orders->parentWidget() == p.upper || m_orders->parentWidget() == p.lower)
            lowerTabShown(0);
        if (m_open->parentWidget() == p.upper || m_open->parentWidget() == p.lower)
            lowerTabShown(1);
        if (p.book) {
            moveInto(p.book, p.lower);
            p.book->show();
        }
    }
    if (tab == 1)
        p.panel->setVisible(orders || positions);
    if (tab == 1 && (orders || positions) && p.panel->width() < 410)
        p.panel->setMinimumWidth(410);
    else if (tab == 1)
        p.panel->setMinimumWidth(0);
    p.tickAll->setVisible(orders || positions);
    p.tickNone->setVisible(orders || positions);
    p.closeTicked->setVisible(positions);
    p.deleteTicked->setVisible(orders);
    m_orders->setFontPoints(m_ctx.fontPoints);
    m_open->setFontPoints(m_ctx.fontPoints);
}

void TradingHost::lowerTabShown(int index)
{
    if (index == 0) {
        if (m_orders->parentWidget() != m_ordersPage)
            static_cast<QVBoxLayout *>(m_ordersPage->layout())->addWidget(m_orders, 1);
        m_orders->show();
        m_orders->setPendingOnly(m_pendingOnlyBox->isChecked());
    } else if (index == 1) {
        if (m_open->parentWidget() != m_openPage)
            static_cast<QVBoxLayout *>(m_openPage->layout())->addWidget(m_open, 1);
        m_open->show();
    }
}

void TradingHost::setProductFilters(const QList<QPair<QString, QString>> &items)
{
    for (QComboBox *box : {m_orderFilterBox, m_closedFilterBox}) {
        box->clear();
        box->addItem(QStringLiteral("所有單"), QString());
        for (const auto &it : items)
            if (box->findText(it.first) < 0)
                box->addItem(it.first, it.second);
        box->setCurrentIndex(0);
    }
    m_orders->setClassFilter(QString());
    m_closed->setClassFilter(QString());
}

void TradingHost::rebuildProductFilters(const QStringList &customClasses)
{
    QList<QPair<QString, QString>> items;
    if (const Store<ProductMasterRecord> *m = m_ctx.stores.master)
        for (int i = 0; i < m->count(); ++i) {
            const ProductMasterRecord r = m->at(i);
            if (r.productName().trimmed().isEmpty())
                continue;
            if (!customClasses.isEmpty() && !customClasses.contains(r.classCode().trimmed()))
                continue;
            items.append({shortName(r.productName()), r.classCode().trimmed()});
        }
    setProductFilters(items);
}

void TradingHost::setScheme(int scheme)
{
    if (scheme != 0 && scheme != 1)
        return;
    m_ctx.scheme = schemeFromSetting(scheme);
    const bool dark = m_ctx.scheme == ColourScheme::Dark;
    m_entry->applyScheme();
    for (TradingList *l : {static_cast<TradingList *>(m_orders), static_cast<TradingList *>(m_open),
                           static_cast<TradingList *>(m_closed)})
        l->applyScheme();
    m_orders->refill();
    m_open->refill();
    m_closed->refill();
    m_day->applyScheme();
    QPalette p = m_accountPanel->palette();
    p.setColor(QPalette::Window, dark ? QColor(Qt::black) : QColor(221, 221, 221));
    p.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : QColor(Qt::black));
    m_accountPanel->setPalette(p);
    for (QLabel *l : m_accountPanel->findChildren<QLabel *>())
        if (l->objectName().endsWith(QStringLiteral("Caption")) || l == m_memberLabel)
            setColour(l, dark ? QColor(Qt::white) : QColor(Qt::black));
    recolourTotals();
}

void TradingHost::setFontPoints(int points)
{
    m_ctx.fontPoints = points;
    m_orders->setFontPoints(points);
    m_open->setFontPoints(points);
    m_closed->setFontPoints(points);
    m_day->setFontPoints(points);
}

void TradingHost::setHideClosePrice(bool hide)
{
    m_entry->setHideClosePrice(hide);
}

void TradingHost::setLayout(int layout)
{
    if (layout >= 1 && layout <= 4)
        m_entry->arrangeOrderBars(OrderEntry::arrangementForLayout(layout));
    else
        m_entry->arrangeOrderBars(m_entry->arrangement());
}

void TradingHost::setQuantityButtons(const QList<int> &values)
{
    m_entry->setQuantityButtons(values);
}

void TradingHost::showFigure(QLabel *l, qint64 v)
{
    const BoardColours &c = m_ctx.colours();
    showSignedFigure(l, v, c.up, c.down);
}

void TradingHost::recolourTotals()
{
    const BoardColours &c = m_ctx.colours();
    for (QLabel *l : {m_floatingTotalLabel, m_realisedTotalLabel}) {
        const qint64 v = l->text().toLongLong();
        setColour(l, v == 0 ? c.unchanged : (v > 0 ? c.up : c.down));
    }
}

void TradingHost::updateCaptions()
{
    emit ordersCaptionChanged(QStringLiteral("全部單(%1)").arg(m_orders->pendingCount()));
    emit openCaptionChanged(QStringLiteral("未平倉(%1,%2)").arg(m_open->longCount()).arg(m_open->shortCount()));
}

// ---------------------------------------------------------------- reactions

void TradingHost::memberRecordReceived(const MemberRecord &member)
{
    applyAccountData(member);
}

void TradingHost::applyAccountData(const MemberRecord &member)
{
    try {
        m_ctx.member = member;
        m_ctx.memberKnown = true;
        const bool wasStopped = m_ctx.figures.tradingStopped();
        m_memberLabel->setText(QStringLiteral(" 帳號：") + member.name.trimmed());
        emit memberLineChanged(m_memberLabel->text());
        if (m_ctx.figures.recover(member.balanceCorrection))
            m_entry->reArmOrderEntry();
        showMemberStatus();
        m_defaultQuotaLabel->setText(QString::number(member.defaultQuota));
        if (member.settlementPending)
            startSettlement();
        m_ctx.figures.setInsufficientBalance(false);
        // Repricing stopped while a flag was set: the figures catch up at once.
        if (wasStopped && !m_ctx.figures.tradingStopped())
            requestRepricing();
    } catch (...) {
    }
}

void TradingHost::showMemberStatus()
{
    const MemberStatusOutcome o = memberStatusFor(m_ctx.member.status, m_ctx.member.accountState);
    if (o.enableOrderButtons)
        m_entry->setOrderButtonsEnabled(true);
    if (o.disableOrderButtons)
        m_entry->setOrderButtonsEnabled(false);
    if (!o.statusText.isEmpty()) {
        m_statusText = o.statusText;
        emit memberStatusChanged(o.statusText);
    }
    if (o.closeConnections && m_ctx.closeConnections)
        m_ctx.closeConnections();
    if (o.showDisabledBox)
        m_ctx.showBox(QStringLiteral("帳號已停用!!"));
    if (o.applyCommentary)
        emit commentaryPermissionChanged(m_ctx.member.commentaryFlag != 0);
}

void TradingHost::ordersComplete()
{
    m_orders->setOrders(m_ctx.stores.orders);
    updateCaptions();
    m_entry->startReArmTimer();
    if (m_successPending) {
        m_successPending = false;
        if (m_ctx.orderSoundOn)
            m_ctx.sound(QStringLiteral("OrderSuccess.wav"));
    }
    m_ctx.sendCommand(CommandWord::OpenPositions);
}

void TradingHost::openPositionsComplete()
{
    {
        auto *w = new OpenPositionWorker(this);
        connect(w, &QThread::finished, w, &QObject::deleteLater);
        m_columnWorkers.removeAll(nullptr);
        m_columnWorkers.append(w);
        w->startWork(OpenPositionWorker::PositionColumn);
    }
    m_open->setPositions(m_ctx.stores.openPositions);
    updateCaptions();
    m_entry->startReArmTimer();
    requestRepricing();
    m_ctx.sendCommand(CommandWord::ClosedPositions);
}

void TradingHost::closedPositionsComplete()
{
    m_closed->setClosed(m_ctx.stores.closed);
    sumRealisedProfit();
    m_entry->startReArmTimer();
    m_entry->refreshCloseAllButton(m_ctx.selection && m_ctx.selection->hasProduct() ? m_ctx.selection->productId
                                                                                     : m_entry->boxProductId());
    m_day->fillDayStatistics();
    requestRepricing();
    m_ctx.sendCommand(CommandWord::TodayProfit);
}

void TradingHost::orderPushed()
{
    emit lowerTabRequested(0);
    m_orders->setOrders(m_ctx.stores.orders);
    updateCaptions();
    m_ctx.sound(QStringLiteral("Order.wav"));
    m_entry->startReArmTimer();
}

void TradingHost::profitSummaryReceived(const ProfitSummary &p)
{
    const qint32 v[5] = {p.field8, p.yesterdayBalance1, p.field16, p.yesterdayBalance2, p.todayDeduction};
    bool changed = false;
    for (int i = 0; i < 5; ++i)
        changed = changed || m_ctx.figures.profitValue(i) != v[i];
    m_ctx.figures.setProfitSummary(v);
    m_day->showYesterdayBalance();
    // The keep-alive asks for it every few seconds; only a new value moves the balance.
    if (changed)
        requestRepricing();
}

void TradingHost::orderResult(int32_t code, const QString &text)
{
    showOrderError(code, text);
}

QString TradingHost::compactCaption() const
{
    return m_memberLabel->text() + QStringLiteral(" - ") + m_statusText;
}

void TradingHost::showOrderError(int32_t code, const QString &text)
{
    if (code == 0) {
        resultEndsSession();
        return;
    }
    m_ctx.showPopUp(QStringLiteral("代碼: %1\n說明: %2").arg(code).arg(text));
    m_entry->startReArmTimer();
}

void TradingHost::resultEndsSession()
{
    if (m_ctx.closeConnections)
        m_ctx.closeConnections();
    m_ctx.showBox(QStringLiteral("網路連線中斷，請重新連線!"));
}

void TradingHost::orderActionSucceeded(uint16_t, bool playDeleteSound)
{
    m_ctx.sendCommand(CommandWord::Orders);
    if (playDeleteSound)
        m_ctx.sound(QStringLiteral("Delete.wav"));
}

void TradingHost::orderFilled()
{
    emit lowerTabRequested(0);
    m_ctx.sendCommand(CommandWord::Orders);
    m_successPending = true;
}

void TradingHost::orderDeleted()
{
    m_ctx.sendCommand(CommandWord::Orders);
    m_ctx.sound(QStringLiteral("Delete.wav"));
}

void TradingHost::tradingStopped()
{
    m_ctx.figures.setServerStop();
}

void TradingHost::settlementStateChanged(bool running)
{
    if (running)
        startSettlement();
    else
        endSettlement();
}

void TradingHost::startSettlement()
{
    emit lowerTabRequested(0);
    emit mainWindowEnabledChanged(false);
    resetTradingViews();
    if (!m_settlement) {
        m_settlement = new SettlementNoticeDialog(m_dialogParent);
        m_settlement->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_settlement->show();
}

void TradingHost::endSettlement()
{
    if (m_settlement)
        m_settlement->closeSoon();
    emit mainWindowEnabledChanged(true);
    m_refreshTimer->start();
}

void TradingHost::sumRealisedProfit()
{
    qint64 sum = 0;
    if (const Store<ClosedPositionRecord> *c = m_ctx.stores.closed)
        for (int i = 0; i < c->count(); ++i)
            sum += c->at(i).profitAmount();
    m_ctx.figures.setRealisedTotal(sum);
    m_realisedTotalLabel->setText(QString::number(m_ctx.figures.realisedTotal()));
    recolourTotals();
}

void TradingHost::updateAccountSummary(double F, double A)
{
    if (!m_ctx.connected())
        return;
    try {
        const AccountState::Summary s = m_ctx.figures.update(F, A);
        showFigure(m_balanceLabel, s.balance);
        showFigure(m_todayProfitLabel, s.today);
        m_day->showAccountFigures(s.balance, s.today);
        m_floatingTotalLabel->setText(m_open->hasPositions() ? QString::number(s.floating) : QStringLiteral("0"));
        recolourTotals();
        m_day->refreshProductProfit();
    } catch (...) {
    }
}

void TradingHost::repricePositions(const QuoteRecord &q)
{
    try {
        if (!m_ctx.stores.openPositions || m_ctx.stores.openPositions->isEmpty())
            return;
        const double A = m_open->repricePositions(q);
        updateAccountSummary(double(m_ctx.stats.floatingSum()), A);
    } catch (...) {
    }
}

void TradingHost::repriceQuote(const QByteArray &quote)
{
    if (quote.size() < QuoteRecord::Size)
        return;
    m_open->noteQuote(quote);
    m_open->forwardQuote(quote);
    m_orders->forwardQuote(quote);
    repricePositions(QuoteRecord(quote.constData()));
}

void TradingHost::resetTradingViews()
{
    for (RecordStore *s : {static_cast<RecordStore *>(m_ctx.stores.orders),
                           static_cast<RecordStore *>(m_ctx.stores.openPositions),
                           static_cast<RecordStore *>(m_ctx.stores.closed)})
        if (s)
            clearStore(*s, s->kind());
    for (QComboBox *b : {m_orderFilterBox, m_closedFilterBox})
        if (b->count() > 0)
            b->setCurrentIndex(0);
    m_orders->setClassFilter(QString());
    m_closed->setClassFilter(QString());
    m_orders->setOrders(m_ctx.stores.orders);
    m_open->setPositions(m_ctx.stores.openPositions);
    m_closed->setClosed(m_ctx.stores.closed);
    emit ordersCaptionChanged(QStringLiteral("全部單(0)"));
    emit openCaptionChanged(QStringLiteral("未平倉(0,0)"));
    m_day->clearAll();
    emit historyProfitClearRequested();
    const BoardColours &c = m_ctx.colours();
    for (QLabel *l : {m_defaultQuotaLabel, m_todayProfitLabel, m_balanceLabel, m_floatingTotalLabel, m_realisedTotalLabel}) {
        l->setText(QStringLiteral("0"));
        setColour(l, c.up);
    }
    recolourTotals();
    m_ctx.figures.setRemainingBalance(0);
    m_ctx.figures.setRealisedTotal(0);
    emit clearPositionColumnRequested();
}

// ---------------------------------------------------------------- session

void TradingHost::tradingConnectionOpened()
{
    zeroAccountFigures();
    resetTradingViews();
}

void TradingHost::zeroAccountFigures()
{
    m_ctx.figures.resetFigures();
}

void TradingHost::tradingLoginSent()
{
    m_ctx.figures.clearStopFlags();
    m_floatingTotalLabel->setText(QStringLiteral("0"));
    m_realisedTotalLabel->setText(QStringLiteral("0"));
    recolourTotals();
    m_entry->reArmOrderEntry();
}

void TradingHost::tradingClosed()
{
    m_entry->tradingClosed();
    stopOpenPositionWorker();
}

void TradingHost::startOpenPositionWorker()
{
    stopOpenPositionWorker();
    m_worker = new OpenPositionWorker(this);
    m_worker->startWork(OpenPositionWorker::Repricing);
    requestRepricing();
}

void TradingHost::requestRepricing()
{
    if (!m_worker)
        return;
    QuoteChangeSet *changes = m_ctx.stores.repricingChanges;
    const Store<QuoteRecord> *quotes = m_ctx.stores.quotes;
    const int n = quotes ? quotes->count() : 0;
    if (!changes || n == 0) {
        if (!m_ctx.stores.openPositions || m_ctx.stores.openPositions->isEmpty())
            summaryWithoutPositions();
        return;
    }
    // From the last record to the first, as a full pass always went.
    for (int i = n - 1; i >= 0; --i)
        changes->mark(i);
}

void TradingHost::stopOpenPositionWorker()
{
    if (!m_worker)
        return;
    OpenPositionWorker *w = m_worker;
    m_worker = nullptr;
    w->stopWork();
    // It may still sleep or wait for a hand-over; the destructor waits for it if it outlives us.
    m_columnWorkers.removeAll(nullptr);
    m_columnWorkers.append(w);
    connect(w, &QThread::finished, w, &QObject::deleteLater);
    if (w->isFinished())
        w->deleteLater();
}

// ---------------------------------------------------------------- market

void TradingHost::productMasterReceived()
{
    QStringList ids;
    if (const Store<ProductMasterRecord> *m = m_ctx.stores.master)
        for (int i = 0; i < m->count(); ++i)
            ids.append(m->at(i).productId());
    // The keep-alive brings the master every few seconds: the day's figures stay.
    m_ctx.stats.resize(ids);
}

void TradingHost::productsListed()
{
    m_entry->fillProductBox();
}

void TradingHost::boardSelected(const QString &classCode, const QString &productId)
{
    m_entry->boardSelected(classCode, productId);
}

void TradingHost::addProductFilter(const QString &shortName, const QString &classCode)
{
    const QString name = shortName.trimmed();
    if (name.isEmpty())
        return;
    for (QComboBox *box : {m_orderFilterBox, m_closedFilterBox})
        if (box && box->findText(name) < 0)
            box->addItem(name, classCode.trimmed());
}
