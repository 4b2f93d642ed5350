#pragma once

// Test helpers: a loopback peer that records the packets a client sends, and a listener whose
// accept queue is full so that a connect to it never completes.

#include "protocol/packet.h"
#include "protocol/receivestate.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class WirePeer : public QObject
{
public:
    // port 0: any free port; a given port lets a test bring a "server" back where it was.
    explicit WirePeer(quint16 port = 0)
    {
        m_server.listen(QHostAddress::LocalHost, port);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                m_client = s;
                ++m_accepted;
                resetReceiveState(m_rx);
                QObject::connect(s, &QIODevice::readyRead, this, [this, s] {
                    const QByteArray b = s->readAll();
                    feedBytes(m_rx, b, [this, s](QByteArrayView p) {
                        packets << p.toByteArray();
                        // A live server answers every text command (keep-alives included).
                        if (answerTextCommands && PacketView(p).code() == 9001) {
                            s->write(buildTextCommand(QStringLiteral("OK")));
                            s->flush();
                        }
                        if (onPacket)
                            onPacket(packets.last());
                    });
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    bool connected() const { return m_client && m_client->state() == QAbstractSocket::ConnectedState; }
    int accepted() const { return m_accepted; }
    void send(const QByteArray &packet)
    {
        if (m_client) {
            m_client->write(packet);
            m_client->flush();
        }
    }
    void dropClient()
    {
        if (m_client)
            m_client->abort();
    }
    // Command words of the 9001 packets received so far, in order.
    QStringList words() const
    {
        QStringList out;
        for (const QByteArray &p : packets) {
            PacketView v(p);
            if (v.size() >= 80 && v.code() == 9001)
                out << v.str(8, 20);
        }
        return out;
    }
    QList<QByteArray> packetsWithCode(uint16_t code) const
    {
        QList<QByteArray> out;
        for (const QByteArray &p : packets)
            if (PacketView(p).code() == code)
                out << p;
        return out;
    }

    QList<QByteArray> packets;
    bool answerTextCommands = false;
    bool listening() const { return m_server.isListening(); }
    // Scripted answers: called with every packet received.
    std::function<void(const QByteArray &)> onPacket;

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    ReceiveState m_rx;
    int m_accepted = 0;
};

// Listens with a backlog of 0 and fills the queue, so further connects stay pending.
class HangingListener
{
public:
    HangingListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_fd, 0);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        for (int i = 0; i < 4; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(c, F_SETFL, O_NONBLOCK);
            ::connect(c, reinterpret_cast<sockaddr *>(&a), sizeof a);
            m_fillers << c;
        }
    }
    ~HangingListener()
    {
        for (int c : m_fillers)
            ::close(c);
        ::close(m_fd);
    }
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    QList<int> m_fillers;
};
