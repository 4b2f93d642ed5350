// Arbitrary bytes through the reassembler into both dispatchers, over populated stores; then
// every record in every store is read through its accessors.

#include "protocol/dispatch.h"
#include "protocol/commandwords.h"
#include "protocol/nullevents.h"
#include "protocol/receivestate.h"
#include "protocol/servermessages.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

class NullQuote : public NullQuoteEvents
{
public:
    QString tickListProduct() const override { return QStringLiteral("TXF"); }
    QString combinedChartProduct() const override { return QStringLiteral("TXF"); }
    QString minuteChartProduct() const override { return QStringLiteral("MXF"); }
};

QByteArray product(const char *id)
{
    ProductMasterRecordWriter w;
    w.setClassCode(QStringLiteral("TX")).setProductId(QString::fromLatin1(id)).setProductName(QStringLiteral("台指期"));
    return w.toByteArray();
}

QByteArray quote(const char *id, int32_t last)
{
    QuoteRecordWriter w;
    w.setClassCode(QStringLiteral("TX")).setProductId(QString::fromLatin1(id)).setLast(last).setTradingDate(46000);
    return w.toByteArray();
}

QByteArray order(int32_t n)
{
    OrderRecordWriter w;
    w.setPositionKey(n).setOrderNumber(n).setProductId(QStringLiteral("TXF")).setProductName(QStringLiteral("台指期"));
    return w.toByteArray();
}

void populate(ProtocolStores &s)
{
    s.productMaster.append(product("TXF"));
    s.productMaster.append(product("MXF"));
    s.quotes.append(quote("TXF", 17000));
    s.quotes.append(quote("MXF", 17001));
    ClassParamRecordWriter c;
    c.setClassCode(QStringLiteral("TX"));
    s.classParams.append(c.toByteArray());
    s.orders.append(order(1));
    s.openPositions.append(order(2));
}

// Valid packets of every kind the dispatchers handle.
QList<QByteArray> seedPackets()
{
    QList<QByteArray> p;
    QuoteServerRecordWriter qs;
    qs.setHost(QStringLiteral("127.0.0.1")).setPort(2222);
    p << buildCountedList(1004, qs.toByteArray(), QuoteServerRecord::Size);
    MemberRecord m;
    m.name = QStringLiteral("王小明");
    p << buildMemberRecordPacket(m);
    p << buildPagedReply(1008, ClosedPositionRecordWriter().toByteArray(), ClosedPositionRecord::Size);
    p << buildRecordPush(1009, order(3));
    p << buildPagedReply(1010, order(4) + order(5), OrderRecord::Size);
    p << buildPagedReply(1014, order(6), OrderRecord::Size, 0, {}, 1).first();
    p << buildProfitSummaryPacket({});
    p << buildResultPacket(1102, 3, QStringLiteral("說明"));
    p << buildResultPacket(1111, 1, QString()) << buildResultPacket(1117, 0, QString()) << buildResultPacket(1119, -1, QStringLiteral("x"));
    p << buildPagedReply(1189, TopUpRecordWriter().toByteArray(), TopUpRecord::Size);
    p << buildOrderEvent(11) << buildOrderEvent(14) << buildSettlementState(true) << buildAccountChanged();
    p << buildPagedReply(2201, SettlementRecordWriter().toByteArray(), SettlementRecord::Size);
    p << buildPagedReply(2202, order(7), OrderRecord::Size);
    p << buildPagedReply(2203, HistoryTradeRecordWriter().toByteArray(), HistoryTradeRecord::Size);
    p << buildPagedReply(2211, OperationLogRecordWriter().toByteArray(), OperationLogRecord::Size);
    p << buildCloseAtCloseReply(QStringLiteral("TX"), 1, QStringLiteral("ok"));
    p << buildUserAdvisers(QStringLiteral("王大明,"));
    p << buildServerDateTime(46000.5);
    p << buildReplyWord(CommandWord::LoginSuccess, "token") << buildReplyWord(CommandWord::ClearNews);
    p << buildCountedList(5001, product("TXF") + product("EXF"), ProductMasterRecord::Size);
    p << buildCountedList(5006, ClassParamRecordWriter().toByteArray(), ClassParamRecord::Size);
    p << buildCountedList(5021, SessionTableRecordWriter().toByteArray(), SessionTableRecord::Size);
    p << buildRecordPush(6001, quote("TXF", 17010));
    p << buildPagedReply(6002, quote("TXF", 1) + quote("MXF", 2), QuoteRecord::Size);
    p << buildPagedReply(6004, HistoryTickRecordWriter().toByteArray(), HistoryTickRecord::Size, 17000);
    p << buildPagedReply(6007, MinuteRecordWriter().toByteArray(), MinuteRecord::Size, 0, QStringLiteral("MXF"));
    p << buildPagedReply(6009, KBarRecordWriter().toByteArray(), KBarRecord::Size, 0, QStringLiteral("TXF"));
    p << buildRecordPush(6099, NewsRecordWriter().toByteArray());
    p << buildPagedReply(6100, NewsRecordWriter().toByteArray(), NewsRecord::Size);
    p << buildPagedReply(6102, AdviserRecordWriter().toByteArray(), AdviserRecord::Size);
    p << buildPagedReply(6200, NoticeRecordWriter().toByteArray(), NoticeRecord::Size);
    return p;
}

void writeSeeds(const QString &dir)
{
    QDir().mkpath(dir);
    const QList<QByteArray> packets = seedPackets();
    int n = 0;
    auto put = [&](const QByteArray &bytes) {
        QFile f(QDir(dir).filePath(QStringLiteral("seed_%1").arg(n++, 3, 10, QLatin1Char('0'))));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    };
    QByteArray all;
    for (const QByteArray &p : packets) {
        put(QByteArray(1, char(0)) + p); // through the reassembler in one read
        put(QByteArray(1, char(1)) + p); // handed to the dispatchers directly
        all += p;
    }
    put(QByteArray(1, char(2 | 0x10)) + all); // many packets, cut into small reads
    // Client requests, for the request decoders.
    OrderRequest o;
    o.account = QStringLiteral("A01");
    o.productName = QStringLiteral("台指期");
    const QByteArray requests[] = {buildOrder(o), buildCloseAll({}), buildChangeOrder({}), buildStopPoints(1, 2, 3),
                                   buildDeleteOrder(1, 0, QStringLiteral("台指"), 1), buildSetCloseAtClose(QStringLiteral("TX"), 1),
                                   buildSaveAdvisers({QStringLiteral("王")}), buildChangePassword("A", "t", "p", "q"),
                                   buildTradingLogin("A", "p"), buildQuoteLogin("A", "t"), buildTopUpQuery(1, 2),
                                   buildKChartQuery(QStringLiteral("TXF"), {}), buildHistoryTickQuery(QStringLiteral("TXF"), 1, 0.5),
                                   buildTextCommand(CommandWord::MemberData)};
    for (const QByteArray &r : requests)
        put(QByteArray(1, char(3)) + r);
}

volatile uint64_t g_sink;

template <class R, class F>
void readAll(const Store<R> &s, F f)
{
    for (int i = 0; i < s.count(); ++i)
        f(s.at(i));
}

void touchStores(const ProtocolStores &s)
{
    uint64_t sum = 0;
    readAll(s.orders, [&](const OrderRecord &r) { sum += uint64_t(r.fillPrice()) + r.productName().size() + r.stopLoss(); });
    readAll(s.quotes, [&](const QuoteRecord &r) { sum += uint64_t(r.last()) + uint64_t(r.askVolume(4)) + r.productId().size(); });
    readAll(s.productMaster, [&](const ProductMasterRecord &r) { sum += r.acceptsOrders() + r.productName().size(); });
    readAll(s.news, [&](const NewsRecord &r) { sum += r.timeHHMM() + r.remark().size(); });
    readAll(s.notices, [&](const NoticeRecord &r) { sum += r.text().size(); });
    readAll(s.operationLog, [&](const OperationLogRecord &r) { sum += r.operation().size() + r.sourceAddress().size(); });
    readAll(s.historyTrades, [&](const HistoryTradeRecord &r) { sum += uint64_t(r.profitAmount()); });
    readAll(s.classParams, [&](const ClassParamRecord &r) { sum += r.closeAtClose(); });
    readAll(s.quoteServers, [&](const QuoteServerRecord &r) { sum += r.host().size(); });
    g_sink = g_sink + sum + uint64_t(s.tickDetailQueue.size() + s.kLineTickQueue.size());
}

// What a server reads from a client: every request decoder over the same bytes.
void decodeRequests(QByteArrayView packet)
{
    uint64_t sum = 0;
    auto guard = [&](auto f) {
        try {
            f();
        } catch (const PacketError &) {
        }
    };
    guard([&] { sum += decodeOrder(packet).productName.size(); });
    guard([&] { sum += decodeCloseAll(packet).productId.size(); });
    guard([&] { sum += uint64_t(decodeChangeOrder(packet).newQuantity); });
    guard([&] { sum += uint64_t(decodeStopPoints(packet).stopLoss); });
    guard([&] { sum += decodeDeleteOrder(packet).productName.size(); });
    guard([&] { sum += decodeSetCloseAtClose(packet).flag; });
    guard([&] { sum += decodeSaveAdvisers(packet).size(); });
    guard([&] { sum += decodeChangePassword(packet).newPassword.size(); });
    guard([&] { sum += decodeLogin(packet).account.size(); });
    guard([&] { sum += decodeDateRangeQuery(packet).word.size(); });
    guard([&] { sum += decodeProductQuery(packet).productId.size(); });
    guard([&] { sum += size_t(decodeTextCommand(packet).word.size()); });
    g_sink = g_sink + sum;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    for (int i = 1; i < *argc; ++i) {
        const char *arg = (*argv)[i];
        static const char flag[] = "-write_seeds=";
        if (std::strncmp(arg, flag, sizeof flag - 1) == 0) {
            writeSeeds(QString::fromLocal8Bit(arg + sizeof flag - 1));
            std::exit(0);
        }
    }
    return 0;
}

// First byte: bit 0 hands the rest to both dispatchers as one packet; otherwise the rest goes
// through the reassemblers in reads of (byte >> 4) + 1 bytes (0: one read).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    ProtocolStores stores;
    populate(stores);
    NullTradingEvents trading;
    NullQuote quoteEvents;
    const QByteArrayView body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] & 1) {
        dispatchTradingPacket(body, stores, trading);
        dispatchQuotePacket(body, stores, quoteEvents);
        if (data[0] & 2)
            decodeRequests(body);
    } else {
        ReceiveState t, q;
        const qsizetype chunk = (data[0] >> 4) == 0 ? body.size() : (data[0] >> 4) + 1;
        for (qsizetype at = 0; at < body.size(); at += chunk) {
            const QByteArrayView read = body.sliced(at, qMin(chunk, body.size() - at));
            feedBytes(t, read, [&](QByteArrayView p) { dispatchTradingPacket(p, stores, trading); });
            feedBytes(q, read, [&](QByteArrayView p) { dispatchQuotePacket(p, stores, quoteEvents); });
        }
    }
    touchStores(stores);
    return 0;
}
