#include "info/noticerules.h"

#include "protocol/packet.h"
#include "protocol/recordstore.h"

namespace {
const QString Gap = QStringLiteral("        "); // eight spaces between notices
}

bool IsUrgentNotice(const QString &text)
{
    return text.startsWith(QLatin1Char('!'));
}

MarqueeContent BuildMarquee(const QStringList &notices)
{
    MarqueeContent m;
    for (const QString &n : notices) {
        if (IsUrgentNotice(n)) {
            const QString body = n.mid(1);
            m.text += body + Gap;
            m.urgent << body;
        } else {
            m.text += n + Gap;
        }
    }
    return m;
}

MarqueeContent BuildMarquee(const Store<NoticeRecord> &notices)
{
    QStringList texts;
    for (int i = 0; i < notices.count(); ++i)
        texts << notices.at(i).text();
    return BuildMarquee(texts);
}

int MarqueeStep(int left, int labelWidth, int stripWidth)
{
    if (left + labelWidth <= 0)
        return stripWidth;
    return left - 30;
}

QString NoticeDateText(double dayCount)
{
    if (!(dayCount > 0))
        return {};
    const QDateTime dt = FromDayCount(dayCount);
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy/MM/dd")) : QString();
}
