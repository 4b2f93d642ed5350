#include "simconnection.h"

#include "loginguard.h"

#include <QTcpSocket>

#include <algorithm>
#include <cstdio>

#include <sys/socket.h>

namespace {
qint64 nextId = 1;
constexpr qint64 ReadChunk = 16 * 1024;
}

SimConnection::SimConnection(QTcpSocket *socket, Channel channel, qint64 queueLimit, QObject *parent)
    : QObject(parent), m_socket(socket), m_channel(channel), m_limit(queueLimit), m_id(nextId++)
{
    m_socket->setParent(this);
    m_address = LoginGuard::addressKey(m_socket->peerAddress());
    m_peer = m_address + ':' + QString::number(m_socket->peerPort());
    // Reads stay small: what is not handled yet stays in the socket, and TCP holds the client back.
    m_socket->setReadBufferSize(64 * 1024);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); // pushes leave at once
    m_wake.setSingleShot(true);
    connect(&m_wake, &QTimer::timeout, this, &SimConnection::pump);
    connect(m_socket, &QTcpSocket::readyRead, this, &SimConnection::pump);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        m_sinceDrain.restart();
        if (m_waitOutput && m_socket->bytesToWrite() <= m_limit / 4) {
            m_waitOutput = false;
            schedulePump(0);
        }
    });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        if (!m_closedSignalled) {
            m_closedSignalled = true;
            emit closed(this);
        }
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError)
            logLine(QStringLiteral("connection %1: %2").arg(m_peer, m_socket->errorString()));
    });
}

SimConnection::~SimConnection() = default;

void SimConnection::logLine(const QString &text) const
{
    if (log)
        log(text);
    else
        std::fprintf(stderr, "quorvel-sim: %s\n", qPrintable(text));
}

bool SimConnection::isOpen() const
{
    return !m_closing && m_socket->state() == QAbstractSocket::ConnectedState;
}

qint64 SimConnection::queuedBytes() const
{
    return m_socket->bytesToWrite();
}

qint64 SimConnection::stalledMs() const
{
    if (m_socket->bytesToWrite() == 0 || !m_sinceDrain.isValid())
        return 0;
    return m_sinceDrain.elapsed();
}

bool SimConnection::send(const QByteArray &packet)
{
    if (!isOpen())
        return false;
    const qint64 queued = m_socket->bytesToWrite();
    if (queued + packet.size() > m_limit) {
        logLine(QStringLiteral("%1%2 does not read its data (%3 bytes queued, limit %4); dropped")
                    .arg(m_peer, account.isEmpty() ? QString() : " (" + account + ")")
                    .arg(queued)
                    .arg(m_limit));
        abort();
        return false;
    }
    if (queued == 0) {
        m_sinceDrain.restart();
        // Nothing waits in Qt's buffer: hand the bytes to the kernel now. This keeps the fan-out of
        // a quote to 1,000 clients from arming and disarming 1,000 write notifiers each step.
        const qintptr fd = m_socket->socketDescriptor();
        qsizetype done = 0;
        while (fd >= 0 && done < packet.size()) {
            const ssize_t n = ::send(int(fd), packet.constData() + done, size_t(packet.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0)
                break; // EAGAIN or an error: Qt takes the rest (and reports the error)
            done += n;
        }
        if (done == packet.size())
            return true;
        const bool ok = m_socket->write(packet.constData() + done, packet.size() - done) == packet.size() - done;
        m_peak = qMax(m_peak, m_socket->bytesToWrite());
        return ok;
    }
    const bool ok = m_socket->write(packet) == packet.size();
    m_peak = qMax(m_peak, m_socket->bytesToWrite());
    return ok;
}

void SimConnection::flush()
{
    if (isOpen())
        m_socket->flush();
}

int SimConnection::directDescriptor() const
{
    if (!isOpen() || m_socket->bytesToWrite() > 0)
        return -1;
    return int(m_socket->socketDescriptor());
}

bool SimConnection::finishDirect(const QByteArray &data, qsizetype sent)
{
    if (sent == data.size())
        return true;
    m_sinceDrain.restart();
    const qsizetype from = std::max<qsizetype>(0, sent);
    const bool ok = m_socket->write(data.constData() + from, data.size() - from) == data.size() - from;
    m_peak = qMax(m_peak, m_socket->bytesToWrite());
    return ok;
}

void SimConnection::closeAfterFlush()
{
    if (m_closing)
        return;
    m_closing = true;
    m_backlog.clear();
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
    m_backlog.clear();
    m_wake.stop();
    m_socket->abort();
    if (!m_closedSignalled) {
        m_closedSignalled = true;
        emit closed(this);
    }
}

void SimConnection::holdInput(bool hold)
{
    m_hold = hold;
    if (!hold)
        schedulePump(0);
}

void SimConnection::schedulePump(int ms)
{
    if (m_closing)
        return;
    if (!m_wake.isActive() || m_wake.remainingTime() > ms)
        m_wake.start(ms);
}

void SimConnection::pump()
{
    if (m_inPump)
        return;
    m_inPump = true;
    for (;;) {
        if (m_closing) {
            // drain, answer nothing more
            while (m_socket->bytesAvailable() > 0 && !m_socket->read(ReadChunk).isEmpty()) {
            }
            break;
        }
        if (m_backlog.isEmpty()) {
            if (m_socket->bytesAvailable() <= 0)
                break;
            const QByteArray data = m_socket->read(ReadChunk);
            if (data.isEmpty())
                break;
            feedBytes(m_state, data, [this](QByteArrayView packet) { m_backlog.append(packet.toByteArray()); });
            continue;
        }
        if (m_hold)
            break;
        // A client that has not taken half its queue gets nothing more until it has.
        if (m_socket->bytesToWrite() > m_limit / 2) {
            m_waitOutput = true;
            break;
        }
        const double cost = costOf ? costOf(this, m_backlog.first()) : 1.0;
        if (cost > 0 && !m_budget.take(cost)) {
            ++m_throttled;
            if (onThrottled)
                onThrottled(this);
            schedulePump(m_budget.waitMs(cost));
            break;
        }
        const QByteArray packet = m_backlog.takeFirst();
        if (onPacket) {
            try {
                onPacket(this, packet);
            } catch (...) {
                // the packet is lost; the stream goes on
            }
        }
    }
    m_inPump = false;
}
