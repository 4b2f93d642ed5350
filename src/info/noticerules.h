#pragma once

// Rules of the system notices, free of widgets.

#include <QString>
#include <QStringList>

class RecordStore;
template <class R> class Store;
class NoticeRecord;

// A notice whose text begins with "!" pops up after a login.
bool isUrgentNotice(const QString &text);

// The marquee text of a notice list and the texts that pop up (urgent ones, without the "!").
struct MarqueeContent
{
    QString text;          // every notice (urgent ones without the "!"), each followed by eight spaces
    QStringList urgent;    // texts of the urgent notices, in list order
};
MarqueeContent buildMarquee(const QStringList &notices);
MarqueeContent buildMarquee(const Store<NoticeRecord> &notices);

// One marquee step: the label's new left edge. Moves 30 pixels to the left; a label that has
// already gone past the strip's left edge (left + width <= 0) starts again at the right edge.
int marqueeStep(int left, int labelWidth, int stripWidth);

// Publication date of a notice as shown ("yyyy/MM/dd"); empty for a date that is not positive.
QString noticeDateText(double dayCount);
