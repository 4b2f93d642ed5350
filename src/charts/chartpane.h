#pragma once

#include "charts/fillmarks.h"
#include "charts/linesetting.h"
#include "charts/chartpanebase.h"

#include <utility>
#include <vector>

// A drawn series of a pane with its period.
struct PaneLine
{
    ChartSeries *series = nullptr;
    int period = 0;
};

// One chart pane: its kind, series, indicator values, cursor, value-axis scaling and page size.
class ChartPane : public ChartPaneBase
{
    Q_OBJECT
public:
    explicit ChartPane(QWidget *parent = nullptr);

    const ChartCursor *cursorTool() const { return &cursor(); }
    const ChartColorLine *colorLineTool() const { return &colorLine(); }

    PaneKind kind() const { return m_kind; }
    void setKind(PaneKind kind);

    const LineSettingList *lineSettings() const { return m_lineSettings; }
    void setLineSettings(const LineSettingList *list);

    int pageSize() const { return m_pageSize; }
    void setPageSize(int size);


    // Window of bar slots ending at last, then a full recompute and replot.
    void setWindow(int last, int pageSize);
    // As setWindow, after the shared list changed only in its last bar or by one appended bar:
    // only the last bar's indicator values are computed again.
    void setWindowAfterLiveBar(int last, int pageSize);
    void rebuildChart();
    // Adds (append) or replaces the points of one bar.
    void plotBar(int index, const KBar &bar, bool append);
    // Called on every pane of a stack when any pane's cursor moves.
    void syncCursor(const ChartCursor *sender, double xValue);

    double valueMax() const { return m_range.max; }
    double valueMin() const { return m_range.min; }
    int barWidth() const { return m_barWidth; }

    // The pane's series in series order, by name.
    const std::vector<std::pair<QString, PaneLine>> &lines() const { return m_lines; }
    ChartSeries *seriesByName(const QString &name) const;

    // Shown bars that open a new calendar day on an intraday period (a dashed line before each).
    std::vector<int> daySeparators() const;

    // The student's fills, drawn over the candles (bar numbers of the shared list).
    void setFillMarks(std::vector<FillMark> marks);
    const std::vector<FillMark> &fillMarks() const { return m_fillMarks; }

    // The cursor's bar time in a box under the time axis, on the pane that shows the axis: its
    // text and place (empty while there is no cursor on a bar).
    QString cursorTimeText() const;
    QRect cursorTimeRect() const;

signals:
    void cursorMoved(const ChartCursor *sender, int x, int y, double xValue, double yValue);
    // The cursor's value label came or went: a stack of panes may need new room for the labels.
    void valueLabelsChanged();

protected:
    void cursorMovedByUser(int x, int y, double xValue, double yValue) override;
    void applyStyle() override;
    // Drawn lines are kept in bar numbers, so that they stay on their bars when the window moves.
    void lineDrawn() override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void createSeries();
    void addLine(const QString &name, ChartSeries::Kind kind);
    int periodOf(int line) const;
    void refitBarWidth();
    void updateValueAxis(int index, const KBar &bar);
    // The series points of one bar, without the figures of the last bar.
    void plotPoints(int index, const KBar &bar);
    // Last-close label and the subtitle with the bar's prices.
    void showLastBarFigures(const KBar &bar);
    void setScaleLabels(std::initializer_list<double> values);
    void setSymmetricAxis();
    void removeCursorLabel();
    void addCursorLabel(double y);
    void rebuildTitle();
    void recolorPoints();
    void paintCursorTime();

    std::vector<std::pair<QString, PaneLine>> m_lines;
    const LineSettingList *m_lineSettings = nullptr;
    ValueRange m_range;
    // Set while a live bar's update runs: rebuildChart computes only the tail.
    bool m_tailOnly = false;
    PaneKind m_kind = PaneKind::None;
    int m_pageSize = 90;
    int m_barWidth = 1;
    std::vector<FillMark> m_fillMarks;
};
