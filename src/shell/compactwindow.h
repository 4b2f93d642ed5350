#pragma once

// The compact main window of window kind 1: the minute chart, the combined chart and the tick
// list with the book on three tabs over the account figures and the horizontal order bar, all
// borrowed from the main window and given back when it closes. It docks at the top or right
// screen edge: hidden to a thin strip while the pointer is elsewhere, back when it comes over.

#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <vector>

class MainWindow;
class QLabel;
class QSplitter;
class QTabWidget;

// Edge docking, apart from the widget so that it can be checked on plain rectangles.
namespace CompactDocking {
inline constexpr int TopStrip = 3;   // rows left visible when hidden at the top
inline constexpr int RightStrip = 4; // columns left visible when hidden at the right
// Docked: the top at most 3 pixels, or the right edge at or past the screen's right edge.
bool isDocked(const QRect &frame, const QRect &screen);
// Where a docked window slides back to while the pointer is over it.
QPoint shownPosition(const QRect &frame, const QRect &screen);
// Where it hides once the pointer has left it.
QPoint hiddenPosition(const QRect &frame, const QRect &screen);
} // namespace CompactDocking

class CompactWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ChartAreaHeight = 241;
    static constexpr int BookWidth = 322;

    explicit CompactWindow(MainWindow *main);
    ~CompactWindow() override;

    // Double-clicks on the splitters put these back.
    void restoreChartArea();
    void restoreBookWidth();
    // "系統公告": the latest notice text.
    void setNoticeText(const QString &text);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Loan
    {
        QPointer<QWidget> view;
        QPointer<QWidget> home;
        int stretch = 0;
    };
    void borrow(QWidget *view, QWidget *into, int stretch = 1);
    void returnViews();
    void checkDocking(); // every 200 ms
    void hideAtEdge();   // every 200 ms while the pointer is away

    MainWindow *m_main = nullptr;
    QLabel *m_notice = nullptr;
    QTabWidget *m_tabs = nullptr;
    QSplitter *m_chartSplitter = nullptr;
    QSplitter *m_bookSplitter = nullptr;
    std::vector<Loan> m_loans;
    QTimer m_dockTimer;
    QTimer m_hideTimer;
    bool m_returned = false;
};
