#pragma once

#include "ui/colourscheme.h"

#include <QString>

#include <cstdint>

// One candlestick as the chart panes read it; time is a day count since 1899-12-30.
struct KBar
{
    double time = 0.0;
    int32_t open = 0;
    int32_t high = 0;
    int32_t low = 0;
    int32_t close = 0;
    int32_t volume = 0;
};

// Bar period, in the order of the period selector.
enum class BarPeriod {
    OneMinute,
    FiveMinutes,
    TenMinutes,
    FifteenMinutes,
    ThirtyMinutes,
    SixtyMinutes,
    Day,
    Week,
    Month,
};
inline constexpr int BarPeriodCount = 9;

// Pane kind, in the order the settings file and dialog use.
enum class PaneKind {
    None,
    Candles,
    Volume,
    KD,
    MACD,
    RSI,
    BIAS,
    WMS,
    DMI,
};
inline constexpr int PaneKindCount = 9;


// A value label: rounded to 1/10000, at most four decimals, no trailing zeros ("-0" shows "0").
QString fourDecimalText(double v);

QString barPeriodName(BarPeriod type);
QString paneKindName(PaneKind type);
// Display name back to the kind; an unknown name gives PaneKind::None.
PaneKind paneKindFromName(const QString &name);

// Calendar fields of a day count, without building a QDateTime (used on every relabel).
struct DayCountFields
{
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
};
DayCountFields splitDayCount(double days);
