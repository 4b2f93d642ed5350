#include "tradingfixture.h"

#include "trading/digitedit.h"
#include "trading/orderchecks.h"
#include "trading/orderentry.h"
#include "session/inifile.h"

#include <QTemporaryDir>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QSignalSpy>
#include <QtTest>

class TestOrderEntry : public QObject
{
    Q_OBJECT
private slots:
    void checkOrder_data();
    void checkOrder();
    void quickLimitOrderIsSent();
    void latchBlocksSecondClick();
    void refusedOrderRearms();
    void limitOutsideRangeMovesField();
    void stopBelowMinimumRaisesField();
    void stopAboveMaximumNeverSent();
    void speedOrderIgnoresGeneralBar();
    void cancelledConfirmationSendsNothing();
    void noClassParametersRefuseLimit();
    void hiddenClosingPriceNeedsAnotherKind();
    void insufficientBalanceUsesSystemBox();
    void closeAll();
    void closeAllButtonCaption();
    void exclusiveKindBoxes();
    void quantityButtons();
    void arrangementsMoveControls();
    void productBoxAndLock();
    void setupFollowsClass();

private:
    struct Bar
    {
        TradingFixture fx;
        TradingContext ctx;
        OrderEntry *entry = nullptr;
        QList<OrderRequest> confirmed;
        bool answer = true;
        Bar()
        {
            fx.wire(ctx);
            entry = new OrderEntry(&ctx);
            entry->confirmOrder = [this](const OrderRequest &o) {
                confirmed << o;
                return answer;
            };
            entry->confirmCloseAll = [this](const QList<OrderRequest> &l) {
                confirmed << l;
                return answer;
            };
            entry->fillProductBox();
            entry->setLatch(true);
        }
        ~Bar() { delete entry; }
        void choose(const char *id)
        {
            entry->productChosen(entry->ProductListCob->findData(QString::fromLatin1(id)));
        }
    };
};

// Each row breaks its own check and every later one: the earliest check must win.
void TestOrderEntry::checkOrder_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("systemBox");
    QTest::newRow("1 not connected") << 1 << QStringLiteral("尚未連線!!") << false;
    QTest::newRow("2 nothing selected") << 2 << QStringLiteral("請選擇商品!!") << false;
    QTest::newRow("3 empty box text") << 3 << QStringLiteral("請選擇商品!!") << false;
    QTest::newRow("4 no kind") << 4 << kindMissingText() << false;
    QTest::newRow("5 account disabled") << 5 << QStringLiteral("帳號已停用，請洽詢客服人員!!") << false;
    QTest::newRow("6 not accepting") << 6 << QStringLiteral("[台指 01] 暫停收單!!") << false;
    QTest::newRow("7 market closed") << 7 << QStringLiteral("[台指 01] 暫停收單!!") << false;
    QTest::newRow("8 no new positions") << 8 << QStringLiteral("[台指 01] 已達禁新條件!!") << false;
    QTest::newRow("9 balance") << 9 << QStringLiteral("餘額不足，請洽詢客服人員!!") << true;
    QTest::newRow("10 stop profit minimum") << 10 << QStringLiteral("停利不可小於 5 點") << false;
    QTest::newRow("11 stop loss minimum") << 11 << QStringLiteral("停損不可小於 5 點") << false;
    QTest::newRow("12 limit range") << 12 << QStringLiteral("限價超出範圍「9300 ~ 10700」") << false;
}

void TestOrderEntry::checkOrder()
{
    QFETCH(int, step);
    QFETCH(QString, text);
    QFETCH(bool, systemBox);
    OrderCheckInput in;
    in.connected = step > 1;
    in.itemSelected = step > 2;
    in.boxText = step > 3 ? QStringLiteral("台指 01") : QStringLiteral("  ");
    in.limitTicked = step > 4;
    in.memberStatus = step > 5 ? 1 : 255;
    in.inMaster = true;
    in.tradableFlag = 1;
    in.acceptingFlag = step > 6 ? 1 : 0;
    in.hasQuote = true;
    in.marketState = step > 7 ? 0 : 1;
    in.noNewFlag = step > 8 ? 0 : 1;
    in.insufficientBalance = step <= 9;
    in.minWin = 5;
    in.minLose = 5;
    in.winPoints = step > 10 ? 0 : 3;
    in.losePoints = step > 11 ? 0 : 3;
    in.limitRange = limitRangeFromBands(10700, 10300, 9300, 9700);
    in.limitPrice = step > 12 ? 10000 : 10800;
    const OrderCheckResult r = checkNewOrder(in);
    QVERIFY(!r.accepted);
    QCOMPARE(r.text, text);
    QCOMPARE(r.show == OrderCheckResult::Show::SystemBox, systemBox);
    // With every check passing the order goes out.
    if (step == 12) {
        in.limitPrice = 10700;
        QVERIFY(checkNewOrder(in).accepted);
    }
}

void TestOrderEntry::quickLimitOrderIsSent()
{
    Bar b;
    b.choose("TXF1");
    QVERIFY(b.entry->lCustPrice->isChecked());          // limit is the default kind for the class
    b.entry->CustPriceEdt->setText(QStringLiteral("10050"));
    b.entry->QtyEdt->setValue(3);
    b.entry->WinEdt->setValue(20);
    b.entry->LoseEdt->setValue(10);
    b.entry->QuickOrderCB->setChecked(true);
    b.entry->TxSellBtn->click();
    const QList<QByteArray> sent = b.fx.sent();
    QCOMPARE(sent.size(), 1);
    const OrderRequest o = decodeOrder(sent.first());
    QCOMPARE(o.account, QStringLiteral("A123"));
    QCOMPARE(int(o.priceKind), 1);
    QCOMPARE(o.productId, QStringLiteral("TXF1"));
    QCOMPARE(o.productName, QStringLiteral("台指 01"));
    QCOMPARE(int(o.side), -1);
    QCOMPARE(o.limitPrice, 10050);
    QCOMPARE(o.stopProfit, 20);
    QCOMPARE(o.stopLoss, 10);
    QCOMPARE(int(o.quantity), 3);
    QCOMPARE(o.tradingDate, 46000.0);
    QCOMPARE(o.positionKey, -1);
    QCOMPARE(int(o.source), 1);
    QVERIFY(b.confirmed.isEmpty());
    QCOMPARE(b.entry->WinEdt->value(), 0);
    QCOMPARE(b.entry->LoseEdt->value(), 0);
    QVERIFY(b.entry->ContinuousTime->isActive());
    QCOMPARE(b.entry->ContinuousTime->interval(), 3000);
}

void TestOrderEntry::latchBlocksSecondClick()
{
    Bar b;
    b.choose("TXF1");
    b.entry->TxBuyBtn->click();
    QCOMPARE(b.confirmed.size(), 1);
    QCOMPARE(b.fx.sent().size(), 1);
    b.entry->TxBuyBtn->click();                // within 3 s: nothing
    QCOMPARE(b.fx.sent().size(), 0);
    QCOMPARE(b.confirmed.size(), 1);
    // ContinuousTime expiring re-arms.
    b.entry->ContinuousTime->setInterval(1);
    b.entry->ContinuousTime->start();
    QTRY_VERIFY(b.entry->latched());
    b.entry->TxBuyBtn->click();
    QCOMPARE(b.fx.sent().size(), 1);
}

void TestOrderEntry::refusedOrderRearms()
{
    Bar b;
    b.entry->ProductListCob->setCurrentIndex(-1);
    b.entry->TxBuyBtn->click();
    QCOMPARE(b.fx.popUps, QStringList{QStringLiteral("請選擇商品!!")});
    QVERIFY(b.entry->latched());
    b.choose("TXF1");
    b.entry->TxBuyBtn->click();                // goes through every check again, and is sent
    QCOMPARE(b.fx.sent().size(), 1);
}

void TestOrderEntry::limitOutsideRangeMovesField()
{
    Bar b;
    b.choose("TXF1");
    b.entry->CustPriceEdt->setText(QStringLiteral("10800"));
    b.entry->TxBuyBtn->click();
    QCOMPARE(b.fx.popUps.last(), QStringLiteral("限價超出範圍「9300 ~ 10700」"));
    QCOMPARE(b.entry->CustPriceEdt->text(), QStringLiteral("10700"));
    QVERIFY(b.fx.sent().isEmpty());
    b.entry->CustPriceEdt->setText(QStringLiteral("9000"));
    b.entry->TxBuyBtn->click();
    QCOMPARE(b.entry->CustPriceEdt->text(), QStringLiteral("9300"));
}

void TestOrderEntry::stopBelowMinimumRaisesField()
{
    Bar b;
    b.choose("TXF1");
    b.entry->WinEdt->setValue(3);
    b.entry->TxBuyBtn->click();
    QCOMPARE(b.fx.popUps.last(), QStringLiteral("停利不可小於 5 點"));
    QCOMPARE(b.entry->WinEdt->value(), 5);
    QVERIFY(b.fx.sent().isEmpty());
    // 0 is always accepted.
    b.entry->WinEdt->setValue(0);
    b.entry->TxBuyBtn->click();
    QCOMPARE(b.fx.sent().size(), 1);
}

void TestOrderEntry::stopAboveMaximumNeverSent()
{
    Bar b;
    b.choose("TXF1");
    QCOMPARE(b.entry->WinEdt->maximum(), 100);
    b.entry->WinEdt->setText(QStringLiteral("150"));    // typed past the class maximum
    b.entry->TxBuyBtn->click();
    QVERIFY(b.fx.sent().isEmpty());
    QCOMPARE(b.entry->WinEdt->value(), 100);
}

void TestOrderEntry::speedOrderIgnoresGeneralBar()
{
    Bar b;
    b.choose("TXF1");
    b.entry->lCustPrice->setChecked(false);           // no kind ticked in the general bar
    b.entry->WinEdt->setValue(3);
    b.entry->lSpeedBuyQtyEdt->setValue(4);
    b.entry->lSpeedSellQtyEdt->setValue(7);
    b.entry->SpeedTxSellBtn->click();
    const QList<QByteArray> sent = b.fx.sent();
    QCOMPARE(sent.size(), 1);
    const OrderRequest o = decodeOrder(sent.first());
    QCOMPARE(int(o.priceKind), 0);
    QCOMPARE(int(o.source), 3);
    QCOMPARE(o.limitPrice, 0);
    QCOMPARE(o.stopProfit, 0);
    QCOMPARE(o.stopLoss, 0);
    QCOMPARE(int(o.quantity), 7);
    QVERIFY(b.confirmed.isEmpty());
}

void TestOrderEntry::cancelledConfirmationSendsNothing()
{
    Bar b;
    b.answer = false;
    b.choose("TXF1");
    b.entry->WinEdt->setValue(10);
    b.entry->TxBuyBtn->click();
    QCOMPARE(b.confirmed.size(), 1);
    QVERIFY(b.fx.sent().isEmpty());
    QCOMPARE(b.entry->WinEdt->value(), 0);
    QVERIFY(b.entry->ContinuousTime->isActive());
}

void TestOrderEntry::noClassParametersRefuseLimit()
{
    Bar b;
    b.choose("MXF1");
    // setupOrderBar changes nothing without class parameters; tick limit by hand.
    b.entry->lCustPrice->click();
    if (!b.entry->lCustPrice->isChecked())
        b.entry->lCustPrice->click();
    b.entry->CustPriceEdt->setText(QStringLiteral("9000"));
    b.entry->TxBuyBtn->click();
    QCOMPARE(b.fx.popUps.last(), QStringLiteral("限價超出範圍「0 ~ 0」"));
    QVERIFY(b.fx.sent().isEmpty());
}

void TestOrderEntry::hiddenClosingPriceNeedsAnotherKind()
{
    Bar b;
    b.choose("TXF1");
    b.entry->ClosePriceCB->click();
    QVERIFY(b.entry->ClosePriceCB->isChecked());
    QVERIFY(!b.entry->lCustPrice->isChecked());
    b.entry->setHideClosePrice(true);
    QVERIFY(!b.entry->ClosePriceCB->isChecked());
    QVERIFY(b.entry->ClosePriceCB->isHidden());
    b.entry->TxBuyBtn->click();
    QCOMPARE(b.fx.popUps.last(), kindMissingText());
    // The next product set-up keeps it hidden.
    b.entry->setupOrderBar(QStringLiteral("TXF"), QStringLiteral("TXF1"));
    QVERIFY(b.entry->ClosePriceCB->isHidden());
}

void TestOrderEntry::insufficientBalanceUsesSystemBox()
{
    Bar b;
    b.choose("TXF1");
    b.ctx.figures.setServerStop();
    b.entry->TxBuyBtn->click();
    QCOMPARE(b.fx.boxes, QStringList{QStringLiteral("餘額不足，請洽詢客服人員!!")});
    QVERIFY(b.fx.popUps.isEmpty());
    QVERIFY(b.entry->latched());
}

void TestOrderEntry::closeAll()
{
    Bar b;
    b.choose("TXF1");
    b.entry->MarketPriceCB->click();
    // Only a position of another product: nothing is sent.
    b.fx.open.append(TradingFixture::position(70, 700, "MXF1", 1, 1, 9000, 0, 0).bytes());
    b.entry->AllptradeBtn->setEnabled(true);
    b.entry->closeAllClicked();
    QVERIFY(b.fx.sent().isEmpty());
    QVERIFY(b.confirmed.isEmpty());

    b.fx.open.append(TradingFixture::position(71, 701, "TXF1", 1, 2, 10000, 0, 0).bytes());
    b.fx.open.append(TradingFixture::position(72, 702, "TXF1", -1, 1, 10010, 0, 0).bytes());
    QList<OrderRequest> list;
    QVERIFY(b.entry->buildCloseList(QStringLiteral("TXF1"), 1, &list));
    QCOMPARE(list.size(), 2);
    QCOMPARE(int(list[0].side), -1);
    QCOMPARE(int(list[1].side), 1);
    QCOMPARE(list[0].positionKey, 701);               // the position's order number
    QCOMPARE(int(list[0].quantity), 2);

    b.entry->closeAllClicked();
    QCOMPARE(b.confirmed.size(), 2);                  // the close list went through the dialog
    const QList<QByteArray> sent = b.fx.sent();
    QCOMPARE(TradingFixture::codes(sent), QList<uint16_t>{Msg::CloseAll});
    const CloseAllRequest r = decodeCloseAll(sent.first());
    QCOMPARE(r.productId, QStringLiteral("TXF1"));
    QCOMPARE(int(r.priceKind), 0);
    QCOMPARE(int(r.source), 1);
    QCOMPARE(r.tradingDate, 46000.0);

    b.entry->speedCloseAllClicked();
    const QList<QByteArray> speed = b.fx.sent();
    QCOMPARE(speed.size(), 1);
    QCOMPARE(int(decodeCloseAll(speed.first()).source), 3);
    QCOMPARE(b.confirmed.size(), 2);                  // no confirmation for the speed bar
}

void TestOrderEntry::closeAllButtonCaption()
{
    Bar b;
    b.choose("TXF1");
    QCOMPARE(b.entry->AllptradeBtn->text(), QStringLiteral("台指 全平"));
    QVERIFY(!b.entry->AllptradeBtn->isEnabled());
    // A held position (deduction > 0, flag 0) does not count; a normal one does.
    OrderRecordWriter held = TradingFixture::position(80, 800, "TXF1", 1, 1, 10000, 0, 1);
    held.setHoldDeduction(500);
    b.fx.open.append(held.bytes());
    b.entry->refreshCloseAllButton(QStringLiteral("TXF1"));
    QVERIFY(!b.entry->AllptradeBtn->isEnabled());
    b.fx.open.append(TradingFixture::position(81, 801, "TXF1", -1, 1, 10000, 0, 0).bytes());
    b.entry->refreshCloseAllButton(QStringLiteral("TXF1"));
    QVERIFY(b.entry->AllptradeBtn->isEnabled());
    QVERIFY(b.entry->SpeedAllptradeBtn->isEnabled());
    QCOMPARE(b.entry->AllptradeBtn->palette().color(QPalette::ButtonText), b.ctx.colours().down);
}

void TestOrderEntry::exclusiveKindBoxes()
{
    Bar b;
    b.choose("TXF1");
    b.entry->WinEdt->setValue(12);
    b.entry->MinutePriceCB->click();
    QVERIFY(b.entry->MinutePriceCB->isChecked());
    QVERIFY(!b.entry->lCustPrice->isChecked());
    QVERIFY(!b.entry->CustPriceEdt->isEnabled());
    QCOMPARE(b.entry->WinEdt->value(), 0);
    b.entry->GetNowTradeBtn->click();                 // "現": limit at the last price
    QVERIFY(b.entry->lCustPrice->isChecked());
    QVERIFY(!b.entry->MinutePriceCB->isChecked());
    QCOMPARE(b.entry->CustPriceEdt->text(), QStringLiteral("10010"));
    QVERIFY(b.entry->CustPriceEdt->isEnabled());
    // Clearing a box leaves no kind ticked.
    b.entry->lCustPrice->click();
    QVERIFY(!b.entry->lCustPrice->isChecked());
    QVERIFY(!b.entry->CustPriceEdt->isEnabled());
    // Closing-price orders never have stop fields.
    b.entry->ClosePriceCB->click();
    QVERIFY(b.entry->WinEdt->isHidden());
}

void TestOrderEntry::quantityButtons()
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("Sys.dat")));
    ini.load();
    ini.setInt(QStringLiteral("QtyBtn"), QStringLiteral("Qty2"), 7);
    Bar b;
    b.entry->loadQuantityButtons(ini);
    QCOMPARE(b.entry->DefQtyBtn[0]->text(), QStringLiteral("1"));
    QCOMPARE(b.entry->DefQtyBtn[1]->text(), QStringLiteral("7"));
    QCOMPARE(b.entry->DefQtyBtn[4]->text(), QStringLiteral("5"));
    b.entry->DefQtyBtn[1]->click();
    QCOMPARE(b.entry->QtyEdt->value(), 7);
    // Only digits and backspace reach the number fields.
    b.entry->QtyEdt->clear();
    QTest::keyClicks(b.entry->QtyEdt, QStringLiteral("1a-2"));
    QCOMPARE(b.entry->QtyEdt->text(), QStringLiteral("12"));
    QTest::keyClick(b.entry->QtyEdt, Qt::Key_Backspace);
    QCOMPARE(b.entry->QtyEdt->text(), QStringLiteral("1"));
}

void TestOrderEntry::arrangementsMoveControls()
{
    Bar b;
    b.choose("TXF1");
    OrderEntry *e = b.entry;
    e->orderBar1()->resize(250, 312);
    e->orderBar1()->show();
    e->setHideClosePrice(true);
    QCOMPARE(OrderEntry::arrangementForLayout(2), OrderEntry::SideBar);
    QCOMPARE(OrderEntry::arrangementForLayout(3), OrderEntry::BottomBar);
    QCOMPARE(e->TxBuyBtn->parentWidget(), e->OrderBarPanel0);
    QCOMPARE(e->TxBuyBtn->geometry(), QRect(4, 208, 97, 70));
    QCOMPARE(e->SpeedAllptradeBtn->geometry(), QRect(9, 228, 192, 37));
    QVERIFY(e->TxBuyBtn->isVisibleTo(e->OrderBarPanel0));

    e->arrangeOrderBars(OrderEntry::BottomBar);
    e->orderBar2()->resize(960, 100);
    QVERIFY(e->orderBar1()->isHidden());
    QVERIFY(!e->orderBar2()->isHidden());
    QCOMPARE(e->TxBuyBtn->parentWidget(), e->OrderBarPanel);
    QCOMPARE(e->TxBuyBtn->geometry(), QRect(562, 2, 110, 80));
    QCOMPARE(e->TxSellBtn->geometry().topLeft(), QPoint(679, 2));
    QCOMPARE(e->AllptradeBtn->geometry(), QRect(805, 16, 110, 53));
    QCOMPARE(e->ProductListCob->geometry().topLeft(), QPoint(20, 4));
    QCOMPARE(e->SpeedTxSellBtn->parentWidget(), e->SpeedOrderBarPanel);
    QCOMPARE(e->SpeedTxSellBtn->geometry(), QRect(550, 32, 97, 50));
    QCOMPARE(e->SpeedTxBuyBtn->font().pointSize(), 34);
    QCOMPARE(e->TxBuyBtn->font().pointSize(), 36);
    // What was shown is still shown, what was hidden stays hidden.
    QVERIFY(e->TxBuyBtn->isVisibleTo(e->OrderBarPanel));
    QVERIFY(e->MarketPriceCB->isVisibleTo(e->OrderBarPanel));
    QVERIFY(e->ClosePriceCB->isHidden());
    e->arrangeOrderBars(OrderEntry::SideBar);
    QVERIFY(e->ClosePriceCB->isHidden());
    QVERIFY(e->QtyEdt->isVisibleTo(e->OrderBarPanel0));
    QCOMPARE(e->QtyEdt->geometry(), QRect(42, 142, 63, 23));
}

void TestOrderEntry::productBoxAndLock()
{
    Bar b;
    CurrentSelection sel;
    sel.productId = QStringLiteral("MXF1");
    b.ctx.selection = &sel;
    b.entry->onBoard = [](const QString &id) { return id != QLatin1String("NONE"); };
    b.entry->fillProductBox();
    QCOMPARE(b.entry->ProductListCob->count(), 2);
    QCOMPARE(b.entry->boxProductId(), QStringLiteral("MXF1"));
    QCOMPARE(b.entry->lSpeedProductName->text(), QStringLiteral("小台 01"));
    // Locked: a refill keeps the product whatever the selection says, and the box is disabled.
    b.entry->ProductLockCB->click();
    QVERIFY(b.entry->SpeedProductLockCB->isChecked());
    QVERIFY(!b.entry->ProductListCob->isEnabled());
    sel.productId = QStringLiteral("TXF1");
    b.entry->fillProductBox();
    QCOMPARE(b.entry->boxProductId(), QStringLiteral("MXF1"));
    b.entry->boardSelected(QStringLiteral("TXF"), QStringLiteral("TXF1"));
    QCOMPARE(b.entry->boxProductId(), QStringLiteral("MXF1"));
    QCOMPARE(b.entry->QtyEdt->value(), 1);
    // Choosing in the box changes the selection and tells the host.
    b.entry->ProductLockCB->click();
    QVERIFY(b.entry->ProductListCob->isEnabled());
    QSignalSpy chosen(b.entry, &OrderEntry::selectionChosen);
    b.entry->productChosen(b.entry->ProductListCob->findData(QStringLiteral("TXF1")));
    QCOMPARE(chosen.count(), 0);               // already the selection
    sel.productId = QStringLiteral("MXF1");
    b.entry->productChosen(b.entry->ProductListCob->findData(QStringLiteral("TXF1")));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(sel.productId, QStringLiteral("TXF1"));
    QCOMPARE(sel.referencePrice, 10000);
    QCOMPARE(b.entry->CustPriceEdt->text(), QStringLiteral("10010"));
    // A closed market cannot be locked.
    b.fx.setQuote("TXF1", 10010, 5, 1);
    b.entry->ProductLockCB->click();
    QVERIFY(!b.entry->ProductLockCB->isChecked());
    QVERIFY(b.entry->ProductListCob->isEnabled());
    b.entry->tradingClosed();
    QVERIFY(!b.entry->latched());
}

void TestOrderEntry::setupFollowsClass()
{
    Bar b;
    OrderEntry *e = b.entry;
    // An empty class hides the order buttons and the speed page.
    e->setupOrderBar(QString(), QString());
    QVERIFY(e->TxBuyBtn->isHidden());
    QVERIFY(!e->orderBar1()->isTabVisible(1));
    // A class that allows only limit orders, no stops, no close-all, no speed orders.
    ClassParamRecordWriter c;
    c.setClassCode(QStringLiteral("MXF")).setLimitAllowed(1);
    b.fx.classes.append(c.bytes());
    e->setupOrderBar(QStringLiteral("MXF"), QStringLiteral("MXF1"));
    QVERIFY(e->MarketPriceCB->isHidden());
    QVERIFY(e->MinutePriceCB->isHidden());
    QVERIFY(e->ClosePriceCB->isHidden());
    QVERIFY(e->lCustPrice->isChecked());
    QVERIFY(e->CustPriceEdt->isEnabled());
    QVERIFY(e->WinEdt->isHidden());
    QVERIFY(!e->TxBuyBtn->isHidden());
    QVERIFY(e->AllptradeBtn->isHidden());
    QVERIFY(!e->orderBar1()->isTabVisible(1));
    // A product that stopped accepting orders: no buttons.
    ProductMasterRecordWriter m(b.fx.master.record(1));
    m.setAcceptsOrders(0);
    b.fx.master.overwrite(1, 0, m.bytes());
    e->setupOrderBar(QStringLiteral("MXF"), QStringLiteral("MXF1"));
    QVERIFY(e->TxBuyBtn->isHidden());
    // The full class: speed page back, stop fields limited to the class maximum.
    e->setupOrderBar(QStringLiteral("TXF"), QStringLiteral("TXF1"));
    QVERIFY(e->orderBar1()->isTabVisible(1));
    QVERIFY(!e->WinEdt->isHidden());
    QCOMPARE(e->WinEdt->maximum(), 100);
    QCOMPARE(e->minStopProfit(), 5);
}

QTEST_MAIN(TestOrderEntry)
#include "tst_orderentry.moc"
