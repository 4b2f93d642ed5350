#include "simtestclient.h"

#include "protocol/big5codec.h"
#include "protocol/messages.h"
#include "protocol/packet.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QThread>

SimTestClient::SimTestClient(QObject *parent) : QObject(parent)
{
    connect(&m_socket, &QTcpSocket::readyRead, this, [this] {
        const QByteArray data = m_socket.readAll();
        feedBytes(m_state, data, [this](QByteArrayView p) { m_packets << p.toByteArray(); });
    });
}

bool SimTestClient::waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(200);
    }
    return true;
}

bool SimTestClient::connectTo(quint16 port, int timeoutMs)
{
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    return waitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs);
}

bool SimTestClient::connectFrom(const QHostAddress &source, quint16 port, int timeoutMs)
{
    if (!m_socket.bind(source))
        return false;
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    return waitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs);
}

void SimTestClient::send(const QByteArray &packet)
{
    m_socket.write(packet);
}

void SimTestClient::sendWord(const QString &word)
{
    m_socket.write(buildTextCommand(word));
}

QByteArray SimTestClient::take(uint16_t code, int timeoutMs)
{
    QByteArray found;
    waitFor(
        [&] {
            for (int i = 0; i < m_packets.size(); ++i) {
                if (PacketView(m_packets[i]).code() == code) {
                    found = m_packets[i];
                    m_packets.remove(0, i + 1);
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

QList<QByteArray> SimTestClient::takePaged(uint16_t code, int timeoutMs)
{
    QList<QByteArray> pages;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const QByteArray p = take(code, int(qMax<qint64>(1, deadline.remainingTime())));
        if (p.isEmpty())
            break;
        pages << p;
        const PacketView v(p);
        int total = 0, page = 0;
        switch (code) {
        case 6004: total = v.i32(12); page = v.i32(16); break;
        case 6007:
        case 6009: total = v.i32(19); page = v.i32(23); break;
        default: total = v.i32(8); page = v.i32(12); break;
        }
        if (total == 0 || page == total)
            return pages;
    }
    return {};
}

QString SimTestClient::takeWord(int timeoutMs, QByteArray *argument)
{
    const QByteArray p = take(9001, timeoutMs);
    if (p.isEmpty())
        return {};
    const TextCommand t = decodeTextCommand(p);
    if (argument)
        *argument = t.argument.toByteArray();
    return Big5::decode(t.word);
}

bool SimTestClient::waitClosed(int timeoutMs)
{
    return waitFor([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
}

bool SimTestClient::receivedWithin(uint16_t code, int ms)
{
    waitFor([] { return false; }, ms);
    return count(code) > 0;
}

int SimTestClient::count(uint16_t code) const
{
    int n = 0;
    for (const QByteArray &p : m_packets)
        n += PacketView(p).code() == code;
    return n;
}

QString SimTestClient::login(const QString &account, const QString &password, QByteArray *token)
{
    send(buildTradingLogin(account, password));
    return takeWord(5000, token);
}

QString SimTestClient::quoteLogin(const QString &account, const QByteArray &token)
{
    send(buildQuoteLogin(account, token));
    return takeWord(5000);
}
