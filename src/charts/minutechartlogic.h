#pragma once

// What the intraday minute chart computes, apart from its widgets: minute points from quotes,
// the price and volume axis scaling, the header texts and the session window on the time axis.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QuoteRecord;

// One point of the minute chart; time is a day count since 1899-12-30.
struct MinutePoint
{
    double time = 0.0;
    int32_t price = 0;
    int32_t volume = 0;
};

// Whole minutes since 1899-12-30 00:00 (seconds dropped). Nullopt for a time that is not a
// finite date between the years 100 and 9999.
std::optional<int64_t> minuteKey(double dayCount);
double dayCountOfMinuteKey(int64_t key);
// "yyyy/MM/dd HH:nn" and back; nullopt when the text is not such a stamp.
QString formatMinuteStamp(int64_t key);
std::optional<int64_t> parseMinuteStamp(const QString &text);
// "yyyy/MM/dd" of the day a minute key falls in.
QString formatDateOfKey(int64_t key);
std::optional<int64_t> parseDateStamp(const QString &text); // key of 00:00 that day

// The live point of a quote: the trade time cut to whole minutes, the last price and the tick volume.
std::optional<MinutePoint> minutePointFromQuote(const QuoteRecord &quote);

enum class PriceTrend { Up, Flat, Down };
PriceTrend trendOf(double price, double refPrice);
// The header colours price and change by the marks in the change text.
PriceTrend trendOfChangeText(const QString &changeText);

// Header texts of a plotted live point.
QString minuteTimeText(int64_t minuteKey);              // "HH:MM"
QString minutePriceText(double price);                  // at most four decimals
QString minuteChangeText(double price, double refPrice); // "▲ 12", "0", "▼ 5"

// One hand-placed axis label: value and what it shows.
struct ScaleLabel
{
    double value = 0.0;
    QString text;
    PriceTrend trend = PriceTrend::Flat;
};

// Price axis centred on the previous close. Extremes start at 0 and 999999; the axis starts empty.
struct PriceScale
{
    double highest = 0.0;
    double lowest = 999999.0;
    double axisMin = 0.0;
    double axisMax = 0.0;
    std::vector<ScaleLabel> labels;

    void reset() { *this = PriceScale(); }
    // Takes a plotted price; true when the axis was rescaled (range and labels replaced).
    bool take(double price, double refPrice);
};

// Volume axis from 0 to the largest minute volume seen.
struct VolumeScale
{
    double maximum = 0.0;
    std::vector<ScaleLabel> labels;

    void reset() { *this = VolumeScale(); }
    // True when the maximum grew (range and labels replaced).
    bool take(double minuteVolume);
    double axisMax() const { return maximum; }
};

// The five "HH:MM" labels of the time axis: start, quarter, half, three quarters, end.
// Empty when end lies before start.
std::vector<ScaleLabel> timeAxisLabels(double startDayCount, double endDayCount);

// Times of day of a session table record (fractions of a day; 0 = absent).
struct SessionTimes
{
    double session1Start = 0.0;
    double session1End = 0.0;
    double session2Start = 0.0;
    double session2End = 0.0;
};

struct SessionWindowInput
{
    SessionTimes sessions;
    double dataDate = 0.0;     // date of the minute reply's data
    bool hasQuote = false;     // the product has a quote record
    double tradeDate = 0.0;    // its trading date
    uint8_t marketState = 0;   // 0 open, 1 closed, 2 closed with reset
    double serverDateTime = 0.0;
};

struct SessionWindow
{
    QString startDate; // "yyyy/MM/dd"
    QString startTime; // "yyyy/MM/dd HH:nn", the real session start
    QString endTime;
    int64_t startKey = 0;
    int64_t endKey = 0;
    int shownSession = 1; // 1 or 2
};

// Chooses the session the time axis shows. Nullopt when the record has no complete session
// or a date is unusable.
std::optional<SessionWindow> chooseSessionWindow(const SessionWindowInput &in);
