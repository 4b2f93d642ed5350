#include "market/markethost.h"

#include "market/marketcallbacks.h"
#include "market/productinfobar.h"
#include "market/quoteboard.h"
#include "market/ticklistview.h"
#include "market/orderbookview.h"

#include <cmath>

namespace {
MarketCallbacks &noCallbacks()
{
    static MarketCallbacks p;
    return p;
}
} // namespace

MarketHost::MarketHost(ProtocolStores &stores, MarketCallbacks *callbacks, QObject *parent)
    : QObject(parent), m_stores(stores), m_callbacks(callbacks)
{
    m_info = new ProductInfoBar();
    m_board = new QuoteBoard(stores, callbacks);
    m_book = new OrderBookView();
    m_ticks = new TickListView();
    m_board->setViews(m_book, m_ticks);
    m_pipeline = new TickPipeline(stores, this, this);
    connect(m_ticks, &TickListView::productChanged, this,
            [this](const QString &id) { m_pipeline->setTickListProduct(id); });
    connect(m_board, &QuoteBoard::selectionChanged, this, [this] {
        showProductInfo();
        emit selectionChanged();
    });
}

MarketHost::~MarketHost()
{
    delete m_pipeline;  // workers end before the stores can go
    m_pipeline = nullptr;
    // Widgets that were never placed into a window are ours to free.
    for (QWidget *w : {static_cast<QWidget *>(m_info.data()), static_cast<QWidget *>(m_board.data()),
                       static_cast<QWidget *>(m_book.data()), static_cast<QWidget *>(m_ticks.data())})
        if (w && !w->parent())
            delete w;
}

void MarketHost::setCallbacks(MarketCallbacks *p)
{
    m_callbacks = p;
    m_board->setCallbacks(p);
}

MarketCallbacks &MarketHost::callbacks() const { return m_callbacks ? *m_callbacks : noCallbacks(); }

const CurrentSelection &MarketHost::selection() const { return m_board->selection(); }

CurrentSelection *MarketHost::writableSelection() { return &m_board->mutableSelection(); }

void MarketHost::productChosenInOrderBar() { m_board->followOrderBoxSelection(); }

void MarketHost::clearTickQueues()
{
    m_stores.tickDetailQueue.clear();
    m_stores.kLineTickQueue.clear();
}

void MarketHost::clearMarketViews() { m_board->clearBoard(); }

void MarketHost::quoteLoginSent() { m_pipeline->start(); }

void MarketHost::quoteChannelClosed() { m_pipeline->stop(); }

QString MarketHost::tickListProduct() const { return m_ticks ? m_ticks->productId() : QString(); }

void MarketHost::quoteSnapshotComplete() { m_board->applyQuoteSnapshot(); }

void MarketHost::classParamsReceived()
{
    showProductInfo();
    callbacks().refillOrderProductBox();
}

void MarketHost::closeAtCloseChanged(const QString &classCode, int32_t code, const QString &text)
{
    m_board->showCloseAtCloseReply(classCode, code, text);
}

void MarketHost::closeAtCloseFailed(const QString &message) { callbacks().showPopup(message); }

void MarketHost::applyColourScheme(int scheme)
{
    if (scheme != 0 && scheme != 1)
        return;
    const ColourScheme s = schemeFromSetting(scheme);
    m_board->setColourScheme(s);
    m_info->setColourScheme(s);
    m_book->setChartStyle(chartStyleFor(s));
    m_ticks->setChartStyle(chartStyleFor(s));
}

void MarketHost::applyFontSize(int setting, bool autoFit)
{
    m_board->setFontSizeSetting(setting);
    m_board->applyBoardFontSize(setting, autoFit);
}

void MarketHost::setCustomProducts(const QStringList &classCodes) { m_board->setCustomProducts(classCodes); }

void MarketHost::reloadCustomProducts(const QStringList &classCodes)
{
    m_board->setCustomProducts(classCodes);
    m_board->applyQuoteSnapshot();
    m_board->showFullBoard();
}

void MarketHost::showProductInfo()
{
    // The bar may fill in the identifier of an empty selection; the board keeps its own.
    CurrentSelection sel = m_board->selection();
    m_info->showProductInfo(sel, m_stores, m_serverDate);
}

BoardPlace MarketHost::boardPlaceOf(const QString &productId) const { return m_board->boardPlaceOf(productId); }

void MarketHost::quoteRefreshStep(const QuoteRecord &q, int row, int productNo)
{
    m_board->updateQuoteRow(q, row, productNo);
    m_book->quoteUpdate(q.bytes());
    if (!m_stores.openPositions.isEmpty() && !callbacks().tradingStopped())
        callbacks().repricePositions(q);
}

double MarketHost::minuteOf(double tradeTime)
{
    if (!std::isfinite(tradeTime))
        return 0.0;
    const double day = std::floor(tradeTime);
    const long long ms = std::llround((tradeTime - day) * 86400000.0);
    const long long minutes = ms / 60000;
    return day + double(minutes) / 1440.0;
}

void MarketHost::tickDetailStep(const QuoteRecord &q)
{
    m_ticks->append(q.bytes());
    const QString id = q.productId().trimmed();
    if (!id.isEmpty() && callbacks().minuteChartProduct().trimmed() == id) {
        const double t = q.tradeTime();
        if (std::isfinite(t))
            callbacks().addMinuteTick(minuteOf(t), q.last(), q.tickVolume());
    }
}

void MarketHost::kLineStep(const QuoteRecord &q) { callbacks().mergeKLineTick(q); }
