#pragma once

#include "charts/chartseries.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QStaticText>
#include <QLineF>
#include <QPointF>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class QPainter;

// A hand-placed axis label; tag lets an owner find and replace its own labels.
struct AxisLabel
{
    double value = 0.0;
    QString text;
    QColor textColor = Qt::white;
    QColor boxColor = Qt::black;
    bool transparent = true;
    int fontSize = 8;
    int tag = 0;
};

struct ChartAxis
{
    bool visible = true;
    bool labelsVisible = true;
    bool gridVisible = false;
    bool ticksVisible = true;
    // Automatic labels (when no custom label exists) format the value as a date-time day count.
    bool dateTime = false;
    QColor color = QColor(0x80, 0x80, 0x80);
    QColor gridColor = QColor(0x80, 0x80, 0x80);
    Qt::PenStyle gridStyle = Qt::DotLine;
    double minimum = 0.0;
    double maximum = 1.0;
    int labelFontSize = 8;
    // Room kept for the labels (width on vertical axes); widened to fit the widest label.
    int labelAreaSize = 20;
    // Set by the owner of stacked charts so that every chart keeps the same room (0: none).
    int sharedLabelWidth = 0;
    // Part of the plot height a vertical axis spans, top to bottom, in percent.
    double startPercent = 0.0;
    double endPercent = 100.0;
    // Pixels kept free at the low and high end of a horizontal axis.
    int minimumOffset = 0;
    int maximumOffset = 0;
    // When set, automatic labels are drawn without custom labels; otherwise only custom ones.
    bool automaticLabels = false;
    std::vector<AxisLabel> labels;

    void setRange(double mn, double mx)
    {
        minimum = mn;
        maximum = mx;
    }
    void addLabel(const AxisLabel &l) { labels.push_back(l); }
    void removeLabels(int tag);
    int labelCount(int tag) const;
};

// A text block placed at a fixed pixel position (subtitle, title, annotations).
struct ChartText
{
    QStringList lines;
    QColor color = Qt::white;
    int fontSize = 9;
    QPoint position{5, 2};
    bool visible = true;
    // Opaque box behind the text, used by annotations.
    bool transparent = true;
    QColor boxColor = Qt::black;
};

// Vertical cursor snapping to the points of one series.
struct ChartCursor
{
    bool active = false;
    bool followMouse = true;
    int snapSeries = 0;
    bool hasPosition = false;
    double xValue = 0.0;
    double yValue = 0.0;
    QColor pen = Qt::white;
};

// Horizontal line at a value of a vertical axis.
struct ChartColorLine
{
    bool active = false;
    AxisId axis = AxisId::Right;
    double value = 0.0;
    QColor pen = Qt::white;
};

// Free-hand lines drawn with the mouse, kept in axis values so they follow rescaling.
struct ChartDrawLines
{
    bool enabled = false;
    AxisId axis = AxisId::Right;
    QColor pen = Qt::white;
    std::vector<QLineF> lines;
    // Subtracted from the lines' x values when drawing: an owner can keep lines in its own x
    // (bar numbers) while the axis shows another (slots of a window).
    double xShift = 0.0;
};

// The QPainter chart component: series, four axes with hand-set ranges and custom labels, titles,
// gradient background, a snapping cursor, a horizontal line tool, free-hand lines, annotations and
// optional mouse zoom. Painting walks only the points inside the bottom axis range and reuses its
// buffers, so a repaint allocates nothing for the series data. The gradient and grid are kept in an
// image while everything they are drawn from stays the same, and label texts keep their layout.
class ChartCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit ChartCanvas(QWidget *parent = nullptr);
    ~ChartCanvas() override;

    // Series
    ChartSeries *addSeries(ChartSeries::Kind kind, const QString &name);
    void removeAllSeries();
    int seriesCount() const { return int(m_series.size()); }
    ChartSeries *series(int i) { return m_series[size_t(i)].get(); }
    const ChartSeries *series(int i) const { return m_series[size_t(i)].get(); }
    void clearAllSeries();

    ChartAxis &axis(AxisId id) { return m_axes[size_t(id)]; }
    const ChartAxis &axis(AxisId id) const { return m_axes[size_t(id)]; }

    ChartText &subtitle() { return m_subtitle; }
    ChartText &title() { return m_title; }
    const ChartText &subtitle() const { return m_subtitle; }
    const ChartText &title() const { return m_title; }
    std::vector<ChartText> &annotations() { return m_annotations; }

    void setGradient(const QColor &start, const QColor &end);
    QColor gradientStart() const { return m_gradStart; }
    QColor gradientEnd() const { return m_gradEnd; }

    ChartCursor &cursor() { return m_cursor; }
    const ChartCursor &cursor() const { return m_cursor; }
    // Moves the cursor without reporting a move (used when another view drives it).
    void moveCursorTo(double xValue);

    ChartColorLine &colorLine() { return m_colorLine; }
    const ChartColorLine &colorLine() const { return m_colorLine; }

    ChartDrawLines &drawLines() { return m_drawLines; }
    const ChartDrawLines &drawLines() const { return m_drawLines; }
    void clearDrawnLines();

    // Drag left-to-right to zoom into a rectangle, right-to-left to undo.
    void setZoomEnabled(bool on);
    bool zoomEnabled() const { return m_zoomEnabled; }
    bool isZoomed() const { return m_zoom.active; }
    void resetZoom();

    // Paints the whole chart into rect of any paint device (widget, QImage).
    void paintChart(QPainter &p, const QRect &rect);
    void renderTo(QImage &image);

    // Plot rectangle for a chart of the given size, and value/pixel mapping inside it.
    QRect plotRect(const QRect &rect) const;
    // The room a vertical axis's labels need, without any shared width.
    int naturalLabelWidth(AxisId id) const;
    double xToPixel(double x, const QRect &plot) const;
    double pixelToX(double px, const QRect &plot) const;
    double yToPixel(AxisId axis, double v, const QRect &plot) const;
    double pixelToY(AxisId axis, double py, const QRect &plot) const;

signals:
    // Raised when the user moves the cursor (not by moveCursorTo).
    void cursorChanged(int x, int y, double xValue, double yValue);
    void zoomChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Runs after the cursor took a new position from the mouse and before cursorChanged.
    virtual void cursorMovedByUser(int x, int y, double xValue, double yValue);
    // A free-hand line was finished (in axis values); the owner may rewrite it in lines.back().
    virtual void lineDrawn() {}

private:
    struct Range
    {
        double min, max;
    };
    // Value-to-pixel mapping of one axis for a plot, worked out once per paint pass.
    struct AxisMap
    {
        double origin, min, span, length;
        bool down; // vertical axes grow upwards
        double operator()(double v) const
        {
            return down ? origin - (v - min) / span * length : origin + (v - min) / span * length;
        }
    };
    Range effectiveRange(AxisId id) const;
    AxisMap xMap(const QRect &plot) const;
    AxisMap yMap(AxisId id, const QRect &plot) const;
    int verticalLabelWidth(const ChartAxis &a, bool withShared) const;
    void paintSeries(QPainter &p, const ChartSeries &s, const QRect &plot);
    void paintCandles(QPainter &p, const ChartSeries &s, const QRect &plot, int first, int last);
    void paintBars(QPainter &p, const ChartSeries &s, const QRect &plot, int first, int last);
    void paintLine(QPainter &p, const ChartSeries &s, const QRect &plot, int first, int last);
    // Gradient and grid: the same for most repaints, so kept in an image while its inputs hold.
    void paintBackground(QPainter &p, const QRect &rect, const QRect &plot);
    void paintGradient(QPainter &p, const QRect &rect) const;
    // Pixel rows (vertical axes) and columns (bottom axis) of the grid lines of one axis.
    void gridLines(AxisId id, const QRect &plot, std::vector<int> &out) const;
    void paintGrid(QPainter &p, const QRect &plot, QPoint shift);
    void paintAxisLabels(QPainter &p, const QRect &plot, const QRect &rect);
    void paintText(QPainter &p, const ChartText &t);
    double slotPixels(const QRect &plot) const;
    // A bar's width: the series' own, or its share of a slot (at least one pixel).
    int barPixels(const ChartSeries &s, const QRect &plot) const;
    void updateCursorFromMouse(const QPoint &pos);
    const QFont &fontOfSize(int pointSize) const;
    int fontHeight(int pointSize) const;
    // Laid-out text, kept between paints: axis labels and titles repeat from frame to frame.
    struct TextEntry
    {
        QStaticText text;
        int advance = 0;
    };
    const TextEntry &textEntry(int pointSize, const QString &text) const;
    void drawTextIn(QPainter &p, const QRect &r, Qt::Alignment align, int pointSize, const QString &text) const;

    std::vector<std::unique_ptr<ChartSeries>> m_series;
    std::array<ChartAxis, 4> m_axes;
    ChartText m_subtitle;
    ChartText m_title;
    std::vector<ChartText> m_annotations;
    QColor m_gradStart = Qt::black;
    QColor m_gradEnd = QColor(0x33, 0x33, 0x33);
    ChartCursor m_cursor;
    ChartColorLine m_colorLine;
    ChartDrawLines m_drawLines;

    bool m_zoomEnabled = false;
    struct Zoom
    {
        bool active = false;
        Range ranges[4];
    } m_zoom;

    enum class Drag { None, DrawLine, Zoom };
    Drag m_drag = Drag::None;
    QPoint m_dragStart;
    QPoint m_dragNow;
    QLineF m_pendingLine;

    // Paint buffers, reused between paints.
    // Candles: outlines and wicks, then bodies, per colour class; bars per colour.
    std::vector<QRect> m_outlineBuf[3];
    std::vector<QRect> m_bodyBuf[3];
    std::vector<std::pair<QRgb, std::vector<QRect>>> m_barBuf;
    std::vector<QPointF> m_polyBuf;
    mutable std::array<std::unique_ptr<QFont>, 40> m_fonts;
    mutable std::array<int, 40> m_fontHeights{};
    mutable QHash<std::pair<int, QString>, TextEntry> m_texts;
    // Everything the cached background depends on; the image is redrawn when it differs.
    std::vector<int> m_backgroundKey;
    std::vector<int> m_backgroundKeyNow;
    std::vector<int> m_gridBuf;
    QImage m_background;
};
