#include "shell/mainpeers.h"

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
