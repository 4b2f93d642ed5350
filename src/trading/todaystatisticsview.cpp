#include "trading/todaystatisticsview.h"

#include "trading/tradingcontext.h"
#include "ui/cellgrid.h"

#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

void showSignedFigure(QLabel *label, qint64 value, const QColor &up, const QColor &down)
{
    if (!label)
        return;
    label->setText(QString::number(value));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, value < 0 ? down : up);
    label->setPalette(p);
}

TodayStatisticsView::TodayStatisticsView(TradingContext *ctx, QWidget *parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TodayStatisticsView"));
    auto *top = new QGridLayout;
    auto value = [this](const QString &name) {
        auto *l = new QLabel(QStringLiteral("0"), this);
        l->setObjectName(name);
        l->setMinimumWidth(90);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        return l;
    };
    m_yesterdayBalanceLabel = value(QStringLiteral("yesterdayBalanceLabel"));
    m_todayProfitLabel = value(QStringLiteral("todayProfitLabel"));
    m_remainingBalanceLabel = value(QStringLiteral("remainingBalanceLabel"));
    m_holdQuotaLabel = value(QStringLiteral("holdQuotaLabel"));
    const QList<QPair<QString, QLabel *>> figures = {{QStringLiteral("昨日餘額"), m_yesterdayBalanceLabel},
                                                     {QStringLiteral("今日損益"), m_todayProfitLabel},
                                                     {QStringLiteral("剩餘餘額"), m_remainingBalanceLabel},
                                                     {QStringLiteral("留倉預扣"), m_holdQuotaLabel}};
    for (int i = 0; i < figures.size(); ++i) {
        top->addWidget(new QLabel(figures[i].first, this), 0, 2 * i);
        top->addWidget(figures[i].second, 0, 2 * i + 1);
    }
    m_allProductsButton = new QRadioButton(QStringLiteral("所有商品"), this);
    m_heldProductsButton = new QRadioButton(QStringLiteral("持有商品"), this);
    m_allProductsButton->setObjectName(QStringLiteral("allProductsButton"));
    m_heldProductsButton->setObjectName(QStringLiteral("heldProductsButton"));
    m_allProductsButton->hide();
    m_heldProductsButton->hide();
    connect(m_allProductsButton, &QRadioButton::clicked, this, &TodayStatisticsView::fillDayStatistics);
    m_productGrid = new CellGrid(this);
    m_productGrid->setObjectName(QStringLiteral("productGrid"));
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(m_productGrid);
    clearAll();
    applyScheme();
}

void TodayStatisticsView::clearAll()
{
    for (QLabel *l : {m_yesterdayBalanceLabel, m_todayProfitLabel, m_remainingBalanceLabel, m_holdQuotaLabel})
        l->setText(QStringLiteral("0"));
    CellModel *m = m_productGrid->cells();
    const QStringList h = {QStringLiteral("商品"),   QStringLiteral("未平倉"), QStringLiteral("已平倉"),
                           QStringLiteral("總口數"), QStringLiteral("手續費"), QStringLiteral("損益"),
                           QStringLiteral("留倉預扣")};
    resetGridModel(m, 2, h);
}

void TodayStatisticsView::applyScheme()
{
    const BoardColours &c = m_ctx->colours();
    m_productGrid->setDefaultColors(c.name, c.gridBackground);
    m_productGrid->setGridLineColor(c.gridLines);
    m_productGrid->setBanding(m_ctx->scheme == ColourScheme::Dark);
}

void TodayStatisticsView::setFontPoints(int points)
{
    m_productGrid->setGridPointSize(points);
}

void TodayStatisticsView::fillDayStatistics()
{
    if (!m_ctx->connected())
        return;
    const TradingStores &s = m_ctx->stores;
    if (!s.master)
        return;
    CellModel *m = m_productGrid->cells();
    RowUpdate batch(m);
    m->setRowCount(std::max(2, s.master->count() + 1));
    for (int i = 0; i < s.master->count(); ++i) {
        try {
            const ProductMasterRecord x = s.master->at(i);
            const QString id = x.productId().trimmed();
            const QString cls = x.classCode().trimmed();
            const bool soleOfClass = m_ctx->productsInClass(cls) == 1;
            auto counts = [&](const QString &pid, const QString &pcls) {
                return pid.trimmed() == id || (soleOfClass && pcls.trimmed() == cls);
            };
            qint64 open = 0, closed = 0, fees = 0;
            if (s.openPositions)
                for (int k = 0; k < s.openPositions->count(); ++k) {
                    const OrderRecord p = s.openPositions->at(k);
                    if (!counts(p.productId(), p.classCode()))
                        continue;
                    open += p.quantity();
                    fees += p.fee() == -99 ? 0 : p.fee();
                }
            if (s.closed)
                for (int k = 0; k < s.closed->count(); ++k) {
                    const ClosedPositionRecord r = s.closed->at(k);
                    if (!counts(r.productId(), r.classCode()))
                        continue;
                    closed += r.quantity();
                    fees += r.fee();
                }
            const int row = i + 1;
            m->setText(row, ColName, x.productName().trimmed());
            m->setText(row, ColOpen, QString::number(open));
            m->setText(row, ColClosed, QString::number(closed));
            m->setText(row, ColTotal, QString::number(open + closed));
            m->setText(row, ColFee, QString::number(fees));
            for (int c = ColOpen; c < ColumnCount; ++c)
                m->setAlignment(row, c, Qt::AlignRight | Qt::AlignVCenter);
            // The statistics follow the master's order: look at the same position first.
        const ProductStat *st = i < m_ctx->stats.size() && m_ctx->stats.at(i).id == id ? &m_ctx->stats.at(i)
                                                                                      : m_ctx->stats.find(id);
            QString hold = QStringLiteral("0");
            if (st)
                hold = st->holdSecond > 0 ? QStringLiteral("{%1}").arg(st->holdSecond) : QString::number(st->holdFirst);
            m->setText(row, ColHold, hold);
        } catch (...) {
        }
    }
    m_holdQuotaLabel->setText(QString::number(m_ctx->stats.holdFirstSum()));
}

void TodayStatisticsView::refreshProductProfit()
{
    const Store<ProductMasterRecord> *master = m_ctx->stores.master;
    if (!master || master->isEmpty())
        return;
    const BoardColours &c = m_ctx->colours();
    CellModel *m = m_productGrid->cells();
    RowUpdate batch(m);
    if (m->rows() < master->count() + 1)
        m->setRowCount(master->count() + 1);
    for (int i = 0; i < master->count(); ++i) {
        const int row = i + 1;
        const QString id = master->at(i).productId().trimmed();
        m->setText(row, ColProfit, QString());
        // The statistics follow the master's order: look at the same position first.
        const ProductStat *st = i < m_ctx->stats.size() && m_ctx->stats.at(i).id == id ? &m_ctx->stats.at(i)
                                                                                      : m_ctx->stats.find(id);
        if (!st)
            continue;
        const qint64 v = st->floating + st->realised;
        m->setText(row, ColProfit, QString::number(v));
        m->setForeground(row, ColProfit, v < 0 ? c.down : c.up);
        if (id == m_ctx->stats.currentProduct.trimmed())
            emit speedProfitChanged(QString::number(v));
    }
}

void TodayStatisticsView::showYesterdayBalance()
{
    const BoardColours &c = m_ctx->colours();
    showSignedFigure(m_yesterdayBalanceLabel, m_ctx->figures.yesterdayBalance(), c.up, c.down);
}

void TodayStatisticsView::showAccountFigures(qint64 balance, qint64 today)
{
    const BoardColours &c = m_ctx->colours();
    showSignedFigure(m_remainingBalanceLabel, balance, c.up, c.down);
    showSignedFigure(m_todayProfitLabel, today, c.up, c.down);
}
