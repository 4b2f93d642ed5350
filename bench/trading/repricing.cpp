// Repricing of 20 open positions under paced quotes. Every quote goes through the real 6001
// dispatcher into the quote store; the real TradingHost reprices on the UI thread. Two designs:
//   worker  the OpenPositionWorker as built: it sleeps until the dispatcher marks quotes;
//   legacy  the former loop, kept here only for comparison: walk the quote store from its last
//           record to its first with 1 ms between hand-overs and 250 ms between passes.
// Per cell: quote arrival -> repricing step that used it (median, p99, max; quotes of products with
// a position; "current" is the share of them brought up to date within the cell), UI-thread busy
// share, process CPU (the feed and the dispatcher included), worker wake-ups per second; first
// the idle figures (positions, no quotes).
//
//   QT_QPA_PLATFORM=offscreen bench_trading_repricing [seconds_per_cell=2]

#include "protocol/dispatch.h"
#include "protocol/nullevents.h"
#include "protocol/servermessages.h"
#include "trading/openpositionworker.h"
#include "trading/tradinghost.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
qint64 nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

QString productId(int k) { return QStringLiteral("P%1").arg(k, 3, 10, QLatin1Char('0')); }

QByteArray quoteRecord(int k, int last, int total)
{
    QuoteRecordWriter q;
    q.setClassCode(QStringLiteral("TXF")).setProductId(productId(k));
    q.setReferencePrice(10000).setLast(last).setTotalVolume(total).setTradingDate(46000);
    return q.toByteArray();
}

class QuietEvents : public NullQuoteEvents
{
public:
    QString tickListProduct() const override { return {}; }
    QString combinedChartProduct() const override { return {}; }
};

// The host with a clock on each repricing step: every arrival of that product still waiting
// becomes current when the step runs.
class TimedHost : public TradingHost
{
public:
    using TradingHost::TradingHost;
    void repriceQuote(const QByteArray &quote) override
    {
        const qint64 t0 = nowNs();
        TradingHost::repriceQuote(quote);
        const qint64 t1 = nowNs();
        busyNs += t1 - t0;
        ++steps;
        const int k = QuoteRecord(quote.constData()).productId().mid(1).toInt();
        if (k >= 0 && k < int(waiting.size())) {
            for (qint64 a : waiting[size_t(k)])
                latencies.push_back(t1 - a);
            waiting[size_t(k)].clear();
        }
    }
    void summaryWithoutPositions() override
    {
        ++steps;
        TradingHost::summaryWithoutPositions();
    }
    std::vector<std::vector<qint64>> waiting;
    std::vector<qint64> latencies;
    qint64 busyNs = 0;
    std::atomic<int> steps{0};
};

// The former loop, for the side-by-side figures only.
class LegacyLoop : public QThread
{
public:
    LegacyLoop(TimedHost *host, ProtocolStores *stores) : m_host(host), m_stores(stores) {}
    std::atomic<bool> running{true};
    std::atomic<int> wakes{0};

protected:
    void run() override
    {
        while (running) {
            int n = 0;
            {
                QMutexLocker lock(&m_stores->quotes.mutex());
                n = m_stores->quotes.count();
            }
            for (int i = n - 1; i >= 0 && running; --i) {
                QByteArray q;
                {
                    QMutexLocker lock(&m_stores->quotes.mutex());
                    q = m_stores->quotes.record(i).toByteArray();
                }
                QMetaObject::invokeMethod(m_host, [this, q] { m_host->repriceQuote(q); }, Qt::BlockingQueuedConnection);
                msleep(1);
                ++wakes;
            }
            msleep(250);
            ++wakes;
        }
    }

private:
    TimedHost *m_host;
    ProtocolStores *m_stores;
};

struct Cell
{
    double median = 0, p99 = 0, max = 0, busy = 0, cpu = 0, steps = 0;
    qint64 samples = 0, arrivals = 0;
};

double ms(qint64 ns) { return double(ns) / 1e6; }

Cell runCell(bool legacy, int products, int rate, double seconds)
{
    ProtocolStores stores;
    for (int k = 0; k < products; ++k) {
        ProductMasterRecordWriter m;
        m.setClassCode(QStringLiteral("TXF")).setProductId(productId(k)).setProductName(productId(k));
        m.setTradable(1).setAcceptsOrders(1);
        stores.productMaster.append(m.bytes());
        stores.quotes.append(quoteRecord(k, 10000, 1));
    }
    ClassParamRecordWriter c;
    c.setClassCode(QStringLiteral("TXF")).setPointValue(200).setBuyFee(50).setMaxMovePerLot(100);
    stores.classParams.append(c.bytes());
    QBuffer channel;
    channel.open(QIODevice::WriteOnly);
    TimedHost host(TradingStores::from(stores));
    host.context().channel = &channel;
    host.context().isConnected = [] { return true; };
    host.context().closeConnections = [] {};
    host.productMasterReceived();
    // The host starts with empty trading stores; 20 open positions over the first products arrive
    // as a list reply would.
    for (int i = 0; i < 20; ++i) {
        OrderRecordWriter w;
        w.setPositionKey(100 + i).setOrderNumber(500 + i).setSource(1).setPriceKind(0).setTypeCode(0);
        w.setClassCode(QStringLiteral("TXF")).setProductId(productId(i % products)).setProductName(productId(i % products));
        w.setSide(int8_t(i % 2 ? -1 : 1)).setQuantity(1).setFillPrice(10000).setFee(100).setDaysHeld(0).setState(1);
        w.setServerMark(-99);
        stores.openPositions.append(w.bytes());
    }
    // Yesterday's balance far above any loss here: no stop flag ends the repricing.
    host.profitSummaryReceived({0, 5000000, 0, 5000000, 0});
    host.openPositionsComplete();
    host.waiting.assign(size_t(products), {});
    QCoreApplication::processEvents();

    LegacyLoop loop(&host, &stores);
    if (legacy)
        loop.start();
    else
        host.startOpenPositionWorker();
    // Let the first full pass settle before measuring.
    {
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();
    }
    host.latencies.clear();
    host.busyNs = 0;
    host.steps = 0;
    for (auto &w : host.waiting)
        w.clear();

    QuietEvents events;
    std::vector<int> last(size_t(products), 10000);
    qint64 sent = 0, total = 1, heldArrivals = 0;
    const int passes0 = legacy ? 0 : host.repricingWorker()->passes();
    loop.wakes = 0;
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    const qint64 endMs = qint64(seconds * 1000);
    // Paced feed on the UI thread, as the socket's dispatcher runs: every millisecond the quotes
    // that are due.
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    feed.setInterval(1);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        const qint64 due = rate * wall.nsecsElapsed() / 1000000000;
        for (; sent < due; ++sent) {
            const int k = int(sent % products);
            last[size_t(k)] += (sent / products) % 2 ? 1 : -1;
            const QByteArray packet = buildRecordPush(6001, quoteRecord(k, last[size_t(k)], int(++total)));
            // Only a product with an open position has a figure to bring up to date.
            if (k < 20)
                host.waiting[size_t(k)].push_back(nowNs());
            else
                --heldArrivals;
            dispatchQuotePacket(packet, stores, events);
        }
    });
    if (rate > 0)
        feed.start();
    {
        QEventLoop run;
        QTimer::singleShot(endMs, &run, &QEventLoop::quit);
        run.exec();
    }
    feed.stop();
    const double wallS = double(wall.nsecsElapsed()) / 1e9;
    Cell cell;
    cell.cpu = (cpuSeconds() - cpu0) / wallS;
    cell.busy = double(host.busyNs) / 1e9 / wallS;
    cell.steps = (legacy ? double(loop.wakes) : double(host.repricingWorker()->passes() - passes0)) / wallS;
    cell.arrivals = sent + heldArrivals;
    std::vector<qint64> l = host.latencies;
    cell.samples = qint64(l.size());
    if (!l.empty()) {
        std::sort(l.begin(), l.end());
        cell.median = ms(l[l.size() / 2]);
        cell.p99 = ms(l[std::min(l.size() - 1, size_t(double(l.size()) * 0.99))]);
        cell.max = ms(l.back());
    }
    if (legacy) {
        loop.running = false;
        while (!loop.wait(5))
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    } else {
        host.stopOpenPositionWorker();
        while (host.repricingWorker())
            QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return cell;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? QString::fromLatin1(argv[1]).toDouble() : 2.0;
    std::printf("repricing of 20 open positions, %.1f s per cell; latency = quote arrival -> repricing step using it\n",
                seconds);
    std::printf("%-7s %8s %9s %10s %10s %10s %10s %8s %8s %10s\n", "design", "products", "quotes/s", "median ms",
                "p99 ms", "max ms", "current", "UI busy", "CPU", "wakes/s");
    for (bool legacy : {false, true}) {
        const Cell idle = runCell(legacy, 100, 0, seconds);
        std::printf("%-7s %8d %9s %10s %10s %10s %10s %7.2f%% %7.2f%% %10.1f\n", legacy ? "legacy" : "worker", 100,
                    "idle", "-", "-", "-", "-", 100 * idle.busy, 100 * idle.cpu, idle.steps);
    }
    for (int products : {10, 100, 200, 500})
        for (int rate : {20, 200, 2000, 20000})
            for (bool legacy : {false, true}) {
                const Cell c = runCell(legacy, products, rate, seconds);
                std::printf("%-7s %8d %9d %10.2f %10.2f %10.2f %9.0f%% %7.2f%% %7.2f%% %10.1f\n",
                            legacy ? "legacy" : "worker", products, rate, c.median, c.p99, c.max,
                            c.arrivals ? 100.0 * double(c.samples) / double(c.arrivals) : 0.0, 100 * c.busy,
                            100 * c.cpu, c.steps);
                std::fflush(stdout);
            }
    return 0;
}
