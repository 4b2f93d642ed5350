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
    m_bar1->setObjectName(QStringLiteral("sideOrderBar"));
    m_bar1->setTabPosition(QTabWidget::South);
    m_bar2 = new QTabWidget;
    m_bar2->setObjectName(QStringLiteral("bottomOrderBar"));
    m_bar2->setTabPosition(QTabWidget::West);
    m_bar2->tabBar()->setUsesScrollButtons(false);
    m_bar2->setMinimumHeight(100);

    m_sideGeneralPage = new QWidget;
    m_sideSpeedPage = new QWidget;
    m_bottomGeneralPage = new QWidget;
    m_bottomSpeedPage = new QWidget;
    m_bar1->addTab(m_sideGeneralPage, QStringLiteral("一般"));
    m_bar1->addTab(m_sideSpeedPage, QStringLiteral("光速"));
    m_bar2->addTab(m_bottomGeneralPage, QStringLiteral("一般"));
    m_bar2->addTab(m_bottomSpeedPage, QStringLiteral("光速"));
    for (QWidget *p : {m_sideGeneralPage, m_sideSpeedPage, m_bottomGeneralPage, m_bottomSpeedPage})
        p->installEventFilter(this);

    m_sideGeneralPanel = new QWidget(m_sideGeneralPage);
    m_sideGeneralPanel->setObjectName(QStringLiteral("sideGeneralPanel"));
    m_sideGeneralPanel->setGeometry(16, 0, 217, 281);
    m_sideSpeedPanel = new QWidget(m_sideSpeedPage);
    m_sideSpeedPanel->setObjectName(QStringLiteral("sideSpeedPanel"));
    m_sideSpeedPanel->setGeometry(16, 0, 217, 281);
    m_bottomGeneralPanel = new QWidget(m_bottomGeneralPage);
    m_bottomGeneralPanel->setObjectName(QStringLiteral("bottomGeneralPanel"));
    m_bottomGeneralPanel->setGeometry(8, 0, 920, 86);
    m_bottomSpeedPanel = new QWidget(m_bottomSpeedPage);
    m_bottomSpeedPanel->setObjectName(QStringLiteral("bottomSpeedPanel"));
    m_bottomSpeedPanel->setGeometry(8, 0, 660, 86);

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

    m_productLockBox = check(QStringLiteral("productLockBox"), QStringLiteral("鎖定商品"));
    m_skipConfirmBox = check(QStringLiteral("skipConfirmBox"), QStringLiteral("下單不確認"));
    m_productCaption = label(QStringLiteral("productCaption"), QStringLiteral("商品"));
    m_productBox = new QComboBox;
    m_productBox->setObjectName(QStringLiteral("productBox"));
    m_marketOrderBox = check(QStringLiteral("marketOrderBox"), QStringLiteral("市價單"));
    m_minuteOrderBox = check(QStringLiteral("minuteOrderBox"), QStringLiteral("批分單"));
    m_closingOrderBox = check(QStringLiteral("closingOrderBox"), QStringLiteral("收盤單"));
    m_limitOrderBox = check(QStringLiteral("limitOrderBox"), QStringLiteral("限價"));
    m_limitPriceEdit = new DigitEdit(7, 1, 9999999);
    m_limitPriceEdit->setObjectName(QStringLiteral("limitPriceEdit"));
    m_limitPriceEdit->setEnabled(false);
    m_lastPriceButton = button(QStringLiteral("lastPriceButton"), QStringLiteral("現"));
    for (int i = 0; i < 5; ++i) {
        m_quantityButtons[i] = button(QStringLiteral("quantity%1Button").arg(i + 1), QString::number(i + 1));
        connect(m_quantityButtons[i], &QPushButton::clicked, this, [this, i] { m_quantityEdit->setValue(m_quantityButtons[i]->text().toInt()); });
    }
    m_quantitySetupButton = button(QStringLiteral("quantitySetupButton"), QStringLiteral("設"));
    m_quantityCaption = label(QStringLiteral("quantityCaption"), QStringLiteral("口數"));
    m_quantityEdit = new DigitEdit(3, 1, 999);
    m_quantityEdit->setObjectName(QStringLiteral("quantityEdit"));
    m_quantityEdit->setValue(1);
    m_quantityEdit->setEmptyFallback(1);
    m_closeAllButton = button(QStringLiteral("closeAllButton"), QStringLiteral(" 全平"));
    m_stopProfitCaption = label(QStringLiteral("stopProfitCaption"), QStringLiteral("停利"));
    m_stopProfitEdit = new DigitEdit(3, 0, 999);
    m_stopProfitEdit->setObjectName(QStringLiteral("stopProfitEdit"));
    m_stopProfitEdit->setValue(0);
    m_stopLossCaption = label(QStringLiteral("stopLossCaption"), QStringLiteral("停損"));
    m_stopLossEdit = new DigitEdit(3, 0, 999);
    m_stopLossEdit->setObjectName(QStringLiteral("stopLossEdit"));
    m_stopLossEdit->setValue(0);
    m_buyButton = button(QStringLiteral("buyButton"), QStringLiteral("多單"));
    m_sellButton = button(QStringLiteral("sellButton"), QStringLiteral("空單"));

    m_speedProductLockBox = check(QStringLiteral("speedProductLockBox"), QStringLiteral("鎖定商品"));
    m_speedProductCaption = label(QStringLiteral("speedProductCaption"), QStringLiteral("商品："));
    m_speedProductLabel = label(QStringLiteral("speedProductLabel"), QString());
    m_speedProfitCaption = label(QStringLiteral("speedProfitCaption"), QStringLiteral("今日損益："));
    m_speedProfitLabel = label(QStringLiteral("speedProfitLabel"), QStringLiteral("0"));
    m_speedBuyQuantityCaption = label(QStringLiteral("speedBuyQuantityCaption"), QStringLiteral("口數"));
    m_speedSellQuantityCaption = label(QStringLiteral("speedSellQuantityCaption"), QStringLiteral("口數"));
    m_speedBuyQuantityEdit = new DigitEdit(3, 1, 999);
    m_speedBuyQuantityEdit->setObjectName(QStringLiteral("speedBuyQuantityEdit"));
    m_speedBuyQuantityEdit->setValue(1);
    m_speedBuyQuantityEdit->setEmptyFallback(1);
    m_speedSellQuantityEdit = new DigitEdit(3, 1, 999);
    m_speedSellQuantityEdit->setObjectName(QStringLiteral("speedSellQuantityEdit"));
    m_speedSellQuantityEdit->setValue(1);
    m_speedSellQuantityEdit->setEmptyFallback(1);
    m_speedBuyButton = button(QStringLiteral("speedBuyButton"), QStringLiteral("多單"));
    m_speedSellButton = button(QStringLiteral("speedSellButton"), QStringLiteral("空單"));
    m_speedCloseAllButton = button(QStringLiteral("speedCloseAllButton"), QStringLiteral(" 全平"));

    for (QPushButton *b : {m_closeAllButton, m_speedCloseAllButton}) {
        setFontSize(b, 11);
        b->setEnabled(false);
    }

    m_reArmTimer = new QTimer(this);
    m_reArmTimer->setObjectName(QStringLiteral("reArmTimer"));
    m_reArmTimer->setSingleShot(true);
    m_reArmTimer->setInterval(3000);
    connect(m_reArmTimer, &QTimer::timeout, this, &OrderEntry::reArmOrderEntry);

    for (QCheckBox *b : {m_marketOrderBox, m_minuteOrderBox, m_closingOrderBox})
        connect(b, &QCheckBox::clicked, this, [this, b](bool on) { choosePriceKind(b, on); });
    connect(m_limitOrderBox, &QCheckBox::clicked, this, &OrderEntry::chooseLimitPrice);
    connect(m_lastPriceButton, &QPushButton::clicked, this, &OrderEntry::fillLastPrice);
    connect(m_skipConfirmBox, &QCheckBox::clicked, this, &OrderEntry::warnSkipConfirm);
    connect(m_productLockBox, &QCheckBox::clicked, this, [this](bool on) { lockProduct(m_productLockBox, on); });
    connect(m_speedProductLockBox, &QCheckBox::clicked, this, [this](bool on) { lockProduct(m_speedProductLockBox, on); });
    connect(m_productBox, qOverload<int>(&QComboBox::activated), this, &OrderEntry::productChosen);
    connect(m_buyButton, &QPushButton::clicked, this, [this] { clickBuySell(1, 1); });
    connect(m_sellButton, &QPushButton::clicked, this, [this] { clickBuySell(-1, 1); });
    connect(m_speedBuyButton, &QPushButton::clicked, this, [this] { clickBuySell(1, 3); });
    connect(m_speedSellButton, &QPushButton::clicked, this, [this] { clickBuySell(-1, 3); });
    connect(m_closeAllButton, &QPushButton::clicked, this, &OrderEntry::closeAll);
    connect(m_speedCloseAllButton, &QPushButton::clicked, this, &OrderEntry::speedCloseAll);
    connect(m_quantitySetupButton, &QPushButton::clicked, this, &OrderEntry::quantitySetupRequested);
    // Leaving the quantity or a stop field with the quantity empty puts 1 back.
    for (DigitEdit *e : {m_stopProfitEdit, m_stopLossEdit})
        connect(e, &DigitEdit::focusLeft, this, [this] {
            if (m_quantityEdit->text().trimmed().isEmpty())
                m_quantityEdit->setValue(1);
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
    for (QWidget *w : {static_cast<QWidget *>(m_closingOrderBox), static_cast<QWidget *>(m_marketOrderBox),
                       static_cast<QWidget *>(m_minuteOrderBox)})
        setTextColour(w, text);
    setTextColour(m_lastPriceButton, dark ? QColor(255, 255, 0) : QColor(Qt::black));
    for (QWidget *w : {static_cast<QWidget *>(m_stopProfitCaption), static_cast<QWidget *>(m_buyButton), static_cast<QWidget *>(m_speedBuyButton)})
        setTextColour(w, c.up);
    for (QWidget *w : {static_cast<QWidget *>(m_stopLossCaption), static_cast<QWidget *>(m_sellButton), static_cast<QWidget *>(m_speedSellButton)})
        setTextColour(w, c.down);
    for (QPushButton *b : m_quantityButtons)
        setTextColour(b, text);
    // The bar's own background follows the scheme so that its texts stay readable.
    const QColor back = dark ? QColor(24, 24, 24) : QColor(236, 236, 236);
    for (QWidget *w : {m_sideGeneralPage, m_sideSpeedPage, m_bottomGeneralPage, m_bottomSpeedPage}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, back);
        p.setColor(QPalette::Button, dark ? QColor(52, 52, 52) : QColor(246, 246, 246));
        w->setPalette(p);
        w->setAutoFillBackground(true);
    }
    for (QWidget *w : {static_cast<QWidget *>(m_productLockBox), static_cast<QWidget *>(m_skipConfirmBox),
                       static_cast<QWidget *>(m_limitOrderBox), static_cast<QWidget *>(m_productCaption),
                       static_cast<QWidget *>(m_quantityCaption), static_cast<QWidget *>(m_speedProductLockBox),
                       static_cast<QWidget *>(m_speedProductCaption), static_cast<QWidget *>(m_speedProductLabel),
                       static_cast<QWidget *>(m_speedProfitCaption), static_cast<QWidget *>(m_speedBuyQuantityCaption),
                       static_cast<QWidget *>(m_speedSellQuantityCaption)})
        setTextColour(w, text);
}

void OrderEntry::setQuantityButtons(const QList<int> &values)
{
    for (int i = 0; i < 5; ++i)
        m_quantityButtons[i]->setText(QString::number(i < values.size() ? values[i] : i + 1));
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
    return m_productBox->currentIndex() < 0 ? QString() : m_productBox->currentData().toString();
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
    emit ordersTabRequested();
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
        in.itemSelected = m_productBox->currentIndex() >= 0;
        in.boxText = m_productBox->currentText();
        in.side = side;
        in.source = source;
        in.marketTicked = m_marketOrderBox->isChecked();
        in.minuteTicked = m_minuteOrderBox->isChecked();
        in.closeTicked = m_closingOrderBox->isChecked();
        in.limitTicked = m_limitOrderBox->isChecked();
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
        in.speedBuyQty = m_speedBuyQuantityEdit->value();
        in.speedSellQty = m_speedSellQuantityEdit->value();
        in.winPoints = std::max(0, m_stopProfitEdit->rawValue());
        in.losePoints = std::max(0, m_stopLossEdit->rawValue());
        in.maxStop = m_stopProfitEdit->isHidden() ? -1 : m_stopProfitEdit->maximum();
        in.minWin = m_minStopProfit;
        in.minLose = m_minStopLoss;
        in.limitPrice = m_limitPriceEdit->rawValue() < 0 ? 0 : m_limitPriceEdit->rawValue();
        in.quantity = m_quantityEdit->value();
        if (in.limitTicked || tickedPriceKind(in.marketTicked, in.minuteTicked, in.closeTicked, in.limitTicked) == 1)
            checkLimitRange(in.limitPrice, id, boxClassCode(), &in.limitRange);
        in.account = m_ctx->account;
        in.productId = id;
        if (in.productName.isEmpty())
            in.productName = in.boxText;
        in.quickOrder = !m_skipConfirmBox->isHidden() && m_skipConfirmBox->isChecked();

        const OrderCheckResult r = checkNewOrder(in);
        if (!r.accepted) {
            if (r.setWin)
                m_stopProfitEdit->setValue(*r.setWin);
            if (r.setLose)
                m_stopLossEdit->setValue(*r.setLose);
            if (r.setLimitPrice)
                m_limitPriceEdit->setText(QString::number(*r.setLimitPrice));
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
    m_stopProfitEdit->setValue(0);
    m_stopLossEdit->setValue(0);
    startReArmTimer();
}

void OrderEntry::sendNewOrder(const OrderRequest &order)
{
    m_ctx->send(buildOrder(order));
    emit orderSent(order);
}

void OrderEntry::startReArmTimer()
{
    m_reArmTimer->start();
}

void OrderEntry::reArmOrderEntry()
{
    m_latch = true;
    if (!m_closeAllButton->isHidden() || !m_speedCloseAllButton->isHidden())
        refreshCloseAllButton(boxProductId());
    repaintBar();
}

void OrderEntry::showBuySell(bool on)
{
    for (QWidget *w : {static_cast<QWidget *>(m_buyButton), static_cast<QWidget *>(m_sellButton),
                       static_cast<QWidget *>(m_speedBuyButton), static_cast<QWidget *>(m_speedSellButton),
                       static_cast<QWidget *>(m_closeAllButton), static_cast<QWidget *>(m_speedCloseAllButton)})
        w->setVisible(on);
}

void OrderEntry::setOrderButtonsEnabled(bool on)
{
    m_buttonsEnabled = on;
    for (QPushButton *b : {m_buyButton, m_sellButton, m_speedBuyButton, m_speedSellButton})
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
    kindBox(m_marketOrderBox, cls.marketAllowed() != 0);
    if (m_marketOrderBox->isChecked())
        setupStopFields(c, 0);
    kindBox(m_minuteOrderBox, cls.perMinuteAllowed() != 0);
    if (m_minuteOrderBox->isChecked())
        setupStopFields(c, 2);
    if (cls.closingPriceAllowed() != 0) {
        if (m_arrangement == SideBar)
            m_closingOrderBox->move(!m_minuteOrderBox->isHidden() ? 147 : 75, m_closingOrderBox->y());
        kindBox(m_closingOrderBox, !m_ctx->hideClosePrice);
    } else {
        kindBox(m_closingOrderBox, false);
    }
    if (m_closingOrderBox->isChecked())
        setupStopFields(c, -1);
    const bool limit = cls.limitAllowed() != 0;
    m_limitOrderBox->setVisible(limit);
    m_limitPriceEdit->setVisible(limit);
    m_lastPriceButton->setVisible(limit);
    const bool anyKindShown = !m_marketOrderBox->isHidden() || !m_minuteOrderBox->isHidden() || !m_closingOrderBox->isHidden();
    const bool anyKindTicked = m_marketOrderBox->isChecked() || m_minuteOrderBox->isChecked() || m_closingOrderBox->isChecked();
    if (!anyKindShown || !anyKindTicked) {
        const bool priceShown = !m_limitPriceEdit->isHidden();
        m_limitOrderBox->setChecked(priceShown);
        m_limitPriceEdit->setEnabled(priceShown);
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
        m_closeAllButton->setVisible(closeAll);
        m_speedCloseAllButton->setVisible(closeAll);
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
    for (QWidget *w : {static_cast<QWidget *>(m_stopProfitCaption), static_cast<QWidget *>(m_stopLossCaption), static_cast<QWidget *>(m_stopProfitEdit),
                       static_cast<QWidget *>(m_stopLossEdit)})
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
    for (QWidget *w : {static_cast<QWidget *>(m_stopProfitCaption), static_cast<QWidget *>(m_stopLossCaption), static_cast<QWidget *>(m_stopProfitEdit),
                       static_cast<QWidget *>(m_stopLossEdit)})
        w->show();
    const int maxStop = cls.maxMovePerLot();
    m_stopProfitEdit->setMaximum(maxStop);
    m_stopLossEdit->setMaximum(maxStop);
    m_minStopProfit = cls.minStopProfit();
    m_minStopLoss = cls.minStopLoss();
    m_stopProfitEdit->setEnabled(maxStop != 0);
    m_stopLossEdit->setEnabled(maxStop != 0);
}

void OrderEntry::choosePriceKind(QCheckBox *box, bool checked)
{
    if (!checked)
        return;
    for (QCheckBox *b : {m_marketOrderBox, m_minuteOrderBox, m_closingOrderBox, m_limitOrderBox})
        if (b != box)
            b->setChecked(false);
    m_limitPriceEdit->setEnabled(false);
    m_stopProfitEdit->setValue(0);
    m_stopLossEdit->setValue(0);
    const int kind = box == m_marketOrderBox ? 0 : box == m_minuteOrderBox ? 2 : -1;
    setupStopFields(boxClassCode(), kind);
}

void OrderEntry::chooseLimitPrice(bool checked)
{
    if (!checked) {
        m_limitPriceEdit->setEnabled(false);
        return;
    }
    for (QCheckBox *b : {m_marketOrderBox, m_minuteOrderBox, m_closingOrderBox})
        b->setChecked(false);
    m_limitOrderBox->setChecked(true);
    m_limitPriceEdit->setEnabled(true);
    m_stopProfitEdit->setValue(0);
    m_stopLossEdit->setValue(0);
    m_limitPriceEdit->setText(QString::number(lastPriceOfBox()));
    setupStopFields(boxClassCode(), 1);
    m_limitPriceEdit->setFocus();
}

void OrderEntry::fillLastPrice()
{
    chooseLimitPrice(true);
}

void OrderEntry::warnSkipConfirm(bool checked)
{
    if (checked)
        m_ctx->showPopUp(QStringLiteral("請注意!!選擇「下單不確認」\n下單不會出現確認視窗。"));
}

bool OrderEntry::productLocked() const
{
    return m_productLockBox->isChecked();
}

void OrderEntry::clearProductLocks()
{
    m_productLockBox->setChecked(false);
    m_speedProductLockBox->setChecked(false);
    m_productBox->setEnabled(true);
}

void OrderEntry::setProductLocked(bool on)
{
    lockProduct(m_productLockBox, on);
}

void OrderEntry::lockProduct(QCheckBox *box, bool checked)
{
    m_productLockBox->setChecked(checked);
    m_speedProductLockBox->setChecked(checked);
    Q_UNUSED(box);
    if (m_productBox->currentIndex() < 0 || m_productBox->currentText().trimmed().isEmpty()) {
        clearProductLocks();
        return;
    }
    const QString id = boxProductId();
    const QuoteRecord q = m_ctx->quoteOf(id);
    if (m_ctx->tradable(id) && !q.isNull() && q.marketState() == 0) {
        m_productBox->setEnabled(!checked);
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
        m_closingOrderBox->setChecked(false);
        m_closingOrderBox->hide();
    }
}

void OrderEntry::fillProductBox()
{
    const QString remembered = boxProductId();
    m_productBox->clear();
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
        m_productBox->addItem(m.productName(), id);
    }
    if (s.quotes->isEmpty())
        return;
    auto select = [this](const QString &id) {
        const int i = m_productBox->findData(id);
        m_productBox->setCurrentIndex(i >= 0 ? i : (m_productBox->count() > 0 ? 0 : -1));
        setupOrderBar(boxClassCode(), boxProductId());
        m_speedProductLabel->setText(m_productBox->currentText());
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
    if (index < 0 || index >= m_productBox->count())
        return;
    m_productBox->setCurrentIndex(index);
    m_productBox->setPlaceholderText(QString());
    const QString id = boxProductId();
    const QString cls = boxClassCode();
    CurrentSelection *sel = m_ctx->selection;
    if (!sel || sel->productId != id) {
        if (sel) {
            const QuoteRecord q = m_ctx->quoteOf(id);
            sel->row = index + 1;
            sel->classCode = cls;
            sel->productId = id;
            sel->productName = m_productBox->currentText();
            sel->referencePrice = q.isNull() ? 0 : q.referencePrice();
            sel->tradingDate = q.isNull() ? 0 : q.tradingDate();
        }
        (m_arrangement == SideBar ? m_bar1 : m_bar2)->setCurrentIndex(0);
        m_quantityEdit->setValue(1);
        setupOrderBar(cls, id);
        m_speedProductLabel->setText(m_productBox->currentText());
        m_ctx->stats.currentProduct = id;
        emit selectionChosen(index + 1, cls, id);
    }
    m_limitPriceEdit->setText(QString::number(lastPriceOfBox()));
    m_stopProfitEdit->setValue(0);
    m_stopLossEdit->setValue(0);
}

void OrderEntry::boardSelected(const QString &classCode, const QString &productId)
{
    m_quantityEdit->setValue(1);
    if (!productLocked()) {
        setupOrderBar(classCode, productId);
        const int i = m_productBox->findData(productId.trimmed());
        if (i >= 0)
            m_productBox->setCurrentIndex(i);
        m_speedProductLabel->setText(m_productBox->currentText());
        m_ctx->stats.currentProduct = productId.trimmed();
    }
    if (boxProductId() == productId.trimmed())
        m_limitPriceEdit->setText(QString::number(lastPriceOfBox()));
    m_stopProfitEdit->setValue(0);
    m_stopLossEdit->setValue(0);
}

void OrderEntry::setCloseAllEnabled(bool on)
{
    m_closeAllButton->setEnabled(on);
    m_speedCloseAllButton->setEnabled(on);
}

void OrderEntry::refreshCloseAllButton(const QString &productId)
{
    const BoardColours &c = m_ctx->colours();
    setCloseAllEnabled(false);
    setTextColour(m_closeAllButton, c.unchanged);
    setTextColour(m_speedCloseAllButton, c.unchanged);
    const QString id = productId.trimmed();
    QString name = m_ctx->masterOf(id).isNull() ? m_productBox->currentText() : m_ctx->masterOf(id).productName();
    const QString caption = QStringLiteral("%1 全平").arg(shortName(name));
    m_closeAllButton->setText(caption);
    m_speedCloseAllButton->setText(caption);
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
        setTextColour(m_closeAllButton, col);
        setTextColour(m_speedCloseAllButton, col);
    }
}

bool OrderEntry::buildCloseList(const QString &productId, int source, QList<OrderRequest> *list) const
{
    list->clear();
    const Store<OrderRecord> *open = m_ctx->stores.openPositions;
    if (!open || open->isEmpty())
        return false;
    const QString id = productId.trimmed();
    int kind = tickedPriceKind(m_marketOrderBox->isChecked(), m_minuteOrderBox->isChecked(), m_closingOrderBox->isChecked(),
                               m_limitOrderBox->isChecked());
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
        r.limitPrice = m_limitOrderBox->isChecked() ? (m_limitPriceEdit->rawValue() < 0 ? 0 : m_limitPriceEdit->rawValue()) : 0;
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

void OrderEntry::closeAll()
{
    try {
        setCloseAllEnabled(false);
        if (tickedPriceKind(m_marketOrderBox->isChecked(), m_minuteOrderBox->isChecked(), m_closingOrderBox->isChecked(),
                            m_limitOrderBox->isChecked()) < 0) {
            m_ctx->showPopUp(kindMissingText());
            reArmOrderEntry();
            return;
        }
        QList<OrderRequest> list;
        if (buildCloseList(boxProductId(), 1, &list) && !list.isEmpty()) {
            const bool quick = !m_skipConfirmBox->isHidden() && m_skipConfirmBox->isChecked();
            if (quick || (confirmCloseAll && confirmCloseAll(list)))
                sendCloseAll(list.first(), 1);
        }
        startReArmTimer();
    } catch (...) {
    }
}

void OrderEntry::speedCloseAll()
{
    try {
        setCloseAllEnabled(false);
        QList<OrderRequest> list;
        if (buildCloseList(boxProductId(), 3, &list) && !list.isEmpty())
            sendCloseAll(list.first(), 3);
        startReArmTimer();
    } catch (...) {
    }
}

void OrderEntry::setQuantity(int quantity)
{
    m_quantityEdit->setValue(quantity);
}

void OrderEntry::setLimitPrice(int price)
{
    m_limitPriceEdit->setText(QString::number(price));
}

void OrderEntry::clearStopPoints()
{
    m_stopProfitEdit->setValue(0);
    m_stopLossEdit->setValue(0);
}

void OrderEntry::chooseProduct(const QString &productId)
{
    if (m_productBox->count() == 0)
        return;
    const int i = m_productBox->findData(productId.trimmed());
    if (i >= 0) {
        productChosen(i);
        return;
    }
    // Never another product in its place: an order would go to a contract the user is not looking at.
    m_productBox->setPlaceholderText(QStringLiteral("未列出 ") + productId.trimmed());
    m_productBox->setCurrentIndex(-1);
    m_speedProductLabel->setText(m_productBox->placeholderText());
}

void OrderEntry::showProductByName(const QString &name)
{
    const QString wanted = name.trimmed();
    for (int i = 0; i < m_productBox->count(); ++i)
        if (m_productBox->itemText(i).trimmed() == wanted) {
            m_productBox->setCurrentIndex(i);
            break;
        }
    m_speedProductLabel->setText(m_productBox->currentText());
}

void OrderEntry::showSpeedProfit(const QString &text)
{
    const BoardColours &c = m_ctx->colours();
    m_speedProfitLabel->setText(text);
    QPalette p = m_speedProfitLabel->palette();
    p.setColor(QPalette::WindowText, text.startsWith(QLatin1Char('-')) ? c.down : c.up);
    m_speedProfitLabel->setPalette(p);
}
