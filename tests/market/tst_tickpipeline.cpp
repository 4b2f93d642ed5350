#include "market/tickpipeline.h"
#include "marketfixture.h"

#include <QtTest>

namespace {
class FakeClient : public TickPipelineClient
{
public:
    QHash<QString, BoardPlace> places;  // lookup answers; missing = no row
    struct Step
    {
        QString id;
        int row, productNo;
    };
    QList<Step> refresh;
    QHash<QString, int> lastOf;
    QStringList ticks;
    QStringList klines;
    bool offThread = false;
    mutable QMutex m;

    BoardPlace boardPlaceOf(const QString &id) const override
    {
        QMutexLocker l(&m);
        return places.value(id, BoardPlace{});
    }
    void check() { offThread |= QThread::currentThread() != qApp->thread(); }
    void quoteRefreshStep(const QuoteRecord &q, int row, int productNo) override
    {
        check();
        refresh.push_back({q.productId().trimmed(), row, productNo});
        lastOf.insert(q.productId().trimmed(), q.last());
    }
    void tickDetailStep(const QuoteRecord &q) override
    {
        check();
        ticks << QString::number(q.last());
    }
    void kLineStep(const QuoteRecord &q) override
    {
        check();
        klines << QString::number(q.last());
    }
    bool published(const QString &id) const
    {
        for (const auto &s : refresh)
            if (s.id == id)
                return true;
        return false;
    }
};

QByteArray quote(const QString &id, int last, uint8_t state = 0)
{
    fixture::Quote q{QStringLiteral("TXF"), id};
    q.last = last;
    q.state = state;
    return fixture::quoteRecord(q);
}

// A 6001 as the dispatcher delivers it: the stored quote is overwritten, then marked.
void updateQuote(ProtocolStores &s, const QString &id, int last)
{
    const int qi = findQuote(s.quotes, id);
    s.quotes.overwrite(qi, 0, quote(id, last));
    s.quoteChanges.mark(qi);
}
} // namespace

class TestTickPipeline : public QObject
{
    Q_OBJECT
private slots:
    void idleWorkersHandNothingOver();
    void changedQuotesReachTheirRows();
    void tickDetailFollowsTickListProduct();
    void tickDetailOverflowDropsAll();
    void kLineHeldBackByStateTwo();
    void kLineHoldBackIsBounded();
    void stopAndRestart();
    void destroyedWhileRunning();
};

void TestTickPipeline::idleWorkersHandNothingOver()
{
    ProtocolStores s;
    s.quotes.append(quote(QStringLiteral("A1"), 1));
    FakeClient c;
    c.places.insert(QStringLiteral("A1"), {1, 1});
    TickPipeline p(s, &c);
    p.start();
    QTRY_COMPARE(p.runningWorkers(), 3);
    QTest::qWait(300);
    // Nothing was marked or queued: no step, even though the store holds a quote.
    QVERIFY(c.refresh.isEmpty());
    QVERIFY(c.ticks.isEmpty());
    QVERIFY(c.klines.isEmpty());
}

// Only marked products are visited, each with its row and master position, in marking order;
// a product marked many times before the worker looked is published once, with its last quote.
void TestTickPipeline::changedQuotesReachTheirRows()
{
    ProtocolStores s;
    for (const char *id : {"C1", "A1", "B1", "D1"})
        s.quotes.append(quote(QString::fromLatin1(id), 0));
    FakeClient c;
    c.places.insert(QStringLiteral("A1"), {1, 1});
    c.places.insert(QStringLiteral("B1"), {2, 2});
    c.places.insert(QStringLiteral("C1"), {3, 3});
    // D1 has no row (not in a custom list).
    TickPipeline p(s, &c);
    p.start();
    QTRY_COMPARE(p.runningWorkers(), 3);
    // The worker takes A1 and waits for this thread to run the step; meanwhile B1 ticks five times.
    updateQuote(s, QStringLiteral("A1"), 1);
    QTest::qSleep(100);
    for (int last = 1; last <= 5; ++last)
        updateQuote(s, QStringLiteral("B1"), last);
    QTRY_COMPARE(c.refresh.size(), 2);
    QCOMPARE(c.refresh[0].id, QStringLiteral("A1"));
    QCOMPARE(c.refresh[0].row, 1);
    QCOMPARE(c.refresh[1].id, QStringLiteral("B1"));
    QCOMPARE(c.refresh[1].row, 2);
    QCOMPARE(c.refresh[1].productNo, 2);
    QCOMPARE(c.lastOf.value(QStringLiteral("B1")), 5);
    updateQuote(s, QStringLiteral("D1"), 9);
    updateQuote(s, QStringLiteral("C1"), 7);
    QTRY_COMPARE(c.refresh.size(), 3);
    QCOMPARE(c.refresh[2].id, QStringLiteral("C1"));
    QCOMPARE(c.refresh[2].row, 3);
    QCOMPARE(c.refresh[2].productNo, 3);
    QTest::qWait(50);
    QCOMPARE(c.refresh.size(), 3);  // B1 once, D1 never
    QVERIFY(!c.published(QStringLiteral("D1")));
    QVERIFY(!c.offThread);
}

void TestTickPipeline::tickDetailFollowsTickListProduct()
{
    ProtocolStores s;
    FakeClient c;
    TickPipeline p(s, &c);
    p.setTickListProduct(QStringLiteral(" A1 "));
    p.start();
    for (int i = 1; i <= 5; ++i)
        s.tickDetailQueue.push(quote(QStringLiteral("A1"), i));
    QTRY_COMPARE(c.ticks.size(), 5);
    QCOMPARE(c.ticks, (QStringList{"1", "2", "3", "4", "5"}));
    QVERIFY(s.tickDetailQueue.isEmpty());
    QVERIFY(!c.offThread);
}

void TestTickPipeline::tickDetailOverflowDropsAll()
{
    ProtocolStores s;
    FakeClient c;
    TickPipeline p(s, &c);
    p.setTickListProduct(QStringLiteral("A1"));
    p.start();
    // The tick list switched product: old ticks block the queue.
    for (int i = 0; i < 50; ++i)
        s.tickDetailQueue.push(quote(QStringLiteral("OLD"), i));
    QTest::qWait(50);
    QCOMPARE(s.tickDetailQueue.size(), 50);
    QVERIFY(c.ticks.isEmpty());
    s.tickDetailQueue.push(quote(QStringLiteral("A1"), 7));  // the 51st waiting item
    QTRY_COMPARE(s.tickDetailQueue.size(), 0);
    QTest::qWait(20);
    QVERIFY(c.ticks.isEmpty());  // dropped with the rest
    s.tickDetailQueue.push(quote(QStringLiteral("A1"), 8));
    QTRY_COMPARE(c.ticks, QStringList{"8"});
}

void TestTickPipeline::kLineHeldBackByStateTwo()
{
    ProtocolStores s;
    FakeClient c;
    TickPipeline p(s, &c);
    p.start();
    s.kLineTickQueue.push(quote(QStringLiteral("A1"), 1, 0));
    s.kLineTickQueue.push(quote(QStringLiteral("A1"), 2, 1));
    QTRY_COMPARE(c.klines.size(), 2);
    s.kLineTickQueue.push(quote(QStringLiteral("A1"), 3, 2));
    s.kLineTickQueue.push(quote(QStringLiteral("A1"), 4, 0));
    QTest::qWait(60);
    QCOMPARE(c.klines.size(), 2);
    QCOMPARE(s.kLineTickQueue.size(), 2);
    // The candlestick reply empties the queue; later ticks flow again.
    s.kLineTickQueue.clear();
    s.kLineTickQueue.push(quote(QStringLiteral("A1"), 5, 0));
    QTRY_COMPARE(c.klines, (QStringList{"1", "2", "5"}));
}

void TestTickPipeline::kLineHoldBackIsBounded()
{
    ProtocolStores s;
    FakeClient c;
    TickPipeline p(s, &c);
    p.start();
    s.kLineTickQueue.push(quote(QStringLiteral("A1"), -1, 2));
    for (int i = 0; i < KLineHoldBackLimit + 500; ++i)
        s.kLineTickQueue.push(quote(QStringLiteral("A1"), i, 0));
    QTRY_VERIFY(s.kLineTickQueue.size() <= KLineHoldBackLimit + 1);
    QuoteCopy head{};
    QVERIFY(s.kLineTickQueue.peekHead(head));
    QCOMPARE(int(QuoteRecord(head.data()).marketState()), 2);  // still held back
    QVERIFY(c.klines.isEmpty());
    // The newest items are the ones kept.
    QuoteCopy item{};
    s.kLineTickQueue.popHead();
    QVERIFY(s.kLineTickQueue.popHead(&item));
    QCOMPARE(QuoteRecord(item.data()).last(), 500);
}

void TestTickPipeline::stopAndRestart()
{
    ProtocolStores s;
    FakeClient c;
    TickPipeline p(s, &c);
    p.start();
    QTRY_COMPARE(p.runningWorkers(), 3);
    s.kLineTickQueue.push(quote(QStringLiteral("A1"), 1, 2));
    s.tickDetailQueue.push(quote(QStringLiteral("OLD"), 1));
    p.stop();
    QCOMPARE(p.runningWorkers(), 0);
    QVERIFY(s.kLineTickQueue.isEmpty());
    QVERIFY(s.tickDetailQueue.isEmpty());
    p.start();
    QTRY_COMPARE(p.runningWorkers(), 3);
    QVERIFY(s.kLineTickQueue.isEmpty());
    QVERIFY(s.tickDetailQueue.isEmpty());
    // The new workers work.
    s.kLineTickQueue.push(quote(QStringLiteral("A1"), 9, 0));
    QTRY_COMPARE(c.klines, QStringList{"9"});
    // Starting again without a stop still leaves exactly three.
    p.start();
    QTRY_COMPARE(p.runningWorkers(), 3);
}

void TestTickPipeline::destroyedWhileRunning()
{
    ProtocolStores s;
    s.quotes.append(quote(QStringLiteral("A1"), 1));
    FakeClient c;
    QElapsedTimer t;
    t.start();
    {
        TickPipeline p(s, &c);
        p.setTickListProduct(QStringLiteral("A1"));
        p.start();
        for (int i = 0; i < 20; ++i)
            s.tickDetailQueue.push(quote(QStringLiteral("A1"), i + 1));
        QTest::qWait(30);
    }
    // Every worker ended with the pipeline; the stores are safe to go.
    QVERIFY(t.elapsed() < 3000);
    const int seen = c.ticks.size();
    QTest::qWait(30);
    QCOMPARE(c.ticks.size(), seen);
}

QTEST_MAIN(TestTickPipeline)
#include "tst_tickpipeline.moc"
