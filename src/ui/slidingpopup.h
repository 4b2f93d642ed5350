#pragma once

#include <QDateTime>
#include <QImage>
#include <QPair>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>

class QLabel;
class QTimer;

// Sliding pop-up: a borderless window that slides in at an edge of the work area, stays,
// and slides out again, without taking the focus.

enum class MsgKind { Error = 0, Info = 1, Warning = 2 };
enum class MsgEdge { Left = 0, Right = 1, Top = 2, Bottom = 3 };

// Geometry and step arithmetic of the slide, on a work area given with exclusive right and
// bottom (R = x + width, B = y + height), as the desktop reports it.
namespace SlideGeometry {
struct Area {
    int L, T, R, B;
};
Area fromRect(const QRect &workArea);
// Start position at the edge (only one pixel row/column inside the work area).
QPoint startPos(MsgEdge edge, const Area &a, QSize size);
// Resting position fully inside the work area at that edge.
QPoint restPos(MsgEdge edge, const Area &a, QSize size, QPoint current);
// Step size for step counter n: n * 3 / 11 + 1.
int stepSize(int n);
// True when the window already lies fully inside the work area at its edge.
bool slideInDone(MsgEdge edge, const Area &a, QSize size, QPoint pos);
// One slide-in move toward the inside, never beyond the resting position.
QPoint slideInMove(MsgEdge edge, const Area &a, QSize size, QPoint pos, int step);
// One slide-out move back toward the edge.
QPoint slideOutMove(MsgEdge edge, QPoint pos, int step);
// True while the window is still visible by more than a small margin.
bool slideOutContinues(MsgEdge edge, const Area &a, QSize size, QPoint pos);
// Colour of column x of a gradient of the given width: left + x * (right - left) / width.
QRgb gradientColumn(QRgb left, QRgb right, int x, int width);
// Left and right gradient colours of a kind.
QRgb leftColour(MsgKind kind);
QRgb rightColour(MsgKind kind);
// Background bitmap: the gradient with a one-pixel frame in RGB(119,119,119).
QImage background(MsgKind kind, QSize size);
} // namespace SlideGeometry

class SlidingPopup : public QWidget {
    Q_OBJECT
public:
    explicit SlidingPopup(QWidget *parent = nullptr);
    ~SlidingPopup() override;

    static constexpr int ClientWidth = 312;
    static constexpr int ClientHeight = 237;
    static constexpr int LabelWidth = 296;
    static constexpr int LabelHeight = 179;
    static constexpr int StepIntervalMs = 15;
    static constexpr int StayMs = 15000;

    // Sets text and kind, grows for a long text, shows without activation and starts at the edge.
    void showMessage(const QString &text, MsgKind kind);
    // Starts the slide-out at once (what a click does).
    void leave();

    QString text() const;
    MsgKind kind() const { return m_kind; }
    MsgEdge edge() const { return m_edge; }
    int stepCounter() const { return m_stepCount; }
    bool isSlidingIn() const;
    bool isStaying() const;
    bool isSlidingOut() const;
    QRect workArea() const { return m_workArea; }
    // Pixels kept free below this pop-up for the ones shown before it (they stack upwards).
    int stackOffset() const { return m_stackOffset; }
    // Tests: a fixed work area in place of the screen's available geometry.
    void setWorkArea(const QRect &r) { m_workArea = r; }
    // Tests: the stay time (15 s by default).
    void setStayTime(int ms);
    QLabel *messageLabel() const { return m_messageLabel; }
    QLabel *titleLabel() const { return m_titleLabel; }

    // Height the label needs for a text, word-wrapped at the label's width.
    int textHeight(const QString &text) const;

    // Live pop-ups, guarded by a lock.
    static QList<SlidingPopup *> livePopups();
    // End of program: destroys every pop-up still alive.
    static void destroyAll();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    void slideInStep();
    void slideOutStep();
    void startStay();
    void startAtEdge();
    void setKind(MsgKind kind);
    // The work area above the pop-ups this one stacks on.
    QRect slideArea() const { return m_workArea.adjusted(0, 0, 0, -m_stackOffset); }

    QLabel *m_messageLabel;
    QLabel *m_titleLabel;
    QLabel *m_iconLabel;
    QTimer *m_slideInTimer;
    QTimer *m_stayTimer;
    QTimer *m_slideOutTimer;
    QImage m_bg;
    QRect m_workArea;
    MsgKind m_kind = MsgKind::Info;
    MsgEdge m_edge = MsgEdge::Bottom;
    int m_stepCount = 0;
    int m_stackOffset = 0;
    int m_step = 0;
};

// Offset of a new pop-up of the given height above those still shown (their offsets and
// heights); back to 0 when the stack would leave the work area.
int stackOffsetFor(const QList<QPair<int, int>> &shown, int height, int workAreaHeight);

// Texts of the day's pop-ups, oldest first, for the "訊息記錄" window; at most MaxEntries
// (the oldest go first), emptied when the day changes.
struct PopupRecord {
    QDateTime time;
    QString text;
};
namespace PopupHistory {
inline constexpr int MaxEntries = 500;
QList<PopupRecord> entries();
void add(const QString &text, const QDateTime &time);
void clear();
} // namespace PopupHistory

// Creates a pop-up without owner and slides it in from the bottom right of the work area.
// Returns it (it deletes itself when it has left).
SlidingPopup *showFadeMessage(const QString &text, MsgKind kind = MsgKind::Info);
inline SlidingPopup *showFadeMessage(const QString &text, int kind)
{
    return showFadeMessage(text, static_cast<MsgKind>(kind < 0 || kind > 2 ? 1 : kind));
}
// Replaces the display of showFadeMessage (tests, headless runs); empty restores it.
// While a handler is set, showFadeMessage returns nullptr.
void setFadeMessageHandler(std::function<void(const QString &, MsgKind)> handler);
