#pragma once

// Small market and account for the trading tests: two classes (TXF with stops and bands, MXF
// without class parameters), their products, quotes, and a buffer standing in for the
// trading channel.

#include "protocol/messages.h"
#include "protocol/packet.h"
#include "protocol/recordstore.h"
#include "trading/tradingcontext.h"

#include <QBuffer>
#include <QList>
#include <QStringList>

struct TradingFixture
{
    Store<OrderRecord> orders, open;
    Store<ClosedPositionRecord> closed;
    Store<ProductMasterRecord> master;
    Store<ClassParamRecord> classes;
    Store<QuoteRecord> quotes;
    QuoteChangeSet quoteChanges;
    QBuffer channel;
    bool connected = true;
    QStringList popUps, boxes, sounds, commands;

    TradingStores stores()
    {
        TradingStores s;
        s.orders = &orders;
        s.openPositions = &open;
        s.closed = &closed;
        s.master = &master;
        s.classes = &classes;
        s.quotes = &quotes;
        s.repricingChanges = &quoteChanges;
        return s;
    }

    TradingFixture()
    {
        channel.open(QIODevice::ReadWrite);
        addProduct("TXF", "TXF1", QStringLiteral("台指 01"));
        addProduct("MXF", "MXF1", QStringLiteral("小台 01"));
        ClassParamRecordWriter c;
        c.setClassCode(QStringLiteral("TXF"))
            .setPointValue(200)
            .setBuyFee(50)
            .setMaxMovePerLot(100)
            .setMarketAllowed(1)
            .setLimitAllowed(1)
            .setPerMinuteAllowed(1)
            .setClosingPriceAllowed(1)
            .setStopAllowed(1)
            .setStopWithMarket(1)
            .setStopWithLimit(1)
            .setStopWithPerMinute(1)
            .setCloseAllAllowed(1)
            .setMinStopProfit(5)
            .setMinStopLoss(5)
            .setSpeedAllowed(1)
            .setNoNewBandPercent(7)
            .setForcedCloseBandPercent(10)
            .setNoNewBandPoints(300)
            .setForcedCloseBandPoints(500);
        classes.append(c.bytes());
        addQuote("TXF", "TXF1", 10000, 10010, 5);
        addQuote("MXF", "MXF1", 9000, 9000, 5);
    }

    void addProduct(const char *cls, const char *id, const QString &name, int tradable = 1, int accepting = 1)
    {
        ProductMasterRecordWriter w;
        w.setClassCode(QString::fromLatin1(cls)).setProductId(QString::fromLatin1(id)).setProductName(name);
        w.setTradable(uint8_t(tradable)).setAcceptsOrders(uint8_t(accepting));
        master.append(w.bytes());
    }

    void addQuote(const char *cls, const char *id, int reference, int last, int volume, int state = 0)
    {
        QuoteRecordWriter q;
        q.setClassCode(QString::fromLatin1(cls)).setProductId(QString::fromLatin1(id));
        q.setReferencePrice(reference).setLast(last).setTotalVolume(volume).setMarketState(uint8_t(state));
        q.setTradingDate(46000.0);
        quotes.append(q.bytes());
    }

    // Rewrites one quote field set in place.
    void setQuote(const char *id, int last, int volume, int state, int noNew = 0)
    {
        for (int i = 0; i < quotes.count(); ++i) {
            QuoteRecordWriter w(quotes.record(i));
            if (w.reader().productId() != QString::fromLatin1(id))
                continue;
            w.setLast(last).setTotalVolume(volume).setMarketState(uint8_t(state)).setNoNewPosition(uint8_t(noNew));
            quotes.overwrite(i, 0, w.bytes());
        }
    }

    static OrderRecordWriter order(int key, int orderNo, const char *cls, const char *id, int side, int kind,
                                   int qty, int state = 0, int source = 1)
    {
        OrderRecordWriter w;
        w.setPositionKey(key).setOrderNumber(orderNo).setSource(uint8_t(source)).setPriceKind(uint8_t(kind));
        w.setTypeCode(-99).setClassCode(QString::fromLatin1(cls)).setProductId(QString::fromLatin1(id));
        w.setProductName(QString::fromLatin1(id) == QLatin1String("TXF1") ? QStringLiteral("台指 01")
                                                                          : QStringLiteral("小台 01"));
        w.setSide(int8_t(side)).setLimitPrice(10000).setQuantity(qty).setFillPrice(-99).setFee(-99);
        w.setServerMark(-99).setClosingKey(0).setDaysHeld(-99).setState(uint8_t(state));
        return w;
    }

    static OrderRecordWriter position(int key, int orderNo, const char *id, int side, int qty, int fill, int fee,
                                      int days)
    {
        OrderRecordWriter w = order(key, orderNo, QString::fromLatin1(id).startsWith(QLatin1String("TXF")) ? "TXF" : "MXF",
                                    id, side, 0, qty, 1);
        w.setFillPrice(fill).setFee(fee).setDaysHeld(int8_t(days)).setTypeCode(0);
        return w;
    }

    void wire(TradingContext &ctx)
    {
        ctx.stores = stores();
        ctx.channel = &channel;
        ctx.isConnected = [this] { return connected; };
        ctx.account = QStringLiteral("A123");
        ctx.popUp = [this](const QString &t) { popUps << t; };
        ctx.messageBox = [this](const QString &t) { boxes << t; };
        ctx.playSound = [this](const QString &n) { sounds << n; };
        ctx.sendText = [this](const QString &w) {
            commands << w;
            return connected;
        };
        QStringList ids;
        for (int i = 0; i < master.count(); ++i)
            ids << master.at(i).productId();
        ctx.stats.reset(ids);
    }

    // Every packet written to the channel so far, then the channel emptied.
    QList<QByteArray> sent()
    {
        QList<QByteArray> out;
        const QByteArray all = channel.data();
        int pos = 0;
        while (pos + 8 <= all.size()) {
            const PacketView v(QByteArrayView(all).sliced(pos));
            const int len = int(v.u32(2));
            if (len < 8 || pos + len > all.size())
                break;
            out.append(all.mid(pos, len));
            pos += len;
        }
        channel.buffer().clear();
        channel.seek(0);
        return out;
    }

    static QList<uint16_t> codes(const QList<QByteArray> &packets)
    {
        QList<uint16_t> c;
        for (const QByteArray &p : packets)
            c.append(PacketView(p).code());
        return c;
    }
};
