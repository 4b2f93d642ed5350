#pragma once

// The service a socket test starts: free ports, no quotes until the test steps the market, no
// commentary, quiet logs, the cheapest password hash and a fixed Wednesday 10:00 on the clock.

#include "simconfig.h"

#include <QString>

inline SimConfig quietTestConfig(const QString &dir)
{
    SimConfig c;
    c.dataDir = dir;
    c.tradingPort = 0;
    c.quotePort = 0;
    c.rate = 0;
    c.commentarySeconds = 0;
    c.seed = 4242;
    c.logToStderr = false;
    c.passwordHash = "min";
    c.clockStart = "2026-12-16 10:00";
    return c;
}
