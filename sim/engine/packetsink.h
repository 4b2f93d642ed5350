#pragma once

#include <QByteArray>
#include <QString>

// Delivery of packets that the engine produces (replies and pushes alike).
class PacketSink
{
public:
    virtual ~PacketSink() = default;
    // Every trading connection logged in with this account; dropped when there is none.
    virtual void sendToAccount(const QString &account, const QByteArray &packet) = 0;
    // Every logged-in trading connection (settlement state 2002).
    virtual void sendToAll(const QByteArray &packet) = 0;
};
