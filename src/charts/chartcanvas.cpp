#include "charts/chartcanvas.h"

#include "charts/charttypes.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintEngine>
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

int ChartCanvas::fontHeight(int pointSize) const
{
    const size_t i = size_t(std::clamp(pointSize, 1, int(m_fonts.size()) - 1));
    if (m_fontHeights[i] == 0)
        m_fontHeights[i] = QFontMetrics(fontOfSize(int(i))).height();
    return m_fontHeights[i];
}

const ChartCanvas::TextEntry &ChartCanvas::textEntry(int pointSize, const QString &text) const
{
    const std::pair<int, QString> key(std::clamp(pointSize, 1, int(m_fonts.size()) - 1), text);
    auto it = m_texts.find(key);
    if (it != m_texts.end())
        return *it;
    // Bounded: a long run of changing prices must not grow the cache for ever.
    if (m_texts.size() >= 1024)
        m_texts.clear();
    const QFont &f = fontOfSize(key.first);
    TextEntry e;
    e.text.setText(text);
    e.text.setTextFormat(Qt::PlainText);
    e.text.prepare(QTransform(), f);
    e.advance = QFontMetrics(f).horizontalAdvance(text);
    return *m_texts.insert(key, std::move(e));
}

// Places the text as QPainter::drawText(rect, align, text) does for one line.
void ChartCanvas::drawTextIn(QPainter &p, const QRect &r, Qt::Alignment align, int pointSize, const QString &text) const
{
    const TextEntry &e = textEntry(pointSize, text);
    const QSizeF size = e.text.size();
    const qreal yoff = (r.height() - size.height()) / 2;
    const qreal xoff = align & Qt::AlignHCenter ? (r.width() - size.width()) / 2 : 0.0;
    p.setFont(fontOfSize(pointSize));
    p.drawStaticText(QPointF(r.x() + xoff, r.y() + yoff), e.text);
}

void ChartCanvas::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        for (auto &f : m_fonts)
            f.reset();
        m_fontHeights.fill(0);
        m_texts.clear();
        update();
    }
    QWidget::changeEvent(event);
}

int ChartCanvas::naturalLabelWidth(AxisId id) const { return verticalLabelWidth(axis(id), false); }

int ChartCanvas::verticalLabelWidth(const ChartAxis &a, bool withShared) const
{
    if (!a.visible || !a.labelsVisible)
        return 0;
    int w = withShared ? std::max(a.labelAreaSize, a.sharedLabelWidth) : a.labelAreaSize;
    for (const AxisLabel &l : a.labels)
        w = std::max(w, textEntry(l.fontSize, l.text).advance + 6);
    if (a.labels.empty() && a.automaticLabels)
        w = std::max(w, textEntry(a.labelFontSize, QStringLiteral("0000000")).advance + 6);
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
        bottomM += fontHeight(bottom.labelFontSize) + 2;
    if (topAxis.visible && topAxis.labelsVisible)
        topM += fontHeight(topAxis.labelFontSize) + 2;
    QRect r = rect.adjusted(left, topM, -right, -bottomM);
    if (r.width() < 1)
        r.setWidth(1);
    if (r.height() < 1)
        r.setHeight(1);
    return r;
}

ChartCanvas::AxisMap ChartCanvas::xMap(const QRect &plot) const
{
    const ChartAxis &a = axis(AxisId::Bottom);
    const Range r = effectiveRange(AxisId::Bottom);
    const double x0 = plot.left() + a.minimumOffset;
    const double w = std::max(1.0, double(plot.width() - a.minimumOffset - a.maximumOffset));
    return {x0, r.min, r.max - r.min, w, false};
}

ChartCanvas::AxisMap ChartCanvas::yMap(AxisId id, const QRect &plot) const
{
    const ChartAxis &a = axis(id);
    const Range r = effectiveRange(id);
    const double top = plot.top() + plot.height() * a.startPercent / 100.0;
    const double bottom = plot.top() + plot.height() * a.endPercent / 100.0;
    return {bottom, r.min, r.max - r.min, bottom - top, true};
}

double ChartCanvas::xToPixel(double x, const QRect &plot) const { return xMap(plot)(x); }

double ChartCanvas::pixelToX(double px, const QRect &plot) const
{
    const ChartAxis &a = axis(AxisId::Bottom);
    const Range r = effectiveRange(AxisId::Bottom);
    const double x0 = plot.left() + a.minimumOffset;
    const double w = std::max(1.0, double(plot.width() - a.minimumOffset - a.maximumOffset));
    return r.min + (px - x0) / w * (r.max - r.min);
}

double ChartCanvas::yToPixel(AxisId id, double v, const QRect &plot) const { return yMap(id, plot)(v); }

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
    const QRect plot = plotRect(rect);
    paintBackground(p, rect, plot);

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

    // Axis lines: one pixel wide, so filled rather than stroked.
    if (axis(AxisId::Bottom).visible)
        p.fillRect(QRect(plot.left(), plot.bottom(), plot.width(), 1), axis(AxisId::Bottom).color);
    if (axis(AxisId::Top).visible)
        p.fillRect(QRect(plot.left(), plot.top(), plot.width(), 1), axis(AxisId::Top).color);
    if (axis(AxisId::Left).visible)
        p.fillRect(QRect(plot.left(), plot.top(), 1, plot.height()), axis(AxisId::Left).color);
    if (axis(AxisId::Right).visible)
        p.fillRect(QRect(plot.right(), plot.top(), 1, plot.height()), axis(AxisId::Right).color);
    p.setRenderHint(QPainter::Antialiasing, false);
    paintAxisLabels(p, plot, rect);

    // Text positions are relative to the chart's own corner.
    p.translate(rect.topLeft());
    paintText(p, m_subtitle);
    paintText(p, m_title);
    for (const ChartText &t : m_annotations)
        paintText(p, t);
    p.restore();
}

void ChartCanvas::paintGradient(QPainter &p, const QRect &rect) const
{
    QLinearGradient grad(rect.topLeft(), rect.bottomLeft());
    grad.setColorAt(0, m_gradStart);
    grad.setColorAt(1, m_gradEnd);
    p.fillRect(rect, grad);
}

void ChartCanvas::gridLines(AxisId id, const QRect &plot, std::vector<int> &out) const
{
    const ChartAxis &a = axis(id);
    auto line = [&](double v) {
        if (isVertical(id)) {
            const double y = std::round(yToPixel(id, v, plot));
            if (y + 0.5 >= plot.top() && y + 0.5 <= plot.bottom() + 1)
                out.push_back(int(y));
        } else {
            const double x = std::round(xToPixel(v, plot));
            if (x + 0.5 >= plot.left() && x + 0.5 <= plot.right() + 1)
                out.push_back(int(x));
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

// Draws the grid shifted by shift pixels (into an image whose origin is at -shift).
void ChartCanvas::paintGrid(QPainter &p, const QRect &plot, QPoint shift)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    for (AxisId id : {AxisId::Left, AxisId::Right, AxisId::Bottom}) {
        const ChartAxis &a = axis(id);
        if (!a.visible || !a.gridVisible)
            continue;
        m_gridBuf.clear();
        gridLines(id, plot, m_gridBuf);
        if (m_gridBuf.empty())
            continue;
        p.setPen(QPen(a.gridColor, 1, a.gridStyle));
        for (int v : m_gridBuf) {
            if (isVertical(id)) {
                const double y = v + 0.5 + shift.y();
                p.drawLine(QPointF(plot.left() + shift.x(), y), QPointF(plot.right() + shift.x(), y));
            } else {
                const double x = v + 0.5 + shift.x();
                p.drawLine(QPointF(x, plot.top() + shift.y()), QPointF(x, plot.bottom() + shift.y()));
            }
        }
    }
}

void ChartCanvas::paintBackground(QPainter &p, const QRect &rect, const QRect &plot)
{
    // The image is reused only where blitting it gives the very pixels a direct paint would:
    // one device pixel per logical pixel and at most a whole-pixel translation.
    const QTransform t = p.worldTransform();
    QPaintDevice *device = p.device();
    QPaintEngine *engine = p.paintEngine();
    // Raster targets only (printers, PDF and pictures keep their shapes), in the formats the
    // image is blitted to unchanged, and an opaque gradient that hides what was below.
    const QPaintDevice *target = engine && engine->type() == QPaintEngine::Raster ? engine->paintDevice() : nullptr;
    const QImage::Format format = target && target->devType() == QInternal::Image
                                    ? static_cast<const QImage *>(target)->format()
                                    : QImage::Format_Invalid;
    const bool cacheable = (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied)
                        && device && device->devicePixelRatioF() == 1.0 && t.type() <= QTransform::TxTranslate
                        && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy())
                        && p.compositionMode() == QPainter::CompositionMode_SourceOver && p.opacity() == 1.0
                        && m_gradStart.alpha() == 255 && m_gradEnd.alpha() == 255 && rect.width() > 0
                        && rect.height() > 0;
    if (!cacheable) {
        paintGradient(p, rect);
        paintGrid(p, plot, QPoint());
        return;
    }
    std::vector<int> &key = m_backgroundKeyNow;
    key.clear();
    key.insert(key.end(), {rect.width(), rect.height(), plot.left() - rect.left(), plot.top() - rect.top(),
                           plot.width(), plot.height(), int(m_gradStart.rgba()), int(m_gradEnd.rgba())});
    for (AxisId id : {AxisId::Left, AxisId::Right, AxisId::Bottom}) {
        const ChartAxis &a = axis(id);
        if (!a.visible || !a.gridVisible)
            continue;
        // Lines are stored relative to the chart's corner, so a moved chart reuses its image.
        const size_t start = key.size();
        key.insert(key.end(), {int(id), int(a.gridColor.rgba()), int(a.gridStyle), 0});
        const size_t countAt = key.size() - 1;
        m_gridBuf.clear();
        gridLines(id, plot, m_gridBuf);
        const int origin = isVertical(id) ? rect.top() : rect.left();
        for (int v : m_gridBuf)
            key.push_back(v - origin);
        key[countAt] = int(key.size() - start);
    }
    key.push_back(int(format));
    if (m_background.isNull() || key != m_backgroundKey) {
        if (m_background.size() != rect.size() || m_background.format() != format)
            m_background = QImage(rect.size(), format);
        QPainter bp(&m_background);
        paintGradient(bp, QRect(QPoint(0, 0), rect.size()));
        paintGrid(bp, plot, -rect.topLeft());
        bp.end();
        m_backgroundKey.swap(key);
    }
    p.drawImage(rect.topLeft(), m_background);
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

namespace {
// Pixel positions of points far outside the plot, kept small enough for int rectangles; the clip
// hides everything past the margin anyway.
int clampPixel(double v, int lo, int hi)
{
    if (!(v >= lo)) // also a NaN
        return lo;
    return v > hi ? hi : int(v);
}

// QPainter::drawRects without a pen: all rectangles of a colour in one call.
void fillRects(QPainter &p, const std::vector<QRect> &rects, const QColor &color)
{
    if (rects.empty())
        return;
    p.setBrush(color);
    p.drawRects(rects.data(), int(rects.size()));
}
} // namespace

// Candles are filled, not stroked: a one-pixel pen on whole pixels covers exactly the rectangles
// below (wicks end on the body's edge, a flat body is a line one pixel longer than the width).
void ChartCanvas::paintCandles(QPainter &p, const ChartSeries &s, const QRect &plot, int first, int last)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    const AxisMap mx = xMap(plot);
    const AxisMap my = yMap(s.verticalAxis(), plot);
    const int w = barPixels(s, plot);
    const int half = w / 2;
    const int lo = plot.top() - 4;
    const int hi = plot.bottom() + 4;
    for (int c = 0; c < 3; ++c) {
        m_outlineBuf[c].clear();
        m_bodyBuf[c].clear();
    }
    for (int i = first; i < last; ++i) {
        const ChartPoint &pt = s.point(i);
        if (pt.isNull)
            continue;
        // 0 up, 1 flat, 2 down
        const int cls = pt.y > pt.open ? 0 : (pt.y == pt.open ? 1 : 2);
        const int cx = clampPixel(std::round(mx(pt.x)), plot.left() - w - 4, plot.right() + w + 4);
        const int yo = clampPixel(std::round(my(pt.open)), lo, hi);
        const int yc = clampPixel(std::round(my(pt.y)), lo, hi);
        const int yh = clampPixel(std::round(my(pt.high)), lo, hi);
        const int yl = clampPixel(std::round(my(pt.low)), lo, hi);
        const int top = std::min(yo, yc);
        const int bot = std::max(yo, yc);
        std::vector<QRect> &outline = m_outlineBuf[cls];
        if (yh < top)
            outline.emplace_back(cx, yh, 1, top - yh + 1);
        if (yl > bot)
            outline.emplace_back(cx, bot, 1, yl - bot + 1);
        if (bot == top) {
            outline.emplace_back(cx - half, top, w + 1, 1);
        } else if (w == 1) {
            outline.emplace_back(cx, top, 1, bot - top + 1);
        } else if (w == 2) {
            // Too narrow for an outline: a filled body.
            m_bodyBuf[cls].emplace_back(cx - half, top, w, bot - top + 1);
        } else {
            outline.emplace_back(cx - half, top, w, bot - top + 1);
            if (bot - top >= 2)
                m_bodyBuf[cls].emplace_back(cx - half + 1, top + 1, w - 2, bot - top - 1);
        }
    }
    const ChartSeries::CandleColors &cc = s.candleColors();
    const QColor bodies[3] = {cc.upBody, cc.flatBody, cc.downBody};
    const QColor outlines[3] = {cc.upOutline, cc.flatOutline, cc.downOutline};
    p.setPen(Qt::NoPen);
    for (int c = 0; c < 3; ++c) {
        fillRects(p, m_outlineBuf[c], outlines[c]);
        fillRects(p, m_bodyBuf[c], bodies[c]);
    }
    p.setBrush(Qt::NoBrush);
}

void ChartCanvas::paintBars(QPainter &p, const ChartSeries &s, const QRect &plot, int first, int last)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    const AxisMap mx = xMap(plot);
    const AxisMap my = yMap(s.verticalAxis(), plot);
    const int w = barPixels(s, plot);
    const int half = w / 2;
    const int lo = plot.top() - 4;
    const int hi = plot.bottom() + 4;
    const int y0 = clampPixel(std::round(my(s.barOrigin())), lo, hi);
    const QRgb base = s.color().rgba();
    // Bars of one colour go in one call; bars do not overlap, so the order between colours is free.
    for (auto &entry : m_barBuf)
        entry.second.clear();
    for (int i = first; i < last; ++i) {
        const ChartPoint &pt = s.point(i);
        if (pt.isNull)
            continue;
        const int cx = clampPixel(std::round(mx(pt.x)), plot.left() - w - 4, plot.right() + w + 4);
        const int y = clampPixel(std::round(my(pt.y)), lo, hi);
        const QRect r(cx - half, std::min(y, y0), w, std::max(1, std::abs(y - y0)));
        const QRgb color = qAlpha(pt.color) != 0 ? pt.color : base;
        auto it = std::find_if(m_barBuf.begin(), m_barBuf.end(), [color](const auto &e) { return e.first == color; });
        if (it == m_barBuf.end()) {
            // A series with many colours would make the search slow: the list stays short.
            if (m_barBuf.size() >= 16)
                m_barBuf.erase(std::remove_if(m_barBuf.begin(), m_barBuf.end(), [](const auto &e) { return e.second.empty(); }),
                               m_barBuf.end());
            m_barBuf.emplace_back(color, std::vector<QRect>());
            it = m_barBuf.end() - 1;
        }
        it->second.push_back(r);
    }
    p.setPen(Qt::NoPen);
    for (const auto &[color, rects] : m_barBuf)
        fillRects(p, rects, QColor::fromRgba(color));
    p.setBrush(Qt::NoBrush);
}

void ChartCanvas::paintLine(QPainter &p, const ChartSeries &s, const QRect &plot, int first, int last)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    const AxisMap mx = xMap(plot);
    const AxisMap my = yMap(s.verticalAxis(), plot);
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
            const QPointF cur(mx(pt.x), my(pt.y));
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
        m_polyBuf.emplace_back(mx(pt.x), my(pt.y));
    }
    flush();
}

void ChartCanvas::paintAxisLabels(QPainter &p, const QRect &plot, const QRect &rect)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    int lastRight = INT_MIN;
    auto drawLabel = [&](AxisId id, double v, const QString &text, const QColor &fg, const QColor &box,
                         bool transparent, int size) {
        const int tw = textEntry(size, text).advance;
        const int th = fontHeight(size);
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
        drawTextIn(p, r, Qt::AlignCenter, size, text);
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
    const int h = fontHeight(t.fontSize);
    int y = t.position.y();
    for (const QString &line : t.lines) {
        const QRect r(t.position.x(), y, textEntry(t.fontSize, line).advance + 2, h);
        if (!t.transparent)
            p.fillRect(r.adjusted(-2, 0, 2, 0), t.boxColor);
        p.setPen(t.color);
        drawTextIn(p, r, Qt::AlignLeft | Qt::AlignVCenter, t.fontSize, line);
        y += h;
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
