#include "trading/openpositionlist.h"

#include "trading/stoppointsdialog.h"
#include "trading/tradingcontext.h"
#include "trading/tradingrules.h"
#include "trading/tradingtexts.h"
#include "ui/cellgrid.h"

#include <QTimer>

#include <cmath>

namespace {
const QStringList &openHeaders()
{
    static const QStringList h = {QString(), QString(), QString(), QStringLiteral("單號"), QStringLiteral("商品"),
                                  QStringLiteral("點數"), QStringLiteral("浮動損益"), QStringLiteral("口數"),
                                  QStringLiteral("成交價"), QStringLiteral("停損"), QStringLiteral("停利"),
                                  QStringLiteral("多空"), QStringLiteral("手續費"), QStringLiteral("天數"),
                                  QStringLiteral("狀態")};
    return h;
}
} // namespace

OpenPositionList::OpenPositionList(TradingContext *ctx, QWidget *parent) : TradingList(ctx, openHeaders(), parent)
{
    setObjectName(QStringLiteral("OpenPositionList"));
    m_grid->setObjectName(QStringLiteral("openPositionGrid"));
    m_grid->setColumnWidths({24, 34, 49, 60, 110, 60, 70, 40, 60, 40, 40, 40, 50, 40, 110});
    m_buttonStateTimer = new QTimer(this);
    m_buttonStateTimer->setObjectName(QStringLiteral("buttonStateTimer"));
    m_buttonStateTimer->setInterval(5000);
    connect(m_buttonStateTimer, &QTimer::timeout, this, &OpenPositionList::refreshPositionButtons);
    m_buttonStateTimer->start();
    connect(m_grid, &CellGrid::buttonClicked, this, &OpenPositionList::clickRowButton);
    openStops = [this](int key, const QString &id, int minP, int minL) {
        const QuoteRecord q = m_ctx->quoteOf(id);
        StopPointsDialog dlg(m_ctx, m_positions, key, id, minP, minL, q.isNull() ? QByteArray() : q.toByteArray(),
                           window());
        m_dialog = &dlg;
        dlg.exec();
    };
}

QList<int> OpenPositionList::fitColumns() const
{
    QList<int> cols;
    for (int c = ColName; c < ColStatus; ++c)
        if (c != ColPoints)
            cols.append(c);
    return cols;
}

void OpenPositionList::setPositions(const Store<OrderRecord> *positions)
{
    m_positions = positions;
    refill();
}

void OpenPositionList::setOpenProductsOnly(bool on)
{
    m_openOnly = on;
    refill();
}

bool OpenPositionList::isClosePending(int positionKey) const
{
    const Store<OrderRecord> *orders = m_ctx->stores.orders;
    if (!orders)
        return false;
    for (int i = 0; i < orders->count(); ++i)
        if (orders->at(i).closingKey() == positionKey)
            return true;
    return false;
}

void OpenPositionList::fillHoldTotals()
{
    ProductStatistics &stats = m_ctx->stats;
    for (int i = 0; i < stats.size(); ++i)
        stats.at(i).holdFirst = stats.at(i).holdSecond = 0;
    if (!m_positions)
        return;
    for (int i = 0; i < m_positions->count(); ++i) {
        const OrderRecord p = m_positions->at(i);
        if (!isHeldPosition(p.holdDeduction(), p.holdFlag()))
            continue;
        ProductStat *s = stats.find(p.productId());
        if (!s)
            continue;
        if (p.holdKind() != 0)
            s->holdFirst += p.holdDeduction();
        else
            s->holdSecond += p.holdDeduction();
    }
}

void OpenPositionList::setControls(int row, bool on, bool keepTick)
{
    setTickCell(row, on, keepTick);
    setButtonCell(row, ColClose, on, QStringLiteral("平"));
    setButtonCell(row, ColStops, on, QStringLiteral("損利"));
}

void OpenPositionList::refill()
{
    closeOpenDialog();
    CellModel *m = m_grid->cells();
    RowUpdate batch(m);
    clearToHeader();
    if (!m_positions || m_positions->isEmpty()) {
        m_ctx->stats.clearFloatingAndHolds();
        return;
    }
    fillHoldTotals();
    const BoardColours &col = m_ctx->colours();
    for (int i = 0; i < m_positions->count(); ++i) {
        try {
            const OrderRecord p = m_positions->at(i);
            const QuoteRecord q = m_ctx->quoteOf(p.productId());
            if (m_openOnly && (!m_ctx->tradable(p.productId()) || q.isNull() || q.marketState() != 0))
                continue;
            const int row = appendRow();
            const bool pending = isClosePending(p.positionKey());
            setControls(row, positionRowHasControls({!q.isNull(), q.isNull() ? 0 : q.marketState(), true, pending}),
                        false);
            const QStringList cells = {
                QString::number(p.orderNumber()),
                p.productName().trimmed(),
                QStringLiteral("0"),
                QStringLiteral("0"),
                QString::number(p.quantity()),
                p.fillPrice() == -99 ? QString() : QString::number(p.fillPrice()),
                QString::number(p.stopLoss()),
                QString::number(p.stopProfit()),
                TradingText::side(p.side()),
                p.fee() == -99 ? QStringLiteral("0") : QString::number(p.fee()),
                p.daysHeld() == -99 ? QStringLiteral("0") : QString::number(p.daysHeld()),
                TradingText::positionStatus(p.state(), p.typeCode(), pending),
            };
            const QColor sideColour = p.side() == 1 ? col.up : col.down;
            for (int k = 0; k < cells.size(); ++k) {
                const int c = ColOrderNo + k;
                m->setText(row, c, cells[k]);
                QColor fg = sideColour;
                if (c == ColName || c == ColStopLoss || c == ColStopProfit || c == ColDays)
                    fg = col.name;
                else if (c == ColPoints || c == ColProfit)
                    fg = col.up;
                m->setForeground(row, c, fg);
                Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter;
                if (c == ColSide)
                    a = p.side() == 1 ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignRight | Qt::AlignVCenter);
                else if (c == ColOrderNo || c == ColQty || c == ColStopLoss || c == ColStopProfit || c == ColDays)
                    a = Qt::AlignCenter;
                else if (c == ColPoints || c == ColProfit || c == ColFill || c == ColFee)
                    a = Qt::AlignRight | Qt::AlignVCenter;
                m->setAlignment(row, c, a);
            }
        } catch (...) {
        }
    }
    fitIfRecords();
}

int OpenPositionList::longCount() const
{
    int n = 0;
    if (m_positions)
        for (int i = 0; i < m_positions->count(); ++i)
            if (m_positions->at(i).side() == 1)
                ++n;
    return n;
}

int OpenPositionList::shortCount() const
{
    return (m_positions ? m_positions->count() : 0) - longCount();
}

QList<int> OpenPositionList::rowsOfOrder(int orderNo) const
{
    QList<int> rows;
    const QString key = QString::number(orderNo);
    for (int row = m_recordRows; row >= 1; --row)
        if (cellText(row, ColOrderNo) == key)
            rows.append(row);
    return rows;
}

double OpenPositionList::repricePositions(const QuoteRecord &q)
{
    if (!m_positions || m_positions->isEmpty() || q.isNull())
        return 0;
    QList<RepricePosition> list;
    list.reserve(m_positions->count());
    for (int i = 0; i < m_positions->count(); ++i) {
        const OrderRecord p = m_positions->at(i);
        RepricePosition r;
        r.orderNo = p.orderNumber();
        r.productId = p.productId();
        r.side = p.side();
        r.quantity = p.quantity();
        r.fill = p.fillPrice();
        r.fee = p.fee();
        r.daysHeld = p.daysHeld();
        r.holdDeduction = p.holdDeduction();
        r.holdFlag = p.holdFlag();
        list.append(r);
    }
    const ClassParamRecord cls = m_ctx->classOf(q.classCode());
    RepriceClass rc;
    if (!cls.isNull()) {
        rc.found = true;
        rc.pointValue = cls.pointValue();
        rc.perLotCharge = cls.buyFee();
    }
    const BoardColours &col = m_ctx->colours();
    CellModel *m = m_grid->cells();
    RowUpdate batch(m);
    return repriceStep(list, {q.productId(), q.last(), q.totalVolume(), q.marketState()}, rc,
                       m_ctx->figures.insufficientBalance(), m_ctx->stats,
                       [this](int orderNo) { return rowsOfOrder(orderNo); },
                       [&](int row, const QString &points, qint64 profit) {
                           m->setText(row, ColPoints, points);
                           m->setForeground(row, ColPoints, points.contains(QStringLiteral("▼")) ? col.down : col.up);
                           m->setText(row, ColProfit, QString::number(profit));
                           m->setForeground(row, ColProfit, profit < 0 ? col.down : col.up);
                       });
}

void OpenPositionList::noteQuote(const QByteArray &quote)
{
    m_lastQuote = quote;
}

int OpenPositionList::indexOfRow(int row) const
{
    return indexOfOrderInRow(m_positions, row, ColOrderNo);
}

void OpenPositionList::refreshPositionButtons()
{
    try {
        if (!m_positions || m_positions->isEmpty() || !m_ctx->stores.quotes || m_ctx->stores.quotes->isEmpty())
            return;
        RowUpdate batch(m_grid->cells());
        for (int row = 1; row <= m_recordRows; ++row) {
            const int i = indexOfRow(row);
            if (i < 0)
                continue;
            const OrderRecord p = m_positions->at(i);
            const QuoteRecord q = m_ctx->quoteOf(p.productId());
            setControls(row,
                        positionRowHasControls({!q.isNull(), q.isNull() ? 0 : q.marketState(),
                                                m_ctx->tradable(p.productId()), isClosePending(p.positionKey())}),
                        true);
        }
    } catch (...) {
    }
}

void OpenPositionList::closePosition(int positionKey)
{
    if (!m_positions)
        return;
    for (int i = 0; i < m_positions->count(); ++i) {
        const OrderRecord p = m_positions->at(i);
        if (p.positionKey() != positionKey)
            continue;
        const QuoteRecord q = m_ctx->quoteOf(p.productId());
        OrderRequest r;
        r.account = m_ctx->account;
        r.priceKind = PriceMarket;
        r.productId = p.productId();
        r.productName = p.productName();
        r.side = p.side() == 1 ? -1 : 1;
        r.limitPrice = 0;
        r.stopProfit = p.stopProfit();
        r.stopLoss = p.stopLoss();
        r.quantity = int16_t(p.quantity());
        r.tradingDate = q.isNull() ? 0 : std::trunc(q.tradingDate());
        r.positionKey = p.positionKey();
        r.source = SourceGeneralBar;
        m_ctx->send(buildOrder(r));
        return;
    }
}

void OpenPositionList::closeTickedPositions()
{
    QList<int> keys;
    for (int row : tickedRows()) {
        const int i = indexOfRow(row);
        if (i >= 0)
            keys.append(m_positions->at(i).positionKey());
    }
    for (int key : keys)
        closePosition(key);
}

void OpenPositionList::clickRowButton(int row, int col)
{
    setSelectedRow(row);
    const int i = actionableOrder(m_positions, row, ColOrderNo);
    if (i < 0)
        return;
    const OrderRecord p = m_positions->at(i);
    const int key = p.positionKey();
    const QString id = p.productId().trimmed();
    const QString cls = p.classCode();
    if (col == ColClose) {
        closePosition(key);
    } else if (col == ColStops && openStops) {
        const ClassParamRecord c = m_ctx->classOf(cls);
        openStops(key, id, c.isNull() ? 999 : c.minStopProfit(), c.isNull() ? 999 : c.minStopLoss());
    }
}
