#pragma once

// The compact main window of window kind 1: the main window's menu, notice line and connection
// indicator on top; the minute chart, the combined chart and the tick list with the book on three
// tabs; the current product's board row; the account figures with the order and position pages;
// the horizontal order bar laid out for the narrow width. Every view is the main window's own,
// borrowed and given back (with the main window's layout restored) when the window closes. It
// docks at the top or right screen edge: hidden to a thin strip while the pointer is elsewhere,
// back when it comes over.

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class MainWindow;
class QLabel;
class QMenuBar;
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
    static constexpr int BoardRowHeight = 60;
    static constexpr int OrderAreaHeight = 154;
    // The order bar's width in the window; its pages get this less the width of its tabs.
    static constexpr int OrderBarWidth = 582;
    static constexpr int OrderPageHeight = 150;
    // Remembered geometry: the key of this window in the geometry file.
    static constexpr const char *GeometryKey = "CompactWindow";

    explicit CompactWindow(MainWindow *main);
    ~CompactWindow() override;

    // Double-clicks on the splitters put these back.
    void restoreChartArea();
    void restoreBookWidth();
    // The notice line beside "系統公告".
    void setNoticeText(const QString &text);
    QString noticeText() const;
    MainWindow *mainWindow() const { return m_main; }
    // In window kind 1 closing this window closes the main window too, except when the main
    // window itself closes it ("登入", "登出", a lost session): then it stays.
    void setClosesMainWindow(bool on) { m_closesMain = on; }
    // The compact window open on a main window, if any.
    static CompactWindow *of(const MainWindow *main);
    // The geometry to remember (where it shows when not hidden at a screen edge).
    QRect geometryToRemember() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Loan
    {
        QPointer<QWidget> view;
        std::function<void(QWidget *)> putBack;
        bool wasHidden = false;
    };
    // Widgets of the main window whose look changes here, with what they had.
    struct Restore
    {
        std::function<void()> undo;
    };
    void buildFrame();
    void uncheckListBoxes();
    void borrowViews();
    void relayoutControls();
    void layOutNarrowOrderBar();
    void layOutAccountFigures();
    void moveProductBox(int page);
    void applyNarrowFonts();
    void borrow(QWidget *view, QWidget *into, int stretch = 1);
    void remember(std::function<void()> undo) { m_restores.push_back({std::move(undo)}); }
    void giveBack();
    void updateCaption();
    void checkDocking(); // every 200 ms
    void hideAtEdge();   // every 200 ms while the pointer is away
    void applyRememberedGeometry();

    MainWindow *m_main = nullptr;
    QMenuBar *m_menuBar = nullptr;
    QWidget *m_noticePanel = nullptr;
    QLabel *m_noticeCaption = nullptr;
    QWidget *m_noticeStrip = nullptr;
    QLabel *m_noticeLine = nullptr;
    QWidget *m_toolPanel = nullptr;
    QWidget *m_body = nullptr;
    QTabWidget *m_tabs = nullptr;
    QSplitter *m_chartSplitter = nullptr;
    QSplitter *m_bookSplitter = nullptr;
    QWidget *m_minuteTab = nullptr;
    QWidget *m_technicalTab = nullptr;
    QWidget *m_ticksPanel = nullptr;
    QWidget *m_bookPanel = nullptr;
    QWidget *m_boardRowPanel = nullptr;
    QWidget *m_txDataPanel = nullptr;
    QWidget *m_accountPanel = nullptr;
    QWidget *m_orderPanel = nullptr;
    QString m_memberText;
    QString m_statusText;
    std::vector<Loan> m_loans;
    std::vector<Restore> m_restores;
    QMetaObject::Connection m_orderPageSwitch;
    QTimer m_dockTimer;
    QTimer m_hideTimer;
    bool m_returned = false;
    bool m_closesMain = true;
};
