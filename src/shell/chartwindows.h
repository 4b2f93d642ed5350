#pragma once

// The separate technical-analysis and minute-chart windows of the main window: each exists at
// most once, borrows the main window's own chart (and, for the minute chart, the book) and gives
// them back when it closes. While a window is open its tab's "顯示未平倉單" and "顯示未成交單"
// boxes are unticked and hidden. Each window opens where it was last closed, in this run or an
// earlier one, when that still fits a screen; otherwise centred on the main window.

#include "charts/intradaychartview.h"
#include "charts/intradaychartwindow.h"
#include "charts/technicalchartview.h"
#include "charts/technicalchartwindow.h"
#include "shell/windowgeometrystore.h"

#include <QObject>
#include <QPointer>

class TradingHost;
class QWidget;

class ChartWindows : public QObject
{
    Q_OBJECT
public:
    // Keys of the remembered geometries.
    static constexpr const char *TechnicalGeometryKey = "TechnicalChartWindow";
    static constexpr const char *IntradayGeometryKey = "IntradayChartWindow";

    ChartWindows(QWidget *mainWindow, TradingHost *trading);
    ~ChartWindows() override;

    void setMinuteChart(IntradayChartView *chart, QWidget *home) { m_minute = chart, m_minuteHome = home; }
    void setCombinedChart(TechnicalChartView *chart, QWidget *home) { m_combined = chart, m_combinedHome = home; }
    void setBook(QWidget *book) { m_book = book; }

    // "新視窗": creates the window if needed, moves the view(s) in and shows it.
    TechnicalChartWindow *openTechnicalWindow();
    IntradayChartWindow *openIntradayWindow();
    bool technicalWindowOpen() const { return !m_technicalWindow.isNull(); }
    bool intradayWindowOpen() const { return !m_intradayWindow.isNull(); }
    TechnicalChartWindow *technicalWindow() const { return m_technicalWindow; }
    IntradayChartWindow *intradayWindow() const { return m_intradayWindow; }

signals:
    // A window opened: the owner asks for the current product's data in it.
    void technicalWindowOpened();
    void intradayWindowOpened();
    // Views changed windows: the style sheet polished them again, the colour scheme goes on anew.
    void viewsMoved();

private:
    void showListBoxes(int tab, bool on);
    void rememberGeometry(ChartWindow *window, const char *key);

    QWidget *m_main = nullptr;
    TradingHost *m_trading = nullptr;
    QPointer<IntradayChartView> m_minute;
    QPointer<QWidget> m_minuteHome;
    QPointer<TechnicalChartView> m_combined;
    QPointer<QWidget> m_combinedHome;
    QPointer<QWidget> m_book;
    QPointer<TechnicalChartWindow> m_technicalWindow;
    QPointer<IntradayChartWindow> m_intradayWindow;
    WindowGeometryStore m_geometries;
};
