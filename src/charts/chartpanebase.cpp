#include "charts/chartpanebase.h"

#include <QFontMetrics>

ChartPaneBase::ChartPaneBase(QWidget *parent) : ChartCanvas(parent)
{
    m_titleFontSize = 9;
    setAutoFillBackground(false);
    setZoomEnabled(false);

    subtitle().position = QPoint(5, 2);
    subtitle().fontSize = m_titleFontSize;
    title().fontSize = m_titleFontSize;

    const QColor gray(0x80, 0x80, 0x80);
    ChartAxis &bottom = axis(AxisId::Bottom);
    bottom.color = gray;
    bottom.gridVisible = true;
    bottom.gridStyle = Qt::DotLine;
    bottom.ticksVisible = false;
    bottom.labelFontSize = 8;
    bottom.setRange(-0.5, 1);

    ChartAxis &left = axis(AxisId::Left);
    left.color = gray;
    left.gridVisible = true;
    left.labelsVisible = false;
    left.labelAreaSize = 0;

    ChartAxis &right = axis(AxisId::Right);
    right.color = gray;
    right.gridVisible = true;
    right.ticksVisible = false;
    right.setRange(0, 1);
    right.labelFontSize = 8;
    right.labelAreaSize = 20;

    ChartAxis &top = axis(AxisId::Top);
    top.color = gray;
    top.labelsVisible = false;

    drawLines().enabled = false;
    applyStyle();
    placeTitle();
}

void ChartPaneBase::setPeriod(BarPeriod type)
{
    m_period = type;
    relabelTimeAxis();
}

void ChartPaneBase::setTimeAxisVisible(bool on)
{
    m_timeAxisVisible = on;
    axis(AxisId::Bottom).labelsVisible = on;
    if (on)
        relabelTimeAxis();
    update();
}

void ChartPaneBase::setChartStyle(ChartStyle style)
{
    m_style = style;
    applyStyle();
}

void ChartPaneBase::applyStyle()
{
    const ChartColors &c = colors();
    setGradient(c.gradientStart, c.gradientEnd);
    subtitle().color = c.subtitleText;
    title().color = c.titleText;
    drawLines().pen = c.drawLinePen;
    const QColor timeColor = m_timeAxisVisible ? c.timeLabelText : QColor(0x80, 0x80, 0x80);
    for (AxisLabel &l : axis(AxisId::Bottom).labels) {
        l.textColor = timeColor;
        l.boxColor = m_style == ChartStyle::Light ? c.gradientStart : QColor(Qt::black);
    }
    update();
}

void ChartPaneBase::setTitleFontSize(int size)
{
    m_titleFontSize = size;
    subtitle().fontSize = size;
    title().fontSize = size;
    placeTitle();
}

void ChartPaneBase::placeTitle()
{
    QFont f = font();
    f.setPointSize(m_titleFontSize);
    const int h = QFontMetrics(f).height();
    title().position = QPoint(5, subtitle().position.y() + h + 2);
    update();
}

void ChartPaneBase::clearDrawLines()
{
    clearDrawnLines();
}

QString ChartPaneBase::formatCursorDate(double time) const
{
    const DayCountFields f = splitDayCount(time);
    const QString date = QStringLiteral("%1/%2").arg(f.month, 2, 10, QLatin1Char('0')).arg(f.day, 2, 10, QLatin1Char('0'));
    if (m_period >= BarPeriod::Day)
        return date;
    return date + QStringLiteral(" %1:%2").arg(f.hour, 2, 10, QLatin1Char('0')).arg(f.minute, 2, 10, QLatin1Char('0'));
}

void ChartPaneBase::relabelTimeAxis()
{
    ChartAxis &bottom = axis(AxisId::Bottom);
    bottom.removeLabels(TimeLabelTag);
    m_cursorDateFormat = m_period >= BarPeriod::Day ? QStringLiteral("MM/DD") : QStringLiteral("MM/DD HH:MM");
    const int count = barCount();
    const QColor color = m_timeAxisVisible ? colors().timeLabelText : QColor(0x80, 0x80, 0x80);
    for (int i = std::max(0, m_firstVisible); i <= m_lastVisible && i < count; ++i) {
        const DayCountFields f = splitDayCount((*m_bars)[size_t(i)].time);
        const bool first = i == m_firstVisible;
        const bool newDay = f.day != m_prevDay || first;
        enum { None, HourMinute, MonthDay, YearMonthDay } pattern = None;
        switch (m_period) {
        case BarPeriod::OneMinute:
            if (f.minute % 30 == 0)
                pattern = HourMinute;
            break;
        case BarPeriod::FiveMinutes:
        case BarPeriod::TenMinutes:
        case BarPeriod::FifteenMinutes:
            if (newDay)
                pattern = MonthDay;
            else if (f.minute % 60 == 0)
                pattern = HourMinute;
            break;
        case BarPeriod::ThirtyMinutes:
        case BarPeriod::SixtyMinutes:
            if (newDay)
                pattern = MonthDay;
            break;
        case BarPeriod::Day:
        case BarPeriod::Week:
        case BarPeriod::Month:
            if (f.month != m_prevMonth || first)
                pattern = f.year == m_prevYear ? MonthDay : YearMonthDay;
            break;
        }
        if (pattern != None) {
            QString text;
            const QString md =
                QStringLiteral("%1/%2").arg(f.month, 2, 10, QLatin1Char('0')).arg(f.day, 2, 10, QLatin1Char('0'));
            if (pattern == HourMinute)
                text = QStringLiteral("%1:%2").arg(f.hour, 2, 10, QLatin1Char('0')).arg(f.minute, 2, 10, QLatin1Char('0'));
            else if (pattern == MonthDay)
                text = md;
            else
                text = QStringLiteral("%1/").arg(f.year, 4, 10, QLatin1Char('0')) + md;
            AxisLabel l;
            l.value = i - m_firstVisible;
            l.text = text;
            l.textColor = color;
            // A box of the background colour: a black box would hide the dark labels of the light style.
            l.boxColor = m_style == ChartStyle::Light ? colors().gradientStart : QColor(Qt::black);
            l.transparent = false;
            l.fontSize = 8;
            l.tag = TimeLabelTag;
            bottom.addLabel(l);
        }
        m_prevYear = f.year;
        m_prevMonth = f.month;
        m_prevDay = f.day;
    }
    update();
}
