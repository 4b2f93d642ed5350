// Quote flood: a loopback feeder thread pushes message 6001 at a paced rate over N products; the
// client side reassembles, dispatches into the stores and runs the real board, book, tick list,
// minute chart, candlestick merge and the repricing of 20 open positions, fed by the tick workers.
//
// For every quote it records the time from its arrival at the socket to the moment its row's
// model shows it (or a newer price: the row is current; rows outside the viewport count), and for
// rows in view to the paint that shows it. It prints one table: median, p99 and max of both, the
// UI thread's busy share and the process CPU (the feeder thread left out), then the wake-ups per
// second of an idle client (workers running, no quotes). A quote whose row is still not current
// when the run ends counts with its age at that moment (so the figures are lower bounds) and is
// also counted in "stale %".
//
//   QT_QPA_PLATFORM=offscreen bench_market_quoteflood [--seconds 4] [--rates 20,200,2000,20000]
//       [--products 10,100,200,500] [--legacy-sweep | --both] [--idle 3]
//
// --legacy-sweep runs the earlier worker design (sweeps with sleeps, 1 ms polls) on the same views;
// --both runs each case with both designs, one line each.

#include "legacysweep.h"

#include "charts/intradaychartview.h"
#include "charts/technicalchartview.h"
#include "market/markethost.h"
#include "market/marketcallbacks.h"
#include "market/orderbookview.h"
#include "market/productinfobar.h"
#include "market/quoteboard.h"
#include "market/ticklistview.h"
#include "protocol/dispatch.h"
#include "protocol/nullevents.h"
#include "protocol/receivestate.h"
#include "protocol/servermessages.h"
#include "trading/tradinghost.h"
#include "ui/cellgrid.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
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

qint64 rusageNs(int who)
{
    rusage u{};
    getrusage(who, &u);
    return (qint64(u.ru_utime.tv_sec) + u.ru_stime.tv_sec) * 1'000'000'000LL
         + (qint64(u.ru_utime.tv_usec) + u.ru_stime.tv_usec) * 1000LL;
}

// Context switches of every thread of the process: each is a wake-up of a sleeping thread
// (voluntary) or a preemption.
long contextSwitches()
{
    long sum = 0;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &t : tasks) {
        QFile f(QStringLiteral("/proc/self/task/%1/status").arg(t));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                sum += line.mid(line.indexOf(':') + 1).trimmed().toLong();
    }
    return sum;
}

QString productId(int k) { return QStringLiteral("P%1").arg(k, 3, 10, QLatin1Char('0')); }
QString className(int k) { return QStringLiteral("C%1").arg(k % 5); }

QByteArray quoteRecord(int k, int last, int total, double tradeTime)
{
    QuoteRecordWriter q;
    q.setClassCode(className(k)).setProductId(productId(k));
    q.setReferencePrice(10000).setLast(last).setBid(last - 1).setAsk(last + 1).setOpen(9990).setHigh(last + 20);
    q.setLow(9900).setTickVolume(1 + last % 5).setTotalVolume(total).setTradeTime(tradeTime).setTradingDate(46000);
    for (int l = 0; l < 5; ++l)
        q.setBidPrice(l, last - 1 - l).setBidVolume(l, 5 + l).setAskPrice(l, last + 1 + l).setAskVolume(l, 7 + l);
    return q.toByteArray();
}

// Paced feeder: by each millisecond it has sent rate x elapsed quotes, products in turn.
class Feeder : public QThread
{
public:
    Feeder(int products, int rate, int seconds) : m_products(products), m_rate(rate), m_seconds(seconds) {}
    std::atomic<quint16> port{0};
    std::atomic<long> sent{0};
    std::atomic<qint64> cpuNs{0};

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
        const auto begin = Clock::now();
        const auto end = begin + std::chrono::seconds(m_seconds);
        auto next = begin;
        int k = 0;
        long n = 0;
        while (Clock::now() < end && s->state() == QAbstractSocket::ConnectedState) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
            const long due = long(elapsed * m_rate);
            QByteArray burst;
            for (; n < due; ++n) {
                ++last[size_t(k)];
                total[size_t(k)] += 1;
                burst += buildRecordPush(6001, quoteRecord(k, last[size_t(k)], total[size_t(k)],
                                                           46000.4 + double(n) / 86400000.0));
                k = (k + 1) % m_products;
            }
            if (!burst.isEmpty()) {
                s->write(burst);
                s->waitForBytesWritten(100);
            }
            sent = n;
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
        s->disconnectFromHost();
        if (s->state() != QAbstractSocket::UnconnectedState)
            s->waitForDisconnected(1000);
        cpuNs = rusageNs(RUSAGE_THREAD);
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
};

// The rest of the main window as the market views reach it: the real charts and repricing.
class Callbacks : public MarketCallbacks
{
public:
    IntradayChartView *minute = nullptr;
    TechnicalChartView *technical = nullptr;
    TradingHost *trading = nullptr;
    QString minuteChartProduct() const override { return minute ? minute->productId() : QString(); }
    void addMinuteTick(double minuteTime, int32_t price, int32_t volume) override
    {
        MinutePoint p;
        p.time = minuteTime;
        p.price = price;
        p.volume = volume;
        minute->addMinutePoint(p);
    }
    void mergeKLineTick(const QuoteRecord &q) override { technical->mergeTick(q); }
    void repricePositions(const QuoteRecord &q) override { trading->repricePositions(q); }
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

struct Result
{
    long quotes = 0;
    std::vector<double> current, painted;  // ms
    double busy = 0, cpu = 0;
    double idleWakeups = -1;
    long staleAtEnd = 0;  // measured quotes whose row was still not current when the run ended
};

Result runCase(TimedApp &app, int rate, int products, int seconds, bool legacy, double idleSeconds)
{
    Result res;
    ProtocolStores stores;
    QByteArray master, snapshot;
    for (int k = 0; k < products; ++k) {
        ProductMasterRecordWriter p;
        p.setClassCode(className(k)).setProductId(productId(k)).setProductName(QStringLiteral("商品%1 12月").arg(k));
        p.setPeriod1Start(0.0).setPeriod1End(0.999).setPeriod2Start(0.0).setPeriod2End(0.999).setTradable(1);
        master += p.toByteArray();
        snapshot += quoteRecord(k, 10000, 1000, 46000.4);
        if (k < 5) {
            ClassParamRecordWriter c;
            c.setClassCode(className(k));
            stores.classParams.append(c.bytes());
        }
    }
    stores.productMaster.appendRecords(master);
    stores.quotes.appendRecords(snapshot);
    // 20 open positions spread over the first products.
    for (int i = 0; i < 20; ++i) {
        OrderRecordWriter o;
        o.setPositionKey(i + 1).setOrderNumber(i + 1).setClassCode(className(i % products)).setProductId(productId(i % products));
        o.setProductName(QStringLiteral("商品%1 12月").arg(i % products)).setSide(i % 2 ? 1 : -1).setQuantity(1 + i % 3);
        o.setFillPrice(10000).setLimitPrice(10000);
        stores.openPositions.append(o.bytes());
    }
    // Bars of the first product for the candlestick merge.
    for (int b = 0; b < 200; ++b) {
        KBarRecordWriter w;
        w.setTime(46000.0 + b / 1440.0).setOpen(10000).setHigh(10010).setLow(9990).setClose(10000).setVolume(10);
        stores.kBars.append(w.bytes());
    }

    QTemporaryDir appData;
    Callbacks callbacks;
    TradingHost trading(TradingStores::from(stores));
    MarketHost host(stores, &callbacks);
    Events events;
    events.host = &host;

    QWidget window;
    auto &minute = *new IntradayChartView(&stores, &window);
    auto &technical = *new TechnicalChartView(&stores, appData.path(), &window);
    callbacks.minute = &minute;
    callbacks.technical = &technical;
    callbacks.trading = &trading;
    auto *v = new QVBoxLayout(&window);
    v->addWidget(host.infoBar());
    v->addWidget(host.board(), 1);
    auto *h = new QHBoxLayout;
    h->addWidget(host.book());
    h->addWidget(host.tickList());
    h->addWidget(&minute, 1);
    h->addWidget(&technical, 1);
    v->addLayout(h, 1);
    window.resize(1600, 1000);
    window.show();
    host.quoteSnapshotComplete();
    minute.setProductId(productId(0));
    technical.setProducts(&stores.productMaster);
    technical.selectProduct(productId(0));
    technical.kBarsComplete();
    trading.openPositionsComplete();
    QCoreApplication::processEvents();

    // Arrivals per product (strictly rising last prices): taken off when the row shows that price.
    using Arrivals = std::deque<std::pair<int, qint64>>;
    std::vector<Arrivals> forModel(static_cast<size_t>(products)), forPaint(static_cast<size_t>(products));
    CellGrid *grid = host.board()->boardGrid();
    CellModel *cells = grid->cells();
    std::vector<bool> inView(size_t(products), false);
    for (int k = 0; k < products; ++k) {
        const QRect r = grid->visualRect(cells->index(k + 1, ColLast));
        inView[size_t(k)] = r.isValid() && r.intersects(grid->viewport()->rect());
    }
    bool measuring = false;
    const auto settle = [&](std::deque<std::pair<int, qint64>> &q, int shown, std::vector<double> &out) {
        const qint64 t = nowNs();
        while (!q.empty() && q.front().first <= shown) {
            if (measuring)
                out.push_back(double(t - q.front().second) / 1e6);
            q.pop_front();
        }
    };
    QObject::connect(cells, &QAbstractItemModel::dataChanged, [&](const QModelIndex &a, const QModelIndex &b) {
        if (a.column() > ColLast || b.column() < ColLast)
            return;
        for (int row = std::max(1, a.row()); row <= b.row() && row <= products; ++row) {
            bool ok = false;
            const int shown = cells->text(row, ColLast).toInt(&ok);
            if (ok)
                settle(forModel[size_t(row - 1)], shown, res.current);
        }
    });
    const CellGrid::StyleHook original = grid->styleHook();
    grid->setStyleHook([&](int row, int col, const Cell &cell, CellStyle &st) {
        original(row, col, cell, st);
        if (col != ColLast || row < 1 || row > products || !inView[size_t(row - 1)])
            return;

        bool ok = false;
        const int shown = cell.text.toInt(&ok);
        if (ok)
            settle(forPaint[size_t(row - 1)], shown, res.painted);
    });

    LegacySweepPipeline legacyPipeline(stores, &host);
    QString legacyTickProduct = host.tickListProduct();
    if (legacy)
        legacyPipeline.start(&legacyTickProduct);
    else
        host.quoteLoginSent();

    Feeder feeder(products, rate, seconds + 1);
    feeder.start();
    while (feeder.port == 0 && feeder.isRunning())
        QThread::msleep(1);
    QTcpSocket socket;
    ReceiveState rs;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        const QByteArray bytes = socket.readAll();
        const qint64 t = nowNs();
        feedBytes(rs, bytes, [&](QByteArrayView packet) {
            if (packet.size() >= 8 + QuoteRecord::Size) {
                const QuoteRecord q(packet.data() + 8);
                const int k = q.productId().mid(1).toInt();
                if (k >= 0 && k < products) {
                    forModel[size_t(k)].emplace_back(q.last(), t);
                    if (inView[size_t(k)])
                        forPaint[size_t(k)].emplace_back(q.last(), t);
                }
            }
            dispatchQuotePacket(packet, stores, events);
            if (measuring)
                ++res.quotes;
        });
    });
    socket.connectToHost(QHostAddress::LocalHost, feeder.port);
    if (!socket.waitForConnected(5000)) {
        std::fprintf(stderr, "no connection\n");
        return res;
    }
    // One second to warm up, then the measured seconds.
    qint64 busy0 = 0, cpu0 = 0, t0 = 0;
    QTimer::singleShot(1000, [&] {
        measuring = true;
        busy0 = app.busyNs;
        cpu0 = rusageNs(RUSAGE_SELF);
        t0 = nowNs();
    });
    QTimer::singleShot(1000 + seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const qint64 t1 = nowNs();
    measuring = false;
    // A quote still waiting at the end counts with its age then (a lower bound of its delay).
    for (auto *list : {&forModel, &forPaint})
        for (const Arrivals &a : *list)
            for (const auto &[price, at] : a)
                if (at >= t0) {
                    (list == &forModel ? res.current : res.painted).push_back(double(t1 - at) / 1e6);
                    if (list == &forModel)
                        ++res.staleAtEnd;
                }
    res.busy = double(app.busyNs - busy0) / double(t1 - t0) * 100.0;
    const qint64 cpu1 = rusageNs(RUSAGE_SELF);
    socket.abort();
    feeder.wait(5000);
    // The feeder's own CPU is left out; it ran about as long as the measured window plus the warm-up.
    const double feederShare = double(seconds) / double(seconds + 1);
    res.cpu = double(cpu1 - cpu0 - qint64(double(feeder.cpuNs) * feederShare)) / double(t1 - t0) * 100.0;
    // Idle: workers still running, nothing arrives any more (the last flashes have gone out).
    if (idleSeconds > 0) {
        QTimer::singleShot(1000, &app, &QCoreApplication::quit);
        app.exec();
        const long before = contextSwitches();
        QTimer::singleShot(int(idleSeconds * 1000), &app, &QCoreApplication::quit);
        app.exec();
        res.idleWakeups = double(contextSwitches() - before) / idleSeconds;
    }
    if (legacy)
        legacyPipeline.stop();
    else
        host.quoteChannelClosed();
    return res;
}

QList<int> intList(const char *s)
{
    QList<int> out;
    for (const QByteArray &p : QByteArray(s).split(','))
        if (p.toInt() > 0)
            out << p.toInt();
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    TimedApp app(argc, argv);
    int seconds = 4;
    double idle = 3;
    QList<int> rates{20, 200, 2000, 20000}, productCounts{10, 100, 200, 500};
    QList<bool> designs{false};
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        const char *next = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--seconds")
            seconds = std::max(1, atoi(next)), ++i;
        else if (a == "--rates")
            rates = intList(next), ++i;
        else if (a == "--products")
            productCounts = intList(next), ++i;
        else if (a == "--idle")
            idle = atof(next), ++i;
        else if (a == "--legacy-sweep")
            designs = {true};
        else if (a == "--both")
            designs = {true, false};
    }
    std::printf("%-7s %7s %8s %8s | %28s | %28s | %6s %6s %7s\n", "design", "quotes/s", "products", "quotes",
                "arrival->row current ms", "arrival->row painted ms", "UI %", "CPU %", "stale %");
    std::printf("%-7s %7s %8s %8s | %8s %8s %10s | %8s %8s %10s | %6s %6s %7s\n", "", "", "", "", "p50", "p99", "max",
                "p50", "p99", "max", "", "", "");
    std::vector<std::pair<bool, double>> idleFigures;
    for (int products : productCounts)
        for (int rate : rates)
            for (bool legacy : designs) {
                const bool measureIdle = idle > 0 && products == productCounts.first() && rate == rates.first();
                const Result r = runCase(app, rate, products, seconds, legacy, measureIdle ? idle : 0);
                if (measureIdle)
                    idleFigures.emplace_back(legacy, r.idleWakeups);
                std::printf("%-7s %7d %8d %8ld | %8.2f %8.2f %10.2f | %8.2f %8.2f %10.2f | %6.1f %6.1f %7.1f\n",
                            legacy ? "legacy" : "new", rate, products, r.quotes, percentile(r.current, 0.5),
                            percentile(r.current, 0.99), percentile(r.current, 1.0), percentile(r.painted, 0.5),
                            percentile(r.painted, 0.99), percentile(r.painted, 1.0), r.busy, r.cpu,
                            r.quotes ? 100.0 * double(r.staleAtEnd) / double(r.quotes) : 0.0);
                std::fflush(stdout);
            }
    for (const auto &[legacy, w] : idleFigures)
        std::printf("idle client (%s design, %d products, workers running, window shown): %.1f wake-ups/s\n",
                    legacy ? "legacy" : "new", productCounts.first(), w);
    return 0;
}
