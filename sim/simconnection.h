#pragma once

#include "requestbudget.h"

#include "protocol/receivestate.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QTcpSocket;

// One client connection of either server: its own reassembler, a bounded send queue and a
// request budget. Requests are handled in order; while the budget is spent, while a login is
// being checked or while the client has not taken half its send queue, the connection stops
// reading (TCP pushes back on the client) instead of piling up work. A client that stops reading
// is dropped once its queue passes the limit or nothing drains for the stall time.
class SimConnection : public QObject
{
    Q_OBJECT
public:
    enum class Channel { Trading, Quote };

    SimConnection(QTcpSocket *socket, Channel channel, qint64 queueLimit, QObject *parent = nullptr);
    ~SimConnection() override;

    Channel channel() const { return m_channel; }
    QString peer() const { return m_peer; }
    // The peer's address alone (IPv4-mapped addresses as IPv4), the key of per-address limits.
    QString address() const { return m_address; }
    qint64 id() const { return m_id; }

    // Login state, kept by the server.
    QString account;
    bool loggedIn = false;
    bool loginPending = false;   // a password check or its delay is under way
    bool countedUnauth = false;  // holds a slot of the unauthenticated budget
    bool exemptAdmission = false; // a quote connection admitted past the caps for a waiting session
    std::function<void()> cancelCheck; // drops a password check that has not started
    std::function<void()> cancelReply; // drops a chart reply being built for this connection
    QElapsedTimer throttleLogged;      // the last "throttled" log line of this connection
    bool quotes = false; // subscribed to 6001
    bool news = false;   // subscribed to 6099

    // False when the connection is closing or was just dropped for a full queue.
    bool send(const QByteArray &packet);
    // Writes what the socket can take now instead of at the next event-loop pass.
    void flush();
    // The descriptor when a push may go straight to the kernel (open, nothing queued); else -1.
    int directDescriptor() const;
    // After a direct send of data that took `sent` bytes (-1: error): the rest goes to the queue.
    bool finishDirect(const QByteArray &data, qsizetype sent);
    // Sends what is queued, then closes.
    void closeAfterFlush();
    void abort();
    bool isOpen() const;
    qint64 queuedBytes() const;
    // The most bytes that were ever waiting to be sent on this connection.
    qint64 peakQueued() const { return m_peak; }
    // Milliseconds the send queue has been waiting without draining (0 when empty).
    qint64 stalledMs() const;

    // Requests: the budget (rate per second, burst) and the cost of each packet.
    void setBudget(double rate, double burst) { m_budget.configure(rate, burst); }
    std::function<double(SimConnection *, QByteArrayView)> costOf;
    // Called when a request has to wait for the budget (once per wait).
    std::function<void(SimConnection *)> onThrottled;
    // Stops (true) or resumes handling this connection's requests.
    void holdInput(bool hold);
    qint64 throttledWaits() const { return m_throttled; }

    std::function<void(SimConnection *, QByteArrayView)> onPacket;
    // Log lines of the connection itself (errors, drops).
    std::function<void(const QString &)> log;

signals:
    void closed(SimConnection *connection);

private:
    void pump();
    void schedulePump(int ms);
    void logLine(const QString &text) const;

    QTcpSocket *m_socket;
    Channel m_channel;
    qint64 m_limit;
    QString m_peer;
    QString m_address;
    qint64 m_id;
    ReceiveState m_state;
    QList<QByteArray> m_backlog; // whole packets read but not handled yet (one read at most)
    RequestBudget m_budget;
    QTimer m_wake;
    QElapsedTimer m_sinceDrain;
    qint64 m_peak = 0;
    qint64 m_throttled = 0;
    bool m_hold = false;
    bool m_waitOutput = false;
    bool m_inPump = false;
    bool m_closing = false;
    bool m_closedSignalled = false;
};
