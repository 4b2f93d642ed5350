#pragma once

#include <QColor>
#include <QString>

#include <utility>
#include <vector>

// One point of a series. Line and bar series use y; candles use open/high/low with y as the close.
// A colour with alpha 0 means "the series colour".
struct ChartPoint
{
    double x = 0.0;
    double y = 0.0;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    QRgb color = 0;
    bool isNull = false;
};

enum class AxisId { Left, Right, Top, Bottom };

// Series data, held apart from the painter. Points are expected in ascending x, which lets the
// painter find the visible window by binary search.
class ChartSeries
{
public:
    enum class Kind { Line, Bar, Candle };

    struct CandleColors
    {
        QColor upBody, upOutline, flatBody, flatOutline, downBody, downOutline;
    };

    ChartSeries(Kind kind, QString name) : m_kind(kind), m_name(std::move(name)) {}

    Kind kind() const { return m_kind; }
    const QString &name() const { return m_name; }

    QColor color() const { return m_color; }
    void setColor(const QColor &c) { m_color = c; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool v) { m_visible = v; }
    AxisId verticalAxis() const { return m_axis; }
    void setVerticalAxis(AxisId a) { m_axis = a; }
    int lineWidth() const { return m_lineWidth; }
    void setLineWidth(int w) { m_lineWidth = w < 1 ? 1 : w; }
    // Bar and candle width in pixels; 0 fits the slot.
    int barWidth() const { return m_barWidth; }
    void setBarWidth(int w) { m_barWidth = w < 0 ? 0 : w; }
    // Width as a share of the slot when barWidth() is 0.
    double barWidthPercent() const { return m_barPercent; }
    void setBarWidthPercent(double p) { m_barPercent = p; }
    double barOrigin() const { return m_barOrigin; }
    void setBarOrigin(double v) { m_barOrigin = v; }
    const CandleColors &candleColors() const { return m_candle; }
    void setCandleColors(const CandleColors &c) { m_candle = c; }

    void reserve(int n) { m_points.reserve(size_t(n < 0 ? 0 : n)); }
    int add(double x, double y, QRgb color = 0);
    int addNull(double x);
    int addCandle(double x, double open, double high, double low, double close);
    void deleteLast()
    {
        if (!m_points.empty())
            m_points.pop_back();
    }
    // Keeps the storage, so refilling allocates nothing.
    void clear()
    {
        m_points.clear();
        m_sorted = true;
        m_pointColors = false;
    }

    int count() const { return int(m_points.size()); }
    const ChartPoint &point(int i) const { return m_points[size_t(i)]; }
    ChartPoint &point(int i) { return m_points[size_t(i)]; }
    bool hasPointColors() const { return m_pointColors; }

    // Index range [first, last) of the points with x in [x0, x1].
    std::pair<int, int> indexRange(double x0, double x1) const;
    // Index of the point nearest to x, or -1 when empty.
    int nearestIndex(double x) const;

private:
    int push(const ChartPoint &p);

    Kind m_kind;
    QString m_name;
    QColor m_color = Qt::yellow;
    bool m_visible = true;
    AxisId m_axis = AxisId::Right;
    int m_lineWidth = 1;
    int m_barWidth = 0;
    double m_barPercent = 0.7;
    double m_barOrigin = 0.0;
    CandleColors m_candle;
    std::vector<ChartPoint> m_points;
    bool m_sorted = true;
    bool m_pointColors = false;
};
