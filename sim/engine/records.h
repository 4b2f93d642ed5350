#pragma once

// Wire records of the engine's lists, built from its rows.

#include "engineimpl.h"

#include <QByteArray>

inline constexpr int OrderRecordSize = 116;
inline constexpr int ClosedRecordSize = 102;
inline constexpr int HistoryTradeRecordSize = 150;
inline constexpr int SettlementRecordSize = 44;
inline constexpr int TopUpRecordSize = 20;
inline constexpr int OpLogRecordSize = 300;

QByteArray orderRecordBytes(const OrderRow &o);
QByteArray positionRecordBytes(const PositionRow &p);
QByteArray closedRecordBytes(const ClosedRow &c);
// A position closed on the settled day (carried = 0) or one carried past it.
QByteArray historyTradeBytes(const ClosedRow &c);
QByteArray historyTradeBytes(const PositionRow &p, int32_t markPrice, int32_t points, int32_t todayFee);
