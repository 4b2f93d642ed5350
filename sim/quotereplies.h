#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class Catalogue;
class CommentaryFeed;
class MarketModel;
class SimStorage;

// The quote server's replies, each as the packets to send (paged replies already split).
class QuoteReplies
{
public:
    QuoteReplies(const Catalogue &catalogue, const MarketModel &market, const SimStorage &storage,
                 const CommentaryFeed &news)
        : m_catalogue(catalogue), m_market(market), m_storage(storage), m_news(news)
    {
    }

    QByteArray productMasterPacket() const;                                                    // 5001
    // 5006, with the account's close-at-close choice per class.
    QByteArray classParamPacket(const std::function<bool(const QString &classCode)> &closeAtClose) const;
    QByteArray sessionTablePacket() const;                                                     // 5021
    QList<QByteArray> snapshotPages() const;                                                   // 6002
    QList<QByteArray> noticePages() const;                                                     // 6200
    QList<QByteArray> backlogPages() const;                                                    // 6100
    QList<QByteArray> adviserPages() const;                                                    // 6102
    // Chart, minute and tick history replies (9002-9004): ChartReply, built off the event loop.

private:
    const Catalogue &m_catalogue;
    const MarketModel &m_market;
    const SimStorage &m_storage;
    const CommentaryFeed &m_news;
};
