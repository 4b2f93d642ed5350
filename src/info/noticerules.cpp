#include "info/noticerules.h"

#include "protocol/packet.h"
#include "protocol/recordstore.h"

namespace {
const QString Gap = QStringLiteral("        "); // eight spaces between notices
}

bool isUrgentNotice(const QString &text)
{
    return text.startsWith(QLatin1Char('!'));
}

MarqueeContent buildMarquee(const QStringList &notices)
{
    MarqueeContent m;
    for (const QString &n : notices) {
        if (isUrgentNotice(n)) {
            const QString body = n.mid(1);
            m.text += body + Gap;
            m.urgent << body;
        } else {
            m.text += n + Gap;
        }
    }
    return m;
}

MarqueeContent buildMarquee(const Store<NoticeRecord> &notices)
{
    QStringList texts;
    for (int i = 0; i < notices.count(); ++i)
        texts << notices.at(i).text();
    return buildMarquee(texts);
}

int marqueeStep(int left, int labelWidth, int stripWidth)
{
    if (left + labelWidth <= 0)
        return stripWidth;
    return left - 30;
}

QString noticeDateText(double dayCount)
{
    if (!(dayCount > 0))
        return {};
    const QDateTime dt = fromDayCount(dayCount);
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy/MM/dd")) : QString();
}
