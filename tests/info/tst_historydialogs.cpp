#include "info/daterangebar.h"
#include "info/historygrid.h"
#include "info/infohistoryhost.h"
#include "info/tickhistorydialog.h"
#include "info/settlementdetailsdialog.h"
#include "info/settlementhistorydialog.h"
#include "info/topuphistorydialog.h"
#include "info/operationlogdialog.h"
#include "infohistfixture.h"
#include "protocol/messages.h"
#include "protocol/packet.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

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
    void detailsWindowClosesOnceTradingIsDown();
    void embeddedViewSharesReplies();
    void tickQuery();
    void tickQueryRefusals();
    void topUps();
    void operationLogPaging();
    void operationLogEmpty();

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
    host->settlementDialog()->queryBar()->ViewBtn->click();
    host->topUpDialog()->queryBar()->TodayBtn->click();
    host->logDialog()->queryBar()->ThisMonth->click();
    QVERIFY(!host->tickDialog()->ViewBtn->isEnabled());
    QVERIFY(!host->tickDialog()->query());
    QCOMPARE(rec->boxes, QStringList(4, QStringLiteral("尚未登入!!")));
    QVERIFY(rec->trading.isEmpty());
    QVERIFY(rec->quote.isEmpty());
}

void TestHistoryDialogs::lengthErrorResetsToServerDate()
{
    host->openTopUps();
    DateRangeBar *bar = host->topUpDialog()->queryBar();
    bar->SDateEdt->setText(QStringLiteral("2024/01/01"));
    bar->EDateEdt->setText(QStringLiteral("2024/0"));
    bar->ViewBtn->click();
    QCOMPARE(rec->boxes, QStringList{QStringLiteral("終止日期輸入錯誤!")});
    QCOMPARE(bar->EDateEdt->text(), QStringLiteral("2024/05/20"));
    QCOMPARE(bar->SDateEdt->text(), QStringLiteral("2024/01/01"));
    QVERIFY(rec->trading.isEmpty());
}

void TestHistoryDialogs::settlementQueryAndReply()
{
    host->openSettlementHistory();
    SettlementHistoryDialog *view = host->settlementDialog();
    DateRangeBar *bar = view->queryBar();
    QCOMPARE(bar->SDateEdt->text(), QStringLiteral("2024/05/20")); // server date on show
    bar->SDateEdt->setText(QStringLiteral("2024/05/01"));
    bar->ViewBtn->click();
    QVERIFY(rec->boxes.isEmpty());
    QCOMPARE(rec->trading.size(), 1);
    const QByteArray p = rec->trading.first();
    QCOMPARE(p.size(), 45);
    QVERIFY(checkPacket(p.constData(), int(p.size())));
    const DateRangeQuery q = decodeDateRangeQuery(p);
    QCOMPARE(q.word, QStringLiteral("HSETTLEMENTVIEW"));
    QCOMPARE(q.startDate, Day20240520 - 19);
    QCOMPARE(q.endDate, Day20240520);
    QCOMPARE(view->HTxProfidGrid->text(1, 1), QStringLiteral("查詢資料中..."));

    rec->stores.settlements.append(makeSettlement(Day20240520 - 1, 1000, 100, 1100));
    rec->stores.settlements.append(makeSettlement(Day20240520, 1100, -50, 1050));
    host->settlementHistoryComplete();
    QCOMPARE(view->lTotalCount->text(), QStringLiteral("2"));
    QCOMPARE(view->HTxProfidGrid->text(3, 5), QStringLiteral("50"));
}

void TestHistoryDialogs::detailsWindow()
{
    host->openSettlementHistory();
    SettlementHistoryDialog *view = host->settlementDialog();
    rec->stores.settlements.append(makeSettlement(Day20240520, -300, -200, 4500, 700));
    host->settlementHistoryComplete();
    emit view->HTxProfidGrid->buttonClicked(1, 0);
    QCOMPARE(view->HTxProfidGrid->selectedRow(), 1);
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
    QCOMPARE(d->lyquota->text(), QStringLiteral("-300"));
    QCOMPARE(d->lTxbalance_quota->text(), QStringLiteral("4500"));
    QCOMPARE(d->lholdquota->text(), QStringLiteral("700"));
    QVERIFY(d->lyquota->styleSheet().contains(QStringLiteral("#00ff00")));
    QVERIFY(d->lTxbalance_quota->styleSheet().contains(QStringLiteral("#ff0000")));
    QCOMPARE(d->tabs->currentIndex(), 3);
    QCOMPARE(d->SelAllTxSTKName->count(), 3);
    QCOMPARE(d->SelAllTxSTKName->itemText(0), QStringLiteral("所有單"));
    QCOMPARE(d->SelCloseTxSTKName->itemText(2), QStringLiteral("電子"));

    // Not closable before the position reply.
    d->CloseBtn->click();
    QTest::keyClick(d, Qt::Key_Escape);
    QVERIFY(d->isVisible());

    OrderSpec o;
    o.number = 77;
    rec->stores.historyOrders.append(makeHistoryOrder(o));
    o.number = 78;
    o.classCode = QStringLiteral("EXF");
    rec->stores.historyOrders.append(makeHistoryOrder(o));
    host->historyOrdersComplete();
    QCOMPARE(d->PositionGrid->text(1, 0), QStringLiteral("77"));
    QCOMPARE(d->PositionGrid->text(2, 0), QStringLiteral("78"));
    QVERIFY(!d->closeAllowed());

    // Choosing "電子" filters the order tab to class EXF.
    d->SelAllTxSTKName->setCurrentIndex(2);
    emit d->SelAllTxSTKName->activated(2);
    QCOMPARE(d->filterOf(0), QStringLiteral("EXF"));
    QCOMPARE(d->PositionGrid->cells()->rows(), 2);
    QCOMPARE(d->PositionGrid->text(1, 0), QStringLiteral("78"));
    emit d->SelAllTxSTKName->activated(0);
    QCOMPARE(d->filterOf(0), QString());
    QCOMPARE(d->PositionGrid->cells()->rows(), 3);

    PositionSpec p;
    p.points = 12;
    rec->stores.historyTrades.append(makePosition(p));
    host->historyTradesComplete();
    QVERIFY(d->closeAllowed());
    QCOMPARE(d->ClosePositionGrid->text(1, 8), QStringLiteral("▲12"));
    QCOMPARE(d->TxProfitGrid->text(1, 0), QStringLiteral("台指 05"));
    d->CloseBtn->click();
    QTRY_VERIFY(d.isNull());
    QVERIFY(!host->detailsDialog());
}

// Without the trading channel the position reply can never come, so the window must not trap the user.
void TestHistoryDialogs::detailsWindowClosesOnceTradingIsDown()
{
    host->openSettlementHistory();
    SettlementHistoryDialog *view = host->settlementDialog();
    rec->stores.settlements.append(makeSettlement(Day20240520, -300, -200, 4500, 700));
    host->settlementHistoryComplete();
    emit view->HTxProfidGrid->buttonClicked(1, 0);
    QPointer<SettlementDetailsDialog> d = host->detailsDialog();
    QVERIFY(d);
    d->CloseBtn->click();
    QVERIFY(d->isVisible());

    rec->tradingUp = false;
    QVERIFY(d->closeAllowed());
    d->CloseBtn->click();
    QTRY_VERIFY(d.isNull());
}

void TestHistoryDialogs::embeddedViewSharesReplies()
{
    QWidget tab;
    tab.setLayout(new QVBoxLayout);
    SettlementHistoryDialog *embedded = host->createEmbeddedSettlementView(&tab);
    QVERIFY(embedded);
    QVERIFY(embedded->lTotalCount->isHidden() || !embedded->lTotalCount->isVisibleTo(&tab));
    QCOMPARE(embedded->HTxProfidGrid->parentWidget()->parentWidget(), &tab);
    host->openSettlementHistory();
    rec->stores.settlements.append(makeSettlement(Day20240520, 1, 2, 3));
    host->settlementHistoryComplete();
    QCOMPARE(embedded->HTxProfidGrid->text(1, 1), QStringLiteral("2024/05/20"));
    QCOMPARE(host->settlementDialog()->HTxProfidGrid->text(1, 1), QStringLiteral("2024/05/20"));
    // A query from the tab sends the same request.
    embedded->queryBar()->TodayBtn->click();
    QCOMPARE(rec->trading.size(), 1);
    QCOMPARE(decodeDateRangeQuery(rec->trading.first()).startDate, dayCountOfDate(QDate(2024, 5, 22)));
    host->clearSettlementViews();
    QVERIFY(embedded->HTxProfidGrid->text(1, 1).isEmpty());
    QCOMPARE(embedded->HTxProfidGrid->cells()->rows(), 3);
}

void TestHistoryDialogs::tickQuery()
{
    host->openTickHistory();
    TickHistoryDialog *t = host->tickDialog();
    QVERIFY(t->ViewBtn->isEnabled());
    QCOMPARE(t->ProductListCob->count(), 2); // products with a quote and a short name
    QCOMPARE(t->DateEdt->text(), QStringLiteral("2024/05/20"));
    QCOMPARE(t->HHEdt->text(), QStringLiteral("09"));
    t->ProductListCob->setCurrentIndex(1);
    emit t->ProductListCob->activated(1);
    QCOMPARE(t->DateEdt->text(), QStringLiteral("2024/05/17"));
    t->ProductListCob->setCurrentIndex(0);
    emit t->ProductListCob->activated(0);
    t->HHEdt->setText(QStringLiteral("9"));
    t->MMEdt->setText(QStringLiteral("5"));
    t->ViewBtn->click();
    QVERIFY(rec->boxes.isEmpty());
    QCOMPARE(t->HHEdt->text(), QStringLiteral("09"));
    QCOMPARE(t->MMEdt->text(), QStringLiteral("05"));
    QVERIFY(!t->ViewBtn->isEnabled());
    QCOMPARE(t->StkProdTickGrid->text(1, 0), QStringLiteral("查詢資料中..."));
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
    QCOMPARE(t->StkProdTickGrid->text(1, 0), QStringLiteral("查詢資料中..."));
    QTRY_COMPARE(t->StkProdTickGrid->text(1, 1), QStringLiteral("18005"));
    QVERIFY(t->ViewBtn->isEnabled());
    QCOMPARE(t->referencePrice(), 18000);

    // The same menu item brings the open window forward instead of a second one.
    host->openTickHistory();
    QCOMPARE(host->tickDialog(), t);
}

void TestHistoryDialogs::tickQueryRefusals()
{
    host->openTickHistory();
    TickHistoryDialog *t = host->tickDialog();
    t->DateEdt->setText(QStringLiteral("2024/05/12"));
    QVERIFY(!t->query());
    t->DateEdt->setText(QStringLiteral("2024/05/13"));
    t->HHEdt->setText(QStringLiteral("24"));
    QVERIFY(!t->query());
    t->HHEdt->setText(QStringLiteral("10"));
    t->DateEdt->setText(QStringLiteral("2024/05"));
    QVERIFY(!t->query());
    QCOMPARE(t->DateEdt->text(), QStringLiteral("2024/05/20"));
    QCOMPARE(rec->boxes, (QStringList{QStringLiteral("只允許查詢7日內資料!"), QStringLiteral("時間輸入錯誤…時間為24小時。"),
                                      QStringLiteral("日期輸入錯誤!")}));
    QVERIFY(rec->quote.isEmpty());
    // Emptying the hour field puts the current hour back.
    t->HHEdt->clear();
    emit t->HHEdt->editingFinished();
    QCOMPARE(t->HHEdt->text(), QStringLiteral("09"));
}

void TestHistoryDialogs::topUps()
{
    host->openTopUps();
    TopUpHistoryDialog *r = host->topUpDialog();
    r->queryBar()->YesterdayBtn->click();
    QCOMPARE(rec->trading.size(), 1);
    const DateRangeQuery q = decodeDateRangeQuery(rec->trading.first());
    QCOMPARE(q.word, QStringLiteral("GETRECHARGE"));
    QCOMPARE(q.startDate, dayCountOfDate(QDate(2024, 5, 21)));
    QCOMPARE(q.endDate, dayCountOfDate(QDate(2024, 5, 21)));
    QCOMPARE(r->RechargeGrid->text(1, 1), QStringLiteral("查詢資料中..."));
    rec->stores.topUps.append(makeTopUp(5, 1, 2000, Day20240520));
    host->topUpsComplete();
    QTRY_COMPARE(r->lTotalCount->text(), QStringLiteral("1"));
    QCOMPARE(r->RechargeGrid->text(1, 2), QStringLiteral("[可用額度] 儲值"));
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
    QCOMPARE(l->lPageCount->text(), QStringLiteral("0 / 0"));
    QVERIFY(!l->NextBtn->isEnabled());
    l->queryBar()->ThisWeekBtn->click();
    const DateRangeQuery q = decodeDateRangeQuery(rec->trading.first());
    QCOMPARE(q.word, QStringLiteral("GETUSRLOGVIEW"));
    QCOMPARE(q.startDate, dayCountOfDate(QDate(2024, 5, 20)));
    QCOMPARE(q.endDate, dayCountOfDate(QDate(2024, 5, 26)));
    for (int i = 1; i <= 61; ++i)
        rec->stores.operationLog.append(makeLog(i, QStringLiteral("下單"), QStringLiteral("10.1.1.1"), Day20240520));
    host->operationLogComplete();
    QCOMPARE(l->lTotalCount->text(), QStringLiteral("61")); // at once
    QTRY_COMPARE(l->lPageCount->text(), QStringLiteral("1 / 3"));
    QVERIFY(l->NextBtn->isEnabled());
    QCOMPARE(l->UserLogGrid->selectedRow(), 1);
    l->PreviBtn->click();
    QCOMPARE(l->currentPage(), 1);
    l->NextBtn->click();
    QCOMPARE(l->lPageCount->text(), QStringLiteral("2 / 3"));
    QCOMPARE(l->UserLogGrid->text(1, 0), QStringLiteral("31"));
    l->LastBtn->click();
    QCOMPARE(l->lPageCount->text(), QStringLiteral("3 / 3"));
    QCOMPARE(l->UserLogGrid->text(1, 0), QStringLiteral("61"));
    QVERIFY(l->UserLogGrid->text(2, 0).isEmpty());
    l->NextBtn->click();
    QCOMPARE(l->currentPage(), 3);
    l->FirstBtn->click();
    QCOMPARE(l->UserLogGrid->text(30, 0), QStringLiteral("30"));
}

void TestHistoryDialogs::operationLogEmpty()
{
    host->openOperationLog();
    OperationLogDialog *l = host->logDialog();
    l->queryBar()->ViewBtn->click();
    host->operationLogComplete();
    QCOMPARE(l->lTotalCount->text(), QStringLiteral("0"));
    QTRY_COMPARE(l->UserLogGrid->text(1, 1), QStringLiteral("無資料"));
    QCOMPARE(l->lPageCount->text(), QStringLiteral("0 / 0"));
    QVERIFY(!l->FirstBtn->isEnabled());
}

QTEST_MAIN(TestHistoryDialogs)
#include "tst_historydialogs.moc"
