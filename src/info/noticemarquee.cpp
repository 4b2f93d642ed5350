#include "info/noticemarquee.h"

#include "info/noticerules.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

NoticeMarquee::NoticeMarquee(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sPanel1"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#sPanel1 { background: rgb(20,20,20); }"));
    lSysNote = new QLabel(QStringLiteral("系統公告"), this);
    lSysNote->setObjectName(QStringLiteral("lSysNote"));
    lSysNote->setStyleSheet(QStringLiteral("QLabel { color: yellow; background: transparent; }"));
    lSysNote->setCursor(Qt::PointingHandCursor);
    lSysNote->installEventFilter(this);
    lSysNote->adjustSize();
    lSysNote->move(0, 0);
    // At start-up the line is empty.
    setText(QString());
}

void NoticeMarquee::setColourScheme(ColourScheme scheme)
{
    const bool dark = scheme == ColourScheme::Dark;
    setStyleSheet(dark ? QStringLiteral("#sPanel1 { background: rgb(20,20,20); }")
                       : QStringLiteral("#sPanel1 { background: rgb(221,221,221); }"));
    lSysNote->setStyleSheet(dark ? QStringLiteral("QLabel { color: rgb(255,255,0); background: transparent; }")
                                 : QStringLiteral("QLabel { color: black; background: transparent; }"));
}

QSize NoticeMarquee::sizeHint() const
{
    return {420, lSysNote->sizeHint().height() + 4};
}

void NoticeMarquee::setText(const QString &text)
{
    lSysNote->setText(text);
    lSysNote->adjustSize();
    lSysNote->move(lSysNote->x(), std::max(0, (height() - lSysNote->height()) / 2));
}

QString NoticeMarquee::text() const
{
    return lSysNote->text();
}

int NoticeMarquee::labelLeft() const
{
    return lSysNote->x();
}

void NoticeMarquee::step()
{
    if (lSysNote->text().isEmpty())
        return;
    const int left = marqueeStep(lSysNote->x(), lSysNote->width(), width());
    lSysNote->move(left, std::max(0, (height() - lSysNote->height()) / 2));
}

bool NoticeMarquee::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lSysNote && event->type() == QEvent::MouseButtonRelease) {
        const auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton)
            emit clicked();
    }
    return QWidget::eventFilter(watched, event);
}
