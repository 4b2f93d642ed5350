#include "market/pricebands.h"

#include <cmath>

int32_t roundUpSingle(float v)
{
    const float t = std::trunc(v);
    auto r = static_cast<int32_t>(t);
    if (v - t > 0.0f)
        ++r;
    return r;
}

PriceBands computeBandsFromReference(int32_t referencePrice, const BandParameters &p)
{
    PriceBands b;
    const int32_t R = referencePrice;
    if (p.noNewPercent != 0 && p.forcedPercent != 0) {
        // Highs in extended precision, as the server computes them.
        const long double hf = static_cast<long double>(p.noNewPercent + 100) / 100.0L;
        const long double tf = static_cast<long double>(p.forcedPercent + 100) / 100.0L;
        b.noNewHighByPercent = static_cast<int32_t>(std::trunc(static_cast<long double>(R) * hf));
        b.forcedHighByPercent = static_cast<int32_t>(std::trunc(static_cast<long double>(R) * tf));
        // Lows with single-precision operands, the result stored as single, then rounded up.
        const float rs = static_cast<float>(R);
        const float lf = static_cast<float>(static_cast<long double>(p.noNewPercent) / 100.0L);
        const float sf = static_cast<float>(static_cast<long double>(p.forcedPercent) / 100.0L);
        const auto low = [rs](float f) {
            const long double x = static_cast<long double>(rs) - static_cast<long double>(rs) * f;
            return roundUpSingle(static_cast<float>(x));
        };
        b.noNewLowByPercent = low(lf);
        b.forcedLowByPercent = low(sf);
    }
    if (p.noNewPoints != 0 && p.forcedPoints != 0) {
        b.noNewHighByPoints = R + p.noNewPoints;
        b.noNewLowByPoints = R - p.noNewPoints;
        b.forcedHighByPoints = R + p.forcedPoints;
        b.forcedLowByPoints = R - p.forcedPoints;
    }
    return b;
}

PriceBands computePriceBands(bool hasQuote, int32_t referencePrice, const BandParameters &params)
{
    if (!hasQuote)
        return {};
    return computeBandsFromReference(referencePrice, params);
}

PriceBands computePriceBands(const QString &productId, const QString &classCode, const Store<ClassParamRecord> &classes,
                             const Store<QuoteRecord> &quotes)
{
    BandParameters params;
    const int ci = findClassParam(classes, classCode.trimmed());
    if (ci >= 0) {
        const ClassParamRecord c = classes.at(ci);
        params.noNewPercent = c.noNewBandPercent();
        params.forcedPercent = c.forcedCloseBandPercent();
        params.noNewPoints = c.noNewBandPoints();
        params.forcedPoints = c.forcedCloseBandPoints();
    }
    const int qi = findQuote(quotes, productId);
    if (qi < 0)
        return {};
    return computeBandsFromReference(quotes.at(qi).referencePrice(), params);
}
