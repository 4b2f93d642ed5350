#include "charts/chartpane.h"

#include <QPainter>

#include "charts/charttypes.h"

#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr int ValueLabelWidth = 20;

// Scale labels use the "0" pattern: rounded to an integer.
QString integerText(double v) { return QString::number(std::llround(v)); }

QRgb rgbOf(const QColor &c) { return c.rgba(); }
} // namespace

ChartPane::ChartPane(QWidget *parent) : ChartPaneBase(parent)
{
    ChartCursor &c = cursor();
    c.active = true;
    c.followMouse = true;
    c.snapSeries = 0;
    colorLine().axis = AxisId::Right;
    colorLine().active = false;
    m_range.reset();
    applyStyle();
    setPageSize(m_pageSize);
}

ChartSeries *ChartPane::seriesByName(const QString &name) const
{
    for (const auto &[n, line] : m_lines) {
        if (n == name)
            return line.series;
    }
    return nullptr;
}

void ChartPane::addLine(const QString &name, ChartSeries::Kind kind)
{
    ChartSeries *s = addSeries(kind, name);
    s->setVerticalAxis(AxisId::Right);
    s->reserve(m_pageSize + 2);
    // Until settings arrive a series uses the default row of its name.
    const LineSettingList defaults = defaultLineSettings(chartStyle());
    int period = 0;
    if (const LineSetting *d = findLineSetting(defaults, name)) {
        s->setColor(d->color);
        period = d->period;
    }
    m_lines.push_back({name, PaneLine{s, period}});
}

void ChartPane::createSeries()
{
    using K = ChartSeries::Kind;
    switch (m_kind) {
    case PaneKind::None: break;
    case PaneKind::Candles:
        addLine(QStringLiteral("K線"), K::Candle);
        addLine(QStringLiteral("均線1"), K::Line);
        addLine(QStringLiteral("均線2"), K::Line);
        addLine(QStringLiteral("均線3"), K::Line);
        break;
    case PaneKind::Volume:
        addLine(QStringLiteral("Volume"), K::Bar);
        addLine(QStringLiteral("VolumeAvg"), K::Line);
        break;
    case PaneKind::KD:
        addLine(QStringLiteral("K"), K::Line);
        addLine(QStringLiteral("D"), K::Line);
        break;
    case PaneKind::MACD:
        addLine(QStringLiteral("MACD1"), K::Line);
        addLine(QStringLiteral("MACD2"), K::Line);
        addLine(QStringLiteral("MACD3"), K::Bar);
        break;
    case PaneKind::RSI:
        addLine(QStringLiteral("RSI1"), K::Line);
        addLine(QStringLiteral("RSI2"), K::Line);
        break;
    case PaneKind::BIAS:
        addLine(QStringLiteral("BIAS1"), K::Line);
        addLine(QStringLiteral("BIAS2"), K::Line);
        break;
    case PaneKind::WMS: addLine(QStringLiteral("WMS"), K::Line); break;
    case PaneKind::DMI:
        addLine(QStringLiteral("DI+"), K::Line);
        addLine(QStringLiteral("DI-"), K::Line);
        addLine(QStringLiteral("ADX"), K::Line);
        break;
    }
}

void ChartPane::setKind(PaneKind kind)
{
    m_lines.clear();
    removeAllSeries();
    m_legend.clear();
    axis(AxisId::Right).labels.clear();
    title().lines.clear();
    subtitle().lines.clear();
    m_kind = kind;
    createSeries();
    for (int i = 0; i < int(m_lines.size()); ++i)
        m_legend.append(QString());
    applyStyle();
    refitBarWidth();
    if (m_lineSettings)
        setLineSettings(m_lineSettings);
    if (kind == PaneKind::None)
        hide();
    update();
}

void ChartPane::setLineSettings(const LineSettingList *list)
{
    m_lineSettings = list;
    if (!list)
        return;
    for (int i = 0; i < int(m_lines.size()); ++i) {
        auto &[name, line] = m_lines[size_t(i)];
        const LineSetting *s = findLineSetting(*list, name);
        if (!s)
            continue; // no setting: the series stays as created
        const bool fixed = name == QStringLiteral("K線") || name == QLatin1String("Volume");
        if (!fixed) {
            line.period = s->period;
            line.series->setColor(s->color);
            line.series->setVisible(s->visible);
        }
        QString legend;
        if (fixed || m_kind == PaneKind::DMI || name == QLatin1String("MACD1") || name == QLatin1String("MACD2"))
            legend = s->caption;
        else if (name == QLatin1String("MACD3"))
            legend = QString();
        else
            legend = s->caption + QLatin1Char('(') + QString::number(s->period) + QLatin1Char(')');
        m_legend[i] = legend;
    }
    update();
}

int ChartPane::periodOf(int line) const
{
    return line < int(m_lines.size()) ? m_lines[size_t(line)].second.period : 0;
}

void ChartPane::setPageSize(int size)
{
    m_pageSize = std::max(1, size);
    axis(AxisId::Bottom).setRange(-0.5, m_pageSize);
    m_firstVisible = std::max(0, m_lastVisible - m_pageSize + 1);
    refitBarWidth();
    update();
}

void ChartPane::refitBarWidth()
{
    m_barWidth = std::max(1, (width() - ValueLabelWidth - 250) / (m_pageSize + 2));
    ChartAxis &bottom = axis(AxisId::Bottom);
    bottom.minimumOffset = m_barWidth + 10;
    bottom.maximumOffset = m_barWidth + 10;
    ChartSeries *s = nullptr;
    if (m_kind == PaneKind::Candles)
        s = seriesByName(QStringLiteral("K線"));
    else if (m_kind == PaneKind::Volume)
        s = seriesByName(QStringLiteral("Volume"));
    else if (m_kind == PaneKind::MACD)
        s = seriesByName(QStringLiteral("MACD3"));
    if (s)
        s->setBarWidth(m_barWidth);
}

void ChartPane::resizeEvent(QResizeEvent *event)
{
    ChartPaneBase::resizeEvent(event);
    refitBarWidth();
}

void ChartPane::setWindow(int last, int pageSize)
{
    m_lastVisible = last;
    m_firstVisible = last - pageSize > 0 ? last - pageSize + 1 : 0;
    drawLines().xShift = m_firstVisible;
    m_range.reset();
    relabelTimeAxis();
    rebuildChart();
}

void ChartPane::setWindowAfterLiveBar(int last, int pageSize)
{
    m_tailOnly = true;
    try {
        setWindow(last, pageSize);
    } catch (...) {
        m_tailOnly = false;
        throw;
    }
    m_tailOnly = false;
}

void ChartPane::setFillMarks(std::vector<FillMark> marks)
{
    m_fillMarks = std::move(marks);
    update();
}

std::vector<int> ChartPane::daySeparators() const
{
    std::vector<int> out;
    if (!m_bars || period() >= BarPeriod::Day)
        return out;
    const int n = int(m_bars->size());
    for (int i = std::max(1, m_firstVisible); i <= m_lastVisible && i < n; ++i) {
        const DayCountFields a = splitDayCount((*m_bars)[size_t(i - 1)].time);
        const DayCountFields b = splitDayCount((*m_bars)[size_t(i)].time);
        if (a.day != b.day || a.month != b.month || a.year != b.year)
            out.push_back(i);
    }
    return out;
}

void ChartPane::paintEvent(QPaintEvent *event)
{
    ChartCanvas::paintEvent(event);
    paintCursorTime();
    const std::vector<int> days = daySeparators();
    if ((m_fillMarks.empty() || m_kind != PaneKind::Candles) && days.empty())
        return;
    QPainter p(this);
    const QRect plot = plotRect(rect());
    p.setClipRect(plot);
    const ChartColors &c = colors();
    p.setPen(QPen(c.titleText, 1, Qt::DashLine));
    for (int bar : days) {
        // Between the last bar of the day before and the first of the new day.
        const double x = std::round(xToPixel(bar - m_firstVisible - 0.5, plot)) + 0.5;
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    if (m_fillMarks.empty() || m_kind != PaneKind::Candles)
        return;
    p.setRenderHint(QPainter::Antialiasing, true);
    const double half = std::clamp(m_barWidth * 0.8, 4.0, 7.0);
    for (const FillMark &m : m_fillMarks) {
        if (m.bar < m_firstVisible || m.bar > m_lastVisible)
            continue;
        const double x = xToPixel(m.bar - m_firstVisible, plot);
        const double y = yToPixel(AxisId::Right, m.price, plot);
        // Buys point up from below the price, sells down from above it.
        const double tip = m.buy ? y + 1 : y - 1;
        const double base = m.buy ? tip + 2 * half : tip - 2 * half;
        const QPointF tri[3] = {{x, tip}, {x - half, base}, {x + half, base}};
        p.setPen(QPen(c.titleText, 1));
        p.setBrush(m.buy ? QColor(0xFF, 0x30, 0x30) : QColor(0x20, 0xC0, 0x20));
        p.drawPolygon(tri, 3);
    }
}

void ChartPane::lineDrawn()
{
    QLineF &l = drawLines().lines.back();
    l.translate(m_firstVisible, 0.0);
}

void ChartPane::rebuildChart()
{
    clearAllSeries();
    if (!m_bars || m_kind == PaneKind::None)
        return;
    if (m_bars->empty()) {
        // Nothing to show: no figures of the last bar list either.
        subtitle().lines.clear();
        axis(AxisId::Right).labels.clear();
        update();
        return;
    }
    const BarSpan bars(m_bars->data(), m_bars->size());
    IndicatorPeriods periods;
    switch (m_kind) {
    case PaneKind::Candles:
        periods = {{periodOf(1), periodOf(2), periodOf(3)}};
        break;
    case PaneKind::Volume: periods = {{periodOf(1), 0, 0}}; break;
    case PaneKind::KD:
    case PaneKind::RSI:
    case PaneKind::BIAS: periods = {{periodOf(0), periodOf(1), 0}}; break;
    case PaneKind::MACD: periods = {{periodOf(0), periodOf(1), periodOf(2)}}; break;
    case PaneKind::WMS:
    case PaneKind::DMI: periods = {{periodOf(0), 0, 0}}; break;
    case PaneKind::None: break;
    }
    if (m_tailOnly)
        updateIndicatorTail(m_kind, bars, periods, m_values, m_range);
    else
        computeIndicator(m_kind, bars, periods, m_values, m_range);
    const int count = int(bars.size());
    const int first = std::max(0, m_firstVisible);
    const int last = std::min(m_lastVisible, count - 1);
    for (int i = first; i <= last; ++i)
        plotPoints(i, bars[size_t(i)]);
    // Only the last bar's figures stay on show: build them once, not once per bar.
    if (first <= last)
        showLastBarFigures(bars[size_t(last)]);
    update();
}

void ChartPane::setScaleLabels(std::initializer_list<double> values)
{
    ChartAxis &right = axis(AxisId::Right);
    right.removeLabels(ScaleLabelTag);
    for (double v : values) {
        AxisLabel l;
        l.value = v;
        l.text = integerText(v);
        l.textColor = colors().scaleLabelText;
        l.transparent = true;
        l.fontSize = 8;
        l.tag = ScaleLabelTag;
        right.addLabel(l);
    }
}

void ChartPane::setSymmetricAxis()
{
    if (std::fabs(m_range.max) > std::fabs(m_range.min))
        m_range.min = -m_range.max;
    else
        m_range.max = -m_range.min;
    axis(AxisId::Right).setRange(m_range.min, m_range.max);
    setScaleLabels({0.0});
}

void ChartPane::updateValueAxis(int index, const KBar &bar)
{
    ChartAxis &right = axis(AxisId::Right);
    switch (m_kind) {
    case PaneKind::Candles:
        if (bar.high < m_range.max && bar.low > m_range.min)
            return;
        if (bar.high > m_range.max)
            m_range.max = bar.high;
        if (bar.low < m_range.min)
            m_range.min = bar.low;
        right.setRange(m_range.min * 0.9998, m_range.max * 1.0007);
        setScaleLabels({m_range.max, m_range.min, (m_range.max + m_range.min) / 2.0});
        break;
    case PaneKind::Volume:
        if (bar.volume >= m_range.max) {
            m_range.max = bar.volume;
            right.setRange(0, m_range.max * 1.06);
            setScaleLabels({m_range.max, 0.0, m_range.max / 2.0});
        }
        break;
    case PaneKind::MACD:
        m_range.takeIn(m_values.at(Slot::DIF, index, 0.0));
        m_range.takeIn(m_values.at(Slot::MACD, index, 0.0));
        setSymmetricAxis();
        break;
    case PaneKind::BIAS: {
        const double b1 = m_values.at(Slot::BIAS1, index, NoValue);
        const double b2 = m_values.at(Slot::BIAS2, index, NoValue);
        if (b1 == NoValue || b2 == NoValue)
            return;
        m_range.takeIn(b1);
        m_range.takeIn(b2);
        setSymmetricAxis();
        break;
    }
    case PaneKind::DMI: {
        const double p = m_values.at(Slot::DIPlus, index, NoValue);
        const double m = m_values.at(Slot::DIMinus, index, NoValue);
        if (p == NoValue || m == NoValue)
            return;
        m_range.takeIn(p);
        m_range.takeIn(m);
        m_range.takeIn(m_values.at(Slot::ADX, index, 0.0));
        right.setRange(m_range.min, m_range.max);
        setScaleLabels({0.0});
        break;
    }
    case PaneKind::KD:
    case PaneKind::RSI:
    case PaneKind::WMS:
        right.setRange(0, 100);
        setScaleLabels({90.0, 60.0, 30.0});
        break;
    case PaneKind::None: break;
    }
}

void ChartPane::plotBar(int index, const KBar &bar, bool append)
{
    if (m_lines.empty())
        return;
    if (!append) {
        for (auto &entry : m_lines)
            entry.second.series->deleteLast();
    }
    plotPoints(index, bar);
    showLastBarFigures(bar);
    update();
}

void ChartPane::showLastBarFigures(const KBar &bar)
{
    if (m_kind != PaneKind::Candles || m_lines.empty())
        return;
    const ChartColors &c = colors();
    ChartAxis &right = axis(AxisId::Right);
    right.removeLabels(LastCloseLabelTag);
    AxisLabel l;
    l.value = bar.close;
    l.text = QString::number(bar.close);
    l.textColor = c.lastCloseText;
    l.boxColor = c.lastCloseBox;
    l.transparent = false;
    l.fontSize = 8;
    l.tag = LastCloseLabelTag;
    right.addLabel(l);
    subtitle().lines = QStringList{formatCursorDate(bar.time) + QStringLiteral(" 開 ") + QString::number(bar.open)
                                   + QStringLiteral(" 高 ") + QString::number(bar.high) + QStringLiteral(" 低 ")
                                   + QString::number(bar.low) + QStringLiteral(" 收 ") + QString::number(bar.close)
                                   + QStringLiteral(" 總量 ") + QString::number(bar.volume)};
}

void ChartPane::plotPoints(int index, const KBar &bar)
{
    if (m_lines.empty())
        return;
    updateValueAxis(index, bar);
    const double x = m_lines.front().second.series->count();
    auto put = [&](int line, double v, bool gap, QRgb color = 0) {
        ChartSeries *s = m_lines[size_t(line)].second.series;
        if (gap)
            s->addNull(x);
        else
            s->add(x, v, color);
    };
    auto val = [&](int slot, double fallback) { return m_values.at(slot, index, fallback); };
    const ChartColors &c = colors();
    switch (m_kind) {
    case PaneKind::Candles: {
        m_lines[0].second.series->addCandle(x, bar.open, bar.high, bar.low, bar.close);
        for (int k = 0; k < 3; ++k) {
            const double v = val(Slot::MA1 + k, NoValue);
            put(1 + k, v, v == NoValue);
        }
        break;
    }
    case PaneKind::Volume: {
        const QColor &vc = bar.close > bar.open ? c.volumeUp : (bar.close < bar.open ? c.volumeDown : c.volumeFlat);
        put(0, bar.volume, false, rgbOf(vc));
        const double avg = val(Slot::VolumeAvg, NoValue);
        put(1, avg, avg == NoValue);
        break;
    }
    case PaneKind::KD: {
        const double k = val(Slot::K, -1.0);
        const double d = val(Slot::D, -1.0);
        put(0, k, k < 0);
        put(1, d, d < 0);
        break;
    }
    case PaneKind::MACD: {
        const MacdStarts starts = macdStarts(periodOf(0), periodOf(1), periodOf(2));
        const bool difOk = size_t(index) >= starts.dif;
        const bool macdOk = size_t(index) >= starts.signal;
        const double dif = val(Slot::DIF, 0.0);
        const double macd = val(Slot::MACD, 0.0);
        put(0, dif, !difOk);
        put(1, macd, !macdOk);
        const double hist = dif - macd;
        put(2, hist, !macdOk, hist >= 0 ? 0 : rgbOf(c.macdNegativeBar));
        break;
    }
    case PaneKind::RSI: {
        const double r1 = val(Slot::RSI1, 0.0);
        const double r2 = val(Slot::RSI2, 0.0);
        put(0, r1, r1 == 0.0);
        put(1, r2, r2 == 0.0);
        break;
    }
    case PaneKind::BIAS: {
        const double b1 = val(Slot::BIAS1, NoValue);
        const double b2 = val(Slot::BIAS2, NoValue);
        put(0, b1, b1 == NoValue);
        put(1, b2, b2 == NoValue);
        break;
    }
    case PaneKind::WMS: {
        const double w = val(Slot::WMS, NoValue);
        put(0, w, w < 0);
        break;
    }
    case PaneKind::DMI: {
        const double p = val(Slot::DIPlus, NoValue);
        const double m = val(Slot::DIMinus, NoValue);
        const double adx = val(Slot::ADX, 0.0);
        put(0, p, p == NoValue);
        put(1, m, m == NoValue);
        put(2, adx, adx == 0.0);
        break;
    }
    case PaneKind::None: break;
    }
}

void ChartPane::removeCursorLabel()
{
    axis(AxisId::Right).removeLabels(CursorLabelTag);
}

void ChartPane::addCursorLabel(double y)
{
    const ChartColors &c = colors();
    AxisLabel l;
    l.value = y;
    // Prices and volumes are whole numbers; indicator values keep two decimals.
    l.text = (m_kind == PaneKind::Candles || m_kind == PaneKind::Volume) ? integerText(y) : QString::number(y, 'f', 2);
    l.textColor = c.cursorLabelText;
    l.boxColor = c.cursorLabelBox;
    l.transparent = false;
    l.fontSize = 8;
    l.tag = CursorLabelTag;
    axis(AxisId::Right).addLabel(l);
}

void ChartPane::cursorMovedByUser(int x, int y, double xValue, double yValue)
{
    emit cursorMoved(&cursor(), x, y, xValue, yValue);
    removeCursorLabel();
    if (colorLine().active) {
        colorLine().value = yValue;
        addCursorLabel(yValue);
    }
    rebuildTitle();
    emit valueLabelsChanged();
}

void ChartPane::syncCursor(const ChartCursor *sender, double xValue)
{
    if (sender == &cursor()) {
        colorLine().active = true;
        update();
        return;
    }
    colorLine().active = false;
    removeCursorLabel();
    // A move driven from another pane is not reported again, so a stack synchronises in one pass.
    moveCursorTo(xValue);
    rebuildTitle();
}

void ChartPane::rebuildTitle()
{
    if (m_lines.empty())
        return;
    const long long i = std::llround(cursor().xValue);
    QStringList lines;
    for (int j = 0; j < int(m_lines.size()); ++j) {
        if (j >= m_legend.size() || m_legend[j].isEmpty())
            continue;
        const ChartSeries *s = m_lines[size_t(j)].second.series;
        // No point under the cursor (an empty slot): the title stays as it was.
        if (i < 0 || i >= s->count())
            return;
        const ChartPoint &pt = s->point(int(i));
        if (m_kind == PaneKind::Candles && j == 0) {
            const long long bar = i + m_firstVisible;
            if (!m_bars || bar >= int(m_bars->size()))
                return;
            lines << formatCursorDate((*m_bars)[size_t(bar)].time) + QStringLiteral(" 開 ")
                         + fourDecimalText(pt.open) + QStringLiteral(" 高 ") + fourDecimalText(pt.high) + QStringLiteral(" 低 ")
                         + fourDecimalText(pt.low) + QStringLiteral(" 收 ") + fourDecimalText(pt.y);
            continue;
        }
        lines << m_legend[j] + QLatin1Char(' ') + (pt.isNull ? QStringLiteral("-") : fourDecimalText(pt.y));
    }
    title().lines = lines;
    placeTitle();
}

void ChartPane::recolorPoints()
{
    const ChartColors &c = colors();
    if (m_kind == PaneKind::Volume && m_bars) {
        ChartSeries *s = m_lines[0].second.series;
        for (int p = 0; p < s->count(); ++p) {
            const int bar = p + m_firstVisible;
            if (bar < 0 || bar >= int(m_bars->size()))
                continue;
            const KBar &b = (*m_bars)[size_t(bar)];
            s->point(p).color = rgbOf(b.close > b.open ? c.volumeUp : (b.close < b.open ? c.volumeDown : c.volumeFlat));
        }
    } else if (m_kind == PaneKind::MACD) {
        ChartSeries *s = m_lines[2].second.series;
        for (int p = 0; p < s->count(); ++p) {
            ChartPoint &pt = s->point(p);
            if (!pt.isNull && pt.y < 0)
                pt.color = rgbOf(c.macdNegativeBar);
        }
    }
}

void ChartPane::applyStyle()
{
    ChartPaneBase::applyStyle();
    const ChartColors &c = colors();
    colorLine().pen = c.cursorLinePen;
    // The cursor takes the style's line colour: white on the light background could not be seen.
    cursor().pen = c.cursorLinePen;
    if (ChartSeries *s = seriesByName(QStringLiteral("K線")); s && m_kind == PaneKind::Candles) {
        s->setCandleColors({c.candleUpBody, c.candleUpOutline, c.candleFlatBody, c.candleFlatOutline, c.candleDownBody,
                            c.candleDownOutline});
    }
    for (AxisLabel &l : axis(AxisId::Right).labels) {
        switch (l.tag) {
        case ScaleLabelTag: l.textColor = c.scaleLabelText; break;
        case LastCloseLabelTag:
            l.textColor = c.lastCloseText;
            l.boxColor = c.lastCloseBox;
            break;
        case CursorLabelTag:
            l.textColor = c.cursorLabelText;
            l.boxColor = c.cursorLabelBox;
            break;
        default: break;
        }
    }
    if (!m_lines.empty())
        recolorPoints();
    update();
}

QString ChartPane::cursorTimeText() const
{
    if (!timeAxisVisible() || !cursor().active || !cursor().hasPosition || !m_bars)
        return {};
    const long long bar = std::llround(cursor().xValue) + m_firstVisible;
    if (bar < 0 || bar >= (long long)m_bars->size() || bar > m_lastVisible)
        return {};
    return formatCursorDate((*m_bars)[size_t(bar)].time);
}

QRect ChartPane::cursorTimeRect() const
{
    const QString text = cursorTimeText();
    if (text.isEmpty())
        return {};
    QFont f = font();
    f.setPointSize(axis(AxisId::Bottom).labelFontSize);
    const QFontMetrics fm(f);
    const QRect plot = plotRect(rect());
    const int w = fm.horizontalAdvance(text) + 8;
    const int h = fm.height() + 2;
    const int centre = int(std::lround(xToPixel(cursor().xValue, plot)));
    // Kept whole inside the pane at either end of the axis.
    const int left = std::clamp(centre - w / 2, 0, std::max(0, width() - w));
    return QRect(left, std::min(plot.bottom() + 1, height() - h), w, h);
}

void ChartPane::paintCursorTime()
{
    const QRect box = cursorTimeRect();
    if (box.isEmpty())
        return;
    const ChartColors &c = colors();
    QPainter p(this);
    QFont f = font();
    f.setPointSize(axis(AxisId::Bottom).labelFontSize);
    p.setFont(f);
    p.setPen(QPen(c.cursorLinePen, 1));
    p.setBrush(c.cursorLabelBox);
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setPen(c.cursorLabelText);
    p.drawText(box, Qt::AlignCenter, cursorTimeText());
}
