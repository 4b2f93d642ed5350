// Many quotes over many products through the dispatcher, the stores, the tick workers and the
// real views: at the end every row shows its own product's last quote.

#include "market/markethost.h"
#include "market/marketcallbacks.h"
#include "market/orderbookview.h"
#include "market/productinfobar.h"
#include "market/quoteboard.h"
#include "market/ticklistview.h"
#include "protocol/dispatch.h"
#include "protocol/nullevents.h"
#include "protocol/servermessages.h"
#include "ui/cellgrid.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {
QString productId(int k) { return QStringLiteral("P%1").arg(k, 3, 10, QLatin1Char('0')); }
QString className(int k) { return QStringLiteral("C%1").arg(k % 7); }

QByteArray quoteRecord(int k, int last, int total)
{
    QuoteRecordWriter q;
    q.setClassCode(className(k)).setProductId(productId(k));
    q.setReferencePrice(10000).setLast(last).setBid(last - 1).setAsk(last + 1).setOpen(9990).setHigh(last + 20);
    q.setLow(9900).setTickVolume(1).setTotalVolume(total).setTradeTime(46000.4).setTradingDate(46000);
    return q.toByteArray();
}

class Events : public NullQuoteEvents
{
public:
    MarketHost *host = nullptr;
    QString tickListProduct() const override { return host->tickListProduct(); }
    QString combinedChartProduct() const override { return host->selection().productId; }
    void quoteSnapshotComplete() override { host->quoteSnapshotComplete(); }
};
} // namespace

class TestLiveQuotes : public QObject
{
    Q_OBJECT
private slots:
    void everyRowEndsCurrent_data();
    void everyRowEndsCurrent();
};

void TestLiveQuotes::everyRowEndsCurrent_data()
{
    QTest::addColumn<QStringList>("custom");
    QTest::newRow("every product") << QStringList{};
    // Rows then differ from master positions.
    QTest::newRow("custom list") << QStringList{QStringLiteral("C1"), QStringLiteral("C4"), QStringLiteral("C6")};
}

void TestLiveQuotes::everyRowEndsCurrent()
{
    QFETCH(QStringList, custom);
    constexpr int Products = 200;
    constexpr int Quotes = 50000;
    ProtocolStores stores;
    for (int k = 0; k < Products; ++k) {
        ProductMasterRecordWriter p;
        p.setClassCode(className(k)).setProductId(productId(k)).setProductName(QStringLiteral("商品%1 12月").arg(k));
        p.setPeriod1Start(0.36).setPeriod1End(0.57).setPeriod2Start(0.625).setPeriod2End(0.99).setTradable(1);
        stores.productMaster.append(p.bytes());
        stores.quotes.append(quoteRecord(k, k * 10000, 1));
    }
    MarketCallbacks callbacks;
    MarketHost host(stores, &callbacks);
    Events events;
    events.host = &host;
    host.setCustomProducts(custom);
    host.quoteSnapshotComplete();
    host.quoteLoginSent();
    QTRY_COMPARE(host.pipeline()->runningWorkers(), 3);

    std::vector<int> last(Products), total(Products, 1);
    for (int k = 0; k < Products; ++k)
        last[size_t(k)] = k * 10000;
    QRandomGenerator rng(12);
    const QString selected = host.selection().productId;
    int selectedTicks = 0;
    for (int i = 0; i < Quotes; ++i) {
        // Bursts on a few products, spread over the rest.
        const int k = (i % 3 == 0) ? int(rng.bounded(5)) : int(rng.bounded(Products));
        last[size_t(k)] += 1 + int(rng.bounded(3));
        total[size_t(k)] += 1;
        QVERIFY(dispatchQuotePacket(buildRecordPush(6001, quoteRecord(k, last[size_t(k)], total[size_t(k)])), stores, events));
        if (productId(k) == selected)
            ++selectedTicks;
        // The socket's reads come in pieces too. Between them the UI thread catches up, as a
        // live client does, so that the tick-detail drop bound is not what this test sees.
        if (i % 100 == 0) {
            QCoreApplication::processEvents();
            QTRY_VERIFY(stores.tickDetailQueue.size() < 20);
        }
    }

    CellModel *m = host.board()->boardGrid()->cells();
    QStringList wrong;
    const auto check = [&] {
        wrong.clear();
        for (int r = 1; r < m->rows(); ++r) {
            const QString name = m->text(r, ColName);
            const int k = name.mid(2, name.indexOf(QLatin1Char(' ')) - 2).toInt();
            if (m->text(r, ColLast) != QString::number(last[size_t(k)]))
                wrong << QStringLiteral("row %1 (%2): %3, not %4").arg(r).arg(name, m->text(r, ColLast)).arg(last[size_t(k)]);
        }
        return wrong.isEmpty();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(check(), qPrintable(wrong.mid(0, 5).join(QLatin1String("; "))), 10000);
    // Each row shows the product named in it, and every listed product has its row.
    int shown = 0;
    for (int k = 0; k < Products; ++k) {
        const bool listed = custom.isEmpty() || custom.contains(className(k));
        const BoardPlace place = host.boardPlaceOf(productId(k));
        QCOMPARE(place.row > 0, listed);
        if (listed) {
            QCOMPARE(m->text(place.row, ColName), QStringLiteral("商品%1 12月").arg(k));
            ++shown;
        }
    }
    QCOMPARE(m->rows() - 1, shown);
    // The selected product's ticks reached the tick list, in order, the newest last.
    QVERIFY(selectedTicks > 0);
    const int k0 = selected.mid(1).toInt();
    const CellModel *ticks = host.tickList()->tickGrid()->cells();
    QTRY_COMPARE(ticks->text(host.tickList()->tickCount() - 1, 1), QString::number(last[size_t(k0)]));
    for (int r = 1; r < host.tickList()->tickCount(); ++r)
        QVERIFY(ticks->text(r, 1).toInt() > ticks->text(r - 1, 1).toInt());
    host.quoteChannelClosed();
}

QTEST_MAIN(TestLiveQuotes)
#include "tst_livequotes.moc"
