#include "info/noticemarquee.h"

#include "info/noticerules.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

NoticeMarquee::NoticeMarquee(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("noticeStrip"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#noticeStrip { background: rgb(20,20,20); }"));
    m_noticeLabel = new QLabel(QStringLiteral("系統公告"), this);
    m_noticeLabel->setObjectName(QStringLiteral("noticeLabel"));
    m_noticeLabel->setStyleSheet(QStringLiteral("QLabel { color: yellow; background: transparent; }"));
    m_noticeLabel->setCursor(Qt::PointingHandCursor);
    m_noticeLabel->installEventFilter(this);
    m_noticeLabel->adjustSize();
    m_noticeLabel->move(0, 0);
    // At start-up the line is empty.
    setText(QString());
}

void NoticeMarquee::setColourScheme(ColourScheme scheme)
{
    const bool dark = scheme == ColourScheme::Dark;
    setStyleSheet(dark ? QStringLiteral("#noticeStrip { background: rgb(20,20,20); }")
                       : QStringLiteral("#noticeStrip { background: rgb(221,221,221); }"));
    m_noticeLabel->setStyleSheet(dark ? QStringLiteral("QLabel { color: rgb(255,255,0); background: transparent; }")
                                 : QStringLiteral("QLabel { color: black; background: transparent; }"));
}

QSize NoticeMarquee::sizeHint() const
{
    return {420, m_noticeLabel->sizeHint().height() + 4};
}

void NoticeMarquee::setText(const QString &text)
{
    m_noticeLabel->setText(text);
    m_noticeLabel->adjustSize();
    m_noticeLabel->move(m_noticeLabel->x(), std::max(0, (height() - m_noticeLabel->height()) / 2));
}

QString NoticeMarquee::text() const
{
    return m_noticeLabel->text();
}

int NoticeMarquee::labelLeft() const
{
    return m_noticeLabel->x();
}

void NoticeMarquee::step()
{
    if (m_noticeLabel->text().isEmpty())
        return;
    const int left = marqueeStep(m_noticeLabel->x(), m_noticeLabel->width(), width());
    m_noticeLabel->move(left, std::max(0, (height() - m_noticeLabel->height()) / 2));
}

bool NoticeMarquee::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_noticeLabel && event->type() == QEvent::MouseButtonRelease) {
        const auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton)
            emit clicked();
    }
    return QWidget::eventFilter(watched, event);
}
