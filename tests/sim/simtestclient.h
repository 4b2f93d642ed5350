#pragma once

#include "protocol/receivestate.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpSocket>

#include <functional>

// A test's end of one connection to the simulator: real TCP, the protocol library's reassembler,
// and waits that keep the shared event loop running.
class SimTestClient : public QObject
{
    Q_OBJECT
public:
    explicit SimTestClient(QObject *parent = nullptr);

    bool connectTo(quint16 port, int timeoutMs = 3000);
    // From a chosen loopback source address (127.0.0.2 ...), as another machine of a class would.
    bool connectFrom(const QHostAddress &source, quint16 port, int timeoutMs = 3000);
    void send(const QByteArray &packet);
    void sendWord(const QString &word);
    void sendRaw(const QByteArray &bytes) { m_socket.write(bytes); }

    // The first packet with this code that arrived (or arrives before the timeout); it and every
    // packet before it are taken off the queue. Empty on time-out.
    QByteArray take(uint16_t code, int timeoutMs = 3000);
    // Every page of a paged reply until it is complete; empty on time-out.
    QList<QByteArray> takePaged(uint16_t code, int timeoutMs = 5000);
    // The next 9001 word.
    QString takeWord(int timeoutMs = 3000, QByteArray *argument = nullptr);
    bool waitClosed(int timeoutMs = 3000);
    // Lets the loop run and reports whether any packet with this code arrived meanwhile.
    bool receivedWithin(uint16_t code, int ms);
    int count(uint16_t code) const;
    // Every packet that arrived and was not taken, in order.
    const QList<QByteArray> &packets() const { return m_packets; }
    void clear() { m_packets.clear(); }
    QTcpSocket &socket() { return m_socket; }

    // Trading login (1001) and quote login (1002); the reply word and the token.
    QString login(const QString &account, const QString &password, QByteArray *token = nullptr);
    QString quoteLogin(const QString &account, const QByteArray &token);

    static bool waitFor(const std::function<bool()> &done, int timeoutMs);

private:
    QTcpSocket m_socket;
    ReceiveState m_state;
    QList<QByteArray> m_packets;
};
