#include "slidingpopup.h"

#include "messagebox.h"

#include <QCoreApplication>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace SlideGeometry {

Area fromRect(const QRect &r)
{
    return Area{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

QPoint startPos(MsgEdge edge, const Area &a, QSize size)
{
    const int W = size.width();
    const int H = size.height();
    switch (edge) {
    case MsgEdge::Left:
        return {a.L - W + 1, (a.B - H) / 2};
    case MsgEdge::Right:
        return {a.R - 1, (a.B - H) / 2};
    case MsgEdge::Top:
        return {a.R - W, a.T - H + 1};
    case MsgEdge::Bottom:
        break;
    }
    return {a.R - W, a.B - 1};
}

QPoint restPos(MsgEdge edge, const Area &a, QSize size, QPoint current)
{
    switch (edge) {
    case MsgEdge::Left:
        return {a.L, current.y()};
    case MsgEdge::Right:
        return {a.R - size.width(), current.y()};
    case MsgEdge::Top:
        return {current.x(), a.T};
    case MsgEdge::Bottom:
        break;
    }
    return {current.x(), a.B - size.height()};
}

int stepSize(int n)
{
    return n * 3 / 11 + 1;
}

bool slideInDone(MsgEdge edge, const Area &a, QSize size, QPoint pos)
{
    switch (edge) {
    case MsgEdge::Left:
        return pos.x() >= a.L;
    case MsgEdge::Right:
        return pos.x() <= a.R - size.width();
    case MsgEdge::Top:
        return pos.y() >= a.T;
    case MsgEdge::Bottom:
        break;
    }
    return pos.y() + size.height() <= a.B;
}

QPoint slideInMove(MsgEdge edge, const Area &a, QSize size, QPoint pos, int step)
{
    const QPoint rest = restPos(edge, a, size, pos);
    switch (edge) {
    case MsgEdge::Left:
        return {std::min(pos.x() + step, rest.x()), pos.y()};
    case MsgEdge::Right:
        return {std::max(pos.x() - step, rest.x()), pos.y()};
    case MsgEdge::Top:
        return {pos.x(), std::min(pos.y() + step, rest.y())};
    case MsgEdge::Bottom:
        break;
    }
    return {pos.x(), std::max(pos.y() - step, rest.y())};
}

QPoint slideOutMove(MsgEdge edge, QPoint pos, int step)
{
    switch (edge) {
    case MsgEdge::Left:
        return {pos.x() - step, pos.y()};
    case MsgEdge::Right:
        return {pos.x() + step, pos.y()};
    case MsgEdge::Top:
        return {pos.x(), pos.y() - step};
    case MsgEdge::Bottom:
        break;
    }
    return {pos.x(), pos.y() + step};
}

bool slideOutContinues(MsgEdge edge, const Area &a, QSize size, QPoint pos)
{
    switch (edge) {
    case MsgEdge::Left:
        return pos.x() > a.L - size.width() + 2;
    case MsgEdge::Right:
        return pos.x() < a.R - 2;
    case MsgEdge::Top:
        return pos.y() > a.T - size.height() + 1;
    case MsgEdge::Bottom:
        break;
    }
    return pos.y() < a.B - 2;
}

QRgb gradientColumn(QRgb left, QRgb right, int x, int width)
{
    if (width <= 0)
        return left;
    auto mix = [&](int l, int r) { return l + x * (r - l) / width; };
    return qRgb(mix(qRed(left), qRed(right)), mix(qGreen(left), qGreen(right)),
                mix(qBlue(left), qBlue(right)));
}

QRgb leftColour(MsgKind)
{
    return qRgb(255, 255, 255);
}

QRgb rightColour(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Error:
        return qRgb(240, 128, 128);
    case MsgKind::Warning:
        return qRgb(224, 240, 128);
    case MsgKind::Info:
        break;
    }
    return qRgb(128, 224, 240);
}

QImage background(MsgKind kind, QSize size)
{
    QImage img(size, QImage::Format_RGB888);
    if (img.isNull())
        return img;
    const QRgb l = leftColour(kind);
    const QRgb r = rightColour(kind);
    for (int x = 0; x < size.width(); ++x) {
        const QRgb c = gradientColumn(l, r, x, size.width());
        for (int y = 0; y < size.height(); ++y)
            img.setPixel(x, y, c);
    }
    const QRgb frame = qRgb(119, 119, 119);
    for (int x = 0; x < size.width(); ++x) {
        img.setPixel(x, 0, frame);
        img.setPixel(x, size.height() - 1, frame);
    }
    for (int y = 0; y < size.height(); ++y) {
        img.setPixel(0, y, frame);
        img.setPixel(size.width() - 1, y, frame);
    }
    return img;
}

} // namespace SlideGeometry

namespace {

QMutex g_registryLock;
QList<SlidingPopup *> g_registry;

std::function<void(const QString &, MsgKind)> &fadeHandler()
{
    static std::function<void(const QString &, MsgKind)> h;
    return h;
}

// The three 32 x 32 kind icons, drawn here so that they look the same on every desktop.
QPixmap kindIcon(MsgKind kind)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f;
    f.setBold(true);
    f.setPixelSize(20);
    p.setFont(f);
    switch (kind) {
    case MsgKind::Error:
        p.setPen(QPen(QColor(140, 0, 0), 1.5));
        p.setBrush(QColor(220, 40, 40));
        p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
        p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10.5, 10.5), QPointF(21.5, 21.5));
        p.drawLine(QPointF(21.5, 10.5), QPointF(10.5, 21.5));
        break;
    case MsgKind::Info:
        p.setPen(QPen(QColor(0, 70, 150), 1.5));
        p.setBrush(QColor(30, 120, 220));
        p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
        p.setPen(Qt::white);
        p.drawText(QRect(0, 1, 32, 32), Qt::AlignCenter, QStringLiteral("i"));
        break;
    case MsgKind::Warning: {
        QPainterPath tri;
        tri.moveTo(16, 2);
        tri.lineTo(30.5, 29);
        tri.lineTo(1.5, 29);
        tri.closeSubpath();
        p.setPen(QPen(QColor(150, 110, 0), 1.5));
        p.setBrush(QColor(250, 200, 30));
        p.drawPath(tri);
        p.setPen(Qt::black);
        p.drawText(QRect(0, 6, 32, 24), Qt::AlignCenter, QStringLiteral("!"));
        break;
    }
    }
    return pm;
}

QFont messageFont()
{
    QFont f;
    f.setFamilies({QStringLiteral("細明體"), QStringLiteral("MingLiU"),
                   QStringLiteral("AR PL UMing TW"), QStringLiteral("Noto Sans CJK TC")});
    f.setPixelSize(16);
    return f;
}

} // namespace

SlidingPopup::SlidingPopup(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("SlidingPopup"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    resize(ClientWidth, ClientHeight);

    m_iconLabel = new QLabel(this);
    m_iconLabel->setObjectName(QStringLiteral("iconLabel"));
    m_iconLabel->setGeometry(9, 9, 32, 32);

    m_titleLabel = new QLabel(QStringLiteral("重要通知"), this);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    QFont titleFont = messageFont();
    titleFont.setBold(true);
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setStyleSheet(QStringLiteral("color: red; background: transparent;"));
    m_titleLabel->setGeometry(49, 9, 200, 32);

    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("messageLabel"));
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_messageLabel->setFont(messageFont());
    m_messageLabel->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    m_messageLabel->setGeometry(9, 54, LabelWidth, LabelHeight);

    // A click anywhere, labels included, reaches the window itself.
    for (QLabel *l : {m_iconLabel, m_titleLabel, m_messageLabel})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);

    if (const QScreen *s = QGuiApplication::primaryScreen()) {
        m_workArea = s->availableGeometry();
        move(-300, s->geometry().height() + 300);
    }

    {
        QMutexLocker lock(&g_registryLock);
        g_registry.append(this);
    }
    // Pop-ups still alive when the program ends are destroyed with it.
    static const bool cleanupHooked = [] {
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, &SlidingPopup::destroyAll);
        return true;
    }();
    (void)cleanupHooked;

    m_slideInTimer = new QTimer(this);
    m_slideInTimer->setInterval(StepIntervalMs);
    connect(m_slideInTimer, &QTimer::timeout, this, &SlidingPopup::slideInStep);
    m_stayTimer = new QTimer(this);
    m_stayTimer->setSingleShot(true);
    m_stayTimer->setInterval(StayMs);
    connect(m_stayTimer, &QTimer::timeout, this, &SlidingPopup::leave);
    m_slideOutTimer = new QTimer(this);
    m_slideOutTimer->setInterval(StepIntervalMs);
    connect(m_slideOutTimer, &QTimer::timeout, this, &SlidingPopup::slideOutStep);

    setKind(MsgKind::Info);
    m_slideInTimer->start();
}

SlidingPopup::~SlidingPopup()
{
    m_slideInTimer->stop();
    m_stayTimer->stop();
    m_slideOutTimer->stop();
    QMutexLocker lock(&g_registryLock);
    g_registry.removeAll(this);
}

QList<SlidingPopup *> SlidingPopup::livePopups()
{
    QMutexLocker lock(&g_registryLock);
    return g_registry;
}

void SlidingPopup::destroyAll()
{
    QList<SlidingPopup *> forms;
    {
        QMutexLocker lock(&g_registryLock);
        forms = g_registry;
    }
    // Each destructor takes the lock to unregister, so delete outside it.
    qDeleteAll(forms);
}

void SlidingPopup::setKind(MsgKind kind)
{
    m_kind = kind;
    m_iconLabel->setPixmap(kindIcon(kind));
    m_bg = SlideGeometry::background(kind, size());
}

int SlidingPopup::textHeight(const QString &text) const
{
    const QFontMetrics fm(m_messageLabel->font());
    return fm.boundingRect(QRect(0, 0, LabelWidth, 1 << 20), Qt::TextWordWrap, text).height();
}

QString SlidingPopup::text() const
{
    return m_messageLabel->text();
}

void SlidingPopup::setStayTime(int ms)
{
    m_stayTimer->setInterval(ms);
}

bool SlidingPopup::isSlidingIn() const { return m_slideInTimer->isActive(); }
bool SlidingPopup::isStaying() const { return m_stayTimer->isActive(); }
bool SlidingPopup::isSlidingOut() const { return m_slideOutTimer->isActive(); }

void SlidingPopup::showMessage(const QString &text, MsgKind kind)
{
    m_messageLabel->setText(text);
    m_titleLabel->setText(QStringLiteral("重要通知"));
    m_edge = MsgEdge::Bottom;
    const int need = textHeight(text);
    if (need > m_messageLabel->height()) {
        const int grow = need - m_messageLabel->height();
        m_messageLabel->resize(m_messageLabel->width(), m_messageLabel->height() + grow);
        resize(width(), height() + grow);
    }
    setKind(kind);
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    QList<QPair<int, int>> shown;
    for (SlidingPopup *other : livePopups())
        if (other != this && other->isVisible() && other->m_edge == m_edge && !other->isSlidingOut())
            shown << qMakePair(other->m_stackOffset, other->height());
    m_stackOffset = stackOffsetFor(shown, height(), m_workArea.height());
    startAtEdge();
    show();
}

void SlidingPopup::startAtEdge()
{
    move(SlideGeometry::startPos(m_edge, SlideGeometry::fromRect(slideArea()), size()));
    m_bg = SlideGeometry::background(m_kind, size());
    update();
}

void SlidingPopup::slideInStep()
{
    ++m_stepCount;
    m_step = SlideGeometry::stepSize(m_stepCount);
    const auto area = SlideGeometry::fromRect(slideArea());
    if (SlideGeometry::slideInDone(m_edge, area, size(), pos())) {
        m_slideInTimer->stop();
        startStay();
        return;
    }
    move(SlideGeometry::slideInMove(m_edge, area, size(), pos(), m_step));
}

void SlidingPopup::startStay()
{
    m_stayTimer->start();
}

void SlidingPopup::leave()
{
    m_slideInTimer->stop();
    m_stayTimer->stop();
    if (!m_slideOutTimer->isActive())
        m_slideOutTimer->start();
}

void SlidingPopup::slideOutStep()
{
    m_stepCount = std::max(0, m_stepCount - 1);
    m_step = SlideGeometry::stepSize(m_stepCount);
    const QPoint next = SlideGeometry::slideOutMove(m_edge, pos(), m_step);
    move(next);
    if (!SlideGeometry::slideOutContinues(m_edge, SlideGeometry::fromRect(slideArea()), size(), next)) {
        m_slideOutTimer->stop();
        close();
    }
}

void SlidingPopup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, m_bg);
}

void SlidingPopup::mousePressEvent(QMouseEvent *e)
{
    e->accept();
    leave();
}

void setFadeMessageHandler(std::function<void(const QString &, MsgKind)> handler)
{
    fadeHandler() = std::move(handler);
}

int stackOffsetFor(const QList<QPair<int, int>> &shown, int height, int workAreaHeight)
{
    int offset = 0;
    for (const auto &[otherOffset, otherHeight] : shown)
        offset = std::max(offset, otherOffset + otherHeight);
    if (offset > 0 && offset + height > workAreaHeight)
        return 0;
    return offset;
}

namespace {
QMutex g_historyLock;
QList<PopupRecord> g_history;
} // namespace

QList<PopupRecord> PopupHistory::entries()
{
    QMutexLocker lock(&g_historyLock);
    return g_history;
}

void PopupHistory::add(const QString &text, const QDateTime &time)
{
    QMutexLocker lock(&g_historyLock);
    if (!g_history.isEmpty() && g_history.last().time.date() != time.date())
        g_history.clear();
    g_history.append({time, text});
    while (g_history.size() > MaxEntries)
        g_history.removeFirst();
}

void PopupHistory::clear()
{
    QMutexLocker lock(&g_historyLock);
    g_history.clear();
}

SlidingPopup *showFadeMessage(const QString &text, MsgKind kind)
{
    runBeforeMessageBoxHook();
    PopupHistory::add(text, QDateTime::currentDateTime());
    if (fadeHandler()) {
        fadeHandler()(text, kind);
        return nullptr;
    }
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    auto *form = new SlidingPopup(nullptr);
    form->showMessage(text, kind);
    return form;
}
