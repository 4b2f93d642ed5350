#pragma once

// Session values and sending for the history dialogs; the host fills the functions.

#include "info/historyquery.h"
#include "info/querytimeout.h"
#include "protocol/recordstore.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>

class InfoContext
{
public:
    const ProtocolStores *stores = nullptr;

    std::function<bool()> isQuoteConnected;
    std::function<bool()> isTradingConnected;
    std::function<double()> serverDateTime; // day count; 0 before the server clock arrived
    std::function<QDateTime()> now;         // local clock (tests fix it)
    std::function<void(const QString &)> messageBox;
    std::function<void(const QByteArray &)> sendTrading;
    std::function<void(const QByteArray &)> sendQuote;
    // How long a history query waits for its reply (tests shorten it).
    int queryTimeoutMs = DefaultQueryTimeoutMs;

    bool quoteConnected() const { return isQuoteConnected && isQuoteConnected(); }
    bool tradingConnected() const { return isTradingConnected && isTradingConnected(); }
    QDate today() const { return localNow().date(); }
    QDate serverDate() const;
    // The day the market is on (server clock and the quotes' trading dates), for every default
    // date and quick range.
    MarketDay marketDay() const;
    QDate marketDate() const { return marketDay().trading; }
    // The server clock's time of day; the computer's before the server clock arrived.
    QTime serverTime() const;
    QDateTime localNow() const;
    void showBox(const QString &text) const;
    void toTrading(const QByteArray &packet) const;
    void toQuote(const QByteArray &packet) const;
};
