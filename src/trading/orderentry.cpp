#include "trading/orderentry.h"

#include "market/pricebands.h"
#include "session/inifile.h"
#include "trading/digitedit.h"
#include "trading/orderconfirmdialog.h"
#include "trading/tradingcontext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

void setFontSize(QWidget *w, int points)
{
    QFont f = w->font();
    f.setPointSize(points);
    w->setFont(f);
}

void setTextColour(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

} // namespace

OrderEntry::OrderEntry(TradingContext *ctx, QObject *parent) : QObject(parent), m_ctx(ctx)
{
    build();
    confirmOrder = [](const OrderRequest &o) { return OrderConfirmDialog::confirmOrder(o); };
    confirmCloseAll = [](const QList<OrderRequest> &l) { return OrderConfirmDialog::confirmCloseAll(l); };
    arrangeOrderBars(SideBar);
}

OrderEntry::~OrderEntry()
{
    // The bars may have been re-parented into the main window; delete them only when still ours.
    if (m_bar1 && !m_bar1->parentWidget())
        delete m_bar1.data();
    if (m_bar2 && !m_bar2->parentWidget())
        delete m_bar2.data();
}

void OrderEntry::build()
{
    m_bar1 = new QTabWidget;
    m_bar1->setObjectName(QStringLiteral("OrderBar1"));
    m_bar1->setTabPosition(QTabWidget::South);
    m_bar2 = new QTabWidget;
    m_bar2->setObjectName(QStringLiteral("OrderBar2"));
    m_bar2->setTabPosition(QTabWidget::West);
    m_bar2->tabBar()->setUsesScrollButtons(false);
    m_bar2->setMinimumHeight(100);

    OrderPage1 = new QWidget;
    SpeedOrderPage1 = new QWidget;
    OrderPage2 = new QWidget;
    SpeedOrderPage2 = new QWidget;
    m_bar1->addTab(OrderPage1, QStringLiteral("一般"));
    m_bar1->addTab(SpeedOrderPage1, QStringLiteral("光速"));
    m_bar2->addTab(OrderPage2, QStringLiteral("一般"));
    m_bar2->addTab(SpeedOrderPage2, QStringLiteral("光速"));
    for (QWidget *p : {OrderPage1, SpeedOrderPage1, OrderPage2, SpeedOrderPage2})
        p->installEventFilter(this);

    OrderBarPanel0 = new QWidget(OrderPage1);
    OrderBarPanel0->setObjectName(QStringLiteral("OrderBarPanel0"));
    OrderBarPanel0->setGeometry(16, 0, 217, 281);
    SpeedOrderBarPanel0 = new QWidget(SpeedOrderPage1);
    SpeedOrderBarPanel0->setObjectName(QStringLiteral("SpeedOrderBarPanel0"));
    SpeedOrderBarPanel0->setGeometry(16, 0, 217, 281);
    OrderBarPanel = new QWidget(OrderPage2);
    OrderBarPanel->setObjectName(QStringLiteral("OrderBarPanel"));
    OrderBarPanel->setGeometry(8, 0, 920, 86);
    SpeedOrderBarPanel = new QWidget(SpeedOrderPage2);
    SpeedOrderBarPanel->setObjectName(QStringLiteral("SpeedOrderBarPanel"));
    SpeedOrderBarPanel->setGeometry(8, 0, 660, 86);

    auto check = [](const QString &name, const QString &text) {
        auto *c = new QCheckBox(text);
        c->setObjectName(name);
        return c;
    };
    auto label = [](const QString &name, const QString &text) {
        auto *l = new QLabel(text);
        l->setObjectName(name);
        return l;
    };
    auto button = [](const QString &name, const QString &text) {
        auto *b = new QPushButton(text);
        b->setObjectName(name);
        b->setFocusPolicy(Qt::TabFocus);
        return b;
    };

    ProductLockCB = check(QStringLiteral("ProductLockCB"), QStringLiteral("鎖定商品"));
    QuickOrderCB = check(QStringLiteral("QuickOrderCB"), QStringLiteral("下單不確認"));
    lProductName = label(QStringLiteral("lProductName"), QStringLiteral("商品"));
    ProductListCob = new QComboBox;
    ProductListCob->setObjectName(QStringLiteral("ProductListCob"));
    MarketPriceCB = check(QStringLiteral("MarketPriceCB"), QStringLiteral("市價單"));
    MinutePriceCB = check(QStringLiteral("MinutePriceCB"), QStringLiteral("批分單"));
    ClosePriceCB = check(QStringLiteral("ClosePriceCB"), QStringLiteral("收盤單"));
    lCustPrice = check(QStringLiteral("lCustPrice"), QStringLiteral("限價"));
    CustPriceEdt = new DigitEdit(7, 1, 9999999);
    CustPriceEdt->setObjectName(QStringLiteral("CustPriceEdt"));
    CustPriceEdt->setEnabled(false);
    GetNowTradeBtn = button(QStringLiteral("GetNowTradeBtn"), QStringLiteral("現"));
    for (int i = 0; i < 5; ++i) {
        DefQtyBtn[i] = button(QStringLiteral("DefQty%1Btn").arg(i + 1), QString::number(i + 1));
        connect(DefQtyBtn[i], &QPushButton::clicked, this, [this, i] { QtyEdt->setValue(DefQtyBtn[i]->text().toInt()); });
    }
    DefQtySetupBtn = button(QStringLiteral("DefQtySetupBtn"), QStringLiteral("設"));
    lQty = label(QStringLiteral("lQty"), QStringLiteral("口數"));
    QtyEdt = new DigitEdit(3, 1, 999);
    QtyEdt->setObjectName(QStringLiteral("QtyEdt"));
    QtyEdt->setValue(1);
    QtyEdt->setEmptyFallback(1);
    AllptradeBtn = button(QStringLiteral("AllptradeBtn"), QStringLiteral(" 全平"));
    lWin = label(QStringLiteral("lWin"), QStringLiteral("停利"));
    WinEdt = new DigitEdit(3, 0, 999);
    WinEdt->setObjectName(QStringLiteral("WinEdt"));
    WinEdt->setValue(0);
    lLose = label(QStringLiteral("lLose"), QStringLiteral("停損"));
    LoseEdt = new DigitEdit(3, 0, 999);
    LoseEdt->setObjectName(QStringLiteral("LoseEdt"));
    LoseEdt->setValue(0);
    TxBuyBtn = button(QStringLiteral("TxBuyBtn"), QStringLiteral("多單"));
    TxSellBtn = button(QStringLiteral("TxSellBtn"), QStringLiteral("空單"));

    SpeedProductLockCB = check(QStringLiteral("SpeedProductLockCB"), QStringLiteral("鎖定商品"));
    lSpeedProductNameTitle = label(QStringLiteral("lSpeedProductNameTitle"), QStringLiteral("商品："));
    lSpeedProductName = label(QStringLiteral("lSpeedProductName"), QString());
    lSpeedProductTodayProfitTitle = label(QStringLiteral("lSpeedProductTodayProfitTitle"), QStringLiteral("今日損益："));
    lSpeedProductTodayProfit = label(QStringLiteral("lSpeedProductTodayProfit"), QStringLiteral("0"));
    lSpeedBuyQty = label(QStringLiteral("lSpeedBuyQty"), QStringLiteral("口數"));
    lSpeedSellQty = label(QStringLiteral("lSpeedSellQty"), QStringLiteral("口數"));
    lSpeedBuyQtyEdt = new DigitEdit(3, 1, 999);
    lSpeedBuyQtyEdt->setObjectName(QStringLiteral("lSpeedBuyQtyEdt"));
    lSpeedBuyQtyEdt->setValue(1);
    lSpeedBuyQtyEdt->setEmptyFallback(1);
    lSpeedSellQtyEdt = new DigitEdit(3, 1, 999);
    lSpeedSellQtyEdt->setObjectName(QStringLiteral("lSpeedSellQtyEdt"));
    lSpeedSellQtyEdt->setValue(1);
    lSpeedSellQtyEdt->setEmptyFallback(1);
    SpeedTxBuyBtn = button(QStringLiteral("SpeedTxBuyBtn"), QStringLiteral("多單"));
    SpeedTxSellBtn = button(QStringLiteral("SpeedTxSellBtn"), QStringLiteral("空單"));
    SpeedAllptradeBtn = button(QStringLiteral("SpeedAllptradeBtn"), QStringLiteral(" 全平"));

    for (QPushButton *b : {AllptradeBtn, SpeedAllptradeBtn}) {
        setFontSize(b, 11);
        b->setEnabled(false);
    }

    ContinuousTime = new QTimer(this);
    ContinuousTime->setObjectName(QStringLiteral("ContinuousTime"));
    ContinuousTime->setSingleShot(true);
    ContinuousTime->setInterval(3000);
    connect(ContinuousTime, &QTimer::timeout, this, &OrderEntry::reArmOrderEntry);

    for (QCheckBox *b : {MarketPriceCB, MinutePriceCB, ClosePriceCB})
        connect(b, &QCheckBox::clicked, this, [this, b](bool on) { kindClicked(b, on); });
    connect(lCustPrice, &QCheckBox::clicked, this, &OrderEntry::limitClicked);
    connect(GetNowTradeBtn, &QPushButton::clicked, this, &OrderEntry::nowPriceClicked);
    connect(QuickOrderCB, &QCheckBox::clicked, this, &OrderEntry::quickOrderClicked);
    connect(ProductLockCB, &QCheckBox::clicked, this, [this](bool on) { lockClicked(ProductLockCB, on); });
    connect(SpeedProductLockCB, &QCheckBox::clicked, this, [this](bool on) { lockClicked(SpeedProductLockCB, on); });
    connect(ProductListCob, qOverload<int>(&QComboBox::activated), this, &OrderEntry::productChosen);
    connect(TxBuyBtn, &QPushButton::clicked, this, [this] { clickBuySell(1, 1); });
    connect(TxSellBtn, &QPushButton::clicked, this, [this] { clickBuySell(-1, 1); });
    connect(SpeedTxBuyBtn, &QPushButton::clicked, this, [this] { clickBuySell(1, 3); });
    connect(SpeedTxSellBtn, &QPushButton::clicked, this, [this] { clickBuySell(-1, 3); });
    connect(AllptradeBtn, &QPushButton::clicked, this, &OrderEntry::closeAllClicked);
    connect(SpeedAllptradeBtn, &QPushButton::clicked, this, &OrderEntry::speedCloseAllClicked);
    connect(DefQtySetupBtn, &QPushButton::clicked, this, &OrderEntry::quantitySetupRequested);
    // Leaving the quantity or a stop field with the quantity empty puts 1 back.
    for (DigitEdit *e : {WinEdt, LoseEdt})
        connect(e, &DigitEdit::left, this, [this] {
            if (QtyEdt->text().trimmed().isEmpty())
                QtyEdt->setValue(1);
        });
    applyScheme();
}

bool OrderEntry::eventFilter(QObject *obj, QEvent *e)
{
    if (e->type() == QEvent::Resize) {
        if (auto *page = qobject_cast<QWidget *>(obj))
            centrePanel(page);
    }
    return QObject::eventFilter(obj, e);
}

void OrderEntry::repaintBar()
{
    (m_arrangement == SideBar ? m_bar1 : m_bar2)->update();
}

void OrderEntry::applyScheme()
{
    const BoardColours &c = m_ctx->colours();
    const bool dark = m_ctx->scheme == ColourScheme::Dark;
    const QColor text = dark ? QColor(Qt::white) : QColor(Qt::black);
    for (QWidget *w : {static_cast<QWidget *>(ClosePriceCB), static_cast<QWidget *>(MarketPriceCB),
                       static_cast<QWidget *>(MinutePriceCB)})
        setTextColour(w, text);
    setTextColour(GetNowTradeBtn, dark ? QColor(255, 255, 0) : QColor(Qt::black));
    for (QWidget *w : {static_cast<QWidget *>(lWin), static_cast<QWidget *>(TxBuyBtn), static_cast<QWidget *>(SpeedTxBuyBtn)})
        setTextColour(w, c.up);
    for (QWidget *w : {static_cast<QWidget *>(lLose), static_cast<QWidget *>(TxSellBtn), static_cast<QWidget *>(SpeedTxSellBtn)})
        setTextColour(w, c.down);
    for (QPushButton *b : DefQtyBtn)
        setTextColour(b, text);
    // The bar's own background follows the scheme so that its texts stay readable.
    const QColor back = dark ? QColor(24, 24, 24) : QColor(236, 236, 236);
    for (QWidget *w : {OrderPage1, SpeedOrderPage1, OrderPage2, SpeedOrderPage2}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, back);
        p.setColor(QPalette::Button, dark ? QColor(52, 52, 52) : QColor(246, 246, 246));
        w->setPalette(p);
        w->setAutoFillBackground(true);
    }
    for (QWidget *w : {static_cast<QWidget *>(ProductLockCB), static_cast<QWidget *>(QuickOrderCB),
                       static_cast<QWidget *>(lCustPrice), static_cast<QWidget *>(lProductName),
                       static_cast<QWidget *>(lQty), static_cast<QWidget *>(SpeedProductLockCB),
                       static_cast<QWidget *>(lSpeedProductNameTitle), static_cast<QWidget *>(lSpeedProductName),
                       static_cast<QWidget *>(lSpeedProductTodayProfitTitle), static_cast<QWidget *>(lSpeedBuyQty),
                       static_cast<QWidget *>(lSpeedSellQty)})
        setTextColour(w, text);
}

void OrderEntry::setQuantityButtons(const QList<int> &values)
{
    for (int i = 0; i < 5; ++i)
        DefQtyBtn[i]->setText(QString::number(i < values.size() ? values[i] : i + 1));
}

void OrderEntry::loadQuantityButtons(const IniFile &ini)
{
    QList<int> values;
    for (int i = 1; i <= 5; ++i)
        values.append(ini.intValue(QStringLiteral("QtyBtn"), QStringLiteral("Qty%1").arg(i), i));
    setQuantityButtons(values);
}

QString OrderEntry::boxProductId() const
{
    return ProductListCob->currentIndex() < 0 ? QString() : ProductListCob->currentData().toString();
}

QString OrderEntry::boxClassCode() const
{
    const ProductMasterRecord m = m_ctx->masterOf(boxProductId());
    return m.isNull() ? QString() : m.classCode().trimmed();
}

int OrderEntry::lastPriceOfBox() const
{
    const QuoteRecord q = m_ctx->quoteOf(boxProductId());
    return q.isNull() ? 0 : q.last();
}

void OrderEntry::clickBuySell(int side, int source)
{
    emit showOrdersTab();
    QTabWidget *bar = m_arrangement == SideBar ? m_bar1 : m_bar2;
    bar->setCurrentIndex(source == 3 ? 1 : 0);
    if (!m_latch)
        return;
    m_latch = false;
    placeOrder(side, source);
}

bool OrderEntry::checkLimitRange(int price, const QString &productId, const QString &classCode, LimitRange *range) const
{
    return checkLimitRangeFor(*m_ctx, price, productId, classCode, range);
}

void OrderEntry::placeOrder(int side, int source)
{
    try {
        OrderCheckInput in;
        in.connected = m_ctx->connected();
        in.itemSelected = ProductListCob->currentIndex() >= 0;
        in.boxText = ProductListCob->currentText();
        in.side = side;
        in.source = source;
        in.marketTicked = MarketPriceCB->isChecked();
        in.minuteTicked = MinutePriceCB->isChecked();
        in.closeTicked = ClosePriceCB->isChecked();
        in.limitTicked = lCustPrice->isChecked();
        in.memberStatus = m_ctx->member.status;
        in.accountState = m_ctx->member.accountState;
        const QString id = boxProductId();
        const ProductMasterRecord m = m_ctx->masterOf(id);
        in.inMaster = !m.isNull();
        if (in.inMaster) {
            in.tradableFlag = m.tradable();
            in.acceptingFlag = m.acceptsOrders();
            in.productName = m.productName();
        }
        const QuoteRecord q = m_ctx->quoteOf(id);
        in.hasQuote = !q.isNull();
        if (in.hasQuote) {
            in.marketState = q.marketState();
            in.noNewFlag = q.noNewPosition();
            in.tradingDate = q.tradingDate();
        }
        in.insufficientBalance = m_ctx->figures.insufficientBalance();
        in.speedBuyQty = lSpeedBuyQtyEdt->value();
        in.speedSellQty = lSpeedSellQtyEdt->value();
        in.winPoints = std::max(0, WinEdt->rawValue());
        in.losePoints = std::max(0, LoseEdt->rawValue());
        in.maxStop = WinEdt->isHidden() ? -1 : WinEdt->maximum();
        in.minWin = m_minWin;
        in.minLose = m_minLose;
        in.limitPrice = CustPriceEdt->rawValue() < 0 ? 0 : CustPriceEdt->rawValue();
        in.quantity = QtyEdt->value();
        if (in.limitTicked || tickedPriceKind(in.marketTicked, in.minuteTicked, in.closeTicked, in.limitTicked) == 1)
            checkLimitRange(in.limitPrice, id, boxClassCode(), &in.limitRange);
        in.account = m_ctx->account;
        in.productId = id;
        if (in.productName.isEmpty())
            in.productName = in.boxText;
        in.quickOrder = !QuickOrderCB->isHidden() && QuickOrderCB->isChecked();

        const OrderCheckResult r = checkNewOrder(in);
        if (!r.accepted) {
            if (r.setWin)
                WinEdt->setValue(*r.setWin);
            if (r.setLose)
                LoseEdt->setValue(*r.setLose);
            if (r.setLimitPrice)
                CustPriceEdt->setText(QString::number(*r.setLimitPrice));
            if (r.show == OrderCheckResult::Show::SystemBox)
                m_ctx->showBox(r.text);
            else
                m_ctx->showPopUp(r.text);
            reArmOrderEntry();
            return;
        }
        confirmAndSend(!r.confirm, r.ticket);
    } catch (...) {
        reArmOrderEntry();
    }
}

void OrderEntry::confirmAndSend(bool skipConfirm, const OrderRequest &order)
{
    if (skipConfirm || (confirmOrder && confirmOrder(order)))
        sendNewOrder(order);
    WinEdt->setValue(0);
    LoseEdt->setValue(0);
    startContinuousTime();
}

void OrderEntry::sendNewOrder(const OrderRequest &order)
{
    m_ctx->send(buildOrder(order));
    emit orderSent(order);
}

void OrderEntry::startContinuousTime()
{
    ContinuousTime->start();
}

void OrderEntry::reArmOrderEntry()
{
    m_latch = true;
    if (!AllptradeBtn->isHidden() || !SpeedAllptradeBtn->isHidden())
        refreshCloseAllButton(boxProductId());
    repaintBar();
}

void OrderEntry::showBuySell(bool on)
{
    for (QWidget *w : {static_cast<QWidget *>(TxBuyBtn), static_cast<QWidget *>(TxSellBtn),
                       static_cast<QWidget *>(SpeedTxBuyBtn), static_cast<QWidget *>(SpeedTxSellBtn),
                       static_cast<QWidget *>(AllptradeBtn), static_cast<QWidget *>(SpeedAllptradeBtn)})
        w->setVisible(on);
}

void OrderEntry::setOrderButtonsEnabled(bool on)
{
    m_buttonsEnabled = on;
    for (QPushButton *b : {TxBuyBtn, TxSellBtn, SpeedTxBuyBtn, SpeedTxSellBtn})
        b->setEnabled(on);
}

void OrderEntry::setupOrderBar(const QString &classCode, const QString &productId)
{
    const QString c = classCode.trimmed();
    if (c.isEmpty()) {
        showBuySell(false);
        clearProductLocks();
        m_bar1->setTabVisible(1, false);
        m_bar2->setTabVisible(1, false);
        return;
    }
    const ClassParamRecord cls = m_ctx->classOf(c);
    if (cls.isNull())
        return;
    auto kindBox = [](QCheckBox *b, bool allowed) {
        b->setVisible(allowed);
        if (!allowed)
            b->setChecked(false);
    };
    kindBox(MarketPriceCB, cls.marketAllowed() != 0);
    if (MarketPriceCB->isChecked())
        setupStopFields(c, 0);
    kindBox(MinutePriceCB, cls.perMinuteAllowed() != 0);
    if (MinutePriceCB->isChecked())
        setupStopFields(c, 2);
    if (cls.closingPriceAllowed() != 0) {
        if (m_arrangement == SideBar)
            ClosePriceCB->move(!MinutePriceCB->isHidden() ? 147 : 75, ClosePriceCB->y());
        kindBox(ClosePriceCB, !m_ctx->hideClosePrice);
    } else {
        kindBox(ClosePriceCB, false);
    }
    if (ClosePriceCB->isChecked())
        setupStopFields(c, -1);
    const bool limit = cls.limitAllowed() != 0;
    lCustPrice->setVisible(limit);
    CustPriceEdt->setVisible(limit);
    GetNowTradeBtn->setVisible(limit);
    const bool anyKindShown = !MarketPriceCB->isHidden() || !MinutePriceCB->isHidden() || !ClosePriceCB->isHidden();
    const bool anyKindTicked = MarketPriceCB->isChecked() || MinutePriceCB->isChecked() || ClosePriceCB->isChecked();
    if (!anyKindShown || !anyKindTicked) {
        const bool priceShown = !CustPriceEdt->isHidden();
        lCustPrice->setChecked(priceShown);
        CustPriceEdt->setEnabled(priceShown);
        if (priceShown)
            setupStopFields(c, 1);
    }
    ProductMasterRecord first;
    if (m_ctx->stores.master)
        for (int i = 0; i < m_ctx->stores.master->count(); ++i)
            if (m_ctx->stores.master->at(i).classCode().trimmed() == c) {
                first = m_ctx->stores.master->at(i);
                break;
            }
    if (first.isNull()) {
        showBuySell(false);
    } else if (first.tradable() == 1 && first.acceptsOrders() == 1) {
        showBuySell(true);
        const bool closeAll = cls.closeAllAllowed() != 0;
        AllptradeBtn->setVisible(closeAll);
        SpeedAllptradeBtn->setVisible(closeAll);
        refreshCloseAllButton(productId);
    } else {
        showBuySell(false);
        clearProductLocks();
    }
    const bool speed = cls.marketAllowed() != 0 && cls.speedAllowed() != 0;
    m_bar1->setTabVisible(1, speed);
    m_bar2->setTabVisible(1, speed);
    repaintBar();
}

void OrderEntry::setupStopFields(const QString &classCode, int kind)
{
    for (QWidget *w : {static_cast<QWidget *>(lWin), static_cast<QWidget *>(lLose), static_cast<QWidget *>(WinEdt),
                       static_cast<QWidget *>(LoseEdt)})
        w->hide();
    const ClassParamRecord cls = m_ctx->classOf(classCode);
    if (cls.isNull())
        return;
    bool yes = false;
    if (kind == 0)
        yes = cls.stopWithMarket() != 0;
    else if (kind == 1)
        yes = cls.stopWithLimit() != 0;
    else if (kind == 2)
        yes = cls.stopWithPerMinute() != 0;
    if (!yes)
        return;
    for (QWidget *w : {static_cast<QWidget *>(lWin), static_cast<QWidget *>(lLose), static_cast<QWidget *>(WinEdt),
                       static_cast<QWidget *>(LoseEdt)})
        w->show();
    const int maxStop = cls.maxMovePerLot();
    WinEdt->setMaximum(maxStop);
    LoseEdt->setMaximum(maxStop);
    m_minWin = cls.minStopProfit();
    m_minLose = cls.minStopLoss();
    WinEdt->setEnabled(maxStop != 0);
    LoseEdt->setEnabled(maxStop != 0);
}

void OrderEntry::kindClicked(QCheckBox *box, bool checked)
{
    if (!checked)
        return;
    for (QCheckBox *b : {MarketPriceCB, MinutePriceCB, ClosePriceCB, lCustPrice})
        if (b != box)
            b->setChecked(false);
    CustPriceEdt->setEnabled(false);
    WinEdt->setValue(0);
    LoseEdt->setValue(0);
    const int kind = box == MarketPriceCB ? 0 : box == MinutePriceCB ? 2 : -1;
    setupStopFields(boxClassCode(), kind);
}

void OrderEntry::limitClicked(bool checked)
{
    if (!checked) {
        CustPriceEdt->setEnabled(false);
        return;
    }
    for (QCheckBox *b : {MarketPriceCB, MinutePriceCB, ClosePriceCB})
        b->setChecked(false);
    lCustPrice->setChecked(true);
    CustPriceEdt->setEnabled(true);
    WinEdt->setValue(0);
    LoseEdt->setValue(0);
    CustPriceEdt->setText(QString::number(lastPriceOfBox()));
    setupStopFields(boxClassCode(), 1);
    CustPriceEdt->setFocus();
}

void OrderEntry::nowPriceClicked()
{
    limitClicked(true);
}

void OrderEntry::quickOrderClicked(bool checked)
{
    if (checked)
        m_ctx->showPopUp(QStringLiteral("請注意!!選擇「下單不確認」\n下單不會出現確認視窗。"));
}

bool OrderEntry::productLocked() const
{
    return ProductLockCB->isChecked();
}

void OrderEntry::clearProductLocks()
{
    ProductLockCB->setChecked(false);
    SpeedProductLockCB->setChecked(false);
    ProductListCob->setEnabled(true);
}

void OrderEntry::setProductLock(bool on)
{
    lockClicked(ProductLockCB, on);
}

void OrderEntry::lockClicked(QCheckBox *box, bool checked)
{
    ProductLockCB->setChecked(checked);
    SpeedProductLockCB->setChecked(checked);
    Q_UNUSED(box);
    if (ProductListCob->currentIndex() < 0 || ProductListCob->currentText().trimmed().isEmpty()) {
        clearProductLocks();
        return;
    }
    const QString id = boxProductId();
    const QuoteRecord q = m_ctx->quoteOf(id);
    if (m_ctx->tradable(id) && !q.isNull() && q.marketState() == 0) {
        ProductListCob->setEnabled(!checked);
        return;
    }
    clearProductLocks();
}

void OrderEntry::tradingClosed()
{
    m_latch = false;
    clearProductLocks();
}

void OrderEntry::setHideClosePrice(bool hide)
{
    m_ctx->hideClosePrice = hide;
    if (hide) {
        ClosePriceCB->setChecked(false);
        ClosePriceCB->hide();
    }
}

void OrderEntry::fillProductBox()
{
    const QString remembered = boxProductId();
    ProductListCob->clear();
    const TradingStores &s = m_ctx->stores;
    if (!s.master || !s.quotes)
        return;
    for (int i = 0; i < s.master->count(); ++i) {
        const ProductMasterRecord m = s.master->at(i);
        const QString id = m.productId().trimmed();
        const QuoteRecord q = m_ctx->quoteOf(id);
        if (q.isNull() || m.productName().trimmed().isEmpty())
            continue;
        if (onBoard && !onBoard(id))
            continue;
        ProductListCob->addItem(m.productName(), id);
    }
    if (s.quotes->isEmpty())
        return;
    auto select = [this](const QString &id) {
        const int i = ProductListCob->findData(id);
        ProductListCob->setCurrentIndex(i >= 0 ? i : (ProductListCob->count() > 0 ? 0 : -1));
        setupOrderBar(boxClassCode(), boxProductId());
        lSpeedProductName->setText(ProductListCob->currentText());
    };
    if (!productLocked()) {
        if (m_ctx->selection && m_ctx->selection->hasProduct())
            select(m_ctx->selection->productId);
        else
            select(QString());
        m_ctx->stats.currentProduct = boxProductId();
    } else if (!remembered.isEmpty()) {
        select(remembered);
        m_ctx->stats.currentProduct = boxProductId();
    } else {
        clearProductLocks();
    }
}

void OrderEntry::productChosen(int index)
{
    if (index < 0 || index >= ProductListCob->count())
        return;
    ProductListCob->setCurrentIndex(index);
    const QString id = boxProductId();
    const QString cls = boxClassCode();
    CurrentSelection *sel = m_ctx->selection;
    if (!sel || sel->productId != id) {
        if (sel) {
            const QuoteRecord q = m_ctx->quoteOf(id);
            sel->row = index + 1;
            sel->classCode = cls;
            sel->productId = id;
            sel->productName = ProductListCob->currentText();
            sel->referencePrice = q.isNull() ? 0 : q.referencePrice();
            sel->tradingDate = q.isNull() ? 0 : q.tradingDate();
        }
        (m_arrangement == SideBar ? m_bar1 : m_bar2)->setCurrentIndex(0);
        QtyEdt->setValue(1);
        setupOrderBar(cls, id);
        lSpeedProductName->setText(ProductListCob->currentText());
        m_ctx->stats.currentProduct = id;
        emit selectionChosen(index + 1, cls, id);
    }
    CustPriceEdt->setText(QString::number(lastPriceOfBox()));
    WinEdt->setValue(0);
    LoseEdt->setValue(0);
}

void OrderEntry::boardSelected(const QString &classCode, const QString &productId)
{
    QtyEdt->setValue(1);
    if (!productLocked()) {
        setupOrderBar(classCode, productId);
        const int i = ProductListCob->findData(productId.trimmed());
        if (i >= 0)
            ProductListCob->setCurrentIndex(i);
        lSpeedProductName->setText(ProductListCob->currentText());
        m_ctx->stats.currentProduct = productId.trimmed();
    }
    if (boxProductId() == productId.trimmed())
        CustPriceEdt->setText(QString::number(lastPriceOfBox()));
    WinEdt->setValue(0);
    LoseEdt->setValue(0);
}

void OrderEntry::setCloseAllEnabled(bool on)
{
    AllptradeBtn->setEnabled(on);
    SpeedAllptradeBtn->setEnabled(on);
}

void OrderEntry::refreshCloseAllButton(const QString &productId)
{
    const BoardColours &c = m_ctx->colours();
    setCloseAllEnabled(false);
    setTextColour(AllptradeBtn, c.unchanged);
    setTextColour(SpeedAllptradeBtn, c.unchanged);
    const QString id = productId.trimmed();
    QString name = m_ctx->masterOf(id).isNull() ? ProductListCob->currentText() : m_ctx->masterOf(id).productName();
    const QString caption = QStringLiteral("%1 全平").arg(shortName(name));
    AllptradeBtn->setText(caption);
    SpeedAllptradeBtn->setText(caption);
    const Store<OrderRecord> *open = m_ctx->stores.openPositions;
    if (!open || id.isEmpty())
        return;
    int count = 0;
    int lastSide = 0;
    for (int i = 0; i < open->count(); ++i) {
        const OrderRecord p = open->at(i);
        if (p.productId().trimmed() != id || !countsForCloseAll(p.holdDeduction(), p.holdFlag()))
            continue;
        ++count;
        lastSide = p.side();
    }
    if (count > 0) {
        setCloseAllEnabled(true);
        const QColor col = lastSide == 1 ? c.up : c.down;
        setTextColour(AllptradeBtn, col);
        setTextColour(SpeedAllptradeBtn, col);
    }
}

bool OrderEntry::buildCloseList(const QString &productId, int source, QList<OrderRequest> *list) const
{
    list->clear();
    const Store<OrderRecord> *open = m_ctx->stores.openPositions;
    if (!open || open->isEmpty())
        return false;
    const QString id = productId.trimmed();
    int kind = tickedPriceKind(MarketPriceCB->isChecked(), MinutePriceCB->isChecked(), ClosePriceCB->isChecked(),
                               lCustPrice->isChecked());
    if (kind < 0)
        kind = 0;
    const QuoteRecord q = m_ctx->quoteOf(id);
    const double date = q.isNull() ? 0 : std::trunc(q.tradingDate());
    for (int i = 0; i < open->count(); ++i) {
        const OrderRecord p = open->at(i);
        if (p.productId().trimmed() != id)
            continue;
        OrderRequest r;
        r.account = m_ctx->account;
        r.priceKind = uint8_t(kind);
        r.productId = p.productId();
        r.productName = p.productName();
        r.side = p.side() == 1 ? -1 : 1;
        r.limitPrice = lCustPrice->isChecked() ? (CustPriceEdt->rawValue() < 0 ? 0 : CustPriceEdt->rawValue()) : 0;
        r.stopProfit = 0;
        r.stopLoss = 0;
        r.quantity = int16_t(p.quantity());
        r.tradingDate = date;
        r.positionKey = p.orderNumber();
        r.source = uint8_t(source);
        list->append(r);
    }
    return true;
}

void OrderEntry::sendCloseAll(const OrderRequest &first, int source)
{
    CloseAllRequest r;
    r.account = first.account;
    r.priceKind = first.priceKind;
    r.productId = first.productId;
    r.productName = first.productName;
    r.limitPrice = first.limitPrice;
    r.tradingDate = first.tradingDate;
    r.source = uint8_t(source);
    m_ctx->send(buildCloseAll(r));
}

void OrderEntry::closeAllClicked()
{
    try {
        setCloseAllEnabled(false);
        if (tickedPriceKind(MarketPriceCB->isChecked(), MinutePriceCB->isChecked(), ClosePriceCB->isChecked(),
                            lCustPrice->isChecked()) < 0) {
            m_ctx->showPopUp(kindMissingText());
            reArmOrderEntry();
            return;
        }
        QList<OrderRequest> list;
        if (buildCloseList(boxProductId(), 1, &list) && !list.isEmpty()) {
            const bool quick = !QuickOrderCB->isHidden() && QuickOrderCB->isChecked();
            if (quick || (confirmCloseAll && confirmCloseAll(list)))
                sendCloseAll(list.first(), 1);
        }
        startContinuousTime();
    } catch (...) {
    }
}

void OrderEntry::speedCloseAllClicked()
{
    try {
        setCloseAllEnabled(false);
        QList<OrderRequest> list;
        if (buildCloseList(boxProductId(), 3, &list) && !list.isEmpty())
            sendCloseAll(list.first(), 3);
        startContinuousTime();
    } catch (...) {
    }
}
