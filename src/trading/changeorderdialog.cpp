#include "trading/changeorderdialog.h"

#include "trading/digitedit.h"
#include "trading/orderconfirmdialog.h"
#include "trading/tradingcontext.h"
#include "trading/tradingtexts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <initializer_list>
#include <utility>
#include <QRadioButton>

ChangeOrderDialog::ChangeOrderDialog(TradingContext *ctx, const Store<OrderRecord> *orders, int key, QWidget *parent)
    : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("ChangeOrderDialog"));
    setWindowTitle(QStringLiteral("改價減量"));
    setFixedSize(433, 161);
    m_orderNoLabel = new QLabel(this);
    m_productLabel = new QLabel(this);
    m_sideLabel = new QLabel(this);
    m_quantityEdit = new DigitEdit(3, 0, 999, this);
    m_limitPriceEdit = new DigitEdit(7, 0, 9999999, this);
    m_limitPriceButton = new QRadioButton(QStringLiteral("改限價"), this);
    m_marketPriceButton = new QRadioButton(QStringLiteral("改市價"), this);
    m_limitPriceButton->setChecked(true);
    m_okButton = new QPushButton(QStringLiteral("確定"), this);
    m_cancelButton = new QPushButton(QStringLiteral("取消"), this);
    // Object names for look-ups (the member name without "m_").
    for (const auto &[w, name] : std::initializer_list<std::pair<QWidget *, const char *>>{
        {m_orderNoLabel, "orderNoLabel"}, {m_productLabel, "productLabel"}, {m_sideLabel, "sideLabel"},
        {m_quantityEdit, "quantityEdit"}, {m_limitPriceEdit, "limitPriceEdit"},
        {m_limitPriceButton, "limitPriceButton"}, {m_marketPriceButton, "marketPriceButton"},
        {m_okButton, "okButton"}, {m_cancelButton, "cancelButton"}})
        w->setObjectName(QLatin1String(name));

    auto *g = new QGridLayout(this);
    g->addWidget(new QLabel(QStringLiteral("單號："), this), 0, 0);
    g->addWidget(m_orderNoLabel, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("商品："), this), 0, 2);
    g->addWidget(m_productLabel, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("買賣："), this), 0, 4);
    g->addWidget(m_sideLabel, 0, 5);
    g->addWidget(new QLabel(QStringLiteral("口數："), this), 1, 0);
    g->addWidget(m_quantityEdit, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("口數只許減量或不變"), this), 1, 2, 1, 4);
    g->addWidget(m_limitPriceButton, 2, 0);
    g->addWidget(m_marketPriceButton, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("委託價："), this), 2, 2);
    g->addWidget(m_limitPriceEdit, 2, 3, 1, 2);
    auto *b = new QHBoxLayout;
    b->addStretch();
    b->addWidget(m_okButton);
    b->addWidget(m_cancelButton);
    b->addStretch();
    g->addLayout(b, 3, 0, 1, 6);

    connect(m_limitPriceButton, &QRadioButton::toggled, m_limitPriceEdit, &QWidget::setEnabled);
    connect(m_okButton, &QPushButton::clicked, this, &ChangeOrderDialog::sendChange);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    if (orders && !orders->isEmpty() && key > 0) {
        for (int i = 0; i < orders->count(); ++i) {
            const OrderRecord r = orders->at(i);
            if (r.positionKey() != key)
                continue;
            m_found = true;
            m_key = key;
            m_classCode = r.classCode();
            m_productId = r.productId();
            m_name = r.productName();
            m_side = r.side();
            m_priceKind = r.priceKind();
            m_limitPrice = r.limitPrice();
            m_quantity = r.quantity();
            break;
        }
    }
    if (m_found) {
        m_sideLabel->setText(TradingText::side(m_side));
        m_orderNoLabel->setText(QString::number(m_key));
        m_productLabel->setText(m_name.trimmed());
        for (QLabel *l : {m_sideLabel, m_orderNoLabel, m_productLabel}) {
            QPalette p = l->palette();
            p.setColor(QPalette::WindowText, dialogSideColour(m_side));
            l->setPalette(p);
        }
        m_quantityEdit->setMaximum(m_quantity);
        m_quantityEdit->setValue(m_quantity);
        m_limitPriceEdit->setText(QString::number(m_limitPrice));
    }
}

void ChangeOrderDialog::sendChange()
{
    if (!m_ctx->connected()) {
        m_ctx->showBox(QStringLiteral("尚未連線!!"));
        return;
    }
    if (!m_found) {
        accept();
        return;
    }
    ChangeOrderRequest r;
    r.positionKey = m_key;
    r.productId = m_productId;
    r.productName = m_name;
    r.side = int8_t(m_side);
    r.priceKind = uint8_t(m_priceKind);
    r.limitPrice = m_limitPrice;
    r.quantity = int16_t(m_quantity);
    const int typed = m_quantityEdit->rawValue();
    r.newQuantity = int16_t(clampChangeQuantity(typed, m_quantity));
    m_quantityEdit->setText(QString::number(r.newQuantity));
    if (m_marketPriceButton->isChecked()) {
        r.newPriceKind = PriceMarket;
        r.newLimitPrice = 0;
        m_ctx->send(buildChangeOrder(r));
        accept();
        return;
    }
    const int price = std::max(0, m_limitPriceEdit->rawValue());
    LimitRange range;
    if (!checkLimitRangeFor(*m_ctx, price, m_productId, m_classCode, &range)) {
        m_limitPriceEdit->setText(QString::number(range.clamp(price)));
        m_ctx->showBox(range.refusalText());
        return;
    }
    r.newPriceKind = PriceLimit;
    r.newLimitPrice = price;
    m_ctx->send(buildChangeOrder(r));
    accept();
}

void ChangeOrderDialog::changeOrder(TradingContext *ctx, const Store<OrderRecord> *orders, int key, QWidget *parent)
{
    ChangeOrderDialog dlg(ctx, orders, key, parent);
    dlg.exec();
}
