#include "trading/changeorderdialog.h"

#include "trading/digitedit.h"
#include "trading/orderconfirmdialog.h"
#include "trading/tradingcontext.h"
#include "trading/tradingtexts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

ChangeOrderDialog::ChangeOrderDialog(TradingContext *ctx, const Store<OrderRecord> *orders, int key, QWidget *parent)
    : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("ChangeOrderDialog"));
    setWindowTitle(QStringLiteral("改價減量"));
    setFixedSize(433, 161);
    lTxID = new QLabel(this);
    lSTKName = new QLabel(this);
    lBS = new QLabel(this);
    QtyEdt = new DigitEdit(3, 0, 999, this);
    CustPriceEdt = new DigitEdit(7, 0, 9999999, this);
    ChgLIM = new QRadioButton(QStringLiteral("改限價"), this);
    ChgRT = new QRadioButton(QStringLiteral("改市價"), this);
    ChgLIM->setChecked(true);
    OkBtn = new QPushButton(QStringLiteral("確定"), this);
    CancelBtn = new QPushButton(QStringLiteral("取消"), this);

    auto *g = new QGridLayout(this);
    g->addWidget(new QLabel(QStringLiteral("單號："), this), 0, 0);
    g->addWidget(lTxID, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("商品："), this), 0, 2);
    g->addWidget(lSTKName, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("買賣："), this), 0, 4);
    g->addWidget(lBS, 0, 5);
    g->addWidget(new QLabel(QStringLiteral("口數："), this), 1, 0);
    g->addWidget(QtyEdt, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("口數只許減量或不變"), this), 1, 2, 1, 4);
    g->addWidget(ChgLIM, 2, 0);
    g->addWidget(ChgRT, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("委託價："), this), 2, 2);
    g->addWidget(CustPriceEdt, 2, 3, 1, 2);
    auto *b = new QHBoxLayout;
    b->addStretch();
    b->addWidget(OkBtn);
    b->addWidget(CancelBtn);
    b->addStretch();
    g->addLayout(b, 3, 0, 1, 6);

    connect(ChgLIM, &QRadioButton::toggled, CustPriceEdt, &QWidget::setEnabled);
    connect(OkBtn, &QPushButton::clicked, this, &ChangeOrderDialog::okClicked);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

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
        lBS->setText(TradingText::side(m_side));
        lTxID->setText(QString::number(m_key));
        lSTKName->setText(m_name.trimmed());
        for (QLabel *l : {lBS, lTxID, lSTKName}) {
            QPalette p = l->palette();
            p.setColor(QPalette::WindowText, dialogSideColour(m_side));
            l->setPalette(p);
        }
        QtyEdt->setMaximum(m_quantity);
        QtyEdt->setValue(m_quantity);
        CustPriceEdt->setText(QString::number(m_limitPrice));
    }
}

void ChangeOrderDialog::okClicked()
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
    const int typed = QtyEdt->rawValue();
    r.newQuantity = int16_t(clampChangeQuantity(typed, m_quantity));
    QtyEdt->setText(QString::number(r.newQuantity));
    if (ChgRT->isChecked()) {
        r.newPriceKind = PriceMarket;
        r.newLimitPrice = 0;
        m_ctx->send(buildChangeOrder(r));
        accept();
        return;
    }
    const int price = std::max(0, CustPriceEdt->rawValue());
    LimitRange range;
    if (!checkLimitRangeFor(*m_ctx, price, m_productId, m_classCode, &range)) {
        CustPriceEdt->setText(QString::number(range.clamp(price)));
        m_ctx->showBox(range.refusalText());
        return;
    }
    r.newPriceKind = PriceLimit;
    r.newLimitPrice = price;
    m_ctx->send(buildChangeOrder(r));
    accept();
}

void ChangeOrderDialog::ChangeOrder(TradingContext *ctx, const Store<OrderRecord> *orders, int key, QWidget *parent)
{
    ChangeOrderDialog dlg(ctx, orders, key, parent);
    dlg.exec();
}
