#include "info/infocontext.h"

#include "protocol/packet.h"
#include "ui/messagebox.h"

#include <algorithm>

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

MarketDay InfoContext::marketDay() const
{
    double latest = 0;
    if (stores) {
        for (int i = 0; i < stores->quotes.count(); ++i)
            latest = std::max(latest, stores->quotes.at(i).tradingDate());
    }
    return marketDayOf(serverDateTime ? serverDateTime() : 0.0, latest, today());
}

QTime InfoContext::serverTime() const
{
    const double days = serverDateTime ? serverDateTime() : 0.0;
    if (days > 0) {
        const QDateTime dt = fromDayCount(days);
        if (dt.isValid())
            return dt.time();
    }
    return localNow().time();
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
