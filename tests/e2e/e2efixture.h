#pragma once

// The in-process simulator every client end-to-end test starts: loopback, ports chosen by the
// system, the cheapest password hash, a fixed random seed.

#include "simconfig.h"

#include <QHostAddress>
#include <QString>

inline SimConfig loopbackSimConfig(const QString &dataDir, quint32 seed)
{
    SimConfig cfg;
    cfg.listen = QHostAddress::LocalHost;
    cfg.tradingPort = 0;
    cfg.quotePort = 0;
    cfg.dataDir = dataDir;
    cfg.passwordHash = QStringLiteral("min");
    cfg.seed = seed;
    return cfg;
}

// The login dialog types passwords in upper case, so seed them that way.
inline SeedAccount E2eAccount(const QString &name, const QString &password = QStringLiteral("PASS01"))
{
    SeedAccount a;
    a.account = name;
    a.password = password;
    a.memberName = QStringLiteral("學員");
    return a;
}
