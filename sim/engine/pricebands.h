#pragma once

#include "marketfeed.h"

#include <cstdint>

// No-new-position and forced-close price ranges around the reference price; 0 = not set.
struct PriceBands
{
    int32_t banLow = 0, banHigh = 0;
    int32_t forceLow = 0, forceHigh = 0;
};

PriceBands computeBands(const ClassParams &cp, int32_t reference);
