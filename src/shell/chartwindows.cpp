#include "shell/chartwindows.h"

#include "charts/intradaychartview.h"
#include "charts/intradaychartwindow.h"
#include "charts/technicalchartview.h"
#include "charts/technicalchartwindow.h"
#include "trading/tradinghost.h"

#include <QCheckBox>

namespace {
constexpr int MinuteTab = 0;
constexpr int TechnicalTab = 1;
}

ChartWindows::ChartWindows(QWidget *mainWindow, TradingHost *trading)
    : QObject(mainWindow), m_main(mainWindow), m_trading(trading)
{
}

ChartWindows::~ChartWindows()
{
    // The windows are top-level children of the main window; they go with it.
}

void ChartWindows::rememberGeometry(ChartWindow *window, const char *key)
{
    m_geometries.restore(window, QString::fromLatin1(key), m_main);
    connect(window, &ChartWindow::closed, this, [this, window, key] { m_geometries.save(QString::fromLatin1(key), window->geometry()); });
}

void ChartWindows::showListBoxes(int tab, bool on)
{
    if (!m_trading)
        return;
    QWidget *panel = m_trading->chartPanel(tab);
    if (!panel)
        return;
    for (const char *name : {"showOrdersBox", "showPositionsBox"}) {
        if (auto *box = panel->findChild<QCheckBox *>(QString::fromLatin1(name))) {
            if (!on)
                box->setChecked(false);
            box->setVisible(on);
        }
    }
    m_trading->arrangeChartLists(tab);
}

TechnicalChartWindow *ChartWindows::openTechnicalWindow()
{
    if (m_technicalWindow) {
        m_technicalWindow->raise();
        m_technicalWindow->activateWindow();
        return m_technicalWindow;
    }
    auto *w = new TechnicalChartWindow(m_main);
    m_technicalWindow = w;
    rememberGeometry(w, TechnicalGeometryKey);
    // Hidden whatever happens next.
    showListBoxes(TechnicalTab, false);
    w->borrowChart(m_combined, m_combinedHome);
    connect(w, &ChartWindow::closed, this, [this] {
        showListBoxes(TechnicalTab, true);
        if (m_combined)
            m_combined->requestRelayout();
        emit viewsMoved();
    });
    w->show();
    emit viewsMoved();
    emit technicalWindowOpened();
    return w;
}

IntradayChartWindow *ChartWindows::openIntradayWindow()
{
    if (m_intradayWindow) {
        m_intradayWindow->raise();
        m_intradayWindow->activateWindow();
        return m_intradayWindow;
    }
    auto *w = new IntradayChartWindow(m_main);
    m_intradayWindow = w;
    rememberGeometry(w, IntradayGeometryKey);
    showListBoxes(MinuteTab, false);
    w->borrowChart(m_minute, m_minuteHome);
    if (m_book) {
        // The tab's panel must not take the book back while the window has it.
        if (m_trading)
            m_trading->setBookWidget(nullptr);
        w->borrowBook(m_book, m_book->parentWidget());
    }
    connect(w, &ChartWindow::closed, this, [this] {
        if (m_trading && m_book)
            m_trading->setBookWidget(m_book);
        showListBoxes(MinuteTab, true);
        emit viewsMoved();
    });
    w->show();
    emit viewsMoved();
    emit intradayWindowOpened();
    return w;
}
