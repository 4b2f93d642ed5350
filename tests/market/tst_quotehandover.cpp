// The parts the dispatcher and the tick workers share: the change set the quote-refresh worker
// sleeps on, the product lookup of 6001 and the tick queues' wait.

#include "marketfixture.h"
#include "protocol/recordstore.h"
#include "protocol/servermessages.h"

#include <QtTest>

#include <thread>

class TestQuoteHandover : public QObject
{
    Q_OBJECT
private slots:
    void changeSetTakesEachIndexOnce_data();
    void changeSetTakesEachIndexOnce();
    void changeSetWaitEndsOnStop();
    void lookupFollowsTheStore_data();
    void lookupFollowsTheStore();
    void queueKeepsOrderAcrossGrowth();
    void queueWaitSeesEveryChange();
};

namespace {
QByteArray quote(const QString &id, int last)
{
    fixture::Quote q{QStringLiteral("TXF"), id};
    q.last = last;
    return fixture::quoteRecord(q);
}
} // namespace

void TestQuoteHandover::changeSetTakesEachIndexOnce_data()
{
    QTest::addColumn<QList<int>>("marked");
    QTest::addColumn<QList<int>>("taken");
    QTest::newRow("one") << QList<int>{3} << QList<int>{3};
    QTest::newRow("repeats collapse, first marking order") << QList<int>{4, 1, 4, 4, 0, 1} << QList<int>{4, 1, 0};
    QTest::newRow("negative ignored") << QList<int>{-1, 2} << QList<int>{2};
}

void TestQuoteHandover::changeSetTakesEachIndexOnce()
{
    QFETCH(QList<int>, marked);
    QFETCH(QList<int>, taken);
    QuoteChangeSet set;
    std::atomic<bool> running{true};
    for (int i : marked)
        set.mark(i);
    std::vector<int> out;
    QVERIFY(set.waitAndTake(&out, running));
    QCOMPARE(QList<int>(out.begin(), out.end()), taken);
    QCOMPARE(set.pending(), 0);
    // Taken indices can be marked again.
    set.mark(taken.first());
    QCOMPARE(set.pending(), 1);
    set.clear();
    QCOMPARE(set.pending(), 0);
}

void TestQuoteHandover::changeSetWaitEndsOnStop()
{
    QuoteChangeSet set;
    std::atomic<bool> running{true};
    std::atomic<int> result{-1};
    std::thread t([&] {
        std::vector<int> out;
        result = set.waitAndTake(&out, running) ? 1 : 0;
    });
    QTest::qSleep(50);
    QCOMPARE(result.load(), -1);  // still asleep
    running = false;
    set.wakeWaiters();
    t.join();
    QCOMPARE(result.load(), 0);
}

void TestQuoteHandover::lookupFollowsTheStore_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("same store") << QString();
    QTest::newRow("store refilled in another order") << QStringLiteral("reorder");
    QTest::newRow("product gone") << QStringLiteral("drop");
}

// The lookup never answers from a table the store has left behind.
void TestQuoteHandover::lookupFollowsTheStore()
{
    QFETCH(QString, change);
    Store<QuoteRecord> quotes;
    const QStringList ids{QStringLiteral("A1"), QStringLiteral("B1"), QStringLiteral("LONGNAME10")};
    for (const QString &id : ids)
        quotes.append(quote(id, 1));
    QuoteLookup lookup;
    QCOMPARE(updateQuoteInPlace(quotes, buildRecordPush(6001, quote(QStringLiteral("B1 "), 5)), &lookup), 1);
    QCOMPARE(updateQuoteInPlace(quotes, buildRecordPush(6001, quote(QStringLiteral("LONGNAME10"), 6)), &lookup), 2);
    QStringList now = ids;
    if (change == QLatin1String("reorder"))
        now = {QStringLiteral("LONGNAME10"), QStringLiteral("B1"), QStringLiteral("A1")};
    else if (change == QLatin1String("drop"))
        now = {QStringLiteral("A1"), QStringLiteral("LONGNAME10")};
    if (!change.isEmpty()) {
        quotes.clear();
        for (const QString &id : now)
            quotes.append(quote(id, 1));
    }
    for (const QString &id : ids) {
        const int got = updateQuoteInPlace(quotes, buildRecordPush(6001, quote(id, 9)), &lookup);
        QCOMPARE(got, int(now.indexOf(id)));
        QCOMPARE(got, updateQuoteInPlace(quotes, buildRecordPush(6001, quote(id, 9)), nullptr));  // as a scan finds it
        if (got >= 0) {
            QCOMPARE(quotes.at(got).productId().trimmed(), id);
            QCOMPARE(quotes.at(got).last(), 9);
        }
    }
    QCOMPARE(updateQuoteInPlace(quotes, buildRecordPush(6001, quote(QStringLiteral("NONE"), 1)), &lookup), -1);
}

void TestQuoteHandover::queueKeepsOrderAcrossGrowth()
{
    TickQueue q;
    QuoteCopy c{};
    int next = 0, expect = 0;
    // Interleaved pushes and pops wrap the ring before and after it grows.
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 7; ++i)
            q.push(quote(QStringLiteral("A1"), next++));
        for (int i = 0; i < 5; ++i) {
            QVERIFY(q.popHead(&c));
            QCOMPARE(QuoteRecord(c.data()).last(), expect++);
        }
    }
    QCOMPARE(q.size(), next - expect);
    QVERIFY(q.peekHead(c));
    QCOMPARE(QuoteRecord(c.data()).last(), expect);
    QVERIFY(!q.discardIfMoreThan(q.size()));
    QVERIFY(q.discardIfMoreThan(q.size() - 1));
    QVERIFY(q.isEmpty());
    QVERIFY(!q.popHead());
    q.push(quote(QStringLiteral("A1"), 77));
    QVERIFY(q.popHead(&c));
    QCOMPARE(QuoteRecord(c.data()).last(), 77);
}

void TestQuoteHandover::queueWaitSeesEveryChange()
{
    TickQueue q;
    std::atomic<bool> running{true};
    quint64 seen = 0;
    q.push(quote(QStringLiteral("A1"), 1));
    QVERIFY(q.waitForChange(&seen, running));  // a change since 0: returns at once
    std::atomic<int> wakes{0};
    std::thread t([&] {
        quint64 s = seen;
        while (q.waitForChange(&s, running))
            ++wakes;
    });
    QTest::qSleep(30);
    QCOMPARE(wakes.load(), 0);  // nothing changed: asleep
    q.clear();
    QTRY_VERIFY(wakes.load() >= 1);
    running = false;
    q.wakeWaiters();
    t.join();
}

QTEST_MAIN(TestQuoteHandover)
#include "tst_quotehandover.moc"
