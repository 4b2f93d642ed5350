#include "shell/mainwindow.h"

#include "shell/infohosts.h"
#include "market/markethost.h"
#include "market/productinfobar.h"
#include "market/quoteboard.h"
#include "market/ticklistview.h"
#include "market/orderbookview.h"
#include "protocol/dispatch.h"
#include "protocol/packet.h"
#include "session/applog.h"
#include "session/apptitle.h"
#include "session/appfolders.h"
#include "session/connectionmanager.h"
#include "session/inifile.h"
#include "session/proxysettings.h"
#include "session/logindialog.h"
#include "session/proxysettingsdialog.h"
#include "shell/compactwindow.h"
#include "shell/mainwindowmarketcallbacks.h"
#include "trading/orderentry.h"
#include "trading/tradinghost.h"
#include "ui/messagebox.h"
#include "ui/soundplayer.h"
#include "ui/slidingpopup.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTcpSocket>
#include <QVBoxLayout>

namespace {

QWidget *makeHost(const QString &name, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return w;
}

} // namespace

MainWindow::MainWindow(const ClientHosts &hosts, QWidget *parent) : QMainWindow(parent), m_hosts(hosts)
{
    setObjectName(QStringLiteral("MainWindow"));
    // Folders first: the log and Sys.dat live there.
    appDataFolder();

    setWindowTitle(appTitle());
    resize(1280, 800);

    m_conn = new ConnectionManager(this, this);
    m_hideMainWindowTimer.setSingleShot(true);
    m_hideMainWindowTimer.setInterval(1500);
    connect(&m_hideMainWindowTimer, &QTimer::timeout, this, &QWidget::hide);
    m_menu.build(menuBar());
    buildStatusBar();
    buildPages();
    wireSession();

    // Member items stay disabled until a session is established.
    setMemberActionsEnabled(false);
    m_pageTabs->setCurrentIndex(IntradayChartPage);

    createInfoViews();
    createTradingViews();
    createMarketViews();
    createChartViews();

    // Preferences last: they reach into every view created above.
    wirePreferenceMenu();
    installSplitterResets();
    loadPreferences();
    // The login dialog 500 ms after the window is ready.
    m_conn->scheduleLoginDialog();
}

MainWindow::~MainWindow()
{
    // A compact window holds views of this window: they go home before anything is torn down.
    while (CompactWindow *compact = CompactWindow::of(this))
        delete compact;
    setBeforeMessageBoxHook({});
    destroyInfoHosts();
    destroyHosts();
}

LoginDialog *MainWindow::loginDialog() const
{
    return m_login.data();
}

QLabel *MainWindow::statusPanel(int i) const
{
    return i >= 0 && i < m_statusPanels.size() ? m_statusPanels.at(i) : nullptr;
}

void MainWindow::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    bar->setSizeGripEnabled(false);
    const int widths[5] = {25, 250, 170, 200, 600};
    for (int i = 0; i < 5; ++i) {
        auto *l = new QLabel(bar);
        l->setObjectName(QStringLiteral("statusPanel%1").arg(i));
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        if (i < 4)
            l->setFixedWidth(widths[i]);
        else
            l->setMinimumWidth(200);
        bar->addWidget(l, i == 4 ? 1 : 0);
        m_statusPanels << l;
    }
    m_statusPanels[0]->setAlignment(Qt::AlignCenter);
    m_statusPanels[1]->setText(QStringLiteral("會員狀態："));
    m_statusPanels[2]->setText(m_conn->connectionText());
    m_statusPanels[3]->setText(appVersionText());
    m_statusPanels[3]->setAlignment(Qt::AlignCenter);
    m_statusPanels[4]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_indicatorTimer.setInterval(500);
    connect(&m_indicatorTimer, &QTimer::timeout, this, [this] {
        m_indicatorOn = !m_indicatorOn;
        m_statusPanels[0]->setText(QStringLiteral("●"));
        m_statusPanels[0]->setStyleSheet(m_indicatorOn ? QStringLiteral("color: #00b000;") : QStringLiteral("color: #006000;"));
    });
}

void MainWindow::buildPages()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    m_pageTabs = new QTabWidget(central);
    m_pageTabs->setObjectName(QStringLiteral("pageTabs"));
    const QStringList captions = {QStringLiteral("全部單(0)"), QStringLiteral("未平(0,0)"), QStringLiteral("已平倉"),
                                  QStringLiteral("今日統計"),  QStringLiteral("結算對帳表"), QStringLiteral("走勢圖"),
                                  QStringLiteral("技術分析"),  QStringLiteral("電視解盤")};
    const QStringList names = {QStringLiteral("ordersTab"),     QStringLiteral("openPositionsTab"),
                               QStringLiteral("closedPositionsTab"), QStringLiteral("todayStatisticsTab"),
                               QStringLiteral("settlementTab"), QStringLiteral("intradayChartTab"),
                               QStringLiteral("technicalChartTab"), QStringLiteral("commentaryTab")};
    for (int i = 0; i < captions.size(); ++i) {
        QWidget *page = makeHost(names.at(i), m_pageTabs);
        m_pageTabs->addTab(page, captions.at(i));
        m_pages << page;
    }
    m_pageTabs->setTabVisible(CommentaryPage, false);

    buildMainArea(central, layout);
    setCentralWidget(central);
}

void MainWindow::wireSession()
{
    LoginHosts lh;
    lh.production = m_hosts.loginHost;
    lh.test = m_hosts.testHost;
    lh.port = 1111;
    m_conn->setLoginHosts(lh);

    loadProxySettings();

    m_conn->setTradingReceiver({[this](QByteArrayView bytes) {
                                    feedBytes(m_tradingRx, bytes, [this](QByteArrayView packet) {
                                        dispatchTradingPacket(packet, m_stores, *this);
                                    });
                                },
                                [this] { resetReceiveState(m_tradingRx); }});
    m_conn->setQuoteReceiver({[this](QByteArrayView bytes) {
                                  feedBytes(m_quoteRx, bytes, [this](QByteArrayView packet) {
                                      if (packet.size() >= 8 && PacketView(packet).code() == Msg::Quote)
                                          m_conn->quoteReceived();
                                      dispatchQuotePacket(packet, m_stores, *this);
                                  });
                              },
                              [this] { resetReceiveState(m_quoteRx); }});

    connect(m_conn, &ConnectionManager::connectionTextChanged, m_statusPanels[2], &QLabel::setText);
    connect(m_conn, &ConnectionManager::clockTextChanged, m_statusPanels[4], &QLabel::setText);
    // The age of the last quote, shown only while it is old and some product is open.
    auto *quoteDelay = new QLabel(statusBar());
    quoteDelay->setObjectName(QStringLiteral("quoteDelayPanel"));
    quoteDelay->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    quoteDelay->hide();
    statusBar()->addPermanentWidget(quoteDelay);
    connect(m_conn, &ConnectionManager::quoteDelayChanged, quoteDelay, [quoteDelay](const QString &text) {
        quoteDelay->setText(text);
        quoteDelay->setVisible(!text.isEmpty());
    });
    m_conn->setTradingHoursCheck([this] {
        for (int i = 0; i < m_stores.quotes.count(); ++i)
            if (m_stores.quotes.at(i).marketState() == 0)
                return true;
        return false;
    });

    // Any message box or pop-up keeps the login dialog from reopening by itself.
    setBeforeMessageBoxHook([this] { m_conn->clearReopenLoginPending(); });

    connect(m_menu.logInAction(), &QAction::triggered, this, &MainWindow::logIn);
    connect(m_menu.logOutAction(), &QAction::triggered, this, &MainWindow::logOut);
    connect(m_menu.quitAction(), &QAction::triggered, this, &MainWindow::quit);
    connect(m_menu.proxySettingsAction(), &QAction::triggered, this, &MainWindow::openProxySettings);
    m_menu.markAvailable(m_menu.proxySettingsAction(), false);
}

void MainWindow::loadProxySettings()
{
    IniFile ini(sysDatPath());
    m_conn->setProxy(ini.load() ? ::loadProxySettings(ini) : ProxySettings{});
}

// ---- places for the subsystems' views ----

// createInfoViews() is in mainwindow_info.cpp; createTradingViews(), createMarketViews() and
// createChartViews() are in mainwindow_views.cpp.

// ---- menu ----

void MainWindow::setMemberActionsEnabled(bool enabled)
{
    m_menu.setMemberActionsEnabled(enabled);
}

void MainWindow::logIn()
{
    closeCompactWindow();
    openLoginDialog();
}

void MainWindow::logOut()
{
    m_conn->logout();
}

void MainWindow::quit()
{
    close();
}

void MainWindow::openProxySettings()
{
    auto *dlg = new ProxySettingsDialog(sysDatPath(), this);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    connect(dlg, &ProxySettingsDialog::saved, this, &MainWindow::loadProxySettings);
    dlg->open();
}

void MainWindow::addRelayoutHook(std::function<void()> hook)
{
    if (hook)
        m_relayoutHooks << std::move(hook);
}

void MainWindow::activateFromOtherInstance()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // No logout message: the connections are simply dropped with the process.
    cleanupSoundFiles();
    if (m_login)
        m_login->hide();
    event->accept();
    QMainWindow::closeEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    for (const auto &hook : m_relayoutHooks) {
        try {
            hook();
        } catch (...) {
        }
    }
}

// ---- SessionHooks ----

void MainWindow::resetSession()
{
    clearStore(m_stores.orders, m_stores.orders.kind());
    clearStore(m_stores.openPositions, m_stores.openPositions.kind());
    clearStore(m_stores.closedPositions, m_stores.closedPositions.kind());
    m_pageTabs->setTabText(OrdersPage, QStringLiteral("全部單(0)"));
    m_pageTabs->setTabText(OpenPositionsPage, QStringLiteral("未平倉(0,0)"));
    // Lists, account figures and the board's position column.
    if (m_trading)
        m_trading->resetTradingViews();
    if (m_infoHistory)
        m_infoHistory->clearSettlementViews();
}

void MainWindow::clearMarketViews()
{
    if (m_market)
        m_market->clearMarketViews();
}

void MainWindow::clearMinuteChart()
{
    if (m_marketCallbacks)
        m_marketCallbacks->clearMinuteChart();
}

void MainWindow::zeroAccountFigures()
{
    if (m_trading)
        m_trading->zeroAccountFigures();
}

void MainWindow::tradingLoginSent()
{
    if (m_trading) {
        m_trading->context().account = m_conn->account();
        m_trading->tradingLoginSent();
    }
    m_pageTabs->setCurrentIndex(IntradayChartPage);
}

void MainWindow::tradingLoggedIn()
{
    m_pagedRetried.clear();
    if (m_windowKind == 1 && m_compactFactory) {
        m_hideMainWindowTimer.start();
        if (!m_compact)
            m_compact = m_compactFactory();
        if (m_compact)
            m_compact->show();
    } else {
        show();
    }
    setMemberActionsEnabled(true);
    m_menu.logInAction()->setEnabled(false);
    m_menu.logOutAction()->setEnabled(true);
    m_indicatorTimer.start();
    m_statusPanels[0]->setText(QStringLiteral("●"));
}

void MainWindow::tradingLoggedOut()
{
    m_indicatorTimer.stop();
    m_statusPanels[0]->clear();
    m_menu.logInAction()->setEnabled(true);
    m_menu.logOutAction()->setEnabled(false);
    setMemberActionsEnabled(false);
    if (m_trading)
        m_trading->tradingClosed();
}

void MainWindow::startOpenPositionWorker()
{
    if (m_trading)
        m_trading->startOpenPositionWorker();
}

void MainWindow::stopOpenPositionWorker()
{
    if (m_trading)
        m_trading->stopOpenPositionWorker();
}

void MainWindow::startTickWorkers()
{
    if (m_market)
        m_market->startTickWorkers();
}

void MainWindow::stopTickWorkers()
{
    if (m_market)
        m_market->stopTickWorkers();
}

void MainWindow::clearTickQueues()
{
    m_stores.tickDetailQueue.clear();
    m_stores.kLineTickQueue.clear();
}

void MainWindow::uncheckLockProduct()
{
    if (m_trading)
        m_trading->orderEntry()->clearProductLocks();
}

bool MainWindow::commentaryGranted() const
{
    return m_haveMember && m_member.commentaryFlag != 0;
}

bool MainWindow::isLoginDialogOpen() const
{
    return m_login && m_login->isVisible();
}

void MainWindow::openLoginDialog()
{
    if (m_login || m_conn->tradingSocket()->state() != QAbstractSocket::UnconnectedState)
        return;
    auto *dlg = new LoginDialog(
        sysDatPath(), [this](const QString &acc) { return m_conn->loginHostFor(acc); }, m_conn->loginHosts().port,
        [this](const LoginAttempt &req) {
            m_conn->setCredentials(req.account, req.password);
            return m_conn->connectTrading(req.host, req.port);
        },
        this);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    m_windowKind = dlg->windowKind();
    connect(dlg, &LoginDialog::captionRequested, this, &QWidget::setWindowTitle);
    connect(dlg, &LoginDialog::quitRequested, this, &QWidget::close);
    connect(dlg, &LoginDialog::reconnectCancelled, m_conn, &ConnectionManager::cancelReconnect);
    connect(dlg, &LoginDialog::proxySettingsSaved, this, &MainWindow::loadProxySettings);
    connect(dlg, &QDialog::finished, dlg, &QObject::deleteLater);
    m_login = dlg;
    dlg->setWindowModality(Qt::ApplicationModal);
    dlg->show();
    // Opened from the menu after a failed session: the reason is still worth reading.
    if (!m_conn->disconnectReason().isEmpty())
        dlg->showLoginMessage(m_conn->disconnectReason());
}

void MainWindow::closeLoginDialog()
{
    if (m_login)
        m_login->closeAfterLogin();
}

void MainWindow::enableLoginButtons(bool enabled)
{
    if (m_login)
        m_login->enableLoginButtons(enabled);
}

void MainWindow::showLoginMessage(const QString &text)
{
    if (m_login)
        m_login->showLoginMessage(text);
}

void MainWindow::setReconnectCountdown(const QString &text)
{
    if (m_login)
        m_login->setReconnectCountdown(text);
}

void MainWindow::closeCompactWindow()
{
    // The compact window's own close handler restores the main window's layout.
    m_hideMainWindowTimer.stop();
    if (m_compact) {
        if (auto *compact = qobject_cast<CompactWindow *>(m_compact))
            compact->setClosesMainWindow(false);
        m_compact->close();
        show();
    }
}

void MainWindow::showMessageBox(const QString &text)
{
    ::showMessageBox(text);
}

void MainWindow::showFadeMessage(const QStringList &lines)
{
    ::showFadeMessage(lines.join(QLatin1Char('\n')), MsgKind::Info);
}

bool MainWindow::confirm(const QString &text)
{
    runBeforeMessageBoxHook();
    if (m_confirmHandler)
        return m_confirmHandler(text);
    QMessageBox box(QMessageBox::Question, QStringLiteral("訊息"), text, QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    // No Qt translations are installed: the buttons would read "Yes" and "No".
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否"));
    return box.exec() == QMessageBox::Yes;
}

void MainWindow::writeLog(const QString &text)
{
    ::writeLog(text);
}

bool MainWindow::sendTrading(const QString &word)
{
    const bool sent = sendTextCommand(m_conn->tradingSocket(), 9001, word);
    if (!sent)
        m_conn->sendFailed(true);
    return sent;
}

bool MainWindow::sendQuote(const QString &word)
{
    const bool sent = sendTextCommand(m_conn->quoteSocket(), 9001, word);
    if (!sent)
        m_conn->sendFailed(false);
    return sent;
}
