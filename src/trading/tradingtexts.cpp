#include "trading/tradingtexts.h"

#include "protocol/recordtexts.h"

namespace TradingText {

// The tables live with the records so that every view shows the same words.
QString side(int s) { return RecordText::side(s); }
QString priceKind(int kind) { return RecordText::priceKind(kind); }
QString source(int src) { return RecordText::source(src); }
QString typeCode(int code) { return RecordText::typeCode(code); }
QString orderState(int state) { return RecordText::orderState(state); }
QString signedPoints(qint64 value) { return RecordText::signedPoints(value); }
QString timeOfDay(double dayCount) { return RecordText::timeOfDay(dayCount, QString()); }
QString dateTime(double dayCount) { return RecordText::dateTime(dayCount, QString()); }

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
