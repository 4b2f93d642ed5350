#include "market/lastpriceflash.h"

#include <QtTest>

class TestLastPriceFlash : public QObject
{
    Q_OBJECT
private slots:
    void sequence_data();
    void sequence();
    void expiryOrder();
};

using Dir = LastPriceFlash::Direction;
Q_DECLARE_METATYPE(Dir)

// One step: a price seen at a time (price < 0: only look), then the direction expected at that time.
struct Step
{
    qint64 at;
    int price;
    Dir expected;
};
Q_DECLARE_METATYPE(QList<Step>)

void TestLastPriceFlash::sequence_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::newRow("first price does not flash") << QList<Step>{{0, 100, Dir::None}};
    QTest::newRow("rise, lit until 500 ms")
        << QList<Step>{{0, 100, Dir::None}, {10, 101, Dir::Up}, {509, -1, Dir::Up}, {510, -1, Dir::None}};
    QTest::newRow("fall") << QList<Step>{{0, 100, Dir::None}, {10, 99, Dir::Down}};
    QTest::newRow("same price starts nothing") << QList<Step>{{0, 100, Dir::None}, {10, 100, Dir::None}};
    QTest::newRow("same price keeps a running flash to its end")
        << QList<Step>{{0, 100, Dir::None}, {10, 101, Dir::Up}, {300, 101, Dir::Up}, {510, -1, Dir::None}};
    QTest::newRow("a new change restarts it in its own direction")
        << QList<Step>{{0, 100, Dir::None}, {10, 101, Dir::Up}, {400, 99, Dir::Down}, {899, -1, Dir::Down}, {900, -1, Dir::None}};
    QTest::newRow("no trade (0) neither flashes nor counts as a price")
        << QList<Step>{{0, 0, Dir::None}, {10, 100, Dir::None}, {20, 0, Dir::None}, {30, 100, Dir::None}};
}

void TestLastPriceFlash::sequence()
{
    QFETCH(QList<Step>, steps);
    LastPriceFlash f;
    for (const Step &s : steps) {
        if (s.price >= 0)
            f.priceSeen(7, s.price, s.at);
        QCOMPARE(f.direction(7, s.at), s.expected);
        QCOMPARE(f.direction(8, s.at), Dir::None);  // keys are apart
    }
}

void TestLastPriceFlash::expiryOrder()
{
    LastPriceFlash f;
    QCOMPARE(f.nextExpiry(), -1);
    for (int key : {1, 2, 3})
        f.priceSeen(key, 100, 0);
    QVERIFY(f.priceSeen(1, 101, 100));
    QVERIFY(f.priceSeen(2, 99, 50));
    QVERIFY(!f.priceSeen(3, 100, 60));
    QCOMPARE(f.nextExpiry(), 550);
    QVERIFY(f.expire(549).empty());
    QCOMPARE(f.expire(550), std::vector<int>{2});
    QCOMPARE(f.nextExpiry(), 600);
    QCOMPARE(f.direction(1, 599), Dir::Up);
    QCOMPARE(f.expire(10000), std::vector<int>{1});
    QCOMPARE(f.nextExpiry(), -1);
    f.clear();
    QVERIFY(!f.priceSeen(1, 105, 20000));  // a first price again after clear
}

QTEST_MAIN(TestLastPriceFlash)
#include "tst_lastpriceflash.moc"
