#include "charts/chartcanvas.h"

#include "charts/charttypes.h"

#include <QFontMetrics>
#include <QImage>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

void ChartAxis::removeLabels(int tag)
{
    labels.erase(std::remove_if(labels.begin(), labels.end(), [tag](const AxisLabel &l) { return l.tag == tag; }),
                 labels.end());
}

int ChartAxis::labelCount(int tag) const
{
    return int(std::count_if(labels.begin(), labels.end(), [tag](const AxisLabel &l) { return l.tag == tag; }));
}

namespace {
constexpr int kMargin = 4;

bool isVertical(AxisId id) { return id == AxisId::Left || id == AxisId::Right; }

// A usable span even when an owner sets an empty or inverted-to-nothing range.
void safeSpan(double &mn, double &mx)
{
    if (!std::isfinite(mn) || !std::isfinite(mx)) {
        mn = 0.0;
        mx = 1.0;
    }
    if (mx == mn) {
        const double pad = mn == 0.0 ? 1.0 : std::fabs(mn) * 0.01;
        mn -= pad;
        mx += pad;
    }
}

double niceStep(double span, int wanted)
{
    const double raw = span / std::max(1, wanted);
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / mag;
    const double nice = f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10;
    return nice * mag;
}

QString autoLabel(const ChartAxis &a, double v, double span)
{
    if (a.dateTime) {
        const DayCountFields f = splitDayCount(v);
        if (span < 2.0)
            return QStringLiteral("%1:%2").arg(f.hour, 2, 10, QLatin1Char('0')).arg(f.minute, 2, 10, QLatin1Char('0'));
        return QStringLiteral("%1/%2").arg(f.month, 2, 10, QLatin1Char('0')).arg(f.day, 2, 10, QLatin1Char('0'));
    }
    return QString::number(v, 'g', 10);
}
} // namespace

ChartCanvas::ChartCanvas(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    ChartAxis &top = axis(AxisId::Top);
    top.labelsVisible = false;
    top.labelAreaSize = 0;
    ChartAxis &left = axis(AxisId::Left);
    left.labelsVisible = false;
    left.labelAreaSize = 0;
    m_title.position = QPoint(5, 18);
}

ChartCanvas::~ChartCanvas() = default;

ChartSeries *ChartCanvas::addSeries(ChartSeries::Kind kind, const QString &name)
{
    m_series.push_back(std::make_unique<ChartSeries>(kind, name));
    update();
    return m_series.back().get();
}

void ChartCanvas::removeAllSeries()
{
    m_series.clear();
    update();
}

void ChartCanvas::clearAllSeries()
{
    for (auto &s : m_series)
        s->clear();
    update();
}

void ChartCanvas::setGradient(const QColor &start, const QColor &end)
{
    m_gradStart = start;
    m_gradEnd = end;
    update();
}

void ChartCanvas::moveCursorTo(double xValue)
{
    m_cursor.xValue = xValue;
    m_cursor.hasPosition = true;
    update();
}

void ChartCanvas::clearDrawnLines()
{
    m_drawLines.lines.clear();
    update();
}

void ChartCanvas::setZoomEnabled(bool on)
{
    m_zoomEnabled = on;
    if (!on)
        resetZoom();
}

void ChartCanvas::resetZoom()
{
    if (!m_zoom.active)
        return;
    m_zoom.active = false;
    update();
    emit zoomChanged();
}

ChartCanvas::Range ChartCanvas::effectiveRange(AxisId id) const
{
    Range r = m_zoom.active ? m_zoom.ranges[size_t(id)] : Range{axis(id).minimum, axis(id).maximum};
    safeSpan(r.min, r.max);
    return r;
}

const QFont &ChartCanvas::fontOfSize(int pointSize) const
{
    const size_t i = size_t(std::clamp(pointSize, 1, int(m_fonts.size()) - 1));
    if (!m_fonts[i]) {
        m_fonts[i] = std::make_unique<QFont>(font());
        m_fonts[i]->setPointSize(int(i));
    }
    return *m_fonts[i];
}

int ChartCanvas::naturalLabelWidth(AxisId id) const { return verticalLabelWidth(axis(id), false); }

int ChartCanvas::verticalLabelWidth(const ChartAxis &a, bool withShared) const
{
    if (!a.visible || !a.labelsVisible)
        return 0;
    int w = withShared ? std::max(a.labelAreaSize, a.sharedLabelWidth) : a.labelAreaSize;
    for (const AxisLabel &l : a.labels) {
        const QFontMetrics fm(fontOfSize(l.fontSize));
        w = std::max(w, fm.horizontalAdvance(l.text) + 6);
    }
    if (a.labels.empty() && a.automaticLabels) {
        const QFontMetrics fm(fontOfSize(a.labelFontSize));
        w = std::max(w, fm.horizontalAdvance(QStringLiteral("0000000")) + 6);
    }
    return w;
}

QRect ChartCanvas::plotRect(const QRect &rect) const
{
    const ChartAxis &bottom = axis(AxisId::Bottom);
    const ChartAxis &topAxis = axis(AxisId::Top);
    const int left = kMargin + verticalLabelWidth(axis(AxisId::Left), true);
    const int right = kMargin + verticalLabelWidth(axis(AxisId::Right), true);
    int topM = kMargin;
    int bottomM = kMargin;
    if (bottom.visible && bottom.labelsVisible)
        bottomM += QFontMetrics(fontOfSize(bottom.labelFontSize)).height() + 2;
    if (topAxis.visible && topAxis.labelsVisible)
        topM += QFontMetrics(fontOfSize(topAxis.labelFontSize)).height() + 2;
    QRect r = rect.adjusted(left, topM, -right, -bottomM);
    if (r.width() < 1)
        r.setWidth(1);
    if (r.height() < 1)
        r.setHeight(1);
    return r;
}

double ChartCanvas::xToPixel(double x, const QRect &plot) const
{
    const ChartAxis &a = axis(AxisId::Bottom);
    const Range r = effectiveRange(AxisId::Bottom);
    const double x0 = plot.left() + a.minimumOffset;
    const double w = std::max(1.0, double(plot.width() - a.minimumOffset - a.maximumOffset));
    return x0 + (x - r.min) / (r.max - r.min) * w;
}

double ChartCanvas::pixelToX(double px, const QRect &plot) const
{
    const ChartAxis &a = axis(AxisId::Bottom);
    const Range r = effectiveRange(AxisId::Bottom);
    const double x0 = plot.left() + a.minimumOffset;
    const double w = std::max(1.0, double(plot.width() - a.minimumOffset - a.maximumOffset));
    return r.min + (px - x0) / w * (r.max - r.min);
}

double ChartCanvas::yToPixel(AxisId id, double v, const QRect &plot) const
{
    const ChartAxis &a = axis(id);
    const Range r = effectiveRange(id);
    const double top = plot.top() + plot.height() * a.startPercent / 100.0;
    const double bottom = plot.top() + plot.height() * a.endPercent / 100.0;
    return bottom - (v - r.min) / (r.max - r.min) * (bottom - top);
}

double ChartCanvas::pixelToY(AxisId id, double py, const QRect &plot) const
{
    const ChartAxis &a = axis(id);
    const Range r = effectiveRange(id);
    const double top = plot.top() + plot.height() * a.startPercent / 100.0;
    const double bottom = plot.top() + plot.height() * a.endPercent / 100.0;
    const double h = std::max(1.0, bottom - top);
    return r.min + (bottom - py) / h * (r.max - r.min);
}

double ChartCanvas::slotPixels(const QRect &plot) const
{
    return std::fabs(xToPixel(1.0, plot) - xToPixel(0.0, plot));
}

void ChartCanvas::renderTo(QImage &image)
{
    QPainter p(&image);
    paintChart(p, image.rect());
}

void ChartCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintChart(p, rect());
}

void ChartCanvas::paintChart(QPainter &p, const QRect &rect)
{
    p.save();
    QLinearGradient grad(rect.topLeft(), rect.bottomLeft());
    grad.setColorAt(0, m_gradStart);
    grad.setColorAt(1, m_gradEnd);
    p.fillRect(rect, grad);

    const QRect plot = plotRect(rect);
    paintGrid(p, plot);

    p.save();
    p.setClipRect(plot.adjusted(0, 0, 1, 1));
    for (const auto &s : m_series) {
        if (s->isVisible() && s->count() > 0)
            paintSeries(p, *s, plot);
    }

    p.setRenderHint(QPainter::Antialiasing, false);
    if (m_colorLine.active) {
        const double y = std::round(yToPixel(m_colorLine.axis, m_colorLine.value, plot)) + 0.5;
        p.setPen(QPen(m_colorLine.pen, 1));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    if (!m_drawLines.lines.empty() || m_drag == Drag::DrawLine) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(m_drawLines.pen, 1));
        auto toPx = [&](const QPointF &v, double shift) {
            return QPointF(xToPixel(v.x() - shift, plot), yToPixel(m_drawLines.axis, v.y(), plot));
        };
        for (const QLineF &l : m_drawLines.lines)
            p.drawLine(toPx(l.p1(), m_drawLines.xShift), toPx(l.p2(), m_drawLines.xShift));
        if (m_drag == Drag::DrawLine)
            p.drawLine(toPx(m_pendingLine.p1(), 0.0), toPx(m_pendingLine.p2(), 0.0));
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    if (m_cursor.active && m_cursor.hasPosition) {
        const double x = std::round(xToPixel(m_cursor.xValue, plot)) + 0.5;
        p.setPen(QPen(m_cursor.pen, 1));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    if (m_drag == Drag::Zoom) {
        p.setPen(QPen(Qt::white, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(m_dragStart, m_dragNow).normalized());
    }
    p.restore();

    // Axis lines
    p.setRenderHint(QPainter::Antialiasing, false);
    if (axis(AxisId::Bottom).visible) {
        p.setPen(axis(AxisId::Bottom).color);
        p.drawLine(plot.bottomLeft(), plot.bottomRight());
    }
    if (axis(AxisId::Top).visible) {
        p.setPen(axis(AxisId::Top).color);
        p.drawLine(plot.topLeft(), plot.topRight());
    }
    if (axis(AxisId::Left).visible) {
        p.setPen(axis(AxisId::Left).color);
        p.drawLine(plot.topLeft(), plot.bottomLeft());
    }
    if (axis(AxisId::Right).visible) {
        p.setPen(axis(AxisId::Right).color);
        p.drawLine(plot.topRight(), plot.bottomRight());
    }
    paintAxisLabels(p, plot, rect);

    // Text positions are relative to the chart's own corner.
    p.translate(rect.topLeft());
    paintText(p, m_subtitle);
    paintText(p, m_title);
    for (const ChartText &t : m_annotations)
        paintText(p, t);
    p.restore();
}

void ChartCanvas::paintGrid(QPainter &p, const QRect &plot)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    for (AxisId id : {AxisId::Left, AxisId::Right, AxisId::Bottom}) {
        const ChartAxis &a = axis(id);
        if (!a.visible || !a.gridVisible)
            continue;
        p.setPen(QPen(a.gridColor, 1, a.gridStyle));
        auto line = [&](double v) {
            if (isVertical(id)) {
                const double y = std::round(yToPixel(id, v, plot)) + 0.5;
                if (y >= plot.top() && y <= plot.bottom() + 1)
                    p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            } else {
                const double x = std::round(xToPixel(v, plot)) + 0.5;
                if (x >= plot.left() && x <= plot.right() + 1)
                    p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
            }
        };
        if (!a.labels.empty()) {
            for (const AxisLabel &l : a.labels)
                line(l.value);
        } else if (a.automaticLabels) {
            const Range r = effectiveRange(id);
            const double step = niceStep(r.max - r.min, 5);
            // Bounded: a step lost in rounding must not stall the paint.
            int n = 0;
            for (double v = std::ceil(r.min / step) * step; v <= r.max && n < 200; v += step, ++n)
                line(v);
        }
    }
}

void ChartCanvas::paintSeries(QPainter &p, const ChartSeries &s, const QRect &plot)
{
    const Range r = effectiveRange(AxisId::Bottom);
    // Half a slot either side so partly visible bars are drawn too.
    const auto [first, last] = s.indexRange(r.min - 1.0, r.max + 1.0);
    if (first >= last)
        return;
    switch (s.kind()) {
    case ChartSeries::Kind::Candle: paintCandles(p, s, plot, first, last); break;
    case ChartSeries::Kind::Bar: paintBars(p, s, plot, first, last); break;
    case ChartSeries::Kind::Line: paintLine(p, s, plot, first, last); break;
    }
}

int ChartCanvas::barPixels(const ChartSeries &s, const QRect &plot) const
{
    const int w = s.barWidth();
    return w > 0 ? w : std::max(1, int(slotPixels(plot) * s.barWidthPercent()));
}

void ChartCanvas::paintCandles(QPainter &p, const ChartSeries &s, const QRect &plot, int first, int last)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    const AxisId ax = s.verticalAxis();
    const int w = barPixels(s, plot);
    const int half = w / 2;
    for (int c = 0; c < 3; ++c) {
        m_rectBuf[c].clear();
        m_lineBuf[c].clear();
        m_fillBuf[c].clear();
    }
    for (int i = first; i < last; ++i) {
        const ChartPoint &pt = s.point(i);
        if (pt.isNull)
            continue;
        // 0 up, 1 flat, 2 down
        const int cls = pt.y > pt.open ? 0 : (pt.y == pt.open ? 1 : 2);
        const double cx = std::round(xToPixel(pt.x, plot));
        const double yo = std::round(yToPixel(ax, pt.open, plot));
        const double yc = std::round(yToPixel(ax, pt.y, plot));
        const double yh = std::round(yToPixel(ax, pt.high, plot));
        const double yl = std::round(yToPixel(ax, pt.low, plot));
        const double top = std::min(yo, yc);
        const double bot = std::max(yo, yc);
        const double xl = cx + 0.5;
        if (yh < top)
            m_lineBuf[cls].emplace_back(xl, yh, xl, top);
        if (yl > bot)
            m_lineBuf[cls].emplace_back(xl, bot, xl, yl);
        if (bot - top < 1) {
            m_lineBuf[cls].emplace_back(cx - half, top + 0.5, cx - half + w, top + 0.5);
        } else if (w == 1) {
            m_lineBuf[cls].emplace_back(xl, top, xl, bot);
        } else if (w == 2) {
            // Too narrow for an outline: a filled body.
            m_fillBuf[cls].emplace_back(cx - half, top, w, bot - top + 1);
        } else {
            m_rectBuf[cls].emplace_back(cx - half + 0.5, top + 0.5, w - 1, bot - top);
        }
    }
    const ChartSeries::CandleColors &cc = s.candleColors();
    const QColor bodies[3] = {cc.upBody, cc.flatBody, cc.downBody};
    const QColor outlines[3] = {cc.upOutline, cc.flatOutline, cc.downOutline};
    for (int c = 0; c < 3; ++c) {
        p.setPen(QPen(outlines[c], 1));
        if (!m_lineBuf[c].empty())
            p.drawLines(m_lineBuf[c].data(), int(m_lineBuf[c].size()));
        if (!m_rectBuf[c].empty()) {
            p.setBrush(bodies[c]);
            p.drawRects(m_rectBuf[c].data(), int(m_rectBuf[c].size()));
        }
        if (!m_fillBuf[c].empty()) {
            p.setPen(Qt::NoPen);
            p.setBrush(bodies[c]);
            p.drawRects(m_fillBuf[c].data(), int(m_fillBuf[c].size()));
        }
    }
    p.setBrush(Qt::NoBrush);
}

void ChartCanvas::paintBars(QPainter &p, const ChartSeries &s, const QRect &plot, int first, int last)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    const AxisId ax = s.verticalAxis();
    const int w = barPixels(s, plot);
    const int half = w / 2;
    const double y0 = std::round(yToPixel(ax, s.barOrigin(), plot));
    const QColor base = s.color();
    for (int i = first; i < last; ++i) {
        const ChartPoint &pt = s.point(i);
        if (pt.isNull)
            continue;
        const double cx = std::round(xToPixel(pt.x, plot));
        const double y = std::round(yToPixel(ax, pt.y, plot));
        const double top = std::min(y, y0);
        const double h = std::max(1.0, std::fabs(y - y0));
        const QRectF r(cx - half, top, w, h);
        if (qAlpha(pt.color) != 0)
            p.fillRect(r, QColor::fromRgba(pt.color));
        else
            p.fillRect(r, base);
    }
}

void ChartCanvas::paintLine(QPainter &p, const ChartSeries &s, const QRect &plot, int first, int last)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    const AxisId ax = s.verticalAxis();
    QPen pen(s.color(), s.lineWidth());
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    if (s.hasPointColors()) {
        // A segment takes the colour of the point it ends at.
        QPointF prev;
        bool havePrev = false;
        for (int i = first; i < last; ++i) {
            const ChartPoint &pt = s.point(i);
            if (pt.isNull) {
                havePrev = false;
                continue;
            }
            const QPointF cur(xToPixel(pt.x, plot), yToPixel(ax, pt.y, plot));
            if (havePrev) {
                pen.setColor(qAlpha(pt.color) != 0 ? QColor::fromRgba(pt.color) : s.color());
                p.setPen(pen);
                p.drawLine(prev, cur);
            }
            prev = cur;
            havePrev = true;
        }
        return;
    }
    auto flush = [&] {
        if (m_polyBuf.size() >= 2)
            p.drawPolyline(m_polyBuf.data(), int(m_polyBuf.size()));
        m_polyBuf.clear();
    };
    m_polyBuf.clear();
    for (int i = first; i < last; ++i) {
        const ChartPoint &pt = s.point(i);
        if (pt.isNull) {
            flush();
            continue;
        }
        m_polyBuf.emplace_back(xToPixel(pt.x, plot), yToPixel(ax, pt.y, plot));
    }
    flush();
}

void ChartCanvas::paintAxisLabels(QPainter &p, const QRect &plot, const QRect &rect)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    int lastRight = INT_MIN;
    auto drawLabel = [&](AxisId id, double v, const QString &text, const QColor &fg, const QColor &box,
                         bool transparent, int size) {
        const QFont &f = fontOfSize(size);
        p.setFont(f);
        const QFontMetrics fm(f);
        const int tw = fm.horizontalAdvance(text);
        const int th = fm.height();
        QRect r;
        if (isVertical(id)) {
            const double y = yToPixel(id, v, plot);
            if (y < plot.top() - 1 || y > plot.bottom() + 1)
                return;
            const int x = id == AxisId::Right ? plot.right() + 2 : plot.left() - 2 - tw - 2;
            r = QRect(x, int(std::round(y)) - th / 2, tw + 3, th);
            r.moveTop(std::clamp(r.top(), rect.top(), rect.bottom() - th));
        } else {
            const double x = xToPixel(v, plot);
            if (x < plot.left() - 1 || x > plot.right() + 1)
                return;
            const int y = id == AxisId::Bottom ? plot.bottom() + 2 : plot.top() - 2 - th;
            r = QRect(int(std::round(x)) - tw / 2 - 1, y, tw + 3, th);
            r.moveLeft(std::clamp(r.left(), rect.left(), std::max(rect.left(), rect.right() - r.width())));
        }
        // Time labels that would overlap the previous one are left out, as a crowded axis is unreadable.
        if (!isVertical(id)) {
            if (lastRight != INT_MIN && r.left() <= lastRight + 2)
                return;
            lastRight = r.right();
        }
        if (!transparent)
            p.fillRect(r, box);
        p.setPen(fg);
        p.drawText(r, Qt::AlignCenter, text);
    };
    for (AxisId id : {AxisId::Left, AxisId::Right, AxisId::Bottom, AxisId::Top}) {
        const ChartAxis &a = axis(id);
        if (!a.visible || !a.labelsVisible)
            continue;
        lastRight = INT_MIN;
        if (!a.labels.empty()) {
            for (const AxisLabel &l : a.labels)
                drawLabel(id, l.value, l.text, l.textColor, l.boxColor, l.transparent, l.fontSize);
        } else if (a.automaticLabels) {
            const Range r = effectiveRange(id);
            const double span = r.max - r.min;
            const double step = niceStep(span, isVertical(id) ? 5 : 8);
            int n = 0;
            for (double v = std::ceil(r.min / step) * step; v <= r.max && n < 200; v += step, ++n)
                drawLabel(id, v, autoLabel(a, v, span), a.color, Qt::black, true, a.labelFontSize);
        }
    }
}

void ChartCanvas::paintText(QPainter &p, const ChartText &t)
{
    if (!t.visible || t.lines.isEmpty())
        return;
    const QFont &f = fontOfSize(t.fontSize);
    p.setFont(f);
    const QFontMetrics fm(f);
    int y = t.position.y();
    for (const QString &line : t.lines) {
        const QRect r(t.position.x(), y, fm.horizontalAdvance(line) + 2, fm.height());
        if (!t.transparent)
            p.fillRect(r.adjusted(-2, 0, 2, 0), t.boxColor);
        p.setPen(t.color);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, line);
        y += fm.height();
    }
}

void ChartCanvas::cursorMovedByUser(int, int, double, double) {}

void ChartCanvas::updateCursorFromMouse(const QPoint &pos)
{
    if (!m_cursor.active || !m_cursor.followMouse)
        return;
    const QRect plot = plotRect(rect());
    double xv = pixelToX(pos.x(), plot);
    AxisId yAxis = AxisId::Right;
    if (m_cursor.snapSeries >= 0 && m_cursor.snapSeries < seriesCount()) {
        const ChartSeries &s = *series(m_cursor.snapSeries);
        yAxis = s.verticalAxis();
        const int i = s.nearestIndex(xv);
        if (i >= 0)
            xv = s.point(i).x;
    }
    const double yv = pixelToY(yAxis, pos.y(), plot);
    if (m_cursor.hasPosition && xv == m_cursor.xValue && yv == m_cursor.yValue)
        return;
    m_cursor.xValue = xv;
    m_cursor.yValue = yv;
    m_cursor.hasPosition = true;
    update();
    cursorMovedByUser(pos.x(), pos.y(), xv, yv);
    emit cursorChanged(pos.x(), pos.y(), xv, yv);
}

void ChartCanvas::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const QRect plot = plotRect(rect());
    if (event->button() == Qt::LeftButton && m_drawLines.enabled && plot.contains(pos)) {
        m_drag = Drag::DrawLine;
        const QPointF v(pixelToX(pos.x(), plot), pixelToY(m_drawLines.axis, pos.y(), plot));
        m_pendingLine = QLineF(v, v);
        m_dragStart = m_dragNow = pos;
        update();
        return;
    }
    if (event->button() == Qt::LeftButton && m_zoomEnabled && plot.contains(pos)) {
        m_drag = Drag::Zoom;
        m_dragStart = m_dragNow = pos;
        return;
    }
    QWidget::mousePressEvent(event);
}

void ChartCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_drag == Drag::DrawLine) {
        const QRect plot = plotRect(rect());
        m_pendingLine.setP2(QPointF(pixelToX(pos.x(), plot), pixelToY(m_drawLines.axis, pos.y(), plot)));
        m_dragNow = pos;
        update();
    } else if (m_drag == Drag::Zoom) {
        m_dragNow = pos;
        update();
    }
    updateCursorFromMouse(pos);
}

void ChartCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_drag == Drag::DrawLine) {
        m_drag = Drag::None;
        const QRect plot = plotRect(rect());
        m_pendingLine.setP2(QPointF(pixelToX(pos.x(), plot), pixelToY(m_drawLines.axis, pos.y(), plot)));
        // A click without a drag draws nothing.
        if ((pos - m_dragStart).manhattanLength() > 2) {
            m_drawLines.lines.push_back(m_pendingLine);
            lineDrawn();
        }
        update();
        return;
    }
    if (m_drag == Drag::Zoom) {
        m_drag = Drag::None;
        m_dragNow = pos;
        const QRect sel = QRect(m_dragStart, pos).normalized();
        if (pos.x() < m_dragStart.x()) {
            resetZoom();
        } else if (sel.width() > 4 && sel.height() > 4) {
            const QRect plot = plotRect(rect());
            Zoom z;
            z.active = true;
            z.ranges[size_t(AxisId::Bottom)] = {pixelToX(sel.left(), plot), pixelToX(sel.right(), plot)};
            z.ranges[size_t(AxisId::Top)] = effectiveRange(AxisId::Top);
            for (AxisId id : {AxisId::Left, AxisId::Right})
                z.ranges[size_t(id)] = {pixelToY(id, sel.bottom(), plot), pixelToY(id, sel.top(), plot)};
            m_zoom = z;
            emit zoomChanged();
        }
        update();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
