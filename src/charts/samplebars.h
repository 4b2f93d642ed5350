#pragma once

#include "charts/charttypes.h"

#include <vector>

// Deterministic random-walk bars for the preview program and the benchmarks.
// Minute periods run through two sessions a day (08:45-13:45); day periods skip weekends.
std::vector<KBar> generateSampleBars(int count, BarPeriod period, unsigned seed = 1, int startPrice = 17500);
