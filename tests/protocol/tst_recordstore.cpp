#include "protocolfixtures.h"

#include "protocol/recordstore.h"

#include <QTest>

#include <atomic>
#include <thread>

namespace {

struct Page
{
    int total;
    int page;
    int entries;
};

QByteArray orderPage(int total, int page, int firstNumber, int entries)
{
    QByteArray recs;
    for (int i = 0; i < entries; ++i)
        recs += makeOrder(1000 + firstNumber + i, firstNumber + i);
    return buildPage(1010, total, page, recs, OrderRecord::Size);
}

QList<int> orderNumbers(const Store<OrderRecord> &s)
{
    QList<int> n;
    for (int i = 0; i < s.count(); ++i)
        n.append(s.at(i).orderNumber());
    return n;
}

void fillMaster(Store<ProductMasterRecord> &m, std::initializer_list<QByteArray> products)
{
    QVERIFY(replaceStore(m, productMasterPacket(products)).decoded);
}

} // namespace

Q_DECLARE_METATYPE(QList<Page>)

class TestRecordStore : public QObject
{
    Q_OBJECT
private slots:
    void clearStore_data();
    void clearStore();
    void paging_data();
    void paging();
    void pagingCaps();
    void countLargerThanPacket();
    void pageHeaders();
    void singleOrderGoesFirst();
    void quoteUpdateInPlace();
    void quoteUpdateNeedsRecord();
    void snapshotJoinExact();
    void productMasterChange_data();
    void productMasterChange();
    void productNameOf();
    void decodeRefusals();
    void tickQueue();
    void workerReadsUnderLock();
};

void TestRecordStore::clearStore_data()
{
    QTest::addColumn<bool>("filled");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("result");
    QTest::newRow("own kind") << true << 1009 << true;
    QTest::newRow("unknown kind refused") << true << 1234 << false;
    QTest::newRow("extra kind 2300") << true << 2300 << true;
    QTest::newRow("extra kind 5010") << true << 5010 << true;
    QTest::newRow("extra kind 6010") << true << 6010 << true;
    QTest::newRow("empty store, unknown kind") << false << 1234 << true;
}

void TestRecordStore::clearStore()
{
    QFETCH(bool, filled);
    QFETCH(int, kind);
    QFETCH(bool, result);
    Store<OrderRecord> s;
    if (filled) {
        s.append(makeOrder(1, 1));
        s.append(makeOrder(2, 2));
    }
    QCOMPARE(::clearStore(s, kind), result);
    QCOMPARE(s.count(), result ? 0 : 2);
}

void TestRecordStore::paging_data()
{
    QTest::addColumn<QList<Page>>("pages");
    QTest::addColumn<QList<int>>("counts");     // store size after each page
    QTest::addColumn<QList<bool>>("finished");  // follow-up after each page
    QTest::addColumn<QList<int>>("faults");     // PagingFault after each page
    const int ok = int(PagingFault::None), gap = int(PagingFault::Gap), dup = int(PagingFault::Duplicate),
              order = int(PagingFault::OutOfOrder);
    QTest::newRow("total 0 completes at once") << QList<Page>{{0, 1, 3}} << QList<int>{3} << QList<bool>{true}
                                               << QList<int>{ok};
    QTest::newRow("three pages") << QList<Page>{{3, 1, 2}, {3, 2, 2}, {3, 3, 1}} << QList<int>{2, 4, 5}
                                 << QList<bool>{false, false, true} << QList<int>{ok, ok, ok};
    QTest::newRow("page above total drops the reply") << QList<Page>{{2, 1, 2}, {2, 3, 2}} << QList<int>{2, 0}
                                                      << QList<bool>{false, false} << QList<int>{ok, gap};
    QTest::newRow("page after a complete reply ignored") << QList<Page>{{0, 1, 2}, {0, 2, 2}} << QList<int>{2, 2}
                                                         << QList<bool>{true, false} << QList<int>{ok, order};
    QTest::newRow("repeated page drops the reply") << QList<Page>{{3, 1, 1}, {3, 2, 2}, {3, 2, 2}, {3, 3, 1}}
                                                   << QList<int>{1, 3, 0, 0} << QList<bool>{false, false, false, false}
                                                   << QList<int>{ok, ok, dup, order};
    // Closed positions 1000 + 500: the last page again must not make it 2000.
    QTest::newRow("repeated last page not added") << QList<Page>{{2, 1, 2}, {2, 2, 1}, {2, 2, 1}}
                                                  << QList<int>{2, 3, 3} << QList<bool>{false, true, false}
                                                  << QList<int>{ok, ok, order};
    QTest::newRow("missing page drops the reply") << QList<Page>{{3, 1, 2}, {3, 3, 2}} << QList<int>{2, 0}
                                                  << QList<bool>{false, false} << QList<int>{ok, gap};
    QTest::newRow("page 2 before page 1") << QList<Page>{{2, 2, 1}, {2, 1, 2}, {2, 2, 1}} << QList<int>{1, 2, 3}
                                          << QList<bool>{false, false, true} << QList<int>{order, ok, ok};
    QTest::newRow("total changes within the reply") << QList<Page>{{3, 1, 1}, {2, 2, 1}} << QList<int>{1, 0}
                                                    << QList<bool>{false, false} << QList<int>{ok, order};
    QTest::newRow("page 1 after completion starts over") << QList<Page>{{0, 1, 4}, {2, 1, 1}, {2, 2, 1}}
                                                         << QList<int>{4, 1, 2} << QList<bool>{true, false, true}
                                                         << QList<int>{ok, ok, ok};
    QTest::newRow("page 1 within a reply starts over") << QList<Page>{{3, 1, 2}, {3, 1, 1}, {3, 2, 1}, {3, 3, 1}}
                                                       << QList<int>{2, 1, 2, 3} << QList<bool>{false, false, false, true}
                                                       << QList<int>{ok, ok, ok, ok};
}

void TestRecordStore::paging()
{
    QFETCH(QList<Page>, pages);
    QFETCH(QList<int>, counts);
    QFETCH(QList<bool>, finished);
    QFETCH(QList<int>, faults);
    Store<OrderRecord> s;
    s.append(makeOrder(9, 999)); // left over from an earlier reply
    int number = 1;
    for (int i = 0; i < pages.size(); ++i) {
        const Page p = pages[i];
        const PagedResult r = applyPagedReply(s, orderPage(p.total, p.page, number, p.entries));
        number += p.entries;
        QCOMPARE(s.count(), counts[i]);
        QCOMPARE(r.finished(), finished[i]);
        QCOMPARE(int(r.fault), faults[i]);
    }
    if (pages.first().page == 1)
        QVERIFY(!orderNumbers(s).contains(999));
}

// A server that sends pages without end, or one reply over the cap: the client's store never
// passes the cap, the reply is dropped and what follows is ignored.
void TestRecordStore::pagingCaps()
{
    Store<OrderRecord> s;
    int most = 0;
    int droppedAt = 0;
    int number = 1;
    for (int page = 1; page <= 500; ++page) {
        const PagedResult r = applyPagedReply(s, orderPage(1000000, page, number, 50));
        number += 50;
        most = qMax(most, s.count());
        if (r.fault == PagingFault::OverCap)
            droppedAt = page;
        QVERIFY(!r.finished());
    }
    QCOMPARE(most, MaxReplyRecords);
    QCOMPARE(droppedAt, MaxReplyRecords / 50 + 1);
    QCOMPARE(s.count(), 0);
    QVERIFY(pagingFaultText(PagingFault::OverCap, 1010, droppedAt).startsWith(QStringLiteral("資料不完整")));
    // Every store has a bound of its own, also for records that are not paged.
    RecordStore tiny(1010, 1);
    QVERIFY(tiny.appendRecords(QByteArray(RecordStore::MaxRecords - 1, 'x')));
    QVERIFY(tiny.append(QByteArray(1, 'y')));
    QVERIFY(!tiny.append(QByteArray(1, 'z')));
    QVERIFY(!tiny.insertFront(QByteArray(1, 'z')));
    QCOMPARE(tiny.count(), RecordStore::MaxRecords);
}

void TestRecordStore::countLargerThanPacket()
{
    QByteArray p = orderPage(0, 1, 1, 3);
    // Claim five entries while three are present.
    p[16] = char(5);
    Store<OrderRecord> s;
    QVERIFY(!decodeIntoStore(&s, p));
    QCOMPARE(orderNumbers(s), (QList<int>{1, 2, 3}));
    const PagedResult r = applyPagedReply(s, p);
    QVERIFY(r.failed);
    QVERIFY(r.complete);
    QVERIFY(!r.finished()); // follow-up skipped
    QCOMPARE(s.count(), 3);
    // A part entry at the end is not taken.
    Store<OrderRecord> t;
    QVERIFY(!decodeIntoStore(&t, p.left(p.size() - 1)));
    QCOMPARE(t.count(), 2);
    // A negative int32 count (1189) decodes nothing.
    QByteArray topUps = buildPage(1189, 0, 1, TopUpRecordWriter().toByteArray(), TopUpRecord::Size);
    topUps[19] = char(0x80);
    Store<TopUpRecord> u;
    QVERIFY(!decodeIntoStore(&u, topUps));
    QCOMPARE(u.count(), 0);
}

void TestRecordStore::pageHeaders()
{
    // Built by hand at the documented offsets.
    PacketBuilder hist(6004, 22 + 24);
    hist.i32(8, 17000).i32(12, 0).i32(16, 1).u16(20, 1);
    hist.raw(22, HistoryTickRecordWriter().setPrice(17005).toByteArray());
    Store<HistoryTickRecord> ticks;
    const QByteArray hp = hist.take();
    QVERIFY(applyPagedReply(ticks, hp).finished());
    QCOMPARE(ticks.at(0).price(), 17005);

    PacketBuilder chart(6009, 29 + 2 * 28);
    chart.str(8, 10, QStringLiteral("TXF")).i32(19, 2).i32(23, 2).u16(27, 2);
    const QByteArray cp = chart.take();
    const PageHeader h = readPageHeader(cp);
    QCOMPARE(h.totalPages, 2);
    QCOMPARE(h.pageNumber, 2);
    QCOMPARE(h.entryCount, 2);
    QCOMPARE(h.entriesOffset, 29);
    QVERIFY(h.complete());

    PacketBuilder top(1189, 20 + 20);
    top.i32(8, 0).i32(12, 1).i32(16, 1).raw(20, TopUpRecordWriter().setAmount(5000).toByteArray());
    Store<TopUpRecord> topUps;
    QVERIFY(applyPagedReply(topUps, top.take()).finished());
    QCOMPARE(topUps.at(0).amount(), 5000);

    QVERIFY_THROWS_EXCEPTION(PacketError, readPageHeader(PacketBuilder(1010, 12).take()));
}

void TestRecordStore::singleOrderGoesFirst()
{
    Store<OrderRecord> s;
    QVERIFY(applyPagedReply(s, orderPage(0, 1, 1, 3)).finished());
    QVERIFY(decodeIntoStore(&s, buildRecordPush(1009, makeOrder(50, 50))));
    QCOMPARE(orderNumbers(s), (QList<int>{50, 1, 2, 3}));
    // The next full list rebuilds the store in the server's order.
    applyPagedReply(s, orderPage(0, 1, 1, 4));
    QCOMPARE(orderNumbers(s), (QList<int>{1, 2, 3, 4}));
}

void TestRecordStore::quoteUpdateInPlace()
{
    Store<QuoteRecord> q;
    q.append(makeQuote(QStringLiteral("MXF"), 100));
    q.append(makeQuote(QStringLiteral("TXF"), 200));
    // The push carries the identifier with trailing blanks and another class code.
    const QByteArray push = buildRecordPush(6001, makeQuote(QStringLiteral("TXF  "), 250, QStringLiteral("TY")));
    QCOMPARE(updateQuoteInPlace(q, push), 1);
    QCOMPARE(q.at(1).last(), 250);
    QCOMPARE(q.at(1).classCode(), QStringLiteral("TY"));
    QCOMPARE(q.at(1).productIdBytes().toByteArray(), QByteArray("TXF")); // kept as it was
    QCOMPARE(q.at(0).last(), 100);
    QVERIFY(decodeIntoStore(&q, buildRecordPush(6001, makeQuote(QStringLiteral(" MXF"), 101))));
    QCOMPARE(q.at(0).last(), 101);
}

void TestRecordStore::quoteUpdateNeedsRecord()
{
    Store<QuoteRecord> q;
    q.append(makeQuote(QStringLiteral("TXF"), 200));
    const QByteArray before = q.allBytes().toByteArray();
    QCOMPARE(updateQuoteInPlace(q, buildRecordPush(6001, makeQuote(QStringLiteral("EXF"), 1))), -1);
    QVERIFY(!decodeIntoStore(&q, buildRecordPush(6001, makeQuote(QStringLiteral("EXF"), 1))));
    QCOMPARE(q.allBytes().toByteArray(), before);
    QVERIFY_THROWS_EXCEPTION(PacketError, updateQuoteInPlace(q, buildRecordPush(6001, QByteArray(100, 'x'))));
}

void TestRecordStore::snapshotJoinExact()
{
    Store<ProductMasterRecord> master;
    fillMaster(master, {makeProduct(QStringLiteral("TXF")), makeProduct(QStringLiteral("MXF"))});
    const QByteArray snap = buildPage(6002, 0, 1,
                                      concat({makeQuote(QStringLiteral("TXF"), 1), makeQuote(QStringLiteral("EXF"), 2),
                                              makeQuote(QStringLiteral("MXF "), 3), makeQuote(QStringLiteral("MXF"), 4)}),
                                      QuoteRecord::Size);
    Store<QuoteRecord> q;
    QVERIFY(applyPagedReply(q, snap, &master).finished());
    QCOMPARE(q.count(), 2);
    QCOMPARE(q.at(0).last(), 1);
    QCOMPARE(q.at(1).last(), 4); // "MXF " is not "MXF" here
    // Without a master nothing joins.
    Store<QuoteRecord> none;
    applyPagedReply(none, snap, nullptr);
    QCOMPARE(none.count(), 0);
    // The product dropped from the snapshot gets no updates.
    QCOMPARE(updateQuoteInPlace(q, buildRecordPush(6001, makeQuote(QStringLiteral("EXF"), 9))), -1);
}

void TestRecordStore::productMasterChange_data()
{
    QTest::addColumn<QByteArray>("current");
    QTest::addColumn<QByteArray>("incoming");
    QTest::addColumn<bool>("changed");
    const QByteArray a = makeProduct(QStringLiteral("TXF")), b = makeProduct(QStringLiteral("MXF")),
                     c = makeProduct(QStringLiteral("EXF"));
    QTest::newRow("first download") << QByteArray() << concat({a, b}) << false;
    QTest::newRow("same list, other order") << concat({a, b}) << concat({b, a}) << false;
    QTest::newRow("same list, other names") << concat({a, b}) << concat({makeProduct("TXF", "X"), b}) << false;
    QTest::newRow("one more product") << concat({a, b}) << concat({a, b, c}) << true;
    QTest::newRow("one fewer") << concat({a, b}) << concat({a}) << true;
    QTest::newRow("replaced product") << concat({a, b}) << concat({a, c}) << true;
}

void TestRecordStore::productMasterChange()
{
    QFETCH(QByteArray, current);
    QFETCH(QByteArray, incoming);
    QFETCH(bool, changed);
    Store<ProductMasterRecord> m;
    m.appendRecords(current);
    const QByteArray packet = buildCountedList(5001, incoming, ProductMasterRecord::Size);
    QCOMPARE(productMasterChanged(m, packet), changed);
    // Replaced in every case.
    QVERIFY(replaceStore(m, packet).decoded);
    QCOMPARE(m.allBytes().toByteArray(), incoming);
}

void TestRecordStore::productNameOf()
{
    Store<ProductMasterRecord> m;
    fillMaster(m, {makeProduct(QStringLiteral("TXF"), QStringLiteral("台指期")),
                   makeProduct(QStringLiteral("TXF"), QStringLiteral("第二筆")),
                   makeProduct(QStringLiteral("MXF"), QStringLiteral("小台指"))});
    QCOMPARE(::productNameOf(m, QStringLiteral("TXF")), QStringLiteral("台指期"));
    QCOMPARE(::productNameOf(m, QStringLiteral("MXF")), QStringLiteral("小台指"));
    QCOMPARE(::productNameOf(m, QStringLiteral("EXF")), QString());
    QCOMPARE(::productNameOf(m, QStringLiteral("TXF ")), QString());
}

void TestRecordStore::decodeRefusals()
{
    Store<OrderRecord> orders;
    Store<QuoteRecord> quotes;
    const QByteArray page = orderPage(0, 1, 1, 1);
    QVERIFY(!decodeIntoStore(nullptr, page));
    QVERIFY(!decodeIntoStore(&orders, QByteArray()));
    QVERIFY(!decodeIntoStore(&orders, PacketBuilder(4321, 20).take())); // no decoder
    QVERIFY(!decodeIntoStore(&quotes, page));                          // wrong layout
    QVERIFY(!decodeIntoStore(&orders, page.left(7)));                  // no message code
    QCOMPARE(orders.count() + quotes.count(), 0);
    QVERIFY(!orders.append(QByteArray(115, 'x')));
    QVERIFY_THROWS_EXCEPTION(PacketError, orders.at(0));
}

void TestRecordStore::tickQueue()
{
    TickQueue q;
    QuoteCopy head;
    QVERIFY(!q.peekHead(head));
    QVERIFY(!q.popHead());
    q.push(makeQuote(QStringLiteral("TXF"), 1));
    q.push(makeQuote(QStringLiteral("TXF"), 2));
    QVERIFY(q.peekHead(head));
    QCOMPARE(QuoteRecord(head.data()).last(), 1);
    QCOMPARE(q.size(), 2);
    QVERIFY(q.popHead(&head));
    QCOMPARE(QuoteRecord(head.data()).last(), 1);
    QVERIFY(q.peekHead(head));
    QCOMPARE(QuoteRecord(head.data()).last(), 2);
    for (int i = 0; i < 49; ++i)
        q.push(makeQuote(QStringLiteral("TXF"), i));
    QVERIFY(!q.discardIfMoreThan(50));
    q.push(makeQuote(QStringLiteral("TXF"), 0));
    QVERIFY(q.discardIfMoreThan(50));
    QVERIFY(q.isEmpty());
}

void TestRecordStore::workerReadsUnderLock()
{
    // A reader thread copying records while the owner updates them in place never sees a
    // half-written record: both price fields always come from the same update.
    Store<QuoteRecord> q;
    for (int i = 0; i < 50; ++i)
        q.append(makeQuote(QStringLiteral("P%1").arg(i), 1000));
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            for (int i = 0; i < q.lockedCount(); ++i) {
                const QByteArray r = q.recordCopy(i);
                const QuoteRecord rec(r.constData());
                if (rec.bid() != rec.last() - 1)
                    ++torn;
            }
        }
    });
    for (int n = 0; n < 20000; ++n)
        updateQuoteInPlace(q, buildRecordPush(6001, makeQuote(QStringLiteral("P%1").arg(n % 50), 1000 + n)));
    stop = true;
    reader.join();
    QCOMPARE(torn.load(), 0);
    QCOMPARE(q.at(49).last(), 1000 + 19999);
    QCOMPARE(q.recordCopy(50), QByteArray());
}

QTEST_GUILESS_MAIN(TestRecordStore)
#include "tst_recordstore.moc"
