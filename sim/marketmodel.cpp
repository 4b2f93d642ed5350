#include "marketmodel.h"

#include "chartsnapshot.h"

#include "protocol/packet.h"
#include "protocol/records.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

constexpr int TickCap = 200000;          // ticks kept per product and day
constexpr int MinuteHistoryTarget = 18000; // 300 bars of 60 minutes
constexpr int DayHistoryTarget = 6700;   // more than 300 months of trading days
constexpr qint64 MaxBreakMs = 12LL * 3600 * 1000;

double minuteStart(const QDateTime &t)
{
    const QDateTime m(t.date(), QTime(t.time().hour(), t.time().minute()));
    return toDayCount(m);
}

int minutesPerDay(const Catalogue &cat, const ClassSpec &c)
{
    int total = 0;
    const QDate probe(2024, 1, 10); // a Wednesday
    for (const TradingInterval &iv : cat.intervals(c, probe))
        total += int(iv.start.secsTo(iv.end) / 60);
    return std::max(total, 1);
}

} // namespace

MarketModel::MarketModel(Catalogue &catalogue, MarketClock &clock, quint32 seed, QObject *parent)
    : QObject(parent), m_catalogue(catalogue), m_clock(clock), m_seed(seed), m_rng(seed)
{
}

const ClassSpec &MarketModel::classOfProduct(int i) const
{
    static const ClassSpec none;
    const ClassSpec *c = m_catalogue.classOf(m_catalogue.products[i].classCode);
    return c ? *c : none;
}

MarketPhase MarketModel::phaseAt(const ClassSpec &c, const QDateTime &t, QDate *tradingDay) const
{
    const QDate day = m_catalogue.tradingDayAt(c, t);
    if (tradingDay)
        *tradingDay = day;
    const auto ivs = m_catalogue.intervals(c, day);
    if (ivs.isEmpty())
        return MarketPhase::Closed;
    for (int k = 0; k < ivs.size(); ++k) {
        if (t >= ivs[k].start && t < ivs[k].end)
            return MarketPhase::Open;
        if (k + 1 < ivs.size() && t >= ivs[k].end && t < ivs[k + 1].start)
            return ivs[k].end.msecsTo(ivs[k + 1].start) <= MaxBreakMs ? MarketPhase::Break : MarketPhase::Closed;
    }
    return MarketPhase::Closed;
}

void MarketModel::initialize()
{
    m_catalogue.roll(m_catalogue.tradingDayAt(m_catalogue.classes.first(), m_clock.now()));
    m_products.clear();
    m_products.resize(m_catalogue.products.size());
    for (int i = 0; i < m_products.size(); ++i)
        generateHistory(i);
}

void MarketModel::generateHistory(int i)
{
    Product &p = m_products[i];
    const ClassSpec &c = classOfProduct(i);
    const ProductSpec &product = m_catalogue.products[i];
    const QDateTime now = m_clock.now();
    const QDate today = m_catalogue.tradingDayAt(c, now);
    const int mpd = minutesPerDay(m_catalogue, c);
    const int historyDays = int(std::ceil(MinuteHistoryTarget * 1.15 / mpd)) + 1;

    // Every product of one underlying draws the same path, scaled by its month basis, so near and
    // next month (and the mini contract) stay together as they do in a real market.
    const QString underlying = c.underlying.isEmpty() ? c.code : c.underlying;
    std::mt19937 pathRng(m_seed ^ quint32(qHash(underlying)));
    std::normal_distribution<double> gauss(0.0, 1.0);
    const double anchor = c.basePrice * basisOf(product);
    double price = anchor * std::exp(0.02 * gauss(pathRng));
    const double sigmaMin = c.dailyVolatility / std::sqrt(double(mpd));

    QList<QDate> days;
    QDate d = today;
    for (int k = 0; k < historyDays; ++k) {
        d = Catalogue::previousWeekday(d);
        days.prepend(d);
    }
    days << today;

    std::uniform_int_distribution<int> minuteVolume(20, 400);
    for (const QDate &day : days) {
        const int dayRef = roundToTick(i, price);
        // Markets open with a gap from the previous close.
        price *= std::exp(0.25 * c.dailyVolatility * gauss(pathRng));
        p.refByDay.insert(day.toJulianDay(), dayRef);
        Bar dayBar;
        dayBar.time = toDayCount(QDateTime(day, QTime(0, 0)));
        dayBar.tradingDay = day.toJulianDay();
        for (const TradingInterval &iv : m_catalogue.intervals(c, day)) {
            for (QDateTime t = iv.start; t < iv.end; t = t.addSecs(60)) {
                if (day == today && t.addSecs(60) > now)
                    break;
                Bar b;
                b.time = toDayCount(t);
                b.tradingDay = day.toJulianDay();
                b.open = roundToTick(i, price);
                b.high = b.low = b.open;
                for (int s = 0; s < 4; ++s) {
                    price *= std::exp(sigmaMin * 0.5 * gauss(pathRng));
                    price += (anchor - price) * 0.0004;
                    const double lim = dayRef * 0.06;
                    price = std::clamp(price, dayRef - lim, dayRef + lim);
                    const int px = roundToTick(i, price);
                    b.high = std::max(b.high, px);
                    b.low = std::min(b.low, px);
                }
                b.close = roundToTick(i, price);
                b.volume = minuteVolume(m_rng);
                b.turnover = qint64(b.volume) * b.close;
                p.minutes << b;
                if (dayBar.volume == 0) {
                    dayBar.open = b.open;
                    dayBar.high = b.high;
                    dayBar.low = b.low;
                }
                dayBar.high = std::max(dayBar.high, b.high);
                dayBar.low = std::min(dayBar.low, b.low);
                dayBar.close = b.close;
                dayBar.volume += b.volume;
            }
        }
        if (day != today && dayBar.volume > 0)
            p.days << dayBar;
    }

    // Older trading days, walked backwards from the first day with minute bars.
    QList<Bar> older;
    double back = p.days.isEmpty() ? anchor : p.days.first().open;
    QDate od = days.first();
    const double vol = c.dailyVolatility;
    std::uniform_int_distribution<int> dayVolume(mpd * 100, mpd * 300);
    for (int k = 0; k < DayHistoryTarget; ++k) {
        od = Catalogue::previousWeekday(od);
        Bar b;
        b.time = toDayCount(QDateTime(od, QTime(0, 0)));
        b.tradingDay = od.toJulianDay();
        const double close = back * std::exp(0.2 * vol * gauss(pathRng));
        const double open = close * std::exp(0.7 * vol * gauss(pathRng));
        b.open = roundToTick(i, open);
        b.close = roundToTick(i, close);
        b.high = roundToTick(i, std::max(open, close) * (1 + std::abs(0.5 * vol * gauss(pathRng))));
        b.low = roundToTick(i, std::min(open, close) * (1 - std::abs(0.5 * vol * gauss(pathRng))));
        b.volume = dayVolume(m_rng);
        older << b;
        back = open;
        // Keep decades of history within a plausible range of today's level.
        if (back > anchor * 2.5 || back < anchor * 0.35)
            back = anchor * std::exp(0.1 * gauss(pathRng));
    }
    std::reverse(older.begin(), older.end());
    p.days = older + p.days;

    // Today so far: the day's figures from its minute bars, one tick per minute for the tick list.
    p.tradingDay = today;
    p.ref = p.refByDay.value(today.toJulianDay(), roundToTick(i, price));
    p.phase = phaseAt(c, now);
    p.state = p.phase == MarketPhase::Closed ? 1 : 0;
    for (const Bar &b : std::as_const(p.minutes)) {
        if (b.tradingDay != today.toJulianDay())
            continue;
        if (p.open == 0)
            p.open = b.open, p.high = b.high, p.low = b.low;
        p.high = std::max(p.high, b.high);
        p.low = std::min(p.low, b.low);
        p.last = b.close;
        p.tickVolume = b.volume;
        p.totalVolume += b.volume;
        p.tradeTime = b.time + 59.0 / 86400.0;
        p.ticks << Tick{p.tradeTime, b.close, b.volume};
    }
    if (p.last == 0) {
        p.last = p.ref;
        p.tradeTime = toDayCount(now);
    }
    if (p.phase == MarketPhase::Closed && p.open > 0)
        p.settlement = p.last;
    rebuildBook(i, true);
    p.lastStep = now;
}

int MarketModel::roundToTick(int i, double price) const
{
    const int tick = std::max(1, classOfProduct(i).tick);
    const long long v = std::llround(price / tick) * tick;
    return int(std::max<long long>(tick, v));
}

int MarketModel::clampPrice(int i, int price) const
{
    const Product &p = m_products[i];
    const ClassSpec &c = classOfProduct(i);
    if (p.ref <= 0)
        return std::max(price, std::max(1, c.tick));
    // Stay inside the forced-close band so the market itself never forces everyone out.
    int lim = 0;
    if (c.forcedPercent > 0)
        lim = int(p.ref * c.forcedPercent * 0.9 / 100.0);
    else if (c.forcedPoints > 0)
        lim = int(c.forcedPoints * 0.9);
    if (lim > 0)
        price = std::clamp(price, p.ref - lim, p.ref + lim);
    return std::max(price, std::max(1, c.tick));
}

int MarketModel::walkStep(int i, double simSeconds)
{
    const Product &p = m_products[i];
    const ClassSpec &c = classOfProduct(i);
    const int mpd = minutesPerDay(m_catalogue, c);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const double base = p.last > 0 ? p.last : p.ref;
    const double sd = c.dailyVolatility * base / std::sqrt(mpd * 60.0) * std::sqrt(std::max(simSeconds, 0.001));
    if (p.pendingGap != 0) {
        const double from = p.last > 0 ? p.last : p.ref;
        // An instructor's gap may cross the forced-close band on purpose; the walk comes back inside.
        const int gapped = roundToTick(i, from * (1.0 + p.pendingGap));
        m_products[i].pendingGap = 0;
        return gapped;
    }
    if (p.last <= 0 && p.ref > 0) // the day's first trade opens with a gap
        return clampPrice(i, roundToTick(i, p.ref * std::exp(0.25 * c.dailyVolatility * gauss(m_rng))));
    const int leader = leaderOf(i);
    if (leader >= 0 && m_products[leader].last > 0) {
        // Follow the leading contract at this one's basis, with a little noise of its own.
        const double target = m_products[leader].last * basisOf(m_catalogue.products[i])
                              / basisOf(m_catalogue.products[leader]);
        const double x = base + 0.6 * (target - base) + gauss(m_rng) * 0.5 * c.tick;
        return clampPrice(i, roundToTick(i, x));
    }
    const double pull = (p.ref - base) * 0.001;
    const QDateTime now = m_clock.now();
    const double volatility = now < p.volatilityUntil ? p.volatilityFactor : 1.0;
    // At least a tick's worth of noise so slow feeds still move.
    double x = base + gauss(m_rng) * std::max(sd * volatility, 0.6 * c.tick) + pull;
    if (p.driftPerSecond != 0 && p.driftUntil.isValid()) {
        const double left = std::max(0.0, now.msecsTo(p.driftUntil) / 1000.0 + simSeconds);
        x *= std::exp(p.driftPerSecond * std::min(simSeconds, left));
    }
    return clampPrice(i, roundToTick(i, x));
}

int MarketModel::leaderOf(int i) const
{
    const ClassSpec &c = classOfProduct(i);
    const QString u = c.underlying.isEmpty() ? c.code : c.underlying;
    for (int k = 0; k < i; ++k) {
        const ClassSpec &o = classOfProduct(k);
        if ((o.underlying.isEmpty() ? o.code : o.underlying) == u && m_products[k].phase == MarketPhase::Open)
            return k;
    }
    return -1;
}

void MarketModel::rebuildBook(int i, bool tradeOnBid)
{
    Product &p = m_products[i];
    const int tick = std::max(1, classOfProduct(i).tick);
    if (p.last <= 0)
        return;
    const int bid1 = tradeOnBid ? p.last : p.last - tick;
    const int ask1 = bid1 + tick;
    std::uniform_int_distribution<int> vol(1, 80);
    for (int k = 0; k < 5; ++k) {
        p.bidPrice[k] = std::max(tick, bid1 - k * tick);
        p.askPrice[k] = ask1 + k * tick;
        p.bidVolume[k] = vol(m_rng);
        p.askVolume[k] = vol(m_rng);
    }
    p.bid = p.bidPrice[0];
    p.ask = p.askPrice[0];
}

void MarketModel::rebuildBookAround(int i, int bid, int ask)
{
    Product &p = m_products[i];
    const int tick = std::max(1, classOfProduct(i).tick);
    std::uniform_int_distribution<int> vol(1, 80);
    for (int k = 0; k < 5; ++k) {
        p.bidPrice[k] = std::max(tick, bid - k * tick);
        p.askPrice[k] = ask + k * tick;
        p.bidVolume[k] = vol(m_rng);
        p.askVolume[k] = vol(m_rng);
    }
    p.bid = p.bidPrice[0];
    p.ask = p.askPrice[0];
}

bool MarketModel::addMove(const QString &id, double percent, int seconds)
{
    const int i = m_catalogue.productIndex(id);
    if (i < 0 || seconds <= 0 || percent <= -100)
        return false;
    Product &p = m_products[i];
    p.driftPerSecond = std::log1p(percent / 100.0) / seconds;
    p.driftUntil = m_clock.now().addSecs(seconds);
    return true;
}

bool MarketModel::setVolatility(const QString &id, double factor, int seconds)
{
    const int i = m_catalogue.productIndex(id);
    if (i < 0 || !(factor > 0) || seconds <= 0)
        return false;
    Product &p = m_products[i];
    p.volatilityFactor = factor;
    p.volatilityUntil = m_clock.now().addSecs(seconds);
    return true;
}

bool MarketModel::addGap(const QString &id, double percent)
{
    const int i = m_catalogue.productIndex(id);
    if (i < 0 || percent <= -100)
        return false;
    m_products[i].pendingGap = percent / 100.0;
    return true;
}

void MarketModel::closeMinute(int i)
{
    Product &p = m_products[i];
    if (p.minute.volume <= 0)
        return;
    const Bar done = p.minute;
    p.minutes << done;
    p.minute = Bar{};
    emit minuteClosed(i, done);
}

void MarketModel::tradeAt(int i, int price, int volume, const QDateTime &t)
{
    Product &p = m_products[i];
    const double m = minuteStart(t);
    if (p.minute.volume > 0 && p.minute.time != m)
        closeMinute(i);
    if (p.minute.volume <= 0) {
        p.minute = Bar{};
        p.minute.time = m;
        p.minute.tradingDay = p.tradingDay.toJulianDay();
        p.minute.open = p.minute.high = p.minute.low = price;
    }
    p.minute.high = std::max(p.minute.high, price);
    p.minute.low = std::min(p.minute.low, price);
    p.minute.close = price;
    p.minute.volume += volume;
    p.minute.turnover += qint64(price) * volume;

    const bool onBid = p.last > 0 ? price <= p.last : true;
    p.last = price;
    if (p.open == 0)
        p.open = p.high = p.low = price;
    p.high = std::max(p.high, price);
    p.low = std::min(p.low, price);
    p.tickVolume = volume;
    p.totalVolume += volume;
    p.tradeTime = toDayCount(t);
    p.newDayPending = false;
    rebuildBook(i, onBid);
    if (p.ticks.size() >= TickCap)
        p.ticks.remove(0, TickCap / 2);
    p.ticks << Tick{p.tradeTime, price, volume};
}

void MarketModel::startDay(int i, QDate day, int ref)
{
    Product &p = m_products[i];
    p.tradingDay = day;
    p.ref = ref;
    p.refByDay.insert(day.toJulianDay(), ref);
    p.open = p.high = p.low = p.last = p.bid = p.ask = 0;
    p.tickVolume = p.totalVolume = p.settlement = 0;
    for (int k = 0; k < 5; ++k)
        p.bidPrice[k] = p.bidVolume[k] = p.askPrice[k] = p.askVolume[k] = 0;
    p.ticks.clear();
    p.minute = Bar{};
    p.tradeTime = m_clock.nowDays();
    p.newDayPending = true;
}

void MarketModel::checkCalendar()
{
    const QDateTime now = m_clock.now();
    QList<int> changed;
    QSet<QString> closedClasses;
    QHash<QString, QDate> newDays;
    for (int i = 0; i < m_products.size(); ++i) {
        Product &p = m_products[i];
        const ClassSpec &c = classOfProduct(i);
        QDate day;
        const MarketPhase phase = phaseAt(c, now, &day);
        if (day != p.tradingDay) {
            closeMinute(i);
            if (p.open > 0) {
                Bar b;
                b.time = toDayCount(QDateTime(p.tradingDay, QTime(0, 0)));
                b.tradingDay = p.tradingDay.toJulianDay();
                b.open = p.open;
                b.high = p.high;
                b.low = p.low;
                b.close = p.last;
                b.volume = p.totalVolume;
                p.days << b;
                if (p.phase != MarketPhase::Closed)
                    closedClasses.insert(c.code);
            }
            const int ref = p.settlement > 0 ? p.settlement : (p.last > 0 ? p.last : p.ref);
            startDay(i, day, ref);
            newDays.insert(c.code, day);
            changed << i;
        } else if (phase != p.phase) {
            // A quote stamped inside the break lets the client show the pause between periods.
            if (phase == MarketPhase::Break)
                p.tradeTime = toDayCount(now);
            if (phase == MarketPhase::Closed) {
                closeMinute(i);
                if (p.last > 0 && p.open > 0)
                    p.settlement = p.last;
                closedClasses.insert(c.code);
            }
            changed << i;
        }
        p.phase = phase;
        p.state = p.newDayPending ? 2 : (phase == MarketPhase::Closed ? 1 : 0);
    }
    if (!newDays.isEmpty()) {
        // Contract months roll with the index class's trading day.
        QList<QString> before;
        for (const ProductSpec &s : std::as_const(m_catalogue.products))
            before << s.name + s.lastTradingDate.toString(Qt::ISODate);
        m_catalogue.roll(m_catalogue.tradingDayAt(m_catalogue.classes.first(), now));
        QList<QString> after;
        for (const ProductSpec &s : std::as_const(m_catalogue.products))
            after << s.name + s.lastTradingDate.toString(Qt::ISODate);
        if (before != after)
            emit productMasterChanged();
    }
    for (const QString &cls : std::as_const(closedClasses))
        emit sessionClosed(cls);
    for (auto it = newDays.cbegin(); it != newDays.cend(); ++it)
        emit tradingDayStarted(it.key(), it.value());
    if (!changed.isEmpty())
        emit quotesChanged(changed);
}

void MarketModel::step()
{
    checkCalendar();
    const QDateTime now = m_clock.now();
    QList<int> changed;
    std::geometric_distribution<int> volume(0.35);
    for (int i = 0; i < m_products.size(); ++i) {
        Product &p = m_products[i];
        // A halted product does not trade.
        if (p.phase != MarketPhase::Open || m_catalogue.products[i].tradable != 1) {
            p.lastStep = now;
            continue;
        }
        const double simSeconds = std::clamp(p.lastStep.msecsTo(now) / 1000.0, 0.001, 60.0);
        p.lastStep = now;
        const QString &id = m_catalogue.products[i].id;
        if (m_driver && m_driver->drives(id)) {
            const std::optional<DrivenTick> t = m_driver->due(id, now);
            if (!t)
                continue;
            tradeAt(i, roundToTick(i, t->price), std::max(1, t->volume), now);
            if (t->bid > 0 && t->ask > t->bid)
                rebuildBookAround(i, roundToTick(i, t->bid), roundToTick(i, t->ask));
            p.state = 0;
            changed << i;
            continue;
        }
        tradeAt(i, walkStep(i, simSeconds), 1 + volume(m_rng), now);
        p.state = 0;
        changed << i;
    }
    if (!changed.isEmpty())
        emit quotesChanged(changed);
}

bool MarketModel::addProduct(const QString &classCode, const QString &id, const QString &baseName, int monthOffset)
{
    if (!m_catalogue.classOf(classCode) || id.isEmpty() || m_catalogue.productIndex(id) >= 0)
        return false;
    ProductSpec p;
    p.classCode = classCode;
    p.id = id;
    p.baseName = baseName.isEmpty() ? id : baseName;
    p.monthOffset = monthOffset;
    m_catalogue.products << p;
    m_catalogue.roll(m_catalogue.tradingDayAt(m_catalogue.classes.first(), m_clock.now()));
    m_products.resize(m_catalogue.products.size());
    generateHistory(int(m_products.size()) - 1);
    emit productMasterChanged();
    return true;
}

bool MarketModel::removeProduct(const QString &id)
{
    const int i = m_catalogue.productIndex(id);
    if (i < 0)
        return false;
    m_catalogue.products.removeAt(i);
    m_products.removeAt(i);
    emit productMasterChanged();
    return true;
}

bool MarketModel::setPrice(const QString &id, int price)
{
    const int i = m_catalogue.productIndex(id);
    if (i < 0 || price <= 0)
        return false;
    tradeAt(i, roundToTick(i, price), 1, m_clock.now());
    Product &p = m_products[i];
    p.state = p.phase == MarketPhase::Closed ? 1 : 0;
    emit quotesChanged({i});
    return true;
}

bool MarketModel::noNewBand(int i, int *low, int *high) const
{
    return noNewBandFor(classOfProduct(i), m_products[i].ref, low, high);
}

bool MarketModel::noNewBandFor(const ClassSpec &c, int r, int *low, int *high)
{
    if (r <= 0)
        return false;
    int lo = 0, hi = 0;
    bool any = false;
    if (c.noNewPercent > 0 && c.forcedPercent > 0) {
        // The client's band arithmetic: high truncated, low rounded up.
        hi = int(std::trunc(r * ((c.noNewPercent + 100) / 100.0)));
        const float lf = float(r) - float(r) * (float(c.noNewPercent) / 100.0f);
        lo = int(lf);
        if (float(lo) < lf)
            ++lo;
        any = true;
    }
    if (c.noNewPoints > 0 && c.forcedPoints > 0) {
        const int ql = r - c.noNewPoints, qh = r + c.noNewPoints;
        lo = any ? std::max(lo, ql) : ql;
        hi = any ? std::min(hi, qh) : qh;
        any = true;
    }
    if (any) {
        *low = lo;
        *high = hi;
    }
    return any;
}

int MarketModel::minuteAverage(int i) const
{
    const Product &p = m_products[i];
    if (p.minute.volume <= 0)
        return p.last;
    return int(std::llround(double(p.minute.turnover) / p.minute.volume));
}

QByteArray MarketModel::quoteRecord(int i) const
{
    const Product &p = m_products[i];
    const ProductSpec &s = m_catalogue.products[i];
    QuoteRecordWriter w;
    w.setClassCode(s.classCode).setProductId(s.id).setTradeTime(p.tradeTime);
    w.setBid(p.bid).setAsk(p.ask).setLast(p.last).setTickVolume(p.tickVolume).setTotalVolume(p.totalVolume);
    w.setReferencePrice(p.ref).setOpen(p.open).setHigh(p.high).setLow(p.low);
    for (int k = 0; k < 5; ++k) {
        w.setBidPrice(k, p.bidPrice[k]).setBidVolume(k, p.bidVolume[k]);
        w.setAskPrice(k, p.askPrice[k]).setAskVolume(k, p.askVolume[k]);
    }
    w.setTradingDate(toDayCount(QDateTime(p.tradingDay, QTime(0, 0))));
    w.setMarketState(p.state);
    int lo = 0, hi = 0;
    const bool beyond = p.last > 0 && noNewBand(i, &lo, &hi) && (p.last < lo || p.last > hi);
    w.setNoNewPosition(beyond ? 1 : 0);
    w.setSettlementPrice(p.settlement);
    return w.toByteArray();
}

QList<Bar> MarketModel::minuteBarsOf(int i, QDate tradingDay) const
{
    return ChartSnapshot(*this, i).minuteBarsOf(tradingDay);
}

QList<Bar> MarketModel::bars(int i, BarKind kind, int minutes, int maxBars) const
{
    return ChartSnapshot(*this, i).bars(kind, minutes, maxBars);
}

QList<Tick> MarketModel::ticksFrom(int i, QDate date, QTime from, int maxTicks, int *refPrice) const
{
    return ChartSnapshot(*this, i).ticksFrom(date, from, maxTicks, refPrice);
}
