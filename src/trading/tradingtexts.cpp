#include "trading/tradingtexts.h"

#include "protocol/packet.h"

#include <QDateTime>

namespace TradingText {

QString side(int s)
{
    return s == 1 ? QStringLiteral("多") : QStringLiteral("空");
}

QString priceKind(int kind)
{
    switch (kind) {
    case 0: return QStringLiteral("市價");
    case 1: return QStringLiteral("限價");
    case 2: return QStringLiteral("批分價");
    case 3: return QStringLiteral("收盤價");
    default: return {};
    }
}

QString source(int src)
{
    switch (src) {
    case 0: return QStringLiteral("系統");
    case 1: return QStringLiteral("網路");
    case 2: return QStringLiteral("代客");
    case 3: return QStringLiteral("光速");
    case 4: return QStringLiteral("手機");
    default: return {};
    }
}

QString typeCode(int code)
{
    static const char16_t *const texts[] = {
        u"(新倉)",
        u"(轉新單)",
        u"(留倉單)",
        u"(一般平倉)",
        u"系統平倉(停損利)",
        u"系統平倉(收盤平倉)",
        u"系統強平(額度不足)",
        u"系統強平(超過留倉口數限制)",
        u"系統強平(超出開盤最大漲跌)",
        u"系統強平(已達強平條件)",
        u"系統強平(最後交易日)",
        u"系統刪單(已達禁新條件)",
        u"系統刪單(額度不足)",
        u"系統刪單(已達開盤最大漲跌)",
        u"在倉結算平倉(轉新單)",
        u"(收盤轉單)",
    };
    if (code < 0 || code > 15)
        return {};
    return QString::fromUtf16(texts[code]);
}

QString orderState(int state)
{
    switch (state) {
    case 0: return QStringLiteral("未成交");
    case 1: return QStringLiteral("已成交");
    case 2: return QStringLiteral("已刪單");
    default: return {};
    }
}

QString signedPoints(qint64 value)
{
    if (value >= 0)
        return QStringLiteral("▲") + QString::number(value);
    return QStringLiteral("▼") + QString::number(-value);
}

QString timeOfDay(double dayCount)
{
    if (!(dayCount > 0))
        return {};
    const QDateTime dt = FromDayCount(dayCount);
    return dt.isValid() ? dt.toString(QStringLiteral("HH:mm:ss")) : QString();
}

QString dateTime(double dayCount)
{
    if (!(dayCount > 0))
        return {};
    const QDateTime dt = FromDayCount(dayCount);
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) : QString();
}

QString orderStatus(const OrderStatusInput &in)
{
    if (in.cancelTime != 0 && in.state == 0 && in.completionTime == 0)
        return QStringLiteral("取消單處理中...");
    QString text = orderState(in.state);
    if (in.typeCode == None)
        return text;
    if (in.state != 2) {
        switch (in.typeCode) {
        case 0: text += typeCode(0); break;
        case 3: text += typeCode(3); break;
        case 1:
        case 2: text = typeCode(in.typeCode); break;
        default: break;
        }
    }
    if (in.source == 0 && in.typeCode >= 4 && in.typeCode <= 15)
        text = typeCode(in.typeCode);
    return text;
}

QString positionStatus(int state, int code, bool closePending)
{
    if (state != 1)
        return {};
    if (closePending)
        return QStringLiteral("平倉處理中...");
    return typeCode(code);
}

} // namespace TradingText
