#include "trading/orderlist.h"

#include "trading/changeorderdialog.h"
#include "trading/deleteordersdialog.h"
#include "trading/stoppointsdialog.h"
#include "trading/tradingcontext.h"
#include "trading/tradingtexts.h"
#include "ui/cellgrid.h"

#include <QTimer>

namespace {
const QStringList &orderHeaders()
{
    static const QStringList h = {QString(), QString(), QString(), QString(),
                                  QStringLiteral("單號"), QStringLiteral("商品"), QStringLiteral("多空"),
                                  QStringLiteral("倒"), QStringLiteral("委託價"), QStringLiteral("口數"),
                                  QStringLiteral("成交價"), QStringLiteral("下單時間"), QStringLiteral("完成時間"),
                                  QStringLiteral("停損"), QStringLiteral("停利"), QStringLiteral("型別"),
                                  QStringLiteral("狀態")};
    return h;
}
} // namespace

OrderList::OrderList(TradingContext *ctx, QWidget *parent) : TradingList(ctx, orderHeaders(), parent)
{
    setObjectName(QStringLiteral("OrderList"));
    m_grid->setObjectName(QStringLiteral("orderGrid"));
    m_grid->setColumnWidths({24, 34, 34, 49, 60, 110, 40, 26, 60, 40, 60, 70, 70, 40, 40, 44, 110});
    m_buttonStateTimer = new QTimer(this);
    m_buttonStateTimer->setObjectName(QStringLiteral("buttonStateTimer"));
    m_buttonStateTimer->setInterval(5000);
    connect(m_buttonStateTimer, &QTimer::timeout, this, &OrderList::refreshOrderButtons);
    m_buttonStateTimer->start();
    connect(m_grid, &CellGrid::buttonClicked, this, &OrderList::clickRowButton);

    openDelete = [this](const QList<int> &keys) {
        DeleteOrdersDialog dlg(m_ctx, m_ctx->stores.orders, keys, window());
        m_dialog = &dlg;
        dlg.exec();
    };
    openChange = [this](int key) {
        ChangeOrderDialog dlg(m_ctx, m_ctx->stores.orders, key, window());
        m_dialog = &dlg;
        dlg.exec();
    };
    openStops = [this](int key, const QString &id, int minP, int minL) {
        const QuoteRecord q = m_ctx->quoteOf(id);
        StopPointsDialog dlg(m_ctx, m_ctx->stores.orders, key, id, minP, minL, q.isNull() ? QByteArray() : q.toByteArray(),
                           window());
        m_dialog = &dlg;
        dlg.exec();
    };
}

QList<int> OrderList::fitColumns() const
{
    QList<int> cols;
    for (int c = ColName; c < ColStatus; ++c)
        cols.append(c);
    return cols;
}

void OrderList::setOrders(const Store<OrderRecord> *orders)
{
    m_orders = orders;
    refill();
}

void OrderList::setClassFilter(const QString &classCode)
{
    m_classFilter = classCode.trimmed();
    refill();
}

void OrderList::setPendingOnly(bool on)
{
    m_pendingOnly = on;
    refill();
}

int OrderList::pendingCount() const
{
    int n = 0;
    if (m_orders)
        for (int i = 0; i < m_orders->count(); ++i)
            if (m_orders->at(i).state() == 0)
                ++n;
    return n;
}

OrderRowControls OrderList::controlsFor(const OrderRecord &r) const
{
    OrderRowInput in;
    in.serverMark = r.serverMark();
    in.source = r.source();
    in.state = r.state();
    in.priceKind = r.priceKind();
    in.cancelTime = r.cancelRequestTime();
    in.completionTime = r.completionTime();
    const QuoteRecord q = m_ctx->quoteOf(r.productId());
    in.hasQuote = !q.isNull();
    in.marketState = q.isNull() ? 0 : q.marketState();
    in.tradable = true;
    const ClassParamRecord cls = m_ctx->classOf(r.classCode());
    if (!cls.isNull()) {
        in.stopAllowed = cls.stopAllowed() != 0;
        in.stopWithLimit = cls.stopWithLimit() != 0;
        in.stopWithMinute = cls.stopWithPerMinute() != 0;
    }
    return orderRowControlsFor(in);
}

void OrderList::setControls(int row, const OrderRowControls &c, bool keepTick)
{
    setTickCell(row, c.check, keepTick);
    setButtonCell(row, ColDelete, c.remove, QStringLiteral("刪"));
    setButtonCell(row, ColChange, c.change, QStringLiteral("改"));
    setButtonCell(row, ColStops, c.stops, QStringLiteral("損利"));
}

void OrderList::fillRow(int row, const OrderRecord &r)
{
    CellModel *m = m_grid->cells();
    setControls(row, controlsFor(r), false);
    const QString status = TradingText::orderStatus(
        {r.state(), r.typeCode(), r.source(), r.cancelRequestTime(), r.completionTime()});
    const QStringList cells = {
        QString::number(r.orderNumber()),
        r.productName().trimmed(),
        TradingText::side(r.side()),
        r.reverseFlag() ? QStringLiteral("倒") : QString(),
        r.priceKind() == 1 ? QString::number(r.limitPrice()) : TradingText::priceKind(r.priceKind()),
        QString::number(r.quantity()),
        r.fillPrice() == -99 ? QString() : QString::number(r.fillPrice()),
        TradingText::timeOfDay(r.orderTime()),
        TradingText::timeOfDay(r.completionTime()),
        QString::number(r.stopLoss()),
        QString::number(r.stopProfit()),
        TradingText::source(r.source()),
        status,
    };
    const BoardColours &c = m_ctx->colours();
    const bool deleted = status.contains(QStringLiteral("刪單"));
    const QColor sideColour = deleted ? QColor(128, 128, 128) : (r.side() == 1 ? c.up : c.down);
    for (int i = 0; i < cells.size(); ++i) {
        const int col = ColOrderNo + i;
        m->setText(row, col, cells[i]);
        QColor fg = sideColour;
        if (col == ColName || col == ColStopLoss || col == ColStopProfit)
            fg = c.name;
        m->setForeground(row, col, fg);
        Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter;
        if (col == ColSide)
            a = r.side() == 1 ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignRight | Qt::AlignVCenter);
        else if (col == ColOrderNo || col == ColReverse || col == ColQty || (col >= ColOrderTime && col <= ColSource))
            a = Qt::AlignCenter;
        else if (col == ColPrice || col == ColFill)
            a = Qt::AlignRight | Qt::AlignVCenter;
        m->setAlignment(row, col, a);
    }
}

void OrderList::refill()
{
    closeOpenDialog();
    RowUpdate batch(m_grid->cells());
    clearToHeader();
    if (!m_orders)
        return;
    for (int i = 0; i < m_orders->count(); ++i) {
        try {
            const OrderRecord r = m_orders->at(i);
            if (!m_classFilter.isEmpty() && r.classCode().trimmed() != m_classFilter)
                continue;
            if (m_pendingOnly && r.state() != 0)
                continue;
            fillRow(appendRow(), r);
        } catch (...) {
        }
    }
    fitIfRecords();
}

int OrderList::keyOfRow(int row) const
{
    return indexOfOrderInRow(m_orders, row, ColOrderNo);
}

void OrderList::refreshOrderButtons()
{
    try {
        if (!m_orders || m_orders->isEmpty() || !m_ctx->stores.quotes || m_ctx->stores.quotes->isEmpty())
            return;
        RowUpdate batch(m_grid->cells());
        for (int row = 1; row <= m_recordRows; ++row) {
            const int i = keyOfRow(row);
            if (i < 0)
                continue;
            const OrderRecord r = m_orders->at(i);
            OrderRowControls c = controlsFor(r);
            if (!m_ctx->tradable(r.productId()))
                c = {};
            setControls(row, c, true);
        }
    } catch (...) {
    }
}

void OrderList::clickRowButton(int row, int col)
{
    setSelectedRow(row);
    const int i = actionableOrder(m_orders, row, ColOrderNo);
    if (i < 0)
        return;
    const OrderRecord r = m_orders->at(i);
    const int key = r.positionKey();
    const QString id = r.productId().trimmed();
    const QString cls = r.classCode();
    if (col == ColDelete && openDelete) {
        openDelete({key});
    } else if (col == ColChange && openChange) {
        openChange(key);
    } else if (col == ColStops && openStops) {
        const ClassParamRecord c = m_ctx->classOf(cls);
        openStops(key, id, c.isNull() ? 999 : c.minStopProfit(), c.isNull() ? 999 : c.minStopLoss());
    }
}

void OrderList::deleteTickedOrders()
{
    QList<int> keys;
    for (int row : tickedRows()) {
        const int i = keyOfRow(row);
        if (i >= 0)
            keys.append(m_orders->at(i).positionKey());
    }
    if (!keys.isEmpty() && openDelete)
        openDelete(keys);
}
