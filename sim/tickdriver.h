#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// A recorded trade that replaces the random walk for one step.
struct DrivenTick
{
    int price = 0;
    int volume = 0;
    int bid = 0; // 0: the book is built from the price alone
    int ask = 0;
};

// Something that drives products from outside the walk (a recorded market). The model asks it on
// every step; a product it does not drive keeps walking.
class TickDriver
{
public:
    virtual ~TickDriver() = default;
    virtual bool drives(const QString &productId) const = 0;
    // The trade due by now that has not been played yet; nothing when no tick is due.
    virtual std::optional<DrivenTick> due(const QString &productId, const QDateTime &now) = 0;
};
