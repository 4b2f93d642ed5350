#pragma once

// Record layouts of the list replies. A record is the wire entry byte for byte; readers are thin
// typed views over those bytes and writers fill a zeroed block of the same size. Nothing here
// casts a struct over the bytes, so padding and alignment never matter.
//
// Each layout is one field list, expanded twice: into getters of the reader (`OrderRecord`)
// and into setters of the writer (`OrderRecordWriter`). A field line reads
//     F(type, getter, setter, offset, room)
// where room is the N of str[N] (0 for numbers). A str[N] field also gets `<getter>Bytes()`
// (the raw Big5 bytes, for exact comparisons) and `<setter>Bytes(QByteArrayView)`.

#include "packet.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <cstring>

namespace recordbytes {

inline uint8_t rdU8(const char *p, int off) { return static_cast<uint8_t>(p[off]); }
inline uint16_t rdU16(const char *p, int off)
{
    return static_cast<uint16_t>(rdU8(p, off) | (rdU8(p, off + 1) << 8));
}
inline uint32_t rdU32(const char *p, int off)
{
    return uint32_t(rdU8(p, off)) | (uint32_t(rdU8(p, off + 1)) << 8) | (uint32_t(rdU8(p, off + 2)) << 16)
        | (uint32_t(rdU8(p, off + 3)) << 24);
}
inline double rdF64(const char *p, int off)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | rdU8(p, off + i);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
// str[N] inside a record: the length byte is clamped to N (the record always holds N bytes of room).
inline QByteArrayView rdStrBytes(const char *p, int off, int n)
{
    int len = rdU8(p, off);
    if (len > n)
        len = n;
    return QByteArrayView(p + off + 1, len);
}
QString rdStr(const char *p, int off, int n);

inline void wrU8(char *p, int off, uint8_t v) { p[off] = char(v); }
inline void wrU16(char *p, int off, uint16_t v)
{
    p[off] = char(v & 0xFF);
    p[off + 1] = char(v >> 8);
}
inline void wrU32(char *p, int off, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[off + i] = char((v >> (8 * i)) & 0xFF);
}
inline void wrF64(char *p, int off, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        p[off + i] = char((bits >> (8 * i)) & 0xFF);
}
// Cut byte-wise to N; the rest of the room is zeroed.
void wrStrBytes(char *p, int off, int n, QByteArrayView bytes);
void wrStr(char *p, int off, int n, const QString &text);

} // namespace recordbytes

namespace recordbytes {
// Zero bytes behind every default-constructed reader, so that it reads as an empty record.
inline constexpr int LargestRecord = 300;
const char *zeroRecord();
} // namespace recordbytes

// Base of every reader: a pointer to Size bytes that it does not own. A reader is only valid
// while the bytes it looks at are alive and unchanged (for a store record: while the store is
// not changed; workers copy the record under the store's lock).
template <class Derived, int N>
class RecordReaderBase
{
public:
    static constexpr int Size = N;

    static_assert(N <= recordbytes::LargestRecord);

    // An empty record: every number 0, every text empty; isNull() is true.
    RecordReaderBase() : m_p(recordbytes::zeroRecord()) {}
    // Trusted pointer to at least Size bytes (a store record); null gives an empty record.
    explicit RecordReaderBase(const char *bytes) : m_p(bytes ? bytes : recordbytes::zeroRecord()) {}
    // Checked: throws PacketError when fewer than Size bytes are given.
    explicit RecordReaderBase(QByteArrayView bytes) : m_p(bytes.data() ? bytes.data() : recordbytes::zeroRecord())
    {
        if (bytes.size() < N)
            throw PacketError("record shorter than its layout");
    }

    bool isNull() const { return m_p == recordbytes::zeroRecord(); }
    const char *data() const { return m_p; }
    QByteArrayView bytes() const { return QByteArrayView(m_p, N); }
    QByteArray toByteArray() const { return QByteArray(m_p, N); }

    // Raw access by offset for fields the client does not use.
    uint8_t u8At(int off) const { return recordbytes::rdU8(m_p, off); }
    int32_t i32At(int off) const { return static_cast<int32_t>(recordbytes::rdU32(m_p, off)); }

protected:
    const char *m_p;
};

// Base of every writer: owns a zero-filled block of Size bytes.
template <class Reader>
class RecordWriterBase
{
public:
    static constexpr int Size = Reader::Size;

    RecordWriterBase() { m_b.fill(0); }
    // Starts from existing bytes (shorter input is zero-padded, longer is cut).
    explicit RecordWriterBase(QByteArrayView bytes)
    {
        m_b.fill(0);
        if (!bytes.isEmpty())
            std::memcpy(m_b.data(), bytes.data(), size_t(qMin<qsizetype>(bytes.size(), Size)));
    }

    Reader reader() const { return Reader(m_b.data()); }
    QByteArrayView bytes() const { return QByteArrayView(m_b.data(), Size); }
    QByteArray toByteArray() const { return QByteArray(m_b.data(), Size); }
    char *data() { return m_b.data(); }

    // Raw setters by offset, for fields the client does not use.
    void setU8At(int off, uint8_t v) { recordbytes::wrU8(m_b.data(), off, v); }
    void setI32At(int off, int32_t v) { recordbytes::wrU32(m_b.data(), off, static_cast<uint32_t>(v)); }

protected:
    std::array<char, Size> m_b;
};

#define QV_GET_U8(g, o, n) uint8_t g() const { return recordbytes::rdU8(m_p, o); }
#define QV_GET_I8(g, o, n) int8_t g() const { return static_cast<int8_t>(recordbytes::rdU8(m_p, o)); }
#define QV_GET_U16(g, o, n) uint16_t g() const { return recordbytes::rdU16(m_p, o); }
#define QV_GET_I32(g, o, n) int32_t g() const { return static_cast<int32_t>(recordbytes::rdU32(m_p, o)); }
#define QV_GET_F64(g, o, n) double g() const { return recordbytes::rdF64(m_p, o); }
#define QV_GET_STR(g, o, n)                                                                             \
    QString g() const { return recordbytes::rdStr(m_p, o, n); }                                         \
    QByteArrayView g##Bytes() const { return recordbytes::rdStrBytes(m_p, o, n); }
#define QV_GETTER(T, g, s, o, n) QV_GET_##T(g, o, n)

#define QV_SET_U8(W, s, o, n) W &s(uint8_t v) { recordbytes::wrU8(m_b.data(), o, v); return *this; }
#define QV_SET_I8(W, s, o, n) W &s(int8_t v) { recordbytes::wrU8(m_b.data(), o, static_cast<uint8_t>(v)); return *this; }
#define QV_SET_U16(W, s, o, n) W &s(uint16_t v) { recordbytes::wrU16(m_b.data(), o, v); return *this; }
#define QV_SET_I32(W, s, o, n) W &s(int32_t v) { recordbytes::wrU32(m_b.data(), o, static_cast<uint32_t>(v)); return *this; }
#define QV_SET_F64(W, s, o, n) W &s(double v) { recordbytes::wrF64(m_b.data(), o, v); return *this; }
#define QV_SET_STR(W, s, o, n)                                                                           \
    W &s(const QString &v) { recordbytes::wrStr(m_b.data(), o, n, v); return *this; }                    \
    W &s##Bytes(QByteArrayView v) { recordbytes::wrStrBytes(m_b.data(), o, n, v); return *this; }

#define QV_DECLARE_RECORD(Name, Bytes, StoreKind, FIELDS)                                               \
    class Name : public RecordReaderBase<Name, Bytes>                                                  \
    {                                                                                                  \
    public:                                                                                            \
        static constexpr int Kind = StoreKind;                                                         \
        using RecordReaderBase::RecordReaderBase;                                                      \
        FIELDS(QV_GETTER)                                                                              \
        Name##_EXTRA_GETTERS                                                                           \
    };                                                                                                 \
    class Name##Writer : public RecordWriterBase<Name>                                                 \
    {                                                                                                  \
    public:                                                                                            \
        using RecordWriterBase::RecordWriterBase;                                                      \
        FIELDS(Name##_SETTER)                                                                          \
        Name##_EXTRA_SETTERS                                                                           \
    };

// ---------------------------------------------------------------- quote server (1004), 24 bytes
#define QV_QUOTE_SERVER_FIELDS(F)                                                                         \
    F(I32, serverNumber, setServerNumber, 0, 0)                                                       \
    F(STR, host, setHost, 4, 15)                                                                      \
    F(I32, port, setPort, 20, 0)
#define QuoteServerRecord_SETTER(T, g, s, o, n) QV_SET_##T(QuoteServerRecordWriter, s, o, n)
#define QuoteServerRecord_EXTRA_GETTERS
#define QuoteServerRecord_EXTRA_SETTERS
QV_DECLARE_RECORD(QuoteServerRecord, 24, 1003, QV_QUOTE_SERVER_FIELDS)

// ---------------------------------------------------------------- order / open position / history order, 116 bytes
#define QV_ORDER_FIELDS(F)                                                                                \
    F(I32, positionKey, setPositionKey, 0, 0)                                                         \
    F(I32, orderNumber, setOrderNumber, 4, 0)                                                         \
    F(U8, source, setSource, 8, 0)                                                                    \
    F(U8, priceKind, setPriceKind, 9, 0)                                                              \
    F(I8, typeCode, setTypeCode, 10, 0)                                                               \
    F(STR, classCode, setClassCode, 11, 10)                                                           \
    F(STR, productId, setProductId, 22, 10)                                                           \
    F(STR, productName, setProductName, 33, 20)                                                       \
    F(I8, side, setSide, 54, 0)                                                                       \
    F(U8, reverseFlag, setReverseFlag, 55, 0)                                                         \
    F(I32, limitPrice, setLimitPrice, 56, 0)                                                          \
    F(I32, quantity, setQuantity, 60, 0)                                                              \
    F(F64, orderTime, setOrderTime, 64, 0)                                                            \
    F(I32, fillPrice, setFillPrice, 72, 0)                                                            \
    F(F64, cancelRequestTime, setCancelRequestTime, 76, 0)                                            \
    F(F64, completionTime, setCompletionTime, 84, 0)                                                  \
    F(I32, fee, setFee, 92, 0)                                                                        \
    F(I32, serverMark, setServerMark, 96, 0)                                                          \
    F(I32, closingKey, setClosingKey, 100, 0)                                                         \
    F(U16, stopProfit, setStopProfit, 104, 0)                                                         \
    F(U16, stopLoss, setStopLoss, 106, 0)                                                             \
    F(I8, daysHeld, setDaysHeld, 108, 0)                                                              \
    F(U8, state, setState, 109, 0)                                                                    \
    F(I32, holdDeduction, setHoldDeduction, 110, 0)                                                   \
    F(U8, holdFlag, setHoldFlag, 114, 0)                                                              \
    F(U8, holdKind, setHoldKind, 115, 0)
#define OrderRecord_SETTER(T, g, s, o, n) QV_SET_##T(OrderRecordWriter, s, o, n)
#define OrderRecord_EXTRA_GETTERS
#define OrderRecord_EXTRA_SETTERS
QV_DECLARE_RECORD(OrderRecord, 116, 1009, QV_ORDER_FIELDS)

// ---------------------------------------------------------------- closed position (1008), 102 bytes
#define QV_CLOSED_POSITION_FIELDS(F)                                                                      \
    F(STR, classCode, setClassCode, 0, 10)                                                            \
    F(STR, productId, setProductId, 11, 10)                                                           \
    F(STR, productName, setProductName, 22, 20)                                                       \
    F(I32, openOrderNumber, setOpenOrderNumber, 47, 0)                                                \
    F(I32, openFillPrice, setOpenFillPrice, 60, 0)                                                    \
    F(I8, side, setSide, 64, 0)                                                                       \
    F(I32, closeOrderNumber, setCloseOrderNumber, 69, 0)                                              \
    F(F64, closeTime, setCloseTime, 74, 0)                                                            \
    F(I32, closeFillPrice, setCloseFillPrice, 82, 0)                                                  \
    F(I32, quantity, setQuantity, 86, 0)                                                              \
    F(I32, fee, setFee, 90, 0)                                                                        \
    F(I32, profitPoints, setProfitPoints, 94, 0)                                                      \
    F(I32, profitAmount, setProfitAmount, 98, 0)
#define ClosedPositionRecord_SETTER(T, g, s, o, n) QV_SET_##T(ClosedPositionRecordWriter, s, o, n)
#define ClosedPositionRecord_EXTRA_GETTERS
#define ClosedPositionRecord_EXTRA_SETTERS
QV_DECLARE_RECORD(ClosedPositionRecord, 102, 1007, QV_CLOSED_POSITION_FIELDS)

// ---------------------------------------------------------------- history trade (2203), 150 bytes
#define QV_HISTORY_TRADE_FIELDS(F)                                                                        \
    F(I32, openOrderNumber, setOpenOrderNumber, 20, 0)                                                \
    F(I32, closeOrderNumber, setCloseOrderNumber, 28, 0)                                              \
    F(F64, closeTime, setCloseTime, 40, 0)                                                            \
    F(STR, classCode, setClassCode, 48, 10)                                                           \
    F(STR, productId, setProductId, 59, 10)                                                           \
    F(STR, productName, setProductName, 70, 20)                                                       \
    F(I8, typeCode, setTypeCode, 93, 0)                                                               \
    F(U8, carriedFlag, setCarriedFlag, 94, 0)                                                         \
    F(I8, side, setSide, 95, 0)                                                                       \
    F(I32, quantity, setQuantity, 96, 0)                                                              \
    F(I32, openFillPrice, setOpenFillPrice, 100, 0)                                                   \
    F(I32, closeFillPrice, setCloseFillPrice, 104, 0)                                                 \
    F(I32, stopLoss, setStopLoss, 108, 0)                                                             \
    F(I32, stopProfit, setStopProfit, 112, 0)                                                         \
    F(I32, daysHeld, setDaysHeld, 116, 0)                                                             \
    F(I32, holdDeduction, setHoldDeduction, 120, 0)                                                   \
    F(U8, holdFlag, setHoldFlag, 124, 0)                                                              \
    F(U8, holdKind, setHoldKind, 125, 0)                                                              \
    F(I32, profitPoints, setProfitPoints, 126, 0)                                                     \
    F(I32, holdFee, setHoldFee, 130, 0)                                                               \
    F(I32, fee, setFee, 138, 0)                                                                       \
    F(I32, profitAmount, setProfitAmount, 146, 0)
#define HistoryTradeRecord_SETTER(T, g, s, o, n) QV_SET_##T(HistoryTradeRecordWriter, s, o, n)
#define HistoryTradeRecord_EXTRA_GETTERS
#define HistoryTradeRecord_EXTRA_SETTERS
QV_DECLARE_RECORD(HistoryTradeRecord, 150, 2205, QV_HISTORY_TRADE_FIELDS)

// ---------------------------------------------------------------- settlement history (2201), 44 bytes
#define QV_SETTLEMENT_FIELDS(F)                                                                           \
    F(F64, date, setDate, 0, 0)                                                                       \
    F(I32, defaultQuota, setDefaultQuota, 8, 0)                                                       \
    F(I32, yesterdayBalance, setYesterdayBalance, 12, 0)                                              \
    F(I32, todayTopUps, setTodayTopUps, 16, 0)                                                        \
    F(I32, todayProfit, setTodayProfit, 20, 0)                                                        \
    F(I32, balance, setBalance, 24, 0)                                                                \
    F(I32, holdDeduction, setHoldDeduction, 28, 0)                                                    \
    F(I32, totalFees, setTotalFees, 36, 0)                                                            \
    F(I32, totalLots, setTotalLots, 40, 0)
#define SettlementRecord_SETTER(T, g, s, o, n) QV_SET_##T(SettlementRecordWriter, s, o, n)
#define SettlementRecord_EXTRA_GETTERS
#define SettlementRecord_EXTRA_SETTERS
QV_DECLARE_RECORD(SettlementRecord, 44, 2200, QV_SETTLEMENT_FIELDS)

// ---------------------------------------------------------------- top-up (1189), 20 bytes
#define QV_TOP_UP_FIELDS(F)                                                                               \
    F(I32, number, setNumber, 0, 0)                                                                   \
    F(I32, type, setType, 4, 0)                                                                       \
    F(I32, amount, setAmount, 8, 0)                                                                   \
    F(F64, dateTime, setDateTime, 12, 0)
#define TopUpRecord_SETTER(T, g, s, o, n) QV_SET_##T(TopUpRecordWriter, s, o, n)
#define TopUpRecord_EXTRA_GETTERS
#define TopUpRecord_EXTRA_SETTERS
QV_DECLARE_RECORD(TopUpRecord, 20, 1188, QV_TOP_UP_FIELDS)

// ---------------------------------------------------------------- operation log (2211), 300 bytes
#define QV_OPERATION_LOG_FIELDS(F)                                                                        \
    F(I32, number, setNumber, 0, 0)                                                                   \
    F(STR, reserved, setReserved, 4, 20)                                                              \
    F(STR, operation, setOperation, 25, 250)                                                          \
    F(STR, sourceAddress, setSourceAddress, 276, 15)                                                  \
    F(F64, time, setTime, 292, 0)
#define OperationLogRecord_SETTER(T, g, s, o, n) QV_SET_##T(OperationLogRecordWriter, s, o, n)
#define OperationLogRecord_EXTRA_GETTERS
#define OperationLogRecord_EXTRA_SETTERS
QV_DECLARE_RECORD(OperationLogRecord, 300, 2210, QV_OPERATION_LOG_FIELDS)

// ---------------------------------------------------------------- product master (5001), 117 bytes
#define QV_PRODUCT_MASTER_FIELDS(F)                                                                       \
    F(STR, classCode, setClassCode, 0, 10)                                                            \
    F(STR, productId, setProductId, 11, 10)                                                           \
    F(STR, productName, setProductName, 22, 20)                                                       \
    F(F64, shownOpen1, setShownOpen1, 43, 0)                                                          \
    F(F64, shownClose1, setShownClose1, 51, 0)                                                        \
    F(F64, shownOpen2, setShownOpen2, 59, 0)                                                          \
    F(F64, shownClose2, setShownClose2, 67, 0)                                                        \
    F(F64, period1Start, setPeriod1Start, 75, 0)                                                      \
    F(F64, period1End, setPeriod1End, 83, 0)                                                          \
    F(F64, period2Start, setPeriod2Start, 91, 0)                                                      \
    F(F64, period2End, setPeriod2End, 99, 0)                                                          \
    F(F64, lastTradingDate, setLastTradingDate, 107, 0)                                               \
    F(U8, tradable, setTradable, 115, 0)                                                              \
    F(U8, acceptsOrders, setAcceptsOrders, 116, 0)
#define ProductMasterRecord_SETTER(T, g, s, o, n) QV_SET_##T(ProductMasterRecordWriter, s, o, n)
#define ProductMasterRecord_EXTRA_GETTERS
#define ProductMasterRecord_EXTRA_SETTERS
QV_DECLARE_RECORD(ProductMasterRecord, 117, 5000, QV_PRODUCT_MASTER_FIELDS)

// ---------------------------------------------------------------- class parameters (5006), 58 bytes
#define QV_CLASS_PARAM_FIELDS(F)                                                                          \
    F(STR, classCode, setClassCode, 0, 10)                                                            \
    F(U8, orderState, setOrderState, 11, 0)                                                           \
    F(U16, pointValue, setPointValue, 12, 0)                                                          \
    F(U16, buyFee, setBuyFee, 14, 0)                                                                  \
    F(U16, sellFee, setSellFee, 16, 0)                                                                \
    F(U16, lotsPerOrder, setLotsPerOrder, 18, 0)                                                      \
    F(U16, totalLots, setTotalLots, 20, 0)                                                            \
    F(U16, overnightDays, setOvernightDays, 24, 0)                                                    \
    F(U16, overnightLots, setOvernightLots, 26, 0)                                                    \
    F(U16, maxMovePerLot, setMaxMovePerLot, 28, 0)                                                    \
    F(U16, openingMaxMove, setOpeningMaxMove, 30, 0)                                                  \
    F(U8, marketAllowed, setMarketAllowed, 32, 0)                                                     \
    F(U8, limitAllowed, setLimitAllowed, 33, 0)                                                       \
    F(U8, perMinuteAllowed, setPerMinuteAllowed, 34, 0)                                               \
    F(U8, closingPriceAllowed, setClosingPriceAllowed, 35, 0)                                         \
    F(U8, stopAllowed, setStopAllowed, 39, 0)                                                         \
    F(U8, stopWithMarket, setStopWithMarket, 40, 0)                                                   \
    F(U8, stopWithLimit, setStopWithLimit, 41, 0)                                                     \
    F(U8, stopWithPerMinute, setStopWithPerMinute, 42, 0)                                             \
    F(U8, closeAllAllowed, setCloseAllAllowed, 43, 0)                                                 \
    F(U16, minStopProfit, setMinStopProfit, 44, 0)                                                    \
    F(U16, minStopLoss, setMinStopLoss, 46, 0)                                                        \
    F(U8, speedAllowed, setSpeedAllowed, 48, 0)                                                       \
    F(U16, noNewBandPercent, setNoNewBandPercent, 49, 0)                                              \
    F(U16, forcedCloseBandPercent, setForcedCloseBandPercent, 51, 0)                                  \
    F(U16, noNewBandPoints, setNoNewBandPoints, 53, 0)                                                \
    F(U16, forcedCloseBandPoints, setForcedCloseBandPoints, 55, 0)                                    \
    F(U8, closeAtClose, setCloseAtClose, 57, 0)
#define ClassParamRecord_SETTER(T, g, s, o, n) QV_SET_##T(ClassParamRecordWriter, s, o, n)
#define ClassParamRecord_EXTRA_GETTERS
#define ClassParamRecord_EXTRA_SETTERS
QV_DECLARE_RECORD(ClassParamRecord, 58, 5005, QV_CLASS_PARAM_FIELDS)

// ---------------------------------------------------------------- trading sessions (5021), 43 bytes
#define QV_SESSION_TABLE_FIELDS(F)                                                                        \
    F(STR, classCode, setClassCode, 0, 10)                                                            \
    F(F64, session1Start, setSession1Start, 11, 0)                                                    \
    F(F64, session1End, setSession1End, 19, 0)                                                        \
    F(F64, session2Start, setSession2Start, 27, 0)                                                    \
    F(F64, session2End, setSession2End, 35, 0)
#define SessionTableRecord_SETTER(T, g, s, o, n) QV_SET_##T(SessionTableRecordWriter, s, o, n)
#define SessionTableRecord_EXTRA_GETTERS
#define SessionTableRecord_EXTRA_SETTERS
QV_DECLARE_RECORD(SessionTableRecord, 43, 5020, QV_SESSION_TABLE_FIELDS)

// ---------------------------------------------------------------- quote (6001/6002), 164 bytes
#define QV_QUOTE_FIELDS(F)                                                                                \
    F(STR, classCode, setClassCode, 0, 10)                                                            \
    F(STR, productId, setProductId, 11, 10)                                                           \
    F(F64, tradeTime, setTradeTime, 22, 0)                                                            \
    F(I32, bid, setBid, 30, 0)                                                                        \
    F(I32, ask, setAsk, 34, 0)                                                                        \
    F(I32, last, setLast, 38, 0)                                                                      \
    F(I32, tickVolume, setTickVolume, 42, 0)                                                          \
    F(I32, totalVolume, setTotalVolume, 46, 0)                                                        \
    F(I32, referencePrice, setReferencePrice, 50, 0)                                                  \
    F(I32, open, setOpen, 54, 0)                                                                      \
    F(I32, high, setHigh, 58, 0)                                                                      \
    F(I32, low, setLow, 62, 0)                                                                        \
    F(F64, tradingDate, setTradingDate, 150, 0)                                                       \
    F(U8, marketState, setMarketState, 158, 0)                                                        \
    F(U8, noNewPosition, setNoNewPosition, 159, 0)                                                    \
    F(I32, settlementPrice, setSettlementPrice, 160, 0)
// The book: four arrays of five int32, best level first; level is 0..4 (out of range reads 0).
#define QuoteRecord_EXTRA_GETTERS                                                                      \
    static constexpr int BookLevels = 5;                                                               \
    int32_t bidPrice(int level) const { return bookAt(70, level); }                                    \
    int32_t bidVolume(int level) const { return bookAt(90, level); }                                   \
    int32_t askPrice(int level) const { return bookAt(110, level); }                                   \
    int32_t askVolume(int level) const { return bookAt(130, level); }                                  \
                                                                                                       \
private:                                                                                               \
    int32_t bookAt(int base, int level) const                                                          \
    {                                                                                                  \
        return level < 0 || level >= 5 ? 0 : static_cast<int32_t>(recordbytes::rdU32(m_p, base + 4 * level)); \
    }                                                                                                  \
                                                                                                       \
public:
#define QuoteRecord_EXTRA_SETTERS                                                                      \
    QuoteRecordWriter &setBidPrice(int level, int32_t v) { return setBook(70, level, v); }             \
    QuoteRecordWriter &setBidVolume(int level, int32_t v) { return setBook(90, level, v); }            \
    QuoteRecordWriter &setAskPrice(int level, int32_t v) { return setBook(110, level, v); }            \
    QuoteRecordWriter &setAskVolume(int level, int32_t v) { return setBook(130, level, v); }           \
                                                                                                       \
private:                                                                                               \
    QuoteRecordWriter &setBook(int base, int level, int32_t v)                                         \
    {                                                                                                  \
        if (level >= 0 && level < 5)                                                                   \
            recordbytes::wrU32(m_b.data(), base + 4 * level, static_cast<uint32_t>(v));                \
        return *this;                                                                                  \
    }                                                                                                  \
                                                                                                       \
public:
#define QuoteRecord_SETTER(T, g, s, o, n) QV_SET_##T(QuoteRecordWriter, s, o, n)
QV_DECLARE_RECORD(QuoteRecord, 164, 6001, QV_QUOTE_FIELDS)

// ---------------------------------------------------------------- minute data (6007), 16 bytes
#define QV_MINUTE_FIELDS(F)                                                                               \
    F(F64, time, setTime, 0, 0)                                                                       \
    F(I32, price, setPrice, 8, 0)                                                                     \
    F(I32, volume, setVolume, 12, 0)
#define MinuteRecord_SETTER(T, g, s, o, n) QV_SET_##T(MinuteRecordWriter, s, o, n)
#define MinuteRecord_EXTRA_GETTERS
#define MinuteRecord_EXTRA_SETTERS
QV_DECLARE_RECORD(MinuteRecord, 16, 6006, QV_MINUTE_FIELDS)

// ---------------------------------------------------------------- K bar (6009), 28 bytes
#define QV_KBAR_FIELDS(F)                                                                                 \
    F(F64, time, setTime, 0, 0)                                                                       \
    F(I32, open, setOpen, 8, 0)                                                                       \
    F(I32, high, setHigh, 12, 0)                                                                      \
    F(I32, low, setLow, 16, 0)                                                                        \
    F(I32, close, setClose, 20, 0)                                                                    \
    F(I32, volume, setVolume, 24, 0)
#define KBarRecord_SETTER(T, g, s, o, n) QV_SET_##T(KBarRecordWriter, s, o, n)
#define KBarRecord_EXTRA_GETTERS
#define KBarRecord_EXTRA_SETTERS
QV_DECLARE_RECORD(KBarRecord, 28, 6008, QV_KBAR_FIELDS)

// ---------------------------------------------------------------- history tick (6004), 24 bytes
#define QV_HISTORY_TICK_FIELDS(F)                                                                         \
    F(F64, time, setTime, 8, 0)                                                                       \
    F(I32, price, setPrice, 16, 0)                                                                    \
    F(I32, volume, setVolume, 20, 0)
#define HistoryTickRecord_SETTER(T, g, s, o, n) QV_SET_##T(HistoryTickRecordWriter, s, o, n)
#define HistoryTickRecord_EXTRA_GETTERS
#define HistoryTickRecord_EXTRA_SETTERS
QV_DECLARE_RECORD(HistoryTickRecord, 24, 6003, QV_HISTORY_TICK_FIELDS)

// ---------------------------------------------------------------- news item (6099/6100), 175 bytes
#define QV_NEWS_FIELDS(F)                                                                                 \
    F(I32, itemNumber, setItemNumber, 0, 0)                                                           \
    F(STR, adviser, setAdviser, 4, 10)                                                                \
    F(U8, category, setCategory, 15, 0)                                                               \
    F(STR, remark, setRemark, 16, 150)                                                                \
    F(STR, shortText, setShortText, 167, 5)                                                           \
    F(U16, timeHHMM, setTimeHHMM, 173, 0)
#define NewsRecord_SETTER(T, g, s, o, n) QV_SET_##T(NewsRecordWriter, s, o, n)
#define NewsRecord_EXTRA_GETTERS
#define NewsRecord_EXTRA_SETTERS
QV_DECLARE_RECORD(NewsRecord, 175, 6099, QV_NEWS_FIELDS)

// ---------------------------------------------------------------- adviser (6102), 11 bytes
#define QV_ADVISER_FIELDS(F) F(STR, name, setName, 0, 10)
#define AdviserRecord_SETTER(T, g, s, o, n) QV_SET_##T(AdviserRecordWriter, s, o, n)
#define AdviserRecord_EXTRA_GETTERS
#define AdviserRecord_EXTRA_SETTERS
QV_DECLARE_RECORD(AdviserRecord, 11, 6101, QV_ADVISER_FIELDS)

// ---------------------------------------------------------------- system notice (6200), 261 bytes
#define QV_NOTICE_FIELDS(F)                                                                               \
    F(STR, text, setText, 2, 250)                                                                     \
    F(F64, publishDate, setPublishDate, 253, 0)
#define NoticeRecord_SETTER(T, g, s, o, n) QV_SET_##T(NoticeRecordWriter, s, o, n)
#define NoticeRecord_EXTRA_GETTERS
#define NoticeRecord_EXTRA_SETTERS
QV_DECLARE_RECORD(NoticeRecord, 261, 6199, QV_NOTICE_FIELDS)
