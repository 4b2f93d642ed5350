// Quote flood: a loopback server pushes message 6001 at a fixed rate for N products; the client
// side reassembles, dispatches into the stores and runs the real board, book, tick list and tick
// workers. Prints per second: UI-thread busy time, the worst lateness of a 10 ms heartbeat and the
// resident memory; at the end the quote-arrival-to-row-repaint delay (median, p99) and peak memory.
//
//   QT_QPA_PLATFORM=offscreen bench_market_quoteflood [seconds=30] [quotes_per_second=2000] [products=20]

#include "market/markethost.h"
#include "market/marketcallbacks.h"
#include "market/productinfobar.h"
#include "market/quoteboard.h"
#include "market/ticklistview.h"
#include "market/orderbookview.h"
#include "protocol/dispatch.h"
#include "protocol/nullevents.h"
#include "protocol/receivestate.h"
#include "protocol/servermessages.h"
#include "ui/cellgrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
qint64 nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// Sums the time spent in top-level event deliveries on the UI thread.
class TimedApp : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *o, QEvent *e) override
    {
        if (QThread::currentThread() != thread())
            return QApplication::notify(o, e);
        if (depth++ == 0)
            start = nowNs();
        const bool r = QApplication::notify(o, e);
        if (--depth == 0)
            busyNs += nowNs() - start;
        return r;
    }
    int depth = 0;
    qint64 start = 0;
    qint64 busyNs = 0;
};

long statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

QString productId(int k) { return QStringLiteral("P%1").arg(k, 3, 10, QLatin1Char('0')); }

QByteArray quoteRecord(int k, int last, int total, double tradeTime)
{
    QuoteRecordWriter q;
    q.setClassCode(QStringLiteral("C%1").arg(k % 5)).setProductId(productId(k));
    q.setReferencePrice(10000).setLast(last).setBid(last - 1).setAsk(last + 1).setOpen(9990).setHigh(last + 20);
    q.setLow(9900).setTickVolume(1 + last % 5).setTotalVolume(total).setTradeTime(tradeTime).setTradingDate(46000);
    for (int l = 0; l < 5; ++l)
        q.setBidPrice(l, last - 1 - l).setBidVolume(l, 5 + l).setAskPrice(l, last + 1 + l).setAskVolume(l, 7 + l);
    return q.toByteArray();
}

class Server : public QThread
{
public:
    Server(int products, int rate, int seconds) : m_products(products), m_rate(rate), m_seconds(seconds) {}
    std::atomic<quint16> port{0};
    std::atomic<long> sent{0};

protected:
    void run() override
    {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0))
            return;
        port = server.serverPort();
        if (!server.waitForNewConnection(10000))
            return;
        QTcpSocket *s = server.nextPendingConnection();
        std::vector<int> last(size_t(m_products), 10000);
        std::vector<int> total(size_t(m_products), 1000);
        const int perTick = std::max(1, m_rate / 200);  // every 5 ms
        auto next = Clock::now();
        const auto end = next + std::chrono::seconds(m_seconds);
        int k = 0;
        while (Clock::now() < end && s->state() == QAbstractSocket::ConnectedState) {
            QByteArray burst;
            for (int i = 0; i < perTick; ++i) {
                ++last[size_t(k)];
                total[size_t(k)] += 1 + i % 3;
                burst += buildRecordPush(6001, quoteRecord(k, last[size_t(k)], total[size_t(k)],
                                                           46000.4 + double(sent) / 86400000.0));
                ++sent;
                k = (k + 1) % m_products;
            }
            s->write(burst);
            s->waitForBytesWritten(100);
            next += std::chrono::milliseconds(5);
            std::this_thread::sleep_until(next);
        }
        s->disconnectFromHost();
        if (s->state() != QAbstractSocket::UnconnectedState)
            s->waitForDisconnected(1000);
    }

private:
    int m_products, m_rate, m_seconds;
};

class Events : public NullQuoteEvents
{
public:
    MarketHost *host = nullptr;
    QString tickListProduct() const override { return host->tickListProduct(); }
    QString combinedChartProduct() const override { return host->selection().productId; }
    QString minuteChartProduct() const override { return host->selection().productId; }
    void quoteSnapshotComplete() override { host->quoteSnapshotComplete(); }
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

} // namespace

int main(int argc, char **argv)
{
    TimedApp app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    const int rate = argc > 2 ? std::max(1, atoi(argv[2])) : 2000;
    const int products = argc > 3 ? std::clamp(atoi(argv[3]), 1, 500) : 20;

    ProtocolStores stores;
    QByteArray master, snapshot;
    for (int k = 0; k < products; ++k) {
        ProductMasterRecordWriter p;
        p.setClassCode(QStringLiteral("C%1").arg(k % 5)).setProductId(productId(k));
        p.setProductName(QStringLiteral("商品%1 12月").arg(k));
        p.setPeriod1Start(0.36).setPeriod1End(0.57).setPeriod2Start(0.625).setPeriod2End(0.99).setTradable(1);
        master += p.toByteArray();
        snapshot += quoteRecord(k, 10000, 1000, 46000.4);
        ClassParamRecordWriter c;
        c.setClassCode(QStringLiteral("C%1").arg(k % 5));
        if (k < 5)
            stores.classParams.append(c.bytes());
    }
    stores.productMaster.appendRecords(master);
    stores.quotes.appendRecords(snapshot);

    MarketCallbacks peers;
    MarketHost host(stores, &peers);
    Events events;
    events.host = &host;

    QWidget window;
    auto *v = new QVBoxLayout(&window);
    v->addWidget(host.infoBar());
    v->addWidget(host.board(), 1);
    auto *h = new QHBoxLayout;
    h->addWidget(host.book());
    h->addWidget(host.tickList());
    v->addLayout(h, 1);
    window.resize(1200, 900);
    window.show();
    host.quoteSnapshotComplete();

    // Arrival of each quote per product (by last price) and its first repaint on the board.
    std::vector<QHash<int, qint64>> arrival(static_cast<size_t>(products));
    std::vector<double> delaysMs;
    CellGrid *grid = host.board()->boardGrid();
    const CellGrid::StyleHook original = grid->styleHook();
    grid->setStyleHook([&](int row, int col, const Cell &cell, CellStyle &st) {
        original(row, col, cell, st);
        if (col != ColLast || row < 1 || row > products)
            return;
        bool ok = false;
        const int value = cell.text.toInt(&ok);
        if (!ok)
            return;
        auto &a = arrival[size_t(row - 1)];
        const auto it = a.constFind(value);
        if (it == a.constEnd())
            return;
        delaysMs.push_back(double(nowNs() - it.value()) / 1e6);
        // Older prices were superseded before they could be drawn.
        for (auto j = a.begin(); j != a.end();)
            j = j.key() <= value ? a.erase(j) : std::next(j);
    });

    Server server(products, rate, seconds);
    server.start();
    while (server.port == 0 && server.isRunning())
        QThread::msleep(1);
    QTcpSocket socket;
    ReceiveState rs;
    long received = 0;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        const QByteArray bytes = socket.readAll();
        feedBytes(rs, bytes, [&](QByteArrayView packet) {
            dispatchQuotePacket(packet, stores, events);
            if (packet.size() >= 8 + QuoteRecord::Size) {
                const QuoteRecord q(packet.data() + 8);
                const int k = q.productId().mid(1).toInt();
                if (k >= 0 && k < products)
                    arrival[size_t(k)].insert(q.last(), nowNs());
            }
            ++received;
        });
    });
    socket.connectToHost(QHostAddress::LocalHost, server.port);
    if (!socket.waitForConnected(5000)) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }
    host.quoteLoginSent();

    // 10 ms heartbeat.
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    qint64 lastBeat = nowNs(), worstSecond = 0, worstAll = 0;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 t = nowNs();
        const qint64 late = t - lastBeat - 10'000'000;
        worstSecond = std::max(worstSecond, late);
        lastBeat = t;
    });
    beat.start(10);

    std::printf("%4s %10s %10s %12s %10s\n", "sec", "quotes", "busy %", "worst late", "RSS KB");
    QTimer second;
    int sec = 0;
    qint64 lastBusy = 0, lastT = nowNs();
    long lastReceived = 0;
    double busySum = 0, busyMax = 0;
    std::vector<long> rss;
    QObject::connect(&second, &QTimer::timeout, [&] {
        const qint64 t = nowNs();
        const double busy = double(app.busyNs - lastBusy) / double(t - lastT) * 100.0;
        ++sec;
        worstAll = std::max(worstAll, worstSecond);
        rss.push_back(statusKb("VmRSS:"));
        std::printf("%4d %10ld %10.1f %10.2fms %10ld\n", sec, received - lastReceived, busy, worstSecond / 1e6,
                    rss.back());
        std::fflush(stdout);
        busySum += busy;
        busyMax = std::max(busyMax, busy);
        lastBusy = app.busyNs;
        lastT = t;
        lastReceived = received;
        worstSecond = 0;
        if (sec >= seconds)
            app.quit();
    });
    second.start(1000);
    app.exec();
    host.quoteChannelClosed();
    server.wait(3000);

    std::printf("\nquotes received: %ld (%d products, %d/s target, %d s)\n", received, products, rate, seconds);
    std::printf("UI thread busy: mean %.1f %%, worst second %.1f %%\n", busySum / std::max(1, sec), busyMax);
    std::printf("worst heartbeat lateness: %.2f ms\n", worstAll / 1e6);
    std::printf("arrival -> row repaint: %zu samples, median %.1f ms, p99 %.1f ms\n", delaysMs.size(),
                percentile(delaysMs, 0.5), percentile(delaysMs, 0.99));
    if (rss.size() >= 4)
        std::printf("RSS: after 2 s %ld KB, at end %ld KB; peak (VmHWM) %ld KB\n", rss[1], rss.back(), statusKb("VmHWM:"));
    return 0;
}
