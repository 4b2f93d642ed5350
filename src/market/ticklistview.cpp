#include "market/ticklistview.h"

#include "market/boardlogic.h"
#include "ui/cellgrid.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>

#include <cmath>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace ticklogic {

const Colours &coloursFor(ChartStyle s)
{
    static const Colours black{QColor(QRgb(0xDB0000)), QColor(QRgb(0x00CE00)), QColor(QRgb(0xFFFFFF)), QColor(QRgb(0xFFFFFF)),
                               QColor(QRgb(0x000000)), QColor(QRgb(0x000000)), true};
    static const Colours white{QColor(QRgb(0xFF0000)), QColor(QRgb(0x008000)), QColor(QRgb(0x000000)), QColor(QRgb(0x000000)),
                               QColor(QRgb(0xC0C0C0)), QColor(QRgb(0xDDDDDD)), false};
    return s == ChartStyle::Light ? white : black;
}

QString tickTime(double tradeTime)
{
    if (!(tradeTime > 0))
        return QStringLiteral("-");
    const int s = timeOfDaySeconds(tradeTime);
    return QString::asprintf("%02d:%02d:%02d", s / 3600, (s / 60) % 60, s % 60);
}

} // namespace ticklogic

namespace {
const int ColumnWidths[4] = {86, 60, 50, 38};
const int SectionWidths[4] = {86, 60, 50, 42};
} // namespace

TickListView::TickListView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TickListView"));
    setWindowTitle(QStringLiteral("報價明細"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    auto *top = new QWidget(this);
    top->setAutoFillBackground(true);
    QPalette tp = top->palette();
    tp.setColor(QPalette::Window, Qt::black);
    top->setPalette(tp);
    auto *tl = new QHBoxLayout(top);
    tl->setContentsMargins(4, 2, 4, 2);
    m_autoScrollBox = new QCheckBox(QStringLiteral("捲動"), top);
    m_autoScrollBox->setObjectName(QStringLiteral("autoScrollBox"));
    m_autoScrollBox->setChecked(true);
    m_autoScrollBox->setStyleSheet(QStringLiteral("color: #FF0000;"));
    m_nameLabel = new QLabel(QStringLiteral("報價明細"), top);
    m_nameLabel->setObjectName(QStringLiteral("productNameLabel"));
    m_nameLabel->setStyleSheet(QStringLiteral("color: #FFFF00;"));
    m_newTicksMarker = new QPushButton(QStringLiteral("▼ 新成交"), top);
    m_newTicksMarker->setObjectName(QStringLiteral("newTicksMarker"));
    m_newTicksMarker->setFlat(true);
    m_newTicksMarker->setCursor(Qt::PointingHandCursor);
    m_newTicksMarker->setStyleSheet(QStringLiteral("color: #FFFF00; border: none;"));
    m_newTicksMarker->hide();
    tl->addWidget(m_autoScrollBox);
    tl->addWidget(m_nameLabel, 1);
    tl->addWidget(m_newTicksMarker);
    lay->addWidget(top);

    m_headerModel = new QStandardItemModel(0, 4, this);
    m_headerModel->setHorizontalHeaderLabels(
        {QStringLiteral("時間"), QStringLiteral("成交價"), QStringLiteral("漲跌"), QStringLiteral("單量")});
    m_columnHeader = new QHeaderView(Qt::Horizontal, this);
    m_columnHeader->setObjectName(QStringLiteral("columnHeader"));
    m_columnHeader->setModel(m_headerModel);
    m_columnHeader->setSectionResizeMode(QHeaderView::Interactive);
    m_columnHeader->setStretchLastSection(false);
    m_columnHeader->setFixedHeight(20);
    for (int i = 0; i < 4; ++i)
        m_columnHeader->resizeSection(i, SectionWidths[i]);
    lay->addWidget(m_columnHeader);

    m_tickGrid = new CellGrid(GridRows, 4, this);
    m_tickGrid->setObjectName(QStringLiteral("tickGrid"));
    m_tickGrid->cells()->setFixedRows(0);
    m_tickGrid->setHeaderFromFirstRow(false);
    m_tickGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tickGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont f(QStringLiteral("Verdana"));
    f.setPointSize(m_fontSize);
    m_tickGrid->setGridFont(f);
    m_tickGrid->setUniformRowHeight(18);
    for (int i = 0; i < 4; ++i)
        m_tickGrid->setColumnWidth(i, ColumnWidths[i]);
    lay->addWidget(m_tickGrid, 1);

    connect(m_newTicksMarker, &QPushButton::clicked, this, &TickListView::scrollToNewest);
    connect(m_autoScrollBox, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            scrollToNewest();
        updateMarker();
    });
    connect(m_tickGrid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateMarker(); });

    connect(m_columnHeader, &QHeaderView::sectionResized, this, [this](int, int, int) { headerResized(); });

    m_tickGrid->setStyleHook([this](int row, int col, const Cell &cell, CellStyle &st) {
        const auto &c = ticklogic::coloursFor(m_style);
        const CellModel *m = m_tickGrid->cells();
        bool ok = false;
        const qlonglong price = QStringView(m->text(row, 1)).toLongLong(&ok);
        switch (col) {
        case 0:
            st.foreground = cell.text.isEmpty() ? c.flat : c.time;
            return;
        case 1:
            st.foreground = !ok ? c.flat : (price > m_reference ? c.up : (price < m_reference ? c.down : c.flat));
            return;
        case 2: {
            bool okc = false;
            const qlonglong ch = QStringView(cell.text).toLongLong(&okc);
            st.foreground = (!ok || !okc) ? c.flat : (ch > 0 ? c.up : (ch < 0 ? c.down : c.flat));
            return;
        }
        case 3: {
            st.foreground = c.flat;
            if (!ok || row == 0)
                return;
            bool okp = false;
            const qlonglong above = QStringView(m->text(row - 1, 1)).toLongLong(&okp);
            if (okp)
                st.foreground = price > above ? c.up : (price < above ? c.down : c.flat);
            return;
        }
        default:
            return;
        }
    });
    setChartStyle(ChartStyle::Dark);
    reset();
}

void TickListView::headerResized()
{
    for (int i = 0; i < 4; ++i)
        m_tickGrid->setColumnWidth(i, m_columnHeader->sectionSize(i));
}

void TickListView::setProductId(const QString &id)
{
    m_productId = id.trimmed();
    emit productChanged(m_productId);
}

void TickListView::setProductName(const QString &name)
{
    m_productName = name;
    m_nameLabel->setText(name);
}

void TickListView::reset()
{
    m_productId.clear();
    emit productChanged(QString());
    m_productName.clear();
    m_nameLabel->setText(QString());
    m_reference = 0;
    m_lastTick.fill(0);
    m_pending.fill(0);
    m_hasPending = false;
    clearRows();
}

void TickListView::clearRows()
{
    m_tickCount = 0;
    m_newTicksMarker->hide();
    CellModel *m = m_tickGrid->cells();
    m->clearCells();
    m->setRowCount(GridRows);
    {
        RowUpdate batch(m);
        for (int r = 0; r < GridRows; ++r)
            for (int c = 1; c < 4; ++c)
                m->setAlignment(r, c, Qt::AlignRight | Qt::AlignVCenter);
    }
    m_tickGrid->scrollToTop();
}

void TickListView::appendFirstQuote(QByteArrayView quote)
{
    if (quote.size() < QuoteRecord::Size)
        return;
    std::memcpy(m_pending.data(), quote.data(), QuoteRecord::Size);
    m_hasPending = true;
    const quint64 serial = ++m_pendingSerial;
    // Appended once the product switch that handed it over has finished.
    QTimer::singleShot(0, this, [this, serial] {
        if (!m_hasPending || serial != m_pendingSerial)
            return;
        m_hasPending = false;
        const QuoteRecord q(m_pending.data());
        if (q.marketState() != 2)
            appendNow(q);
    });
}

void TickListView::append(QByteArrayView quote)
{
    if (quote.size() < QuoteRecord::Size)
        return;
    appendNow(QuoteRecord(quote.data()));
}

void TickListView::appendNow(const QuoteRecord &q)
{
    const QuoteRecord last(m_lastTick.data());
    // A later trading date counts its total volume from zero again: without starting over, the
    // volume rule below would drop every tick of the new day until it passed the old day's total.
    const double day = q.tradingDate(), lastDay = last.tradingDate();
    if (last.totalVolume() > 0 && std::isfinite(day) && std::isfinite(lastDay) && lastDay > 0
        && std::floor(day) > std::floor(lastDay)) {
        m_lastTick.fill(0);
        if (q.referencePrice() > 0)
            m_reference = q.referencePrice();
        clearRows();
    }
    if (q.totalVolume() <= QuoteRecord(m_lastTick.data()).totalVolume())
        return;
    std::memcpy(m_lastTick.data(), q.data(), QuoteRecord::Size);
    CellModel *m = m_tickGrid->cells();
    if (m_tickCount >= GridRows)
        dropOldest(DroppedAtOnce);
    const int row = m_tickCount;
    {
        RowUpdate batch(m);
        m->setText(row, 0, ticklogic::tickTime(q.tradeTime()));
        m->setText(row, 1, QString::number(q.last()));
        m->setText(row, 2, QString::number(int64_t(q.last()) - m_reference));
        m->setText(row, 3, QString::number(q.tickVolume()));
        for (int c = 1; c < 4; ++c)
            m->setAlignment(row, c, Qt::AlignRight | Qt::AlignVCenter);
    }
    ++m_tickCount;
    if (m_autoScrollBox->isChecked())
        m_tickGrid->scrollTo(m->index(row, 0));
    else
        updateMarker();
}

void TickListView::dropOldest(int n)
{
    CellModel *m = m_tickGrid->cells();
    n = std::min(n, m_tickCount);
    if (n <= 0)
        return;
    {
        RowUpdate batch(m);
        for (int r = 0; r + n < m_tickCount; ++r)
            for (int c = 0; c < 4; ++c)
                m->setCell(r, c, m->cell(r + n, c));
    }
    m->clearRows(m_tickCount - n);
    {
        RowUpdate batch(m);
        for (int r = m_tickCount - n; r < GridRows; ++r)
            for (int c = 1; c < 4; ++c)
                m->setAlignment(r, c, Qt::AlignRight | Qt::AlignVCenter);
    }
    m_tickCount -= n;
    // Whoever is reading keeps the same ticks in view.
    if (!m_autoScrollBox->isChecked()) {
        QScrollBar *bar = m_tickGrid->verticalScrollBar();
        const int step = m_tickGrid->verticalScrollMode() == QAbstractItemView::ScrollPerItem
                             ? n
                             : n * std::max(1, m_tickGrid->rowHeight(0));
        bar->setValue(std::max(0, bar->value() - step));
    }
}

void TickListView::scrollToNewest()
{
    if (m_tickCount > 0)
        m_tickGrid->scrollTo(m_tickGrid->cells()->index(m_tickCount - 1, 0));
    m_newTicksMarker->hide();
}

bool TickListView::newTicksMarked() const { return !m_newTicksMarker->isHidden(); }

void TickListView::updateMarker()
{
    if (m_autoScrollBox->isChecked() || m_tickCount == 0) {
        m_newTicksMarker->hide();
        return;
    }
    // Marked while the newest tick is below what the list shows.
    const QRect newest = m_tickGrid->visualRect(m_tickGrid->cells()->index(m_tickCount - 1, 0));
    const bool outOfView = !newest.isValid() || newest.top() >= m_tickGrid->viewport()->height();
    if (outOfView)
        m_newTicksMarker->show();
    else
        m_newTicksMarker->hide();
}

void TickListView::setChartStyle(ChartStyle s)
{
    m_style = s;
    const auto &c = ticklogic::coloursFor(s);
    m_tickGrid->setDefaultColors(c.flat, c.background);
    m_tickGrid->setGridLineColor(c.gridLines);
    m_tickGrid->setBanding(c.banding, QColor(QRgb(0x000000)), QColor(QRgb(0x1C1C1C)));
    m_tickGrid->viewport()->update();
}

void TickListView::fitColumnsToContent()
{
    m_tickGrid->fitColumnsToContent();
    // The header leads the grid's widths (each resize copies all of them back), so the fitted
    // widths are read first; never narrower than the column's title.
    QList<int> widths;
    for (int i = 0; i < m_headerModel->columnCount(); ++i)
        widths << std::max(m_tickGrid->columnWidth(i), m_columnHeader->sectionSizeHint(i));
    for (int i = 0; i < widths.size(); ++i)
        m_columnHeader->resizeSection(i, widths.at(i));
}

void TickListView::setFontSize(int points)
{
    if (points <= 0)
        return;
    m_fontSize = points;
    m_tickGrid->setGridPointSize(points);
}
