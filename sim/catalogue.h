#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

#include <cstdint>

// One trading period as times of day; end before start means it runs past midnight. A period with
// startDayOffset -1 opens on the weekday before its trading day (a night session).
struct SessionSpan
{
    QTime start;
    QTime end;
    int startDayOffset = 0;
    bool crossesMidnight() const { return end <= start; }
};

// Class-level parameters (one class parameter record each) and its trading hours.
struct ClassSpec
{
    QString code;
    QString name;
    QString underlying; // classes on the same index move together; empty: the class code
    // One or two trading periods, in the order of the wire records (session table, product master).
    QList<SessionSpan> periods;
    int tick = 1;
    int basePrice = 10000;
    double dailyVolatility = 0.012; // fraction of the price per day

    uint8_t orderState = 1;
    uint16_t pointValue = 200;
    uint16_t buyFee = 50;
    uint16_t sellFee = 50;
    uint16_t lotsPerOrder = 10;
    uint16_t totalLots = 50;
    uint16_t overnightDays = 0;
    uint16_t overnightLots = 20;
    uint16_t perLotMaxMove = 300;
    uint16_t openingMaxMove = 500;
    uint8_t marketAllowed = 1, limitAllowed = 1, perMinuteAllowed = 1, closingAllowed = 1;
    uint8_t stopAllowed = 1, stopWithMarket = 1, stopWithLimit = 1, stopWithPerMinute = 0;
    uint8_t closeAllAllowed = 1;
    uint16_t minStopProfit = 10, minStopLoss = 10;
    uint8_t speedAllowed = 1;
    uint16_t noNewPercent = 7, forcedPercent = 10;
    uint16_t noNewPoints = 0, forcedPoints = 0;
    // Contract month expiry rule: weekday (1 = Monday) of the nth week of the month.
    int expiryWeekday = 3;
    int expiryWeek = 3;
};

struct ProductSpec
{
    QString classCode;
    QString id;
    QString baseName;   // the name before the contract month
    int monthOffset = 0; // 0 = nearest contract month, 1 = the one after
    // Filled by Catalogue::roll for the current trading day.
    QString name;
    QDate lastTradingDate;
    uint8_t tradable = 1;
    uint8_t acceptsOrders = 1;
};

// An interval of real trading on the clock.
struct TradingInterval
{
    QDateTime start;
    QDateTime end;
};

// The products and classes the service offers, and their calendars (weekdays only, local time).
class Catalogue
{
public:
    static Catalogue standard();

    QList<ClassSpec> classes;
    QList<ProductSpec> products;

    const ClassSpec *classOf(const QString &code) const;
    int productIndex(const QString &id) const;

    // Intervals of the trading day dated `day` (a weekday), in the order they run.
    QList<TradingInterval> intervals(const ClassSpec &c, QDate day) const;
    // The trading day whose first interval began at or before t (weekdays only).
    QDate tradingDayAt(const ClassSpec &c, const QDateTime &t) const;
    static QDate nextWeekday(QDate d);
    static QDate previousWeekday(QDate d);

    // Contract months: the last trading date of the month, and the names and dates of every product
    // as of the trading day.
    QDate expiryOf(const ClassSpec &c, int year, int month) const;
    void roll(QDate tradingDay);

    // Wire records: product master (117), class parameters (58), session table (43).
    QByteArray productRecord(const ProductSpec &p) const;
    QByteArray classRecord(const ClassSpec &c, uint8_t closeAtClose) const;
    QByteArray sessionRecord(const ClassSpec &c) const;
};

// Time of day as a day fraction (the wire form of a time).
double timeFraction(const QTime &t);
