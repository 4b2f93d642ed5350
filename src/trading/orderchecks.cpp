#include "trading/orderchecks.h"

int tickedPriceKind(bool market, bool minute, bool closing, bool limit)
{
    if (market)
        return 0;
    if (minute)
        return 2;
    if (closing)
        return 3;
    if (limit)
        return 1;
    return -1;
}

namespace {

OrderCheckResult refuse(OrderCheckResult::Show show, const QString &text)
{
    OrderCheckResult r;
    r.show = show;
    r.text = text;
    return r;
}

} // namespace

OrderCheckResult checkNewOrder(const OrderCheckInput &in)
{
    using Show = OrderCheckResult::Show;
    const QString box = in.boxText.trimmed();
    if (!in.connected)
        return refuse(Show::PopUp, QStringLiteral("尚未連線!!"));
    if (!in.itemSelected)
        return refuse(Show::PopUp, QStringLiteral("請選擇商品!!"));
    if (box.isEmpty())
        return refuse(Show::PopUp, QStringLiteral("請選擇商品!!"));
    const int kind = tickedPriceKind(in.marketTicked, in.minuteTicked, in.closeTicked, in.limitTicked);
    if (in.source != 3 && kind < 0)
        return refuse(Show::PopUp, kindMissingText());
    if (in.memberStatus == 255 || (in.accountState >= 3 && in.accountState <= 8))
        return refuse(Show::PopUp, QStringLiteral("帳號已停用，請洽詢客服人員!!"));
    if (!in.inMaster || in.tradableFlag <= 0 || in.acceptingFlag < 1)
        return refuse(Show::PopUp, QStringLiteral("[") + in.boxText + QStringLiteral("] 暫停收單!!"));
    // A product without a quote cannot be priced or dated: treat it as closed.
    if (!in.hasQuote || in.marketState == 1 || in.marketState == 2)
        return refuse(Show::PopUp, QStringLiteral("[") + in.boxText + QStringLiteral("] 暫停收單!!"));
    if (in.noNewFlag == 1)
        return refuse(Show::PopUp, QStringLiteral("[") + in.boxText + QStringLiteral("] 已達禁新條件!!"));
    if (in.insufficientBalance)
        return refuse(Show::SystemBox, QStringLiteral("餘額不足，請洽詢客服人員!!"));

    OrderCheckResult r;
    OrderRequest &t = r.ticket;
    if (in.source == 3) {
        t.priceKind = 0;
        t.source = 3;
        t.limitPrice = 0;
        t.stopProfit = 0;
        t.stopLoss = 0;
        t.quantity = qint16(in.side == 1 ? in.speedBuyQty : in.speedSellQty);
        t.positionKey = -1;
    } else {
        if (in.winPoints > 0 && in.winPoints < in.minWin) {
            OrderCheckResult f = refuse(Show::PopUp, QStringLiteral("停利不可小於 %1 點").arg(in.minWin));
            f.setWin = in.minWin;
            return f;
        }
        if (in.losePoints > 0 && in.losePoints < in.minLose) {
            OrderCheckResult f = refuse(Show::PopUp, QStringLiteral("停損不可小於 %1 點").arg(in.minLose));
            f.setLose = in.minLose;
            return f;
        }
        // A stop above the class maximum is never sent: the field is brought down first.
        if (in.maxStop >= 0 && in.winPoints > in.maxStop) {
            OrderCheckResult f = refuse(Show::PopUp, QStringLiteral("停利不可大於 %1 點").arg(in.maxStop));
            f.setWin = in.maxStop;
            return f;
        }
        if (in.maxStop >= 0 && in.losePoints > in.maxStop) {
            OrderCheckResult f = refuse(Show::PopUp, QStringLiteral("停損不可大於 %1 點").arg(in.maxStop));
            f.setLose = in.maxStop;
            return f;
        }
        t.source = uint8_t(in.source);
        t.priceKind = uint8_t(kind);
        t.limitPrice = kind == 1 ? in.limitPrice : 0;
        t.stopProfit = in.winPoints;
        t.stopLoss = in.losePoints;
        t.quantity = qint16(in.quantity);
        t.positionKey = -1;
        if (kind == 1 && !in.limitRange.contains(in.limitPrice)) {
            OrderCheckResult f = refuse(Show::PopUp, in.limitRange.refusalText());
            f.setLimitPrice = int(in.limitRange.clamp(in.limitPrice));
            return f;
        }
    }
    t.account = in.account;
    t.productId = in.productId;
    t.productName = in.productName;
    t.side = int8_t(in.side);
    t.tradingDate = in.tradingDate;
    r.accepted = true;
    r.confirm = in.source != 3 && !in.quickOrder;
    return r;
}
