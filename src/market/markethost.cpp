#include "market/markethost.h"

#include "market/marketcallbacks.h"
#include "market/productinfobar.h"
#include "market/quoteboard.h"
#include "market/ticklistview.h"
#include "market/orderbookview.h"

#include <cmath>

namespace {
MarketCallbacks &defaultPeers()
{
    static MarketCallbacks p;
    return p;
}
} // namespace

MarketHost::MarketHost(ProtocolStores &stores, MarketCallbacks *peers, QObject *parent)
    : QObject(parent), m_stores(stores), m_peers(peers)
{
    m_info = new ProductInfoBar();
    m_board = new QuoteBoard(stores, peers);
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

void MarketHost::setPeers(MarketCallbacks *p)
{
    m_peers = p;
    m_board->setPeers(p);
}

MarketCallbacks &MarketHost::peers() const { return m_peers ? *m_peers : defaultPeers(); }

const CurrentSelection &MarketHost::selection() const { return m_board->selection(); }

CurrentSelection *MarketHost::selectionPtr() { return &m_board->mutableSelection(); }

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
    peers().refillOrderProductBox();
}

void MarketHost::closeAtCloseChanged(const QString &classCode, int32_t code, const QString &text)
{
    m_board->CloseAtCloseReply(classCode, code, text);
}

void MarketHost::closeAtCloseFailed(const QString &message) { peers().showPopup(message); }

void MarketHost::applyColourScheme(int scheme)
{
    if (scheme != 0 && scheme != 1)
        return;
    const ColourScheme s = schemeFromSetting(scheme);
    m_board->setColourScheme(s);
    m_info->setColourScheme(s);
    m_book->setStyle(chartStyleFor(s));
    m_ticks->setStyle(chartStyleFor(s));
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

int MarketHost::lookupBoardRow(const QString &productId) const { return m_board->lookupBoardRow(productId); }

void MarketHost::quoteRefreshStep(const QuoteRecord &q, int row, int productNo)
{
    m_board->updateQuoteRow(q, row, productNo);
    m_book->quoteUpdate(q.bytes());
    if (!m_stores.openPositions.isEmpty() && !peers().tradingStopped())
        peers().repricePositions(q);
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
    if (!id.isEmpty() && peers().minuteChartProduct().trimmed() == id) {
        const double t = q.tradeTime();
        if (std::isfinite(t))
            peers().minuteTick(minuteOf(t), q.last(), q.tickVolume());
    }
}

void MarketHost::kLineStep(const QuoteRecord &q) { peers().mergeKLineTick(q); }
