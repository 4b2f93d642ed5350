#pragma once

#include "accountdirectory.h"
#include "marketfeed.h"
#include "packetsink.h"
#include "simclock.h"

#include "protocol/packet.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>

class FakeFeed : public MarketFeed
{
public:
    std::optional<ProductInfo> product(const QString &id) const override
    {
        if (!products.contains(id))
            return std::nullopt;
        return products.value(id);
    }
    std::optional<ClassParams> classParams(const QString &c) const override
    {
        if (!classes.contains(c))
            return std::nullopt;
        return classes.value(c);
    }
    std::optional<QuoteState> quote(const QString &id) const override
    {
        if (!quotes.contains(id))
            return std::nullopt;
        return quotes.value(id);
    }
    void setPrice(const QString &id, int32_t bid, int32_t ask, int32_t last)
    {
        QuoteState &q = quotes[id];
        q.bid = bid;
        q.ask = ask;
        q.last = last;
    }

    QHash<QString, ProductInfo> products;
    QHash<QString, ClassParams> classes;
    QHash<QString, QuoteState> quotes;
};

class FakeClock : public SimClock
{
public:
    QDateTime now() const override { return current; }
    QDateTime current;
};

class FakeAccounts : public AccountDirectory
{
public:
    std::optional<MemberInfo> member(const QString &a) const override
    {
        if (!members.contains(a))
            return std::nullopt;
        return members.value(a);
    }
    QStringList accounts() const override
    {
        QStringList l = members.keys();
        l.sort();
        return l;
    }
    bool verifyPassword(const QString &a, const QString &p) const override { return passwords.value(a) == p && !p.isEmpty(); }
    bool verifySessionToken(const QString &a, const QByteArray &t) const override { return tokens.value(a) == t && !t.isEmpty(); }
    bool changePassword(const QString &a, const QString &p) override
    {
        passwords[a] = p;
        return true;
    }
    bool saveChosenAdvisers(const QString &a, const QString &list) override
    {
        advisers[a] = list;
        return true;
    }

    QHash<QString, MemberInfo> members;
    QHash<QString, QString> passwords;
    QHash<QString, QByteArray> tokens;
    QHash<QString, QString> advisers;
};

// Records every packet; an empty account stands for "to everyone".
class FakeSink : public PacketSink
{
public:
    void sendToAccount(const QString &a, const QByteArray &p) override { sent.append({a, p}); }
    void sendToAll(const QByteArray &p) override { sent.append({QString(), p}); }

    QList<QByteArray> packets(const QString &account, uint16_t code) const
    {
        QList<QByteArray> out;
        for (const auto &s : sent)
            if (s.first == account && PacketView(s.second).code() == code)
                out.append(s.second);
        return out;
    }
    QList<uint16_t> codes(const QString &account) const
    {
        QList<uint16_t> out;
        for (const auto &s : sent)
            if (s.first == account)
                out.append(PacketView(s.second).code());
        return out;
    }
    QList<int32_t> events(const QString &account) const
    {
        QList<int32_t> out;
        for (const QByteArray &p : packets(account, 2001))
            out.append(PacketView(p).i32(8));
        return out;
    }
    void clear() { sent.clear(); }

    QList<QPair<QString, QByteArray>> sent;
};
