#include "info/infocontext.h"

#include "protocol/packet.h"
#include "ui/messagebox.h"

QDate InfoContext::serverDate() const
{
    const double days = serverDateTime ? serverDateTime() : 0.0;
    if (days > 0) {
        const QDateTime dt = fromDayCount(days);
        if (dt.isValid())
            return dt.date();
    }
    return today();
}

QDateTime InfoContext::localNow() const
{
    return now ? now() : QDateTime::currentDateTime();
}

void InfoContext::showBox(const QString &text) const
{
    if (messageBox)
        messageBox(text);
    else
        showMessageBox(text);
}

void InfoContext::toTrading(const QByteArray &packet) const
{
    if (sendTrading)
        sendTrading(packet);
}

void InfoContext::toQuote(const QByteArray &packet) const
{
    if (sendQuote)
        sendQuote(packet);
}
