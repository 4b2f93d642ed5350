// The main window trading against the simulator, in-process over real TCP: the board, the
// product views, order entry, the lists and the account figures.
#include "charts/technicalchartview.h"
#include "charts/intradaychartview.h"
#include "market/boardlogic.h"
#include "market/markethost.h"
#include "market/productinfobar.h"
#include "market/quoteboard.h"
#include "market/ticklistview.h"
#include "market/orderbookview.h"
#include "session/connectionmanager.h"
#include "session/credentialprotector.h"
#include "session/logindialog.h"
#include "shell/chartwindows.h"
#include "shell/mainwindow.h"
#include "e2efixture.h"
#include "../trading/tradingwidgets.h"
#include "simservice.h"
#include "trading/digitedit.h"
#include "trading/orderentry.h"
#include "trading/changeorderdialog.h"
#include "trading/closedpositionlist.h"
#include "trading/deleteordersdialog.h"
#include "trading/openpositionlist.h"
#include "trading/orderlist.h"
#include "trading/todaystatisticsview.h"
#include "trading/tradinghost.h"
#include "ui/cellgrid.h"
#include "ui/messagebox.h"
#include "ui/slidingpopup.h"

#include <QApplication>

#include <cmath>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

constexpr int Wait = 15000;

QString screenshotDir()
{
    return qEnvironmentVariableIsSet("QUORVEL_SCREENSHOT_DIR") ? qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR")
                                                               : QString();
}

// A figure as a list shows it (thousands separators allowed).
qint64 number(QString text)
{
    return text.remove(QLatin1Char(',')).trimmed().toLongLong();
}

} // namespace

class TstE2eTrading : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<SimService> sim;
    std::unique_ptr<MainWindow> w;
    QStringList boxes;
    QStringList fades;
    QList<OrderRequest> confirmed;

    TradingHost *trading() const { return w->tradingHost(); }
    OrderEntry *entry() const { return w->tradingHost()->orderEntry(); }
    QuoteBoard *board() const { return w->marketHost()->board(); }
    CellModel *boardCells() const { return board()->boardGrid()->cells(); }

    void shot(const QString &name)
    {
        const QString dir = screenshotDir();
        if (dir.isEmpty())
            return;
        QVERIFY(w->grab().toImage().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    }

    void startSim()
    {
        SimConfig cfg = loopbackSimConfig(home->filePath(QStringLiteral("sim")), 11);
        cfg.rate = 4.0;
        cfg.accounts = {E2eAccount(QStringLiteral("STUDENT01"))};
        sim = std::make_unique<SimService>(cfg);
        QString error;
        QVERIFY2(sim->start(&error), qPrintable(error));
    }

    // Window, login through the dialog, and the first snapshot on the board.
    void loginAndWaitForBoard()
    {
        startSim();
        ClientHosts hosts;
        hosts.loginHost = QStringLiteral("127.0.0.1");
        hosts.testHost = QStringLiteral("127.0.0.1");
        w = std::make_unique<MainWindow>(hosts);
        w->resize(1600, 1000);
        w->connection()->setLoginHosts({QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), sim->tradingPort()});
        w->setConfirmHandler([](const QString &) { return true; });
        entry()->confirmOrder = [this](const OrderRequest &r) {
            confirmed << r;
            return true;
        };
        w->show();
        QTRY_VERIFY(w->isLoginDialogOpen());
        LoginDialog *dlg = w->loginDialog();
        QTest::keyClicks(dlg->findChild<QLineEdit *>("accountEdit"), QStringLiteral("student01"));
        QTest::keyClicks(dlg->findChild<QLineEdit *>("passwordEdit"), QStringLiteral("pass01"));
        QTest::mouseClick(dlg->findChild<QPushButton *>("loginButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w->connection()->state(), SessionState::Online, Wait);
        const int products = sim->market().productCount();
        QVERIFY(products > 0);
        QTRY_COMPARE_WITH_TIMEOUT(boardCells()->rows(), products + 1, Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!boardCells()->text(1, ColLast).isEmpty(), Wait);
        // The lists have been fetched once and the order entry is armed. Until the profit summary
        // is in, the remaining balance reads 0 and orders are refused as over balance.
        QTRY_VERIFY_WITH_TIMEOUT(entry()->latched(), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(number(child<QLabel>(trading(), "balanceLabel")->text()) > 0, Wait);
    }

    // Grid row of a product (row 0 is the header), -1 when it has none.
    int boardRowOf(const QString &id) const
    {
        const int i = board()->boardRowOf(id);
        return i >= 0 ? i + 1 : -1;
    }

    // Picks the product with a click on its name on the board.
    void pickOnBoard(const QString &id)
    {
        const int row = boardRowOf(id);
        QVERIFY2(row > 0, qPrintable(id));
        CellGrid *g = board()->boardGrid();
        g->scrollTo(g->model()->index(row, ColName));
        clickCell(g, row, ColName);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(board()->selection().productId.trimmed(), id);
    }

    // A product that takes orders now (open, tradable), as the simulator sees it.
    QString openProduct() const
    {
        const MarketModel &m = sim->market();
        for (int i = 0; i < m.productCount(); ++i)
            if (m.product(i).phase == MarketPhase::Open && m.catalogue().products.at(i).tradable
                && m.catalogue().products.at(i).acceptsOrders)
                return m.catalogue().products.at(i).id;
        return {};
    }

    int pendingOrders() const
    {
        int n = 0;
        for (int i = 0; i < w->stores().orders.count(); ++i)
            if (w->stores().orders.at(i).state() == 0)
                ++n;
        return n;
    }

    // Index of a product in the simulator's market.
    int simIndex(const QString &id) const { return sim->market().catalogue().productIndex(id); }

    // Clicks the button cell of a list row as the user does.
    static void clickCell(CellGrid *g, int row, int col)
    {
        const QModelIndex ix = g->model()->index(row, col);
        const QRect r = g->visualRect(ix);
        QVERIFY2(r.isValid(), "cell not on screen");
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
    }

    // Row of an order number in a list grid (column col holds it), -1 when missing.
    static int rowWithText(CellGrid *g, int col, const QString &text)
    {
        for (int r = 1; r < g->cells()->rows(); ++r)
            if (g->cells()->text(r, col).trimmed() == text)
                return r;
        return -1;
    }

    // Runs fn on the next modal dialog of type T once it is open.
    template <typename T>
    void onDialog(std::function<void(T *)> fn)
    {
        auto *timer = new QTimer(this);
        timer->setInterval(50);
        connect(timer, &QTimer::timeout, this, [timer, fn] {
            if (auto *d = qobject_cast<T *>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                fn(d);
            }
        });
        timer->start();
    }

    // Places a market order on the general bar for the product picked on the board.
    void buyAtMarket(const QString &id)
    {
        pickOnBoard(id);
        if (QTest::currentTestFailed())
            return;
        if (!child<QCheckBox>(entry(), "marketOrderBox")->isChecked())
            child<QCheckBox>(entry(), "marketOrderBox")->click();
        QVERIFY(child<QCheckBox>(entry(), "marketOrderBox")->isChecked());
        child<DigitEdit>(entry(), "quantityEdit")->setValue(1);
        QTRY_VERIFY_WITH_TIMEOUT(entry()->latched(), Wait);
        QTest::mouseClick(child<QPushButton>(entry(), "buyButton"), Qt::LeftButton);
    }

private slots:
    void init()
    {
        home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", home->path().toUtf8());
        setKeyringEnabled(false);
        resetCredentialKeyCache();
        boxes.clear();
        fades.clear();
        confirmed.clear();
        setMessageBoxHandler([this](const QString &t) { boxes << t; });
        setFadeMessageHandler([this](const QString &t, MsgKind) { fades << t; });
    }

    void cleanup()
    {
        w.reset();
        if (sim)
            sim->stop();
        sim.reset();
        setMessageBoxHandler({});
        setFadeMessageHandler({});
    }

    void layoutPlacesSidePanelAndOrderBar_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<bool>("sideLeft");
        QTest::addColumn<bool>("bottomBar");
        QTest::newRow("A") << 1 << true << false;
        QTest::newRow("B") << 2 << false << false;
        QTest::newRow("C") << 3 << true << true;
        QTest::newRow("D") << 4 << false << true;
    }
    void layoutPlacesSidePanelAndOrderBar()
    {
        QFETCH(int, layout);
        QFETCH(bool, sideLeft);
        QFETCH(bool, bottomBar);
        w = std::make_unique<MainWindow>(ClientHosts{});
        w->resize(1400, 900);
        w->show();
        QCOMPARE(w->currentLayout(), 2);
        w->applyLayout(layout);
        QCOMPARE(w->currentLayout(), layout);
        QTest::qWait(100); // layouts settle
        auto *side = w->findChild<QWidget *>(QStringLiteral("sidePanel"));
        auto *area = w->findChild<QWidget *>(QStringLiteral("mainArea"));
        QVERIFY(side && area);
        QTRY_VERIFY(side->isVisible() && area->isVisible());
        QCOMPARE(side->mapTo(w.get(), QPoint()).x() < area->mapTo(w.get(), QPoint()).x(), sideLeft);
        QCOMPARE(entry()->sideOrderBar()->isVisible(), !bottomBar);
        QCOMPARE(entry()->bottomOrderBar()->isVisible(), bottomBar);
        // The order controls live in the visible bar, which has room for them: the buy button
        // lies wholly inside the window, above the page control.
        QVERIFY(child<QPushButton>(entry(), "buyButton")->isVisible());
        QTabWidget *bar = bottomBar ? entry()->bottomOrderBar() : entry()->sideOrderBar();
        QVERIFY(bar->height() >= 80);
        const QRect buy(child<QPushButton>(entry(), "buyButton")->mapTo(w.get(), QPoint()), child<QPushButton>(entry(), "buyButton")->size());
        QVERIFY2(w->rect().contains(buy), qPrintable(QStringLiteral("%1,%2").arg(buy.x()).arg(buy.y())));
        if (bottomBar)
            QVERIFY(buy.bottom() < w->pageTabs()->mapTo(w.get(), QPoint()).y());
        // The account figures have their height.
        QVERIFY(trading()->accountPanel()->height() >= trading()->accountPanel()->minimumSizeHint().height());
        // The board and the account figures stay in place in every layout.
        QVERIFY(board()->isVisible());
        QVERIFY(trading()->accountPanel()->isVisible());
        QVERIFY(side->isAncestorOf(trading()->accountPanel()));
        QVERIFY(side->isAncestorOf(w->marketHost()->tickList()));
        shot(QStringLiteral("layout-%1").arg(layout));

        // Another value keeps the docking.
        w->applyLayout(9);
        QCOMPARE(w->currentLayout(), layout);
        QCOMPARE(side->mapTo(w.get(), QPoint()).x() < area->mapTo(w.get(), QPoint()).x(), sideLeft);
    }

    void boardShowsTheCatalogueAndFollowsQuotes()
    {
        loginAndWaitForBoard();
        if (QTest::currentTestFailed())
            return;
        const MarketModel &m = sim->market();
        for (int i = 0; i < m.productCount(); ++i) {
            const ProductSpec &p = m.catalogue().products.at(i);
            const int row = boardRowOf(p.id);
            QVERIFY2(row > 0, qPrintable(p.id));
            QCOMPARE(boardCells()->text(row, ColName).trimmed(), p.name.trimmed());
        }
        shot(QStringLiteral("01-board"));

        // The lists' product filters offer every product's short name after "所有單".
        for (QComboBox *box : {child<QComboBox>(trading(), "orderFilterBox"), child<QComboBox>(trading(), "closedFilterBox")}) {
            QCOMPARE(box->itemText(0), QStringLiteral("所有單"));
            for (int i = 0; i < m.productCount(); ++i) {
                const ProductSpec &p = m.catalogue().products.at(i);
                const QString shortName = p.name.trimmed().section(QLatin1Char(' '), 0, 0);
                QVERIFY2(box->findText(shortName) > 0, qPrintable(shortName));
            }
        }

        // A price set by the instructor reaches the product's row.
        const QString id = m.catalogue().products.at(0).id;
        const int row = boardRowOf(id);
        const int last = boardCells()->text(row, ColLast).toInt();
        const int target = last + 10 * m.classOfProduct(0).tick;
        QVERIFY(sim->setPrice(id, target));
        QTRY_COMPARE_WITH_TIMEOUT(boardCells()->text(row, ColLast).toInt(), target, Wait);
        // And the market moves by itself.
        QStringList before;
        for (int r = 1; r < boardCells()->rows(); ++r)
            before << boardCells()->text(r, ColLast) + boardCells()->text(r, ColTotalVolume);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (int r = 1; r < boardCells()->rows(); ++r)
                    if (before.at(r - 1) != boardCells()->text(r, ColLast) + boardCells()->text(r, ColTotalVolume))
                        return true;
                return false;
            }(),
            Wait);
    }

    void pickedProductDrivesTheViews()
    {
        loginAndWaitForBoard();
        if (QTest::currentTestFailed())
            return;
        const MarketModel &m = sim->market();
        QVERIFY(m.productCount() > 1);
        const ProductSpec &p = m.catalogue().products.at(m.productCount() - 1);
        pickOnBoard(p.id);
        if (QTest::currentTestFailed())
            return;
        MarketHost *mh = w->marketHost();
        QTRY_COMPARE_WITH_TIMEOUT(mh->tickList()->productId().trimmed(), p.id, Wait);
        QTRY_COMPARE_WITH_TIMEOUT(mh->book()->productId().trimmed(), p.id, Wait);
        QVERIFY(mh->infoBar()->findChild<QLabel *>(QStringLiteral("productNameLabel"))->text().contains(p.name.trimmed()));
        QCOMPARE(entry()->boxProductId(), p.id);
        QCOMPARE(child<DigitEdit>(entry(), "quantityEdit")->value(), 1);

        // The minute chart (shown tab) loads the product's minutes; the combined chart its bars.
        QCOMPARE(w->pageTabs()->currentIndex(), int(MainWindow::IntradayChartPage));
        auto *minute = w->findChild<IntradayChartView *>();
        auto *combined = w->findChild<TechnicalChartView *>();
        QVERIFY(minute && combined);
        QTRY_COMPARE_WITH_TIMEOUT(minute->productId().trimmed(), p.id, Wait);
        QTRY_VERIFY_WITH_TIMEOUT(minute->minuteData() && minute->minuteData()->count() > 0, Wait);
        QTRY_VERIFY_WITH_TIMEOUT(minute->productName().contains(p.name.trimmed()), Wait);
        shot(QStringLiteral("02-picked"));
        w->pageTabs()->setCurrentIndex(MainWindow::TechnicalChartPage);
        QTRY_COMPARE_WITH_TIMEOUT(combined->selectedProductId().trimmed(), p.id, Wait);
        // The bars shown are the product's own (its price, not the first product's).
        const int pLast = m.product(m.productCount() - 1).last;
        QTRY_VERIFY_WITH_TIMEOUT(!combined->bars().empty()
                                     && std::abs(combined->bars().back().close - pLast) < pLast / 20,
                                 Wait);
        shot(QStringLiteral("02b-combined"));

        // A product picked in the combined chart becomes the order bar's product.
        const ProductSpec &other = m.catalogue().products.at(0);
        emit combined->productOrPeriodChosen(other.id, BarPeriod::OneMinute);
        QTRY_COMPARE_WITH_TIMEOUT(entry()->boxProductId(), other.id, Wait);
        QTRY_COMPARE_WITH_TIMEOUT(board()->selection().productId.trimmed(), other.id, Wait);
    }

    // "新視窗" on the technical-analysis tab: the chart moves into its window, follows a period
    // change with new bars and merges the live ticks into its last bar; closing gives it back.
    void technicalWindowFollowsTheLiveFeed()
    {
        loginAndWaitForBoard();
        if (QTest::currentTestFailed())
            return;
        const QString id = openProduct();
        QVERIFY2(!id.isEmpty(), "no product open in the simulator");
        pickOnBoard(id);
        if (QTest::currentTestFailed())
            return;
        auto *combined = w->findChild<TechnicalChartView *>();
        QVERIFY(combined);
        w->findChild<QPushButton *>(QStringLiteral("technicalChartNewWindowButton"))->click();
        TechnicalChartWindow *window = w->chartWindows()->technicalWindow();
        QVERIFY(window);
        QCOMPARE(combined->window(), static_cast<QWidget *>(window));
        // A second press shows the same window.
        w->findChild<QPushButton *>(QStringLiteral("technicalChartNewWindowButton"))->click();
        QCOMPARE(w->chartWindows()->technicalWindow(), window);
        QCOMPARE(window->findChildren<TechnicalChartView *>().size(), qsizetype(1));
        QTRY_COMPARE_WITH_TIMEOUT(combined->selectedProductId().trimmed(), id, Wait);

        // Five-minute bars: every bar starts on a five-minute slot.
        QComboBox *periods = combined->findChild<QComboBox *>(QStringLiteral("periodSelector"));
        periods->setCurrentIndex(int(BarPeriod::FiveMinutes));
        emit periods->activated(int(BarPeriod::FiveMinutes));
        QTRY_VERIFY_WITH_TIMEOUT(combined->pane(0)->period() == BarPeriod::FiveMinutes && combined->bars().size() > 2
                                     && combined->stateText().isEmpty(),
                                 Wait);
        auto minuteOfDay = [](double t) { return int(std::llround((t - std::floor(t)) * 1440.0)) % 1440; };
        QTRY_VERIFY_WITH_TIMEOUT(minuteOfDay(combined->bars().back().time) % 5 == 0, Wait);
        const size_t count = combined->bars().size();
        const KBar before = combined->bars().back();
        // Live ticks go into the last bar (or start the next five-minute bar).
        QTRY_VERIFY_WITH_TIMEOUT(combined->bars().size() > count || combined->bars().back().volume > before.volume, Wait);
        const KBar &after = combined->bars().back();
        QCOMPARE(minuteOfDay(after.time) % 5, 0);
        if (combined->bars().size() == count) {
            QCOMPARE(after.time, before.time);
            QCOMPARE(after.open, before.open);
            QVERIFY(after.high >= before.high && after.low <= before.low);
        }

        child<QPushButton>(window, "closeWindowButton")->click();
        QTRY_VERIFY(w->chartWindows()->technicalWindow() == nullptr);
        QCOMPARE(combined->window(), static_cast<QWidget *>(w.get()));
    }

    void marketOrderOpensAndClosesAPosition()
    {
        loginAndWaitForBoard();
        if (QTest::currentTestFailed())
            return;
        const QString id = openProduct();
        QVERIFY2(!id.isEmpty(), "no product open in the simulator");
        const int before = w->stores().orders.count();
        buyAtMarket(id);
        if (QTest::currentTestFailed())
            return;
        // The confirmation was asked for this order, then it went out.
        QTRY_VERIFY2(confirmed.size() == 1, qPrintable((boxes + fades).join(QLatin1Char('|'))));
        QCOMPARE(confirmed.at(0).productId.trimmed(), id);
        QCOMPARE(int(confirmed.at(0).side), 1);
        QCOMPARE(int(confirmed.at(0).priceKind), int(PriceMarket));
        QCOMPARE(int(confirmed.at(0).quantity), 1);
        QCOMPARE(confirmed.at(0).account, QStringLiteral("STUDENT01"));

        // Message 1009 puts it into the order store and the list, and shows the orders tab.
        QTRY_VERIFY_WITH_TIMEOUT(w->stores().orders.count() > before, Wait);
        QTRY_COMPARE_WITH_TIMEOUT(w->pageTabs()->currentIndex(), int(MainWindow::OrdersPage), Wait);
        const QString orderNo = QString::number(w->stores().orders.at(0).orderNumber());
        CellGrid *orders = trading()->orderList()->grid();
        QTRY_VERIFY_WITH_TIMEOUT(rowWithText(orders, OrderList::ColOrderNo, orderNo) > 0, Wait);
        shot(QStringLiteral("03-order"));

        // Filled: the open-position list holds it, the caption counts it, the board marks it.
        QTRY_COMPARE_WITH_TIMEOUT(w->stores().openPositions.count(), 1, Wait);
        OpenPositionList *open = trading()->openList();
        QTRY_COMPARE_WITH_TIMEOUT(open->longCount(), 1, Wait);
        QTRY_COMPARE_WITH_TIMEOUT(w->pageTabs()->tabText(MainWindow::OpenPositionsPage), QStringLiteral("未平倉(1,0)"), Wait);
        const int boardRow = boardRowOf(id);
        QTRY_VERIFY_WITH_TIMEOUT(!boardCells()->text(boardRow, ColPosition).isEmpty(), Wait);

        // Live quotes reprice it: points and profit filled, and the floating total follows a move.
        w->pageTabs()->setCurrentIndex(MainWindow::OpenPositionsPage);
        QTRY_VERIFY_WITH_TIMEOUT(!open->grid()->cells()->text(1, OpenPositionList::ColPoints).isEmpty(), Wait);
        QLabel *floating = child<QLabel>(trading(), "floatingTotalLabel");
        const int fill = w->stores().openPositions.at(0).fillPrice();
        const ClassSpec &cls = sim->market().classOfProduct(simIndex(id));
        QVERIFY(sim->setPrice(id, fill + 20 * cls.tick));
        QTRY_VERIFY_WITH_TIMEOUT(floating->text().toLongLong() > 0, Wait);
        const QString up = floating->text();
        QVERIFY(sim->setPrice(id, fill - 20 * cls.tick));
        QTRY_VERIFY_WITH_TIMEOUT(floating->text().toLongLong() < 0, Wait);
        QVERIFY(floating->text() != up);
        shot(QStringLiteral("04-open"));

        // Closed with the row's "平" button.
        const int openRow = 1;
        clickCell(open->grid(), openRow, OpenPositionList::ColClose);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(w->stores().openPositions.count(), 0, Wait);
        QTRY_COMPARE_WITH_TIMEOUT(w->stores().closedPositions.count(), 1, Wait);
        QTRY_COMPARE_WITH_TIMEOUT(w->pageTabs()->tabText(MainWindow::OpenPositionsPage), QStringLiteral("未平倉(0,0)"), Wait);
        const ClosedPositionRecord closed = w->stores().closedPositions.at(0);
        QCOMPARE(closed.productId().trimmed(), id);
        CellGrid *closedGrid = trading()->closedList()->grid();
        QTRY_VERIFY_WITH_TIMEOUT(closedGrid->cells()->rows() > 1 && !closedGrid->cells()->text(1, ClosedPositionList::ColName).isEmpty(), Wait);
        QCOMPARE(number(closedGrid->cells()->text(1, ClosedPositionList::ColProfit)),
                 qint64(closed.profitAmount()));
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(trading(), "realisedTotalLabel")->text().toLongLong(), qint64(closed.profitAmount()), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(boardCells()->text(boardRow, ColPosition).isEmpty(), Wait);
        w->pageTabs()->setCurrentIndex(MainWindow::ClosedPositionsPage);
        shot(QStringLiteral("05-closed"));

        // Today's statistics count the closed lot on the product's row.
        const int mi = [&] {
            for (int i = 0; i < w->stores().productMaster.count(); ++i)
                if (w->stores().productMaster.at(i).productId().trimmed() == id)
                    return i;
            return -1;
        }();
        QVERIFY(mi >= 0);
        CellModel *day = child<CellGrid>(trading()->todayStatistics(), "productGrid")->cells();
        QTRY_COMPARE_WITH_TIMEOUT(day->text(mi + 1, TodayStatisticsView::ColClosed), QStringLiteral("1"), Wait);
        QCOMPARE(day->text(mi + 1, TodayStatisticsView::ColOpen), QStringLiteral("0"));
        w->pageTabs()->setCurrentIndex(MainWindow::TodayStatisticsPage);
        shot(QStringLiteral("06-today"));
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('|'))));
    }

    void limitOrderChangedAndDeleted()
    {
        loginAndWaitForBoard();
        if (QTest::currentTestFailed())
            return;
        const QString id = openProduct();
        QVERIFY(!id.isEmpty());
        const int si = simIndex(id);
        const ClassSpec &cls = sim->market().classOfProduct(si);
        int low = 0, high = 0;
        QVERIFY(sim->market().noNewBand(si, &low, &high));
        // Well below the market, inside the band: it waits.
        const int last = sim->market().product(si).last;
        const int price = std::max(low, last - 40 * cls.tick) / cls.tick * cls.tick + cls.tick;
        QVERIFY(price < last);
        pickOnBoard(id);
        if (QTest::currentTestFailed())
            return;
        if (!child<QCheckBox>(entry(), "limitOrderBox")->isChecked())
            child<QCheckBox>(entry(), "limitOrderBox")->click();
        QVERIFY(child<QCheckBox>(entry(), "limitOrderBox")->isChecked());
        child<DigitEdit>(entry(), "limitPriceEdit")->setText(QString::number(price));
        child<DigitEdit>(entry(), "quantityEdit")->setValue(2);
        QTRY_VERIFY_WITH_TIMEOUT(entry()->latched(), Wait);
        QTest::mouseClick(child<QPushButton>(entry(), "buyButton"), Qt::LeftButton);
        QTRY_COMPARE(confirmed.size(), 1);
        QCOMPARE(int(confirmed.at(0).priceKind), int(PriceLimit));
        QCOMPARE(confirmed.at(0).limitPrice, price);
        QTRY_COMPARE_WITH_TIMEOUT(pendingOrders(), 1, Wait);
        const OrderRecord waiting = w->stores().orders.at(0);
        QCOMPARE(waiting.limitPrice(), price);
        QCOMPARE(waiting.quantity(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(w->pageTabs()->tabText(MainWindow::OrdersPage), QStringLiteral("全部單(1)"), Wait);

        // "改": a new price through the change dialog.
        const QString orderNo = QString::number(waiting.orderNumber());
        CellGrid *grid = trading()->orderList()->grid();
        w->pageTabs()->setCurrentIndex(MainWindow::OrdersPage);
        QTRY_VERIFY_WITH_TIMEOUT(rowWithText(grid, OrderList::ColOrderNo, orderNo) > 0, Wait);
        const int newPrice = price - cls.tick;
        onDialog<ChangeOrderDialog>([newPrice](ChangeOrderDialog *d) {
            child<DigitEdit>(d, "limitPriceEdit")->setText(QString::number(newPrice));
            child<QPushButton>(d, "okButton")->click();
        });
        clickCell(grid, rowWithText(grid, OrderList::ColOrderNo, orderNo), OrderList::ColChange);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (int i = 0; i < w->stores().orders.count(); ++i)
                    if (w->stores().orders.at(i).state() == 0 && w->stores().orders.at(i).limitPrice() == newPrice)
                        return true;
                return false;
            }(),
            Wait);
        QCOMPARE(pendingOrders(), 1);

        // "刪": deleted through the delete dialog; nothing waits any more.
        int row = -1;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (int r = 1; r < grid->cells()->rows(); ++r)
                    if (number(grid->cells()->text(r, OrderList::ColPrice)) == newPrice
                        && !grid->cells()->text(r, OrderList::ColDelete).isEmpty()) {
                        row = r;
                        return true;
                    }
                return false;
            }(),
            Wait);
        onDialog<DeleteOrdersDialog>([](DeleteOrdersDialog *d) { child<QPushButton>(d, "deleteButton")->click(); });
        clickCell(grid, row, OrderList::ColDelete);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(pendingOrders(), 0, Wait);
        QTRY_COMPARE_WITH_TIMEOUT(w->pageTabs()->tabText(MainWindow::OrdersPage), QStringLiteral("全部單(0)"), Wait);
        QCOMPARE(w->stores().openPositions.count(), 0);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('|'))));
    }

    void speedOrderGoesOutWithoutConfirmationOncePerThreeSeconds()
    {
        loginAndWaitForBoard();
        if (QTest::currentTestFailed())
            return;
        const QString id = openProduct();
        QVERIFY(!id.isEmpty());
        pickOnBoard(id);
        if (QTest::currentTestFailed())
            return;
        entry()->sideOrderBar()->setCurrentIndex(1);
        child<DigitEdit>(entry(), "speedBuyQuantityEdit")->setValue(1);
        QTRY_VERIFY_WITH_TIMEOUT(entry()->latched(), Wait);
        const int before = w->stores().orders.count();
        QSignalSpy sent(entry(), &OrderEntry::orderSent);
        QTest::mouseClick(child<QPushButton>(entry(), "speedBuyButton"), Qt::LeftButton);
        QCOMPARE(sent.count(), 1);
        // A second click right after does nothing.
        QTest::mouseClick(child<QPushButton>(entry(), "speedBuyButton"), Qt::LeftButton);
        QCOMPARE(sent.count(), 1);
        QVERIFY(confirmed.isEmpty());
        const OrderRequest r = sent.at(0).at(0).value<OrderRequest>();
        QCOMPARE(r.productId.trimmed(), id);
        QCOMPARE(int(r.source), 3);
        QTRY_COMPARE_WITH_TIMEOUT(w->stores().openPositions.count(), 1, Wait);
        QCOMPARE(w->stores().orders.count(), before + 1);
        // The order entry re-arms by itself after its pause.
        QTRY_VERIFY_WITH_TIMEOUT(entry()->latched(), 6000);
        QVERIFY(confirmed.isEmpty());
    }

    // Logging out and in again shows the day's position once, on a board built afresh.
    void secondLoginRebuildsTheViews()
    {
        loginAndWaitForBoard();
        if (QTest::currentTestFailed())
            return;
        const QString id = openProduct();
        QVERIFY(!id.isEmpty());
        buyAtMarket(id);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(trading()->openList()->longCount(), 1, Wait);
        const int orders = w->stores().orders.count();

        w->logOut();
        QTRY_VERIFY_WITH_TIMEOUT(w->isLoginDialogOpen(), Wait);
        QCOMPARE(w->connection()->state(), SessionState::Offline);
        LoginDialog *dlg = w->loginDialog();
        dlg->findChild<QLineEdit *>("accountEdit")->clear();
        dlg->findChild<QLineEdit *>("passwordEdit")->clear();
        QTest::keyClicks(dlg->findChild<QLineEdit *>("accountEdit"), QStringLiteral("student01"));
        QTest::keyClicks(dlg->findChild<QLineEdit *>("passwordEdit"), QStringLiteral("pass01"));
        QTest::mouseClick(dlg->findChild<QPushButton *>("loginButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w->connection()->state(), SessionState::Online, Wait);
        QTRY_COMPARE_WITH_TIMEOUT(boardCells()->rows(), sim->market().productCount() + 1, Wait);
        QTRY_COMPARE_WITH_TIMEOUT(w->stores().openPositions.count(), 1, Wait);
        QTRY_COMPARE_WITH_TIMEOUT(trading()->openList()->longCount(), 1, Wait);
        QTRY_COMPARE_WITH_TIMEOUT(w->stores().orders.count(), orders, Wait);
        QTRY_COMPARE_WITH_TIMEOUT(w->pageTabs()->tabText(MainWindow::OpenPositionsPage), QStringLiteral("未平倉(1,0)"), Wait);
        // Each filter lists each product once.
        const int products = sim->market().productCount();
        QVERIFY(child<QComboBox>(trading(), "orderFilterBox")->count() <= products + 1);
        QTRY_VERIFY_WITH_TIMEOUT(!boardCells()->text(boardRowOf(id), ColPosition).isEmpty(), Wait);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('|'))));
    }
};

QTEST_MAIN(TstE2eTrading)
#include "tst_e2e_trading.moc"
