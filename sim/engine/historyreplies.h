#pragma once

#include "protocol/packet.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <cstdint>

// The account-history queries of the trading channel (9006 top-ups, 9007 settlement days, 9008 one
// settled day's orders and trades, 9009 operation log) as their reply pages, read through any
// connection to the engine's database: its own, or a read-only one on a worker thread. Only reads.
// Throws EngineDbError when the database refuses and PacketError for a short request.
class HistoryReplies
{
public:
    static bool handles(uint16_t code) { return code >= 9006 && code <= 9009; }
    static QList<QByteArray> build(const QSqlDatabase &db, const QString &account, const PacketView &request);
};
