#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <random>

struct NewsItem
{
    int32_t number = 0;
    QString adviser;
    uint8_t category = 2; // 1 選擇權, 2 盤勢, 3 期貨, 4 股票
    QString remark;
    QString shortText;
    uint16_t hhmm = 0;

    QByteArray record() const; // the 175-byte news item
};

// Advisers and their scripted remarks. A remark template may name a product's price with
// "{price:ID}" and "{name:ID}", filled by the resolver at the moment it is published.
class CommentaryFeed
{
public:
    using PriceResolver = std::function<QString(const QString &field, const QString &productId)>;

    explicit CommentaryFeed(quint32 seed);

    QStringList advisers() const { return m_advisers; }
    const QList<NewsItem> &backlog() const { return m_backlog; }

    // The next scripted remark, stamped with the time of day; appended to the backlog.
    NewsItem next(uint16_t hhmm, const PriceResolver &resolve);
    // An instructor's remark; appended to the backlog.
    NewsItem add(const QString &adviser, uint8_t category, const QString &remark, uint16_t hhmm);
    void clear();

private:
    struct Line
    {
        uint8_t category;
        QString text;
    };
    QStringList m_advisers;
    QList<Line> m_script;
    QList<NewsItem> m_backlog;
    int32_t m_number = 0;
    std::mt19937 m_rng;
};
