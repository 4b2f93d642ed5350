#include "trading/tradingrules.h"

#include <algorithm>

OrderRowControls orderRowControlsFor(const OrderRowInput &in)
{
    OrderRowControls c;
    if (in.serverMark != -99)
        return c;
    if (in.source != 1 && in.source != 2 && in.source != 4)
        return c;
    if (in.state != 0 || in.cancelTime != 0 || in.completionTime != 0)
        return c;
    if (!in.hasQuote || in.marketState != 0 || !in.tradable)
        return c;
    if (in.priceKind < 1 || in.priceKind > 3)
        return c;
    c.check = true;
    c.remove = true;
    c.change = in.priceKind == 1;
    if (in.stopAllowed) {
        if (in.priceKind == 1)
            c.stops = in.stopWithLimit;
        else if (in.priceKind == 2)
            c.stops = in.stopWithMinute;
        else
            c.stops = true;
    }
    return c;
}

bool positionRowHasControls(const PositionRowInput &in)
{
    return in.hasQuote && in.marketState == 0 && in.tradable && !in.closePending;
}

bool countsForCloseAll(int holdDeduction, int holdFlag)
{
    return (holdDeduction == 0 && holdFlag == 0) || (holdDeduction > 0 && holdFlag != 0);
}

bool isHeldPosition(int holdDeduction, int holdFlag)
{
    return holdDeduction > 0 && holdFlag == 0;
}

qint64 LimitRange::clamp(qint64 price) const
{
    if (price > high)
        return high;
    if (price < low)
        return low;
    return price;
}

QString LimitRange::refusalText() const
{
    return QStringLiteral("限價超出範圍「%1 ~ %2」").arg(low).arg(high);
}

LimitRange limitRangeFromBands(qint64 hp, qint64 hq, qint64 lp, qint64 lq)
{
    LimitRange r;
    if (hp > 0 && hq > 0)
        r.high = std::max(hp, hq);
    else if (hp > 0)
        r.high = hp;
    else if (hq > 0)
        r.high = hq;
    if (lp > 0 && lq > 0)
        r.low = std::min(lp, lq);
    else if (lp > 0)
        r.low = lp;
    else if (lq > 0)
        r.low = lq;
    return r;
}

StopMinimums computeStopMinimums(int side, qint64 f, qint64 p, int P, int L)
{
    StopMinimums m{P, L};
    if (f <= 0 || p <= 0)
        return m;
    if (side == 1) {
        if (p < f)
            m.loss = int(std::max<qint64>(L, f - p));
        else if (p > f)
            m.profit = int(std::max<qint64>(P, p - f));
    } else {
        if (p < f)
            m.profit = int(std::max<qint64>(P, f - p));
        else if (p > f)
            m.loss = int(std::max<qint64>(L, p - f));
    }
    return m;
}

bool isWaitingOrder(int state)
{
    return state == 0;
}

PositionProfit computePositionProfit(int side, qint64 fill, qint64 last, qint64 quantity, qint64 pointValue,
                                     qint64 perLotCharge, qint64 fee, int daysHeld)
{
    PositionProfit r;
    r.points = side == 1 ? last - fill : fill - last;
    r.profit = pointValue * r.points * quantity - perLotCharge * quantity;
    // A fee of −99 means none; it must not turn into a credit.
    if (daysHeld <= 0 && fee != -99)
        r.profit -= fee;
    return r;
}

int clampChangeQuantity(int requested, int orderQuantity)
{
    if (requested <= 0 || requested > orderQuantity)
        return orderQuantity;
    return requested;
}

bool isAccountStateDisabled(int accountState)
{
    return accountState == 255 || (accountState >= 3 && accountState <= 8);
}
