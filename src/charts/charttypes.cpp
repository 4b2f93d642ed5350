#include "charts/charttypes.h"

#include <cmath>
#include <cstdlib>

QString fourDecimalText(double v)
{
    const double r = std::round(v * 10000.0) / 10000.0;
    QString s = QString::number(r, 'f', 4);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

QString barPeriodName(BarPeriod type)
{
    switch (type) {
    case BarPeriod::OneMinute: return QStringLiteral("1分");
    case BarPeriod::FiveMinutes: return QStringLiteral("5分");
    case BarPeriod::TenMinutes: return QStringLiteral("10分");
    case BarPeriod::FifteenMinutes: return QStringLiteral("15分");
    case BarPeriod::ThirtyMinutes: return QStringLiteral("30分");
    case BarPeriod::SixtyMinutes: return QStringLiteral("60分");
    case BarPeriod::Day: return QStringLiteral("日線");
    case BarPeriod::Week: return QStringLiteral("週線");
    case BarPeriod::Month: return QStringLiteral("月線");
    }
    return {};
}

QString paneKindName(PaneKind type)
{
    switch (type) {
    case PaneKind::None: return {};
    case PaneKind::Candles: return QStringLiteral("K線");
    case PaneKind::Volume: return QStringLiteral("成交量");
    case PaneKind::KD: return QStringLiteral("KD");
    case PaneKind::MACD: return QStringLiteral("MACD");
    case PaneKind::RSI: return QStringLiteral("RSI");
    case PaneKind::BIAS: return QStringLiteral("乖離率");
    case PaneKind::WMS: return QStringLiteral("威廉指標");
    case PaneKind::DMI: return QStringLiteral("DMI");
    }
    return {};
}

PaneKind paneKindFromName(const QString &name)
{
    if (name.isEmpty())
        return PaneKind::None;
    for (int k = int(PaneKind::Candles); k < PaneKindCount; ++k) {
        if (paneKindName(PaneKind(k)) == name)
            return PaneKind(k);
    }
    return PaneKind::None;
}

namespace {
// Civil date from days since 1970-01-01 (proleptic Gregorian).
void civilFromDays(long long z, int &y, int &m, int &d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2 ? 1 : 0));
}
} // namespace

DayCountFields splitDayCount(double days)
{
    DayCountFields f;
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return f;
    // Negative counts keep the time of day as a positive fraction away from zero.
    double whole = std::trunc(days);
    long long secs = std::llround(std::fabs(days - whole) * 86400.0);
    if (secs >= 86400) {
        secs -= 86400;
        whole += days >= 0 ? 1 : -1;
    }
    // 1899-12-30 is 25569 days before 1970-01-01.
    civilFromDays(static_cast<long long>(whole) - 25569, f.year, f.month, f.day);
    f.hour = int(secs / 3600);
    f.minute = int(secs / 60 % 60);
    f.second = int(secs % 60);
    return f;
}
