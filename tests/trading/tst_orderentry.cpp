#include "tradingfixture.h"
#include "tradingwidgets.h"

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
    void chosenProductIsNeverSwapped_data();
    void chosenProductIsNeverSwapped();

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
            entry->setLatched(true);
        }
        ~Bar() { delete entry; }
        void choose(const char *id)
        {
            entry->productChosen(child<QComboBox>(entry, "productBox")->findData(QString::fromLatin1(id)));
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
    QVERIFY(child<QCheckBox>(b.entry, "limitOrderBox")->isChecked());          // limit is the default kind for the class
    child<DigitEdit>(b.entry, "limitPriceEdit")->setText(QStringLiteral("10050"));
    child<DigitEdit>(b.entry, "quantityEdit")->setValue(3);
    child<DigitEdit>(b.entry, "stopProfitEdit")->setValue(20);
    child<DigitEdit>(b.entry, "stopLossEdit")->setValue(10);
    child<QCheckBox>(b.entry, "skipConfirmBox")->setChecked(true);
    child<QPushButton>(b.entry, "sellButton")->click();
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
    QCOMPARE(child<DigitEdit>(b.entry, "stopProfitEdit")->value(), 0);
    QCOMPARE(child<DigitEdit>(b.entry, "stopLossEdit")->value(), 0);
    QVERIFY(child<QTimer>(b.entry, "reArmTimer")->isActive());
    QCOMPARE(child<QTimer>(b.entry, "reArmTimer")->interval(), 3000);
}

void TestOrderEntry::latchBlocksSecondClick()
{
    Bar b;
    b.choose("TXF1");
    child<QPushButton>(b.entry, "buyButton")->click();
    QCOMPARE(b.confirmed.size(), 1);
    QCOMPARE(b.fx.sent().size(), 1);
    child<QPushButton>(b.entry, "buyButton")->click();                // within 3 s: nothing
    QCOMPARE(b.fx.sent().size(), 0);
    QCOMPARE(b.confirmed.size(), 1);
    // The re-arm timer expiring re-arms.
    child<QTimer>(b.entry, "reArmTimer")->setInterval(1);
    child<QTimer>(b.entry, "reArmTimer")->start();
    QTRY_VERIFY(b.entry->latched());
    child<QPushButton>(b.entry, "buyButton")->click();
    QCOMPARE(b.fx.sent().size(), 1);
}

void TestOrderEntry::refusedOrderRearms()
{
    Bar b;
    child<QComboBox>(b.entry, "productBox")->setCurrentIndex(-1);
    child<QPushButton>(b.entry, "buyButton")->click();
    QCOMPARE(b.fx.popUps, QStringList{QStringLiteral("請選擇商品!!")});
    QVERIFY(b.entry->latched());
    b.choose("TXF1");
    child<QPushButton>(b.entry, "buyButton")->click();                // goes through every check again, and is sent
    QCOMPARE(b.fx.sent().size(), 1);
}

void TestOrderEntry::limitOutsideRangeMovesField()
{
    Bar b;
    b.choose("TXF1");
    child<DigitEdit>(b.entry, "limitPriceEdit")->setText(QStringLiteral("10800"));
    child<QPushButton>(b.entry, "buyButton")->click();
    QCOMPARE(b.fx.popUps.last(), QStringLiteral("限價超出範圍「9300 ~ 10700」"));
    QCOMPARE(child<DigitEdit>(b.entry, "limitPriceEdit")->text(), QStringLiteral("10700"));
    QVERIFY(b.fx.sent().isEmpty());
    child<DigitEdit>(b.entry, "limitPriceEdit")->setText(QStringLiteral("9000"));
    child<QPushButton>(b.entry, "buyButton")->click();
    QCOMPARE(child<DigitEdit>(b.entry, "limitPriceEdit")->text(), QStringLiteral("9300"));
}

void TestOrderEntry::stopBelowMinimumRaisesField()
{
    Bar b;
    b.choose("TXF1");
    child<DigitEdit>(b.entry, "stopProfitEdit")->setValue(3);
    child<QPushButton>(b.entry, "buyButton")->click();
    QCOMPARE(b.fx.popUps.last(), QStringLiteral("停利不可小於 5 點"));
    QCOMPARE(child<DigitEdit>(b.entry, "stopProfitEdit")->value(), 5);
    QVERIFY(b.fx.sent().isEmpty());
    // 0 is always accepted.
    child<DigitEdit>(b.entry, "stopProfitEdit")->setValue(0);
    child<QPushButton>(b.entry, "buyButton")->click();
    QCOMPARE(b.fx.sent().size(), 1);
}

void TestOrderEntry::stopAboveMaximumNeverSent()
{
    Bar b;
    b.choose("TXF1");
    QCOMPARE(child<DigitEdit>(b.entry, "stopProfitEdit")->maximum(), 100);
    child<DigitEdit>(b.entry, "stopProfitEdit")->setText(QStringLiteral("150"));    // typed past the class maximum
    child<QPushButton>(b.entry, "buyButton")->click();
    QVERIFY(b.fx.sent().isEmpty());
    QCOMPARE(child<DigitEdit>(b.entry, "stopProfitEdit")->value(), 100);
}

void TestOrderEntry::speedOrderIgnoresGeneralBar()
{
    Bar b;
    b.choose("TXF1");
    child<QCheckBox>(b.entry, "limitOrderBox")->setChecked(false);           // no kind ticked in the general bar
    child<DigitEdit>(b.entry, "stopProfitEdit")->setValue(3);
    child<DigitEdit>(b.entry, "speedBuyQuantityEdit")->setValue(4);
    child<DigitEdit>(b.entry, "speedSellQuantityEdit")->setValue(7);
    child<QPushButton>(b.entry, "speedSellButton")->click();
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
    child<DigitEdit>(b.entry, "stopProfitEdit")->setValue(10);
    child<QPushButton>(b.entry, "buyButton")->click();
    QCOMPARE(b.confirmed.size(), 1);
    QVERIFY(b.fx.sent().isEmpty());
    QCOMPARE(child<DigitEdit>(b.entry, "stopProfitEdit")->value(), 0);
    QVERIFY(child<QTimer>(b.entry, "reArmTimer")->isActive());
}

void TestOrderEntry::noClassParametersRefuseLimit()
{
    Bar b;
    b.choose("MXF1");
    // setupOrderBar changes nothing without class parameters; tick limit by hand.
    child<QCheckBox>(b.entry, "limitOrderBox")->click();
    if (!child<QCheckBox>(b.entry, "limitOrderBox")->isChecked())
        child<QCheckBox>(b.entry, "limitOrderBox")->click();
    child<DigitEdit>(b.entry, "limitPriceEdit")->setText(QStringLiteral("9000"));
    child<QPushButton>(b.entry, "buyButton")->click();
    QCOMPARE(b.fx.popUps.last(), QStringLiteral("限價超出範圍「0 ~ 0」"));
    QVERIFY(b.fx.sent().isEmpty());
}

void TestOrderEntry::hiddenClosingPriceNeedsAnotherKind()
{
    Bar b;
    b.choose("TXF1");
    child<QCheckBox>(b.entry, "closingOrderBox")->click();
    QVERIFY(child<QCheckBox>(b.entry, "closingOrderBox")->isChecked());
    QVERIFY(!child<QCheckBox>(b.entry, "limitOrderBox")->isChecked());
    b.entry->setHideClosePrice(true);
    QVERIFY(!child<QCheckBox>(b.entry, "closingOrderBox")->isChecked());
    QVERIFY(child<QCheckBox>(b.entry, "closingOrderBox")->isHidden());
    child<QPushButton>(b.entry, "buyButton")->click();
    QCOMPARE(b.fx.popUps.last(), kindMissingText());
    // The next product set-up keeps it hidden.
    b.entry->setupOrderBar(QStringLiteral("TXF"), QStringLiteral("TXF1"));
    QVERIFY(child<QCheckBox>(b.entry, "closingOrderBox")->isHidden());
}

void TestOrderEntry::insufficientBalanceUsesSystemBox()
{
    Bar b;
    b.choose("TXF1");
    b.ctx.figures.setServerStop();
    child<QPushButton>(b.entry, "buyButton")->click();
    QCOMPARE(b.fx.boxes, QStringList{QStringLiteral("餘額不足，請洽詢客服人員!!")});
    QVERIFY(b.fx.popUps.isEmpty());
    QVERIFY(b.entry->latched());
}

void TestOrderEntry::closeAll()
{
    Bar b;
    b.choose("TXF1");
    child<QCheckBox>(b.entry, "marketOrderBox")->click();
    // Only a position of another product: nothing is sent.
    b.fx.open.append(TradingFixture::position(70, 700, "MXF1", 1, 1, 9000, 0, 0).bytes());
    child<QPushButton>(b.entry, "closeAllButton")->setEnabled(true);
    b.entry->closeAll();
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

    b.entry->closeAll();
    QCOMPARE(b.confirmed.size(), 2);                  // the close list went through the dialog
    const QList<QByteArray> sent = b.fx.sent();
    QCOMPARE(TradingFixture::codes(sent), QList<uint16_t>{Msg::CloseAll});
    const CloseAllRequest r = decodeCloseAll(sent.first());
    QCOMPARE(r.productId, QStringLiteral("TXF1"));
    QCOMPARE(int(r.priceKind), 0);
    QCOMPARE(int(r.source), 1);
    QCOMPARE(r.tradingDate, 46000.0);

    b.entry->speedCloseAll();
    const QList<QByteArray> speed = b.fx.sent();
    QCOMPARE(speed.size(), 1);
    QCOMPARE(int(decodeCloseAll(speed.first()).source), 3);
    QCOMPARE(b.confirmed.size(), 2);                  // no confirmation for the speed bar
}

void TestOrderEntry::closeAllButtonCaption()
{
    Bar b;
    b.choose("TXF1");
    QCOMPARE(child<QPushButton>(b.entry, "closeAllButton")->text(), QStringLiteral("台指 全平"));
    QVERIFY(!child<QPushButton>(b.entry, "closeAllButton")->isEnabled());
    // A held position (deduction > 0, flag 0) does not count; a normal one does.
    OrderRecordWriter held = TradingFixture::position(80, 800, "TXF1", 1, 1, 10000, 0, 1);
    held.setHoldDeduction(500);
    b.fx.open.append(held.bytes());
    b.entry->refreshCloseAllButton(QStringLiteral("TXF1"));
    QVERIFY(!child<QPushButton>(b.entry, "closeAllButton")->isEnabled());
    b.fx.open.append(TradingFixture::position(81, 801, "TXF1", -1, 1, 10000, 0, 0).bytes());
    b.entry->refreshCloseAllButton(QStringLiteral("TXF1"));
    QVERIFY(child<QPushButton>(b.entry, "closeAllButton")->isEnabled());
    QVERIFY(child<QPushButton>(b.entry, "speedCloseAllButton")->isEnabled());
    QCOMPARE(child<QPushButton>(b.entry, "closeAllButton")->palette().color(QPalette::ButtonText), b.ctx.colours().down);
}

void TestOrderEntry::exclusiveKindBoxes()
{
    Bar b;
    b.choose("TXF1");
    child<DigitEdit>(b.entry, "stopProfitEdit")->setValue(12);
    child<QCheckBox>(b.entry, "minuteOrderBox")->click();
    QVERIFY(child<QCheckBox>(b.entry, "minuteOrderBox")->isChecked());
    QVERIFY(!child<QCheckBox>(b.entry, "limitOrderBox")->isChecked());
    QVERIFY(!child<DigitEdit>(b.entry, "limitPriceEdit")->isEnabled());
    QCOMPARE(child<DigitEdit>(b.entry, "stopProfitEdit")->value(), 0);
    child<QPushButton>(b.entry, "lastPriceButton")->click();                 // "現": limit at the last price
    QVERIFY(child<QCheckBox>(b.entry, "limitOrderBox")->isChecked());
    QVERIFY(!child<QCheckBox>(b.entry, "minuteOrderBox")->isChecked());
    QCOMPARE(child<DigitEdit>(b.entry, "limitPriceEdit")->text(), QStringLiteral("10010"));
    QVERIFY(child<DigitEdit>(b.entry, "limitPriceEdit")->isEnabled());
    // Clearing a box leaves no kind ticked.
    child<QCheckBox>(b.entry, "limitOrderBox")->click();
    QVERIFY(!child<QCheckBox>(b.entry, "limitOrderBox")->isChecked());
    QVERIFY(!child<DigitEdit>(b.entry, "limitPriceEdit")->isEnabled());
    // Closing-price orders never have stop fields.
    child<QCheckBox>(b.entry, "closingOrderBox")->click();
    QVERIFY(child<DigitEdit>(b.entry, "stopProfitEdit")->isHidden());
}

void TestOrderEntry::quantityButtons()
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("Sys.dat")));
    ini.load();
    ini.setInt(QStringLiteral("QtyBtn"), QStringLiteral("Qty2"), 7);
    Bar b;
    b.entry->loadQuantityButtons(ini);
    QCOMPARE(child<QPushButton>(b.entry, "quantity1Button")->text(), QStringLiteral("1"));
    QCOMPARE(child<QPushButton>(b.entry, "quantity2Button")->text(), QStringLiteral("7"));
    QCOMPARE(child<QPushButton>(b.entry, "quantity5Button")->text(), QStringLiteral("5"));
    child<QPushButton>(b.entry, "quantity2Button")->click();
    QCOMPARE(child<DigitEdit>(b.entry, "quantityEdit")->value(), 7);
    // Only digits and backspace reach the number fields.
    child<DigitEdit>(b.entry, "quantityEdit")->clear();
    QTest::keyClicks(child<DigitEdit>(b.entry, "quantityEdit"), QStringLiteral("1a-2"));
    QCOMPARE(child<DigitEdit>(b.entry, "quantityEdit")->text(), QStringLiteral("12"));
    QTest::keyClick(child<DigitEdit>(b.entry, "quantityEdit"), Qt::Key_Backspace);
    QCOMPARE(child<DigitEdit>(b.entry, "quantityEdit")->text(), QStringLiteral("1"));
}

void TestOrderEntry::arrangementsMoveControls()
{
    Bar b;
    b.choose("TXF1");
    OrderEntry *e = b.entry;
    e->sideOrderBar()->resize(250, 312);
    e->sideOrderBar()->show();
    e->setHideClosePrice(true);
    QCOMPARE(OrderEntry::arrangementForLayout(2), OrderEntry::SideBar);
    QCOMPARE(OrderEntry::arrangementForLayout(3), OrderEntry::BottomBar);
    QCOMPARE(child<QPushButton>(e, "buyButton")->parentWidget(), child<QWidget>(e, "sideGeneralPanel"));
    QCOMPARE(child<QPushButton>(e, "buyButton")->geometry(), QRect(4, 208, 97, 70));
    QCOMPARE(child<QPushButton>(e, "speedCloseAllButton")->geometry(), QRect(9, 228, 192, 37));
    QVERIFY(child<QPushButton>(e, "buyButton")->isVisibleTo(child<QWidget>(e, "sideGeneralPanel")));

    e->arrangeOrderBars(OrderEntry::BottomBar);
    e->bottomOrderBar()->resize(960, 100);
    QVERIFY(e->sideOrderBar()->isHidden());
    QVERIFY(!e->bottomOrderBar()->isHidden());
    QCOMPARE(child<QPushButton>(e, "buyButton")->parentWidget(), child<QWidget>(e, "bottomGeneralPanel"));
    QCOMPARE(child<QPushButton>(e, "buyButton")->geometry(), QRect(562, 2, 110, 80));
    QCOMPARE(child<QPushButton>(e, "sellButton")->geometry().topLeft(), QPoint(679, 2));
    QCOMPARE(child<QPushButton>(e, "closeAllButton")->geometry(), QRect(805, 16, 110, 53));
    QCOMPARE(child<QComboBox>(e, "productBox")->geometry().topLeft(), QPoint(20, 4));
    QCOMPARE(child<QPushButton>(e, "speedSellButton")->parentWidget(), child<QWidget>(e, "bottomSpeedPanel"));
    QCOMPARE(child<QPushButton>(e, "speedSellButton")->geometry(), QRect(550, 32, 97, 50));
    QCOMPARE(child<QPushButton>(e, "speedBuyButton")->font().pointSize(), 34);
    QCOMPARE(child<QPushButton>(e, "buyButton")->font().pointSize(), 36);
    // What was shown is still shown, what was hidden stays hidden.
    QVERIFY(child<QPushButton>(e, "buyButton")->isVisibleTo(child<QWidget>(e, "bottomGeneralPanel")));
    QVERIFY(child<QCheckBox>(e, "marketOrderBox")->isVisibleTo(child<QWidget>(e, "bottomGeneralPanel")));
    QVERIFY(child<QCheckBox>(e, "closingOrderBox")->isHidden());
    e->arrangeOrderBars(OrderEntry::SideBar);
    QVERIFY(child<QCheckBox>(e, "closingOrderBox")->isHidden());
    QVERIFY(child<DigitEdit>(e, "quantityEdit")->isVisibleTo(child<QWidget>(e, "sideGeneralPanel")));
    QCOMPARE(child<DigitEdit>(e, "quantityEdit")->geometry(), QRect(42, 142, 63, 23));
}

void TestOrderEntry::productBoxAndLock()
{
    Bar b;
    CurrentSelection sel;
    sel.productId = QStringLiteral("MXF1");
    b.ctx.selection = &sel;
    b.entry->onBoard = [](const QString &id) { return id != QLatin1String("NONE"); };
    b.entry->fillProductBox();
    QCOMPARE(child<QComboBox>(b.entry, "productBox")->count(), 2);
    QCOMPARE(b.entry->boxProductId(), QStringLiteral("MXF1"));
    QCOMPARE(child<QLabel>(b.entry, "speedProductLabel")->text(), QStringLiteral("小台 01"));
    // Locked: a refill keeps the product whatever the selection says, and the box is disabled.
    child<QCheckBox>(b.entry, "productLockBox")->click();
    QVERIFY(child<QCheckBox>(b.entry, "speedProductLockBox")->isChecked());
    QVERIFY(!child<QComboBox>(b.entry, "productBox")->isEnabled());
    sel.productId = QStringLiteral("TXF1");
    b.entry->fillProductBox();
    QCOMPARE(b.entry->boxProductId(), QStringLiteral("MXF1"));
    b.entry->boardSelected(QStringLiteral("TXF"), QStringLiteral("TXF1"));
    QCOMPARE(b.entry->boxProductId(), QStringLiteral("MXF1"));
    QCOMPARE(child<DigitEdit>(b.entry, "quantityEdit")->value(), 1);
    // Choosing in the box changes the selection and tells the host.
    child<QCheckBox>(b.entry, "productLockBox")->click();
    QVERIFY(child<QComboBox>(b.entry, "productBox")->isEnabled());
    QSignalSpy chosen(b.entry, &OrderEntry::selectionChosen);
    b.entry->productChosen(child<QComboBox>(b.entry, "productBox")->findData(QStringLiteral("TXF1")));
    QCOMPARE(chosen.count(), 0);               // already the selection
    sel.productId = QStringLiteral("MXF1");
    b.entry->productChosen(child<QComboBox>(b.entry, "productBox")->findData(QStringLiteral("TXF1")));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(sel.productId, QStringLiteral("TXF1"));
    QCOMPARE(sel.referencePrice, 10000);
    QCOMPARE(child<DigitEdit>(b.entry, "limitPriceEdit")->text(), QStringLiteral("10010"));
    // A closed market cannot be locked.
    b.fx.setQuote("TXF1", 10010, 5, 1);
    child<QCheckBox>(b.entry, "productLockBox")->click();
    QVERIFY(!child<QCheckBox>(b.entry, "productLockBox")->isChecked());
    QVERIFY(child<QComboBox>(b.entry, "productBox")->isEnabled());
    b.entry->tradingClosed();
    QVERIFY(!b.entry->latched());
}

void TestOrderEntry::setupFollowsClass()
{
    Bar b;
    OrderEntry *e = b.entry;
    // An empty class hides the order buttons and the speed page.
    e->setupOrderBar(QString(), QString());
    QVERIFY(child<QPushButton>(e, "buyButton")->isHidden());
    QVERIFY(!e->sideOrderBar()->isTabVisible(1));
    // A class that allows only limit orders, no stops, no close-all, no speed orders.
    ClassParamRecordWriter c;
    c.setClassCode(QStringLiteral("MXF")).setLimitAllowed(1);
    b.fx.classes.append(c.bytes());
    e->setupOrderBar(QStringLiteral("MXF"), QStringLiteral("MXF1"));
    QVERIFY(child<QCheckBox>(e, "marketOrderBox")->isHidden());
    QVERIFY(child<QCheckBox>(e, "minuteOrderBox")->isHidden());
    QVERIFY(child<QCheckBox>(e, "closingOrderBox")->isHidden());
    QVERIFY(child<QCheckBox>(e, "limitOrderBox")->isChecked());
    QVERIFY(child<DigitEdit>(e, "limitPriceEdit")->isEnabled());
    QVERIFY(child<DigitEdit>(e, "stopProfitEdit")->isHidden());
    QVERIFY(!child<QPushButton>(e, "buyButton")->isHidden());
    QVERIFY(child<QPushButton>(e, "closeAllButton")->isHidden());
    QVERIFY(!e->sideOrderBar()->isTabVisible(1));
    // A product that stopped accepting orders: no buttons.
    ProductMasterRecordWriter m(b.fx.master.record(1));
    m.setAcceptsOrders(0);
    b.fx.master.overwrite(1, 0, m.bytes());
    e->setupOrderBar(QStringLiteral("MXF"), QStringLiteral("MXF1"));
    QVERIFY(child<QPushButton>(e, "buyButton")->isHidden());
    // The full class: speed page back, stop fields limited to the class maximum.
    e->setupOrderBar(QStringLiteral("TXF"), QStringLiteral("TXF1"));
    QVERIFY(e->sideOrderBar()->isTabVisible(1));
    QVERIFY(!child<DigitEdit>(e, "stopProfitEdit")->isHidden());
    QCOMPARE(child<DigitEdit>(e, "stopProfitEdit")->maximum(), 100);
    QCOMPARE(e->minStopProfit(), 5);
}

void TestOrderEntry::chosenProductIsNeverSwapped_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("selected"); // empty: nothing selected
    QTest::newRow("listed") << "TXF1" << "TXF1";
    QTest::newRow("listed, padded") << " TXF1  " << "TXF1";
    QTest::newRow("not listed") << "HSI12" << "";
    QTest::newRow("blank") << "  " << "";
}

// A product picked elsewhere (the chart's selector) that the box does not list must not turn
// into the box's first product.
void TestOrderEntry::chosenProductIsNeverSwapped()
{
    QFETCH(QString, id);
    QFETCH(QString, selected);
    Bar b;
    CurrentSelection sel;
    sel.productId = QStringLiteral("MXF1");
    b.ctx.selection = &sel;
    b.entry->fillProductBox();
    QSignalSpy chosen(b.entry, &OrderEntry::selectionChosen);
    b.entry->chooseProduct(id);
    QComboBox *box = child<QComboBox>(b.entry, "productBox");
    QCOMPARE(b.entry->boxProductId(), selected);
    if (selected.isEmpty()) {
        QCOMPARE(box->currentIndex(), -1);
        QCOMPARE(chosen.count(), 0);
        QCOMPARE(sel.productId, QStringLiteral("MXF1"));
        QVERIFY(box->placeholderText().contains(id.trimmed()));
        QCOMPARE(child<QLabel>(b.entry, "speedProductLabel")->text(), box->placeholderText());
        // Picking a listed product again shows it and drops the note.
        b.entry->chooseProduct(QStringLiteral("TXF1"));
        QCOMPARE(b.entry->boxProductId(), QStringLiteral("TXF1"));
        QCOMPARE(box->placeholderText(), QString());
    } else {
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(sel.productId, selected);
    }
}

QTEST_MAIN(TestOrderEntry)
#include "tst_orderentry.moc"
