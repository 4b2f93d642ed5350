#pragma once

// Records for the history tests: a product master of three products in two classes, quotes
// for two of them, and makers of settlement, order, position, tick, top-up and log records.

#include "info/infocontext.h"
#include "protocol/records.h"
#include "protocol/recordstore.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

inline constexpr double Day20240520 = 45432.0;

inline QByteArray makeSettlement(double date, int32_t yesterday, int32_t profit, int32_t balance, int32_t hold = 0,
                                 int32_t fees = 0, int32_t lots = 0)
{
    SettlementRecordWriter w;
    w.setDate(date).setDefaultQuota(500000).setYesterdayBalance(yesterday).setTodayTopUps(0);
    w.setTodayProfit(profit).setBalance(balance).setHoldDeduction(hold).setTotalFees(fees).setTotalLots(lots);
    return w.toByteArray();
}

struct OrderSpec
{
    int32_t number = 1;
    uint8_t state = 1;
    int8_t typeCode = 0;
    uint8_t source = 1;
    int32_t hold = 0;
    int8_t side = 1;
    uint8_t priceKind = 1;
    QString classCode = QStringLiteral("TXF");
};

inline QByteArray makeHistoryOrder(const OrderSpec &s)
{
    OrderRecordWriter w;
    w.setOrderNumber(s.number).setState(s.state).setTypeCode(s.typeCode).setSource(s.source);
    w.setHoldDeduction(s.hold).setSide(s.side).setPriceKind(s.priceKind).setClassCode(s.classCode);
    w.setProductId(s.classCode + QStringLiteral("1")).setProductName(QStringLiteral("台指 05"));
    w.setLimitPrice(18000).setQuantity(2).setFillPrice(-99).setOrderTime(Day20240520 + 0.375);
    return w.toByteArray();
}

struct PositionSpec
{
    QString classCode = QStringLiteral("TXF");
    QString productId = QStringLiteral("TXF1");
    QString name = QStringLiteral("台指 05");
    int8_t side = 1;
    int32_t quantity = 1;
    int32_t hold = 0;
    uint8_t holdFlag = 0;
    uint8_t holdKind = 0;
    uint8_t carried = 0;
    int32_t days = 0;
    int32_t points = 0;
    int32_t profit = 0;
    int32_t fee = 0;
    int8_t typeCode = 0;
    int32_t openFill = 18000;
};

inline QByteArray makePosition(const PositionSpec &s)
{
    HistoryTradeRecordWriter w;
    w.setOpenOrderNumber(100).setCloseOrderNumber(200).setCloseTime(Day20240520 + 0.5);
    w.setClassCode(s.classCode).setProductId(s.productId).setProductName(s.name).setTypeCode(s.typeCode);
    w.setCarriedFlag(s.carried).setSide(s.side).setQuantity(s.quantity).setOpenFillPrice(s.openFill);
    w.setCloseFillPrice(18010).setStopLoss(0).setStopProfit(0).setDaysHeld(s.days).setHoldDeduction(s.hold);
    w.setHoldFlag(s.holdFlag).setHoldKind(s.holdKind).setProfitPoints(s.points).setHoldFee(-99).setFee(s.fee);
    w.setProfitAmount(s.profit);
    return w.toByteArray();
}

inline QByteArray makeProductRecord(const QString &classCode, const QString &id, const QString &name)
{
    ProductMasterRecordWriter w;
    w.setClassCode(classCode).setProductId(id).setProductName(name).setTradable(1).setAcceptsOrders(1);
    return w.toByteArray();
}

inline QByteArray makeQuoteRecord(const QString &classCode, const QString &id, double tradingDate)
{
    QuoteRecordWriter w;
    w.setClassCode(classCode).setProductId(id).setLast(18000).setReferencePrice(17990).setTradingDate(tradingDate);
    return w.toByteArray();
}

inline QByteArray makeTick(double time, int32_t price, int32_t volume)
{
    HistoryTickRecordWriter w;
    w.setTime(time).setPrice(price).setVolume(volume);
    return w.toByteArray();
}

inline QByteArray makeTopUp(int32_t number, int32_t type, int32_t amount, double when)
{
    TopUpRecordWriter w;
    w.setNumber(number).setType(type).setAmount(amount).setDateTime(when);
    return w.toByteArray();
}

inline QByteArray makeLog(int32_t number, const QString &text, const QString &address, double when)
{
    OperationLogRecordWriter w;
    w.setNumber(number).setOperation(text).setSourceAddress(address).setTime(when);
    return w.toByteArray();
}

// The three products: "台指 05" and "台指 06" share class TXF; "小台" has no space in its name.
inline void fillMaster(ProtocolStores &s)
{
    s.productMaster.append(makeProductRecord(QStringLiteral("TXF"), QStringLiteral("TXF1"), QStringLiteral("台指 05")));
    s.productMaster.append(makeProductRecord(QStringLiteral("TXF"), QStringLiteral("TXF2"), QStringLiteral("台指 06")));
    s.productMaster.append(makeProductRecord(QStringLiteral("MXF"), QStringLiteral("MXF1"), QStringLiteral("小台")));
    s.productMaster.append(makeProductRecord(QStringLiteral("EXF"), QStringLiteral("EXF1"), QStringLiteral("電子 05")));
    s.quotes.append(makeQuoteRecord(QStringLiteral("TXF"), QStringLiteral("TXF1"), Day20240520));
    s.quotes.append(makeQuoteRecord(QStringLiteral("EXF"), QStringLiteral("EXF1"), Day20240520 - 3));
}

// A context whose channels and message boxes are recorded.
struct InfoRecorder
{
    ProtocolStores stores;
    bool quoteUp = true;
    bool tradingUp = true;
    double serverNow = Day20240520 + 0.4;
    int queryTimeoutMs = DefaultQueryTimeoutMs;
    QList<QByteArray> trading, quote;
    QStringList boxes;

    InfoContext context()
    {
        InfoContext c;
        c.stores = &stores;
        c.isQuoteConnected = [this] { return quoteUp; };
        c.isTradingConnected = [this] { return tradingUp; };
        c.serverDateTime = [this] { return serverNow; };
        c.sendTrading = [this](const QByteArray &p) { trading.append(p); };
        c.sendQuote = [this](const QByteArray &p) { quote.append(p); };
        c.messageBox = [this](const QString &t) { boxes.append(t); };
        c.now = [] { return QDateTime(QDate(2024, 5, 22), QTime(9, 5, 0)); };
        c.queryTimeoutMs = queryTimeoutMs;
        return c;
    }
};
