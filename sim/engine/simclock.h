#pragma once

#include "protocol/packet.h"

#include <QDateTime>

// The simulator's clock (may run offset or faster than the wall clock).
class SimClock
{
public:
    virtual ~SimClock() = default;
    virtual QDateTime now() const = 0;
    // Day count since 1899-12-30, time of day as the fraction, as carried on the wire.
    double nowDays() const { return toDayCount(now()); }
};
