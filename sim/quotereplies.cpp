#include "quotereplies.h"

#include "catalogue.h"
#include "commentary.h"
#include "marketmodel.h"
#include "simstorage.h"

#include "protocol/messages.h"
#include "protocol/packet.h"
#include "protocol/records.h"
#include "protocol/servermessages.h"

#include <cmath>

QByteArray QuoteReplies::productMasterPacket() const
{
    QByteArray recs;
    for (const ProductSpec &p : m_catalogue.products)
        recs += m_catalogue.productRecord(p);
    return buildCountedList(5001, recs, ProductMasterRecord::Size);
}

QByteArray QuoteReplies::classParamPacket(const std::function<bool(const QString &)> &closeAtClose) const
{
    QByteArray recs;
    for (const ClassSpec &c : m_catalogue.classes)
        recs += m_catalogue.classRecord(c, closeAtClose && closeAtClose(c.code) ? 1 : 0);
    return buildCountedList(5006, recs, ClassParamRecord::Size);
}

QByteArray QuoteReplies::sessionTablePacket() const
{
    QByteArray recs;
    for (const ClassSpec &c : m_catalogue.classes)
        recs += m_catalogue.sessionRecord(c);
    return buildCountedList(5021, recs, SessionTableRecord::Size);
}

QList<QByteArray> QuoteReplies::snapshotPages() const
{
    QByteArray recs;
    for (int i = 0; i < m_market.productCount(); ++i)
        recs += m_market.quoteRecord(i);
    return buildPagedReply(6002, recs, QuoteRecord::Size);
}

QList<QByteArray> QuoteReplies::noticePages() const
{
    QByteArray recs;
    for (const NoticeRow &n : m_storage.notices()) {
        NoticeRecordWriter w;
        w.setText(n.text).setPublishDate(n.published);
        recs += w.toByteArray();
    }
    return buildPagedReply(6200, recs, NoticeRecord::Size);
}

QList<QByteArray> QuoteReplies::backlogPages() const
{
    QByteArray recs;
    for (const NewsItem &n : m_news.backlog())
        recs += n.record();
    return buildPagedReply(6100, recs, NewsRecord::Size);
}

QList<QByteArray> QuoteReplies::adviserPages() const
{
    QByteArray recs;
    for (const QString &a : m_news.advisers()) {
        AdviserRecordWriter w;
        w.setName(a);
        recs += w.toByteArray();
    }
    return buildPagedReply(6102, recs, AdviserRecord::Size);
}

QList<QByteArray> QuoteReplies::historyTickPages(const PacketView &p) const
{
    const ProductQuery q = decodeProductQuery(p.bytes());
    const QString id = trimField(q.productId);
    const int i = m_catalogue.productIndex(id);
    QByteArray recs;
    int ref = 0;
    if (i >= 0 && std::isfinite(q.date) && std::isfinite(q.timeOfDay) && q.date > 0 && q.date < 2958466) {
        const QDate date = QDate(1899, 12, 30).addDays(qint64(std::floor(q.date)));
        const double frac = q.timeOfDay - std::floor(q.timeOfDay);
        const QTime from = QTime::fromMSecsSinceStartOfDay(int(std::lround(frac * 86400.0)) % 86400 * 1000);
        const QList<Tick> ticks = m_market.ticksFrom(i, date, from, 60000, &ref);
        int n = 0;
        for (const Tick &t : ticks) {
            HistoryTickRecordWriter w;
            w.setI32At(0, ++n);
            w.setTime(t.time).setPrice(t.price).setVolume(t.volume);
            recs += w.toByteArray();
        }
    }
    return buildPagedReply(6004, recs, HistoryTickRecord::Size, ref);
}

QList<QByteArray> QuoteReplies::minutePages(const PacketView &p) const
{
    const ProductQuery q = decodeProductQuery(p.bytes());
    const QString id = trimField(q.productId);
    const int i = m_catalogue.productIndex(id);
    QByteArray recs;
    if (i >= 0 && std::isfinite(q.date) && q.date > 0 && q.date < 2958466) {
        const QDate day = QDate(1899, 12, 30).addDays(qint64(std::floor(q.date)));
        for (const Bar &b : m_market.minuteBarsOf(i, day)) {
            MinuteRecordWriter w;
            w.setTime(b.time).setPrice(b.close).setVolume(b.volume);
            recs += w.toByteArray();
        }
    }
    return buildPagedReply(6007, recs, MinuteRecord::Size, 0, id);
}

QList<QByteArray> QuoteReplies::barPages(const PacketView &p) const
{
    const ProductQuery q = decodeProductQuery(p.bytes());
    const QString id = trimField(q.productId);
    const int i = m_catalogue.productIndex(id);
    QByteArray recs;
    const bool validKind = q.period.kind <= 3 && (q.period.kind != 0 || (q.period.minutes >= 1 && q.period.minutes <= 1440));
    if (i >= 0 && validKind) {
        const auto kind = static_cast<BarKind>(q.period.kind);
        for (const Bar &b : m_market.bars(i, kind, q.period.minutes, m_maxBars)) {
            KBarRecordWriter w;
            w.setTime(b.time).setOpen(b.open).setHigh(b.high).setLow(b.low).setClose(b.close).setVolume(b.volume);
            recs += w.toByteArray();
        }
    }
    return buildPagedReply(6009, recs, KBarRecord::Size, 0, id);
}

