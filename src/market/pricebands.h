#pragma once

// The two price bands of a product: "禁新" (no new positions beyond) and "強平" (forced close
// beyond), each from the class's percent and point parameters. The band prices are also the
// allowed range of limit orders.

#include "protocol/recordstore.h"

#include <QString>

#include <cstdint>

struct PriceBands
{
    // 0 = not computed.
    int32_t noNewLowByPercent = 0, noNewLowByPoints = 0;  // no-new-position band
    int32_t noNewHighByPercent = 0, noNewHighByPoints = 0;
    int32_t forcedLowByPercent = 0, forcedLowByPoints = 0;  // forced-close band
    int32_t forcedHighByPercent = 0, forcedHighByPoints = 0;

    bool operator==(const PriceBands &) const = default;
};

// The class values that the bands come from (class parameter record offsets 49, 51, 53, 55).
struct BandParameters
{
    uint16_t noNewPercent = 0;
    uint16_t forcedPercent = 0;
    uint16_t noNewPoints = 0;
    uint16_t forcedPoints = 0;
};

// The arithmetic alone, from the reference price R:
// highs truncate R * ((pct + 100) / 100) in extended precision; lows round up R - R * (pct / 100)
// computed with single-precision values. Percent bands need both percents non-zero, point bands
// both point values non-zero.
PriceBands computeBandsFromReference(int32_t referencePrice, const BandParameters &params);

// Single-precision "round up" used for the lows: truncate, plus 1 when a positive part was cut off.
int32_t roundUpSingle(float v);

// The bands of a product: class parameters of classCode (trimmed; none -> zero class values),
// reference price from the product's quote record (none -> all bands 0).
PriceBands computePriceBands(const QString &productId, const QString &classCode, const Store<ClassParamRecord> &classes,
                             const Store<QuoteRecord> &quotes);

// The same from already looked-up inputs (hasQuote false -> all bands 0).
PriceBands computePriceBands(bool hasQuote, int32_t referencePrice, const BandParameters &params);
