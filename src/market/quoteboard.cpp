#include "market/quoteboard.h"

#include "market/marketcallbacks.h"
#include "market/ticklistview.h"
#include "market/orderbookview.h"
#include "protocol/messages.h"
#include "ui/cellgrid.h"

#include <QFrame>
#include <QHeaderView>
#include <QDateTime>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

namespace {
MarketCallbacks &noCallbacks()
{
    static MarketCallbacks p;
    return p;
}

QFont mingFont()
{
    QFont f(QStringLiteral("新細明體"));
    f.setFamilies({QStringLiteral("新細明體"), QStringLiteral("AR PL UMing TW"), QStringLiteral("AR PL UMing CN"),
                   QStringLiteral("Noto Serif CJK TC"), QStringLiteral("Noto Sans CJK TC")});
    return f;
}
} // namespace

QuoteValues quoteValuesOf(const QuoteRecord &q)
{
    QuoteValues v;
    v.bid = q.bid();
    v.ask = q.ask();
    v.last = q.last();
    v.tickVolume = q.tickVolume();
    v.totalVolume = q.totalVolume();
    v.reference = q.referencePrice();
    v.open = q.open();
    v.high = q.high();
    v.low = q.low();
    v.settlement = q.settlementPrice();
    v.tradeTime = q.tradeTime();
    v.marketState = q.marketState();
    v.noNewPosition = q.noNewPosition();
    return v;
}

QVector<QPixmap> closeAtCloseImages(int size)
{
    QVector<QPixmap> images;
    for (int on = 0; on < 2; ++on) {
        QPixmap pm(size * 2, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF track(1, 2, size * 2 - 2, size - 4);
        p.setPen(QPen(QColor(90, 90, 90), 1));
        p.setBrush(on ? QColor(0, 170, 60) : QColor(120, 120, 120));
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        const qreal d = size - 2;
        const QRectF knob(on ? size * 2 - d - 1 : 1, 1, d, d);
        p.setBrush(QColor(245, 245, 245));
        p.drawEllipse(knob);
        if (on) {
            p.setPen(QPen(Qt::white, 1.6));
            p.drawLine(QPointF(5, size / 2.0), QPointF(8, size - 5.0));
            p.drawLine(QPointF(8, size - 5.0), QPointF(size - 2.0, 4));
        }
        images.push_back(pm);
    }
    return images;
}

QuoteBoard::QuoteBoard(ProtocolStores &stores, MarketCallbacks *callbacks, QWidget *parent)
    : QWidget(parent), m_stores(stores), m_callbacks(callbacks)
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_boardPanel = new QFrame(this);
    m_boardPanel->setObjectName(QStringLiteral("boardPanel"));
    m_stripPanel = new QFrame(this);
    m_stripPanel->setObjectName(QStringLiteral("stripPanel"));
    for (QFrame *f : {m_boardPanel, m_stripPanel}) {
        auto *l = new QVBoxLayout(f);
        l->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(f);
    }
    m_boardGrid = new CellGrid(2, BoardColumnCount, m_boardPanel);
    m_boardGrid->setObjectName(QStringLiteral("boardGrid"));
    m_stripGrid = new CellGrid(2, BoardColumnCount, m_stripPanel);
    m_stripGrid->setObjectName(QStringLiteral("stripGrid"));
    m_boardPanel->layout()->addWidget(m_boardGrid);
    m_stripPanel->layout()->addWidget(m_stripGrid);
    setupGrid(m_boardGrid, false);
    setupGrid(m_stripGrid, true);
    m_stripPanel->hide();

    m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    m_flashTimer = new QTimer(this);
    m_flashTimer->setSingleShot(true);
    connect(m_flashTimer, &QTimer::timeout, this, &QuoteBoard::expireFlashes);

    connect(m_boardGrid, &CellGrid::cellClicked, this, [this](int row, int col) { selectBoardRow(col, row); });
    connect(m_stripGrid, &CellGrid::cellClicked, this, [this](int row, int col) { selectStripCell(col, row); });
}

QuoteBoard::~QuoteBoard() = default;

void QuoteBoard::setupGrid(CellGrid *g, bool strip)
{
    g->setIgnoreKeys(true);
    g->setAlternateFont(mingFont());
    g->setImageList(closeAtCloseImages());
    g->setGridPointSize(10);
    g->setUniformRowHeight(22);
    g->setStyleHook([this, strip](int row, int col, const Cell &cell, CellStyle &st) {
        paintHook(strip, row, col, cell, st);
    });
    g->horizontalHeader()->setStretchLastSection(true);
    const QVector<int> widths{110, 34, 44, 64, 64, 64, 56, 56, 52, 64, 64, 64, 64, 64, 64, 90};
    g->setColumnWidths(widths);
    applySchemeTo(g, strip);
    writeHeaders(g);
}

void QuoteBoard::applySchemeTo(CellGrid *g, bool strip)
{
    const BoardColours &c = boardColoursFor(m_scheme);
    g->setDefaultColors(c.unchanged, c.gridBackground);
    g->setGridLineColor(c.gridLines);
    g->setHeaderColors(m_scheme == ColourScheme::Light ? QColor(0, 0, 0) : QColor(255, 255, 255), c.headerFrom,
                       c.headerTo);
    if (strip)
        g->setBanding(c.banding, QColor(38, 38, 38), QColor(25, 25, 25));
    else
        g->setBanding(c.banding, QColor(25, 25, 25), QColor(38, 38, 38));
}

void QuoteBoard::setColourScheme(ColourScheme s)
{
    m_scheme = s;
    applySchemeTo(m_boardGrid, false);
    applySchemeTo(m_stripGrid, true);
}

void QuoteBoard::setCustomProducts(const QStringList &classCodes)
{
    m_custom.clear();
    for (const QString &c : classCodes) {
        const QString t = c.trimmed();
        if (!t.isEmpty())
            m_custom.push_back(t);
    }
    rebuildRowMap();
}

void QuoteBoard::writeHeaders(CellGrid *g)
{
    CellModel *m = g->cells();
    RowUpdate batch(m);
    for (int c = 0; c < BoardColumnCount; ++c) {
        m->setText(0, c, boardHeaders()[c]);
        m->setAlignment(0, c, boardHeaderAlignment(c));
    }
}

void QuoteBoard::resetGrid(CellGrid *g)
{
    CellModel *m = g->cells();
    m->clearMerges();
    m->setRowCount(2);
    m->clearCells();
    writeHeaders(g);
}

void QuoteBoard::paintHook(bool strip, int row, int col, const Cell &cell, CellStyle &st)
{
    if (row <= 0)
        return;
    const CellGrid *g = strip ? m_stripGrid : m_boardGrid;
    const CellModel *m = g->cells();
    const QColor fg = boardCellColour(col, cell.text, m->text(row, ColLast), m->text(row, ColReference), m_scheme);
    if (fg.isValid())
        st.foreground = fg;
    const BoardColours &c = boardColoursFor(m_scheme);
    if (!strip && row == m_sel.row)
        st.borders.bottom = c.selectedLine;
    if (col != ColLast || cell.text.isEmpty() || cell.text == QLatin1String("-"))
        return;
    // A changed last price is boxed in the colour of its direction until its flash ends.
    const LastPriceFlash::Direction d = m_flash.direction(strip ? m_stripRow : row, m_clock());
    if (d != LastPriceFlash::Direction::None)
        st.borders.box(d == LastPriceFlash::Direction::Up ? c.up : c.down);
}

void QuoteBoard::expireFlashes()
{
    const qint64 now = m_clock();
    const CellModel *m = m_boardGrid->cells();
    for (int row : m_flash.expire(now)) {
        if (row > 0 && row < m->rows())
            m_boardGrid->update(m->index(row, ColLast));
        if (row == m_stripRow)
            m_stripGrid->update(m_stripGrid->cells()->index(1, ColLast));
    }
    const qint64 next = m_flash.nextExpiry();
    if (next >= 0)
        m_flashTimer->start(int(std::max<qint64>(1, next - now)));
}

int QuoteBoard::rowCount() const { return m_boardGrid->cells()->rows(); }

void QuoteBoard::ensureRowArrays(int rows)
{
    if (rows < 0)
        rows = 0;
    if (m_latest.size() < size_t(rows))
        m_latest.resize(rows, QuoteCopy{});
}

int QuoteBoard::masterIndexOf(const QString &productId) const
{
    const QString id = productId.trimmed();
    const auto &pm = m_stores.productMaster;
    // Quotes come per product: the table built with the board answers without a scan, as long
    // as the master still holds that product at that place.
    const int known = boardPlaceOf(id).productNo - 1;
    if (known >= 0 && known < pm.count() && pm.at(known).productId().trimmed() == id)
        return known;
    for (int i = 0; i < pm.count(); ++i)
        if (pm.at(i).productId().trimmed() == id)
            return i;
    return -1;
}

int QuoteBoard::quoteIndexOf(const QString &productId) const { return findQuote(m_stores.quotes, productId.trimmed()); }

int QuoteBoard::findBoardRow(const QString &productId) const
{
    try {
        const int mi = masterIndexOf(productId);
        const QString name = mi >= 0 ? m_stores.productMaster.at(mi).productName() : QString();
        return ::findBoardRow(m_rows, m_custom.isEmpty(), name);
    } catch (...) {
        return -1;
    }
}

int QuoteBoard::boardRowOf(const QString &productId) const
{
    const int r = findBoardRow(productId);
    if (r == -2)
        return masterIndexOf(productId);
    return r;
}

int QuoteBoard::masterIndexOfRow(int row) const
{
    if (row < 1)
        return -1;
    if (m_custom.isEmpty())
        return row - 1 < m_stores.productMaster.count() ? row - 1 : -1;
    if (row - 1 >= m_rows.count())
        return -1;
    return masterIndexOf(m_rows.at(row - 1).productId);
}

int QuoteBoard::breakState(const QString &productId, double tradeTime) const
{
    const int mi = masterIndexOf(productId);
    if (mi < 0)
        return 255;
    const ProductMasterRecord p = m_stores.productMaster.at(mi);
    return breakTest(tradeTime, p.period1Start(), p.period1End(), p.period2Start(), p.period2End());
}

bool QuoteBoard::buildBoard()
{
    MarketCallbacks &callbacks = m_callbacks ? *m_callbacks : noCallbacks();
    // 1. selection and grids
    m_sel.clear();
    callbacks.setMinuteChartProduct(QString());
    resetGrid(m_boardGrid);
    resetGrid(m_stripGrid);
    m_stripProduct.clear();
    m_stripRow = -1;
    if (m_ticks) {
        m_ticks->reset();
        if (m_book)
            m_book->reset();
    }
    callbacks.clearMinuteChart();
    callbacks.resetProductFilters();

    // 2. arrays
    const auto &pm = m_stores.productMaster;
    const int products = pm.count();
    m_latest.assign(size_t(products) + 1, QuoteCopy{});
    m_flash.clear();
    callbacks.resizeProductStatistics(products);

    // 3.-4. rows
    m_rows.clear();
    CellModel *m = m_boardGrid->cells();
    QStringList shortNames;
    for (int i = 0; i < products; ++i) {
        try {
            const ProductMasterRecord p = pm.at(i);
            const QString name = p.productName();
            if (name.trimmed().isEmpty())
                continue;
            const QString id = p.productId().trimmed();
            int row = -1;
            if (m_custom.isEmpty()) {
                row = i + 1;
                m_rows.append(name, id);
            } else if (m_custom.contains(p.classCode().trimmed())) {
                m_rows.append(name, id);
                row = m_rows.indexOfName(name) + 1;
            }
            if (row > 0) {
                if (row >= m->rows())
                    m->setRowCount(row + 1);
                m->setText(row, ColName, name);
            }
            const QString shortName = shortProductName(name);
            if (!shortNames.contains(shortName)) {
                shortNames.push_back(shortName);
                callbacks.addProductFilter(shortName, p.classCode().trimmed());
            }
            callbacks.initProductStatistics(i, id);
        } catch (...) {
            // a bad record costs its row only
        }
    }
    // Cell layout of the product rows.
    {
        RowUpdate batch(m);
        for (int r = 1; r < m->rows(); ++r)
            for (int c = 0; c < BoardColumnCount; ++c) {
                m->setAlignment(r, c, boardCellAlignment(c));
                if (c == ColName || c == ColStatus)
                    m->setFontFace(r, c, 1);
                if (c == ColCloseAtClose)
                    m->setKind(r, c, CellKind::Image);
            }
    }
    ensureRowArrays(m->rows());
    rebuildRowMap();
    m_boardGrid->setUniformRowHeight(m_boardGrid->rowPixelHeight(1) > 0 ? m_boardGrid->rowPixelHeight(1) : 22);
    return true;
}

void QuoteBoard::followProduct(const QString &productId, const QString &name, int32_t reference, const QuoteRecord *q)
{
    if (m_ticks) {
        m_ticks->reset();
        m_ticks->setProductId(productId);
        m_ticks->setProductName(name);
        m_ticks->setReferencePrice(reference);
        if (q)
            m_ticks->appendFirstQuote(q->bytes());
        if (m_book) {
            m_book->reset();
            m_book->setProductId(productId);
            m_book->setProductName(name);
            m_book->setReferencePrice(reference);
            if (q)
                m_book->quoteUpdate(q->bytes());
        }
    }
}

void QuoteBoard::applyQuoteSnapshot()
{
    MarketCallbacks &callbacks = m_callbacks ? *m_callbacks : noCallbacks();
    m_sel.productId.clear();
    buildBoard();
    const auto &pm = m_stores.productMaster;
    const auto &qs = m_stores.quotes;
    for (int i = 0; i < pm.count(); ++i) {
        try {
            const ProductMasterRecord p = pm.at(i);
            const QString id = p.productId().trimmed();
            const int qi = quoteIndexOf(id);
            if (qi < 0)
                continue;
            int row = findBoardRow(id);
            if (row == -1)
                continue;
            if (row == -2)
                row = i;
            if (p.productName().trimmed().isEmpty())
                continue;
            const QuoteRecord q = qs.at(qi);
            ensureRowArrays(row + 2);
            updateQuoteRow(q, row + 1, i + 1);
            if (!m_sel.hasProduct()) {
                m_sel.classCode = q.classCode().trimmed();
                m_sel.productId = id;
                m_sel.productName = p.productName();
                m_sel.referencePrice = q.referencePrice();
                m_sel.tradingDate = q.tradingDate();
                m_sel.row = -1;
                callbacks.setStatisticsProduct(id);
                callbacks.setMinuteChartProduct(id);
                followProduct(id, m_sel.productName, m_sel.referencePrice, &q);
                if (stripVisible())
                    copyRowToStrip(row + 1);
                m_stripProduct = id;
                m_stripRow = row + 1;
            }
        } catch (...) {
        }
    }
    try {
        callbacks.setupOrderBars(m_sel.classCode, m_sel.productId);
        emit selectionChanged();  // the information bar follows
        callbacks.refillOrderProductBox();
        refreshCloseAtCloseColumn(QString(), -1);
        callbacks.requestTradingLists();
        if (m_sel.hasProduct()) {
            callbacks.requestMinuteData(m_sel.productId, m_sel.tradingDate);
            callbacks.selectChartProduct(m_sel.productId);
        }
        showFullBoard();
        applyBoardFontSize(m_fontSetting, true);
        if (callbacks.compactMode())
            showStrip();
        else
            showFullBoard();
    } catch (...) {
    }
}

void QuoteBoard::updateQuoteRow(const QuoteRecord &q, int row, int productNo)
{
    try {
        CellModel *m = m_boardGrid->cells();
        // Rows without a product (a nameless product's place) never take a quote.
        if (row < 1 || row >= m->rows() || m->text(row, ColName).isEmpty())
            return;
        const auto &pm = m_stores.productMaster;
        if (productNo < 1 || productNo > pm.count())
            return;
        const QString id = q.productId().trimmed();
        // The board may have been rebuilt since the row was looked up: the row, the master
        // position and the quote must all name the same product.
        const int mi = masterIndexOfRow(row);
        if (mi != productNo - 1 || pm.at(mi).productId().trimmed() != id)
            return;
        ensureRowArrays(m->rows());
        const uint8_t stateBefore = QuoteRecord(m_latest[row].data()).marketState();
        const bool hadQuote = QuoteRecord(m_latest[row].data()).productId().trimmed() == id;
        std::memcpy(m_latest[row].data(), q.data(), QuoteRecord::Size);

        const QuoteValues v = quoteValuesOf(q);
        const auto texts = boardQuoteTexts(v);
        const ProductMasterRecord p = pm.at(productNo - 1);
        const bool tradable = p.tradable() == 1;
        const bool inBreak = tradable && v.marketState == 0 && breakState(id, v.tradeTime) == 1;
        if (m_flash.priceSeen(row, v.last, m_clock()) && !m_flashTimer->isActive())
            m_flashTimer->start(int(LastPriceFlash::DurationMs));
        {
            RowUpdate batch(m);
            for (int c = ColBid; c <= ColLow; ++c)
                m->setText(row, c, texts[c]);
            m->setText(row, ColStatus, boardStatusText(tradable, v.marketState, inBreak, v.noNewPosition == 1));
        }
        // The new trading day starts once, on the first quote of state 2 after another state.
        const bool enteredStateTwo = v.marketState == 2 && (!hadQuote || stateBefore != 2);
        if (tradable && enteredStateTwo) {
            if (id == m_sel.productId)
                followProduct(id, m_sel.productName, v.reference, nullptr);
            MarketCallbacks &callbacks = m_callbacks ? *m_callbacks : noCallbacks();
            if (callbacks.minuteChartProduct().trimmed() == id && !id.isEmpty()) {
                callbacks.clearMinuteChart();
                callbacks.rebuildMinuteChart(id);
            }
        }
        if (id == m_sel.productId && stripVisible()) {
            m_stripProduct = id;
            copyRowToStrip(row);
        }
    } catch (...) {
        // the row keeps what it showed
    }
}

bool QuoteBoard::stripVisible() const { return !m_stripPanel->isHidden(); }

void QuoteBoard::copyRowToStrip(int row)
{
    const CellModel *src = m_boardGrid->cells();
    CellModel *dst = m_stripGrid->cells();
    if (row < 1 || row >= src->rows())
        return;
    RowUpdate batch(dst);
    for (int c = 0; c < BoardColumnCount; ++c) {
        Cell cell = src->cell(row, c);
        if (c != ColPosition)
            cell.background = QColor();
        dst->setCell(1, c, cell);
    }
    m_stripRow = row;
    const int mi = masterIndexOfRow(row);
    if (mi >= 0)
        m_stripProduct = m_stores.productMaster.at(mi).productId().trimmed();
}

void QuoteBoard::selectBoardRow(int col, int row)
{
    try {
        if (m_stores.productMaster.isEmpty())
            return;
        MarketCallbacks &callbacks = m_callbacks ? *m_callbacks : noCallbacks();
        m_sel.row = row;
        if (row < 1 || row > rowCount() - 1) {
            m_boardGrid->viewport()->update();
            return;
        }
        const int mi = masterIndexOfRow(row);
        if (mi < 0)
            return;
        const ProductMasterRecord p = m_stores.productMaster.at(mi);
        const QString id = p.productId().trimmed();
        const QString classCode = p.classCode().trimmed();
        const QString name = m_custom.isEmpty() ? p.productName() : m_rows.at(row - 1).name;
        if (name.trimmed().isEmpty())
            return;

        const QString cc = m_boardGrid->text(row, ColCloseAtClose);
        if (col == ColCloseAtClose && !cc.isEmpty())
            toggleCloseAtClose(classCode, cc == QLatin1String("0") ? 1 : 0);

        if (id != m_sel.productId) {
            const int qi = quoteIndexOf(id);
            m_sel.classCode = classCode;
            m_sel.productId = id;
            m_sel.productName = name;
            m_sel.referencePrice = qi >= 0 ? m_stores.quotes.at(qi).referencePrice() : 0;
            m_sel.tradingDate = qi >= 0 ? m_stores.quotes.at(qi).tradingDate() : 0.0;
            callbacks.setOrderQuantity(1);
            if (!callbacks.productLocked()) {
                callbacks.setupOrderBars(classCode, id);
                callbacks.selectOrderProduct(name);
                callbacks.setStatisticsProduct(id);
            }
            if (callbacks.orderProductId().trimmed() == id && qi >= 0)
                callbacks.setLimitPrice(m_stores.quotes.at(qi).last());
            showSelection(callbacks, name);
            if (stripVisible())
                copyRowToStrip(row);
            m_stripRow = row;
            m_stripProduct = id;
        }
        m_boardGrid->viewport()->update();
        callbacks.clearStopPoints();
    } catch (...) {
    }
}

// The charts, chart windows and detail views follow the selected product.
void QuoteBoard::showSelection(MarketCallbacks &callbacks, const QString &name)
{
    const QString id = m_sel.productId;
    emit selectionChanged();
    if (callbacks.minuteTabShown()) {
        if (!callbacks.minuteWindowOpen())
            callbacks.requestMinuteData(id, m_sel.tradingDate);
    } else if (!callbacks.candleWindowOpen()) {
        callbacks.selectChartProduct(id);
    }
    if (callbacks.minuteWindowOpen())
        callbacks.showInMinuteWindow(id);
    if (callbacks.candleWindowOpen())
        callbacks.showInCandleWindow(id);
    const int qi = quoteIndexOf(id);
    if (qi >= 0) {
        const QuoteRecord q = m_stores.quotes.at(qi);
        followProduct(id, name, m_sel.referencePrice, &q);
    } else {
        followProduct(id, name, m_sel.referencePrice, nullptr);
    }
    if (callbacks.minuteTabShown())
        callbacks.rebuildMinuteChart(id);
}

void QuoteBoard::followOrderBoxSelection()
{
    try {
        MarketCallbacks &callbacks = m_callbacks ? *m_callbacks : noCallbacks();
        const QString id = m_sel.productId;
        const int r = boardRowOf(id);
        m_sel.row = r >= 0 ? r + 1 : -1;
        showSelection(callbacks, m_sel.productName);
        if (m_sel.row > 0) {
            if (stripVisible())
                copyRowToStrip(m_sel.row);
            m_stripRow = m_sel.row;
        }
        m_stripProduct = id;
        m_boardGrid->viewport()->update();
    } catch (...) {
    }
}

void QuoteBoard::clearBoard()
{
    MarketCallbacks &callbacks = m_callbacks ? *m_callbacks : noCallbacks();
    m_sel.clear();
    resetGrid(m_boardGrid);
    resetGrid(m_stripGrid);
    m_stripProduct.clear();
    m_stripRow = -1;
    m_rows.clear();
    if (m_ticks)
        m_ticks->reset();
    if (m_book)
        m_book->reset();
    callbacks.resetProductFilters();
    rebuildRowMap();
}

void QuoteBoard::selectStripCell(int col, int row)
{
    MarketCallbacks &callbacks = m_callbacks ? *m_callbacks : noCallbacks();
    callbacks.clearStopPoints();
    if (col != ColCloseAtClose || row != 1)
        return;
    const QString cc = m_stripGrid->text(1, ColCloseAtClose);
    if (cc.isEmpty() || m_stripProduct.isEmpty())
        return;
    const int mi = masterIndexOf(m_stripProduct);
    if (mi < 0)
        return;
    const QString classCode = m_stores.productMaster.at(mi).classCode().trimmed();
    if (classCode.isEmpty())
        return;
    toggleCloseAtClose(classCode, cc == QLatin1String("0") ? 1 : 0);
}

void QuoteBoard::toggleCloseAtClose(const QString &classCode, int value)
{
    MarketCallbacks &callbacks = m_callbacks ? *m_callbacks : noCallbacks();
    callbacks.sendTradingPacket(buildSetCloseAtClose(classCode, uint8_t(value)));
}

void QuoteBoard::showCloseAtCloseReply(const QString &classCode, int32_t code, const QString &text)
{
    MarketCallbacks &callbacks = m_callbacks ? *m_callbacks : noCallbacks();
    if (code < 0) {
        callbacks.showPopup(QString::asprintf("錯誤碼: %d, 說明: ", code) + text);
        return;
    }
    refreshCloseAtCloseColumn(classCode, code);
    callbacks.showPopup(text);
}

void QuoteBoard::refreshCloseAtCloseColumn(const QString &classCode, int value)
{
    try {
        CellModel *m = m_boardGrid->cells();
        CellModel *s = m_stripGrid->cells();
        const auto &pm = m_stores.productMaster;
        if (value != -1) {
            const QString code = classCode.trimmed();
            const int ci = findClassParam(m_stores.classParams, code);
            if (ci >= 0 && (value == 0 || value == 1)) {
                const char b = char(value);
                m_stores.classParams.overwrite(ci, 57, QByteArrayView(&b, 1));
            }
            const QString text = QString::number(value);
            RowUpdate batch(m);
            for (int r = 1; r < m->rows(); ++r) {
                const int mi = masterIndexOfRow(r);
                if (mi < 0 || m->text(r, ColName).isEmpty())
                    continue;
                const ProductMasterRecord p = pm.at(mi);
                if (p.classCode().trimmed() != code)
                    continue;
                m->setText(r, ColCloseAtClose, text);
                m->setImage(r, ColCloseAtClose, value);
                if (p.productId().trimmed() == m_stripProduct) {
                    s->setText(1, ColCloseAtClose, text);
                    s->setImage(1, ColCloseAtClose, value);
                }
            }
            return;
        }
        RowUpdate batch(m);
        RowUpdate batchStrip(s);
        s->setText(1, ColCloseAtClose, QString());
        s->setImage(1, ColCloseAtClose, -1);
        s->setKind(1, ColCloseAtClose, CellKind::Image);
        for (int r = 1; r < m->rows(); ++r) {
            m->setText(r, ColCloseAtClose, QString());
            m->setImage(r, ColCloseAtClose, -1);
            m->setKind(r, ColCloseAtClose, CellKind::Image);
        }
        for (int r = 1; r < m->rows(); ++r) {
            const int mi = masterIndexOfRow(r);
            if (mi < 0 || m->text(r, ColName).isEmpty())
                continue;
            const ProductMasterRecord p = pm.at(mi);
            const int ci = findClassParam(m_stores.classParams, p.classCode().trimmed());
            if (ci < 0)
                continue;
            const int flag = m_stores.classParams.at(ci).closeAtClose() == 1 ? 1 : 0;
            m->setText(r, ColCloseAtClose, QString::number(flag));
            m->setImage(r, ColCloseAtClose, flag);
            if (p.productId().trimmed() == m_stripProduct) {
                s->setText(1, ColCloseAtClose, QString::number(flag));
                s->setImage(1, ColCloseAtClose, flag);
            }
        }
    } catch (...) {
    }
}

void QuoteBoard::fillPositionColumn()
{
    try {
        CellModel *m = m_boardGrid->cells();
        CellModel *s = m_stripGrid->cells();
        RowUpdate batch(m);
        RowUpdate batchStrip(s);
        for (int r = 1; r < m->rows(); ++r) {
            m->setText(r, ColPosition, QString());
            m->setBackground(r, ColPosition, QColor());
        }
        s->setText(1, ColPosition, QString());
        s->setBackground(1, ColPosition, QColor());
        const auto &op = m_stores.openPositions;
        if (op.isEmpty())
            return;
        for (int r = 1; r < m->rows(); ++r) {
            const int mi = masterIndexOfRow(r);
            if (mi < 0 || m->text(r, ColName).isEmpty())
                continue;
            const QString id = m_stores.productMaster.at(mi).productId().trimmed();
            PositionSum sum;
            for (int k = 0; k < op.count(); ++k) {
                const OrderRecord o = op.at(k);
                if (o.productId().trimmed() == id)
                    sum.add(o.side(), o.quantity());
            }
            m->setText(r, ColPosition, sum.text());
            m->setBackground(r, ColPosition, sum.background());
            if (id == m_stripProduct) {
                s->setText(1, ColPosition, sum.text());
                s->setBackground(1, ColPosition, sum.background());
            }
        }
    } catch (...) {
    }
}

int QuoteBoard::fullBoardHeight() const
{
    const CellModel *m = m_boardGrid->cells();
    int n = 0;
    for (int r = 1; r < m->rows(); ++r)
        if (!m->text(r, ColName).isEmpty())
            ++n;
    return ::fullBoardHeight(n, m_boardGrid->rowPixelHeight(1), m_boardGrid->headerPixelHeight());
}

void QuoteBoard::showFullBoard()
{
    m_stripPanel->hide();
    m_boardPanel->show();
    const int h = fullBoardHeight();
    m_boardPanel->setMinimumHeight(0);
    emit heightRequested(h);
}

void QuoteBoard::showStrip()
{
    m_boardPanel->hide();
    m_stripPanel->show();
    emit heightRequested(65);
    if (m_sel.hasProduct()) {
        const int r = boardRowOf(m_sel.productId);
        if (r >= 0)
            copyRowToStrip(r + 1);
    }
    applyBoardFontSize(m_fontSetting, true);
}

void QuoteBoard::applyBoardFontSize(int setting, bool autoFit)
{
    try {
        const int points = boardPointSize(setting);
        if (points > 0) {
            m_boardGrid->setGridPointSize(points);
            m_stripGrid->setGridPointSize(points);
        }
        if (autoFit) {
            QVector<int> cols;
            for (int c = 0; c < BoardColumnCount; ++c)
                if (c != ColPosition && c != ColChange)
                    cols.push_back(c);
            for (CellGrid *g : {m_boardGrid, m_stripGrid}) {
                g->fitColumnsToContent(cols);
                QVector<int> rows;
                for (int r = 1; r < g->cells()->rows(); ++r)
                    rows.push_back(r);
                g->fitRowsToContent(rows);
            }
        }
        if (m_ticks && points > 0)
            m_ticks->setFontSize(points);
        MarketCallbacks &callbacks = m_callbacks ? *m_callbacks : noCallbacks();
        callbacks.applyListFontSize(points);
        callbacks.resetBoardSplitter();
    } catch (...) {
    }
}

void QuoteBoard::rebuildRowMap()
{
    QHash<QString, BoardPlace> map;
    const auto &pm = m_stores.productMaster;
    for (int i = 0; i < pm.count(); ++i) {
        const QString id = pm.at(i).productId().trimmed();
        if (map.contains(id))
            continue;
        int r = findBoardRow(id);
        if (r == -2)
            r = i;
        map.insert(id, BoardPlace{r >= 0 ? r + 1 : -1, i + 1});
    }
    QMutexLocker lock(&m_mapMutex);
    m_placeMap.swap(map);
}

BoardPlace QuoteBoard::boardPlaceOf(const QString &productId) const
{
    QMutexLocker lock(&m_mapMutex);
    return m_placeMap.value(productId.trimmed(), BoardPlace{});
}
