// The compact window: edge docking, the views it borrows and gives back, the main window's look
// restored after it, its caption and notice line, and pictures of it logged in to the simulator.
#include "isolatedhome.h"
#include "charts/intradaychartview.h"
#include "charts/technicalchartview.h"
#include "e2e/e2efixture.h"
#include "info/noticemarquee.h"
#include "market/boardlogic.h"
#include "market/markethost.h"
#include "market/orderbookview.h"
#include "market/productinfobar.h"
#include "market/quoteboard.h"
#include "market/ticklistview.h"
#include "session/connectionmanager.h"
#include "session/appfolders.h"
#include "session/credentialprotector.h"
#include "session/inifile.h"
#include "session/logindialog.h"
#include "shell/chartwindows.h"
#include "shell/compactwindow.h"
#include "shell/infohosts.h"
#include "shell/mainwindow.h"
#include "shell/preferences.h"
#include "shell/skin.h"
#include "simservice.h"
#include "trading/orderentry.h"
#include "trading/tradinghost.h"
#include "ui/cellgrid.h"
#include "ui/messagebox.h"
#include "ui/slidingpopup.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

// Checks the compact window from the outside: the main window is built in the test process, a
// CompactWindow is opened on it, and widgets are looked up by type or object name and compared
// before, during and after its life. The recurring path is to record a widget's state, open the
// compact window, check, close it, wait for its deletion and compare with the record. Recording
// has to come first, because opening moves and restyles those same widgets. Each test row starts
// with a fresh home folder, so an INI written by one row is not read by the next. The docking rows
// are plain geometry and need no window, while the last test logs in to a simulator over loopback.
Q_DECLARE_METATYPE(QRect)

namespace {

// The views the compact window borrows, found on the main window by what they are.
QWidget *viewOf(MainWindow &w, const QString &which)
{
    // Returns null for a name that matches none of the branches, so a misspelt row fails at the
    // caller's QVERIFY instead of crashing later. Charts are searched for by class, the other
    // views come from their hosts' accessors.
    if (which == QLatin1String("minute chart"))
        return w.findChild<IntradayChartView *>();
    if (which == QLatin1String("combined chart"))
        return w.findChild<TechnicalChartView *>();
    if (which == QLatin1String("tick list"))
        return w.marketHost()->tickList();
    if (which == QLatin1String("book"))
        return w.marketHost()->book();
    if (which == QLatin1String("board row"))
        return w.marketHost()->board()->stripGrid();
    if (which == QLatin1String("order and position pages"))
        return w.pageTabs();
    if (which == QLatin1String("order bar"))
        return w.tradingHost()->orderEntry()->bottomOrderBar();
    if (which == QLatin1String("account figures"))
        return w.tradingHost()->accountPanel();
    if (which == QLatin1String("connection indicator"))
        return w.statusPanel(0);
    return nullptr;
}

int layoutIndexOf(QWidget *view)
{
    // Gives -1 when there is no parent, when the parent has no layout, and when the view is not a
    // direct item of that layout; indexOf() does not look into nested layouts. For such views the
    // before and after values are both -1, and it is the parent comparison that proves the return.
    QWidget *home = view->parentWidget();
    return home && home->layout() ? home->layout()->indexOf(view) : -1;
}

QWidget *control(QWidget *parent, const char *name)
{
    // Searches the whole subtree, not only direct children, and returns null when no widget has
    // the name. A qobject_cast on the result passes that null on, which is why several callers
    // check the cast pointer.
    return parent->findChild<QWidget *>(QString::fromLatin1(name));
}

QString screenshotDir()
{
    // The environment variable wins when it is set and not empty; otherwise the pictures go below
    // the build folder.
    QString dir = qEnvironmentVariable("QUORVEL_SCREENSHOTS");
    if (dir.isEmpty())
        dir = QStringLiteral(QT_TESTCASE_BUILDDIR) + QStringLiteral("/screenshots");
    // mkpath() also makes missing parents and succeeds when the folder already exists, so repeated
    // runs reuse it. Its result is not looked at here: a folder that could not be made shows up as
    // a failed save() in the caller.
    QDir().mkpath(dir);
    return dir;
}

} // namespace

// Every private slot is a test run by Qt Test, and a slot ending in _data supplies the rows of the
// test with the same name. The temporary folder is held as a member so that it lasts as long as
// the row that uses it.
class TestCompactWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;

private slots:
    void init()
    {
        // Qt Test calls init() before every data row, not just once per test. Assigning the new
        // folder destroys the previous QTemporaryDir.
        home = isolatedHome();
    }

    // A 1920 x 1080 screen; the window is 600 x 800.
    void edgeDocking_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<bool>("docked");
        QTest::addColumn<QPoint>("shown");
        QTest::addColumn<QPoint>("hidden");
        // The two positions are only fillers: the test returns before comparing them when the
        // frame is not docked.
        QTest::newRow("free") << QRect(300, 100, 600, 800) << false << QPoint() << QPoint();
        // A gap of 2 pixels still counts as being at the top. Shown, the frame snaps to y = 0;
        // hidden, it goes to 3 - 800 = -797, which leaves rows 0 to 2 on screen.
        QTest::newRow("at the top") << QRect(300, 2, 600, 800) << true << QPoint(300, 0) << QPoint(300, 3 - 800);
        // A frame that is already hidden must still count as docked and give the same two
        // positions as before, or it could not be brought back or hidden a second time.
        QTest::newRow("hidden at the top") << QRect(300, -797, 600, 800) << true << QPoint(300, 0) << QPoint(300, -797);
        // Hiding at the top also pulls the frame back inside the right edge: 1920 - 600 = 1320.
        // The shown position keeps x = 1500.
        QTest::newRow("top, past the right edge")
            << QRect(1500, 0, 600, 800) << true << QPoint(1500, 0) << QPoint(1320, 3 - 800);
        // The right edge is touched at 1320 + 600 = 1920. Hidden, the frame starts at 1916,
        // leaving 4 columns on screen; y is unchanged.
        QTest::newRow("at the right") << QRect(1320, 100, 600, 800) << true << QPoint(1320, 100) << QPoint(1916, 100);
        QTest::newRow("hidden at the right") << QRect(1916, 100, 600, 800) << true << QPoint(1320, 100) << QPoint(1916, 100);
        // At the right edge but only 15 pixels from the top, the frame hides upwards instead of
        // sideways. The shown position stays at y = 15 and does not snap to 0.
        QTest::newRow("right, near the top goes up") << QRect(1320, 15, 600, 800) << true << QPoint(1320, 15)
                                                     << QPoint(1320, 3 - 800);
    }

    void edgeDocking()
    {
        QFETCH(QRect, frame);
        QFETCH(bool, docked);
        QFETCH(QPoint, shown);
        QFETCH(QPoint, hidden);
        const QRect screen(0, 0, 1920, 1080);
        // Compared for free frames too, so a frame in the middle of the screen that is wrongly
        // taken as docked fails here.
        QCOMPARE(CompactDocking::isDocked(frame, screen), docked);
        if (!docked)
            return;
        QCOMPARE(CompactDocking::shownPosition(frame, screen), shown);
        QCOMPARE(CompactDocking::hiddenPosition(frame, screen), hidden);
        // Hidden, a strip stays on screen.
        const QRect gone(hidden, frame.size());
        // An intersection that is empty has no width and no height. For the top rows the overlap
        // is 800 - 797 = 3 pixels high, for the right rows 1920 - 1916 = 4 pixels wide.
        QVERIFY(gone.intersected(screen).height() >= CompactDocking::TopStrip
                || gone.intersected(screen).width() >= CompactDocking::RightStrip);
    }

    // Each borrowed view sits in its area while the window is open and is back in its old place
    // of its old layout, as visible as before, once it closed; in both order-bar arrangements.
    void viewsMoveInAndBack_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("area");
        QTest::addColumn<int>("layout");
        // Pairs a name understood by viewOf() with the object name of the compact window's area
        // that must become the view's direct parent. Both sides are plain strings, so a renamed
        // area has to be changed here as well.
        const QList<std::pair<const char *, const char *>> views = {
            {"minute chart", "minuteChartTab"},     {"combined chart", "technicalChartTab"},
            {"tick list", "detailTicksPanel"},      {"book", "fiveTickPanel"},
            {"board row", "stkMasterGridPanel"},    {"order and position pages", "txDataPanel"},
            {"order bar", "orderPanel"},            {"account figures", "userQuotaPanel"},
            {"connection indicator", "toolPanel"}};
        // Nine views in two arrangements make 18 rows. The layout number is part of the row name,
        // as in "book, layout 3", so that a failure tells which arrangement broke.
        for (int layout : {2, 3})
            for (const auto &[view, area] : views)
                QTest::addRow("%s, layout %d", view, layout)
                    << QString::fromLatin1(view) << QString::fromLatin1(area) << layout;
    }

    void viewsMoveInAndBack()
    {
        QFETCH(QString, view);
        QFETCH(QString, area);
        QFETCH(int, layout);
        MainWindow w(ClientHosts{});
        w.resize(1200, 900);
        // The arrangement is applied before anything is recorded, since it decides where the order
        // bar has its home.
        w.applyLayout(layout);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QWidget *v = viewOf(w, view);
        QVERIFY(v);
        // Parent, index and hidden flag are all taken before the compact window exists; afterwards
        // the view already has another parent.
        QWidget *home = v->parentWidget();
        const int index = layoutIndexOf(v);
        // isHidden() is the widget's own flag and ignores hidden ancestors. A view on a tab page
        // that is not in front therefore compares correctly, where isVisible() would be false just
        // because of the page.
        const bool wasHidden = v->isHidden();

        // The window deletes itself after closing, so it is watched through a QPointer, which
        // turns null at that moment. A plain pointer would dangle.
        QPointer<CompactWindow> compact = new CompactWindow(&w);
        compact->show();
        QVERIFY(QTest::qWaitForWindowExposed(compact));
        QCOMPARE(v->parentWidget()->objectName(), area);
        QVERIFY(!v->isHidden());
        // The cast gives both sides the same type, which QCOMPARE's template needs.
        QCOMPARE(v->window(), static_cast<QWidget *>(compact.data()));

        compact->close();
        // Deletion happens in the event loop, so the macro keeps processing events until the
        // pointer is null or its time runs out. The views are compared only after that.
        QTRY_VERIFY(compact.isNull());
        QCOMPARE(v->parentWidget(), home);
        QCOMPARE(layoutIndexOf(v), index);
        QCOMPARE(v->isHidden(), wasHidden);
        QCOMPARE(v->window(), static_cast<QWidget *>(&w));
    }

    // The look of the main window while the compact window is open, and after.
    void mainWindowRestoredAfterClose()
    {
        MainWindow w(ClientHosts{});
        w.resize(1200, 900);
        w.applyLayout(3); // the bottom order bar: its designed places can be checked after
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTabWidget *pages = w.pageTabs();
        TradingHost *t = w.tradingHost();
        QuoteBoard *board = w.marketHost()->board();
        QTabWidget *bar = t->orderEntry()->bottomOrderBar();
        auto *pendingOnly = qobject_cast<QCheckBox *>(control(t->ordersPage(), "pendingOnlyBox"));
        auto *openOnly = qobject_cast<QCheckBox *>(control(t->openPage(), "openProductsOnlyBox"));
        // Four boxes: orders and positions on each of the two chart panels.
        QList<QCheckBox *> chartBoxes;
        for (int tab = 0; tab < 2; ++tab)
            for (const char *name : {"showOrdersBox", "showPositionsBox"})
                chartBoxes << qobject_cast<QCheckBox *>(control(t->chartPanel(tab), name));
        // Everything is ticked beforehand, so boxes found clear later must have been cleared by
        // opening the compact window and were not simply off from the start.
        for (QCheckBox *b : QList<QCheckBox *>{pendingOnly, openOnly} + chartBoxes) {
            QVERIFY(b);
            b->setChecked(true);
        }
        const QList<QWidget *> viewButtons = t->ordersPage()->findChildren<QWidget *>(QStringLiteral("fullBoardButton"))
                                             + t->openPage()->findChildren<QWidget *>(QStringLiteral("stripButton"))
                                             + t->closedPage()->findChildren<QWidget *>(QStringLiteral("fullBoardButton"));
        // Guards the later loops over this list: with no buttons found they would pass without
        // checking anything.
        QCOMPARE(viewButtons.size(), 3);
        // The first item of the orders page has to be a nested horizontal layout. If it were a
        // widget, layout() would return null and the check below would fail.
        auto *toolBar = qobject_cast<QHBoxLayout *>(t->ordersPage()->layout()->itemAt(0)->layout());
        QVERIFY(toolBar);
        // From here on the original values are recorded, to be compared after the close. They are
        // read from the live widgets, so a changed design does not need new numbers in those
        // comparisons.
        const int spacing = toolBar->spacing();
        const QSize barMin = bar->minimumSize();
        const QSize barMax = bar->maximumSize();
        CellGrid *strip = board->stripGrid();
        const auto stripScroll = strip->horizontalScrollBarPolicy();
        QWidget *buy = control(bar, "buyButton");
        QWidget *closeAll = control(bar, "closeAllButton");
        const QRect buyPlace = buy->geometry();
        const int closeAllPoints = closeAll->font().pointSize();

        QPointer<CompactWindow> compact = new CompactWindow(&w);
        compact->show();
        QVERIFY(QTest::qWaitForWindowExposed(compact));
        // Lets pending layout and resize events run, as the checks below read sizes and positions.
        QApplication::processEvents();
        // Filters and list boxes off, the statistics page without the chart tabs, the strip.
        for (QCheckBox *b : QList<QCheckBox *>{pendingOnly, openOnly} + chartBoxes)
            QVERIFY(!b->isChecked());
        // The enumerator is cast because currentIndex() is an int and both sides must have one
        // type.
        QCOMPARE(pages->currentIndex(), int(MainWindow::TodayStatisticsPage));
        QVERIFY(!pages->isTabVisible(MainWindow::IntradayChartPage));
        QVERIFY(!pages->isTabVisible(MainWindow::TechnicalChartPage));
        QVERIFY(board->stripVisible());
        QCOMPARE(strip->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(strip->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        for (QWidget *b : viewButtons)
            QVERIFY(b->isHidden());
        QCOMPARE(toolBar->spacing(), 5);
        // The narrow order bar: pages 582 less the tabs wide, 150 high, the buttons' fonts.
        QCOMPARE(bar->currentIndex(), 0);
        QWidget *page = bar->widget(0);
        // The tab bar's width depends on font and style, so the expected page width is worked out
        // at run time rather than written as a number.
        QCOMPARE(page->minimumWidth(), CompactWindow::OrderBarWidth - bar->tabBar()->sizeHint().width());
        QCOMPARE(page->height(), CompactWindow::OrderPageHeight);
        // 30 points against the 36 expected once the window has closed; the larger font belongs to
        // the wide bar.
        QCOMPARE(buy->font().pointSize(), 30);
        QCOMPARE(control(bar, "sellButton")->font().pointSize(), 30);
        QCOMPARE(control(bar, "speedBuyButton")->font().pointSize(), 34);
        QCOMPARE(control(bar, "speedSellButton")->font().pointSize(), 34);
        QCOMPARE(closeAll->font().pointSize(), 12);
        // Every control of the general page inside the page.
        for (QWidget *c : control(bar, "bottomGeneralPanel")->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            // A child's position is relative to its own panel, so it is mapped to the page first.
            // contains() then fails if even one edge of the control lies outside.
            const QRect r(c->mapTo(page, QPoint(0, 0)), c->size());
            // The object name is given as the message, because the loop would not otherwise tell
            // which control sticks out.
            QVERIFY2(page->rect().contains(r), qPrintable(c->objectName()));
        }
        // The product box follows the page shown.
        auto *box = control(bar, "productBox");
        // Both pages use one and the same product box, which changes its parent when the page
        // changes. The pointer in box stays valid throughout.
        bar->setCurrentIndex(1);
        QCOMPARE(box->parentWidget()->objectName(), QStringLiteral("bottomSpeedPanel"));
        QCOMPARE(box->pos(), QPoint(14, 50));
        // Qt hides a widget when it gets a new parent, so the box has to be shown again after each
        // move; this catches a move that leaves it invisible.
        QVERIFY(box->isVisible());
        // Going back checks the other direction, and leaves the general page in front for the
        // checks that follow.
        bar->setCurrentIndex(0);
        QCOMPARE(box->parentWidget()->objectName(), QStringLiteral("bottomGeneralPanel"));
        QCOMPARE(box->pos(), QPoint(6, 0));
        QVERIFY(box->isVisible());
        // The account figures in one row, the first two values left-aligned in 100 pixels.
        QWidget *account = t->accountPanel();
        QApplication::processEvents();
        // Equal y values for the three captions mean one row; after the close the same captions
        // must stand one below the other.
        const int quotaY = control(account, "defaultQuotaCaption")->y();
        QCOMPARE(control(account, "todayProfitCaption")->y(), quotaY);
        QCOMPARE(control(account, "balanceCaption")->y(), quotaY);
        // On top of the equal heights, the second caption must start to the right of the first
        // value, so that the two do not overlap.
        QVERIFY(control(account, "todayProfitCaption")->x() > control(account, "defaultQuotaLabel")->geometry().right());
        for (const char *name : {"defaultQuotaLabel", "todayProfitLabel"}) {
            auto *value = qobject_cast<QLabel *>(control(t->accountPanel(), name));
            QCOMPARE(value->width(), 100);
            QVERIFY(value->alignment() & Qt::AlignLeft);
        }
        // The main window's menu on the tool bar.
        auto *menu = compact->findChild<QMenuBar *>(QStringLiteral("compactMenuBar"));
        QVERIFY(menu);
        // The lists hold action pointers, so equality means the very same QAction objects. A menu
        // disabled or changed in the main window is then the same in both bars.
        QCOMPARE(menu->actions(), w.menuBar()->actions());

        compact->close();
        QTRY_VERIFY(compact.isNull());
        QVERIFY(pages->isTabVisible(MainWindow::IntradayChartPage));
        QVERIFY(pages->isTabVisible(MainWindow::TechnicalChartPage));
        // The statistics page was in front while the compact window was open; once the chart tabs
        // are back, the minute chart page has to be the current one.
        QCOMPARE(pages->currentIndex(), int(MainWindow::IntradayChartPage));
        QVERIFY(!board->stripVisible());
        QCOMPARE(strip->horizontalScrollBarPolicy(), stripScroll);
        for (QWidget *b : viewButtons)
            QVERIFY(!b->isHidden());
        QCOMPARE(toolBar->spacing(), spacing);
        QCOMPARE(bar->minimumSize(), barMin);
        QCOMPARE(bar->maximumSize(), barMax);
        // Zero is Qt's value for no minimum. A narrow width left on the page would keep limiting
        // the bar in the main window.
        QCOMPARE(page->minimumSize(), QSize(0, 0));
        QCOMPARE(buy->geometry(), buyPlace);
        QCOMPARE(buy->font().pointSize(), 36);
        QCOMPARE(closeAll->font().pointSize(), closeAllPoints);
        // The box returns to its place in the wide bar, (20, 4), from the (6, 0) it had in the
        // narrow one.
        QCOMPARE(box->pos(), QPoint(20, 4));
        for (const char *name : {"defaultQuotaLabel", "todayProfitLabel"})
            QVERIFY(qobject_cast<QLabel *>(control(t->accountPanel(), name))->alignment() & Qt::AlignRight);
        // The account panel has to be laid out again before its captions' heights mean anything.
        QApplication::processEvents();
        QVERIFY(control(account, "todayProfitCaption")->y() > control(account, "defaultQuotaCaption")->y());
        QVERIFY(control(account, "balanceCaption")->y() > control(account, "todayProfitCaption")->y());
    }

    // Window kind 1: the user closing the compact window ends the main window too; the main
    // window closing it ("登入", "登出", a lost session) keeps itself open.
    void closingInWindowKindOne_data()
    {
        QTest::addColumn<bool>("byMainWindow");
        QTest::addColumn<bool>("mainStays");
        QTest::newRow("closed by the user") << false << false;
        QTest::newRow("closed for a new login") << true << true;
    }

    void closingInWindowKindOne()
    {
        QFETCH(bool, byMainWindow);
        QFETCH(bool, mainStays);
        // The setting must be on disk before logIn() below, which is where it gets read; otherwise
        // windowKind() would not be 1.
        IniFile ini(sysDatPath());
        ini.setInt(QStringLiteral("User"), QStringLiteral("FrmKind"), 1);
        QVERIFY(ini.save());
        MainWindow w(ClientHosts{});
        w.show();
        w.logIn(); // the dialog reads the window kind
        QCOMPARE(w.windowKind(), 1);
        // No server is used in this test: the dialog is put out of the way and the logged-in step
        // is called directly.
        if (w.loginDialog())
            w.loginDialog()->hide();
        w.tradingLoggedIn();
        // The compact window is not made by the test here; the main window must have opened it on
        // being logged in.
        QPointer<CompactWindow> compact = qobject_cast<CompactWindow *>(w.compactWindow());
        QVERIFY(compact);
        QVERIFY(compact->isVisible());
        // The two ways of closing differ only in who starts them, and that alone decides whether
        // the main window stays.
        if (byMainWindow)
            w.closeCompactWindow();
        else
            compact->close();
        QTRY_VERIFY(compact.isNull());
        // Gives a close of the main window time to arrive. Checked at once, the row where it
        // should stay open could pass before a late, unwanted close.
        QTest::qWait(50);
        QCOMPARE(w.isVisible(), mainStays);
        // Either way the views are home.
        QCOMPARE(w.tradingHost()->orderEntry()->bottomOrderBar()->window(), static_cast<QWidget *>(&w));
    }

    // A minute-chart window open meanwhile gets its chart and book back, and they reach the main
    // window when it closes.
    void viewsOfAnOpenChartWindowGoBackThere()
    {
        MainWindow w(ClientHosts{});
        w.show();
        // Opened before the compact window, so the views are lent twice: main window to chart
        // window, then chart window to compact window. The returns have to run in the reverse
        // order.
        IntradayChartWindow *iw = w.chartWindows()->openIntradayWindow();
        QVERIFY(QTest::qWaitForWindowExposed(iw));
        QWidget *book = w.marketHost()->book();
        // Kept as a pointer now, because the same chart widget is followed through all three
        // windows.
        auto *minute = iw->chart();
        // Confirms the starting point: the chart window has already taken the book from the main
        // window.
        QCOMPARE(book->window(), static_cast<QWidget *>(iw));
        QPointer<CompactWindow> compact = new CompactWindow(&w);
        compact->show();
        QCOMPARE(book->window(), static_cast<QWidget *>(compact.data()));
        QCOMPARE(minute->window(), static_cast<QWidget *>(compact.data()));
        compact->close();
        QTRY_VERIFY(compact.isNull());
        // The views go back to the window they were taken from last, not straight to the main
        // window.
        QCOMPARE(book->window(), static_cast<QWidget *>(iw));
        QCOMPARE(minute->window(), static_cast<QWidget *>(iw));
        iw->close();
        QApplication::processEvents();
        QCOMPARE(book->window(), static_cast<QWidget *>(&w));
        QCOMPARE(minute->window(), static_cast<QWidget *>(&w));
        // Arriving in the right window is not enough, since a change of parent leaves a widget
        // hidden until it is shown again.
        QVERIFY(!book->isHidden());
        QVERIFY(!minute->isHidden());
    }

    void splitterDoubleClicksRestoreSizes()
    {
        // The main window is never shown in this test; the compact window is opened and used on
        // its own.
        MainWindow w(ClientHosts{});
        QPointer<CompactWindow> compact = new CompactWindow(&w);
        compact->show();
        QVERIFY(QTest::qWaitForWindowExposed(compact));
        QCOMPARE(compact->minimumSize(), QSize(608, 800));
        auto *tabs = compact->findChild<QTabWidget *>(QStringLiteral("compactChartTabs"));
        QCOMPARE(tabs->tabText(0), QStringLiteral("走勢圖"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("技術分析"));
        // In a tab text a single "&" marks a shortcut letter, so it is doubled to appear once on
        // screen.
        QCOMPARE(tabs->tabText(2), QStringLiteral("明細&&五檔"));
        QCOMPARE(tabs->currentIndex(), 0);
        auto *charts = compact->findChild<QSplitter *>(QStringLiteral("chartSplitter"));
        // Moves the splitter to another division first, so the double click has something to
        // restore.
        charts->setSizes({400, 300});
        // Handle 1 lies between the first two panes; QSplitter keeps handle 0 hidden.
        QTest::mouseDClick(charts->handle(1), Qt::LeftButton);
        QCOMPARE(charts->sizes().at(0), CompactWindow::ChartAreaHeight);
        // The second splitter is on the third tab, which has to be in front for the splitter to be
        // laid out and clicked.
        tabs->setCurrentIndex(2);
        auto *bookSplit = compact->findChild<QSplitter *>(QStringLiteral("bookSplitter"));
        bookSplit->setSizes({100, 400});
        QTest::mouseDClick(bookSplit->handle(1), Qt::LeftButton);
        // Here the second pane has the fixed size, while in the chart splitter it is the first.
        QCOMPARE(bookSplit->sizes().at(1), CompactWindow::BookWidth);
        compact->close();
    }

    // "<member line> - <connection state>", following both while open, cleared on close.
    void captionFollowsMemberAndStatus()
    {
        MainWindow w(ClientHosts{});
        auto *member = qobject_cast<QLabel *>(control(w.tradingHost()->accountPanel(), "memberLabel"));
        QVERIFY(member);
        // The leading space is part of the text and must reach the title unchanged.
        member->setText(QStringLiteral(" 帳號：學員"));
        w.statusPanel(1)->setText(QStringLiteral("會員狀態：正常"));
        // The title takes its second half from panel 1. Panel 2 gets a different text, so using
        // the wrong panel would show.
        w.statusPanel(2)->setText(QStringLiteral("連線狀態：已連線"));
        QPointer<CompactWindow> compact = new CompactWindow(&w);
        // Compared without show(): the title is already complete when the constructor returns.
        QCOMPARE(compact->windowTitle(), QStringLiteral(" 帳號：學員 - 會員狀態：正常"));
        member->setText(QStringLiteral(" 帳號：學員二"));
        // The label was set by hand, so the signal that announces a new member line is sent by
        // hand too.
        emit w.tradingHost()->memberLineChanged(member->text());
        QCOMPARE(compact->windowTitle(), QStringLiteral(" 帳號：學員二 - 會員狀態：正常"));
        // One signal has to reach both the main window's status panel and the compact window's
        // title.
        emit w.tradingHost()->memberStatusChanged(QStringLiteral("會員狀態：凍結(禁止新單)"));
        QCOMPARE(w.statusPanel(1)->text(), QStringLiteral("會員狀態：凍結(禁止新單)"));
        QCOMPARE(compact->windowTitle(), QStringLiteral(" 帳號：學員二 - 會員狀態：凍結(禁止新單)"));
        compact->close();
        QVERIFY(compact); // deleted later: the caption is looked at first
        // The title is emptied during close() itself, before the event loop deletes the window.
        QCOMPARE(compact->windowTitle(), QString());
        QTRY_VERIFY(compact.isNull());
    }

    // A click on "系統公告" or on the notice line opens the notices as the menu item does: not while
    // the item is off (no session).
    void noticeClickOpensNotices_data()
    {
        QTest::addColumn<bool>("session");
        QTest::addColumn<QString>("target");
        QTest::newRow("caption, session") << true << QStringLiteral("noticeCaption");
        QTest::newRow("notice line, session") << true << QStringLiteral("noticeLabel");
        QTest::newRow("caption, no session") << false << QStringLiteral("noticeCaption");
    }

    void noticeClickOpensNotices()
    {
        QFETCH(bool, session);
        QFETCH(QString, target);
        MainWindow w(ClientHosts{});
        // Stands in for a session by switching the member menu items, the notices among them, on
        // or off.
        w.setMemberActionsEnabled(session);
        // Set before the compact window is made, which must take over a notice that is already
        // there and not only later ones.
        w.infoNewsHost()->marquee()->setText(QStringLiteral("明日休市"));
        QPointer<CompactWindow> compact = new CompactWindow(&w);
        compact->show();
        QVERIFY(QTest::qWaitForWindowExposed(compact));
        QCOMPARE(compact->noticeText(), QStringLiteral("明日休市"));
        auto *caption = compact->findChild<QLabel *>(QStringLiteral("noticeCaption"));
        QCOMPARE(caption->text(), QStringLiteral("系統公告"));
        QCOMPARE(caption->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(caption->palette().color(QPalette::WindowText), QColor(Qt::white));
        // Looked up as a QLabel, so the row's name must belong to a label; for any other widget
        // the pointer would be null.
        auto *clicked = compact->findChild<QLabel *>(target);
        QVERIFY(clicked);
        QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(2, 2));
        // The dialog pointer is null until the notices have been opened, so with no session the
        // click must leave it null.
        QCOMPARE(w.infoNewsHost()->noticesDialog() != nullptr, session);
        // Closed before the compact window, so that no notices dialog is left open for the checks
        // after it.
        if (w.infoNewsHost()->noticesDialog())
            w.infoNewsHost()->noticesDialog()->close();
        compact->close();
        QVERIFY(compact);
        QCOMPARE(compact->noticeText(), QString());
        QTRY_VERIFY(compact.isNull());
        // The main window's own line keeps its text.
        QCOMPARE(w.infoNewsHost()->marquee()->text(), QStringLiteral("明日休市"));
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("style");
        // The number is handed to Skin::apply() and schemeForStyle(), and also picks the file
        // suffix: 10 gives "dark", any other value "light". A further row would therefore
        // overwrite the light pictures unless the suffix is extended.
        QTest::newRow("dark") << 10;
        QTest::newRow("light") << 2;
    }

    // Window kind 1 against the simulator: after the login the compact window shows and the main
    // window goes; the board row shows the current product and follows a new one; closing the
    // compact window ends the main window too. Pictures in a dark and a light style.
    void screenshots()
    {
        QFETCH(int, style);
        SimConfig cfg = loopbackSimConfig(home->filePath(QStringLiteral("sim")), 21);
        cfg.rate = 4.0;
        cfg.accounts = {E2eAccount(QStringLiteral("STUDENT01"))};
        // Declared ahead of the main window, so it is destroyed after it. When a check fails and
        // the function returns early, the client goes first and the simulator last.
        SimService sim(cfg);
        QString error;
        // Must be running before setLoginHosts() below, which asks it for its trading port.
        QVERIFY2(sim.start(&error), qPrintable(error));
        {
            // The block ends the IniFile's life before the main window is built and reads the file
            // for itself.
            IniFile ini(sysDatPath());
            ini.setInt(QStringLiteral("User"), QStringLiteral("FrmKind"), 1);
            QVERIFY(ini.save());
        }
        ClientHosts hosts;
        hosts.loginHost = QStringLiteral("127.0.0.1");
        hosts.testHost = QStringLiteral("127.0.0.1");
        MainWindow w(hosts);
        w.resize(1400, 900);
        // Points the connection at the simulator's port. This comes before show(), after which the
        // login dialog is expected to open.
        w.connection()->setLoginHosts({QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), sim.tradingPort()});
        // Answers every confirmation with yes, so no question box stops the unattended run.
        w.setConfirmHandler([](const QString &) { return true; });
        w.show();
        QTRY_VERIFY(w.isLoginDialogOpen());
        LoginDialog *dlg = w.loginDialog();
        auto *account = dlg->findChild<QLineEdit *>(QStringLiteral("accountEdit"));
        auto *password = dlg->findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
        // keyClicks() types into whatever is already there, so any text filled in beforehand is
        // removed first.
        account->clear();
        password->clear();
        QTest::keyClicks(account, QStringLiteral("student01"));
        QTest::keyClicks(password, QStringLiteral("pass01"));
        QTest::mouseClick(dlg->findChild<QPushButton *>(QStringLiteral("loginButton")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w.connection()->state(), SessionState::Online, 15000);
        QuoteBoard *board = w.marketHost()->board();
        // Being online does not mean quotes have arrived, so the test also waits for a price in
        // the board's first product row.
        QTRY_VERIFY_WITH_TIMEOUT(!board->boardGrid()->cells()->text(1, ColLast).isEmpty(), 15000);
        QCOMPARE(w.windowKind(), 1);
        QPointer<CompactWindow> compact = qobject_cast<CompactWindow *>(w.compactWindow());
        QVERIFY(compact);
        QVERIFY(QTest::qWaitForWindowExposed(compact));
        // The main window may go a little after the compact window appears, hence a wait of up to
        // 4 seconds instead of a single check.
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 4000);
        // A skin chosen while the window is open keeps the narrow bar's fonts.
        Skin::apply(style);
        w.applyColourScheme(schemeForStyle(style));
        QTabWidget *bar = w.tradingHost()->orderEntry()->bottomOrderBar();
        // Waits because the fonts may be set again after the new skin; 36 here would mean the wide
        // bar's font had come back.
        QTRY_COMPARE(control(bar, "buyButton")->font().pointSize(), 30);
        QCOMPARE(control(bar, "speedSellButton")->font().pointSize(), 34);
        QCOMPARE(control(bar, "closeAllButton")->font().pointSize(), 12);
        // The strip shows the selected product's row.
        QTRY_VERIFY_WITH_TIMEOUT(!board->stripGrid()->cells()->text(1, ColName).isEmpty(), 5000);
        // Both names are trimmed, so padding in a cell does not count as a difference.
        QCOMPARE(board->stripGrid()->cells()->text(1, ColName).trimmed(), board->selection().productName.trimmed());
        QTRY_VERIFY(compact->windowTitle().contains(QStringLiteral("會員狀態：正常")));
        // Another product on the board: the minute and combined charts of the compact window follow
        // it, though the main window's chart tabs are hidden.
        auto *minute = compact->findChild<IntradayChartView *>();
        auto *combined = compact->findChild<TechnicalChartView *>();
        QVERIFY(minute && combined);
        const QString first = board->selection().productId;
        board->selectBoardRow(ColName, 3);
        const QString picked = board->selection().productId;
        // Makes sure row 3 really is another product; otherwise the charts would pass the next
        // checks without having changed.
        QVERIFY(picked != first);
        QTRY_COMPARE(minute->productId().trimmed(), picked);
        QTRY_COMPARE(combined->selectedProductId().trimmed(), picked);
        QTRY_COMPARE(board->stripGrid()->cells()->text(1, ColName).trimmed(), board->selection().productName.trimmed());
        // Back to the first row, so that the pictures show the product the window opened with.
        board->selectBoardRow(ColName, 1);
        QTRY_COMPARE(minute->productId().trimmed(), first);
        QTest::qWait(1500); // the charts' replies and a few live quotes
        const QString suffix = style == 10 ? QStringLiteral("dark") : QStringLiteral("light");
        const QString dir = screenshotDir();
        QVERIFY(compact->grab().save(dir + QStringLiteral("/compact-window-%1.png").arg(suffix)));
        auto *tabs = compact->findChild<QTabWidget *>(QStringLiteral("compactChartTabs"));
        // Tab 0 is already in the first picture, so only the other two are taken here.
        for (int tab : {1, 2}) {
            tabs->setCurrentIndex(tab);
            QTest::qWait(300);
            QVERIFY(compact->grab().save(dir + QStringLiteral("/compact-window-%1-tab%2.png").arg(suffix).arg(tab)));
        }
        // The last picture shows the speed page of the order bar and the orders page above the
        // statistics.
        bar->setCurrentIndex(1);
        w.pageTabs()->setCurrentIndex(MainWindow::OrdersPage);
        QTest::qWait(100);
        QVERIFY(compact->grab().save(dir + QStringLiteral("/compact-window-%1-speed.png").arg(suffix)));
        w.show(); // kept open to look at it once the compact window has gone
        compact->close();
        QTRY_VERIFY(compact.isNull());
        // The main window was made visible just before the close, so finding it gone proves that
        // closing the compact window ended it.
        QTRY_VERIFY(!w.isVisible());
        // Shown once more only for the picture, which lets the restored main window be compared by
        // eye.
        w.show();
        QTest::qWait(300);
        QVERIFY(w.grab().save(dir + QStringLiteral("/main-after-compact-%1.png").arg(suffix)));
        sim.stop();
    }
};

// Supplies main() with a QApplication and runs the slots. The moc output is included below because
// the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestCompactWindow)
#include "tst_compactwindow.moc"
