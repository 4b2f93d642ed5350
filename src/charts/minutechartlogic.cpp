#include "charts/minutechartlogic.h"

#include "charts/charttypes.h"

#include "protocol/records.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace {
constexpr int64_t MinutesPerDay = 1440;
// Day counts of 0100-01-01 and 9999-12-31.
constexpr double FirstDay = -657434.0;
constexpr double LastDay = 2958466.0;

int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

int64_t floorMod(int64_t a, int64_t b) { return a - floorDiv(a, b) * b; }

QDate baseDate() { return QDate(1899, 12, 30); }

std::optional<int64_t> dayOf(double dayCount)
{
    const std::optional<int64_t> k = minuteKey(dayCount);
    if (!k)
        return std::nullopt;
    return floorDiv(*k, MinutesPerDay);
}

// Minutes of the day of a time-of-day value (a fraction, or a full date-time).
std::optional<int64_t> minuteOfDay(double time)
{
    const std::optional<int64_t> k = minuteKey(time);
    if (!k)
        return std::nullopt;
    return floorMod(*k, MinutesPerDay);
}

QString integerText(double v) { return QString::number(std::llround(v)); }
} // namespace

std::optional<int64_t> minuteKey(double dayCount)
{
    if (!std::isfinite(dayCount) || dayCount < FirstDay || dayCount >= LastDay)
        return std::nullopt;
    // Rounded to the millisecond first, so a stored 09:00:00 that reads as 08:59:59.9999 stays 09:00.
    const int64_t ms = std::llround(dayCount * 86400000.0);
    return floorDiv(ms, 60000);
}

double dayCountOfMinuteKey(int64_t key) { return double(key) / double(MinutesPerDay); }

QString formatMinuteStamp(int64_t key)
{
    const QDate d = baseDate().addDays(floorDiv(key, MinutesPerDay));
    const int m = int(floorMod(key, MinutesPerDay));
    return QStringLiteral("%1 %2:%3")
        .arg(d.toString(QStringLiteral("yyyy/MM/dd")))
        .arg(m / 60, 2, 10, QLatin1Char('0'))
        .arg(m % 60, 2, 10, QLatin1Char('0'));
}

QString formatDateOfKey(int64_t key)
{
    return baseDate().addDays(floorDiv(key, MinutesPerDay)).toString(QStringLiteral("yyyy/MM/dd"));
}

std::optional<int64_t> parseDateStamp(const QString &text)
{
    const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("yyyy/MM/dd"));
    if (!d.isValid())
        return std::nullopt;
    return baseDate().daysTo(d) * MinutesPerDay;
}

std::optional<int64_t> parseMinuteStamp(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return std::nullopt;
    const std::optional<int64_t> day = parseDateStamp(parts[0]);
    const QTime t = QTime::fromString(parts[1], QStringLiteral("HH:mm"));
    if (!day || !t.isValid())
        return std::nullopt;
    return *day + t.hour() * 60 + t.minute();
}

std::optional<MinutePoint> minutePointFromQuote(const QuoteRecord &quote)
{
    const std::optional<int64_t> key = minuteKey(quote.tradeTime());
    if (!key)
        return std::nullopt;
    MinutePoint p;
    p.time = dayCountOfMinuteKey(*key);
    p.price = quote.last();
    p.volume = quote.tickVolume();
    return p;
}

PriceTrend trendOf(double price, double refPrice)
{
    if (price > refPrice)
        return PriceTrend::Up;
    if (price < refPrice)
        return PriceTrend::Down;
    return PriceTrend::Flat;
}

PriceTrend trendOfChangeText(const QString &changeText)
{
    if (changeText.contains(QStringLiteral("▲ ")))
        return PriceTrend::Up;
    if (changeText.contains(QStringLiteral("▼ ")))
        return PriceTrend::Down;
    return PriceTrend::Flat;
}

QString minuteTimeText(int64_t minuteKey)
{
    const int m = int(floorMod(minuteKey, MinutesPerDay));
    return QStringLiteral("%1:%2").arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
}

QString minutePriceText(double price)
{
    return fourDecimalText(price);
}

QString minuteChangeText(double price, double refPrice)
{
    const long long diff = std::llround(price - refPrice);
    if (diff > 0)
        return QStringLiteral("▲ ") + QString::number(diff);
    if (diff < 0)
        return QStringLiteral("▼ ") + QString::number(-diff);
    return QStringLiteral("0");
}

bool PriceScale::take(double price, double refPrice)
{
    // The first price sets both extremes (the start values would hide prices above 999999).
    const bool empty = highest < lowest;
    if (!empty && price > lowest && price < highest)
        return false;
    if (empty) {
        highest = lowest = price;
    } else {
        highest = std::max(highest, price);
        lowest = std::min(lowest, price);
    }
    if (price >= axisMin && price <= axisMax && !(axisMin == 0.0 && axisMax == 0.0))
        return false;
    double d = std::max(std::fabs(highest - refPrice), std::fabs(lowest - refPrice));
    // A session that has not moved off the close still needs an axis with some height.
    if (d < 1.0)
        d = 1.0;
    axisMin = refPrice - 2.5 * d;
    axisMax = refPrice + 2.5 * d;
    labels.clear();
    labels.push_back({refPrice, integerText(refPrice), PriceTrend::Flat});
    labels.push_back({refPrice + d, integerText(refPrice + d), PriceTrend::Up});
    labels.push_back({refPrice + d / 2, integerText(refPrice + d / 2), PriceTrend::Up});
    labels.push_back({refPrice - d, integerText(refPrice - d), PriceTrend::Down});
    labels.push_back({refPrice - d / 2, integerText(refPrice - d / 2), PriceTrend::Down});
    return true;
}

bool VolumeScale::take(double minuteVolume)
{
    const double u = std::max(0.0, minuteVolume);
    if (u <= maximum)
        return false;
    maximum = u;
    labels.clear();
    labels.push_back({0.0, QStringLiteral("0"), PriceTrend::Flat});
    labels.push_back({u / 2, integerText(u / 2), PriceTrend::Flat});
    labels.push_back({u, integerText(u), PriceTrend::Flat});
    return true;
}

std::vector<ScaleLabel> timeAxisLabels(double startDayCount, double endDayCount)
{
    std::vector<ScaleLabel> out;
    if (!(endDayCount >= startDayCount))
        return out;
    const double step = (endDayCount - startDayCount) / 4.0;
    for (int i = 0; i <= 4; ++i) {
        const double v = i == 4 ? endDayCount : startDayCount + step * i;
        const std::optional<int64_t> key = minuteKey(v);
        if (key)
            out.push_back({v, minuteTimeText(*key), PriceTrend::Flat});
    }
    return out;
}

std::optional<SessionWindow> chooseSessionWindow(const SessionWindowInput &in)
{
    const std::optional<int64_t> dataDay = dayOf(in.dataDate);
    const std::optional<int64_t> today = dayOf(in.serverDateTime);
    const std::optional<int64_t> tradeDay = in.hasQuote ? dayOf(in.tradeDate) : std::optional<int64_t>(0);
    if (!dataDay || !today || !tradeDay)
        return std::nullopt;

    int64_t startDay = 0;
    if (!in.hasQuote) {
        startDay = *today;
    } else {
        const int64_t g = *tradeDay - *dataDay;
        const bool tradeIsToday = *tradeDay == *today;
        if (g > 2 && !tradeIsToday && in.marketState == 0)
            startDay = *dataDay + 1;
        else if (g > 2 && in.marketState == 1)
            startDay = *dataDay;
        else if (*dataDay < *tradeDay && !tradeIsToday && in.marketState == 0)
            startDay = *dataDay;
        else
            startDay = *tradeDay;
    }

    struct Session
    {
        bool present = false;
        int64_t start = 0; // five minutes before the real start
        int64_t end = 0;
    };
    auto build = [&](double s, double e) {
        Session out;
        const std::optional<int64_t> sm = minuteOfDay(s);
        const std::optional<int64_t> em = minuteOfDay(e);
        out.present = s != 0.0 && e != 0.0 && sm && em;
        if (out.present) {
            const int64_t base = startDay * MinutesPerDay;
            out.start = base + floorMod(*sm - 5, MinutesPerDay);
            out.end = base + *em;
        }
        return out;
    };
    Session s1 = build(in.sessions.session1Start, in.sessions.session1End);
    Session s2 = build(in.sessions.session2Start, in.sessions.session2End);
    if (!s1.present && !s2.present)
        return std::nullopt;

    // A session across midnight: only the first one that crosses is moved.
    auto unfold = [&](Session &s) {
        if (startDay >= *today && startDay > *dataDay)
            s.start -= MinutesPerDay;
        else
            s.end += MinutesPerDay;
    };
    if (s1.present && s1.start > s1.end)
        unfold(s1);
    else if (s2.present && s2.start > s2.end)
        unfold(s2);

    int shown = s1.present ? 1 : 2;
    if (s1.present && s2.present) {
        const int64_t nowSec = std::llround(in.serverDateTime * 86400.0);
        const int64_t nowOfDay = floorMod(nowSec, 86400);
        const int64_t t1 = floorMod(s1.start, MinutesPerDay) * 60;
        const int64_t t2 = floorMod(s2.start, MinutesPerDay) * 60;
        const int later = t1 > t2 ? 1 : 2;
        const int64_t lStart = later == 1 ? t1 : t2;
        const int64_t eStart = later == 1 ? t2 : t1;
        shown = (nowOfDay >= lStart || nowOfDay < eStart) ? later : 3 - later;
    }
    const int weekday = baseDate().addDays(*today).dayOfWeek();
    if ((weekday == Qt::Saturday || weekday == Qt::Sunday) && in.marketState != 0)
        shown = s2.present ? 2 : 1;

    const Session &c = shown == 1 ? s1 : s2;
    SessionWindow w;
    w.shownSession = shown;
    w.startDate = formatDateOfKey(startDay * MinutesPerDay);
    w.startKey = c.start + 5;
    w.endKey = c.end;
    w.startTime = formatMinuteStamp(w.startKey);
    w.endTime = formatMinuteStamp(w.endKey);
    return w;
}
