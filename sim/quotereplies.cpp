#include "quotereplies.h"

#include "catalogue.h"
#include "commentary.h"
#include "marketmodel.h"
#include "simstorage.h"

#include "protocol/messages.h"
#include "protocol/packet.h"
#include "protocol/records.h"
#include "protocol/servermessages.h"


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
