#include "trading/stoppointsdialog.h"

#include "trading/digitedit.h"
#include "trading/orderconfirmdialog.h"
#include "trading/tradingcontext.h"
#include "trading/tradingtexts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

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
    lTxID = label();
    lSTKName = label();
    lBSType = label();
    lQty = label();
    lPopriceTitle = label(QStringLiteral("成交價: "));
    lPoprice = label();
    lNowPriceTitle = label(QStringLiteral("報價: "));
    lNowPrice = label();
    lOldWinTitle = label(QStringLiteral("目前獲利點: "));
    lOldWin = label();
    lOldLoseTitle = label(QStringLiteral("目前損失點: "));
    lOldLose = label();
    lMaxWin = label();
    lMaxLose = label();
    WinEdt = new DigitEdit(3, 0, 999, this);
    LoseEdt = new DigitEdit(3, 0, 999, this);
    WinEdt->setValue(0);
    LoseEdt->setValue(0);
    WinPlusBtn = new QPushButton(QStringLiteral("+10"), this);
    WinMinusBtn = new QPushButton(QStringLiteral("-10"), this);
    LosePlusBtn = new QPushButton(QStringLiteral("+10"), this);
    LoseMinusBtn = new QPushButton(QStringLiteral("-10"), this);
    ResetBtn = new QPushButton(QStringLiteral("重設"), this);
    OkBtn = new QPushButton(QStringLiteral("確定"), this);
    CancelBtn = new QPushButton(QStringLiteral("取消"), this);

    auto *g = new QGridLayout(this);
    g->addWidget(label(QStringLiteral("單號: ")), 0, 0);
    g->addWidget(lTxID, 0, 1);
    g->addWidget(label(QStringLiteral("商品: ")), 0, 2);
    g->addWidget(lSTKName, 0, 3);
    g->addWidget(label(QStringLiteral("買賣: ")), 1, 0);
    g->addWidget(lBSType, 1, 1);
    g->addWidget(label(QStringLiteral("口數: ")), 1, 2);
    g->addWidget(lQty, 1, 3);
    g->addWidget(lPopriceTitle, 2, 0);
    g->addWidget(lPoprice, 2, 1);
    g->addWidget(lNowPriceTitle, 2, 2);
    g->addWidget(lNowPrice, 2, 3);
    g->addWidget(lOldWinTitle, 3, 0);
    g->addWidget(lOldWin, 3, 1);
    g->addWidget(lOldLoseTitle, 3, 2);
    g->addWidget(lOldLose, 3, 3);
    g->addWidget(label(QStringLiteral("獲利點數: ")), 4, 0);
    g->addWidget(WinEdt, 4, 1);
    g->addWidget(WinPlusBtn, 4, 2);
    g->addWidget(WinMinusBtn, 4, 3);
    g->addWidget(label(QStringLiteral("停損點數: ")), 5, 0);
    g->addWidget(LoseEdt, 5, 1);
    g->addWidget(LosePlusBtn, 5, 2);
    g->addWidget(LoseMinusBtn, 5, 3);
    g->addWidget(ResetBtn, 4, 4, 2, 1);
    auto *minWin = new QHBoxLayout;
    minWin->addWidget(label(QStringLiteral("獲利點數必須大於  [")));
    minWin->addWidget(lMaxWin);
    minWin->addWidget(label(QStringLiteral("]  點")));
    minWin->addStretch();
    g->addLayout(minWin, 6, 0, 1, 5);
    auto *minLose = new QHBoxLayout;
    minLose->addWidget(label(QStringLiteral("停損點數必須大於  [")));
    minLose->addWidget(lMaxLose);
    minLose->addWidget(label(QStringLiteral("]  點")));
    minLose->addStretch();
    g->addLayout(minLose, 7, 0, 1, 5);
    auto *b = new QHBoxLayout;
    b->addStretch();
    b->addWidget(OkBtn);
    b->addWidget(CancelBtn);
    b->addStretch();
    g->addLayout(b, 8, 0, 1, 5);

    connect(WinPlusBtn, &QPushButton::clicked, this, [this] { step(WinEdt, 10); });
    connect(WinMinusBtn, &QPushButton::clicked, this, [this] { step(WinEdt, -10); });
    connect(LosePlusBtn, &QPushButton::clicked, this, [this] { step(LoseEdt, 10); });
    connect(LoseMinusBtn, &QPushButton::clicked, this, [this] { step(LoseEdt, -10); });
    connect(ResetBtn, &QPushButton::clicked, this, [this] {
        WinEdt->setValue(0);
        LoseEdt->setValue(0);
    });
    connect(OkBtn, &QPushButton::clicked, this, &StopPointsDialog::okClicked);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    m_required = m_class;
    lMaxWin->setText(QString::number(m_required.profit));
    lMaxLose->setText(QString::number(m_required.loss));

    if (store) {
        for (int i = 0; i < store->count(); ++i) {
            const OrderRecord r = store->at(i);
            if (r.positionKey() != key)
                continue;
            m_found = true;
            m_key = key;
            m_side = r.side();
            m_fill = r.fillPrice();
            m_pending = r.source() == 1 && (r.priceKind() == 1 || r.priceKind() == 2) && r.state() == 0;
            const ClassParamRecord cls = m_ctx->classOf(r.classCode());
            m_maxStop = cls.isNull() ? 0 : cls.maxMovePerLot();
            const QColor sideColour = dialogSideColour(m_side);
            lTxID->setText(QString::number(r.orderNumber()));
            lSTKName->setText(r.productName().trimmed());
            lQty->setText(QString::number(r.quantity()));
            for (QLabel *l : {lTxID, lSTKName, lQty})
                colour(l, sideColour);
            lBSType->setText(TradingText::side(m_side));
            colour(lBSType, m_side == 1 ? QColor(255, 0, 0) : QColor(0, 255, 0));
            if (m_pending) {
                lPopriceTitle->setText(QStringLiteral("委託價: "));
                lPoprice->setText(QString::number(r.limitPrice()));
                for (QLabel *l : {lNowPriceTitle, lNowPrice, lOldWinTitle, lOldWin, lOldLoseTitle, lOldLose})
                    l->hide();
            } else {
                lPopriceTitle->setText(QStringLiteral("成交價: "));
                lPoprice->setText(QString::number(m_fill));
                const int b = r.stopProfit(), c = r.stopLoss();
                if (b != 0)
                    lOldWin->setText(QString::number(m_side == 1 ? m_fill + b : m_fill - b));
                if (c != 0)
                    lOldLose->setText(QString::number(m_side == 1 ? m_fill - c : m_fill + c));
            }
            WinEdt->setMaximum(std::max(0, m_maxStop));
            LoseEdt->setMaximum(std::max(0, m_maxStop));
            WinEdt->setText(QString::number(r.stopProfit()));
            LoseEdt->setText(QString::number(r.stopLoss()));
            break;
        }
    }
    const bool usable = !m_found || m_maxStop != 0;
    WinEdt->setEnabled(usable);
    LoseEdt->setEnabled(usable);
    OkBtn->setEnabled(usable);
    if (m_found && !m_pending)
        noteStopQuote(quote);
}

void StopPointsDialog::step(DigitEdit *e, int delta)
{
    const int v = std::max(0, e->rawValue()) + delta;
    e->setText(QString::number(std::clamp(v, 0, std::max(0, m_found ? m_maxStop : 999))));
}

void StopPointsDialog::noteStopQuote(const QByteArray &quote)
{
    m_quote = quote;
    if (quote.size() >= QuoteRecord::Size) {
        const QuoteRecord q(quote.constData());
        if (q.productId().trimmed() == m_productId) {
            m_price = q.last();
            lNowPrice->setText(QString::number(m_price));
        }
    }
    recompute();
}

void StopPointsDialog::recompute()
{
    // Without a price seen the distance to the fill means nothing: keep the class minimums.
    if (m_pending || m_price <= 0)
        m_required = m_class;
    else
        m_required = computeStopMinimums(m_side, m_fill, m_price, m_class.profit, m_class.loss);
    lMaxWin->setText(QString::number(m_required.profit));
    lMaxLose->setText(QString::number(m_required.loss));
}

void StopPointsDialog::okClicked()
{
    const int win = std::max(0, WinEdt->rawValue());
    const int lose = std::max(0, LoseEdt->rawValue());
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
            WinEdt->setValue(m_maxStop);
        if (lose > m_maxStop)
            LoseEdt->setValue(m_maxStop);
        return;
    }
    if (m_pending || m_price > 0) {
        m_ctx->send(buildStopPoints(m_key, lose, win));
        accept();
        return;
    }
    m_ctx->showBox(QStringLiteral("尚無報價資訊，無法設定損利點!!"));
}

void StopPointsDialog::setStopPoints(TradingContext *ctx, const Store<OrderRecord> *store, int key,
                                   const QString &productId, int minProfit, int minLoss, const QByteArray &quote,
                                   QWidget *parent)
{
    StopPointsDialog dlg(ctx, store, key, productId, minProfit, minLoss, quote, parent);
    dlg.exec();
}
