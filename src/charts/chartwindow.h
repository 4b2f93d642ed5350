#pragma once

// A separate window that borrows views from the main window: a top bar with "關閉視窗" over a
// content area. A borrowed view changes its parent only; closing the window puts every view back
// into the layout of the widget it came from, then the window is destroyed.
//
//   auto *w = new TechnicalChartWindow(mainWindow);   // or IntradayChartWindow
//   w->borrow(chart, chartTabHost);                   // chart leaves chartTabHost's layout
//   connect(w, &ChartWindow::closed, ...);            // views are home again when this fires
//   w->show();

#include <QPointer>
#include <QWidget>

#include <vector>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

class ChartWindow : public QWidget
{
    Q_OBJECT
public:
    // owner: the window to centre on the first time (the main window); not the Qt parent's role
    // here, the window is top-level and always on top. geometryKey names the remembered geometry.
    ChartWindow(QWidget *owner, const QString &title, QSize size, const QString &geometryKey);
    ~ChartWindow() override;

    // The view leaves home (its layout, at the given stretch on return) for the content area.
    void borrow(QWidget *view, QWidget *home, int stretch = 1);
    // Where borrowed views go; subclasses add their own areas beside it.
    QWidget *contentArea() const { return m_content; }
    // The top bar, for subclasses' own controls left of "關閉視窗".
    QHBoxLayout *topBar() const { return m_topBar; }

    // The geometry a window of this key last had, for the next one (empty: never opened).
    static QRect rememberedGeometry(const QString &key);

signals:
    // The window is closing; its views are back in their homes.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    // Moves a view into a container of the window (used by borrow and by subclasses).
    void borrowInto(QWidget *view, QWidget *home, QWidget *container, int stretch);

private:
    struct Loan
    {
        QPointer<QWidget> view;
        QPointer<QWidget> home;
        int stretch = 1;
    };
    void returnViews();

    QString m_geometryKey;
    QWidget *m_content = nullptr;
    QHBoxLayout *m_topBar = nullptr;
    QPushButton *m_closeButton = nullptr;
    std::vector<Loan> m_loans;
    bool m_returned = false;
};
