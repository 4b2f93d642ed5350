#include "catalogue.h"
#include "marketclock.h"
#include "marketmodel.h"

#include "protocol/packet.h"
#include "protocol/records.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), "yyyy-MM-dd HH:mm");
}

// The quote record's fields; the bytes live as long as the returned copy.
struct QuoteCopy
{
    QByteArray bytes;
    QuoteRecord rec;
    const QuoteRecord *operator->() const { return &rec; }
};

QuoteCopy quote(const MarketModel &m, int i)
{
    QuoteCopy c;
    c.bytes = m.quoteRecord(i);
    c.rec = QuoteRecord(QByteArrayView(c.bytes));
    return c;
}

} // namespace

class TestSimMarket : public QObject
{
    Q_OBJECT

private slots:
    // 2026-12-14 is a Monday.
    void phases_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("when");
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("tradingDay");
        const int open = int(MarketPhase::Open), brk = int(MarketPhase::Break), closed = int(MarketPhase::Closed);
        QTest::newRow("index day session") << "WTX" << "2026-12-14 09:00" << open << "2026-12-14";
        QTest::newRow("index after the day close") << "WTX" << "2026-12-14 14:00" << closed << "2026-12-14";
        QTest::newRow("index night belongs to the next day") << "WTX" << "2026-12-14 16:00" << open << "2026-12-15";
        QTest::newRow("index night after midnight") << "WTX" << "2026-12-15 02:00" << open << "2026-12-15";
        QTest::newRow("index break before the day session") << "WTX" << "2026-12-15 06:30" << brk << "2026-12-15";
        QTest::newRow("friday night trades for monday") << "WTX" << "2026-12-18 20:00" << open << "2026-12-21";
        QTest::newRow("saturday morning night session") << "WTX" << "2026-12-19 04:00" << open << "2026-12-21";
        QTest::newRow("saturday noon") << "WTX" << "2026-12-19 12:00" << closed << "2026-12-21";
        QTest::newRow("sunday") << "WTX" << "2026-12-20 12:00" << closed << "2026-12-21";
        QTest::newRow("hang seng lunch break") << "HSI" << "2026-12-14 12:30" << brk << "2026-12-14";
        QTest::newRow("hang seng afternoon") << "HSI" << "2026-12-14 14:00" << open << "2026-12-14";
        QTest::newRow("hang seng before the open") << "HSI" << "2026-12-14 08:00" << closed << "2026-12-11";
        QTest::newRow("gold overnight") << "O1GC" << "2026-12-15 03:00" << open << "2026-12-14";
        QTest::newRow("gold daily pause") << "O1GC" << "2026-12-15 06:30" << closed << "2026-12-14";
        QTest::newRow("gold friday night") << "O1GC" << "2026-12-19 05:00" << open << "2026-12-18";
        QTest::newRow("gold saturday") << "O1GC" << "2026-12-19 08:00" << closed << "2026-12-18";
    }

    void phases()
    {
        QFETCH(QString, cls);
        QFETCH(QString, when);
        QFETCH(int, phase);
        QFETCH(QString, tradingDay);
        Catalogue cat = Catalogue::standard();
        MarketClock clock(at("2026-12-14 09:00"));
        MarketModel model(cat, clock, 1);
        const ClassSpec *c = cat.classOf(cls);
        QVERIFY(c);
        QDate day;
        QCOMPARE(int(model.phaseAt(*c, QDateTime::fromString(when, "yyyy-MM-dd HH:mm"), &day)), phase);
        QCOMPARE(day, QDate::fromString(tradingDay, Qt::ISODate));
    }

    void autoStartShowsAnOpenMarket_data()
    {
        QTest::addColumn<QString>("real");
        QTest::addColumn<QString>("expected");
        QTest::newRow("open: real time kept") << "2026-12-14 10:15" << "2026-12-14 10:15";
        QTest::newRow("weekday afternoon gap") << "2026-12-14 14:10" << "2026-12-14 09:00";
        QTest::newRow("early morning") << "2026-12-15 06:00" << "2026-12-15 09:00";
        QTest::newRow("saturday") << "2026-12-19 15:00" << "2026-12-18 09:00";
        QTest::newRow("sunday") << "2026-12-20 23:00" << "2026-12-18 09:00";
    }

    void autoStartShowsAnOpenMarket()
    {
        QFETCH(QString, real);
        QFETCH(QString, expected);
        Catalogue cat = Catalogue::standard();
        MarketClock clock;
        MarketModel model(cat, clock, 1);
        const QDateTime r = QDateTime::fromString(real, "yyyy-MM-dd HH:mm");
        const bool open = model.phaseAt(cat.classes.first(), r) == MarketPhase::Open;
        const QDateTime start = MarketClock::autoStart(r, open);
        QCOMPARE(start, QDateTime::fromString(expected, "yyyy-MM-dd HH:mm"));
        // Whatever the hour, every class but the afternoon-only ones trades at the start.
        QCOMPARE(model.phaseAt(cat.classes.first(), start), MarketPhase::Open);
    }

    void contractMonthsRoll()
    {
        Catalogue cat = Catalogue::standard();
        const ClassSpec *wtx = cat.classOf("WTX");
        QCOMPARE(cat.expiryOf(*wtx, 2026, 12), QDate(2026, 12, 16)); // third Wednesday
        cat.roll(QDate(2026, 12, 16));
        const ProductSpec &near = cat.products[cat.productIndex("TXF1")];
        const ProductSpec &next = cat.products[cat.productIndex("TXF2")];
        QCOMPARE(near.lastTradingDate, QDate(2026, 12, 16));
        QCOMPARE(near.name, QStringLiteral("台指期 2612"));
        QCOMPARE(next.lastTradingDate, QDate(2027, 1, 20));
        // The day after the last trading day the near contract is the next month's.
        cat.roll(QDate(2026, 12, 17));
        QCOMPARE(cat.products[cat.productIndex("TXF1")].lastTradingDate, QDate(2027, 1, 20));
        QCOMPARE(cat.products[cat.productIndex("TXF1")].name, QStringLiteral("台指期 2701"));
        QCOMPARE(cat.products[cat.productIndex("TXF2")].lastTradingDate, QDate(2027, 2, 17));
    }

    void recordsCarryTheCatalogue()
    {
        Catalogue cat = Catalogue::standard();
        cat.roll(QDate(2026, 12, 14));
        const QByteArray pm = cat.productRecord(cat.products.first());
        QCOMPARE(pm.size(), ProductMasterRecord::Size);
        const ProductMasterRecord r{QByteArrayView(pm)};
        QCOMPARE(r.classCode(), QStringLiteral("WTX"));
        QCOMPARE(r.productId(), QStringLiteral("TXF1"));
        QCOMPARE(QTime::fromMSecsSinceStartOfDay(int(std::lround(r.shownOpen1() * 86400000))), QTime(8, 45));
        QCOMPARE(QTime::fromMSecsSinceStartOfDay(int(std::lround(r.period2End() * 86400000))), QTime(5, 0));
        QCOMPARE(fromDayCount(r.lastTradingDate()).date(), QDate(2026, 12, 16));

        const QByteArray sess = cat.sessionRecord(*cat.classOf("O1GC"));
        const SessionTableRecord s{QByteArrayView(sess)};
        QVERIFY(s.session1Start() > s.session1End()); // crosses midnight
        QCOMPARE(s.session2Start(), 0.0);

        const QByteArray cr = cat.classRecord(*cat.classOf("MTX"), 1);
        const ClassParamRecord c{QByteArrayView(cr)};
        QCOMPARE(c.pointValue(), uint16_t(50));
        QCOMPARE(c.closeAtClose(), uint8_t(1));
        QCOMPARE(c.noNewBandPercent(), uint16_t(7));
    }

    void walkStaysOnTheGridAndInsideTheBand()
    {
        Catalogue cat = Catalogue::standard();
        MarketClock clock(at("2026-12-16 10:00"), 60.0);
        MarketModel model(cat, clock, 7);
        model.initialize();
        for (int n = 0; n < 400; ++n)
            model.step();
        for (int i = 0; i < model.productCount(); ++i) {
            const MarketModel::Product &p = model.product(i);
            const ClassSpec &c = model.classOfProduct(i);
            if (p.phase != MarketPhase::Open)
                continue;
            QVERIFY(p.last % c.tick == 0);
            QVERIFY(p.low <= p.last && p.last <= p.high);
            QVERIFY(p.bid < p.ask);
            QVERIFY(p.totalVolume > 0);
            const int band = c.forcedPercent ? p.ref * c.forcedPercent / 100 : c.forcedPoints;
            QVERIFY2(std::abs(p.last - p.ref) <= band, qPrintable(cat.products[i].id));
            const QByteArray qb = model.quoteRecord(i);
            const QuoteRecord q{QByteArrayView(qb)};
            QCOMPARE(q.last(), p.last);
            QCOMPARE(q.referencePrice(), p.ref);
        }
    }

    // Contracts on one index move together: next month at its small basis, the mini at par.
    void contractsOnOneIndexMoveTogether()
    {
        Catalogue cat = Catalogue::standard();
        MarketClock clock(at("2026-12-16 10:00"), 30.0);
        MarketModel model(cat, clock, 11);
        model.initialize();
        auto lastOf = [&](const char *id) { return double(model.product(cat.productIndex(id)).last); };
        auto refOf = [&](const char *id) { return double(model.product(cat.productIndex(id)).ref); };
        QVERIFY(std::abs(refOf("TXF2") / refOf("TXF1") - 1.003) < 0.002);
        QVERIFY(std::abs(refOf("MXF1") / refOf("TXF1") - 1.0) < 0.002);
        for (int n = 0; n < 300; ++n) {
            model.step();
            QVERIFY(std::abs(lastOf("TXF2") / lastOf("TXF1") - 1.003) < 0.003);
            QVERIFY(std::abs(lastOf("MXF1") / lastOf("TXF1") - 1.0) < 0.003);
        }
        // Other indexes walk on their own.
        QVERIFY(std::abs(refOf("NQ1") / refOf("TXF1") - 1.0) > 0.01);
    }

    void noNewBandFollowsTheClientsArithmetic()
    {
        Catalogue cat = Catalogue::standard();
        MarketClock clock(at("2026-12-16 10:00"));
        MarketModel model(cat, clock, 3);
        model.initialize();
        int lo = 0, hi = 0;
        // 9876 × 1.07 = 10567.32 truncated; 9876 × 0.93 = 9184.68 rounded up.
        QVERIFY(MarketModel::noNewBandFor(*cat.classOf("WTX"), 9876, &lo, &hi));
        QCOMPARE(hi, 10567);
        QCOMPARE(lo, 9185);
        // Points only (the overseas classes); no band without a reference.
        QVERIFY(MarketModel::noNewBandFor(*cat.classOf("HSI"), 20000, &lo, &hi));
        QCOMPARE(lo, 19200);
        QCOMPARE(hi, 20800);
        QVERIFY(!MarketModel::noNewBandFor(*cat.classOf("HSI"), 0, &lo, &hi));

        // The quote's flag follows the band: beyond it after a jump, inside it again after a return.
        const int i = cat.productIndex("TXF1");
        const int ref = model.product(i).ref;
        QVERIFY(MarketModel::noNewBandFor(*cat.classOf("WTX"), ref, &lo, &hi));
        QVERIFY(model.setPrice("TXF1", hi + 5));
        QCOMPARE(quote(model, i)->noNewPosition(), uint8_t(1));
        QVERIFY(model.setPrice("TXF1", ref));
        QCOMPARE(quote(model, i)->noNewPosition(), uint8_t(0));
        QVERIFY(!model.setPrice("NOPE", 100));
    }

    void sessionCloseAndNewTradingDay()
    {
        Catalogue cat = Catalogue::standard();
        MarketClock clock(at("2026-12-16 13:44"));
        MarketModel model(cat, clock, 5);
        model.initialize();
        const int i = cat.productIndex("TXF1");
        QSignalSpy closed(&model, &MarketModel::sessionClosed);
        QSignalSpy newDay(&model, &MarketModel::tradingDayStarted);
        QSignalSpy minute(&model, &MarketModel::minuteClosed);
        model.step();
        QCOMPARE(model.product(i).phase, MarketPhase::Open);

        clock.setNow(at("2026-12-16 13:46"));
        model.step();
        QCOMPARE(model.product(i).phase, MarketPhase::Closed);
        QVERIFY(closed.count() >= 1);
        QVERIFY(minute.count() >= 1);
        const int settlement = model.product(i).settlement;
        QVERIFY(settlement > 0);
        QCOMPARE(quote(model, i)->marketState(), uint8_t(1));
        QCOMPARE(quote(model, i)->settlementPrice(), settlement);

        // 15:00 opens the next trading day: state 2 with the settlement as reference, then trading.
        clock.setNow(at("2026-12-16 15:00"));
        model.checkCalendar();
        const QByteArray rb = model.quoteRecord(i);
        const QuoteRecord reset{QByteArrayView(rb)};
        QCOMPARE(reset.marketState(), uint8_t(2));
        QCOMPARE(reset.referencePrice(), settlement);
        QCOMPARE(reset.totalVolume(), 0);
        QCOMPARE(fromDayCount(reset.tradingDate()).date(), QDate(2026, 12, 17));
        QVERIFY(newDay.count() >= 1);
        // The contract rolled: the 16th was the December contract's last day.
        QCOMPARE(cat.products[i].lastTradingDate, QDate(2027, 1, 20));
        clock.setNow(at("2026-12-16 15:00").addSecs(2));
        model.step();
        QCOMPARE(quote(model, i)->marketState(), uint8_t(0));
        QVERIFY(model.product(i).last > 0);
        QCOMPARE(model.product(i).open, model.product(i).last);
        // The finished day is in the daily history.
        const QList<Bar> days = model.bars(i, BarKind::Day, 0, 5);
        QCOMPARE(fromDayCount(days.last().time).date(), QDate(2026, 12, 17));
        QCOMPARE(days[days.size() - 2].close, settlement);
    }

    // In a lunch break the quote stays "open" but carries a time inside the break, which is how
    // the client tells a pause from trading.
    void breakBetweenPeriods()
    {
        Catalogue cat = Catalogue::standard();
        MarketClock clock(at("2026-12-14 11:59"));
        MarketModel model(cat, clock, 2);
        model.initialize();
        const int i = cat.productIndex("HSI1");
        model.step();
        const int last = model.product(i).last;
        clock.setNow(at("2026-12-14 12:00").addSecs(20));
        QSignalSpy changed(&model, &MarketModel::quotesChanged);
        model.step();
        QCOMPARE(model.product(i).phase, MarketPhase::Break);
        bool pushed = false; // the change of phase is pushed once
        for (const QList<QVariant> &args : std::as_const(changed))
            pushed = pushed || args.first().value<QList<int>>().contains(i);
        QVERIFY(pushed);
        QCOMPARE(quote(model, i)->marketState(), uint8_t(0));
        QVERIFY(fromDayCount(quote(model, i)->tradeTime()).time() >= QTime(12, 0));
        // No trading during the break.
        clock.setNow(at("2026-12-14 12:30"));
        for (int n = 0; n < 20; ++n)
            model.step();
        QCOMPARE(model.product(i).last, last);
        clock.setNow(at("2026-12-14 13:00").addSecs(1));
        model.step();
        QCOMPARE(model.product(i).phase, MarketPhase::Open);
    }

    void historyCoversEveryPeriod()
    {
        Catalogue cat = Catalogue::standard();
        MarketClock clock(at("2026-12-16 10:00"));
        MarketModel model(cat, clock, 9);
        model.initialize();
        for (int i = 0; i < model.productCount(); ++i) {
            for (int m : {1, 5, 10, 15, 30, 60})
                QVERIFY2(model.bars(i, BarKind::Minutes, m, 3000).size() >= 300,
                         qPrintable(cat.products[i].id + ' ' + QString::number(m)));
            for (BarKind k : {BarKind::Day, BarKind::Week, BarKind::Month})
                QVERIFY(model.bars(i, k, 0, 3000).size() >= 300);
        }
        // Day bars end with today, oldest first.
        const QList<Bar> days = model.bars(0, BarKind::Day, 0, 3000);
        QCOMPARE(fromDayCount(days.last().time).date(), QDate(2026, 12, 16));
        for (int k = 1; k < days.size(); ++k)
            QVERIFY(days[k].time > days[k - 1].time);
    }
};

QTEST_GUILESS_MAIN(TestSimMarket)
#include "tst_simmarket.moc"
