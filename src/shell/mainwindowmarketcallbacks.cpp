#include "shell/mainwindowmarketcallbacks.h"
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

MainWindowMarketCallbacks::MainWindowMarketCallbacks(MainWindow &main, TradingHost &trading) : m_main(main), m_trading(trading)
{
}

IntradayChartView *MainWindowMarketCallbacks::minuteChart() const { return m_minute; }
TechnicalChartView *MainWindowMarketCallbacks::combinedChart() const { return m_combined; }

void MainWindowMarketCallbacks::setCharts(IntradayChartView *minute, TechnicalChartView *combined)
{
    m_minute = minute;
    m_combined = combined;
}

QIODevice *MainWindowMarketCallbacks::tradingChannel() const
{
    ConnectionManager *c = m_main.connection();
    return c && c->isTradingConnected() ? c->tradingSocket() : nullptr;
}

void MainWindowMarketCallbacks::resetProductFilters()
{
    m_trading.setProductFilters({});
}

void MainWindowMarketCallbacks::addProductFilter(const QString &shortName, const QString &classCode)
{
    m_trading.addProductFilter(shortName, classCode);
}

void MainWindowMarketCallbacks::applyListFontSize(int points)
{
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
    return m_main.pageControl() && m_main.pageControl()->currentIndex() == MainWindow::MinuteChartPage;
}

bool MainWindowMarketCallbacks::compactMode() const
{
    return m_main.frmKind() == 1 && m_main.compactWindow() && m_main.compactWindow()->isVisible();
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
    m_minuteLoaded.clear();
    m_main.stores().minuteData.clear();
    if (m_minute) {
        m_minute->clear();
        m_minute->setSTKID(QString());
    }
}

void MainWindowMarketCallbacks::setMinuteChartProduct(const QString &productId)
{
    if (m_minute)
        m_minute->setSTKID(productId.trimmed());
}

QString MainWindowMarketCallbacks::minuteChartProduct() const
{
    return m_minute ? m_minute->STKID() : QString();
}

void MainWindowMarketCallbacks::requestMinuteData(const QString &productId, double tradingDate)
{
    if (!m_minute || productId.trimmed().isEmpty())
        return;
    m_minute->setSTKID(productId.trimmed());
    m_minute->requestMinuteData(productId.trimmed(), tradingDate);
}

// Cleared and started again for the product (new trading day, or a product picked while the
// chart is shown); the minute reply that was asked for, or the live points, fill it.
void MainWindowMarketCallbacks::rebuildMinuteChart(const QString &productId)
{
    const QString id = productId.trimmed();
    if (!m_minute || id.isEmpty())
        return;
    m_minute->setSTKID(id);
    ConnectionManager *c = m_main.connection();
    m_minute->resetTradingDay(c ? c->serverDateTime() : 0.0);
    m_minuteLoaded = id;
}

void MainWindowMarketCallbacks::addMinuteTick(double minuteTime, int32_t price, int32_t volume)
{
    if (!m_minute || m_minuteLoaded.isEmpty() || m_minuteLoaded != m_minute->STKID().trimmed())
        return;
    MinutePoint p;
    p.time = minuteTime;
    p.price = price;
    p.volume = volume;
    m_minute->addMinutePoint(p);
}

void MainWindowMarketCallbacks::minuteDataComplete(double serverDateTime)
{
    if (!m_minute)
        return;
    m_minute->minuteDataComplete(serverDateTime);
    m_minuteLoaded = m_minute->STKID().trimmed();
}

// ---- combined chart

void MainWindowMarketCallbacks::selectChartProduct(const QString &productId)
{
    if (m_combined && !productId.trimmed().isEmpty())
        m_combined->selectProduct(productId.trimmed());
}

void MainWindowMarketCallbacks::mergeKLineTick(const QuoteRecord &q)
{
    if (m_combined)
        m_combined->mergeTick(q);
}

QString MainWindowMarketCallbacks::combinedChartProduct() const
{
    return m_combined ? m_combined->TopPanel->selSTKID() : QString();
}

void MainWindowMarketCallbacks::kBarsComplete()
{
    if (m_combined)
        m_combined->kBarsComplete();
}

void MainWindowMarketCallbacks::productListChanged()
{
    if (m_combined)
        m_combined->TopPanel->setSTKProductsList(&m_main.stores().productMaster);
}

void MainWindowMarketCallbacks::chartTabShown(bool minuteTab, const QString &productId)
{
    const QString id = productId.trimmed();
    if (id.isEmpty())
        return;
    if (minuteTab) {
        if (m_minute && (m_minuteLoaded != id || m_minute->STKID().trimmed() != id)) {
            m_minute->setSTKID(id);
            m_minute->requestMinuteData(id);
        }
    } else if (m_combined) {
        m_combined->followProduct(id);
    }
}

void MainWindowMarketCallbacks::relayoutCharts()
{
    if (m_combined)
        m_combined->requestRelayout();
}
