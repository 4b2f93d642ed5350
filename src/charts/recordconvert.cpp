#include "charts/recordconvert.h"

KBar kBarFromRecord(const KBarRecord &record)
{
    KBar b;
    b.time = record.time();
    b.open = record.open();
    b.high = record.high();
    b.low = record.low();
    b.close = record.close();
    b.volume = record.volume();
    return b;
}

std::vector<KBar> kBarsFromStore(const Store<KBarRecord> &store)
{
    std::vector<KBar> bars;
    const int n = store.count();
    bars.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        bars.push_back(kBarFromRecord(store.at(i)));
    return bars;
}

TickQuote tickQuoteFromRecord(const QuoteRecord &record)
{
    TickQuote q;
    q.classCode = record.classCode();
    q.tradeTime = record.tradeTime();
    q.tradingDate = record.tradingDate();
    q.lastPrice = record.last();
    q.tickVolume = record.tickVolume();
    return q;
}
