#pragma once

#include "charts/chartcanvas.h"
#include "charts/chartcolors.h"
#include "charts/charttypes.h"
#include "charts/indicators.h"

#include <QStringList>

#include <vector>

// Axes, style, time labels, draw-line tool and title font of a chart pane.
class ChartPaneBase : public ChartCanvas
{
    Q_OBJECT
public:
    // Tags of the hand-placed axis labels.
    enum LabelTag { TimeLabelTag = 1, ScaleLabelTag = 2, LastCloseLabelTag = 3, CursorLabelTag = 4 };

    explicit ChartPaneBase(QWidget *parent = nullptr);

    BarPeriod period() const { return m_period; }
    void setPeriod(BarPeriod type);

    const std::vector<KBar> *bars() const { return m_bars; }
    void setBars(const std::vector<KBar> *list) { m_bars = list; }

    bool timeAxisVisible() const { return m_timeAxisVisible; }
    void setTimeAxisVisible(bool on);

    bool drawLineEnabled() const { return drawLines().enabled; }
    void setDrawLineEnabled(bool on) { drawLines().enabled = on; }

    int firstVisibleBar() const { return m_firstVisible; }
    int lastVisibleBar() const { return m_lastVisible; }

    ChartStyle chartStyle() const { return m_style; }
    void setChartStyle(ChartStyle style);

    int titleFontSize() const { return m_titleFontSize; }
    void setTitleFontSize(int size);

    const QStringList &legendTexts() const { return m_legend; }
    // "MM/DD HH:MM" for minute periods, "MM/DD" for day, week and month.
    const QString &cursorDateFormat() const { return m_cursorDateFormat; }
    QString formatCursorDate(double time) const;

    const IndicatorArrays &values() const { return m_values; }

    void clearDrawLines();
    // Rebuilds the bottom-axis labels for the visible window.
    void relabelTimeAxis();

protected:
    const ChartColors &colors() const { return ChartColors::forStyle(m_style); }
    virtual void applyStyle();
    void placeTitle();
    int barCount() const { return m_bars ? int(m_bars->size()) : 0; }

    const std::vector<KBar> *m_bars = nullptr;
    int m_firstVisible = 0;
    int m_lastVisible = 0;
    IndicatorArrays m_values;
    QStringList m_legend;

private:
    BarPeriod m_period = BarPeriod::OneMinute;
    bool m_timeAxisVisible = true;
    ChartStyle m_style = ChartStyle::Dark;
    int m_titleFontSize = 9;
    int m_prevYear = 0;
    int m_prevMonth = 0;
    int m_prevDay = 0;
    QString m_cursorDateFormat = QStringLiteral("MM/DD HH:MM");
};
