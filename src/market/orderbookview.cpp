#include "market/orderbookview.h"

#include "ui/cellgrid.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace booklogic {

QString positiveOrDash(int32_t v) { return v > 0 ? QString::number(v) : QStringLiteral("-"); }
QString nonZeroOrDash(int32_t v) { return v == 0 ? QStringLiteral("-") : QString::number(v); }

float barFraction(int32_t v, int32_t max)
{
    if (v == 0 || max == 0)
        return 0.0f;
    return std::clamp(float(double(v) / double(max)), 0.0f, 1.0f);
}

int balancePercent(int64_t bidTotal, int64_t askTotal)
{
    const int64_t sum = bidTotal + askTotal;
    if (sum == 0)
        return 0;
    return int(double(bidTotal) / double(sum) * 100.0);
}

const Colours &coloursFor(ChartStyle s)
{
    static const Colours black{QColor(QRgb(0x000000)), QColor(QRgb(0xFFFF00)), QColor(QRgb(0xFFFFFF)),
                               QColor(QRgb(0xFF0000)), QColor(QRgb(0x00FF00)), QColor(QRgb(0xFFFFFF))};
    static const Colours white{QColor(QRgb(0xDDDDDD)), QColor(QRgb(0xFF0000)), QColor(QRgb(0x000000)),
                               QColor(QRgb(0xFF0000)), QColor(QRgb(0x008000)), QColor(QRgb(0x000000))};
    return s == ChartStyle::Light ? white : black;
}

QColor priceColour(QStringView text, int32_t reference, const Colours &c)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (!ok)
        return c.flat;
    return v > reference ? c.up : (v < reference ? c.down : c.flat);
}

} // namespace booklogic

namespace {
const QColor bidBar(QRgb(0x800000));
const QColor askBar(QRgb(0x008000));
const QColor barGround(QRgb(0x000000));
const QColor barText(QRgb(0xFFFFFF));
} // namespace

OrderBookView::OrderBookView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OrderBookView"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    m_namePanel = new QFrame(this);
    m_namePanel->setAutoFillBackground(true);
    auto *nl = new QVBoxLayout(m_namePanel);
    nl->setContentsMargins(2, 0, 2, 0);
    m_nameLabel = new QLabel(m_namePanel);
    m_nameLabel->setObjectName(QStringLiteral("productNameLabel"));
    m_nameLabel->setFixedHeight(25);
    QFont nf(QStringLiteral("Verdana"));
    nf.setPixelSize(16);
    nf.setBold(true);
    m_nameLabel->setFont(nf);
    nl->addWidget(m_nameLabel);
    lay->addWidget(m_namePanel);

    m_summaryPanel = new QFrame(this);
    m_summaryPanel->setObjectName(QStringLiteral("summaryPanel"));
    m_summaryPanel->setFixedHeight(80);
    auto *dl = new QVBoxLayout(m_summaryPanel);
    dl->setContentsMargins(0, 0, 0, 0);
    m_summaryGrid = new CellGrid(4, 4, m_summaryPanel);
    m_summaryGrid->setObjectName(QStringLiteral("summaryGrid"));
    m_summaryGrid->cells()->setFixedRows(0);
    m_summaryGrid->setHeaderFromFirstRow(false);
    m_summaryGrid->setColumnWidths({70, 80, 70, 82});
    m_summaryGrid->setUniformRowHeight(20);
    m_summaryGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_summaryGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dl->addWidget(m_summaryGrid);
    lay->addWidget(m_summaryPanel);

    m_bookGrid = new CellGrid(7, 4, this);
    m_bookGrid->setObjectName(QStringLiteral("bookGrid"));
    m_bookGrid->setColumnWidths({80, 70, 70, 80});
    m_bookGrid->setUniformRowHeight(20);
    m_bookGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_bookGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_bookGrid->cells()->mergeCells(6, 1, 1, 2);
    lay->addWidget(m_bookGrid, 1);

    for (CellGrid *g : {m_summaryGrid, m_bookGrid}) {
        QFont f(QStringLiteral("Verdana"));
        f.setPointSize(9);
        g->setGridFont(f);
    }

    // Colours are decided while a cell is drawn, from its text and the reference price.
    m_summaryGrid->setStyleHook([this](int row, int col, const Cell &cell, CellStyle &st) {
        const auto &c = booklogic::coloursFor(m_style);
        if (col == 0 || col == 2) {
            st.foreground = c.text;
            return;
        }
        st.foreground = c.flat;
        const bool compared = (col == 1 && (row == 0 || row == 2 || row == 3)) || (col == 3 && row == 3);
        if (compared) {
            st.foreground = booklogic::priceColour(cell.text, m_reference, c);
        } else if (col == 1 && row == 1) {
            bool ok = false;
            const double v = QStringView(cell.text).toDouble(&ok);
            if (ok)
                st.foreground = v > 0 ? c.up : (v < 0 ? c.down : c.flat);
        }
    });
    m_bookGrid->setStyleHook([this](int row, int col, const Cell &cell, CellStyle &st) {
        const auto &c = booklogic::coloursFor(m_style);
        if (row == 0)
            return;
        if (col == 0 || col == 3) {
            // Volumes on their black bars are white; the totals take the flat colour.
            st.foreground = (row <= 5 && cell.bar.fraction >= 0.0f && cell.bar.background == barGround) ? barText : c.flat;
            return;
        }
        st.foreground = booklogic::priceColour(cell.text, m_reference, c);
    });

    CellModel *b = m_bookGrid->cells();
    const QString headers[4] = {QStringLiteral("委買量"), QStringLiteral("買價"), QStringLiteral("賣價"),
                                QStringLiteral("委賣量")};
    for (int c = 0; c < 4; ++c) {
        b->setText(0, c, headers[c]);
        b->setAlignment(0, c, Qt::AlignCenter);
    }
    for (int r = 1; r <= 6; ++r) {
        b->setAlignment(r, 1, Qt::AlignCenter);
        b->setAlignment(r, 2, Qt::AlignCenter);
        b->setAlignment(r, 3, Qt::AlignRight | Qt::AlignVCenter);
    }
    b->setAlignment(6, 0, Qt::AlignCenter);
    b->setAlignment(6, 3, Qt::AlignCenter);

    CellModel *s = m_summaryGrid->cells();
    const QString labels[4][2] = {{QStringLiteral("成交價"), QStringLiteral("單量")},
                                  {QStringLiteral("漲跌"), QStringLiteral("漲幅%")},
                                  {QStringLiteral("昨收"), QStringLiteral("總量")},
                                  {QStringLiteral("最高"), QStringLiteral("最低")}};
    for (int r = 0; r < 4; ++r) {
        s->setText(r, 0, labels[r][0]);
        s->setText(r, 2, labels[r][1]);
        s->setAlignment(r, 1, Qt::AlignCenter);
        s->setAlignment(r, 3, Qt::AlignCenter);
    }
    applyStyle();
    reset();
}

void OrderBookView::setProductName(const QString &name)
{
    m_productName = name;
    m_nameLabel->setText(QStringLiteral("   [") + name + QLatin1Char(']'));
}

void OrderBookView::reset()
{
    m_productId.clear();
    m_productName.clear();
    m_reference = 0;
    m_nameLabel->setText(QStringLiteral("   []"));
    m_quote.fill(0);
    resetSummary();
    resetBook();
}

void OrderBookView::resetSummary()
{
    CellModel *s = m_summaryGrid->cells();
    RowUpdate batch(s);
    for (int r = 0; r < 4; ++r) {
        s->setText(r, 1, QStringLiteral("-"));
        s->setText(r, 3, QStringLiteral("-"));
    }
}

void OrderBookView::resetBook()
{
    const auto &c = booklogic::coloursFor(m_style);
    CellModel *b = m_bookGrid->cells();
    RowUpdate batch(b);
    for (int r = 1; r <= 6; ++r)
        for (int col = 0; col < 4; ++col) {
            b->setText(r, col, QStringLiteral("-"));
            if ((col == 0 || col == 3) && r <= 5)
                b->setBar(r, col, CellBar{0.0f, col == 0 ? bidBar : askBar, c.background,
                                          col == 0 ? BarSide::FromRight : BarSide::FromLeft, true});
        }
    b->setText(6, 1, QString());
    b->setBar(6, 1, CellBar{0.5f, bidBar, askBar, BarSide::FromLeft, false});
}

void OrderBookView::quoteUpdate(QByteArrayView quote)
{
    if (quote.size() < QuoteRecord::Size)
        return;
    std::memcpy(m_quote.data(), quote.data(), QuoteRecord::Size);
    const QuoteRecord q(m_quote.data());
    if (q.productId().trimmed() != m_productId || q.marketState() >= 2)
        return;
    try {
        refreshSummary(q);
        refreshBook(q);
    } catch (...) {
        resetSummary();
        resetBook();
    }
}

void OrderBookView::refreshSummary(const QuoteRecord &q)
{
    using namespace booklogic;
    CellModel *s = m_summaryGrid->cells();
    RowUpdate batch(s);
    const int32_t last = q.last(), prev = q.referencePrice(), open = q.open();
    s->setText(0, 1, positiveOrDash(last));
    s->setText(0, 3, positiveOrDash(q.tickVolume()));
    s->setText(1, 1, (last != 0 && prev != 0) ? QString::number(int64_t(last) - prev) : QStringLiteral("-"));
    s->setText(1, 3, (last != 0 && prev != 0 && open != 0)
                         ? QString::asprintf("%.2f", double(int64_t(last) - prev) / double(open) * 100.0)
                         : QStringLiteral("-"));
    s->setText(2, 1, positiveOrDash(prev));
    s->setText(2, 3, positiveOrDash(q.totalVolume()));
    s->setText(3, 1, positiveOrDash(q.high()));
    s->setText(3, 3, positiveOrDash(q.low()));
}

void OrderBookView::refreshBook(const QuoteRecord &q)
{
    using namespace booklogic;
    CellModel *b = m_bookGrid->cells();
    RowUpdate batch(b);
    int64_t bidTotal = 0, askTotal = 0;
    int32_t maxVol = 0;
    for (int i = 0; i < QuoteRecord::BookLevels; ++i) {
        b->setText(i + 1, 1, nonZeroOrDash(q.bidPrice(i)));
        b->setText(i + 1, 2, nonZeroOrDash(q.askPrice(i)));
        bidTotal += q.bidVolume(i);
        askTotal += q.askVolume(i);
        maxVol = std::max({maxVol, q.bidVolume(i), q.askVolume(i)});
    }
    for (int j = 0; j < QuoteRecord::BookLevels; ++j) {
        const int32_t bv = q.bidVolume(j), av = q.askVolume(j);
        b->setText(j + 1, 0, nonZeroOrDash(bv));
        b->setBar(j + 1, 0, CellBar{barFraction(bv, maxVol), bidBar, barGround, BarSide::FromRight, true});
        b->setText(j + 1, 3, nonZeroOrDash(av));
        b->setBar(j + 1, 3, CellBar{barFraction(av, maxVol), askBar, barGround, BarSide::FromLeft, true});
    }
    b->setText(6, 0, bidTotal == 0 ? QStringLiteral("-") : QString::number(bidTotal));
    b->setText(6, 3, askTotal == 0 ? QStringLiteral("-") : QString::number(askTotal));
    b->setBar(6, 1, CellBar{balancePercent(bidTotal, askTotal) / 100.0f, bidBar, askBar, BarSide::FromLeft, false});
}

void OrderBookView::applyStyle()
{
    const auto &c = booklogic::coloursFor(m_style);
    QPalette pal = m_namePanel->palette();
    pal.setColor(QPalette::Window, c.background);
    m_namePanel->setPalette(pal);
    setAutoFillBackground(true);
    setPalette(pal);
    m_nameLabel->setStyleSheet(QStringLiteral("color: %1;").arg(c.name.name()));
    for (CellGrid *g : {m_summaryGrid, m_bookGrid}) {
        g->setDefaultColors(c.text, c.background);
        g->setGridLineColor(m_style == ChartStyle::Light ? QColor(QRgb(0xC0C0C0)) : QColor(QRgb(0x303030)));
        g->setHeaderColors(c.text, c.background, c.background);
    }
}

void OrderBookView::setChartStyle(ChartStyle s)
{
    m_style = s;
    applyStyle();
    resetBook();
}

void OrderBookView::relayout() { m_summaryPanel->setVisible(height() > SummaryMinHeight); }

void OrderBookView::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    relayout();
}
