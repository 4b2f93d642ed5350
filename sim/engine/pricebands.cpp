#include "pricebands.h"

namespace {

// Of two band values (0 = none) the wider: larger for a high, smaller for a low.
int32_t wider(int32_t a, int32_t b, bool high)
{
    if (a > 0 && b > 0)
        return high ? (a > b ? a : b) : (a < b ? a : b);
    return a > 0 ? a : (b > 0 ? b : 0);
}

} // namespace

PriceBands computeBands(const ClassParams &cp, int32_t reference)
{
    PriceBands bands;
    if (reference <= 0)
        return bands;
    const int64_t r = reference;
    int32_t hp = 0, lp = 0, tp = 0, sp = 0, hq = 0, lq = 0, tq = 0, sq = 0;
    if (cp.banPercent != 0 && cp.forcePercent != 0) {
        // High truncated, low rounded up, both in exact integers.
        hp = int32_t(r * (100 + cp.banPercent) / 100);
        tp = int32_t(r * (100 + cp.forcePercent) / 100);
        lp = cp.banPercent >= 100 ? 0 : int32_t((r * (100 - cp.banPercent) + 99) / 100);
        sp = cp.forcePercent >= 100 ? 0 : int32_t((r * (100 - cp.forcePercent) + 99) / 100);
    }
    if (cp.banPoints != 0 && cp.forcePoints != 0) {
        hq = int32_t(r + cp.banPoints);
        tq = int32_t(r + cp.forcePoints);
        lq = int32_t(r - cp.banPoints > 0 ? r - cp.banPoints : 0);
        sq = int32_t(r - cp.forcePoints > 0 ? r - cp.forcePoints : 0);
    }
    bands.banHigh = wider(hp, hq, true);
    bands.banLow = wider(lp, lq, false);
    bands.forceHigh = wider(tp, tq, true);
    bands.forceLow = wider(sp, sq, false);
    return bands;
}
