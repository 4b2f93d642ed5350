#include "shell/compactwindow.h"

#include "charts/intradaychartview.h"
#include "charts/technicalchartview.h"
#include "market/markethost.h"
#include "market/productinfobar.h"
#include "market/orderbookview.h"
#include "market/quoteboard.h"
#include "market/ticklistview.h"
#include "session/connectionmanager.h"
#include "shell/infohosts.h"
#include "shell/mainwindow.h"
#include "shell/windowgeometrystore.h"
#include "trading/openpositionlist.h"
#include "trading/orderentry.h"
#include "trading/orderlist.h"
#include "trading/tradinghost.h"
#include "ui/cellgrid.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>

namespace CompactDocking {
bool isDocked(const QRect &frame, const QRect &screen)
{
    return frame.top() <= 3 || frame.right() >= screen.right();
}

QPoint shownPosition(const QRect &frame, const QRect &screen)
{
    if (frame.top() <= 3)
        return {frame.left(), 0};
    return {screen.right() - frame.width() + 1, frame.top()};
}

QPoint hiddenPosition(const QRect &frame, const QRect &screen)
{
    if (frame.top() > 20 && frame.right() >= screen.right() - 20)
        return {screen.right() - RightStrip + 1, frame.top()};
    // Up so that a strip stays at the top, pulled back in from the right.
    const int left = frame.right() > screen.right() ? screen.right() - frame.width() + 1 : frame.left();
    return {left, TopStrip - frame.height()};
}
} // namespace CompactDocking

namespace {
QWidget *column(QWidget *parent, const QString &name)
{
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return w;
}

// Moves and sizes a control of the order bar; its visibility stays as the order entry left it.
void place(QWidget *w, int x, int y, int width = -1, int height = -1)
{
    if (!w)
        return;
    w->setGeometry(x, y, width > 0 ? width : w->width(), height > 0 ? height : w->height());
}

void setPointSize(QWidget *w, int points)
{
    if (!w)
        return;
    QFont f = w->font();
    f.setPointSize(points);
    w->setFont(f);
}

// The tool bar row at the top of an order or position page.
QHBoxLayout *pageToolBar(QWidget *page)
{
    if (!page || !page->layout() || page->layout()->count() == 0)
        return nullptr;
    return qobject_cast<QHBoxLayout *>(page->layout()->itemAt(0)->layout());
}

constexpr int ToolBarGap = 5;
} // namespace

CompactWindow::CompactWindow(MainWindow *main) : QWidget(nullptr, Qt::Window), m_main(main)
{
    setObjectName(QStringLiteral("compactWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(608, 800);
    buildFrame();

    if (m_main) {
        // 1. The minute chart's tab here, the general page of the order bar.
        m_tabs->setCurrentIndex(0);
        if (TradingHost *trading = m_main->tradingHost())
            trading->orderEntry()->bottomOrderBar()->setCurrentIndex(0);
        // 2. The list filters and the chart tabs' list boxes off.
        uncheckListBoxes();
        // 3. The views.
        borrowViews();
        // 4. The controls for the narrow window.
        relayoutControls();
        // 5. Caption and notice line, the caption kept up to date: the status bar is out of sight.
        updateCaption();
        if (TradingHost *trading = m_main->tradingHost()) {
            connect(trading, &TradingHost::memberLineChanged, this, &CompactWindow::updateCaption);
            // The member status panel is set before this runs (connected when the main window was built).
            connect(trading, &TradingHost::memberStatusChanged, this, &CompactWindow::updateCaption);
            connect(trading, &TradingHost::mainWindowEnabledChanged, this, [this](bool on) {
                m_body->setEnabled(on);
                m_menuBar->setEnabled(on);
            });
        }
        if (InfoNewsHost *news = m_main->infoNewsHost())
            news->setCompactNoticeLabel(m_noticeLine);
    }

    resize(592, 762);
    restoreChartArea();
    restoreBookWidth();
    applyRememberedGeometry();

    m_dockTimer.setInterval(200);
    m_hideTimer.setInterval(200);
    connect(&m_dockTimer, &QTimer::timeout, this, &CompactWindow::checkDocking);
    connect(&m_hideTimer, &QTimer::timeout, this, &CompactWindow::hideAtEdge);
    m_dockTimer.start();
}

CompactWindow::~CompactWindow() { giveBack(); }

CompactWindow *CompactWindow::of(const MainWindow *main)
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *compact = qobject_cast<CompactWindow *>(top); compact && compact->m_main == main && !compact->m_returned)
            return compact;
    return nullptr;
}

void CompactWindow::buildFrame()
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    // Top row: the main menu, the notice line, the connection indicator.
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("compactTopBar"));
    auto *topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(0);
    m_menuBar = new QMenuBar(top);
    m_menuBar->setObjectName(QStringLiteral("compactMenuBar"));
    m_menuBar->setNativeMenuBar(false);
    if (m_main)
        m_menuBar->addActions(m_main->menuBar()->actions());
    topRow->addWidget(m_menuBar);

    m_noticePanel = new QWidget(top);
    m_noticePanel->setObjectName(QStringLiteral("noticePanel"));
    m_noticePanel->setAttribute(Qt::WA_StyledBackground);
    m_noticePanel->setStyleSheet(QStringLiteral("#noticePanel { background-color: #000000; }"));
    auto *noticeRow = new QHBoxLayout(m_noticePanel);
    noticeRow->setContentsMargins(4, 0, 4, 0);
    noticeRow->setSpacing(6);
    m_noticeCaption = new QLabel(QStringLiteral("系統公告"), m_noticePanel);
    m_noticeCaption->setObjectName(QStringLiteral("noticeCaption"));
    m_noticeCaption->setStyleSheet(QStringLiteral("color: #FFFFFF; font-weight: bold;"));
    m_noticeCaption->setCursor(Qt::PointingHandCursor);
    m_noticeCaption->installEventFilter(this);
    noticeRow->addWidget(m_noticeCaption);
    // The notice line scrolls inside this strip (moved by the marquee's timer).
    m_noticeStrip = new QWidget(m_noticePanel);
    m_noticeStrip->setObjectName(QStringLiteral("noticeStrip"));
    m_noticeStrip->setMinimumWidth(40);
    m_noticeStrip->setCursor(Qt::PointingHandCursor);
    m_noticeStrip->installEventFilter(this);
    m_noticeLine = new QLabel(m_noticeStrip);
    m_noticeLine->setObjectName(QStringLiteral("noticeLabel"));
    m_noticeLine->setStyleSheet(QStringLiteral("color: #FFFFFF;"));
    m_noticeLine->setCursor(Qt::PointingHandCursor);
    m_noticeLine->installEventFilter(this);
    m_noticeLine->move(0, 0);
    noticeRow->addWidget(m_noticeStrip, 1);
    topRow->addWidget(m_noticePanel, 1);

    m_toolPanel = column(top, QStringLiteral("toolPanel"));
    m_toolPanel->setFixedWidth(27);
    topRow->addWidget(m_toolPanel);
    top->setFixedHeight(std::max(m_menuBar->sizeHint().height(), 22));
    v->addWidget(top);

    // The rest is disabled with the main window while a settlement runs.
    m_body = column(this, QStringLiteral("compactBody"));
    m_chartSplitter = new QSplitter(Qt::Vertical, m_body);
    m_chartSplitter->setObjectName(QStringLiteral("chartSplitter"));
    m_chartSplitter->setChildrenCollapsible(false);
    m_tabs = new QTabWidget(m_chartSplitter);
    m_tabs->setObjectName(QStringLiteral("compactChartTabs"));
    m_minuteTab = column(m_tabs, QStringLiteral("minuteChartTab"));
    m_technicalTab = column(m_tabs, QStringLiteral("technicalChartTab"));
    m_bookSplitter = new QSplitter(Qt::Horizontal, m_tabs);
    m_bookSplitter->setObjectName(QStringLiteral("bookSplitter"));
    m_ticksPanel = column(m_bookSplitter, QStringLiteral("detailTicksPanel"));
    m_bookPanel = column(m_bookSplitter, QStringLiteral("fiveTickPanel"));
    m_bookSplitter->addWidget(m_ticksPanel);
    m_bookSplitter->addWidget(m_bookPanel);
    m_tabs->addTab(m_minuteTab, QStringLiteral("走勢圖"));
    m_tabs->addTab(m_technicalTab, QStringLiteral("技術分析"));
    m_tabs->addTab(m_bookSplitter, QStringLiteral("明細&&五檔"));

    QWidget *lower = column(m_chartSplitter, QStringLiteral("lowerPanel"));
    m_boardRowPanel = column(lower, QStringLiteral("stkMasterGridPanel"));
    m_boardRowPanel->setFixedHeight(BoardRowHeight);
    m_txDataPanel = column(lower, QStringLiteral("txDataPanel"));
    m_accountPanel = column(m_txDataPanel, QStringLiteral("userQuotaPanel"));
    static_cast<QVBoxLayout *>(m_txDataPanel->layout())->addWidget(m_accountPanel);
    m_orderPanel = column(lower, QStringLiteral("orderPanel"));
    m_orderPanel->setFixedHeight(OrderAreaHeight);
    auto *lowerLayout = static_cast<QVBoxLayout *>(lower->layout());
    lowerLayout->addWidget(m_boardRowPanel);
    lowerLayout->addWidget(m_txDataPanel, 1);
    lowerLayout->addWidget(m_orderPanel);
    m_chartSplitter->addWidget(m_tabs);
    m_chartSplitter->addWidget(lower);
    m_chartSplitter->setStretchFactor(0, 0);
    m_chartSplitter->setStretchFactor(1, 1);
    static_cast<QVBoxLayout *>(m_body->layout())->addWidget(m_chartSplitter, 1);
    v->addWidget(m_body, 1);
    for (QSplitter *s : {m_chartSplitter, m_bookSplitter})
        s->handle(1)->installEventFilter(this);
}

void CompactWindow::uncheckListBoxes()
{
    TradingHost *trading = m_main->tradingHost();
    if (!trading)
        return;
    // Unticked through the lists as well: the boxes act on clicks, not on setChecked.
    if (auto *b = trading->ordersPage() ? trading->ordersPage()->findChild<QCheckBox *>(QStringLiteral("pendingOnlyBox")) : nullptr) {
        b->setChecked(false);
        if (trading->orderList())
            trading->orderList()->setPendingOnly(false);
    }
    if (auto *b = trading->openPage() ? trading->openPage()->findChild<QCheckBox *>(QStringLiteral("openProductsOnlyBox")) : nullptr) {
        b->setChecked(false);
        if (trading->openList())
            trading->openList()->setOpenProductsOnly(false);
    }
    for (int tab = 0; tab < 2; ++tab) {
        QWidget *panel = trading->chartPanel(tab);
        if (!panel)
            continue;
        for (const char *name : {"showOrdersBox", "showPositionsBox"})
            if (auto *b = panel->findChild<QCheckBox *>(QString::fromLatin1(name)))
                b->setChecked(false);
        trading->arrangeChartLists(tab);
    }
}

void CompactWindow::borrowViews()
{
    TradingHost *trading = m_main->tradingHost();
    MarketHost *market = m_main->marketHost();
    if (auto *minute = m_main->findChild<IntradayChartView *>())
        borrow(minute, m_minuteTab);
    if (auto *technical = m_main->findChild<TechnicalChartView *>())
        borrow(technical, m_technicalTab);
    if (market) {
        if (trading)
            trading->setBookWidget(nullptr); // the tab must not take it back meanwhile
        borrow(market->book(), m_bookPanel);
        borrow(market->tickList(), m_ticksPanel);
        // The current product's row: the board's strip, without scroll bars in its 60 pixels.
        CellGrid *strip = market->board()->stripGrid();
        const Qt::ScrollBarPolicy h = strip->horizontalScrollBarPolicy();
        const Qt::ScrollBarPolicy v = strip->verticalScrollBarPolicy();
        remember([strip = QPointer<CellGrid>(strip), h, v] {
            if (strip) {
                strip->setHorizontalScrollBarPolicy(h);
                strip->setVerticalScrollBarPolicy(v);
            }
        });
        strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        borrow(strip, m_boardRowPanel);
    }
    // The order and position pages, on "今日統計", without the chart tabs (their charts are here).
    if (QTabWidget *pages = m_main->pageTabs()) {
        remember([pages = QPointer<QTabWidget>(pages)] {
            if (!pages)
                return;
            pages->setTabVisible(MainWindow::IntradayChartPage, true);
            pages->setTabVisible(MainWindow::TechnicalChartPage, true);
            pages->setCurrentIndex(MainWindow::IntradayChartPage);
        });
        borrow(pages, m_txDataPanel);
        pages->setCurrentIndex(MainWindow::TodayStatisticsPage);
        pages->setTabVisible(MainWindow::IntradayChartPage, false);
        pages->setTabVisible(MainWindow::TechnicalChartPage, false);
    }
    if (trading) {
        // The horizontal order bar, whatever the main window's layout.
        OrderEntry *entry = trading->orderEntry();
        QTabWidget *bar = entry->bottomOrderBar();
        const QSize minSize = bar->minimumSize();
        const QSize maxSize = bar->maximumSize();
        remember([this, bar = QPointer<QTabWidget>(bar), minSize, maxSize] {
            if (!bar)
                return;
            bar->setMinimumSize(minSize);
            bar->setMaximumSize(maxSize);
            bar->resize(953, 83);
            // Back to the arrangement of the main window's layout.
            if (TradingHost *t = m_main->tradingHost())
                t->setLayout(m_main->currentLayout());
        });
        entry->arrangeOrderBars(OrderEntry::BottomBar);
        borrow(bar, m_orderPanel);
        // The account figures; the first two values left-aligned in 100 pixels.
        if (QWidget *account = trading->accountPanel()) {
            for (const char *name : {"defaultQuotaLabel", "todayProfitLabel"}) {
                auto *value = account->findChild<QLabel *>(QString::fromLatin1(name));
                if (!value)
                    continue;
                const Qt::Alignment align = value->alignment();
                const int minW = value->minimumWidth();
                const int maxW = value->maximumWidth();
                remember([value = QPointer<QLabel>(value), align, minW, maxW] {
                    if (!value)
                        return;
                    value->setAlignment(align);
                    value->setMinimumWidth(minW);
                    value->setMaximumWidth(maxW);
                });
                value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                value->setFixedWidth(100);
            }
            borrow(account, m_accountPanel, 0);
        }
    }
    // The connection indicator of the status bar.
    if (QLabel *indicator = m_main->statusPanel(0))
        borrow(indicator, m_toolPanel, 0);
}

void CompactWindow::borrow(QWidget *view, QWidget *into, int stretch)
{
    if (!view || !into)
        return;
    Loan loan;
    loan.view = view;
    loan.wasHidden = view->isHidden();
    QWidget *home = view->parentWidget();
    if (auto *bar = qobject_cast<QStatusBar *>(home)) {
        // The indicator is the bar's first panel.
        loan.putBack = [bar = QPointer<QStatusBar>(bar)](QWidget *w) {
            if (bar)
                bar->insertWidget(0, w);
        };
    } else if (auto *box = home ? qobject_cast<QBoxLayout *>(home->layout()) : nullptr) {
        const int index = box->indexOf(view);
        const int homeStretch = index >= 0 ? box->stretch(index) : 0;
        loan.putBack = [home = QPointer<QWidget>(home), index, homeStretch](QWidget *w) {
            auto *b = home ? qobject_cast<QBoxLayout *>(home->layout()) : nullptr;
            if (!b)
                return;
            b->insertWidget(std::min(index < 0 ? b->count() : index, b->count()), w, homeStretch);
        };
    } else {
        loan.putBack = [home = QPointer<QWidget>(home)](QWidget *w) {
            if (home)
                w->setParent(home);
        };
    }
    m_loans.push_back(std::move(loan));
    static_cast<QVBoxLayout *>(into->layout())->addWidget(view, stretch);
    view->show();
}

void CompactWindow::relayoutControls()
{
    TradingHost *trading = m_main->tradingHost();
    MarketHost *market = m_main->marketHost();
    if (market) {
        QuoteBoard *board = market->board();
        remember([board = QPointer<QuoteBoard>(board)] {
            if (board)
                board->showFullBoard();
        });
        board->showStrip();
    }
    if (trading) {
        // The view buttons "1" and "2" and the tool bars of the order and position pages.
        for (QWidget *page : {trading->ordersPage(), trading->openPage(), trading->closedPage()}) {
            if (!page)
                continue;
            for (const char *name : {"fullBoardButton", "stripButton"}) {
                if (auto *b = page->findChild<QPushButton *>(QString::fromLatin1(name))) {
                    remember([b = QPointer<QPushButton>(b), hidden = b->isHidden()] {
                        if (b)
                            b->setHidden(hidden);
                    });
                    b->hide();
                }
            }
            if (QHBoxLayout *row = pageToolBar(page)) {
                const int spacing = row->spacing();
                const QMargins margins = row->contentsMargins();
                remember([page = QPointer<QWidget>(page), spacing, margins] {
                    if (QHBoxLayout *r = pageToolBar(page)) {
                        r->setSpacing(spacing);
                        r->setContentsMargins(margins);
                    }
                });
                row->setSpacing(ToolBarGap);
                row->setContentsMargins(0, margins.top(), margins.right(), margins.bottom());
            }
        }
        layOutNarrowOrderBar();
        layOutAccountFigures();
    }
    // A control moved to another window is polished again by the style sheet, which gives it back
    // the palette it first had: the colour scheme goes on once more.
    m_main->recolourViews();
}

void CompactWindow::layOutAccountFigures()
{
    // One row under the member line: each caption with its value, the balance taking the rest.
    QWidget *account = m_main->tradingHost()->accountPanel();
    auto *grid = account ? qobject_cast<QGridLayout *>(account->layout()) : nullptr;
    if (!grid)
        return;
    struct Cell
    {
        QPointer<QWidget> w;
        int row, column, rowSpan, columnSpan;
    };
    std::vector<Cell> cells;
    for (int i = 0; i < grid->count(); ++i) {
        QWidget *w = grid->itemAt(i)->widget();
        if (!w)
            continue;
        Cell c{w, 0, 0, 1, 1};
        grid->getItemPosition(i, &c.row, &c.column, &c.rowSpan, &c.columnSpan);
        cells.push_back(c);
    }
    constexpr int Columns = 6;
    std::vector<int> stretches;
    for (int c = 0; c < Columns; ++c)
        stretches.push_back(grid->columnStretch(c));
    remember([grid = QPointer<QGridLayout>(grid), cells, stretches] {
        if (!grid)
            return;
        for (const Cell &c : cells)
            if (c.w)
                grid->removeWidget(c.w);
        for (const Cell &c : cells)
            if (c.w)
                grid->addWidget(c.w, c.row, c.column, c.rowSpan, c.columnSpan);
        for (int c = 0; c < int(stretches.size()); ++c)
            grid->setColumnStretch(c, stretches[size_t(c)]);
    });
    auto named = [account](const char *name) { return account->findChild<QWidget *>(QString::fromLatin1(name)); };
    const std::vector<std::pair<QWidget *, QWidget *>> figures = {
        {named("defaultQuotaCaption"), named("defaultQuotaLabel")},
        {named("todayProfitCaption"), named("todayProfitLabel")},
        {named("balanceCaption"), named("balanceLabel")}};
    for (const auto &[caption, value] : figures)
        if (!caption || !value)
            return;
    for (const Cell &c : cells)
        grid->removeWidget(c.w);
    if (QWidget *member = named("memberLabel"))
        grid->addWidget(member, 0, 0, 1, Columns);
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(figures[size_t(i)].first, 1, 2 * i);
        grid->addWidget(figures[size_t(i)].second, 1, 2 * i + 1, Qt::AlignLeft | Qt::AlignVCenter);
    }
    for (int c = 0; c < Columns; ++c)
        grid->setColumnStretch(c, c == Columns - 1 ? 1 : 0);
}

void CompactWindow::layOutNarrowOrderBar()
{
    OrderEntry *entry = m_main->tradingHost()->orderEntry();
    QTabWidget *bar = entry->bottomOrderBar();
    auto control = [bar](const char *name) { return bar->findChild<QWidget *>(QString::fromLatin1(name)); };
    QWidget *general = control("bottomGeneralPanel");
    QWidget *speed = control("bottomSpeedPanel");
    if (!general || !speed)
        return;
    // What the order entry's own arrangement does not set again: the panels' sizes and the fonts.
    const QRect generalRect = general->geometry();
    const QRect speedRect = speed->geometry();
    std::vector<std::pair<QPointer<QWidget>, QFont>> fonts;
    for (const char *name : {"buyButton", "sellButton", "closeAllButton", "speedBuyButton", "speedSellButton", "speedCloseAllButton"})
        if (QWidget *w = control(name))
            fonts.emplace_back(w, w->font());
    remember([general = QPointer<QWidget>(general), speed = QPointer<QWidget>(speed), generalRect, speedRect, fonts] {
        if (general)
            general->setGeometry(generalRect);
        if (speed)
            speed->setGeometry(speedRect);
        for (const auto &[w, f] : fonts)
            if (w)
                w->setFont(f);
    });

    const int pageWidth = OrderBarWidth - bar->tabBar()->sizeHint().width();
    for (QWidget *page : {general->parentWidget(), speed->parentWidget()}) {
        remember([page = QPointer<QWidget>(page), minSize = page->minimumSize(), maxSize = page->maximumSize()] {
            if (page) {
                page->setMinimumSize(minSize);
                page->setMaximumSize(maxSize);
            }
        });
        page->setMinimumSize(pageWidth, OrderPageHeight);
        page->setMaximumHeight(OrderPageHeight);
    }
    const int panelWidth = pageWidth - 16;
    general->setGeometry(8, 0, panelWidth, OrderPageHeight);
    speed->setGeometry(8, 0, panelWidth, OrderPageHeight);

    // General page: the entry fields as on the wide bar, the order buttons in a row below them.
    moveProductBox(0);
    place(control("productLockBox"), 6, 28, 85);
    place(control("skipConfirmBox"), 6, 54, 85);
    const int qx[4] = {124, 153, 182, 211};
    for (int i = 0; i < 4; ++i)
        place(control(QStringLiteral("quantity%1Button").arg(i + 1).toLatin1().constData()), qx[i], 1, 29, 25);
    place(control("quantity5Button"), 124, 26, 29, 25);
    place(control("quantitySetupButton"), 211, 26, 29, 25);
    place(control("quantityCaption"), 126, 56, 36);
    place(control("quantityEdit"), 166, 56, 71);
    place(control("marketOrderBox"), 246, 6, 66);
    place(control("minuteOrderBox"), 246, 32, 66);
    place(control("closingOrderBox"), 246, 58, 66);
    place(control("limitOrderBox"), 334, 8, 55);
    place(control("limitPriceEdit"), 392, 8, 95);
    place(control("lastPriceButton"), 492, 7, 33);
    place(control("stopProfitCaption"), 334, 50, 33);
    place(control("stopProfitEdit"), 370, 50, 57);
    place(control("stopLossCaption"), 436, 50, 33);
    place(control("stopLossEdit"), 470, 50, 57);
    place(control("buyButton"), 6, 86, 160, 60);
    place(control("sellButton"), 172, 86, 160, 60);
    place(control("closeAllButton"), 344, 94, 183, 44);

    // Speed page: the product on the left, buy and sell with their quantities to its right.
    place(control("speedProductLockBox"), 14, 20, 85);
    place(control("speedProductCaption"), 14, 80, 50, 24);
    place(control("speedProductLabel"), 66, 80, 120, 24);
    place(control("speedProfitCaption"), 14, 110, 77, 24);
    place(control("speedProfitLabel"), 92, 110, 100, 24);
    if (auto *l = qobject_cast<QLabel *>(control("speedProfitLabel")))
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    place(control("speedBuyQuantityCaption"), 210, 2, 36);
    place(control("speedBuyQuantityEdit"), 248, 2, 55);
    place(control("speedBuyButton"), 210, 30, 150, 70);
    place(control("speedSellQuantityCaption"), 380, 2, 36);
    place(control("speedSellQuantityEdit"), 418, 2, 55);
    place(control("speedSellButton"), 380, 30, 150, 70);
    place(control("speedCloseAllButton"), 210, 108, 320, 36);
    applyNarrowFonts();

    // The product box goes to whichever page is shown.
    m_orderPageSwitch = connect(bar, &QTabWidget::currentChanged, this, [this](int page) {
        if (!m_returned)
            moveProductBox(page);
    });
    moveProductBox(bar->currentIndex());
}

void CompactWindow::applyNarrowFonts()
{
    if (m_returned || !m_main || !m_main->tradingHost())
        return;
    QTabWidget *bar = m_main->tradingHost()->orderEntry()->bottomOrderBar();
    const std::pair<const char *, int> fonts[] = {{"buyButton", 30},      {"sellButton", 30},     {"closeAllButton", 12},
                                                  {"speedBuyButton", 34}, {"speedSellButton", 34}};
    for (const auto &[name, points] : fonts)
        setPointSize(bar->findChild<QWidget *>(QString::fromLatin1(name)), points);
}

void CompactWindow::moveProductBox(int page)
{
    if (!m_main || !m_main->tradingHost())
        return;
    OrderEntry *entry = m_main->tradingHost()->orderEntry();
    QWidget *box = entry->bottomOrderBar()->findChild<QWidget *>(QStringLiteral("productBox"));
    if (!box)
        return;
    // A new parent would leave it hidden.
    const bool hidden = box->isHidden();
    entry->placeProductBoxForCompact(page);
    box->setHidden(hidden);
}

void CompactWindow::giveBack()
{
    if (m_returned)
        return;
    m_returned = true;
    disconnect(m_orderPageSwitch);
    if (m_main && m_main->infoNewsHost())
        m_main->infoNewsHost()->setCompactNoticeLabel(nullptr);
    // Views home in the reverse order they came, so that each finds its old place in its layout.
    for (auto it = m_loans.rbegin(); it != m_loans.rend(); ++it) {
        if (!it->view)
            continue;
        it->putBack(it->view);
        it->view->setHidden(it->wasHidden);
    }
    m_loans.clear();
    // The tab's panel takes the book again, unless it went back to an open minute-chart window.
    if (m_main && m_main->tradingHost() && m_main->marketHost() && m_main->marketHost()->book()
        && m_main->marketHost()->book()->window() == m_main)
        m_main->tradingHost()->setBookWidget(m_main->marketHost()->book());
    for (auto it = m_restores.rbegin(); it != m_restores.rend(); ++it)
        it->undo();
    m_restores.clear();
    // Home again, the views were polished once more (see relayoutControls()).
    if (m_main)
        m_main->recolourViews();
}

void CompactWindow::updateCaption()
{
    if (m_returned || !m_main)
        return;
    if (TradingHost *trading = m_main->tradingHost())
        if (QWidget *account = trading->accountPanel())
            if (auto *member = account->findChild<QLabel *>(QStringLiteral("memberLabel")))
                m_memberText = member->text();
    // The status bar's second panel: the member status.
    if (QLabel *panel = m_main->statusPanel(1))
        m_statusText = panel->text();
    setWindowTitle(m_memberText + QStringLiteral(" - ") + m_statusText);
}

void CompactWindow::restoreChartArea()
{
    const int total = (m_chartSplitter->height() > ChartAreaHeight ? m_chartSplitter->height()
                                                                   : height() - m_menuBar->sizeHint().height())
                      - m_chartSplitter->handleWidth();
    m_chartSplitter->setSizes({ChartAreaHeight, std::max(1, total - ChartAreaHeight)});
}

void CompactWindow::restoreBookWidth()
{
    const int total = (m_bookSplitter->width() > BookWidth ? m_bookSplitter->width() : width()) - m_bookSplitter->handleWidth();
    m_bookSplitter->setSizes({std::max(1, total - BookWidth), BookWidth});
}

void CompactWindow::setNoticeText(const QString &text)
{
    m_noticeLine->setText(text);
    m_noticeLine->adjustSize();
}

QString CompactWindow::noticeText() const { return m_noticeLine->text(); }

bool CompactWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_chartSplitter->handle(1)) {
            restoreChartArea();
            return true;
        }
        if (watched == m_bookSplitter->handle(1)) {
            restoreBookWidth();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease
        && (watched == m_noticeCaption || watched == m_noticeStrip || watched == m_noticeLine)) {
        // As the menu's "系統公告" does (nothing while the item is off).
        if (m_main)
            m_main->menu().noticesAction()->trigger();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QRect CompactWindow::geometryToRemember() const
{
    const QScreen *s = screen();
    if (!s)
        return geometry();
    // Hidden at an edge, it is remembered where it shows.
    const QRect frame = frameGeometry();
    if (!CompactDocking::isDocked(frame, s->geometry()))
        return geometry();
    const QPoint shown = CompactDocking::shownPosition(frame, s->geometry());
    return geometry().translated(shown - frame.topLeft());
}

void CompactWindow::applyRememberedGeometry()
{
    WindowGeometryStore().restore(this, QString::fromLatin1(GeometryKey), m_main);
}

void CompactWindow::checkDocking()
{
    const QScreen *s = screen();
    if (!s)
        return;
    const QRect screenRect = s->geometry();
    const QRect frame = frameGeometry();
    if (!CompactDocking::isDocked(frame, screenRect))
        return;
    if (QApplication::topLevelAt(QCursor::pos()) != this) {
        if (!m_hideTimer.isActive())
            m_hideTimer.start();
        return;
    }
    m_hideTimer.stop();
    move(CompactDocking::shownPosition(frame, screenRect));
}

void CompactWindow::hideAtEdge()
{
    m_hideTimer.stop();
    if (const QScreen *s = screen())
        move(CompactDocking::hiddenPosition(frameGeometry(), s->geometry()));
}

void CompactWindow::changeEvent(QEvent *event)
{
    // A new skin polishes the order bar again, back to the fonts it first had.
    if (event->type() == QEvent::StyleChange)
        QTimer::singleShot(0, this, [this] {
            applyNarrowFonts();
            if (m_main && !m_returned)
                m_main->recolourViews();
        });
    // Minimizing the compact window minimizes the whole program.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_main && m_main->isVisible())
        m_main->showMinimized();
    QWidget::changeEvent(event);
}

void CompactWindow::closeEvent(QCloseEvent *event)
{
    m_dockTimer.stop();
    m_hideTimer.stop();
    WindowGeometryStore().save(QString::fromLatin1(GeometryKey), geometryToRemember());
    // 1. Every view and control back in its place on the main window.
    giveBack();
    // 2. No notice line, no caption.
    setNoticeText(QString());
    setWindowTitle(QString());
    // 3. In compact mode the program ends with its window.
    if (m_main && m_main->windowKind() == 1 && m_closesMain)
        QTimer::singleShot(0, m_main, [main = QPointer<MainWindow>(m_main)] {
            if (main)
                main->close();
        });
    // 4. Destroyed (WA_DeleteOnClose).
    QWidget::closeEvent(event);
}
