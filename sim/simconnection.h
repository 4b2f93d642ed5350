#pragma once

#include "protocol/receivestate.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QTcpSocket;

// One client connection of either server: its own reassembler and a bounded send queue. A client
// that stops reading is dropped once its queue passes the limit, so memory stays bounded.
class SimConnection : public QObject
{
    Q_OBJECT
public:
    enum class Channel { Trading, Quote };

    SimConnection(QTcpSocket *socket, Channel channel, qint64 queueLimit, QObject *parent = nullptr);
    ~SimConnection() override;

    Channel channel() const { return m_channel; }
    QString peer() const { return m_peer; }
    qint64 id() const { return m_id; }

    // Login state, kept by the server.
    QString account;
    bool loggedIn = false;
    bool quotes = false; // subscribed to 6001
    bool news = false;   // subscribed to 6099

    // False when the connection is closing or was just dropped for a full queue.
    bool send(const QByteArray &packet);
    // Sends what is queued, then closes.
    void closeAfterFlush();
    void abort();
    bool isOpen() const;
    qint64 queuedBytes() const;
    // The most bytes that were ever waiting to be sent on this connection.
    qint64 peakQueued() const { return m_peak; }

    std::function<void(SimConnection *, QByteArrayView)> onPacket;

signals:
    void closed(SimConnection *connection);

private:
    void readAvailable();
    QTcpSocket *m_socket;
    Channel m_channel;
    qint64 m_limit;
    QString m_peer;
    qint64 m_id;
    ReceiveState m_state;
    qint64 m_peak = 0;
    bool m_closing = false;
    bool m_closedSignalled = false;
};
