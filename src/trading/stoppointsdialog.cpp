#include "trading/stoppointsdialog.h"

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

#include <algorithm>

namespace {
void colour(QLabel *l, const QColor &c)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, c);
    l->setPalette(p);
}
} // namespace

StopPointsDialog::StopPointsDialog(TradingContext *ctx, const Store<OrderRecord> *store, int key, const QString &productId,
                               int minProfit, int minLoss, const QByteArray &quote, QWidget *parent)
    : QDialog(parent), m_ctx(ctx), m_productId(productId.trimmed()), m_class{minProfit, minLoss}
{
    setObjectName(QStringLiteral("StopPointsDialog"));
    setWindowTitle(QStringLiteral("設定損利點"));
    setFixedSize(571, 297);
    auto label = [this](const QString &t = {}) { return new QLabel(t, this); };
    m_orderNoLabel = label();
    m_productLabel = label();
    m_sideLabel = label();
    m_quantityLabel = label();
    m_fillPriceCaption = label(QStringLiteral("成交價: "));
    m_fillPriceLabel = label();
    m_lastPriceCaption = label(QStringLiteral("報價: "));
    m_lastPriceLabel = label();
    m_currentProfitCaption = label(QStringLiteral("目前獲利點: "));
    m_currentProfitLabel = label();
    m_currentLossCaption = label(QStringLiteral("目前損失點: "));
    m_currentLossLabel = label();
    m_minStopProfitLabel = label();
    m_minStopLossLabel = label();
    m_stopProfitEdit = new DigitEdit(3, 0, 999, this);
    m_stopLossEdit = new DigitEdit(3, 0, 999, this);
    m_stopProfitEdit->setValue(0);
    m_stopLossEdit->setValue(0);
    m_stopProfitUpButton = new QPushButton(QStringLiteral("+10"), this);
    m_stopProfitDownButton = new QPushButton(QStringLiteral("-10"), this);
    m_stopLossUpButton = new QPushButton(QStringLiteral("+10"), this);
    m_stopLossDownButton = new QPushButton(QStringLiteral("-10"), this);
    m_resetButton = new QPushButton(QStringLiteral("重設"), this);
    m_okButton = new QPushButton(QStringLiteral("確定"), this);
    m_cancelButton = new QPushButton(QStringLiteral("取消"), this);
    // Object names for look-ups (the member name without "m_").
    for (const auto &[w, name] : std::initializer_list<std::pair<QWidget *, const char *>>{
        {m_orderNoLabel, "orderNoLabel"}, {m_productLabel, "productLabel"}, {m_sideLabel, "sideLabel"},
        {m_quantityLabel, "quantityLabel"}, {m_fillPriceCaption, "fillPriceCaption"},
        {m_fillPriceLabel, "fillPriceLabel"}, {m_lastPriceCaption, "lastPriceCaption"},
        {m_lastPriceLabel, "lastPriceLabel"}, {m_currentProfitCaption, "currentProfitCaption"},
        {m_currentProfitLabel, "currentProfitLabel"}, {m_currentLossCaption, "currentLossCaption"},
        {m_currentLossLabel, "currentLossLabel"}, {m_minStopProfitLabel, "minStopProfitLabel"},
        {m_minStopLossLabel, "minStopLossLabel"}, {m_stopProfitEdit, "stopProfitEdit"},
        {m_stopLossEdit, "stopLossEdit"}, {m_stopProfitUpButton, "stopProfitUpButton"},
        {m_stopProfitDownButton, "stopProfitDownButton"}, {m_stopLossUpButton, "stopLossUpButton"},
        {m_stopLossDownButton, "stopLossDownButton"}, {m_resetButton, "resetButton"},
        {m_okButton, "okButton"}, {m_cancelButton, "cancelButton"}})
        w->setObjectName(QLatin1String(name));

    auto *g = new QGridLayout(this);
    g->addWidget(label(QStringLiteral("單號: ")), 0, 0);
    g->addWidget(m_orderNoLabel, 0, 1);
    g->addWidget(label(QStringLiteral("商品: ")), 0, 2);
    g->addWidget(m_productLabel, 0, 3);
    g->addWidget(label(QStringLiteral("買賣: ")), 1, 0);
    g->addWidget(m_sideLabel, 1, 1);
    g->addWidget(label(QStringLiteral("口數: ")), 1, 2);
    g->addWidget(m_quantityLabel, 1, 3);
    g->addWidget(m_fillPriceCaption, 2, 0);
    g->addWidget(m_fillPriceLabel, 2, 1);
    g->addWidget(m_lastPriceCaption, 2, 2);
    g->addWidget(m_lastPriceLabel, 2, 3);
    g->addWidget(m_currentProfitCaption, 3, 0);
    g->addWidget(m_currentProfitLabel, 3, 1);
    g->addWidget(m_currentLossCaption, 3, 2);
    g->addWidget(m_currentLossLabel, 3, 3);
    g->addWidget(label(QStringLiteral("獲利點數: ")), 4, 0);
    g->addWidget(m_stopProfitEdit, 4, 1);
    g->addWidget(m_stopProfitUpButton, 4, 2);
    g->addWidget(m_stopProfitDownButton, 4, 3);
    g->addWidget(label(QStringLiteral("停損點數: ")), 5, 0);
    g->addWidget(m_stopLossEdit, 5, 1);
    g->addWidget(m_stopLossUpButton, 5, 2);
    g->addWidget(m_stopLossDownButton, 5, 3);
    g->addWidget(m_resetButton, 4, 4, 2, 1);
    auto *minWin = new QHBoxLayout;
    minWin->addWidget(label(QStringLiteral("獲利點數必須大於  [")));
    minWin->addWidget(m_minStopProfitLabel);
    minWin->addWidget(label(QStringLiteral("]  點")));
    minWin->addStretch();
    g->addLayout(minWin, 6, 0, 1, 5);
    auto *minLose = new QHBoxLayout;
    minLose->addWidget(label(QStringLiteral("停損點數必須大於  [")));
    minLose->addWidget(m_minStopLossLabel);
    minLose->addWidget(label(QStringLiteral("]  點")));
    minLose->addStretch();
    g->addLayout(minLose, 7, 0, 1, 5);
    auto *b = new QHBoxLayout;
    b->addStretch();
    b->addWidget(m_okButton);
    b->addWidget(m_cancelButton);
    b->addStretch();
    g->addLayout(b, 8, 0, 1, 5);

    connect(m_stopProfitUpButton, &QPushButton::clicked, this, [this] { step(m_stopProfitEdit, 10); });
    connect(m_stopProfitDownButton, &QPushButton::clicked, this, [this] { step(m_stopProfitEdit, -10); });
    connect(m_stopLossUpButton, &QPushButton::clicked, this, [this] { step(m_stopLossEdit, 10); });
    connect(m_stopLossDownButton, &QPushButton::clicked, this, [this] { step(m_stopLossEdit, -10); });
    connect(m_resetButton, &QPushButton::clicked, this, [this] {
        m_stopProfitEdit->setValue(0);
        m_stopLossEdit->setValue(0);
    });
    connect(m_okButton, &QPushButton::clicked, this, &StopPointsDialog::applyStopPoints);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    m_required = m_class;
    m_minStopProfitLabel->setText(QString::number(m_required.profit));
    m_minStopLossLabel->setText(QString::number(m_required.loss));

    if (store) {
        for (int i = 0; i < store->count(); ++i) {
            const OrderRecord r = store->at(i);
            if (r.positionKey() != key)
                continue;
            m_found = true;
            m_key = key;
            m_side = r.side();
            m_fill = r.fillPrice();
            m_pending = isWaitingOrder(r.state());
            const ClassParamRecord cls = m_ctx->classOf(r.classCode());
            m_maxStop = cls.isNull() ? 0 : cls.maxMovePerLot();
            const QColor sideColour = dialogSideColour(m_side);
            m_orderNoLabel->setText(QString::number(r.orderNumber()));
            m_productLabel->setText(r.productName().trimmed());
            m_quantityLabel->setText(QString::number(r.quantity()));
            for (QLabel *l : {m_orderNoLabel, m_productLabel, m_quantityLabel})
                colour(l, sideColour);
            m_sideLabel->setText(TradingText::side(m_side));
            colour(m_sideLabel, m_side == 1 ? QColor(255, 0, 0) : QColor(0, 255, 0));
            if (m_pending) {
                m_fillPriceCaption->setText(QStringLiteral("委託價: "));
                m_fillPriceLabel->setText(r.priceKind() == 1 || r.limitPrice() > 0 ? QString::number(r.limitPrice())
                                                                                  : TradingText::priceKind(r.priceKind()));
                for (QLabel *l : {m_lastPriceCaption, m_lastPriceLabel, m_currentProfitCaption, m_currentProfitLabel, m_currentLossCaption, m_currentLossLabel})
                    l->hide();
            } else {
                m_fillPriceCaption->setText(QStringLiteral("成交價: "));
                m_fillPriceLabel->setText(m_fill > 0 ? QString::number(m_fill) : QStringLiteral("-"));
                // The stop prices count from a real fill only.
                const int b = m_fill > 0 ? r.stopProfit() : 0, c = m_fill > 0 ? r.stopLoss() : 0;
                if (b != 0)
                    m_currentProfitLabel->setText(QString::number(m_side == 1 ? m_fill + b : m_fill - b));
                if (c != 0)
                    m_currentLossLabel->setText(QString::number(m_side == 1 ? m_fill - c : m_fill + c));
            }
            m_stopProfitEdit->setMaximum(std::max(0, m_maxStop));
            m_stopLossEdit->setMaximum(std::max(0, m_maxStop));
            m_stopProfitEdit->setText(QString::number(r.stopProfit()));
            m_stopLossEdit->setText(QString::number(r.stopLoss()));
            break;
        }
    }
    const bool usable = !m_found || m_maxStop != 0;
    m_stopProfitEdit->setEnabled(usable);
    m_stopLossEdit->setEnabled(usable);
    m_okButton->setEnabled(usable);
    if (m_found && !m_pending)
        updateQuote(quote);
}

void StopPointsDialog::step(DigitEdit *e, int delta)
{
    const int v = std::max(0, e->rawValue()) + delta;
    e->setText(QString::number(std::clamp(v, 0, std::max(0, m_found ? m_maxStop : 999))));
}

void StopPointsDialog::updateQuote(const QByteArray &quote)
{
    m_quote = quote;
    if (quote.size() >= QuoteRecord::Size) {
        const QuoteRecord q(quote.constData());
        if (q.productId().trimmed() == m_productId) {
            m_price = q.last();
            m_lastPriceLabel->setText(QString::number(m_price));
        }
    }
    recompute();
}

void StopPointsDialog::recompute()
{
    // A waiting order has no fill yet; without a price or a real fill there is no distance either.
    m_required = m_pending ? m_class : computeStopMinimums(m_side, m_fill, m_price, m_class.profit, m_class.loss);
    m_minStopProfitLabel->setText(QString::number(m_required.profit));
    m_minStopLossLabel->setText(QString::number(m_required.loss));
}

void StopPointsDialog::applyStopPoints()
{
    const int win = std::max(0, m_stopProfitEdit->rawValue());
    const int lose = std::max(0, m_stopLossEdit->rawValue());
    if (win > 0 && win < m_required.profit) {
        m_ctx->showBox(QStringLiteral("獲利點數必須大於 %1 點").arg(m_required.profit));
        return;
    }
    if (lose > 0 && lose < m_required.loss) {
        m_ctx->showBox(QStringLiteral("停損點數必須大於 %1 點").arg(m_required.loss));
        return;
    }
    if (m_found && (win > m_maxStop || lose > m_maxStop)) {
        // Never send a stop above the class maximum.
        m_ctx->showBox(QStringLiteral("損利點數不可大於 %1 點").arg(m_maxStop));
        if (win > m_maxStop)
            m_stopProfitEdit->setValue(m_maxStop);
        if (lose > m_maxStop)
            m_stopLossEdit->setValue(m_maxStop);
        return;
    }
    if (m_pending || m_price > 0) {
        m_ctx->send(buildStopPoints(m_key, lose, win));
        accept();
        return;
    }
    m_ctx->showBox(QStringLiteral("尚無報價資訊，無法設定損利點!!"));
}

void StopPointsDialog::editStopPoints(TradingContext *ctx, const Store<OrderRecord> *store, int key,
                                   const QString &productId, int minProfit, int minLoss, const QByteArray &quote,
                                   QWidget *parent)
{
    StopPointsDialog dlg(ctx, store, key, productId, minProfit, minLoss, quote, parent);
    dlg.exec();
}
