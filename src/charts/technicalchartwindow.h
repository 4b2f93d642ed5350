#pragma once

// "技術分析": the separate window of the combined chart, opened by "新視窗" on its tab.

#include "charts/chartwindow.h"

class TechnicalChartView;

class TechnicalChartWindow : public ChartWindow
{
    Q_OBJECT
public:
    explicit TechnicalChartWindow(QWidget *owner = nullptr);

    // Moves the chart in; it goes back to home's layout when the window closes.
    void borrowChart(TechnicalChartView *chart, QWidget *home);
    TechnicalChartView *chart() const { return m_chart; }

private:
    QPointer<TechnicalChartView> m_chart;
};
