#pragma once

// Small builders of product master, class parameter and quote records for the market tests.

#include "protocol/recordstore.h"

#include <QDate>
#include <QTime>

namespace fixture {

inline double dayCount(const QDate &d, const QTime &t = QTime(0, 0))
{
    return double(QDate(1899, 12, 30).daysTo(d)) + t.msecsSinceStartOfDay() / 86400000.0;
}
inline double timeOnly(int h, int m, int s = 0) { return dayCount(QDate(1899, 12, 30), QTime(h, m, s)); }

struct Product
{
    QString classCode, id, name;
    uint8_t tradable = 1;
    // break-test periods (times of day)
    double p1s = timeOnly(8, 45), p1e = timeOnly(13, 45), p2s = timeOnly(15, 0), p2e = timeOnly(23, 59);
    double lastTradingDate = 0;
};

inline QByteArray productRecord(const Product &p)
{
    ProductMasterRecordWriter w;
    w.setClassCode(p.classCode).setProductId(p.id).setProductName(p.name);
    w.setShownOpen1(timeOnly(8, 45)).setShownClose1(timeOnly(13, 45)).setShownOpen2(timeOnly(15, 0)).setShownClose2(timeOnly(5, 0));
    w.setPeriod1Start(p.p1s).setPeriod1End(p.p1e).setPeriod2Start(p.p2s).setPeriod2End(p.p2e);
    w.setLastTradingDate(p.lastTradingDate).setTradable(p.tradable).setAcceptsOrders(1);
    return w.toByteArray();
}

struct Quote
{
    QString classCode, id;
    int32_t bid = 0, ask = 0, last = 0, tickVolume = 0, totalVolume = 0, reference = 0, open = 0, high = 0, low = 0;
    int32_t settlement = 0;
    double tradeTime = 0;
    uint8_t state = 0, noNew = 0;
};

inline QuoteRecordWriter quoteWriter(const Quote &q)
{
    QuoteRecordWriter w;
    w.setClassCode(q.classCode).setProductId(q.id).setBid(q.bid).setAsk(q.ask).setLast(q.last);
    w.setTickVolume(q.tickVolume).setTotalVolume(q.totalVolume).setReferencePrice(q.reference).setOpen(q.open);
    w.setHigh(q.high).setLow(q.low).setSettlementPrice(q.settlement).setTradeTime(q.tradeTime);
    w.setTradingDate(dayCount(QDate(2026, 12, 18))).setMarketState(q.state).setNoNewPosition(q.noNew);
    return w;
}
inline QByteArray quoteRecord(const Quote &q) { return quoteWriter(q).toByteArray(); }

inline QByteArray classRecord(const QString &classCode, uint8_t closeAtClose = 0, uint16_t pctNoNew = 0,
                              uint16_t pctForced = 0, uint16_t ptsNoNew = 0, uint16_t ptsForced = 0)
{
    ClassParamRecordWriter w;
    w.setClassCode(classCode).setCloseAtClose(closeAtClose).setNoNewBandPercent(pctNoNew);
    w.setForcedCloseBandPercent(pctForced).setNoNewBandPoints(ptsNoNew).setForcedCloseBandPoints(ptsForced);
    return w.toByteArray();
}

inline QByteArray positionRecord(const QString &id, int8_t side, int32_t qty)
{
    OrderRecordWriter w;
    w.setProductId(id).setSide(side).setQuantity(qty);
    return w.toByteArray();
}

// Three products of two classes, each with a quote.
inline void fillStandard(ProtocolStores &s)
{
    const Product ps[] = {{QStringLiteral("TXF"), QStringLiteral("TXF1"), QStringLiteral("台指期 12月")},
                          {QStringLiteral("MXF"), QStringLiteral("MXF1"), QStringLiteral("小台指 12月")},
                          {QStringLiteral("TXF"), QStringLiteral("TXF2"), QStringLiteral("台指期 01月")}};
    for (const auto &p : ps)
        s.productMaster.append(productRecord(p));
    s.classParams.append(classRecord(QStringLiteral("TXF"), 1));
    s.classParams.append(classRecord(QStringLiteral("MXF"), 0));
    int i = 0;
    for (const auto &p : ps) {
        Quote q;
        q.classCode = p.classCode;
        q.id = p.id;
        q.bid = 10000 + i;
        q.ask = 10002 + i;
        q.last = 10001 + i;
        q.reference = 10000;
        q.open = 9990;
        q.high = 10010;
        q.low = 9980;
        q.tickVolume = 1;
        q.totalVolume = 100;
        q.tradeTime = timeOnly(10, 0);
        s.quotes.append(quoteRecord(q));
        ++i;
    }
}

} // namespace fixture
