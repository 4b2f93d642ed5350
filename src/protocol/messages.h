#pragma once

// Messages the client sends (trading and quote channel) and decoders of the single-record
// messages it receives. Every builder returns the whole fixed-length packet with its checksum;
// send it with sendPacket(connection, packet).

#include "packet.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>

// Message codes, both channels.
namespace Msg {
enum : uint16_t {
    TradingLogin = 1001,
    QuoteLogin = 1002,
    QuoteServerList = 1004,
    MemberData = 1006,
    ClosedPositions = 1008,
    OrderPushed = 1009,
    Orders = 1010,
    ChangePassword = 1011,
    OpenPositions = 1014,
    ProfitSummary = 1066,
    Order = 1100,
    OrderResult = 1102,
    CloseAll = 1103,
    StopPoints = 1110,
    StopPointsResult = 1111,
    DeleteOrder = 1116,
    DeleteOrderResult = 1117,
    ChangeOrder = 1118,
    ChangeOrderResult = 1119,
    TopUps = 1189,
    OrderEvent = 2001,
    SettlementState = 2002,
    AccountChanged = 2003,
    SettlementHistory = 2201,
    HistoryOrders = 2202,
    HistoryTrades = 2203,
    OperationLog = 2211,
    ProductMaster = 5001,
    ClassParams = 5006,
    SetCloseAtClose = 5008,
    CloseAtCloseResult = 5009,
    SessionTable = 5021,
    Quote = 6001,
    QuoteSnapshot = 6002,
    HistoryTicks = 6004,
    MinuteData = 6007,
    KBars = 6009,
    NewsItem = 6099,
    NewsHistory = 6100,
    Advisers = 6102,
    UserAdvisers = 6103,
    Notices = 6200,
    ServerDateTime = 9000,
    TextCommand = 9001,
    HistoryTickQuery = 9002,
    MinuteQuery = 9003,
    KChartQuery = 9004,
    TopUpQuery = 9006,
    SettlementQuery = 9007,
    SettlementDetailQuery = 9008,
    OperationLogQuery = 9009,
};
} // namespace Msg

// Price kinds of orders.
enum PriceKind : uint8_t { PriceMarket = 0, PriceLimit = 1, PricePerMinute = 2, PriceClosing = 3 };
// Sources of orders sent by the client.
enum OrderSource : uint8_t { SourceGeneralBar = 1, SourceSpeedBar = 3 };

// ---------------------------------------------------------------- trading channel requests

// 1001, 110 bytes: Base64 of the trimmed account and password.
QByteArray buildTradingLogin(const QString &account, const QString &password);

// 1011, 212 bytes. The token goes as received (raw bytes), not encoded.
QByteArray buildChangePassword(const QString &account, QByteArrayView sessionToken, const QString &currentPassword,
                               const QString &newPassword);
struct ChangePasswordRequest
{
    QString account;
    QByteArray sessionToken;
    QString currentPassword;
    QString newPassword;
};
ChangePasswordRequest decodeChangePassword(QByteArrayView packet);

// 1100 payload, 82 bytes at offset 8.
struct OrderRequest
{
    QString account;
    uint8_t priceKind = PriceMarket;
    QString productId;
    QString productName;
    int8_t side = 1;      // 1 long, -1 short
    int32_t limitPrice = 0;
    int32_t stopProfit = 0;
    int32_t stopLoss = 0;
    int16_t quantity = 0;
    double tradingDate = 0;
    int32_t positionKey = -1; // -1 opens a position
    uint8_t source = SourceGeneralBar;
};
QByteArray buildOrder(const OrderRequest &order); // 90 bytes
OrderRequest decodeOrder(QByteArrayView packet);  // throws PacketError when short

// 1103, 75 bytes: close every position of one product.
struct CloseAllRequest
{
    QString account;
    uint8_t priceKind = PriceMarket;
    QString productId;
    QString productName;
    int32_t limitPrice = 0;
    double tradingDate = 0;
    uint8_t source = SourceGeneralBar;
};
QByteArray buildCloseAll(const CloseAllRequest &request);
CloseAllRequest decodeCloseAll(QByteArrayView packet);

// 1110, 20 bytes.
QByteArray buildStopPoints(int32_t positionKey, int32_t stopLoss, int32_t stopProfit);
struct StopPointsRequest
{
    int32_t positionKey = 0;
    int32_t stopLoss = 0;
    int32_t stopProfit = 0;
};
StopPointsRequest decodeStopPoints(QByteArrayView packet);

// 1116, 35 bytes.
QByteArray buildDeleteOrder(int32_t positionKey, uint8_t priceKind, const QString &productName, int8_t side);
struct DeleteOrderRequest
{
    int32_t positionKey = 0;
    uint8_t priceKind = 0;
    QString productName;
    int8_t side = 1;
};
DeleteOrderRequest decodeDeleteOrder(QByteArrayView packet);

// 1118, 59 bytes.
struct ChangeOrderRequest
{
    int32_t positionKey = 0;
    QString productId;
    QString productName;
    int8_t side = 1;
    uint8_t priceKind = PriceLimit;
    int32_t limitPrice = 0;
    int16_t quantity = 0;
    uint8_t newPriceKind = PriceLimit; // 0 market, 1 limit
    int32_t newLimitPrice = 0;         // 0 when changed to market
    int16_t newQuantity = 0;
};
QByteArray buildChangeOrder(const ChangeOrderRequest &request);
ChangeOrderRequest decodeChangeOrder(QByteArrayView packet);

// 5008, 20 bytes.
QByteArray buildSetCloseAtClose(const QString &classCode, uint8_t flag);
struct CloseAtCloseRequest
{
    QString classCode;
    uint8_t flag = 0;
};
CloseAtCloseRequest decodeSetCloseAtClose(QByteArrayView packet);

// 6103 sent, 259 bytes: each name followed by ",", the whole text trimmed; the names that do not
// fit in 250 bytes are left out whole, from the first one that does not fit.
QByteArray buildSaveAdvisers(const QStringList &names);
QString adviserListText(const QStringList &names);
QString decodeSaveAdvisers(QByteArrayView packet);

// 9006 (top-ups), 9007 (settlement history), 9009 (operation log), 45 bytes.
QByteArray buildTopUpQuery(double startDate, double endDate);
QByteArray buildSettlementQuery(double startDate, double endDate);
QByteArray buildOperationLogQuery(double startDate, double endDate);
// 9008, 37 bytes.
QByteArray buildSettlementDetailQuery(double settlementDate);

// Date range of 9006/9007/9009, or the date of 9008 (in both fields).
struct DateRangeQuery
{
    QString word;
    double startDate = 0;
    double endDate = 0;
};
DateRangeQuery decodeDateRangeQuery(QByteArrayView packet);

// ---------------------------------------------------------------- quote channel requests

// 1002, 110 bytes.
QByteArray buildQuoteLogin(const QString &account, QByteArrayView sessionToken);
// 9002, 56 bytes. timeOfDay is a fraction of a day built from hours and minutes.
QByteArray buildHistoryTickQuery(const QString &productId, double date, double timeOfDay);
double timeOfDayFraction(int hours, int minutes);
// 9003, 48 bytes.
QByteArray buildMinuteQuery(const QString &productId, double tradingDate);

// 9004, 45 bytes. Bar kind 0 minutes, 1 day, 2 week, 3 month; minutes only for kind 0.
struct KChartPeriod
{
    uint8_t kind = 0;
    int32_t minutes = 0;
};
// Period fields of a chart period given by its position in the period list
// (1, 5, 10, 15, 30, 60 minutes, day, week, month: 0..8). Out of range gives day.
KChartPeriod kChartPeriodOf(int timeTypeIndex);
QByteArray buildKChartQuery(const QString &productId, KChartPeriod period);

struct ProductQuery
{
    QString word;
    QString productId;
    double date = 0;      // 9002 date, 9003 trading date
    double timeOfDay = 0; // 9002 only
    KChartPeriod period;  // 9004 only
};
ProductQuery decodeProductQuery(QByteArrayView packet);

// Login messages 1001/1002 as the server reads them.
struct LoginRequest
{
    QString account;       // decoded from Base64
    QString password;      // 1001: decoded from Base64
    QByteArray sessionToken; // 1002: raw
};
LoginRequest decodeLogin(QByteArrayView packet);

// ---------------------------------------------------------------- single messages received

// 1006 member record, read from the packet.
struct MemberRecord
{
    QString name;
    uint8_t status = 1;          // 255 disabled, 0 frozen, 1 normal; >= 128 locks the order buttons
    uint16_t maxOpenLots = 0;    // 0 = per product
    uint16_t totalLotLimit = 0;  // 0 = per product
    uint8_t commentaryFlag = 0;  // nonzero grants the TV commentary
    uint8_t adviserQuota = 0;
    uint8_t accountState = 0;    // 255 or 3..8: disabled
    int32_t defaultQuota = 0;
    int32_t balanceCorrection = 0;
    uint8_t settlementPending = 0;
};
inline constexpr int MemberRecordPacketSize = 58;
MemberRecord decodeMemberRecord(QByteArrayView packet); // throws PacketError when short

// 1066 profit summary.
struct ProfitSummary
{
    int32_t field8 = 0;   // not used
    int32_t yesterdayBalance1 = 0;
    int32_t field16 = 0;  // not used
    int32_t yesterdayBalance2 = 0;
    int32_t todayDeduction = 0;
};
inline constexpr int ProfitSummaryPacketSize = 28;
ProfitSummary decodeProfitSummary(QByteArrayView packet);

// 1102: code at 8, text at 12. 1111/1117/1119: code at 12, text at 16.
struct ResultMessage
{
    int32_t code = 0;
    QString text;
};
ResultMessage decodeResult(QByteArrayView packet);

// 5009: class code, code, text.
struct CloseAtCloseReply
{
    QString classCode;
    int32_t code = 0;
    QString text;
};
CloseAtCloseReply decodeCloseAtCloseReply(QByteArrayView packet);

// 9001: word and argument as raw bytes; views into the packet, valid while it lives.
struct TextCommand
{
    QByteArrayView word;
    QByteArrayView argument;
};
TextCommand decodeTextCommand(QByteArrayView packet);
