#include "records.h"

#include "moneyclamp.h"

#include "protocol/records.h"

QByteArray orderRecordBytes(const OrderRow &o)
{
    OrderRecordWriter w;
    w.setPositionKey(clampToInt32(o.id)).setOrderNumber(clampToInt32(o.id));
    w.setSource(uint8_t(o.source)).setPriceKind(uint8_t(o.kind)).setTypeCode(int8_t(o.typeCode));
    w.setClassCode(o.classCode).setProductId(o.productId).setProductName(o.productName);
    w.setSide(int8_t(o.side)).setReverseFlag(o.reverse ? 1 : 0).setLimitPrice(o.limitPrice).setQuantity(o.qty);
    w.setOrderTime(o.orderTime).setFillPrice(o.fillPrice).setCancelRequestTime(o.cancelTime);
    w.setCompletionTime(o.doneTime).setFee(o.fee).setServerMark(-99);
    // The client marks a position "closing" while any order names it; only a waiting order does.
    w.setClosingKey(o.state == 0 ? clampToInt32(o.target) : 0);
    w.setStopProfit(uint16_t(o.stopProfit)).setStopLoss(uint16_t(o.stopLoss)).setDaysHeld(-99);
    w.setState(uint8_t(o.state)).setHoldDeduction(0).setHoldFlag(0).setHoldKind(0);
    return w.toByteArray();
}

QByteArray positionRecordBytes(const PositionRow &p)
{
    OrderRecordWriter w;
    w.setPositionKey(clampToInt32(p.key)).setOrderNumber(clampToInt32(p.key));
    w.setSource(uint8_t(p.source)).setPriceKind(uint8_t(p.kind)).setTypeCode(int8_t(p.typeCode));
    w.setClassCode(p.classCode).setProductId(p.productId).setProductName(p.productName);
    w.setSide(int8_t(p.side)).setReverseFlag(0).setLimitPrice(p.limitPrice).setQuantity(p.qty);
    w.setOrderTime(p.openTime).setFillPrice(p.fillPrice).setCancelRequestTime(0).setCompletionTime(p.openTime);
    w.setFee(p.fee).setServerMark(-99).setClosingKey(0);
    w.setStopProfit(uint16_t(p.stopProfit)).setStopLoss(uint16_t(p.stopLoss)).setDaysHeld(int8_t(p.daysHeld));
    w.setState(1).setHoldDeduction(p.holdDeduction).setHoldFlag(uint8_t(p.holdFlag)).setHoldKind(uint8_t(p.holdKind));
    return w.toByteArray();
}

QByteArray closedRecordBytes(const ClosedRow &c)
{
    ClosedPositionRecordWriter w;
    w.setClassCode(c.classCode).setProductId(c.productId).setProductName(c.productName);
    w.setI32At(43, clampToInt32(c.id));
    w.setOpenOrderNumber(clampToInt32(c.openOrder)).setOpenFillPrice(c.openPrice).setSide(int8_t(c.side));
    w.setCloseOrderNumber(clampToInt32(c.closeOrder)).setCloseTime(c.closeTime).setCloseFillPrice(c.closePrice);
    w.setQuantity(c.qty).setFee(c.fee).setProfitPoints(c.points).setProfitAmount(c.profit);
    return w.toByteArray();
}

QByteArray historyTradeBytes(const ClosedRow &c)
{
    HistoryTradeRecordWriter w;
    w.setI32At(0, clampToInt32(c.id));
    w.setOpenOrderNumber(clampToInt32(c.openOrder)).setCloseOrderNumber(clampToInt32(c.closeOrder));
    w.setCloseTime(c.closeTime).setClassCode(c.classCode).setProductId(c.productId).setProductName(c.productName);
    w.setTypeCode(int8_t(c.typeCode)).setCarriedFlag(0).setSide(int8_t(c.side)).setQuantity(c.qty);
    w.setOpenFillPrice(c.openPrice).setCloseFillPrice(c.closePrice).setStopLoss(c.stopLoss);
    w.setStopProfit(c.stopProfit).setDaysHeld(c.daysHeld);
    // Closed lots release their deduction: the flag is set when there was one.
    w.setHoldDeduction(c.holdDeduction).setHoldFlag(c.holdDeduction > 0 ? 1 : 0).setHoldKind(uint8_t(c.holdKind));
    w.setProfitPoints(c.points).setHoldFee(-99).setFee(c.fee).setProfitAmount(c.profit);
    return w.toByteArray();
}

QByteArray historyTradeBytes(const PositionRow &p, int32_t markPrice, int32_t points, int32_t todayFee)
{
    HistoryTradeRecordWriter w;
    w.setI32At(0, clampToInt32(p.key));
    w.setOpenOrderNumber(clampToInt32(p.key)).setCloseOrderNumber(0).setCloseTime(0);
    w.setClassCode(p.classCode).setProductId(p.productId).setProductName(p.productName);
    w.setTypeCode(int8_t(p.typeCode)).setCarriedFlag(1).setSide(int8_t(p.side)).setQuantity(p.qty);
    w.setOpenFillPrice(p.fillPrice).setCloseFillPrice(markPrice).setStopLoss(p.stopLoss);
    w.setStopProfit(p.stopProfit).setDaysHeld(p.daysHeld);
    // Still held: the deduction with the flag clear.
    w.setHoldDeduction(p.holdDeduction).setHoldFlag(0).setHoldKind(uint8_t(p.holdKind));
    w.setProfitPoints(points).setHoldFee(p.fee).setFee(todayFee).setProfitAmount(-todayFee);
    return w.toByteArray();
}
