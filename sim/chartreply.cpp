#include "chartreply.h"

#include "marketmodel.h"

#include "protocol/messages.h"
#include "protocol/packet.h"
#include "protocol/records.h"
#include "protocol/servermessages.h"

#include <cmath>

ChartReply::ChartReply(const MarketModel &market, QByteArrayView request, int maxBars)
    : m_request(request.toByteArray()), m_maxBars(maxBars)
{
    const PacketView p(m_request);
    m_code = p.size() >= 8 ? p.code() : 0;
    if (!handles(m_code))
        return;
    m_productId = trimField(decodeProductQuery(p.bytes()).productId);
    m_snapshot = ChartSnapshot(market, market.catalogue().productIndex(m_productId));
}

QList<QByteArray> ChartReply::build(const std::atomic_bool *cancel) const
{
    switch (m_code) {
    case 9002: return historyTicks(cancel);
    case 9003: return minutes();
    case 9004: return bars(cancel);
    default: return {};
    }
}

QList<QByteArray> ChartReply::historyTicks(const std::atomic_bool *cancel) const
{
    const ProductQuery q = decodeProductQuery(PacketView(m_request).bytes());
    QByteArray recs;
    int ref = 0;
    if (m_snapshot.isValid() && std::isfinite(q.date) && std::isfinite(q.timeOfDay) && q.date > 0 && q.date < 2958466) {
        const QDate date = QDate(1899, 12, 30).addDays(qint64(std::floor(q.date)));
        const double frac = q.timeOfDay - std::floor(q.timeOfDay);
        const QTime from = QTime::fromMSecsSinceStartOfDay(int(std::lround(frac * 86400.0)) % 86400 * 1000);
        const QList<Tick> ticks = m_snapshot.ticksFrom(date, from, 60000, &ref, cancel);
        if (cancel && cancel->load())
            return {};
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

QList<QByteArray> ChartReply::minutes() const
{
    const ProductQuery q = decodeProductQuery(PacketView(m_request).bytes());
    QByteArray recs;
    if (m_snapshot.isValid() && std::isfinite(q.date) && q.date > 0 && q.date < 2958466) {
        const QDate day = QDate(1899, 12, 30).addDays(qint64(std::floor(q.date)));
        for (const Bar &b : m_snapshot.minuteBarsOf(day)) {
            MinuteRecordWriter w;
            w.setTime(b.time).setPrice(b.close).setVolume(b.volume);
            recs += w.toByteArray();
        }
    }
    return buildPagedReply(6007, recs, MinuteRecord::Size, 0, m_productId);
}

QList<QByteArray> ChartReply::bars(const std::atomic_bool *cancel) const
{
    const ProductQuery q = decodeProductQuery(PacketView(m_request).bytes());
    QByteArray recs;
    const bool validKind = q.period.kind <= 3 && (q.period.kind != 0 || (q.period.minutes >= 1 && q.period.minutes <= 1440));
    if (m_snapshot.isValid() && validKind) {
        const auto kind = static_cast<BarKind>(q.period.kind);
        const QList<Bar> bars = m_snapshot.bars(kind, q.period.minutes, m_maxBars, cancel);
        if (cancel && cancel->load())
            return {};
        for (const Bar &b : bars) {
            KBarRecordWriter w;
            w.setTime(b.time).setOpen(b.open).setHigh(b.high).setLow(b.low).setClose(b.close).setVolume(b.volume);
            recs += w.toByteArray();
        }
    }
    return buildPagedReply(6009, recs, KBarRecord::Size, 0, m_productId);
}
