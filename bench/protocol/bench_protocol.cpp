// Reassembler throughput beside memcpy, the live-quote dispatch rate, and paged replies (a
// complete order list, and a hostile server that sends pages without end).

#include "protocol/dispatch.h"
#include "protocol/commandwords.h"
#include "protocol/nullevents.h"
#include "protocol/receivestate.h"
#include "protocol/servermessages.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

QByteArray quoteRecord(const QString &id, int32_t last)
{
    QuoteRecordWriter w;
    w.setClassCode(QStringLiteral("TX")).setProductId(id).setLast(last).setBid(last - 1).setAsk(last + 1);
    w.setTradeTime(46000.5).setTradingDate(46000).setTotalVolume(last * 3);
    return w.toByteArray();
}

QString productId(int i)
{
    return QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
}

// About 1 MB of what the quote and trading channels carry: mostly live quotes, some text
// commands, pushed orders, events and a few large paged replies.
const QByteArray &mixedStream()
{
    static const QByteArray stream = [] {
        QByteArray s;
        OrderRecordWriter o;
        o.setProductId(QStringLiteral("TXF")).setProductName(QStringLiteral("台指期"));
        QByteArray snapshot;
        for (int i = 0; i < 50; ++i)
            snapshot += quoteRecord(productId(i), 17000 + i);
        int k = 0;
        while (s.size() < 1 << 20) {
            for (int i = 0; i < 40; ++i, ++k)
                s += buildRecordPush(6001, quoteRecord(productId(k % 50), 17000 + k % 97));
            s += buildReplyWord(CommandWord::LoginSuccess, "token");
            s += buildRecordPush(1009, o.toByteArray());
            s += buildOrderEvent(11);
            s += buildPagedReply(6002, snapshot, QuoteRecord::Size).first();
        }
        return s;
    }();
    return stream;
}

void bm_Memcpy(benchmark::State &state)
{
    const QByteArray &s = mixedStream();
    const qsizetype chunk = state.range(0);
    std::vector<char> dst(size_t(s.size()));
    for (auto _ : state) {
        for (qsizetype at = 0; at < s.size(); at += chunk)
            std::memcpy(dst.data() + at, s.constData() + at, size_t(qMin(chunk, s.size() - at)));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * s.size());
}

void bm_Reassemble(benchmark::State &state)
{
    const QByteArray &s = mixedStream();
    const qsizetype chunk = state.range(0);
    int64_t packets = 0;
    const PacketHandler h = [&](QByteArrayView p) {
        ++packets;
        benchmark::DoNotOptimize(p.data());
    };
    for (auto _ : state) {
        ReceiveState st;
        for (qsizetype at = 0; at < s.size(); at += chunk)
            feedBytes(st, QByteArrayView(s).sliced(at, qMin(chunk, s.size() - at)), h);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * s.size());
    state.counters["packets/s"] = benchmark::Counter(double(packets), benchmark::Counter::kIsRate);
}

class BenchQuoteEvents : public NullQuoteEvents
{
public:
    QString current;
    QString tickListProduct() const override { return current; }
    QString combinedChartProduct() const override { return current; }
    QString minuteChartProduct() const override { return current; }
};

// 6001 into a 50-product store; the views show the quote's product, so every quote is also
// copied into both tick queues (the dearest case).
void bm_Dispatch6001(benchmark::State &state)
{
    ProtocolStores stores;
    QByteArray master, snapshot;
    for (int i = 0; i < 50; ++i) {
        ProductMasterRecordWriter p;
        p.setClassCode(QStringLiteral("TX")).setProductId(productId(i));
        master += p.toByteArray();
        snapshot += quoteRecord(productId(i), 17000);
    }
    replaceStore(stores.productMaster, buildCountedList(5001, master, ProductMasterRecord::Size));
    applyPagedReply(stores.quotes, buildPagedReply(6002, snapshot, QuoteRecord::Size).first(), &stores.productMaster);
    std::vector<QByteArray> pushes;
    std::vector<QString> ids;
    for (int i = 0; i < 50; ++i) {
        // Spread over the store so the search walks half of it on average.
        const int p = (i * 17) % 50;
        pushes.push_back(buildRecordPush(6001, quoteRecord(productId(p), 17000 + i)));
        ids.push_back(productId(p));
    }
    BenchQuoteEvents ev;
    size_t k = 0;
    for (auto _ : state) {
        ev.current = ids[k];
        dispatchQuotePacket(pushes[k], stores, ev);
        if (++k == pushes.size()) {
            k = 0;
            if (stores.tickDetailQueue.size() > 4096) {
                stores.tickDetailQueue.clear();
                stores.kLineTickQueue.clear();
            }
        }
    }
    state.counters["quotes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    if (stores.quotes.count() != 50)
        state.SkipWithError("quote store changed size");
}

} // namespace

// One complete order list of state.range(0) pages of 250 orders.
void bm_PagedOrders(benchmark::State &state)
{
    const int pages = int(state.range(0));
    QByteArray recs;
    for (int i = 0; i < 250; ++i) {
        OrderRecordWriter w;
        w.setPositionKey(i).setOrderNumber(i).setProductId(QStringLiteral("TXF"));
        recs += w.toByteArray();
    }
    std::vector<QByteArray> packets;
    for (int p = 1; p <= pages; ++p)
        packets.push_back(buildPage(1010, pages, p, recs, OrderRecord::Size));
    Store<OrderRecord> store;
    for (auto _ : state) {
        for (const QByteArray &p : packets)
            benchmark::DoNotOptimize(applyPagedReply(store, p));
    }
    state.counters["records"] = store.count();
    state.SetItemsProcessed(state.iterations() * pages * 250);
}

// Pages in a valid order with a total that never comes: the store's peak stays at the cap.
void bm_EndlessPages(benchmark::State &state)
{
    QByteArray recs;
    for (int i = 0; i < 250; ++i)
        recs += OrderRecordWriter().setOrderNumber(i).toByteArray();
    qsizetype peak = 0;
    int64_t pages = 0;
    for (auto _ : state) {
        Store<OrderRecord> store;
        for (int p = 1; p <= state.range(0); ++p) {
            applyPagedReply(store, buildPage(1010, 1000000, p, recs, OrderRecord::Size));
            peak = std::max(peak, store.allBytes().size());
            ++pages;
        }
    }
    state.counters["peakStoreBytes"] = double(peak);
    state.counters["pages/s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
}

BENCHMARK(bm_PagedOrders)->Arg(1)->Arg(80);
BENCHMARK(bm_EndlessPages)->Arg(1000)->Arg(10000);
BENCHMARK(bm_Memcpy)->Arg(1)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(bm_Reassemble)->Arg(1)->Arg(64)->Arg(4096);
BENCHMARK(bm_Dispatch6001);

BENCHMARK_MAIN();
