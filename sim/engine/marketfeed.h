#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// What the order engine needs to know about one product (product master fields).
struct ProductInfo
{
    QString classCode;
    QString productId;
    QString name;
    bool tradable = false;        // product master "tradable" flag is 1
    bool acceptingOrders = false; // product master "accepting orders" flag is 1
    double lastTradingDate = 0;   // day count (days since 1899-12-30)
};

// Class parameters the engine checks orders against (class parameter record fields).
struct ClassParams
{
    QString classCode;
    uint8_t orderState = 0; // 0 no new orders, 1 normal
    uint16_t pointValue = 0;
    uint16_t buyFee = 0;  // per lot, charged on every buy fill
    uint16_t sellFee = 0; // per lot, charged on every sell fill
    uint16_t lotsPerOrder = 0;   // 0 = no limit
    uint16_t totalLots = 0;      // open lots of the class per account; 0 = no limit
    uint16_t overnightDays = 0;  // 0 = no limit
    uint16_t overnightLots = 0;  // 0 = no limit
    uint16_t maxStopPoints = 0;  // per-lot maximum move; 0 = no stop points allowed
    uint16_t openingMaxMove = 0; // also the per-lot overnight deduction in points
    bool marketAllowed = false;
    bool limitAllowed = false;
    bool minuteAllowed = false;
    bool closingAllowed = false;
    bool stopAllowed = false;
    bool stopWithMarket = false;
    bool stopWithLimit = false;
    bool stopWithMinute = false;
    bool closeAllAllowed = false;
    uint16_t minStopProfit = 0;
    uint16_t minStopLoss = 0;
    bool speedAllowed = false;
    uint16_t banPercent = 0;   // no-new-position band in percent
    uint16_t forcePercent = 0; // forced-close band in percent
    uint16_t banPoints = 0;
    uint16_t forcePoints = 0;
};

// Live state of one product's quote.
struct QuoteState
{
    int32_t bid = 0;
    int32_t ask = 0;
    int32_t last = 0;
    int32_t reference = 0; // previous close, base of the bands
    int32_t totalVolume = 0;
    int32_t settlementPrice = 0; // 0 = none yet
    uint8_t marketState = 1;     // 0 open, 1 closed, 2 closed with reset
    bool noNewPosition = false;  // quote's no-new-position flag
    double tradingDate = 0;      // day count of the product's trading date
};

// The market model as the order engine sees it. Implemented by the simulator.
class MarketFeed
{
public:
    virtual ~MarketFeed() = default;
    virtual std::optional<ProductInfo> product(const QString &productId) const = 0;
    virtual std::optional<ClassParams> classParams(const QString &classCode) const = 0;
    virtual std::optional<QuoteState> quote(const QString &productId) const = 0;
};
