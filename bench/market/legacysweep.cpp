#include "legacysweep.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstring>

namespace {
bool sameIdentifier(const char *a, const char *b)
{
    const int la = static_cast<uint8_t>(a[0]);
    if (la != static_cast<uint8_t>(b[0]))
        return false;
    return std::memcmp(a + 1, b + 1, size_t(la > 10 ? 10 : la)) == 0;
}
constexpr int IdOffset = 11;
} // namespace

void LegacySweepWorker::handOver()
{
    if (working)
        QMetaObject::invokeMethod(this, "step", Qt::BlockingQueuedConnection);
}

void LegacySweepWorker::step()
{
    if (!working)
        return;
    QuoteCopy head{};
    if (m_mode == 0) {
        m_client->quoteRefreshStep(QuoteRecord(m_quote.data()), m_row, m_productNo);
    } else if (m_mode == 1) {
        if (m_stores.tickDetailQueue.peekHead(head)) {
            m_client->tickDetailStep(QuoteRecord(head.data()));
            m_stores.tickDetailQueue.popHead();
        }
    } else if (m_stores.kLineTickQueue.peekHead(head)) {
        m_client->kLineStep(QuoteRecord(head.data()));
        m_stores.kLineTickQueue.popHead();
    }
}

void LegacySweepWorker::run()
{
    QuoteCopy q{}, head{};
    std::array<char, ProductMasterRecord::Size> p{};
    while (working) {
        if (m_mode == 0) {
            for (int qi = 0; working; ++qi) {
                {
                    QMutexLocker lock(&m_stores.quotes.mutex());
                    if (qi >= m_stores.quotes.count())
                        break;
                    std::memcpy(q.data(), m_stores.quotes.record(qi).data(), QuoteRecord::Size);
                }
                for (int pi = 0; working; ++pi) {
                    {
                        QMutexLocker lock(&m_stores.productMaster.mutex());
                        if (pi >= m_stores.productMaster.count())
                            break;
                        std::memcpy(p.data(), m_stores.productMaster.record(pi).data(), p.size());
                    }
                    if (sameIdentifier(p.data() + IdOffset, q.data() + IdOffset)) {
                        const BoardPlace place = m_client->boardPlaceOf(QuoteRecord(q.data()).productId().trimmed());
                        if (place.row < 1)
                            break;
                        m_quote = q;
                        m_row = place.row;
                        m_productNo = pi + 1;
                        handOver();
                        break;
                    }
                    QThread::msleep(2);
                }
                QThread::msleep(2);
            }
            QThread::msleep(250);
        } else if (m_mode == 1) {
            if (m_stores.tickDetailQueue.peekHead(head)) {
                const QString id = QuoteRecord(head.data()).productId().trimmed();
                if (!id.isEmpty() && id == *m_tickProduct)
                    handOver();
            }
            m_stores.tickDetailQueue.discardIfMoreThan(TickDetailQueueLimit);
            QThread::msleep(1);
        } else {
            if (m_stores.kLineTickQueue.peekHead(head)) {
                const uint8_t state = QuoteRecord(head.data()).marketState();
                if (state == 0 || state == 1)
                    handOver();
            }
            QThread::msleep(1);
        }
    }
}

void LegacySweepPipeline::start(const QString *tickProduct)
{
    stop();
    for (int mode = 0; mode < 3; ++mode) {
        auto *w = new LegacySweepWorker(m_stores, m_client, mode, tickProduct);
        m_workers.push_back(w);
        w->start();
    }
}

void LegacySweepPipeline::stop()
{
    for (LegacySweepWorker *w : m_workers)
        w->working = false;
    // A worker blocked in a hand-over needs this thread's event loop.
    for (LegacySweepWorker *w : m_workers) {
        while (!w->wait(2))
            QCoreApplication::sendPostedEvents(w, QEvent::MetaCall);
        delete w;
    }
    m_workers.clear();
}
