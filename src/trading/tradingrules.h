#pragma once

#include <QString>

#include <cstdint>

// Pure rules of the trading views: which rows carry controls, which positions count for
// close-all, the limit range and the stop-point minimums. No widget or store is touched here.

struct OrderRowInput
{
    int serverMark = -99;
    int source = 1;
    int state = 0;
    int priceKind = 1;
    double cancelTime = 0;
    double completionTime = 0;
    bool hasQuote = true;     // a record without a quote counts as not tradable
    int marketState = 0;
    bool tradable = true;     // product master tradable flag (used by the periodic refresh)
    // class parameters; all false when the class has none
    bool stopAllowed = false;
    bool stopWithLimit = false;
    bool stopWithMinute = false;
};

struct OrderRowControls
{
    bool check = false;
    bool remove = false;   // "刪"
    bool change = false;   // "改"
    bool stops = false;    // "損利"
    bool any() const { return check || remove || change || stops; }
    bool operator==(const OrderRowControls &) const = default;
};

OrderRowControls orderRowControlsFor(const OrderRowInput &in);

struct PositionRowInput
{
    bool hasQuote = true;
    int marketState = 0;
    bool tradable = true;
    bool closePending = false;
};

// Check box, "平" and "損利" all come together or not at all.
bool positionRowHasControls(const PositionRowInput &in);

// Positions that "全平" can close: hold deduction 0 and hold flag 0, or deduction > 0 and flag set.
bool countsForCloseAll(int holdDeduction, int holdFlag);
// A held position: deduction > 0 and hold flag 0.
bool isHeldPosition(int holdDeduction, int holdFlag);

// Allowed range of a limit order from the no-new-position bands.
struct LimitRange
{
    qint64 low = 0;
    qint64 high = 0;
    bool contains(qint64 price) const { return low <= price && price <= high; }
    // The nearer end when outside, the price itself when inside.
    qint64 clamp(qint64 price) const;
    QString refusalText() const;   // "限價超出範圍「low ~ high」"
};
LimitRange limitRangeFromBands(qint64 highPercent, qint64 highPoints, qint64 lowPercent, qint64 lowPoints);

// Required stop minimums of the stop-point dialog for a filled position at fill f and current price p.
struct StopMinimums
{
    int profit = 0;
    int loss = 0;
    bool operator==(const StopMinimums &) const = default;
};
// The class minimums, raised by the distance between a real fill price and the quote. A fill of
// 0 or less (−99 marks none) or a price not yet seen leaves the class minimums.
StopMinimums computeStopMinimums(int side, qint64 fill, qint64 price, int classProfitMin, int classLossMin);
// An order still waiting for its fill (state 0), whatever placed it: the order bar, the speed
// bar, a broker or a phone. Its stops count from the fill to come, so only the class minimums hold.
bool isWaitingOrder(int state);

// Profit of one open position against a last price.
struct PositionProfit
{
    qint64 points = 0;
    qint64 profit = 0;
};
PositionProfit computePositionProfit(int side, qint64 fill, qint64 last, qint64 quantity, qint64 pointValue,
                                     qint64 perLotCharge, qint64 fee, int daysHeld);

// A change of an order may only keep or lower its quantity.
int clampChangeQuantity(int requested, int orderQuantity);

// Account disabled: member status 255, or account state 255 or 3..8.
bool isAccountStateDisabled(int accountState);
