#include "shell/mainpeers.h"

#include "charts/tcombinechart.h"
#include "charts/tminutechart.h"
#include "protocol/packet.h"
#include "session/connectionmanager.h"
#include "shell/tfrmmain.h"
#include "trading/digitedit.h"
#include "trading/orderentry.h"
#include "trading/tradinghost.h"
#include "ui/tmsgform.h"

#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QTcpSocket>

MainPeers::MainPeers(TfrmMain &main, TradingHost &trading) : m_main(main), m_trading(trading)
{
}

TMinuteChart *MainPeers::minuteChart() const { return m_minute; }
TCombineChart *MainPeers::combinedChart() const { return m_combined; }

void MainPeers::setCharts(TMinuteChart *minute, TCombineChart *combined)
{
    m_minute = minute;
    m_combined = combined;
}

QIODevice *MainPeers::tradingChannel() const
{
    ConnectionManager *c = m_main.connection();
    return c && c->isTradingConnected() ? c->tradingSocket() : nullptr;
}

void MainPeers::resetProductFilters()
{
    m_trading.setProductFilters({});
}

void MainPeers::addProductFilter(const QString &shortName, const QString &classCode)
{
    const QString name = shortName.trimmed();
    if (name.isEmpty())
        return;
    for (QComboBox *box : {m_trading.SelAllTxSTKName, m_trading.SelCloseTxSTKName})
        if (box && box->findText(name) < 0)
            box->addItem(name, classCode.trimmed());
}

void MainPeers::applyListFontSize(int points)
{
    if (points > 0)
        m_trading.setFontPoints(points);
}

void MainPeers::requestTradingLists()
{
    if (QIODevice *ch = tradingChannel())
        SendTextCommand(ch, Msg::TextCommand, QStringLiteral("USERTXDATA"));
}

void MainPeers::resizeProductStatistics(int)
{
    // The statistics follow the product master: one entry per product, in master order.
    m_trading.productMasterReceived();
}

void MainPeers::initProductStatistics(int, const QString &) {}

void MainPeers::setStatisticsProduct(const QString &productId)
{
    m_trading.context().stats.currentProduct = productId.trimmed();
}

void MainPeers::setupOrderBars(const QString &classCode, const QString &productId)
{
    m_trading.orderEntry()->SetupOrderBar(classCode, productId);
}

void MainPeers::refillOrderProductBox()
{
    m_trading.productsListed();
}

bool MainPeers::productLocked() const
{
    return m_trading.orderEntry()->productLocked();
}

void MainPeers::selectOrderProduct(const QString &productName)
{
    OrderEntry *e = m_trading.orderEntry();
    QComboBox *box = e->ProductListCob;
    const QString wanted = productName.trimmed();
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).trimmed() == wanted) {
            box->setCurrentIndex(i);
            break;
        }
    e->lSpeedProductName->setText(box->currentText());
}

QString MainPeers::orderProductId() const
{
    return m_trading.orderEntry()->boxProductId();
}

void MainPeers::setOrderQuantity(int quantity)
{
    m_trading.orderEntry()->QtyEdt->setValue(quantity);
}

void MainPeers::setLimitPrice(int32_t price)
{
    m_trading.orderEntry()->CustPriceEdt->setText(QString::number(price));
}

void MainPeers::clearStopFields()
{
    m_trading.orderEntry()->WinEdt->setValue(0);
    m_trading.orderEntry()->LoseEdt->setValue(0);
}

void MainPeers::sendTradingPacket(const QByteArray &packet)
{
    if (QIODevice *ch = tradingChannel())
        SendPacket(ch, packet);
}

bool MainPeers::tradingStopped() const
{
    return m_trading.context().figures.tradingStopped();
}

void MainPeers::repricePositions(const QuoteRecord &q)
{
    m_trading.RepricePositions(q);
}

bool MainPeers::minuteTabShown() const
{
    return m_main.pageControl() && m_main.pageControl()->currentIndex() == TfrmMain::MinuteChartPage;
}

bool MainPeers::compactMode() const
{
    return m_main.frmKind() == 1 && m_main.compactWindow() && m_main.compactWindow()->isVisible();
}

void MainPeers::showPopup(const QString &text)
{
    ShowFadeMessage(text, MsgKind::Info);
}

void MainPeers::resetBoardSplitter()
{
    m_main.resetBoardSplitter();
}

// ---- minute chart

void MainPeers::clearMinuteChart()
{
    m_minuteLoaded.clear();
    m_main.stores().minuteData.clear();
    if (m_minute) {
        m_minute->Clear();
        m_minute->setSTKID(QString());
    }
}

void MainPeers::setMinuteChartProduct(const QString &productId)
{
    if (m_minute)
        m_minute->setSTKID(productId.trimmed());
}

QString MainPeers::minuteChartProduct() const
{
    return m_minute ? m_minute->STKID() : QString();
}

void MainPeers::requestMinuteData(const QString &productId, double tradingDate)
{
    if (!m_minute || productId.trimmed().isEmpty())
        return;
    m_minute->setSTKID(productId.trimmed());
    m_minute->RequestMinuteData(productId.trimmed(), tradingDate);
}

// Cleared and started again for the product (new trading day, or a product picked while the
// chart is shown); the minute reply that was asked for, or the live points, fill it.
void MainPeers::rebuildMinuteChart(const QString &productId)
{
    const QString id = productId.trimmed();
    if (!m_minute || id.isEmpty())
        return;
    m_minute->setSTKID(id);
    ConnectionManager *c = m_main.connection();
    m_minute->ResetTradingDay(c ? c->serverDateTime() : 0.0);
    m_minuteLoaded = id;
}

void MainPeers::minuteTick(double minuteTime, int32_t price, int32_t volume)
{
    if (!m_minute || m_minuteLoaded.isEmpty() || m_minuteLoaded != m_minute->STKID().trimmed())
        return;
    MinutePoint p;
    p.time = minuteTime;
    p.price = price;
    p.volume = volume;
    m_minute->AddMinutePoint(p);
}

void MainPeers::minuteDataComplete(double serverDateTime)
{
    if (!m_minute)
        return;
    m_minute->MinuteDataComplete(serverDateTime);
    m_minuteLoaded = m_minute->STKID().trimmed();
}

// ---- combined chart

void MainPeers::selectChartProduct(const QString &productId)
{
    if (m_combined && !productId.trimmed().isEmpty())
        m_combined->SelectProduct(productId.trimmed());
}

void MainPeers::mergeKLineTick(const QuoteRecord &q)
{
    if (m_combined)
        m_combined->MergeTick(q);
}

QString MainPeers::combinedChartProduct() const
{
    return m_combined ? m_combined->TopPanel->SelSTKID() : QString();
}

void MainPeers::kBarsComplete()
{
    if (m_combined)
        m_combined->KBarsComplete();
}

void MainPeers::productListChanged()
{
    if (m_combined)
        m_combined->TopPanel->setSTKProductsList(&m_main.stores().productMaster);
}

void MainPeers::chartTabShown(bool minuteTab, const QString &productId)
{
    const QString id = productId.trimmed();
    if (id.isEmpty())
        return;
    if (minuteTab) {
        if (m_minute && (m_minuteLoaded != id || m_minute->STKID().trimmed() != id)) {
            m_minute->setSTKID(id);
            m_minute->RequestMinuteData(id);
        }
    } else if (m_combined) {
        m_combined->FollowProduct(id);
    }
}

void MainPeers::relayoutCharts()
{
    if (m_combined)
        m_combined->RequestRelayout();
}
