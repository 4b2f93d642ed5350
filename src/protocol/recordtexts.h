#pragma once

// Texts and formats shared by every view that shows order, position and history records.

#include <QString>

#include <cstdint>

namespace RecordText {

inline constexpr int None = -99;

QString side(int side);        // 1 "多", anything else "空"
QString priceKind(int kind);   // 0 "市價", 1 "限價", 2 "批分價", 3 "收盤價"; other values empty
QString source(int source);    // 0 "系統" … 4 "手機"; other values empty
QString orderState(int state); // 0 "未成交", 1 "已成交", 2 "已刪單"; other values empty
QString typeCode(int code);    // 0–15; −99 and unknown codes empty
QString topUpType(int type);   // 0 "[信用額度] 儲值", 1 "[可用額度] 儲值", other "不明"

// "▲" + value when value ≥ 0; the minus sign replaced by "▼" otherwise.
QString signedPoints(qint64 value);

// Time of day of a wire date-time as "HH:mm:ss"; `none` when the value is not positive.
QString timeOfDay(double dayCount, const QString &none = QStringLiteral("-"));
// "yyyy/MM/dd HH:mm:ss"; `none` when the value is not positive.
QString dateTime(double dayCount, const QString &none = {});
// "yyyy/MM/dd" of a wire date; empty when it is no valid date.
QString date(double dayCount);
// 930 -> "09:30", 1345 -> "13:45"; values outside 0..9999 give an empty text.
QString hhmm(int value);
// "%.2f" of (a − b) / c × 100; "-" when c ≤ 0.
QString ratio(double a, double b, double c);

} // namespace RecordText
