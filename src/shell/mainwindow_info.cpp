// The information views of the main window: history queries with the embedded settlement
// view, the commentary tab, the notice marquee and the account dialogs, with their menu items
// and the dispatchers' events that concern them.
#include "shell/mainwindow.h"
#include "ui/popuphistorydialog.h"

#include "protocol/packet.h"
#include "session/appfolders.h"
#include "session/connectionmanager.h"
#include "session/inifile.h"
#include "shell/infohosts.h"
#include "ui/messagebox.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpSocket>
#include <QVBoxLayout>

namespace {

// Whole packets on a connected socket only; a failed send is silent.
void writeIfConnected(QTcpSocket *socket, bool connected, const QByteArray &packet)
{
    if (socket && connected && !packet.isEmpty())
        sendPacket(socket, packet);
}

} // namespace

void MainWindow::createInfoViews()
{
    QPointer<ConnectionManager> c(m_conn);

    InfoContext ctx;
    ctx.stores = &m_stores;
    ctx.isQuoteConnected = [c] { return c && c->isQuoteConnected(); };
    ctx.isTradingConnected = [c] { return c && c->isTradingConnected(); };
    ctx.serverDateTime = [c] { return c ? c->serverDateTime() : 0.0; };
    ctx.messageBox = [](const QString &text) { ::showMessageBox(text); };
    ctx.sendTrading = [c](const QByteArray &packet) {
        if (c)
            writeIfConnected(c->tradingSocket(), c->isTradingConnected(), packet);
    };
    ctx.sendQuote = [c](const QByteArray &packet) {
        if (c)
            writeIfConnected(c->quoteSocket(), c->isQuoteConnected(), packet);
    };
    m_infoHistory = new InfoHistoryHost(ctx, this, this);
    m_infoHistory->createEmbeddedSettlementView(m_pages[SettlementPage]);

    m_infoNews = new InfoNewsHost(m_stores, this, this);
    m_infoNews->bindConnection(m_conn);

    // Commentary tab: the bar with "人物設定" above the news frame.
    QWidget *page = m_pages[CommentaryPage];
    auto *bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("commentaryToolBar"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(2, 2, 2, 2);
    auto *setupBtn = new QPushButton(QStringLiteral("人物設定"), bar);
    setupBtn->setObjectName(QStringLiteral("adviserSetupButton"));
    barLayout->addWidget(setupBtn);
    barLayout->addStretch(1);
    connect(setupBtn, &QPushButton::clicked, this, [this] {
        if (m_infoNews)
            m_infoNews->openAdviserDialog();
    });
    auto *pageLayout = qobject_cast<QVBoxLayout *>(page->layout());
    CommentaryView *news = m_infoNews->commentaryView();
    news->setParent(page);
    if (pageLayout) {
        pageLayout->addWidget(bar);
        pageLayout->addWidget(news, 1);
    }
    news->show();

    // The notice strip at the top right, beside the menu bar.
    NoticeMarquee *marquee = m_infoNews->marquee();
    marquee->setParent(menuBar());
    menuBar()->setCornerWidget(marquee, Qt::TopRightCorner);
    marquee->show();

    // The tab and the adviser item appear exactly while the member may see the commentary.
    m_menu.adviserPickerAction()->setVisible(false);
    connect(m_infoNews, &InfoNewsHost::commentaryPermissionReceived, this, [this](bool granted) {
        m_pageTabs->setTabVisible(CommentaryPage, granted);
        m_menu.adviserPickerAction()->setVisible(granted);
    });

    wireInfoMenu();
}

void MainWindow::wireInfoMenu()
{
    const auto wire = [this](QAction *item, auto handler) {
        connect(item, &QAction::triggered, this, handler);
        m_menu.markAvailable(item, false);
    };
    wire(m_menu.settlementHistoryAction(), [this] { m_infoHistory->openSettlementHistory(); });
    wire(m_menu.tickHistoryAction(), [this] { m_infoHistory->openTickHistory(); });
    wire(m_menu.topUpHistoryAction(), [this] { m_infoHistory->openTopUps(); });
    wire(m_menu.operationLogAction(), [this] { m_infoHistory->openOperationLog(); });
    wire(m_menu.accountInfoAction(), [this] { m_infoNews->openAccountInfo(); });
    wire(m_menu.productTermsAction(), [this] { m_infoNews->openProductTerms(); });
    wire(m_menu.changePasswordAction(), [this] { m_infoNews->openChangePassword(); });
    wire(m_menu.noticesAction(), [this] { m_infoNews->openNotices(); });
    connect(m_menu.popupHistoryAction(), &QAction::triggered, this, [this] {
        PopupHistoryDialog dlg(this);
        dlg.exec();
    });
    wire(m_menu.adviserPickerAction(), [this] { m_infoNews->openAdviserDialog(); });
}

void MainWindow::destroyInfoHosts()
{
    // Their dialogs read the stores and the session; they go first.
    delete m_infoHistory;
    m_infoHistory = nullptr;
    delete m_infoNews;
    m_infoNews = nullptr;
}

// ---- SessionHooks ----

void MainWindow::closeChangePasswordDialog()
{
    if (m_infoNews)
        m_infoNews->closeChangePasswordDialog();
}

// ---- trading channel ----

void MainWindow::settlementHistoryComplete()
{
    if (m_infoHistory)
        m_infoHistory->settlementHistoryComplete();
}

void MainWindow::historyOrdersComplete()
{
    if (m_infoHistory)
        m_infoHistory->historyOrdersComplete();
}

void MainWindow::historyTradesComplete()
{
    if (m_infoHistory)
        m_infoHistory->historyTradesComplete();
}

void MainWindow::topUpsComplete()
{
    if (m_infoHistory)
        m_infoHistory->topUpsComplete();
}

void MainWindow::operationLogComplete()
{
    if (m_infoHistory)
        m_infoHistory->operationLogComplete();
}

void MainWindow::passwordChangeFailed(const QString &text)
{
    if (m_infoNews)
        m_infoNews->passwordChangeFailed(text);
}

void MainWindow::advisersSaved(const QString &text)
{
    if (m_infoNews)
        m_infoNews->advisersSaved(text);
}

void MainWindow::advisersSaveFailed(const QString &text)
{
    if (m_infoNews)
        m_infoNews->advisersSaveFailed(text);
}

// ---- quote channel ----

void MainWindow::historyTicksComplete(int32_t referencePrice)
{
    if (m_infoHistory)
        m_infoHistory->historyTicksComplete(referencePrice);
}

void MainWindow::newsItemReceived(int index)
{
    if (m_infoNews)
        m_infoNews->newsItemReceived(index);
}

void MainWindow::newsHistoryComplete()
{
    if (m_infoNews)
        m_infoNews->newsHistoryComplete();
}

void MainWindow::advisersComplete()
{
    if (m_infoNews)
        m_infoNews->advisersComplete();
}

void MainWindow::noticesComplete()
{
    if (m_infoNews)
        m_infoNews->noticesComplete();
}

void MainWindow::newsCleared()
{
    if (m_infoNews)
        m_infoNews->newsCleared();
}
