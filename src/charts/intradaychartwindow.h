#pragma once

// "走勢圖": the separate window of the minute chart with the five-level book at its right,
// opened by "新視窗" on its tab. "隱藏五檔" hides the book while ticked; the book keeps updating.

#include "charts/chartwindow.h"

class IntradayChartView;
class QCheckBox;

class IntradayChartWindow : public ChartWindow
{
    Q_OBJECT
public:
    explicit IntradayChartWindow(QWidget *owner = nullptr);

    void borrowChart(IntradayChartView *chart, QWidget *home);
    // The book goes into the right panel (320 wide) and back to bookHome on close.
    void borrowBook(QWidget *book, QWidget *bookHome);
    IntradayChartView *chart() const { return m_chart; }
    bool bookHidden() const;

private:
    QPointer<IntradayChartView> m_chart;
    QWidget *m_bookPanel = nullptr;
    QCheckBox *m_hideBookCheck = nullptr;
};
