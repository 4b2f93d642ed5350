#include "info/daterangebar.h"
#include "info/historygrid.h"
#include "info/infohistoryhost.h"
#include "info/tickhistorydialog.h"
#include "info/settlementdetailsdialog.h"
#include "info/settlementhistorydialog.h"
#include "info/topuphistorydialog.h"
#include "info/operationlogdialog.h"
#include "infohistfixture.h"
#include "protocol/big5codec.h"
#include "protocol/messages.h"
#include "protocol/packet.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QFile>
#include <QHeaderView>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

class TestHistoryDialogs : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void refusedWhileQuoteChannelDown();
    void lengthErrorResetsToServerDate();
    void settlementQueryAndReply();
    void detailsWindow();
    void detailsWindowAlwaysCloses_data();
    void detailsWindowAlwaysCloses();
    void detailsWindowTimesOut();
    void queryTimesOut_data();
    void queryTimesOut();
    void datesFollowTheMarket_data();
    void datesFollowTheMarket();
    void embeddedViewSharesReplies();
    void tickQuery();
    void tickQueryRefusals();
    void topUps();
    void operationLogPaging();
    void operationLogEmpty();
    void settlementSortKeepsEachRowsDetails();
    void calendarSpeaksTraditionalChinese();
    void operationLogPageSizeAndJump_data();
    void operationLogPageSizeAndJump();
    void operationLogSortsAndExportsEveryRecord_data();
    void operationLogSortsAndExportsEveryRecord();

private:
    std::unique_ptr<InfoRecorder> rec;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<InfoHistoryHost> host;
};

void TestHistoryDialogs::init()
{
    rec = std::make_unique<InfoRecorder>();
    fillMaster(rec->stores);
    window = std::make_unique<QWidget>();
    host = std::make_unique<InfoHistoryHost>(rec->context(), window.get());
}

void TestHistoryDialogs::cleanup()
{
    host.reset();
    window.reset();
    rec.reset();
}

void TestHistoryDialogs::refusedWhileQuoteChannelDown()
{
    rec->quoteUp = false; // the trading channel stays up: still refused
    host->openSettlementHistory();
    host->openTopUps();
    host->openOperationLog();
    host->openTickHistory();
    QVERIFY(host->settlementDialog() && host->topUpDialog() && host->logDialog() && host->tickDialog());
    host->settlementDialog()->queryBar()->findChild<QPushButton *>(QStringLiteral("queryButton"))->click();
    host->topUpDialog()->queryBar()->findChild<QPushButton *>(QStringLiteral("todayButton"))->click();
    host->logDialog()->queryBar()->findChild<QPushButton *>(QStringLiteral("thisMonthButton"))->click();
    QVERIFY(!host->tickDialog()->findChild<QPushButton *>(QStringLiteral("queryButton"))->isEnabled());
    QVERIFY(!host->tickDialog()->query());
    QCOMPARE(rec->boxes, QStringList(4, QStringLiteral("尚未登入!!")));
    QVERIFY(rec->trading.isEmpty());
    QVERIFY(rec->quote.isEmpty());
}

void TestHistoryDialogs::lengthErrorResetsToServerDate()
{
    host->openTopUps();
    DateRangeBar *bar = host->topUpDialog()->queryBar();
    bar->findChild<MaskedDateEdit *>(QStringLiteral("startDateEdit"))->setText(QStringLiteral("2024/01/01"));
    bar->findChild<MaskedDateEdit *>(QStringLiteral("endDateEdit"))->setText(QStringLiteral("2024/0"));
    bar->findChild<QPushButton *>(QStringLiteral("queryButton"))->click();
    QCOMPARE(rec->boxes, QStringList{QStringLiteral("終止日期輸入錯誤!")});
    QCOMPARE(bar->findChild<MaskedDateEdit *>(QStringLiteral("endDateEdit"))->text(), QStringLiteral("2024/05/20"));
    QCOMPARE(bar->findChild<MaskedDateEdit *>(QStringLiteral("startDateEdit"))->text(), QStringLiteral("2024/01/01"));
    QVERIFY(rec->trading.isEmpty());
}

void TestHistoryDialogs::settlementQueryAndReply()
{
    host->openSettlementHistory();
    SettlementHistoryDialog *view = host->settlementDialog();
    DateRangeBar *bar = view->queryBar();
    QCOMPARE(bar->findChild<MaskedDateEdit *>(QStringLiteral("startDateEdit"))->text(), QStringLiteral("2024/05/20")); // server date on show
    bar->findChild<MaskedDateEdit *>(QStringLiteral("startDateEdit"))->setText(QStringLiteral("2024/05/01"));
    bar->findChild<QPushButton *>(QStringLiteral("queryButton"))->click();
    QVERIFY(rec->boxes.isEmpty());
    QCOMPARE(rec->trading.size(), 1);
    const QByteArray p = rec->trading.first();
    QCOMPARE(p.size(), 45);
    QVERIFY(checkPacket(p.constData(), int(p.size())));
    const DateRangeQuery q = decodeDateRangeQuery(p);
    QCOMPARE(q.word, QStringLiteral("HSETTLEMENTVIEW"));
    QCOMPARE(q.startDate, Day20240520 - 19);
    QCOMPARE(q.endDate, Day20240520);
    QCOMPARE(view->settlementGrid()->text(1, 1), QStringLiteral("查詢資料中..."));

    rec->stores.settlements.append(makeSettlement(Day20240520 - 1, 1000, 100, 1100));
    rec->stores.settlements.append(makeSettlement(Day20240520, 1100, -50, 1050));
    host->settlementHistoryComplete();
    QCOMPARE(view->findChild<QLabel *>(QStringLiteral("totalCountLabel"))->text(), QStringLiteral("2"));
    QCOMPARE(view->settlementGrid()->text(3, 5), QStringLiteral("50"));
}

void TestHistoryDialogs::detailsWindow()
{
    host->openSettlementHistory();
    SettlementHistoryDialog *view = host->settlementDialog();
    rec->stores.settlements.append(makeSettlement(Day20240520, -300, -200, 4500, 700));
    host->settlementHistoryComplete();
    emit view->settlementGrid()->buttonClicked(1, 0);
    QCOMPARE(view->settlementGrid()->selectedRow(), 1);
    QCOMPARE(rec->trading.size(), 1);
    const DateRangeQuery q = decodeDateRangeQuery(rec->trading.first());
    QCOMPARE(rec->trading.first().size(), 37);
    QCOMPARE(q.word, QStringLiteral("HTXPROFITVIEW"));
    QCOMPARE(q.startDate, Day20240520);

    QPointer<SettlementDetailsDialog> d = host->detailsDialog();
    QVERIFY(d);
    QVERIFY(d->isVisible());
    QCOMPARE(d->parentWidget(), view); // above the modal dialog that opened it
    QCOMPARE(d->windowTitle(), QStringLiteral("歷史交易明細 - 結算日期: 2024/05/20"));
    QCOMPARE(d->findChild<QLabel *>(QStringLiteral("yesterdayBalanceLabel"))->text(), QStringLiteral("-300"));
    QCOMPARE(d->findChild<QLabel *>(QStringLiteral("balanceLabel"))->text(), QStringLiteral("4500"));
    QCOMPARE(d->findChild<QLabel *>(QStringLiteral("holdDeductionLabel"))->text(), QStringLiteral("700"));
    QVERIFY(d->findChild<QLabel *>(QStringLiteral("yesterdayBalanceLabel"))->styleSheet().contains(QStringLiteral("#00ff00")));
    QVERIFY(d->findChild<QLabel *>(QStringLiteral("balanceLabel"))->styleSheet().contains(QStringLiteral("#ff0000")));
    QCOMPARE(d->findChild<QTabWidget *>(QStringLiteral("detailTabs"))->currentIndex(), 3);
    QCOMPARE(d->findChild<QComboBox *>(QStringLiteral("ordersProductFilter"))->count(), 3);
    QCOMPARE(d->findChild<QComboBox *>(QStringLiteral("ordersProductFilter"))->itemText(0), QStringLiteral("所有單"));
    QCOMPARE(d->findChild<QComboBox *>(QStringLiteral("closedProductFilter"))->itemText(2), QStringLiteral("電子"));

    QVERIFY(!d->isModal()); // a lost reply must not hold the other windows
    QVERIFY(d->waitingForReplies());

    OrderSpec o;
    o.number = 77;
    rec->stores.historyOrders.append(makeHistoryOrder(o));
    o.number = 78;
    o.classCode = QStringLiteral("EXF");
    rec->stores.historyOrders.append(makeHistoryOrder(o));
    host->historyOrdersComplete();
    QCOMPARE(d->findChild<HistoryGrid *>(QStringLiteral("ordersGrid"))->text(1, 0), QStringLiteral("77"));
    QCOMPARE(d->findChild<HistoryGrid *>(QStringLiteral("ordersGrid"))->text(2, 0), QStringLiteral("78"));
    QVERIFY(d->waitingForReplies()); // the positions are still to come

    // Choosing "電子" filters the order tab to class EXF.
    d->findChild<QComboBox *>(QStringLiteral("ordersProductFilter"))->setCurrentIndex(2);
    emit d->findChild<QComboBox *>(QStringLiteral("ordersProductFilter"))->activated(2);
    QCOMPARE(d->filterOf(0), QStringLiteral("EXF"));
    QCOMPARE(d->findChild<HistoryGrid *>(QStringLiteral("ordersGrid"))->cells()->rows(), 2);
    QCOMPARE(d->findChild<HistoryGrid *>(QStringLiteral("ordersGrid"))->text(1, 0), QStringLiteral("78"));
    emit d->findChild<QComboBox *>(QStringLiteral("ordersProductFilter"))->activated(0);
    QCOMPARE(d->filterOf(0), QString());
    QCOMPARE(d->findChild<HistoryGrid *>(QStringLiteral("ordersGrid"))->cells()->rows(), 3);

    PositionSpec p;
    p.points = 12;
    rec->stores.historyTrades.append(makePosition(p));
    host->historyTradesComplete();
    QVERIFY(!d->waitingForReplies());
    QVERIFY(d->statusText().isEmpty());
    QCOMPARE(d->findChild<HistoryGrid *>(QStringLiteral("closedPositionsGrid"))->text(1, 8), QStringLiteral("▲12"));
    QCOMPARE(d->findChild<HistoryGrid *>(QStringLiteral("statisticsGrid"))->text(1, 0), QStringLiteral("台指 05"));
    d->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
    QTRY_VERIFY(d.isNull());
    QVERIFY(!host->detailsDialog());
}

// However the window is closed, it closes while the replies are missing and trading is up.
void TestHistoryDialogs::detailsWindowAlwaysCloses_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("關閉 button") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("window frame") << 2;
}

void TestHistoryDialogs::detailsWindowAlwaysCloses()
{
    QFETCH(int, how);
    host->openSettlementHistory();
    SettlementHistoryDialog *view = host->settlementDialog();
    rec->stores.settlements.append(makeSettlement(Day20240520, -300, -200, 4500, 700));
    host->settlementHistoryComplete();
    emit view->settlementGrid()->buttonClicked(1, 0);
    QPointer<SettlementDetailsDialog> d = host->detailsDialog();
    QVERIFY(d);
    QVERIFY(rec->tradingUp);
    QVERIFY(d->waitingForReplies());
    if (how == 0)
        d->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
    else if (how == 1)
        QTest::keyClick(d, Qt::Key_Escape);
    else
        d->close();
    QTRY_VERIFY(d.isNull());
    QVERIFY(!host->detailsDialog());
    // The replies for the closed window stay in their stores and go nowhere.
    rec->stores.historyTrades.append(makePosition(PositionSpec()));
    host->historyOrdersComplete();
    host->historyTradesComplete();
    QVERIFY(view->isVisible());
}

// A silent server: the window says so after the wait, drops the late replies, and a new "明細"
// waits afresh.
void TestHistoryDialogs::detailsWindowTimesOut()
{
    rec->queryTimeoutMs = 40;
    host = std::make_unique<InfoHistoryHost>(rec->context(), window.get());
    host->openSettlementHistory();
    SettlementHistoryDialog *view = host->settlementDialog();
    rec->stores.settlements.append(makeSettlement(Day20240520, -300, -200, 4500, 700));
    host->settlementHistoryComplete();
    emit view->settlementGrid()->buttonClicked(1, 0);
    QPointer<SettlementDetailsDialog> d = host->detailsDialog();
    QVERIFY(d);
    QVERIFY(d->statusText().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(d->statusText(), QStringLiteral("查詢逾時，請重試"), 2000);
    QVERIFY(!d->waitingForReplies());

    OrderSpec o;
    o.number = 77;
    rec->stores.historyOrders.append(makeHistoryOrder(o));
    rec->stores.historyTrades.append(makePosition(PositionSpec()));
    host->historyOrdersComplete();
    host->historyTradesComplete();
    QVERIFY(d->findChild<HistoryGrid *>(QStringLiteral("ordersGrid"))->text(1, 0).isEmpty());
    QVERIFY(d->findChild<HistoryGrid *>(QStringLiteral("closedPositionsGrid"))->text(1, 0).isEmpty());
    QCOMPARE(d->statusText(), QStringLiteral("查詢逾時，請重試"));

    // Asking again clears the message and takes the answer that comes in time.
    emit view->settlementGrid()->buttonClicked(1, 0);
    QCOMPARE(host->detailsDialog(), d.data());
    QVERIFY(d->statusText().isEmpty());
    QVERIFY(d->waitingForReplies());
    host->historyOrdersComplete();
    host->historyTradesComplete();
    QCOMPARE(d->findChild<HistoryGrid *>(QStringLiteral("ordersGrid"))->text(1, 0), QStringLiteral("77"));
    QVERIFY(!d->findChild<HistoryGrid *>(QStringLiteral("closedPositionsGrid"))->text(1, 0).isEmpty());
    QTest::qWait(80);
    QVERIFY(d->statusText().isEmpty());
}

// Every history query with a silent server: "查詢逾時，請重試" after the wait, the buttons back,
// the late reply dropped, the next query answered.
void TestHistoryDialogs::queryTimesOut_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("settlements") << 0;
    QTest::newRow("top-ups") << 1;
    QTest::newRow("operation log") << 2;
    QTest::newRow("ticks") << 3;
}

void TestHistoryDialogs::queryTimesOut()
{
    QFETCH(int, kind);
    rec->queryTimeoutMs = 40;
    host = std::make_unique<InfoHistoryHost>(rec->context(), window.get());
    QDialog *dlg = nullptr;
    int row = 1, column = 1;
    std::function<void()> reply;
    switch (kind) {
    case 0:
        host->openSettlementHistory();
        dlg = host->settlementDialog();
        reply = [this] {
            rec->stores.settlements.clear();
            rec->stores.settlements.append(makeSettlement(Day20240520, 1, 2, 3));
            host->settlementHistoryComplete();
        };
        break;
    case 1:
        host->openTopUps();
        dlg = host->topUpDialog();
        reply = [this] {
            rec->stores.topUps.clear();
            rec->stores.topUps.append(makeTopUp(5, 1, 2000, Day20240520));
            host->topUpsComplete();
        };
        break;
    case 2:
        host->openOperationLog();
        dlg = host->logDialog();
        reply = [this] {
            rec->stores.operationLog.clear();
            rec->stores.operationLog.append(makeLog(1, QStringLiteral("x"), QStringLiteral("1.2.3.4"), Day20240520));
            host->operationLogComplete();
        };
        break;
    default:
        host->openTickHistory();
        dlg = host->tickDialog();
        row = 1;
        column = 0;
        reply = [this] {
            rec->stores.historyTicks.clear();
            rec->stores.historyTicks.append(makeTick(Day20240520 + 0.38, 18005, 3));
            host->historyTicksComplete(18000);
        };
        break;
    }
    QVERIFY(dlg);
    auto *grid = dlg->findChild<HistoryGrid *>();
    auto *button = dlg->findChild<QPushButton *>(QStringLiteral("queryButton"));
    QVERIFY(grid && button);
    button->click();
    QCOMPARE(rec->trading.size() + rec->quote.size(), 1);
    QCOMPARE(grid->text(row, column), QStringLiteral("查詢資料中..."));
    QTRY_COMPARE_WITH_TIMEOUT(grid->text(row, column), QStringLiteral("查詢逾時，請重試"), 2000);
    QCOMPARE(grid->cells()->cell(row, column).foreground, HistoryColours::Red);
    QVERIFY(button->isEnabled());
    if (auto *count = dlg->findChild<QLabel *>(QStringLiteral("totalCountLabel")))
        QCOMPARE(count->text(), QStringLiteral("0"));

    // The late reply is dropped.
    reply();
    QTest::qWait(20);
    QCOMPARE(grid->text(row, column), QStringLiteral("查詢逾時，請重試"));

    // A new query is answered as usual.
    button->click();
    QCOMPARE(rec->trading.size() + rec->quote.size(), 2);
    reply();
    QTRY_VERIFY(grid->text(row, column) != QStringLiteral("查詢資料中..."));
    QVERIFY(grid->text(row, column) != QStringLiteral("查詢逾時，請重試"));
    QVERIFY(!grid->text(1, 1).isEmpty());
    QTest::qWait(80); // no time-out after the answer
    QVERIFY(grid->text(row, column) != QStringLiteral("查詢逾時，請重試"));
}

// Default dates and quick ranges come from the server clock and the quotes' trading date, never
// from the computer's clock (fixed at 2024/05/22 09:05 here).
void TestHistoryDialogs::datesFollowTheMarket_data()
{
    QTest::addColumn<double>("serverNow");
    QTest::addColumn<double>("quoteTradingDate");
    QTest::addColumn<QString>("openDates"); // start..end shown when the window opens
    QTest::addColumn<QString>("button");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    const double may20 = Day20240520; // a Monday
    QTest::newRow("day session, 今日") << may20 + 0.4 << may20 << "2024/05/20..2024/05/20" << "todayButton"
                                    << QDate(2024, 5, 20) << QDate(2024, 5, 20);
    QTest::newRow("day session, 昨日") << may20 + 0.4 << may20 << "2024/05/20..2024/05/20" << "yesterdayButton"
                                    << QDate(2024, 5, 19) << QDate(2024, 5, 19);
    QTest::newRow("server a month before the computer, 本月")
        << Day20240520 - 30 + 0.4 << 0.0 << "2024/04/20..2024/04/20" << "thisMonthButton" << QDate(2024, 4, 1)
        << QDate(2024, 4, 30);
    QTest::newRow("no quotes yet, 本週") << may20 + 0.4 << 0.0 << "2024/05/20..2024/05/20" << "thisWeekButton"
                                    << QDate(2024, 5, 20) << QDate(2024, 5, 26);
    // Monday 18:00: the night session already trades for Tuesday.
    QTest::newRow("night session before midnight, 今日")
        << may20 + 0.75 << may20 + 1 << "2024/05/20..2024/05/21" << "todayButton" << QDate(2024, 5, 20)
        << QDate(2024, 5, 21);
    QTest::newRow("night session before midnight, 昨日")
        << may20 + 0.75 << may20 + 1 << "2024/05/20..2024/05/21" << "yesterdayButton" << QDate(2024, 5, 20)
        << QDate(2024, 5, 20);
    // Tuesday 01:30, the same night session.
    QTest::newRow("night session after midnight, 今日")
        << may20 + 1.0625 << may20 + 1 << "2024/05/21..2024/05/21" << "todayButton" << QDate(2024, 5, 21)
        << QDate(2024, 5, 21);
    // Friday 2024/05/24 20:00: the night session trades for Monday 2024/05/27.
    QTest::newRow("friday night, 上週") << may20 + 4 + 0.8333 << may20 + 7 << "2024/05/24..2024/05/27"
                                     << "lastWeekButton" << QDate(2024, 5, 20) << QDate(2024, 5, 26);
    // Quotes of a closed day behind the server's date: the server's date counts.
    QTest::newRow("stale quotes, 今日") << may20 + 2 + 0.4 << may20 << "2024/05/22..2024/05/22" << "todayButton"
                                     << QDate(2024, 5, 22) << QDate(2024, 5, 22);
}

void TestHistoryDialogs::datesFollowTheMarket()
{
    QFETCH(double, serverNow);
    QFETCH(double, quoteTradingDate);
    QFETCH(QString, openDates);
    QFETCH(QString, button);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    rec->serverNow = serverNow;
    rec->stores.quotes.clear();
    if (quoteTradingDate > 0) {
        rec->stores.quotes.append(makeQuoteRecord(QStringLiteral("TXF"), QStringLiteral("TXF1"), quoteTradingDate));
        rec->stores.quotes.append(makeQuoteRecord(QStringLiteral("EXF"), QStringLiteral("EXF1"), quoteTradingDate - 3));
    }
    host->openOperationLog();
    DateRangeBar *bar = host->logDialog()->queryBar();
    QCOMPARE(bar->findChild<MaskedDateEdit *>(QStringLiteral("startDateEdit"))->text() + QStringLiteral("..")
                 + bar->findChild<MaskedDateEdit *>(QStringLiteral("endDateEdit"))->text(),
             openDates);
    bar->findChild<QPushButton *>(button)->click();
    QVERIFY2(rec->boxes.isEmpty(), qPrintable(rec->boxes.join(QLatin1Char('|'))));
    QCOMPARE(rec->trading.size(), 1);
    const DateRangeQuery q = decodeDateRangeQuery(rec->trading.first());
    QCOMPARE(q.startDate, dayCountOfDate(start));
    QCOMPARE(q.endDate, dayCountOfDate(end));

    // The tick window opens on the server's time of day.
    host->openTickHistory();
    const QTime t = fromDayCount(serverNow).time();
    QCOMPARE(host->tickDialog()->findChild<QLineEdit *>(QStringLiteral("hourEdit"))->text(),
             QStringLiteral("%1").arg(t.hour(), 2, 10, QLatin1Char('0')));
    QCOMPARE(host->tickDialog()->findChild<QLineEdit *>(QStringLiteral("minuteEdit"))->text(),
             QStringLiteral("%1").arg(t.minute(), 2, 10, QLatin1Char('0')));
}

void TestHistoryDialogs::embeddedViewSharesReplies()
{
    QWidget tab;
    tab.setLayout(new QVBoxLayout);
    SettlementHistoryDialog *embedded = host->createEmbeddedSettlementView(&tab);
    QVERIFY(embedded);
    QVERIFY(embedded->findChild<QLabel *>(QStringLiteral("totalCountLabel"))->isHidden() || !embedded->findChild<QLabel *>(QStringLiteral("totalCountLabel"))->isVisibleTo(&tab));
    QCOMPARE(embedded->settlementGrid()->parentWidget()->parentWidget(), &tab);
    host->openSettlementHistory();
    rec->stores.settlements.append(makeSettlement(Day20240520, 1, 2, 3));
    host->settlementHistoryComplete();
    QCOMPARE(embedded->settlementGrid()->text(1, 1), QStringLiteral("2024/05/20"));
    QCOMPARE(host->settlementDialog()->settlementGrid()->text(1, 1), QStringLiteral("2024/05/20"));
    // A query from the tab sends the same request.
    embedded->queryBar()->findChild<QPushButton *>(QStringLiteral("todayButton"))->click();
    QCOMPARE(rec->trading.size(), 1);
    // The market's today, not the computer's 2024/05/22.
    QCOMPARE(decodeDateRangeQuery(rec->trading.first()).startDate, dayCountOfDate(QDate(2024, 5, 20)));
    host->clearSettlementViews();
    QVERIFY(embedded->settlementGrid()->text(1, 1).isEmpty());
    QCOMPARE(embedded->settlementGrid()->cells()->rows(), 3);
}

void TestHistoryDialogs::tickQuery()
{
    host->openTickHistory();
    TickHistoryDialog *t = host->tickDialog();
    QVERIFY(t->findChild<QPushButton *>(QStringLiteral("queryButton"))->isEnabled());
    QCOMPARE(t->findChild<QComboBox *>(QStringLiteral("productCombo"))->count(), 2); // products with a quote and a short name
    QCOMPARE(t->findChild<MaskedDateEdit *>(QStringLiteral("dateEdit"))->text(), QStringLiteral("2024/05/20"));
    QCOMPARE(t->findChild<QLineEdit *>(QStringLiteral("hourEdit"))->text(), QStringLiteral("09"));
    t->findChild<QComboBox *>(QStringLiteral("productCombo"))->setCurrentIndex(1);
    emit t->findChild<QComboBox *>(QStringLiteral("productCombo"))->activated(1);
    QCOMPARE(t->findChild<MaskedDateEdit *>(QStringLiteral("dateEdit"))->text(), QStringLiteral("2024/05/17"));
    t->findChild<QComboBox *>(QStringLiteral("productCombo"))->setCurrentIndex(0);
    emit t->findChild<QComboBox *>(QStringLiteral("productCombo"))->activated(0);
    t->findChild<QLineEdit *>(QStringLiteral("hourEdit"))->setText(QStringLiteral("9"));
    t->findChild<QLineEdit *>(QStringLiteral("minuteEdit"))->setText(QStringLiteral("5"));
    t->findChild<QPushButton *>(QStringLiteral("queryButton"))->click();
    QVERIFY(rec->boxes.isEmpty());
    QCOMPARE(t->findChild<QLineEdit *>(QStringLiteral("hourEdit"))->text(), QStringLiteral("09"));
    QCOMPARE(t->findChild<QLineEdit *>(QStringLiteral("minuteEdit"))->text(), QStringLiteral("05"));
    QVERIFY(!t->findChild<QPushButton *>(QStringLiteral("queryButton"))->isEnabled());
    QCOMPARE(t->findChild<HistoryGrid *>(QStringLiteral("tickGrid"))->text(1, 0), QStringLiteral("查詢資料中..."));
    QCOMPARE(rec->quote.size(), 1);
    QCOMPARE(rec->quote.first().size(), 56);
    const ProductQuery q = decodeProductQuery(rec->quote.first());
    QCOMPARE(q.word, QStringLiteral("GETHSTKTICK"));
    QCOMPARE(q.productId, QStringLiteral("TXF1"));
    QCOMPARE(q.date, Day20240520);
    QCOMPARE(q.timeOfDay, (9 * 60 + 5) / 1440.0);

    rec->stores.historyTicks.append(makeTick(Day20240520 + 0.38, 18005, 3));
    host->historyTicksComplete(18000);
    // The rebuild waits for the event loop.
    QCOMPARE(t->findChild<HistoryGrid *>(QStringLiteral("tickGrid"))->text(1, 0), QStringLiteral("查詢資料中..."));
    QTRY_COMPARE(t->findChild<HistoryGrid *>(QStringLiteral("tickGrid"))->text(1, 1), QStringLiteral("18005"));
    QVERIFY(t->findChild<QPushButton *>(QStringLiteral("queryButton"))->isEnabled());
    QCOMPARE(t->referencePrice(), 18000);

    // The same menu item brings the open window forward instead of a second one.
    host->openTickHistory();
    QCOMPARE(host->tickDialog(), t);
}

void TestHistoryDialogs::tickQueryRefusals()
{
    host->openTickHistory();
    TickHistoryDialog *t = host->tickDialog();
    t->findChild<MaskedDateEdit *>(QStringLiteral("dateEdit"))->setText(QStringLiteral("2024/05/12"));
    QVERIFY(!t->query());
    t->findChild<MaskedDateEdit *>(QStringLiteral("dateEdit"))->setText(QStringLiteral("2024/05/13"));
    t->findChild<QLineEdit *>(QStringLiteral("hourEdit"))->setText(QStringLiteral("24"));
    QVERIFY(!t->query());
    t->findChild<QLineEdit *>(QStringLiteral("hourEdit"))->setText(QStringLiteral("10"));
    t->findChild<MaskedDateEdit *>(QStringLiteral("dateEdit"))->setText(QStringLiteral("2024/05"));
    QVERIFY(!t->query());
    QCOMPARE(t->findChild<MaskedDateEdit *>(QStringLiteral("dateEdit"))->text(), QStringLiteral("2024/05/20"));
    QCOMPARE(rec->boxes, (QStringList{QStringLiteral("只允許查詢7日內資料!"), QStringLiteral("時間輸入錯誤…時間為24小時。"),
                                      QStringLiteral("日期輸入錯誤!")}));
    QVERIFY(rec->quote.isEmpty());
    // Emptying the hour field puts the current hour back.
    t->findChild<QLineEdit *>(QStringLiteral("hourEdit"))->clear();
    emit t->findChild<QLineEdit *>(QStringLiteral("hourEdit"))->editingFinished();
    QCOMPARE(t->findChild<QLineEdit *>(QStringLiteral("hourEdit"))->text(), QStringLiteral("09"));
}

void TestHistoryDialogs::topUps()
{
    host->openTopUps();
    TopUpHistoryDialog *r = host->topUpDialog();
    r->queryBar()->findChild<QPushButton *>(QStringLiteral("yesterdayButton"))->click();
    QCOMPARE(rec->trading.size(), 1);
    const DateRangeQuery q = decodeDateRangeQuery(rec->trading.first());
    QCOMPARE(q.word, QStringLiteral("GETRECHARGE"));
    // The day before the market's 2024/05/20, not before the computer's 2024/05/22.
    QCOMPARE(q.startDate, dayCountOfDate(QDate(2024, 5, 19)));
    QCOMPARE(q.endDate, dayCountOfDate(QDate(2024, 5, 19)));
    QCOMPARE(r->findChild<HistoryGrid *>(QStringLiteral("topUpGrid"))->text(1, 1), QStringLiteral("查詢資料中..."));
    rec->stores.topUps.append(makeTopUp(5, 1, 2000, Day20240520));
    host->topUpsComplete();
    QTRY_COMPARE(r->findChild<QLabel *>(QStringLiteral("totalCountLabel"))->text(), QStringLiteral("1"));
    QCOMPARE(r->findChild<HistoryGrid *>(QStringLiteral("topUpGrid"))->text(1, 2), QStringLiteral("[可用額度] 儲值"));
    // A log reply while only the top-up dialog is open is kept in its store, not shown.
    rec->stores.operationLog.append(makeLog(1, QStringLiteral("x"), QStringLiteral("1.2.3.4"), Day20240520));
    host->operationLogComplete();
    QVERIFY(!host->logDialog());
    // Esc closes and releases the dialog; a later reply goes nowhere.
    QPointer<TopUpHistoryDialog> guard(r);
    QTest::keyClick(r, Qt::Key_Escape);
    QTRY_VERIFY(guard.isNull());
    QVERIFY(!host->topUpDialog());
    host->topUpsComplete();
}

void TestHistoryDialogs::operationLogPaging()
{
    host->openOperationLog();
    OperationLogDialog *l = host->logDialog();
    QCOMPARE(l->findChild<QLabel *>(QStringLiteral("pageCountLabel"))->text(), QStringLiteral("0 / 0"));
    QVERIFY(!l->findChild<QPushButton *>(QStringLiteral("nextPageButton"))->isEnabled());
    l->queryBar()->findChild<QPushButton *>(QStringLiteral("thisWeekButton"))->click();
    const DateRangeQuery q = decodeDateRangeQuery(rec->trading.first());
    QCOMPARE(q.word, QStringLiteral("GETUSRLOGVIEW"));
    QCOMPARE(q.startDate, dayCountOfDate(QDate(2024, 5, 20)));
    QCOMPARE(q.endDate, dayCountOfDate(QDate(2024, 5, 26)));
    for (int i = 1; i <= 61; ++i)
        rec->stores.operationLog.append(makeLog(i, QStringLiteral("下單"), QStringLiteral("10.1.1.1"), Day20240520));
    host->operationLogComplete();
    QCOMPARE(l->findChild<QLabel *>(QStringLiteral("totalCountLabel"))->text(), QStringLiteral("61")); // at once
    QTRY_COMPARE(l->findChild<QLabel *>(QStringLiteral("pageCountLabel"))->text(), QStringLiteral("1 / 3"));
    QVERIFY(l->findChild<QPushButton *>(QStringLiteral("nextPageButton"))->isEnabled());
    QCOMPARE(l->findChild<HistoryGrid *>(QStringLiteral("logGrid"))->selectedRow(), 1);
    l->findChild<QPushButton *>(QStringLiteral("previousPageButton"))->click();
    QCOMPARE(l->currentPage(), 1);
    l->findChild<QPushButton *>(QStringLiteral("nextPageButton"))->click();
    QCOMPARE(l->findChild<QLabel *>(QStringLiteral("pageCountLabel"))->text(), QStringLiteral("2 / 3"));
    QCOMPARE(l->findChild<HistoryGrid *>(QStringLiteral("logGrid"))->text(1, 0), QStringLiteral("31"));
    l->findChild<QPushButton *>(QStringLiteral("lastPageButton"))->click();
    QCOMPARE(l->findChild<QLabel *>(QStringLiteral("pageCountLabel"))->text(), QStringLiteral("3 / 3"));
    QCOMPARE(l->findChild<HistoryGrid *>(QStringLiteral("logGrid"))->text(1, 0), QStringLiteral("61"));
    QVERIFY(l->findChild<HistoryGrid *>(QStringLiteral("logGrid"))->text(2, 0).isEmpty());
    l->findChild<QPushButton *>(QStringLiteral("nextPageButton"))->click();
    QCOMPARE(l->currentPage(), 3);
    l->findChild<QPushButton *>(QStringLiteral("firstPageButton"))->click();
    QCOMPARE(l->findChild<HistoryGrid *>(QStringLiteral("logGrid"))->text(30, 0), QStringLiteral("30"));
}

void TestHistoryDialogs::operationLogEmpty()
{
    host->openOperationLog();
    OperationLogDialog *l = host->logDialog();
    l->queryBar()->findChild<QPushButton *>(QStringLiteral("queryButton"))->click();
    host->operationLogComplete();
    QCOMPARE(l->findChild<QLabel *>(QStringLiteral("totalCountLabel"))->text(), QStringLiteral("0"));
    QTRY_COMPARE(l->findChild<HistoryGrid *>(QStringLiteral("logGrid"))->text(1, 1), QStringLiteral("無資料"));
    QCOMPARE(l->findChild<QLabel *>(QStringLiteral("pageCountLabel"))->text(), QStringLiteral("0 / 0"));
    QVERIFY(!l->findChild<QPushButton *>(QStringLiteral("firstPageButton"))->isEnabled());
}

// A column click reorders the settlement rows; "明細" of a moved row still asks for its own day,
// and the totals row stays at the bottom.
void TestHistoryDialogs::settlementSortKeepsEachRowsDetails()
{
    host->openSettlementHistory();
    SettlementHistoryDialog *view = host->settlementDialog();
    rec->stores.settlements.append(makeSettlement(Day20240520 - 2, 0, 300, 0));
    rec->stores.settlements.append(makeSettlement(Day20240520 - 1, 0, -50, 0));
    rec->stores.settlements.append(makeSettlement(Day20240520, 0, 1200, 0));
    host->settlementHistoryComplete();
    HistoryGrid *g = view->settlementGrid();
    const auto column = [g](int c) {
        QStringList out;
        for (int r = 1; r < g->cells()->rows(); ++r)
            out << g->text(r, c);
        return out;
    };
    emit g->horizontalHeader()->sectionClicked(5); // "今日損益"
    QCOMPARE(column(5), (QStringList{"-50", "300", "1200", "1450"}));
    QCOMPARE(column(1).first(), QStringLiteral("2024/05/19"));
    emit g->horizontalHeader()->sectionClicked(5);
    QCOMPARE(column(5), (QStringList{"1200", "300", "-50", "1450"}));

    emit g->buttonClicked(3, 0); // now the row of 2024/05/19
    QCOMPARE(rec->trading.size(), 1);
    QCOMPARE(decodeDateRangeQuery(rec->trading.first()).startDate, Day20240520 - 1);
    QCOMPARE(g->selectedRow(), 3);

    // A new reply is sorted the same way.
    rec->stores.settlements.append(makeSettlement(Day20240520 + 1, 0, 5000, 0));
    host->settlementHistoryComplete();
    QCOMPARE(column(5), (QStringList{"5000", "1200", "300", "-50", "6450"}));
    emit g->buttonClicked(1, 0);
    QCOMPARE(decodeDateRangeQuery(rec->trading.last()).startDate, Day20240520 + 1);
}

// 5,000 log records: a page can be typed in and the page size chosen; the first record shown
// stays on screen when the size changes.
void TestHistoryDialogs::operationLogPageSizeAndJump_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<int>("jumpTo");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("firstNumber");
    QTest::addColumn<int>("rows");
    QTest::newRow("30 a page, page 100") << 5000 << 30 << 100 << "100 / 167" << "2971" << 30;
    QTest::newRow("30 a page, last page") << 5000 << 30 << 167 << "167 / 167" << "4981" << 20;
    QTest::newRow("200 a page, last page") << 5000 << 200 << 25 << "25 / 25" << "4801" << 200;
    QTest::newRow("beyond the last page") << 61 << 50 << 9 << "2 / 2" << "51" << 11;
    QTest::newRow("one page") << 12 << 100 << 1 << "1 / 1" << "1" << 12;
}

void TestHistoryDialogs::operationLogPageSizeAndJump()
{
    QFETCH(int, records);
    QFETCH(int, pageSize);
    QFETCH(int, jumpTo);
    QFETCH(QString, label);
    QFETCH(QString, firstNumber);
    QFETCH(int, rows);
    host->openOperationLog();
    OperationLogDialog *l = host->logDialog();
    l->queryBar()->findChild<QPushButton *>(QStringLiteral("queryButton"))->click();
    for (int i = 1; i <= records; ++i)
        rec->stores.operationLog.append(makeLog(i, QStringLiteral("下單"), QStringLiteral("10.1.1.1"), Day20240520));
    host->operationLogComplete();
    auto *pageLabel = l->findChild<QLabel *>(QStringLiteral("pageCountLabel"));
    QTRY_VERIFY(pageLabel->text().startsWith(QStringLiteral("1 / ")));
    auto *sizes = l->findChild<QComboBox *>(QStringLiteral("pageSizeCombo"));
    const int index = sizes->findData(pageSize);
    QVERIFY(index >= 0);
    sizes->setCurrentIndex(index);
    emit sizes->activated(index);
    QCOMPARE(l->pageSize(), pageSize);
    auto *jump = l->findChild<QSpinBox *>(QStringLiteral("pageJumpBox"));
    jump->setValue(jumpTo);
    l->findChild<QPushButton *>(QStringLiteral("jumpButton"))->click();
    QCOMPARE(pageLabel->text(), label);
    HistoryGrid *g = l->findChild<HistoryGrid *>(QStringLiteral("logGrid"));
    QCOMPARE(g->cells()->rows(), pageSize + 1);
    QCOMPARE(g->text(1, 0), firstNumber);
    int filled = 0;
    for (int r = 1; r < g->cells()->rows(); ++r)
        filled += g->text(r, 0).isEmpty() ? 0 : 1;
    QCOMPARE(filled, rows);

    // Back to 30 a page: the page that holds the first record shown.
    const int first = firstNumber.toInt() - 1;
    sizes->setCurrentIndex(0);
    emit sizes->activated(0);
    QCOMPARE(l->currentPage(), first / 30 + 1);
    QCOMPARE(g->text(1, 0).toInt(), (first / 30) * 30 + 1);
}

// A column click sorts every record of the reply, not only the page; the export holds them all.
void TestHistoryDialogs::operationLogSortsAndExportsEveryRecord_data()
{
    QTest::addColumn<int>("encoding");
    QTest::newRow("Big5") << int(CsvEncoding::Big5);
    QTest::newRow("UTF-8") << int(CsvEncoding::Utf8);
}

void TestHistoryDialogs::operationLogSortsAndExportsEveryRecord()
{
    QFETCH(int, encoding);
    host->openOperationLog();
    OperationLogDialog *l = host->logDialog();
    l->queryBar()->findChild<QPushButton *>(QStringLiteral("queryButton"))->click();
    for (int i = 1; i <= 61; ++i)
        rec->stores.operationLog.append(makeLog(i, i % 2 ? QStringLiteral("下單") : QStringLiteral("登入, 成功"),
                                                QStringLiteral("10.1.1.%1").arg(i), Day20240520 + i / 1440.0));
    host->operationLogComplete();
    QTRY_COMPARE(l->findChild<QLabel *>(QStringLiteral("pageCountLabel"))->text(), QStringLiteral("1 / 3"));
    HistoryGrid *g = l->findChild<HistoryGrid *>(QStringLiteral("logGrid"));
    emit g->horizontalHeader()->sectionClicked(2); // "時間", ascending
    emit g->horizontalHeader()->sectionClicked(2); // descending
    QCOMPARE(l->currentPage(), 1);
    QCOMPARE(g->text(1, 0), QStringLiteral("61"));
    QCOMPARE(g->text(30, 0), QStringLiteral("32"));
    l->findChild<QPushButton *>(QStringLiteral("lastPageButton"))->click();
    QCOMPARE(g->text(1, 0), QStringLiteral("1"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    QVERIFY(g->exportCsv(path, CsvEncoding(encoding)));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const QString text = encoding == int(CsvEncoding::Utf8) ? QString::fromUtf8(bytes.mid(3)) : Big5::decode(bytes);
    QCOMPARE(bytes.startsWith("\xEF\xBB\xBF"), encoding == int(CsvEncoding::Utf8));
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 62);
    QCOMPARE(lines[0], QStringLiteral("NO.,操作內容,時間,來源 IP"));
    QVERIFY2(lines[1].startsWith(QStringLiteral("61,下單,2024/05/20 01:01:00,10.1.1.61")), qPrintable(lines[1]));
    QVERIFY2(lines[2].startsWith(QStringLiteral("60,\"登入, 成功\",")), qPrintable(lines[2]));
    QVERIFY(lines[61].startsWith(QStringLiteral("1,")));
}

// The date pop-up speaks Traditional Chinese like the rest of the program, and a day picked in
// it lands in the field.
void TestHistoryDialogs::calendarSpeaksTraditionalChinese()
{
    host->openTopUps();
    auto *start = host->topUpDialog()->queryBar()->findChild<MaskedDateEdit *>(QStringLiteral("startDateEdit"));
    QLocale seen(QLocale::C);
    QDate shown;
    QTimer::singleShot(0, this, [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *menu = qobject_cast<QMenu *>(top);
            auto *cal = menu ? menu->findChild<QCalendarWidget *>() : nullptr;
            if (!cal)
                continue;
            seen = cal->locale();
            shown = cal->selectedDate();
            emit cal->clicked(QDate(2024, 5, 3));
            return;
        }
    });
    start->findChild<QToolButton *>(QStringLiteral("calendarButton"))->click();
    QCOMPARE(seen.language(), QLocale::Chinese);
    QCOMPARE(seen.territory(), QLocale::Taiwan);
    QCOMPARE(seen.script(), QLocale::TraditionalChineseScript);
    QCOMPARE(shown, QDate(2024, 5, 20)); // the field's date, the market's today
    QCOMPARE(start->text(), QStringLiteral("2024/05/03"));
}

QTEST_MAIN(TestHistoryDialogs)
#include "tst_historydialogs.moc"
