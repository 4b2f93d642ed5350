#pragma once

#include <QString>

#include <cstdint>

// Texts the trading views show for record fields. The enumeration texts and formats come from
// RecordText (protocol/recordtexts.h), shared with the history views.
namespace TradingText {

inline constexpr int None = -99;

QString side(int side);                 // 1 "多", anything else "空"
QString priceKind(int kind);            // 0 "市價", 1 "限價", 2 "批分價", 3 "收盤價"; other values empty
QString source(int source);             // 0 "系統" … 4 "手機"; other values empty
QString typeCode(int code);             // 0–15; −99 and unknown codes empty
QString orderState(int state);          // 0 "未成交", 1 "已成交", 2 "已刪單"

// "▲" + value when value ≥ 0; the minus sign replaced by "▼" otherwise.
QString signedPoints(qint64 value);

// "HH:mm:ss" of a wire date-time; empty when the value is not positive.
QString timeOfDay(double dayCount);
// "yyyy/MM/dd HH:mm:ss"; empty when the value is not positive.
QString dateTime(double dayCount);

// Status column of the order list.
struct OrderStatusInput
{
    int state = 0;
    int typeCode = None;
    int source = 1;
    double cancelTime = 0;
    double completionTime = 0;
};
QString orderStatus(const OrderStatusInput &in);

// Status column of the open-position list: only a filled position shows a text.
QString positionStatus(int state, int typeCode, bool closePending);

} // namespace TradingText
