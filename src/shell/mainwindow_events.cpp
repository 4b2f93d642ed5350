// Routing of the dispatchers' events to the session and the subsystems.
#include "shell/mainwindow.h"
#include "protocol/commandwords.h"

#include "info/infonewshost.h"
#include "market/markethost.h"
#include "market/productinfobar.h"
#include "market/quoteboard.h"
#include "market/ticklistview.h"
#include "market/orderbookview.h"
#include "session/connectionmanager.h"
#include "shell/mainwindowmarketcallbacks.h"
#include "trading/tradinghost.h"
#include "ui/soundplayer.h"
#include "ui/slidingpopup.h"

#include <QTabWidget>

// ---- both channels ----

void MainWindow::pagedReplyDropped(uint16_t code, const QString &text)
{
    writeLog(text);
    // The list's own tab says so until the list is complete again.
    switch (code) {
    case Msg::Orders: m_pageTabs->setTabText(OrdersPage, QStringLiteral("全部單(資料不完整)")); break;
    case Msg::OpenPositions: m_pageTabs->setTabText(OpenPositionsPage, QStringLiteral("未平倉(資料不完整)")); break;
    case Msg::ClosedPositions: m_pageTabs->setTabText(ClosedPositionsPage, QStringLiteral("已平倉(資料不完整)")); break;
    default: break;
    }
    if (m_pagedRetried.contains(code))
        return;
    m_pagedRetried.append(code);
    switch (code) {
    case Msg::Orders: sendTrading(CommandWord::Orders); break;
    case Msg::OpenPositions: sendTrading(CommandWord::OpenPositions); break;
    case Msg::ClosedPositions: sendTrading(CommandWord::ClosedPositions); break;
    case Msg::QuoteSnapshot: sendQuote(CommandWord::AllLastTicks); break;
    default: break; // the views' own requests ask again when the user does
    }
}

// ---- trading channel ----

void MainWindow::quoteServerListReceived()
{
    QList<QuoteServerEntry> servers;
    for (int i = 0; i < m_stores.quoteServers.count(); ++i) {
        const QuoteServerRecord r = m_stores.quoteServers.at(i);
        servers.append({r.serverNumber(), r.host().trimmed(), r.port()});
    }
    m_conn->serverListReceived(servers);
}

void MainWindow::memberRecordReceived(const MemberRecord &member)
{
    m_member = member;
    m_haveMember = true;
    // The member panel and the order-button lock belong to the account summary.
    if (m_trading)
        m_trading->memberRecordReceived(member);
    if (m_infoNews)
        m_infoNews->memberRecordReceived(member);
    m_conn->memberStatusReceived(member.status, member.accountState);
}

// The trading host chains the lists (orders, open positions, closed positions, profit) itself.
void MainWindow::ordersComplete()
{
    if (m_trading)
        m_trading->ordersComplete();
    else
        sendTrading(CommandWord::OpenPositions);
}

void MainWindow::openPositionsComplete()
{
    if (m_trading)
        m_trading->openPositionsComplete();
    else
        sendTrading(CommandWord::ClosedPositions);
}

void MainWindow::closedPositionsComplete()
{
    m_pageTabs->setTabText(ClosedPositionsPage, QStringLiteral("已平倉"));
    if (m_trading)
        m_trading->closedPositionsComplete();
    else
        sendTrading(CommandWord::TodayProfit);
}

void MainWindow::orderPushed()
{
    if (m_trading) {
        m_trading->orderPushed();
        return;
    }
    m_pageTabs->setCurrentIndex(OrdersPage);
    playSoundResource(QStringLiteral("Order.wav"));
}

void MainWindow::profitSummaryReceived(const ProfitSummary &profit)
{
    if (m_trading)
        m_trading->profitSummaryReceived(profit);
}

void MainWindow::orderResult(int32_t code, const QString &text)
{
    if (m_trading)
        m_trading->orderResult(code, text);
    else
        ::showFadeMessage(QStringLiteral("代碼: %1\n說明: %2").arg(code).arg(text), MsgKind::Info);
}

void MainWindow::resultEndsSession()
{
    m_conn->orderResultConnectionLost();
}

void MainWindow::orderActionSucceeded(uint16_t messageCode, bool playDeleteSound)
{
    if (m_trading) {
        m_trading->orderActionSucceeded(messageCode, playDeleteSound);
        return;
    }
    sendTrading(CommandWord::Orders);
    if (playDeleteSound)
        playSoundResource(QStringLiteral("Delete.wav"));
}

void MainWindow::orderFilled()
{
    if (m_trading) {
        m_trading->orderFilled();
        return;
    }
    m_pageTabs->setCurrentIndex(OrdersPage);
    sendTrading(CommandWord::Orders);
}

void MainWindow::orderDeleted()
{
    if (m_trading) {
        m_trading->orderDeleted();
        return;
    }
    sendTrading(CommandWord::Orders);
    playSoundResource(QStringLiteral("Delete.wav"));
}

void MainWindow::tradingStopped()
{
    if (m_trading)
        m_trading->tradingStopped();
}

void MainWindow::settlementStateChanged(bool running)
{
    if (m_trading)
        m_trading->settlementStateChanged(running);
}

void MainWindow::accountDataChanged()
{
    m_conn->accountDataChanged();
}

void MainWindow::closeAtCloseFailed(const QString &message)
{
    if (m_market)
        m_market->closeAtCloseFailed(message);
    else
        ::showFadeMessage(message, MsgKind::Info);
}

void MainWindow::closeAtCloseChanged(const QString &classCode, int32_t code, const QString &text)
{
    if (m_market)
        m_market->closeAtCloseChanged(classCode, code, text);
    else
        ::showFadeMessage(text, MsgKind::Info);
}

void MainWindow::adviserFilterReceived(const QString &advisers)
{
    // The commentary view takes the filter; the server list comes next.
    if (m_infoNews)
        m_infoNews->adviserFilterReceived(advisers);
    m_conn->userAnalyzerReceived();
}

void MainWindow::serverDateTimeReceived(double dayCount)
{
    if (m_market)
        m_market->setServerDate(dayCount);
    m_conn->serverDateTimeReceived(dayCount);
}

void MainWindow::tradingReplyReceived()
{
    m_conn->tradingReplyReceived();
}

void MainWindow::tradingKicked()
{
    m_conn->tradingKicked();
}

void MainWindow::tradingLoginSucceeded(const QByteArray &sessionToken)
{
    // Urgent notices of the next list pop up once per login.
    if (m_infoNews)
        m_infoNews->loginSucceeded();
    m_conn->tradingLoginSucceeded(sessionToken);
}

void MainWindow::loginRefused(const QString &, const QString &dialogText)
{
    m_conn->tradingLoginRefused(dialogText);
}

void MainWindow::accountAlreadyLoggedIn()
{
    m_conn->accountExists();
}

void MainWindow::passwordChanged()
{
    if (m_infoNews)
        m_infoNews->passwordChangeSucceeded();
    m_conn->passwordChanged();
}

// ---- quote channel ----

QString MainWindow::tickListProduct() const
{
    return m_market ? m_market->tickListProduct() : QString();
}

QString MainWindow::combinedChartProduct() const
{
    return m_marketCallbacks ? m_marketCallbacks->technicalChartProduct() : QString();
}

QString MainWindow::minuteChartProduct() const
{
    return m_marketCallbacks ? m_marketCallbacks->minuteChartProduct() : QString();
}

void MainWindow::productMasterChanged()
{
    m_conn->productMasterChanged();
}

void MainWindow::productMasterReceived()
{
    if (m_trading)
        m_trading->productMasterReceived();
}

void MainWindow::classParamsReceived()
{
    if (m_market)
        m_market->classParamsReceived();
    if (m_trading)
        m_trading->productsListed();
}

void MainWindow::sessionTableReceived() {}

void MainWindow::quoteSnapshotComplete()
{
    // The combined chart's product box first: the board hands it the first product.
    if (m_marketCallbacks)
        m_marketCallbacks->productListChanged();
    if (m_market)
        m_market->quoteSnapshotComplete();
    if (m_trading)
        m_trading->productsListed();
    resetBoardSplitter();
}

void MainWindow::minuteDataComplete()
{
    if (m_marketCallbacks) {
        m_marketCallbacks->intradayDataComplete(m_conn->serverDateTime());
        // The reply covers the ticks that were waiting.
        m_stores.tickDetailQueue.clear();
    }
}

void MainWindow::kBarsComplete()
{
    if (m_marketCallbacks) {
        m_stores.kLineTickQueue.clear();
        m_marketCallbacks->kBarsComplete();
    }
}
// The history, commentary, notice and account events are forwarded in mainwindow_info.cpp.

void MainWindow::quoteKicked()
{
    m_conn->quoteKicked();
}

void MainWindow::quoteLoginSucceeded()
{
    m_conn->quoteLoginSucceeded();
}
