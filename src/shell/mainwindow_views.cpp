// Placement and wiring of the market and trading views in the main window.
#include "shell/mainwindow.h"
#include "shell/chartwindows.h"
#include "shell/compactwindow.h"

#include "charts/chartlayoutfile.h"
#include "charts/technicalchartview.h"
#include "charts/intradaychartview.h"
#include "market/boardlogic.h"
#include "market/markethost.h"
#include "market/productinfobar.h"
#include "market/quoteboard.h"
#include "market/ticklistview.h"
#include "market/orderbookview.h"
#include "session/appfolders.h"
#include "session/connectionmanager.h"
#include "shell/mainwindowmarketcallbacks.h"
#include "trading/orderentry.h"
#include "trading/tradinghost.h"
#include "ui/cellgrid.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTcpSocket>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The QVBoxLayout made here is what putInto() and the casts in this file count on. The object name
// matters as well, since createChartViews() finds the chart hosts by it.
QWidget *makeColumn(const QString &name, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    return w;
}

// The host must carry a QVBoxLayout, as the cast is unchecked; a missing host or view is skipped.
// Adding the view to the layout also makes it a child of the host.
void putInto(QWidget *host, QWidget *view, int stretch = 0)
{
    if (!host || !view)
        return;
    static_cast<QVBoxLayout *>(host->layout())->addWidget(view, stretch);
    // A child added to a parent that is already on screen stays hidden until it is shown.
    view->show();
}

constexpr int SidePanelWidth = 250;
constexpr int OrderBarHeight = 312;
constexpr int ChartSidePanelWidth = 320;

} // namespace

// Side panel beside the main area; the main area holds the information bar, the quote board and,
// below its splitter, the bottom order bar and the page control.
void MainWindow::buildMainArea(QWidget *central, QVBoxLayout *layout)
{
    // Everything here is an empty frame: the hosts are filled later by createTradingViews() and
    // createMarketViews(). The collapsing of panes is switched off for each splitter, so dragging
    // cannot make a pane vanish.
    m_sideSplitter = new QSplitter(Qt::Horizontal, central);
    m_sideSplitter->setObjectName(QStringLiteral("sideSplitter"));
    m_sideSplitter->setChildrenCollapsible(false);

    m_mainArea = makeColumn(QStringLiteral("mainArea"), m_sideSplitter);
    m_productInfoHost = makeColumn(QStringLiteral("productInfoHost"), m_mainArea);
    m_boardSplitter = new QSplitter(Qt::Vertical, m_mainArea);
    m_boardSplitter->setObjectName(QStringLiteral("boardSplitter"));
    m_boardSplitter->setChildrenCollapsible(false);
    m_quoteBoardHost = makeColumn(QStringLiteral("quoteBoardHost"), m_boardSplitter);
    QWidget *lower = makeColumn(QStringLiteral("lowerArea"), m_boardSplitter);
    m_bottomOrderBarHost = makeColumn(QStringLiteral("bottomOrderBarHost"), lower);
    // The page tabs must exist before this runs; they are only moved under the lower area here.
    m_pageTabs->setParent(lower);
    static_cast<QVBoxLayout *>(lower->layout())->addWidget(m_bottomOrderBarHost);
    static_cast<QVBoxLayout *>(lower->layout())->addWidget(m_pageTabs, 1);
    m_boardSplitter->addWidget(m_quoteBoardHost);
    m_boardSplitter->addWidget(lower);
    // Extra window height goes to the lower area, while the board keeps the height that
    // resetBoardSplitter() gave it.
    m_boardSplitter->setStretchFactor(0, 0);
    m_boardSplitter->setStretchFactor(1, 1);
    static_cast<QVBoxLayout *>(m_mainArea->layout())->addWidget(m_productInfoHost);
    static_cast<QVBoxLayout *>(m_mainArea->layout())->addWidget(m_boardSplitter, 1);

    m_sidePanel = makeColumn(QStringLiteral("sidePanel"), m_sideSplitter);
    m_sidePanel->setMinimumWidth(SidePanelWidth); // the order bar panels do not shrink
    m_accountHost = makeColumn(QStringLiteral("accountHost"), m_sidePanel);
    m_sidePanelSplitter = new QSplitter(Qt::Vertical, m_sidePanel);
    m_sidePanelSplitter->setObjectName(QStringLiteral("sidePanelSplitter"));
    m_sidePanelSplitter->setChildrenCollapsible(false);
    // Made without a parent on purpose: createTradingViews() adds it to the side panel's splitter
    // after the order bar, which makes it pane 1.
    m_tickListHost = makeColumn(QStringLiteral("tickListHost"), nullptr);
    static_cast<QVBoxLayout *>(m_sidePanel->layout())->addWidget(m_accountHost);
    static_cast<QVBoxLayout *>(m_sidePanel->layout())->addWidget(m_sidePanelSplitter, 1);

    m_sideSplitter->addWidget(m_mainArea);
    m_sideSplitter->addWidget(m_sidePanel);
    // The main area takes the extra width. applyLayout() sets these factors again whenever it
    // changes the order of the two panes.
    m_sideSplitter->setStretchFactor(0, 1);
    m_sideSplitter->setStretchFactor(1, 0);
    layout->addWidget(m_sideSplitter, 1);
}

// First of the three view-building steps. createMarketViews() needs the m_trading and
// m_marketCallbacks made here, and createChartViews() needs the chart hosts. buildMainArea(), the
// pages and the status panels must be ready beforehand.
void MainWindow::createTradingViews()
{
    m_trading = new TradingHost(TradingStores::from(m_stores), this, this);
    TradingContext &ctx = m_trading->context();
    // The local copy lets the lambdas capture the connection manager alone rather than the window.
    // It has to outlive the trading context that holds them.
    ConnectionManager *conn = m_conn;
    ctx.channel = conn->tradingSocket();
    ctx.isConnected = [conn] { return conn->isTradingConnected(); };
    ctx.closeConnections = [conn] { conn->closeBoth(); };
    // Keeps references to the window and the trading host, so destroyHosts() deletes it by hand.
    m_marketCallbacks = new MainWindowMarketCallbacks(*this, *m_trading);

    putInto(m_pages[OrdersPage], m_trading->ordersPage(), 1);
    putInto(m_pages[OpenPositionsPage], m_trading->openPage(), 1);
    putInto(m_pages[ClosedPositionsPage], m_trading->closedPage(), 1);
    putInto(m_pages[TodayStatisticsPage], m_trading->dayPage(), 1);
    putInto(m_accountHost, m_trading->accountPanel());

    OrderEntry *entry = m_trading->orderEntry();
    // The order of these two calls is relied on: resetSidePanelSplitter() sizes pane 0 as the
    // order bar.
    m_sidePanelSplitter->addWidget(entry->sideOrderBar());
    m_sidePanelSplitter->addWidget(m_tickListHost);
    m_sidePanelSplitter->setStretchFactor(0, 0);
    m_sidePanelSplitter->setStretchFactor(1, 1);
    m_sidePanelSplitter->setSizes({OrderBarHeight, 400});
    putInto(m_bottomOrderBarHost, entry->bottomOrderBar());

    // The chart tabs: chart on the left, the lists' side panel (and the book) on the right.
    for (int i = 0; i < 2; ++i) {
        // Index 0 is the intraday page and 1 the technical page, the same numbering that
        // chartPanel() and arrangeChartLists() are called with. The object names set below are
        // looked up by createChartViews() and the intraday splitter reset, so renaming one means
        // changing both ends.
        QWidget *page = m_pages[i == 0 ? IntradayChartPage : TechnicalChartPage];
        auto *split = new QSplitter(Qt::Horizontal, page);
        split->setObjectName(i == 0 ? QStringLiteral("intradayChartSplitter") : QStringLiteral("technicalChartSplitter"));
        split->setChildrenCollapsible(false);
        auto *chartHost = makeColumn(i == 0 ? QStringLiteral("intradayChartHost") : QStringLiteral("technicalChartHost"), split);
        split->addWidget(chartHost);
        split->addWidget(m_trading->chartPanel(i));
        split->setStretchFactor(0, 1);
        split->setStretchFactor(1, 0);
        split->setSizes({800, ChartSidePanelWidth});
        putInto(page, split, 1);
    }

    wireTradingHost();
    // Repeated here because an applyLayout() that ran before the trading host existed could
    // arrange only the splitter.
    applyLayout(m_prefs.layout);
}

void MainWindow::wireTradingHost()
{
    TradingHost *t = m_trading;
    // The page constants serve directly as tab indexes, so the tabs must stay in the order of
    // those constants. Hiding the commentary tab below does not shift the others, as a hidden tab
    // keeps its index.
    connect(t, &TradingHost::ordersCaptionChanged, this,
            [this](const QString &c) { m_pageTabs->setTabText(OrdersPage, c); });
    connect(t, &TradingHost::openCaptionChanged, this,
            [this](const QString &c) { m_pageTabs->setTabText(OpenPositionsPage, c); });
    connect(t, &TradingHost::lowerTabRequested, this, [this](int i) { m_pageTabs->setCurrentIndex(i); });
    connect(t, &TradingHost::memberStatusChanged, m_statusPanels[1], &QLabel::setText);
    connect(t, &TradingHost::commentaryPermissionChanged, this,
            [this](bool granted) { m_pageTabs->setTabVisible(CommentaryPage, granted); });
    connect(t, &TradingHost::mainWindowEnabledChanged, this, [this](bool on) {
        centralWidget()->setEnabled(on);
        menuBar()->setEnabled(on);
    });
    connect(m_pageTabs, &QTabWidget::currentChanged, this, [this](int i) {
        // destroyHosts() clears m_trading while the tabs live on, and a change of tab can still
        // arrive then.
        if (!m_trading)
            return;
        m_trading->lowerTabShown(i);
        if (i == IntradayChartPage)
            m_trading->arrangeChartLists(0);
        else if (i == TechnicalChartPage)
            m_trading->arrangeChartLists(1);
    });
}

// Needs createTradingViews() first: the callbacks, the trading context and the tick list's place
// in the side panel come from there. The splitter is sized last, once the board exists and its
// signals are connected.
void MainWindow::createMarketViews()
{
    m_market = new MarketHost(m_stores, m_marketCallbacks, this);
    putInto(m_productInfoHost, m_market->infoBar());
    putInto(m_quoteBoardHost, m_market->board(), 1);
    putInto(m_tickListHost, m_market->tickList(), 1);
    m_trading->context().selection = m_market->writableSelection();
    m_trading->setBookWidget(m_market->book());
    wireMarketHost();
    resetBoardSplitter();
}

void MainWindow::wireMarketHost()
{
    QuoteBoard *board = m_market->board();
    // findBoardRow() answers -1 for a product without a row, so the order entry gets a plain yes
    // or no.
    m_trading->orderEntry()->onBoard = [board](const QString &id) { return board->findBoardRow(id) != -1; };
    // The full board is sized here from the rows it holds (see resetBoardSplitter()).
    connect(board, &QuoteBoard::heightRequested, this, [this](int) { resetBoardSplitter(); });
    connect(m_trading, &TradingHost::fillPositionColumnRequested, board, &QuoteBoard::fillPositionColumn);
    connect(m_trading, &TradingHost::clearPositionColumnRequested, board, &QuoteBoard::fillPositionColumn);
    connect(m_trading, &TradingHost::showFullBoardRequested, board, &QuoteBoard::showFullBoard);
    connect(m_trading, &TradingHost::showStripRequested, board, &QuoteBoard::showStrip);
    // m_market is looked up at the time of the call and not captured, because destroyHosts()
    // deletes it before m_trading.
    connect(m_trading, &TradingHost::productChosen, this, [this] {
        if (m_market)
            m_market->productChosenInOrderBar();
    });
    // The book and the charts re-lay themselves out with the window.
    addRelayoutHook([this] {
        if (m_market && m_market->book())
            m_market->book()->updateGeometry();
    });
}

// Last of the view-building steps: it uses the chart hosts, the callbacks and the connection
// without checking them. Both charts are handed to the callbacks, through which market data
// reaches them, and to m_chartWindows, which can move them into their own windows.
void MainWindow::createChartViews()
{
    const QString folder = appDataFolder();
    // Written before TechnicalChartView is constructed, since that view is given the same folder.
    writeDefaultChartLayoutFile(QDir(folder).filePath(QString::fromLatin1(ChartLayoutFileName)));
    QWidget *minuteHost = m_pages[IntradayChartPage]->findChild<QWidget *>(QStringLiteral("intradayChartHost"));
    QWidget *combinedHost = m_pages[TechnicalChartPage]->findChild<QWidget *>(QStringLiteral("technicalChartHost"));
    auto *minute = new IntradayChartView(&m_stores, minuteHost);
    minute->setObjectName(QStringLiteral("intradayChart"));
    minute->setQuoteChannel(m_conn->quoteSocket());
    putInto(minuteHost, minute, 1);
    auto *combined = new TechnicalChartView(&m_stores, folder, combinedHost);
    combined->setObjectName(QStringLiteral("technicalChart"));
    combined->setQuoteChannel(m_conn->quoteSocket());
    ConnectionManager *conn = m_conn;
    combined->setTradingConnectedCheck([conn] { return conn->isTradingConnected(); });
    // "新視窗" above each chart moves it (the minute chart with the book) into its own window.
    for (QWidget *host : {minuteHost, combinedHost}) {
        auto *bar = new QHBoxLayout;
        bar->setContentsMargins(0, 0, 0, 0);
        bar->addStretch(1);
        auto *button = new QPushButton(QStringLiteral("新視窗"), host);
        button->setObjectName(host == minuteHost ? QStringLiteral("minuteChartNewWindowButton")
                                                 : QStringLiteral("technicalChartNewWindowButton"));
        bar->addWidget(button);
        // Inserting at index 0 puts the button above the chart in both hosts, although the minute
        // chart is already in its layout and the combined chart is added only after the loop.
        static_cast<QVBoxLayout *>(host->layout())->insertLayout(0, bar);
    }
    putInto(combinedHost, combined, 1);
    m_marketCallbacks->setCharts(minute, combined);
    m_chartWindows = new ChartWindows(this, m_trading);
    // Window kind 1 starts in the compact window.
    setCompactWindowFactory([this] { return new CompactWindow(this); });
    m_chartWindows->setMinuteChart(minute, minuteHost);
    m_chartWindows->setCombinedChart(combined, combinedHost);
    if (m_market)
        m_chartWindows->setBook(m_market->book());
    m_marketCallbacks->setChartWindows(m_chartWindows);
    // The buttons were made before m_chartWindows existed, so they are found again by name to be
    // connected.
    connect(minuteHost->findChild<QPushButton *>(QStringLiteral("minuteChartNewWindowButton")), &QPushButton::clicked,
            m_chartWindows, &ChartWindows::openIntradayWindow);
    connect(combinedHost->findChild<QPushButton *>(QStringLiteral("technicalChartNewWindowButton")),
            &QPushButton::clicked, m_chartWindows, &ChartWindows::openTechnicalWindow);
    // The views in their new window get the current scheme again.
    connect(m_chartWindows, &ChartWindows::viewsMoved, this, [this] { recolourViews(); });
    // A window just opened shows the current product.
    connect(m_chartWindows, &ChartWindows::intradayWindowOpened, this, [this] {
        if (m_market && m_marketCallbacks)
            m_marketCallbacks->showInMinuteWindow(m_market->selection().productId);
    });
    connect(m_chartWindows, &ChartWindows::technicalWindowOpened, this, [this] {
        if (m_market && m_marketCallbacks)
            m_marketCallbacks->showInCandleWindow(m_market->selection().productId);
    });

    // A product or period picked in the chart: its bars, and the product in the order bar.
    connect(combined, &TechnicalChartView::productOrPeriodChosen, this, [this, combined](const QString &id, BarPeriod type) {
        combined->requestKBars(id, type);
        selectOrderProduct(id);
    });
    // This is the second connection to currentChanged. Qt runs slots in the order they were
    // connected, so wireTradingHost() has already arranged the lists when the chart is brought to
    // the current product.
    connect(m_pageTabs, &QTabWidget::currentChanged, this, [this](int i) {
        if (!m_market || !m_marketCallbacks || (i != IntradayChartPage && i != TechnicalChartPage))
            return;
        m_marketCallbacks->chartTabShown(i == IntradayChartPage, m_market->selection().productId);
    });
    addRelayoutHook([this] {
        if (m_marketCallbacks)
            m_marketCallbacks->relayoutCharts();
    });
}

void MainWindow::selectOrderProduct(const QString &productId)
{
    if (!m_trading)
        return;
    m_trading->orderEntry()->chooseProduct(productId);
}

// Layouts 1 and 3 put the side panel on the left, 2 and 4 on the right. Other values leave the
// splitter and m_prefs.layout alone. The choice is stored in memory; writing it to disk is left to
// savePreferences().
void MainWindow::applyLayout(int layout)
{
    if (layout >= 1 && layout <= 4) {
        m_prefs.layout = layout;
        const bool left = layout == 1 || layout == 3;
        // insertWidget() moves a widget the splitter already holds, so the panel changes sides
        // without being created anew. The stretch factors go by position and have to follow.
        m_sideSplitter->insertWidget(left ? 0 : 1, m_sidePanel);
        m_sideSplitter->setStretchFactor(left ? 1 : 0, 1);
        m_sideSplitter->setStretchFactor(left ? 0 : 1, 0);
        // The floor of 650 leaves the main area at least 400 in the sum: a window 1200 wide gives
        // 250 and 950, one 500 wide gives 250 and 400, which QSplitter scales down.
        const int w = std::max(width(), SidePanelWidth + 400);
        m_sideSplitter->setSizes(left ? QList<int>{SidePanelWidth, w - SidePanelWidth}
                                      : QList<int>{w - SidePanelWidth, SidePanelWidth});
    }
    if (m_trading) {
        m_trading->setLayout(layout);
        // The style sheet gives a moved control back the palette it had when first polished;
        // the scheme's colours are set again.
        m_trading->setScheme(m_colourScheme);
    }
}

void MainWindow::resetBoardSplitter()
{
    // Can be called before the board or the splitter exists; it then does nothing.
    if (!m_market || !m_boardSplitter)
        return;
    QuoteBoard *board = m_market->board();
    // A custom class code stands for all its contracts, so the pane is sized by the rows the board
    // holds rather than by the length of the custom list; before the first snapshot, by the list.
    const CellGrid *grid = board->boardGrid();
    // One row is left out of the count because the header's height is passed separately; row 1
    // supplies the height of a row.
    const int rows = grid->cells()->rows() - 1;
    const int px = board->stripVisible() ? 65
                   : rows > 0 && !m_stores.productMaster.isEmpty() ? ::fullBoardHeight(rows, grid->rowPixelHeight(1), grid->headerPixelHeight())
                              : board->fullBoardHeight();
    // Keeps at least 200 for the lower area in the sum. With the strip's 65, a splitter 600 high
    // gives 65 and 535, and one 150 high gives 65 and 200, scaled to fit.
    const int total = std::max(m_boardSplitter->height(), px + 200);
    m_boardSplitter->setSizes({px, total - px});
}

void MainWindow::destroyHosts()
{
    // Workers stop before the stores and views go; the views themselves belong to the window.
    if (m_market)
        m_market->setCallbacks(nullptr);
    // The order follows who uses whom: the market host goes first, then the trading host, and the
    // callbacks that linked them last. Each pointer is set to null at once, because the lambdas
    // connected to the window test it.
    delete m_market;
    m_market = nullptr;
    delete m_trading;
    m_trading = nullptr;
    delete m_marketCallbacks;
    m_marketCallbacks = nullptr;
}
