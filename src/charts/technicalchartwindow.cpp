#include "charts/technicalchartwindow.h"

#include "charts/technicalchartview.h"

TechnicalChartWindow::TechnicalChartWindow(QWidget *owner)
    : ChartWindow(owner, QStringLiteral("技術分析"), QSize(845, 569), QStringLiteral("technicalChartWindow"))
{
    setObjectName(QStringLiteral("technicalChartWindow"));
    contentArea()->setObjectName(QStringLiteral("kChartPanel"));
}

void TechnicalChartWindow::borrowChart(TechnicalChartView *chart, QWidget *home)
{
    m_chart = chart;
    borrow(chart, home, 1);
    if (chart)
        chart->requestRelayout();
}
