/*
 * Passes requests from the market side on to the trading host, the main window and the two charts,
 * and answers its questions about their state. Product ids for the charts are trimmed on the way,
 * and the chart calls do nothing until setCharts() has supplied the views. The state kept here
 * centres on m_intradayProduct, the product whose minute points the chart may take: a rebuild or a
 * finished minute reply sets it, clearing empties it, and live ticks are dropped while it differs
 * from the chart's own product.
 */
#include "shell/mainwindowmarketcallbacks.h"

#include "shell/chartwindows.h"
#include "shell/compactwindow.h"
#include "protocol/commandwords.h"

#include "charts/technicalchartview.h"
#include "charts/intradaychartview.h"
#include "protocol/packet.h"
#include "session/connectionmanager.h"
#include "shell/mainwindow.h"
#include "trading/digitedit.h"
#include "trading/orderentry.h"
#include "trading/tradinghost.h"
#include "ui/slidingpopup.h"

#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QTcpSocket>

// Both objects are held by reference and must outlive this one; destroyHosts() therefore takes the
// callbacks away from the market host before deleting anything.
MainWindowMarketCallbacks::MainWindowMarketCallbacks(MainWindow &main, TradingHost &trading) : m_main(main), m_trading(trading)
{
}

IntradayChartView *MainWindowMarketCallbacks::intradayChart() const { return m_intradayChart; }
TechnicalChartView *MainWindowMarketCallbacks::technicalChart() const { return m_technicalChart; }

void MainWindowMarketCallbacks::setCharts(IntradayChartView *intraday, TechnicalChartView *technical)
{
    m_intradayChart = intraday;
    m_technicalChart = technical;
}

// Returns null unless the trading connection is up. The senders here test for that and drop the
// message; nothing is queued for later.
QIODevice *MainWindowMarketCallbacks::tradingChannel() const
{
    ConnectionManager *c = m_main.connection();
    return c && c->isTradingConnected() ? c->tradingSocket() : nullptr;
}

void MainWindowMarketCallbacks::resetProductFilters()
{
    // An empty list clears the old filters; addProductFilter() then adds to it one at a time, so a
    // refill starts with this call.
    m_trading.setProductFilters({});
}

void MainWindowMarketCallbacks::addProductFilter(const QString &shortName, const QString &classCode)
{
    m_trading.addProductFilter(shortName, classCode);
}

void MainWindowMarketCallbacks::applyListFontSize(int points)
{
    // A size of zero or less leaves the lists' font as it is.
    if (points > 0)
        m_trading.setFontPoints(points);
}

void MainWindowMarketCallbacks::requestTradingLists()
{
    if (QIODevice *ch = tradingChannel())
        sendTextCommand(ch, Msg::TextCommand, CommandWord::Orders);
}

void MainWindowMarketCallbacks::resizeProductStatistics(int)
{
    // The statistics follow the product master: one entry per product, in master order.
    m_trading.productMasterReceived();
}

// Nothing to do for a single product, because resizeProductStatistics() passes the whole master on
// in one call.
void MainWindowMarketCallbacks::initProductStatistics(int, const QString &) {}

void MainWindowMarketCallbacks::setStatisticsProduct(const QString &productId)
{
    m_trading.context().stats.currentProduct = productId.trimmed();
}

void MainWindowMarketCallbacks::setupOrderBars(const QString &classCode, const QString &productId)
{
    m_trading.orderEntry()->setupOrderBar(classCode, productId);
}

void MainWindowMarketCallbacks::refillOrderProductBox()
{
    m_trading.productsListed();
}

bool MainWindowMarketCallbacks::productLocked() const
{
    return m_trading.orderEntry()->productLocked();
}

void MainWindowMarketCallbacks::selectOrderProduct(const QString &productName)
{
    m_trading.orderEntry()->showProductByName(productName);
}

QString MainWindowMarketCallbacks::orderProductId() const
{
    return m_trading.orderEntry()->boxProductId();
}

void MainWindowMarketCallbacks::setOrderQuantity(int quantity)
{
    m_trading.orderEntry()->setQuantity(quantity);
}

void MainWindowMarketCallbacks::setLimitPrice(int32_t price)
{
    m_trading.orderEntry()->setLimitPrice(price);
}

void MainWindowMarketCallbacks::clearStopPoints()
{
    m_trading.orderEntry()->clearStopPoints();
}

void MainWindowMarketCallbacks::sendTradingPacket(const QByteArray &packet)
{
    if (QIODevice *ch = tradingChannel())
        sendPacket(ch, packet);
}

bool MainWindowMarketCallbacks::tradingStopped() const
{
    return m_trading.context().figures.tradingStopped();
}

void MainWindowMarketCallbacks::repricePositions(const QuoteRecord &q)
{
    m_trading.repricePositions(q);
}

bool MainWindowMarketCallbacks::minuteTabShown() const
{
    // The tabs may not exist yet; that counts as not shown.
    return m_main.pageTabs() && m_main.pageTabs()->currentIndex() == MainWindow::IntradayChartPage;
}

// The compact window shows the minute chart too: it follows every change of product.
bool MainWindowMarketCallbacks::minuteWindowOpen() const
{
    return (m_windows && m_windows->intradayWindowOpen()) || CompactWindow::of(&m_main);
}

bool MainWindowMarketCallbacks::candleWindowOpen() const { return m_windows && m_windows->technicalWindowOpen(); }

// An open window always follows the current product.
void MainWindowMarketCallbacks::showInMinuteWindow(const QString &productId)
{
    const QString id = productId.trimmed();
    if (!m_intradayChart || id.isEmpty())
        return;
    // The product is set before the request goes out. m_intradayProduct keeps its old value until
    // intradayDataComplete(), so live ticks do not mix into the chart while the reply is awaited.
    m_intradayChart->setProductId(id);
    m_intradayChart->requestMinuteData(id);
}

void MainWindowMarketCallbacks::showInCandleWindow(const QString &productId)
{
    if (m_technicalChart && !productId.trimmed().isEmpty())
        m_technicalChart->selectProduct(productId.trimmed());
}

bool MainWindowMarketCallbacks::compactMode() const
{
    // The kind alone is not enough: the compact window must also exist and be visible.
    return m_main.windowKind() == 1 && m_main.compactWindow() && m_main.compactWindow()->isVisible();
}

void MainWindowMarketCallbacks::showPopup(const QString &text)
{
    showFadeMessage(text, MsgKind::Info);
}

void MainWindowMarketCallbacks::resetBoardSplitter()
{
    m_main.resetBoardSplitter();
}

// ---- minute chart

void MainWindowMarketCallbacks::clearMinuteChart()
{
    // With the product emptied, addMinuteTick() refuses points until a rebuild or a finished reply
    // names one again.
    m_intradayProduct.clear();
    m_main.stores().minuteData.clear();
    if (m_intradayChart) {
        m_intradayChart->clear();
        m_intradayChart->setProductId(QString());
    }
}

void MainWindowMarketCallbacks::setMinuteChartProduct(const QString &productId)
{
    if (m_intradayChart)
        m_intradayChart->setProductId(productId.trimmed());
}

QString MainWindowMarketCallbacks::minuteChartProduct() const
{
    return m_intradayChart ? m_intradayChart->productId() : QString();
}

void MainWindowMarketCallbacks::requestMinuteData(const QString &productId, double tradingDate)
{
    if (!m_intradayChart || productId.trimmed().isEmpty())
        return;
    m_intradayChart->setProductId(productId.trimmed());
    m_intradayChart->requestMinuteData(productId.trimmed(), tradingDate);
}

// Cleared and started again for the product (new trading day, or a product picked while the
// chart is shown); the minute reply that was asked for, or the live points, fill it.
void MainWindowMarketCallbacks::rebuildMinuteChart(const QString &productId)
{
    const QString id = productId.trimmed();
    if (!m_intradayChart || id.isEmpty())
        return;
    m_intradayChart->setProductId(id);
    ConnectionManager *c = m_main.connection();
    // Without a connection manager the day is reset with time 0.0.
    m_intradayChart->resetTradingDay(c ? c->serverDateTime() : 0.0);
    // Set at once, unlike after a plain request, so live points are taken straight away without
    // waiting for a minute reply.
    m_intradayProduct = id;
}

void MainWindowMarketCallbacks::addMinuteTick(double minuteTime, int32_t price, int32_t volume)
{
    // With "A" in m_intradayProduct and the chart already switched to "B", the tick is dropped;
    // once the data for "B" is complete both say "B" and ticks pass.
    if (!m_intradayChart || m_intradayProduct.isEmpty() || m_intradayProduct != m_intradayChart->productId().trimmed())
        return;
    MinutePoint p;
    p.time = minuteTime;
    p.price = price;
    p.volume = volume;
    m_intradayChart->addMinutePoint(p);
}

void MainWindowMarketCallbacks::intradayDataComplete(double serverDateTime)
{
    if (!m_intradayChart)
        return;
    m_intradayChart->minuteDataComplete(serverDateTime);
    // The call names no product, so the one the chart is set to is taken as loaded. From here on
    // addMinuteTick() lets its points through.
    m_intradayProduct = m_intradayChart->productId().trimmed();
}

// ---- combined chart

void MainWindowMarketCallbacks::selectChartProduct(const QString &productId)
{
    if (m_technicalChart && !productId.trimmed().isEmpty())
        m_technicalChart->selectProduct(productId.trimmed());
}

void MainWindowMarketCallbacks::mergeKLineTick(const QuoteRecord &q)
{
    if (m_technicalChart)
        m_technicalChart->mergeTick(q);
}

QString MainWindowMarketCallbacks::technicalChartProduct() const
{
    return m_technicalChart ? m_technicalChart->selectedProductId() : QString();
}

void MainWindowMarketCallbacks::kBarsComplete()
{
    if (m_technicalChart)
        m_technicalChart->kBarsComplete();
}

void MainWindowMarketCallbacks::productListChanged()
{
    // The chart is given the address of the list in the window's stores, so that list must stay in
    // place while the chart uses it.
    if (m_technicalChart)
        m_technicalChart->setProducts(&m_main.stores().productMaster);
}

void MainWindowMarketCallbacks::chartTabShown(bool intradayTab, const QString &productId)
{
    const QString id = productId.trimmed();
    if (id.isEmpty())
        return;
    if (intradayTab) {
        // Both tests are needed: the first finds data that is not loaded yet, the second a chart
        // since switched to another product. If both match, coming back to the tab sends no new
        // request.
        if (m_intradayChart && (m_intradayProduct != id || m_intradayChart->productId().trimmed() != id)) {
            m_intradayChart->setProductId(id);
            m_intradayChart->requestMinuteData(id);
        }
    } else if (m_technicalChart) {
        m_technicalChart->followProduct(id);
    }
}

void MainWindowMarketCallbacks::relayoutCharts()
{
    if (m_technicalChart)
        m_technicalChart->requestRelayout();
}
