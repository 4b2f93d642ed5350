#include "protocol/recordtexts.h"

#include "protocol/packet.h"

#include <QDateTime>

namespace RecordText {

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

QString orderState(int state)
{
    switch (state) {
    case 0: return QStringLiteral("未成交");
    case 1: return QStringLiteral("已成交");
    case 2: return QStringLiteral("已刪單");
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

QString topUpType(int type)
{
    switch (type) {
    case 0: return QStringLiteral("[信用額度] 儲值");
    case 1: return QStringLiteral("[可用額度] 儲值");
    default: return QStringLiteral("不明");
    }
}

QString signedPoints(qint64 value)
{
    if (value >= 0)
        return QStringLiteral("▲") + QString::number(value);
    return QStringLiteral("▼") + QString::number(-value);
}

QString timeOfDay(double dayCount, const QString &none)
{
    if (!(dayCount > 0))
        return none;
    const QDateTime dt = fromDayCount(dayCount);
    return dt.isValid() ? dt.toString(QStringLiteral("HH:mm:ss")) : none;
}

QString dateTime(double dayCount, const QString &none)
{
    if (!(dayCount > 0))
        return none;
    const QDateTime dt = fromDayCount(dayCount);
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) : none;
}

QString date(double dayCount)
{
    const QDateTime dt = fromDayCount(dayCount);
    return dt.isValid() ? dt.date().toString(QStringLiteral("yyyy/MM/dd")) : QString();
}

QString hhmm(int value)
{
    if (value < 0 || value > 9999)
        return {};
    const QString digits = QStringLiteral("%1").arg(value, 4, 10, QLatin1Char('0'));
    return digits.left(2) + QLatin1Char(':') + digits.mid(2);
}

QString ratio(double a, double b, double c)
{
    if (!(c > 0))
        return QStringLiteral("-");
    return QString::asprintf("%.2f", (a - b) / c * 100.0);
}

} // namespace RecordText
