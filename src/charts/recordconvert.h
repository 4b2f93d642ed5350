#pragma once

#include "charts/charttypes.h"
#include "charts/tickmerge.h"

#include "protocol/records.h"
#include "protocol/recordstore.h"

#include <vector>

// The panes work on plain bars; these read them out of the wire records.
KBar kBarFromRecord(const KBarRecord &record);
// All bars of a candlestick reply, oldest first as the store holds them.
std::vector<KBar> kBarsFromStore(const Store<KBarRecord> &store);
// The quote fields that the bar merge reads.
TickQuote tickQuoteFromRecord(const QuoteRecord &record);
