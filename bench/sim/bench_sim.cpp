// Starts the simulator on a thread of its own, connects N clients that log in and subscribe to
// live quotes, and reports the pushes per second they receive, the CPU time of the server thread
// and the memory of the process.
#include "simservice.h"
#include "protocol/commandwords.h"

#include "protocol/messages.h"
#include "protocol/packet.h"
#include "protocol/receivestate.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QEventLoop>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

long rssKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

struct Client
{
    QTcpSocket trading;
    QTcpSocket quote;
    ReceiveState ts, qs;
    QByteArray token;
    bool loggedIn = false;
    bool quoteIn = false;
    qint64 pushes = 0;
};

void spin(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer d(ms);
    while (!done() && !d.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int clients = argc > 1 ? atoi(argv[1]) : 200;
    const double rate = argc > 2 ? atof(argv[2]) : 20.0;
    const int seconds = argc > 3 ? atoi(argv[3]) : 10;

    QTemporaryDir dir;
    SimConfig config;
    config.dataDir = dir.path();
    config.tradingPort = 0;
    config.quotePort = 0;
    config.rate = rate;
    config.commentarySeconds = 0;
    config.maxLogins = clients + 10;
    config.clockStart = "2026-12-16 10:00"; // every class open
    config.passwordHash = "min";            // 200 accounts seed in well under a second
    config.seed = 1;
    config.accounts.clear();
    for (int i = 0; i < clients; ++i) {
        SeedAccount a;
        a.account = QStringLiteral("BENCH%1").arg(i, 3, 10, QChar('0'));
        a.password = "pw";
        a.memberName = a.account;
        config.accounts << a;
    }

    // The service lives on its own thread so its CPU time can be read apart from the clients'.
    QThread serverThread;
    std::atomic<quint16> tradingPort{0}, quotePort{0};
    std::atomic<double> cpuAtStart{0}, cpuAtEnd{0};
    std::atomic<int> products{0};
    SimService *service = nullptr;
    QObject anchor;
    anchor.moveToThread(&serverThread);
    serverThread.start();
    QMetaObject::invokeMethod(&anchor, [&] {
        service = new SimService(config);
        QString error;
        if (!service->start(&error)) {
            std::fprintf(stderr, "bench: %s\n", qPrintable(error));
            return;
        }
        products = service->market().productCount();
        tradingPort = service->tradingPort();
        quotePort = service->quotePort();
    }, Qt::BlockingQueuedConnection);
    if (!tradingPort)
        return 1;
    const long rssServer = rssKb();

    std::vector<std::unique_ptr<Client>> list;
    for (int i = 0; i < clients; ++i) {
        auto c = std::make_unique<Client>();
        Client *cp = c.get();
        QObject::connect(&cp->trading, &QTcpSocket::readyRead, [cp] {
            feedBytes(cp->ts, cp->trading.readAll(), [cp](QByteArrayView p) {
                if (PacketView(p).code() == 9001 && !cp->loggedIn) {
                    const TextCommand t = decodeTextCommand(p);
                    cp->token = t.argument.toByteArray();
                    cp->loggedIn = isReplyWord(t.word, CommandWord::LoginSuccess);
                }
            });
        });
        QObject::connect(&cp->quote, &QTcpSocket::readyRead, [cp] {
            feedBytes(cp->qs, cp->quote.readAll(), [cp](QByteArrayView p) {
                const uint16_t code = PacketView(p).code();
                if (code == 6001)
                    ++cp->pushes;
                else if (code == 9001)
                    cp->quoteIn = true;
            });
        });
        cp->trading.connectToHost(QHostAddress::LocalHost, tradingPort);
        cp->trading.write(buildTradingLogin(QStringLiteral("BENCH%1").arg(i, 3, 10, QChar('0')), "pw"));
        list.push_back(std::move(c));
    }
    spin([&] {
        for (auto &c : list)
            if (!c->loggedIn)
                return false;
        return true;
    }, 60000);
    for (int i = 0; i < clients; ++i) {
        Client *c = list[size_t(i)].get();
        c->quote.connectToHost(QHostAddress::LocalHost, quotePort);
        c->quote.write(buildQuoteLogin(QStringLiteral("BENCH%1").arg(i, 3, 10, QChar('0')), c->token));
        c->quote.write(buildTextCommand(CommandWord::SubscribeFutures));
    }
    spin([&] {
        for (auto &c : list)
            if (!c->quoteIn)
                return false;
        return true;
    }, 30000);
    int subscribed = 0;
    for (auto &c : list)
        subscribed += c->quoteIn;

    // Warm up, then measure.
    spin([] { return false; }, 1000);
    for (auto &c : list)
        c->pushes = 0;
    QMetaObject::invokeMethod(&anchor, [&] { cpuAtStart = threadCpuSeconds(); }, Qt::BlockingQueuedConnection);
    QElapsedTimer wall;
    wall.start();
    const double clientCpu0 = threadCpuSeconds();
    {
        QEventLoop loop; // blocks in the event loop, so the clients' CPU figure means something
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double elapsed = wall.elapsed() / 1000.0;
    const double clientCpu = threadCpuSeconds() - clientCpu0;
    QMetaObject::invokeMethod(&anchor, [&] { cpuAtEnd = threadCpuSeconds(); }, Qt::BlockingQueuedConnection);
    qint64 pushes = 0;
    for (auto &c : list)
        pushes += c->pushes;
    const long rssAll = rssKb();
    qint64 queued = 0;
    QMetaObject::invokeMethod(&anchor, [&] { queued = service->maxQueuedBytes(); }, Qt::BlockingQueuedConnection);

    const double expected = double(subscribed) * products * rate;
    std::printf("clients subscribed        %d of %d\n", subscribed, clients);
    std::printf("products x rate           %d x %.1f/s\n", int(products), rate);
    std::printf("pushes received           %.0f per second (%.0f expected, %.1f%%)\n", pushes / elapsed, expected,
                100.0 * pushes / elapsed / expected);
    std::printf("server thread CPU         %.1f%% of one core\n", 100.0 * (cpuAtEnd - cpuAtStart) / elapsed);
    std::printf("client threads CPU        %.1f%% of one core (the benchmark's own clients)\n", 100.0 * clientCpu / elapsed);
    std::printf("process RSS               %ld kB after start, %ld kB with all clients\n", rssServer, rssAll);
    std::printf("largest send queue        %lld bytes\n", static_cast<long long>(queued));

    list.clear();
    QMetaObject::invokeMethod(&anchor, [&] { delete service; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return 0;
}
