#pragma once

#include "catalogue.h"
#include "marketclock.h"
#include "tickdriver.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>

#include <random>

struct Bar
{
    double time = 0;   // start of the bar (day count)
    int open = 0, high = 0, low = 0, close = 0;
    int volume = 0;
    qint64 tradingDay = 0; // Julian day of the trading day the bar belongs to
    qint64 turnover = 0;   // sum of price × volume, for the minute's average
};

struct Tick
{
    double time = 0;
    int price = 0;
    int volume = 0;
};

enum class MarketPhase { Open, Break, Closed };

// Bar periods of the chart request: kind 0 minutes (with a width), 1 day, 2 week, 3 month.
enum class BarKind : uint8_t { Minutes = 0, Day = 1, Week = 2, Month = 3 };

// Per product: a random walk on its tick grid with a five-level book, the day's figures, minute
// bars, tick history and enough generated history for every chart period.
class MarketModel : public QObject
{
    Q_OBJECT
public:
    struct Product
    {
        QDate tradingDay;
        MarketPhase phase = MarketPhase::Closed;
        uint8_t state = 1; // wire market state
        int ref = 0, open = 0, high = 0, low = 0, last = 0, bid = 0, ask = 0;
        int tickVolume = 0, totalVolume = 0, settlement = 0;
        int bidPrice[5] = {}, bidVolume[5] = {}, askPrice[5] = {}, askVolume[5] = {};
        double tradeTime = 0;
        bool newDayPending = false;
        Bar minute;           // the minute being built (volume 0 = none yet)
        QList<Bar> minutes;   // completed 1-minute bars, oldest first
        QList<Bar> days;      // completed trading days, oldest first
        QList<Tick> ticks;    // ticks of the current trading day
        QHash<qint64, int> refByDay;
        QDateTime lastStep;
        // Lesson moves: a drift in log price per market second until driftUntil, a volatility
        // multiplier until volatilityUntil, and a jump taken at the next trade.
        double driftPerSecond = 0;
        QDateTime driftUntil;
        double volatilityFactor = 1;
        QDateTime volatilityUntil;
        double pendingGap = 0;
    };

    MarketModel(Catalogue &catalogue, MarketClock &clock, quint32 seed, QObject *parent = nullptr);

    // Builds history up to the clock's now and the current quote of every product.
    void initialize();
    // One walk step for every open product (the push timer calls it), after the calendar check.
    void step();
    // Day changes, session ends and contract rolls, without trading.
    void checkCalendar();

    int productCount() const { return int(m_products.size()); }
    const Product &product(int i) const { return m_products[i]; }
    const Catalogue &catalogue() const { return m_catalogue; }
    const ClassSpec &classOfProduct(int i) const;
    MarketPhase phaseAt(const ClassSpec &c, const QDateTime &t, QDate *tradingDay = nullptr) const;

    QByteArray quoteRecord(int i) const;
    // Product master changes while running (the client logs in again when it notices them).
    bool addProduct(const QString &classCode, const QString &id, const QString &baseName, int monthOffset);
    bool removeProduct(const QString &id);
    // Sets the last price (instructor or test); the book and the day's figures follow.
    bool setPrice(const QString &id, int price);
    // The no-new-position band of the product's class around its reference price.
    bool noNewBand(int i, int *low, int *high) const;
    static bool noNewBandFor(const ClassSpec &c, int ref, int *low, int *high);
    int minuteAverage(int i) const;

    // Market moves of a lesson, in market time from now; false for an unknown product.
    bool addMove(const QString &id, double percent, int seconds);
    bool setVolatility(const QString &id, double factor, int seconds);
    bool addGap(const QString &id, double percent);
    // Recorded ticks in place of the walk for the products the driver drives (not owned).
    void setTickDriver(TickDriver *driver) { m_driver = driver; }

    QList<Bar> minuteBarsOf(int i, QDate tradingDay) const;
    QList<Bar> bars(int i, BarKind kind, int minutes, int maxBars) const;
    // Ticks from the time of day on the calendar date (today's real ticks, earlier days from the
    // minute bars) and the reference price of that day.
    QList<Tick> ticksFrom(int i, QDate date, QTime from, int maxTicks, int *refPrice) const;

signals:
    // One batch per step: the products whose quote changed.
    void quotesChanged(const QList<int> &products);
    void minuteClosed(int product, const Bar &bar);
    void sessionClosed(const QString &classCode);
    void tradingDayStarted(const QString &classCode, QDate day);
    void productMasterChanged();

private:
    void generateHistory(int i);
    void tradeAt(int i, int price, int volume, const QDateTime &t);
    void startDay(int i, QDate day, int ref);
    void closeMinute(int i);
    void rebuildBook(int i, bool tradeOnBid);
    void rebuildBookAround(int i, int bid, int ask);
    int clampPrice(int i, int price) const;
    int roundToTick(int i, double price) const;
    int walkStep(int i, double simSeconds);

    Catalogue &m_catalogue;
    MarketClock &m_clock;
    // Products on one underlying and their month basis: the first of them leads, the others follow.
    int leaderOf(int i) const;
    static double basisOf(const ProductSpec &p) { return 1.0 + 0.003 * p.monthOffset; }

    quint32 m_seed;
    std::mt19937 m_rng;
    QList<Product> m_products;
    TickDriver *m_driver = nullptr;
};
