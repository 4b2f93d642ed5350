#include "simconnection.h"

#include <QTcpSocket>

#include <cstdio>

namespace {
qint64 nextId = 1;
}

SimConnection::SimConnection(QTcpSocket *socket, Channel channel, qint64 queueLimit, QObject *parent)
    : QObject(parent), m_socket(socket), m_channel(channel), m_limit(queueLimit), m_id(nextId++)
{
    m_socket->setParent(this);
    m_peer = m_socket->peerAddress().toString() + ':' + QString::number(m_socket->peerPort());
    // Reads stay small: the reassembler never holds more than one packet.
    m_socket->setReadBufferSize(64 * 1024);
    connect(m_socket, &QTcpSocket::readyRead, this, &SimConnection::readAvailable);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        if (!m_closedSignalled) {
            m_closedSignalled = true;
            emit closed(this);
        }
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError)
            std::fprintf(stderr, "quorvel-sim: connection %s: %s\n", qPrintable(m_peer), qPrintable(m_socket->errorString()));
    });
}

SimConnection::~SimConnection() = default;

bool SimConnection::isOpen() const
{
    return !m_closing && m_socket->state() == QAbstractSocket::ConnectedState;
}

qint64 SimConnection::queuedBytes() const
{
    return m_socket->bytesToWrite();
}

bool SimConnection::send(const QByteArray &packet)
{
    if (!isOpen())
        return false;
    if (m_socket->bytesToWrite() + packet.size() > m_limit) {
        std::fprintf(stderr, "quorvel-sim: %s does not read its data (%lld bytes queued); dropped\n",
                     qPrintable(m_peer), static_cast<long long>(m_socket->bytesToWrite()));
        abort();
        return false;
    }
    const bool ok = m_socket->write(packet) == packet.size();
    m_peak = qMax(m_peak, m_socket->bytesToWrite());
    return ok;
}

void SimConnection::closeAfterFlush()
{
    if (m_closing)
        return;
    m_closing = true;
    m_socket->disconnectFromHost();
    // A peer that never takes the last bytes does not keep the connection alive.
    QTimer::singleShot(5000, this, [this] {
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            abort();
    });
}

void SimConnection::abort()
{
    m_closing = true;
    m_socket->abort();
    if (!m_closedSignalled) {
        m_closedSignalled = true;
        emit closed(this);
    }
}

void SimConnection::readAvailable()
{
    while (m_socket->bytesAvailable() > 0) {
        const QByteArray data = m_socket->read(64 * 1024);
        if (data.isEmpty())
            break;
        if (m_closing)
            continue; // drain, answer nothing more
        feedBytes(m_state, data, [this](QByteArrayView packet) {
            if (onPacket && !m_closing)
                onPacket(this, packet);
        });
    }
}
