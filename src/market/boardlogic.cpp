#include "market/boardlogic.h"

#include <cmath>

const std::array<QString, BoardColumnCount> &boardHeaders()
{
    static const std::array<QString, BoardColumnCount> h{
        QString(),         QString(),         QStringLiteral("收平"), QStringLiteral("買進"),
        QStringLiteral("賣出"), QStringLiteral("成交"), QStringLiteral("漲跌"), QStringLiteral("漲幅%"),
        QStringLiteral("單量"), QStringLiteral("總量"), QStringLiteral("昨收價"), QStringLiteral("結算價"),
        QStringLiteral("開盤"), QStringLiteral("最高"), QStringLiteral("最低"), QStringLiteral("狀態")};
    return h;
}

Qt::Alignment boardHeaderAlignment(int col)
{
    if (col == ColName || col == ColPosition || col == ColCloseAtClose || col == ColStatus)
        return Qt::AlignCenter;
    return Qt::AlignRight | Qt::AlignVCenter;
}

Qt::Alignment boardCellAlignment(int col)
{
    switch (col) {
    case ColName:
    case ColCloseAtClose:
        return Qt::AlignLeft | Qt::AlignVCenter;
    case ColPosition:
    case ColStatus:
        return Qt::AlignCenter;
    default:
        return Qt::AlignRight | Qt::AlignVCenter;
    }
}

QString formatBoardValue(int32_t v) { return v == 0 ? QStringLiteral("-") : QString::number(v); }

QString formatChange(int32_t last, int32_t reference)
{
    if (last == 0 || reference == 0)
        return QStringLiteral("-");
    return QString::number(int64_t(last) - int64_t(reference));
}

QString formatChangePercent(int32_t last, int32_t reference, int32_t open)
{
    if (last == 0 || reference == 0 || open <= 0)
        return QStringLiteral("-");
    const double pct = double(int64_t(last) - int64_t(reference)) / double(open) * 100.0;
    return QString::asprintf("%.2f", pct);
}

std::array<QString, BoardColumnCount> boardQuoteTexts(const QuoteValues &q)
{
    std::array<QString, BoardColumnCount> t;
    t[ColBid] = formatBoardValue(q.bid);
    t[ColAsk] = formatBoardValue(q.ask);
    t[ColLast] = formatBoardValue(q.last);
    t[ColChange] = formatChange(q.last, q.reference);
    t[ColChangePercent] = formatChangePercent(q.last, q.reference, q.open);
    t[ColTickVolume] = formatBoardValue(q.tickVolume);
    t[ColTotalVolume] = formatBoardValue(q.totalVolume);
    t[ColReference] = formatBoardValue(q.reference);
    t[ColSettlement] = formatBoardValue(q.settlement);
    t[ColOpen] = formatBoardValue(q.open);
    t[ColHigh] = formatBoardValue(q.high);
    t[ColLow] = formatBoardValue(q.low);
    return t;
}

QString boardStatusText(bool tradable, uint8_t marketState, bool inBreak, bool noNewPosition)
{
    if (!tradable)
        return QStringLiteral("暫停交易");
    QString s;
    switch (marketState) {
    case 0:
        s = inBreak ? QStringLiteral("休息中") : QStringLiteral("開盤中");
        break;
    case 1:
    case 2:
        s = QStringLiteral("收盤");
        break;
    default:
        s = QStringLiteral("-");
        break;
    }
    if (noNewPosition)
        s += QStringLiteral(" (禁新)");
    return s;
}

bool isInactiveStatus(QStringView status)
{
    return status.contains(u"收盤") || status.contains(u"休息中") || status.contains(u"暫停交易");
}

bool cellInteger(QStringView text, int64_t *value)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (ok && value)
        *value = v;
    return ok;
}

QColor boardCellColour(int col, QStringView cellText, QStringView lastText, QStringView referenceText,
                       ColourScheme scheme)
{
    const BoardColours &c = boardColoursFor(scheme);
    const auto against = [&](QStringView text) -> QColor {
        int64_t v = 0, r = 0;
        if (!cellInteger(text, &v) || !cellInteger(referenceText, &r))
            return {};
        return v > r ? c.up : (v < r ? c.down : c.unchanged);
    };
    switch (col) {
    case ColName:
    case ColCloseAtClose:
    case ColReference:
    case ColSettlement:
        return c.name;
    case ColPosition:
        return c.positionText;
    case ColBid:
    case ColAsk:
    case ColLast:
    case ColOpen:
    case ColHigh:
    case ColLow:
        return against(cellText);
    case ColChange: {
        int64_t v = 0;
        if (!cellInteger(cellText, &v))
            return {};
        return v > 0 ? c.up : (v < 0 ? c.down : c.unchanged);
    }
    case ColChangePercent:
    case ColTickVolume:
    case ColTotalVolume:
        return against(lastText);
    case ColStatus:
        return isInactiveStatus(cellText) ? c.statusInactive : c.name;
    default:
        return {};
    }
}

int timeOfDaySeconds(double dayCount)
{
    const double frac = std::fabs(dayCount - std::trunc(dayCount));
    const long long ms = std::llround(frac * 86400000.0);
    return int((ms / 1000) % 86400);
}

int breakTest(double tradeTime, double s1, double e1, double s2, double e2)
{
    if (!(s1 > 0) || !(e1 > 0) || !(s2 > 0) || !(e2 > 0))
        return 255;
    const int t = timeOfDaySeconds(tradeTime + 4.0 / 86400.0);
    const int S1 = timeOfDaySeconds(s1), E1 = timeOfDaySeconds(e1);
    const int S2 = timeOfDaySeconds(s2), E2 = timeOfDaySeconds(e2);
    // A period that crosses midnight holds the times after its start or before its end. The
    // product rests when the time lies in neither period (for periods within one day this is
    // exactly: not in [s1, e1], and before s2 or after e2).
    const auto inside = [t](int s, int e) { return s <= e ? (s <= t && t <= e) : (t >= s || t <= e); };
    return (inside(S1, E1) || inside(S2, E2)) ? 0 : 1;
}

int boardPointSize(int setting)
{
    switch (setting) {
    case 1: return 10;
    case 2: return 11;
    case 3: return 12;
    case 4: return 14;
    default: return 0;
    }
}

QString shortProductName(const QString &name)
{
    const QString t = name.trimmed();
    const int sp = t.indexOf(QLatin1Char(' '));
    return (sp < 0 ? t : t.left(sp)).trimmed();
}

int fullBoardHeight(int rowCount, int rowHeight, int headerHeight)
{
    if (rowCount <= 0)
        return 200;
    return rowCount * rowHeight + headerHeight + 6;
}
