#include "trading/closedpositionlist.h"

#include "trading/tradingcontext.h"
#include "trading/tradingtexts.h"
#include "ui/cellgrid.h"

#include <QSet>

namespace {
const QStringList &closedHeaders()
{
    static const QStringList h = {QStringLiteral("商品"), QStringLiteral("多空"), QStringLiteral("口數"),
                                  QStringLiteral("手續費"), QStringLiteral("新倉單號"), QStringLiteral("成交價"),
                                  QStringLiteral("平倉單號"), QStringLiteral("成交價"), QStringLiteral("損益點數"),
                                  QStringLiteral("損益"), QStringLiteral("平倉時間")};
    return h;
}
} // namespace

ClosedPositionList::ClosedPositionList(TradingContext *ctx, QWidget *parent) : TradingList(ctx, closedHeaders(), parent)
{
    setObjectName(QStringLiteral("ClosedPositionList"));
    m_grid->setObjectName(QStringLiteral("closedPositionGrid"));
    m_grid->setColumnWidths({110, 40, 40, 50, 70, 60, 70, 60, 70, 70, 140});
}

QList<int> ClosedPositionList::fitColumns() const
{
    QList<int> cols;
    for (int c = 0; c < ColumnCount; ++c)
        cols.append(c);
    return cols;
}

void ClosedPositionList::setClosed(const Store<ClosedPositionRecord> *closed)
{
    m_closed = closed;
    creditRealised();
    refill();
}

void ClosedPositionList::setClassFilter(const QString &classCode)
{
    m_classFilter = classCode.trimmed();
    refill();
}

void ClosedPositionList::creditRealised()
{
    ProductStatistics &stats = m_ctx->stats;
    // The list is the whole day: a product without records has realised nothing (also after
    // another account logged in, as the statistics outlive the session).
    stats.clearRealised();
    if (!m_closed || m_closed->isEmpty())
        return;
    const Store<ProductMasterRecord> *master = m_ctx->stores.master;
    if (!master)
        return;
    QSet<int> reset;
    for (int i = 0; i < m_closed->count(); ++i) {
        const ClosedPositionRecord r = m_closed->at(i);
        const QString id = r.productId().trimmed();
        // The class of the record's product, as the master knows it.
        const ProductMasterRecord own = m_ctx->masterOf(id);
        if (own.isNull())
            continue;
        const QString cls = own.classCode().trimmed();
        for (int k = 0; k < master->count(); ++k) {
            const ProductMasterRecord m = master->at(k);
            if (m.productId().trimmed() != id && m.classCode().trimmed() != cls)
                continue;
            ProductStat *s = stats.find(m.productId());
            if (!s)
                break;
            if (!reset.contains(k)) {
                s->realised = 0;
                reset.insert(k);
            }
            s->realised += r.profitAmount();
            break;
        }
    }
}

void ClosedPositionList::refill()
{
    CellModel *m = m_grid->cells();
    RowUpdate batch(m);
    clearToHeader();
    if (!m_closed)
        return;
    const BoardColours &c = m_ctx->colours();
    for (int i = m_closed->count() - 1; i >= 0; --i) {
        try {
            const ClosedPositionRecord r = m_closed->at(i);
            if (!m_classFilter.isEmpty() && r.classCode().trimmed() != m_classFilter)
                continue;
            const int row = appendRow();
            const QStringList cells = {
                r.productName().trimmed(),
                TradingText::side(r.side()),
                QString::number(r.quantity()),
                QString::number(r.fee()),
                QString::number(r.openOrderNumber()),
                QString::number(r.openFillPrice()),
                QString::number(r.closeOrderNumber()),
                QString::number(r.closeFillPrice()),
                TradingText::signedPoints(r.profitPoints()),
                QString::number(r.profitAmount()),
                TradingText::dateTime(r.closeTime()),
            };
            const QColor sideColour = r.side() == 1 ? c.up : c.down;
            for (int col = 0; col < cells.size(); ++col) {
                m->setText(row, col, cells[col]);
                QColor fg = sideColour;
                if (col == ColName)
                    fg = c.name;
                else if (col == ColPoints)
                    fg = r.profitPoints() < 0 ? c.down : c.up;
                else if (col == ColProfit)
                    fg = r.profitAmount() > 0 ? c.up : (r.profitAmount() < 0 ? c.down : c.unchanged);
                m->setForeground(row, col, fg);
                Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter;
                if (col == ColSide)
                    a = r.side() == 1 ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignRight | Qt::AlignVCenter);
                else if (col == ColQty || col == ColFee || col == ColOpenNo || col == ColCloseNo || col == ColCloseTime)
                    a = Qt::AlignCenter;
                else if (col == ColOpenFill || col == ColCloseFill || col == ColPoints || col == ColProfit)
                    a = Qt::AlignRight | Qt::AlignVCenter;
                m->setAlignment(row, col, a);
            }
        } catch (...) {
        }
    }
    if (m_recordRows > 0) {
        fitIfRecords();
        m_grid->fitRowsToContent();
    }
}
