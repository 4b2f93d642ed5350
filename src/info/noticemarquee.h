#pragma once

// The dark strip with the scrolling notice line. The label is a child of the
// strip and moves inside it; step() is one tick of the marquee timer.

#include "ui/colourscheme.h"

#include <QWidget>

class QLabel;

class NoticeMarquee : public QWidget
{
    Q_OBJECT
public:
    explicit NoticeMarquee(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;
    // One tick: nothing with an empty text; otherwise 30 pixels to the left, wrapping to the right.
    void step();
    int labelLeft() const;

    QSize sizeHint() const override;

    // Dark: yellow on a black strip; light: black on the window's light grey.
    void setColourScheme(ColourScheme scheme);

signals:
    // A click on the line opens the notice list.
    void clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_noticeLabel = nullptr;
};
