#include "catalogue.h"

#include "protocol/packet.h"
#include "protocol/records.h"

#include <algorithm>

double timeFraction(const QTime &t)
{
    return t.isValid() ? t.msecsSinceStartOfDay() / 86400000.0 : 0.0;
}

namespace {

SessionSpan span(int h1, int m1, int h2, int m2, int startDayOffset = 0)
{
    return SessionSpan{QTime(h1, m1), QTime(h2, m2), startDayOffset};
}

double dateCount(QDate d)
{
    return d.isValid() ? toDayCount(QDateTime(d, QTime(0, 0))) : 0.0;
}

} // namespace

Catalogue Catalogue::standard()
{
    Catalogue cat;

    // Domestic index futures: a day session and a night session that opens on the previous
    // weekday at 15:00 and closes at 05:00, both belonging to the next trading day.
    ClassSpec wtx;
    wtx.code = "WTX";
    wtx.name = "台指期";
    wtx.underlying = "TAIEX";
    wtx.periods = {span(8, 45, 13, 45), span(15, 0, 5, 0, -1)};
    wtx.basePrice = 23000;
    wtx.dailyVolatility = 0.011;
    wtx.pointValue = 200;
    wtx.buyFee = wtx.sellFee = 60;
    wtx.lotsPerOrder = 10;
    wtx.totalLots = 50;
    wtx.overnightDays = 0;
    wtx.overnightLots = 20;
    wtx.perLotMaxMove = 500;
    wtx.openingMaxMove = 600;
    wtx.minStopProfit = wtx.minStopLoss = 10;
    wtx.noNewPercent = 7;
    wtx.forcedPercent = 10;
    cat.classes << wtx;

    ClassSpec mtx = wtx;
    mtx.code = "MTX";
    mtx.name = "小台指";
    mtx.pointValue = 50;
    mtx.buyFee = mtx.sellFee = 25;
    mtx.lotsPerOrder = 20;
    mtx.totalLots = 100;
    mtx.overnightLots = 40;
    cat.classes << mtx;

    ClassSpec wte = wtx;
    wte.code = "WTE";
    wte.underlying = "TE";
    wte.name = "電子期";
    wte.basePrice = 1150;
    wte.dailyVolatility = 0.013;
    wte.pointValue = 4000;
    wte.buyFee = wte.sellFee = 60;
    wte.perLotMaxMove = 40;
    wte.openingMaxMove = 50;
    wte.minStopProfit = wte.minStopLoss = 2;
    wte.perMinuteAllowed = 0;
    wte.speedAllowed = 0;
    cat.classes << wte;

    // Hang Seng index: a morning and an afternoon period with a lunch break.
    ClassSpec hsi;
    hsi.code = "HSI";
    hsi.name = "恆生指數";
    hsi.periods = {span(9, 15, 12, 0), span(13, 0, 16, 30)};
    hsi.basePrice = 19800;
    hsi.dailyVolatility = 0.014;
    hsi.pointValue = 50;
    hsi.buyFee = hsi.sellFee = 150;
    hsi.lotsPerOrder = 5;
    hsi.totalLots = 20;
    hsi.overnightLots = 10;
    hsi.perLotMaxMove = 400;
    hsi.openingMaxMove = 500;
    hsi.closingAllowed = 0;
    hsi.perMinuteAllowed = 0;
    hsi.minStopProfit = hsi.minStopLoss = 20;
    hsi.noNewPercent = 0;
    hsi.forcedPercent = 0;
    hsi.noNewPoints = 800;
    hsi.forcedPoints = 1200;
    hsi.expiryWeekday = 4; // the last Thursday is close enough to the real rule
    hsi.expiryWeek = 4;
    cat.classes << hsi;

    // Commodity: gold, traded almost around the clock from 07:00 to 06:00 the next morning.
    ClassSpec gold;
    gold.code = "O1GC";
    gold.name = "黃金";
    gold.periods = {span(7, 0, 6, 0)};
    gold.basePrice = 2650;
    gold.dailyVolatility = 0.009;
    gold.pointValue = 100;
    gold.buyFee = gold.sellFee = 120;
    gold.lotsPerOrder = 5;
    gold.totalLots = 20;
    gold.overnightLots = 10;
    gold.perLotMaxMove = 60;
    gold.openingMaxMove = 80;
    gold.closingAllowed = 0;
    gold.perMinuteAllowed = 0;
    gold.stopWithLimit = 0;
    gold.minStopProfit = gold.minStopLoss = 3;
    gold.noNewPercent = 0;
    gold.forcedPercent = 0;
    gold.noNewPoints = 100;
    gold.forcedPoints = 150;
    gold.expiryWeekday = 1;
    gold.expiryWeek = 4;
    cat.classes << gold;

    // Overseas index: the mini Nasdaq with the same hours.
    ClassSpec nq = gold;
    nq.code = "M1NQ";
    nq.name = "小那斯達克";
    nq.basePrice = 21300;
    nq.dailyVolatility = 0.015;
    nq.pointValue = 20;
    nq.buyFee = nq.sellFee = 120;
    nq.perLotMaxMove = 300;
    nq.openingMaxMove = 400;
    nq.minStopProfit = nq.minStopLoss = 10;
    nq.noNewPoints = 900;
    nq.forcedPoints = 1300;
    nq.stopWithLimit = 1;
    nq.expiryWeekday = 5;
    nq.expiryWeek = 3;
    cat.classes << nq;

    auto add = [&cat](const QString &cls, const QString &id, const QString &base, int month) {
        ProductSpec p;
        p.classCode = cls;
        p.id = id;
        p.baseName = base;
        p.monthOffset = month;
        cat.products << p;
    };
    add("WTX", "TXF1", "台指期", 0);
    add("WTX", "TXF2", "台指期", 1);
    add("MTX", "MXF1", "小台指", 0);
    add("MTX", "MXF2", "小台指", 1);
    add("WTE", "EXF1", "電子期", 0);
    add("HSI", "HSI1", "恆生", 0);
    add("O1GC", "GC1", "黃金", 0);
    add("O1GC", "GC2", "黃金", 1);
    add("M1NQ", "NQ1", "小那斯達克", 0);
    add("M1NQ", "NQ2", "小那斯達克", 1);
    return cat;
}

const ClassSpec *Catalogue::classOf(const QString &code) const
{
    for (const ClassSpec &c : classes)
        if (c.code == code)
            return &c;
    return nullptr;
}

int Catalogue::productIndex(const QString &id) const
{
    for (int i = 0; i < products.size(); ++i)
        if (products[i].id == id)
            return i;
    return -1;
}

QDate Catalogue::nextWeekday(QDate d)
{
    do
        d = d.addDays(1);
    while (d.dayOfWeek() > 5);
    return d;
}

QDate Catalogue::previousWeekday(QDate d)
{
    do
        d = d.addDays(-1);
    while (d.dayOfWeek() > 5);
    return d;
}

QList<TradingInterval> Catalogue::intervals(const ClassSpec &c, QDate day) const
{
    QList<TradingInterval> out;
    for (const SessionSpan &s : c.periods) {
        const QDate startDate = s.startDayOffset < 0 ? previousWeekday(day) : day;
        const QDate endDate = s.crossesMidnight() ? startDate.addDays(1) : startDate;
        out << TradingInterval{QDateTime(startDate, s.start), QDateTime(endDate, s.end)};
    }
    std::sort(out.begin(), out.end(),
              [](const TradingInterval &a, const TradingInterval &b) { return a.start < b.start; });
    return out;
}

QDate Catalogue::tradingDayAt(const ClassSpec &c, const QDateTime &t) const
{
    // The latest weekday whose first interval has begun; a night period can make that tomorrow.
    QDate d = nextWeekday(t.date());
    for (int i = 0; i < 10; ++i) {
        const auto iv = intervals(c, d);
        if (!iv.isEmpty() && iv.first().start <= t)
            return d;
        d = previousWeekday(d);
    }
    return d;
}

QDate Catalogue::expiryOf(const ClassSpec &c, int year, int month) const
{
    QDate d(year, month, 1);
    int seen = 0;
    QDate last;
    while (d.month() == month) {
        if (d.dayOfWeek() == c.expiryWeekday) {
            ++seen;
            last = d;
            if (seen == c.expiryWeek)
                return d;
        }
        d = d.addDays(1);
    }
    return last;
}

void Catalogue::roll(QDate tradingDay)
{
    for (ProductSpec &p : products) {
        const ClassSpec *c = classOf(p.classCode);
        if (!c)
            continue;
        // The nearest contract month still trading on this day, then step on monthOffset months.
        QDate month(tradingDay.year(), tradingDay.month(), 1);
        if (expiryOf(*c, month.year(), month.month()) < tradingDay)
            month = month.addMonths(1);
        month = month.addMonths(p.monthOffset);
        p.lastTradingDate = expiryOf(*c, month.year(), month.month());
        p.name = p.baseName + ' ' + month.toString("yyMM");
    }
}

QByteArray Catalogue::productRecord(const ProductSpec &p) const
{
    ProductMasterRecordWriter w;
    w.setClassCode(p.classCode).setProductId(p.id).setProductName(p.name);
    if (const ClassSpec *c = classOf(p.classCode)) {
        // Displayed hours and the periods of the break test are the same here.
        if (!c->periods.isEmpty()) {
            const SessionSpan &s = c->periods[0];
            w.setShownOpen1(timeFraction(s.start)).setShownClose1(timeFraction(s.end));
            w.setPeriod1Start(timeFraction(s.start)).setPeriod1End(timeFraction(s.end));
        }
        if (c->periods.size() > 1) {
            const SessionSpan &s = c->periods[1];
            w.setShownOpen2(timeFraction(s.start)).setShownClose2(timeFraction(s.end));
            w.setPeriod2Start(timeFraction(s.start)).setPeriod2End(timeFraction(s.end));
        }
    }
    w.setLastTradingDate(dateCount(p.lastTradingDate)).setTradable(p.tradable).setAcceptsOrders(p.acceptsOrders);
    return w.toByteArray();
}

QByteArray Catalogue::classRecord(const ClassSpec &c, uint8_t closeAtClose) const
{
    ClassParamRecordWriter w;
    w.setClassCode(c.code).setOrderState(c.orderState);
    w.setPointValue(c.pointValue).setBuyFee(c.buyFee).setSellFee(c.sellFee);
    w.setLotsPerOrder(c.lotsPerOrder).setTotalLots(c.totalLots).setOvernightDays(c.overnightDays);
    w.setOvernightLots(c.overnightLots).setMaxMovePerLot(c.perLotMaxMove).setOpeningMaxMove(c.openingMaxMove);
    w.setMarketAllowed(c.marketAllowed).setLimitAllowed(c.limitAllowed).setPerMinuteAllowed(c.perMinuteAllowed);
    w.setClosingPriceAllowed(c.closingAllowed).setStopAllowed(c.stopAllowed).setStopWithMarket(c.stopWithMarket);
    w.setStopWithLimit(c.stopWithLimit).setStopWithPerMinute(c.stopWithPerMinute).setCloseAllAllowed(c.closeAllAllowed);
    w.setMinStopProfit(c.minStopProfit).setMinStopLoss(c.minStopLoss).setSpeedAllowed(c.speedAllowed);
    w.setNoNewBandPercent(c.noNewPercent).setForcedCloseBandPercent(c.forcedPercent);
    w.setNoNewBandPoints(c.noNewPoints).setForcedCloseBandPoints(c.forcedPoints);
    w.setCloseAtClose(closeAtClose);
    return w.toByteArray();
}

QByteArray Catalogue::sessionRecord(const ClassSpec &c) const
{
    SessionTableRecordWriter w;
    w.setClassCode(c.code);
    if (!c.periods.isEmpty())
        w.setSession1Start(timeFraction(c.periods[0].start)).setSession1End(timeFraction(c.periods[0].end));
    if (c.periods.size() > 1)
        w.setSession2Start(timeFraction(c.periods[1].start)).setSession2End(timeFraction(c.periods[1].end));
    return w.toByteArray();
}
