#include "messages.h"
#include "commandwords.h"

#include "big5codec.h"

#include <cmath>

// ---------------------------------------------------------------- trading channel requests

QByteArray buildTradingLogin(const QString &account, const QString &password)
{
    PacketBuilder b(Msg::TradingLogin, 110);
    b.base64(8, account);
    b.base64(59, password);
    return b.take();
}

QByteArray buildChangePassword(const QString &account, QByteArrayView sessionToken, const QString &currentPassword,
                               const QString &newPassword)
{
    PacketBuilder b(Msg::ChangePassword, 212);
    b.base64(8, account);
    b.strBytes(59, 50, sessionToken);
    b.base64(110, currentPassword);
    b.base64(161, newPassword);
    return b.take();
}

ChangePasswordRequest decodeChangePassword(QByteArrayView packet)
{
    const PacketView v(packet);
    ChangePasswordRequest r;
    r.account = decodeBase64Field(v.strBytes(8, 50));
    r.sessionToken = v.strBytes(59, 50).toByteArray();
    r.currentPassword = decodeBase64Field(v.strBytes(110, 50));
    r.newPassword = decodeBase64Field(v.strBytes(161, 50));
    return r;
}

QByteArray buildOrder(const OrderRequest &o)
{
    PacketBuilder b(Msg::Order, 90);
    b.str(8, 20, o.account);
    b.u8(29, o.priceKind);
    b.str(30, 10, o.productId);
    b.str(41, 20, o.productName);
    b.i8(62, o.side);
    b.i32(63, o.limitPrice);
    b.i32(67, o.stopProfit);
    b.i32(71, o.stopLoss);
    b.i16(75, o.quantity);
    b.f64(77, o.tradingDate);
    b.i32(85, o.positionKey);
    b.u8(89, o.source);
    return b.take();
}

OrderRequest decodeOrder(QByteArrayView packet)
{
    const PacketView v(packet);
    OrderRequest o;
    v.slice(0, 90);
    o.account = v.str(8, 20);
    o.priceKind = v.u8(29);
    o.productId = v.str(30, 10);
    o.productName = v.str(41, 20);
    o.side = v.i8(62);
    o.limitPrice = v.i32(63);
    o.stopProfit = v.i32(67);
    o.stopLoss = v.i32(71);
    o.quantity = v.i16(75);
    o.tradingDate = v.f64(77);
    o.positionKey = v.i32(85);
    o.source = v.u8(89);
    return o;
}

QByteArray buildCloseAll(const CloseAllRequest &r)
{
    PacketBuilder b(Msg::CloseAll, 75);
    b.str(8, 20, r.account);
    b.u8(29, r.priceKind);
    b.str(30, 10, r.productId);
    b.str(41, 20, r.productName);
    b.i32(62, r.limitPrice);
    b.f64(66, r.tradingDate);
    b.u8(74, r.source);
    return b.take();
}

CloseAllRequest decodeCloseAll(QByteArrayView packet)
{
    const PacketView v(packet);
    v.slice(0, 75);
    CloseAllRequest r;
    r.account = v.str(8, 20);
    r.priceKind = v.u8(29);
    r.productId = v.str(30, 10);
    r.productName = v.str(41, 20);
    r.limitPrice = v.i32(62);
    r.tradingDate = v.f64(66);
    r.source = v.u8(74);
    return r;
}

QByteArray buildStopPoints(int32_t positionKey, int32_t stopLoss, int32_t stopProfit)
{
    PacketBuilder b(Msg::StopPoints, 20);
    b.i32(8, positionKey);
    b.i32(12, stopLoss);
    b.i32(16, stopProfit);
    return b.take();
}

StopPointsRequest decodeStopPoints(QByteArrayView packet)
{
    const PacketView v(packet);
    return {v.i32(8), v.i32(12), v.i32(16)};
}

QByteArray buildDeleteOrder(int32_t positionKey, uint8_t priceKind, const QString &productName, int8_t side)
{
    PacketBuilder b(Msg::DeleteOrder, 35);
    b.i32(8, positionKey);
    b.u8(12, priceKind);
    b.str(13, 20, productName);
    b.i8(34, side);
    return b.take();
}

DeleteOrderRequest decodeDeleteOrder(QByteArrayView packet)
{
    const PacketView v(packet);
    DeleteOrderRequest r;
    r.positionKey = v.i32(8);
    r.priceKind = v.u8(12);
    r.productName = v.str(13, 20);
    r.side = v.i8(34);
    return r;
}

QByteArray buildChangeOrder(const ChangeOrderRequest &r)
{
    PacketBuilder b(Msg::ChangeOrder, 59);
    b.i32(8, r.positionKey);
    b.str(12, 10, r.productId);
    b.str(23, 20, r.productName);
    b.i8(44, r.side);
    b.u8(45, r.priceKind);
    b.i32(46, r.limitPrice);
    b.i16(50, r.quantity);
    b.u8(52, r.newPriceKind);
    b.i32(53, r.newLimitPrice);
    b.i16(57, r.newQuantity);
    return b.take();
}

ChangeOrderRequest decodeChangeOrder(QByteArrayView packet)
{
    const PacketView v(packet);
    v.slice(0, 59);
    ChangeOrderRequest r;
    r.positionKey = v.i32(8);
    r.productId = v.str(12, 10);
    r.productName = v.str(23, 20);
    r.side = v.i8(44);
    r.priceKind = v.u8(45);
    r.limitPrice = v.i32(46);
    r.quantity = v.i16(50);
    r.newPriceKind = v.u8(52);
    r.newLimitPrice = v.i32(53);
    r.newQuantity = v.i16(57);
    return r;
}

QByteArray buildSetCloseAtClose(const QString &classCode, uint8_t flag)
{
    PacketBuilder b(Msg::SetCloseAtClose, 20);
    b.str(8, 10, classCode);
    b.u8(19, flag);
    return b.take();
}

CloseAtCloseRequest decodeSetCloseAtClose(QByteArrayView packet)
{
    const PacketView v(packet);
    CloseAtCloseRequest r;
    r.classCode = v.str(8, 10);
    r.flag = v.u8(19);
    return r;
}

QString adviserListText(const QStringList &names)
{
    QString text;
    for (const QString &n : names)
        text += n + QLatin1Char(',');
    return trimField(text);
}

QByteArray buildSaveAdvisers(const QStringList &names)
{
    // A name cut in half would be saved as a name nobody chose.
    constexpr int Room = 250;
    QStringList kept;
    QByteArray text;
    for (const QString &n : names) {
        kept << n;
        const QByteArray longer = Big5::encode(adviserListText(kept));
        if (longer.size() > Room) {
            kept.removeLast();
            break;
        }
        text = longer;
    }
    PacketBuilder b(Msg::UserAdvisers, 259);
    b.strBytes(8, Room, text);
    return b.take();
}

QString decodeSaveAdvisers(QByteArrayView packet)
{
    return PacketView(packet).str(8, 250);
}

namespace {

QByteArray dateRange(uint16_t code, QLatin1String word, double start, double end)
{
    PacketBuilder b(code, 45);
    b.str(8, 20, word);
    b.f64(29, start);
    b.f64(37, end);
    return b.take();
}

} // namespace

QByteArray buildTopUpQuery(double startDate, double endDate)
{
    return dateRange(Msg::TopUpQuery, CommandWord::TopUps, startDate, endDate);
}

QByteArray buildSettlementQuery(double startDate, double endDate)
{
    return dateRange(Msg::SettlementQuery, CommandWord::SettlementHistory, startDate, endDate);
}

QByteArray buildOperationLogQuery(double startDate, double endDate)
{
    return dateRange(Msg::OperationLogQuery, CommandWord::OperationLog, startDate, endDate);
}

QByteArray buildSettlementDetailQuery(double settlementDate)
{
    PacketBuilder b(Msg::SettlementDetailQuery, 37);
    b.str(8, 20, CommandWord::SettlementDetails);
    b.f64(29, settlementDate);
    return b.take();
}

DateRangeQuery decodeDateRangeQuery(QByteArrayView packet)
{
    const PacketView v(packet);
    DateRangeQuery q;
    q.word = v.str(8, 20);
    q.startDate = v.f64(29);
    q.endDate = v.code() == Msg::SettlementDetailQuery ? q.startDate : v.f64(37);
    return q;
}

// ---------------------------------------------------------------- quote channel requests

QByteArray buildQuoteLogin(const QString &account, QByteArrayView sessionToken)
{
    PacketBuilder b(Msg::QuoteLogin, 110);
    b.base64(8, account);
    b.strBytes(59, 50, sessionToken);
    return b.take();
}

double timeOfDayFraction(int hours, int minutes)
{
    return (hours * 60 + minutes) / 1440.0;
}

QByteArray buildHistoryTickQuery(const QString &productId, double date, double timeOfDay)
{
    PacketBuilder b(Msg::HistoryTickQuery, 56);
    b.str(8, 20, CommandWord::TickHistory);
    b.str(29, 10, productId);
    b.f64(40, date);
    b.f64(48, timeOfDay);
    return b.take();
}

QByteArray buildMinuteQuery(const QString &productId, double tradingDate)
{
    PacketBuilder b(Msg::MinuteQuery, 48);
    b.str(8, 20, CommandWord::MinuteData);
    b.str(29, 10, productId);
    b.f64(40, tradingDate);
    return b.take();
}

KChartPeriod kChartPeriodOf(int timeTypeIndex)
{
    static const KChartPeriod table[] = {{0, 1}, {0, 5}, {0, 10}, {0, 15}, {0, 30}, {0, 60}, {1, 0}, {2, 0}, {3, 0}};
    if (timeTypeIndex < 0 || timeTypeIndex >= int(std::size(table)))
        return {1, 0};
    return table[timeTypeIndex];
}

QByteArray buildKChartQuery(const QString &productId, KChartPeriod period)
{
    PacketBuilder b(Msg::KChartQuery, 45);
    b.str(8, 20, CommandWord::KBars);
    b.str(29, 10, productId);
    b.u8(40, period.kind);
    b.i32(41, period.kind == 0 ? period.minutes : 0);
    return b.take();
}

ProductQuery decodeProductQuery(QByteArrayView packet)
{
    const PacketView v(packet);
    ProductQuery q;
    q.word = v.str(8, 20);
    q.productId = v.str(29, 10);
    switch (v.code()) {
    case Msg::HistoryTickQuery:
        q.date = v.f64(40);
        q.timeOfDay = v.f64(48);
        break;
    case Msg::MinuteQuery:
        q.date = v.f64(40);
        break;
    case Msg::KChartQuery:
        q.period.kind = v.u8(40);
        q.period.minutes = v.i32(41);
        break;
    default:
        throw PacketError("not a product query");
    }
    return q;
}

LoginRequest decodeLogin(QByteArrayView packet)
{
    const PacketView v(packet);
    LoginRequest r;
    r.account = decodeBase64Field(v.strBytes(8, 50));
    if (v.code() == Msg::TradingLogin)
        r.password = decodeBase64Field(v.strBytes(59, 50));
    else
        r.sessionToken = v.strBytes(59, 50).toByteArray();
    return r;
}

// ---------------------------------------------------------------- single messages received

MemberRecord decodeMemberRecord(QByteArrayView packet)
{
    const PacketView v(packet);
    v.slice(0, MemberRecordPacketSize);
    MemberRecord m;
    m.name = v.str(8, 30);
    m.status = v.u8(39);
    m.maxOpenLots = v.u16(40);
    m.totalLotLimit = v.u16(42);
    m.commentaryFlag = v.u8(44);
    m.adviserQuota = v.u8(45);
    m.accountState = v.u8(46);
    m.defaultQuota = v.i32(47);
    m.balanceCorrection = v.i32(51);
    m.settlementPending = v.u8(56);
    return m;
}

ProfitSummary decodeProfitSummary(QByteArrayView packet)
{
    const PacketView v(packet);
    ProfitSummary p;
    p.field8 = v.i32(8);
    p.yesterdayBalance1 = v.i32(12);
    p.field16 = v.i32(16);
    p.yesterdayBalance2 = v.i32(20);
    p.todayDeduction = v.i32(24);
    return p;
}

ResultMessage decodeResult(QByteArrayView packet)
{
    const PacketView v(packet);
    ResultMessage r;
    const int at = v.code() == Msg::OrderResult ? 8 : 12;
    r.code = v.i32(at);
    // The text may be missing or cut by the end of the packet.
    if (v.has(at + 4, 1))
        r.text = v.text(at + 4);
    return r;
}

CloseAtCloseReply decodeCloseAtCloseReply(QByteArrayView packet)
{
    const PacketView v(packet);
    CloseAtCloseReply r;
    r.classCode = v.str(8, 10);
    r.code = v.i32(19);
    if (v.has(23, 1))
        r.text = v.text(23);
    return r;
}

TextCommand decodeTextCommand(QByteArrayView packet)
{
    const PacketView v(packet);
    TextCommand t;
    t.word = v.strBytes(8, 20);
    if (v.has(29, 1))
        t.argument = v.strBytes(29, 50);
    return t;
}
