#include "market/tickpipeline.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>

#include <cstring>


// ---------------------------------------------------------------- TickWorker

TickWorker::TickWorker(ProtocolStores &stores, TickPipeline *pipeline, Mode mode)
    : m_stores(stores), m_pipeline(pipeline), m_mode(mode)
{
}

void TickWorker::run()
{
    try {
        switch (m_mode) {
        case Mode::QuoteRefresh:
            runQuoteRefresh();
            break;
        case Mode::TickDetail:
            runTickDetail();
            break;
        case Mode::KLine:
            runKLine();
            break;
        }
    } catch (...) {
        // the thread ends
    }
    m_working = false;
}

bool TickWorker::alive()
{
    if (!m_pipeline || !m_pipeline->client())
        m_working = false;
    return m_working;
}

void TickWorker::runStep()
{
    switch (m_mode) {
    case Mode::QuoteRefresh:
        quoteRefreshStep();
        break;
    case Mode::TickDetail:
        tickDetailStep();
        break;
    case Mode::KLine:
        kLineStep();
        break;
    }
}

bool TickWorker::handOver()
{
    if (!m_working)
        return false;
    // Blocks until the step has run on the UI thread (or the call was dropped).
    QMetaObject::invokeMethod(this, "runStep", Qt::BlockingQueuedConnection);
    return true;
}

void TickWorker::runQuoteRefresh()
{
    std::vector<int> changed;
    QuoteChangeSet &changes = m_stores.quoteChanges;
    while (alive() && changes.waitAndTake(&changed, m_working)) {
        try {
            TickPipelineClient *client = m_pipeline->client();
            if (!client)
                break;
            m_refresh.clear();
            for (int qi : changed) {
                RefreshItem item{};
                {
                    QMutexLocker lock(&m_stores.quotes.mutex());
                    if (qi >= m_stores.quotes.count())
                        continue;
                    std::memcpy(item.quote.data(), m_stores.quotes.record(qi).data(), QuoteRecord::Size);
                }
                const BoardPlace place = client->boardPlaceOf(QuoteRecord(item.quote.data()).productId().trimmed());
                if (place.row < 1)
                    continue;
                item.row = place.row;
                item.productNo = place.productNo;
                m_refresh.push_back(item);
            }
            if (!m_refresh.empty())
                handOver();
        } catch (...) {
            // this pass is abandoned; the next change starts another
        }
    }
}

void TickWorker::runTickDetail()
{
    QuoteCopy head{};
    TickQueue &queue = m_stores.tickDetailQueue;
    quint64 seen = 0;
    while (alive()) {
        try {
            queue.discardIfMoreThan(TickDetailQueueLimit);
            if (queue.peekHead(head)) {
                const QString id = QuoteRecord(head.data()).productId().trimmed();
                if (!id.isEmpty() && id == m_pipeline->tickListProduct())
                    handOver();
            }
        } catch (...) {
        }
        if (!queue.waitForChange(&seen, m_working))
            break;
    }
}

void TickWorker::runKLine()
{
    QuoteCopy head{};
    TickQueue &queue = m_stores.kLineTickQueue;
    quint64 seen = 0;
    while (alive()) {
        try {
            if (queue.peekHead(head)) {
                const uint8_t state = QuoteRecord(head.data()).marketState();
                if (state == 0 || state == 1) {
                    handOver();
                } else if (state == 2 && queue.size() > KLineHoldBackLimit + 1 && m_working) {
                    // Appends happen on the UI thread: trim there so that order is kept.
                    QMetaObject::invokeMethod(this, "trimKLineQueue", Qt::BlockingQueuedConnection);
                }
            }
        } catch (...) {
        }
        if (!queue.waitForChange(&seen, m_working))
            break;
    }
}

void TickWorker::trimKLineQueue()
{
    if (!m_working)
        return;
    TickQueue &queue = m_stores.kLineTickQueue;
    QuoteCopy head{};
    if (!queue.peekHead(head) || QuoteRecord(head.data()).marketState() != 2)
        return;
    // Keep the holding head and the newest KLineHoldBackLimit items behind it.
    std::vector<QuoteCopy> keep;
    QuoteCopy item{};
    queue.popHead();
    const int drop = queue.size() - KLineHoldBackLimit;
    for (int i = 0; i < drop; ++i)
        queue.popHead();
    keep.reserve(size_t(queue.size()));
    while (queue.popHead(&item))
        keep.push_back(item);
    queue.push(QByteArrayView(head.data(), QuoteRecord::Size));
    for (const QuoteCopy &c : keep)
        queue.push(QByteArrayView(c.data(), QuoteRecord::Size));
}

void TickWorker::quoteRefreshStep()
{
    TickPipelineClient *client = m_pipeline ? m_pipeline->client() : nullptr;
    if (!m_working || !client)
        return;
    for (const RefreshItem &item : m_refresh) {
        try {
            client->quoteRefreshStep(QuoteRecord(item.quote.data()), item.row, item.productNo);
            ++m_steps;
        } catch (...) {
        }
    }
}

// Everything that waited at the head for the tick list's product goes in one hand-over. The bound
// keeps one call short if the dispatcher refills the queue while it runs.
constexpr int MaxItemsPerStep = 512;

void TickWorker::tickDetailStep()
{
    TickPipelineClient *client = m_pipeline ? m_pipeline->client() : nullptr;
    if (!m_working || !client)
        return;
    QuoteCopy head{};
    TickQueue &queue = m_stores.tickDetailQueue;
    const QString product = m_pipeline->tickListProduct();
    for (int n = 0; n < MaxItemsPerStep && queue.peekHead(head); ++n) {
        const QuoteRecord q(head.data());
        const QString id = q.productId().trimmed();
        if (id.isEmpty() || id != product)
            break;
        try {
            client->tickDetailStep(q);
        } catch (...) {
        }
        queue.popHead();
        ++m_steps;
    }
}

void TickWorker::kLineStep()
{
    TickPipelineClient *client = m_pipeline ? m_pipeline->client() : nullptr;
    if (!m_working || !client)
        return;
    QuoteCopy head{};
    TickQueue &queue = m_stores.kLineTickQueue;
    for (int n = 0; n < MaxItemsPerStep && queue.peekHead(head); ++n) {
        const QuoteRecord q(head.data());
        const uint8_t state = q.marketState();
        if (state != 0 && state != 1)
            break;  // a state-2 head holds the rest back
        try {
            client->kLineStep(q);
        } catch (...) {
        }
        queue.popHead();
        ++m_steps;
    }
}

// ---------------------------------------------------------------- TickPipeline

TickPipeline::TickPipeline(ProtocolStores &stores, TickPipelineClient *client, QObject *parent)
    : QObject(parent), m_stores(stores), m_client(client)
{
}

TickPipeline::~TickPipeline()
{
    stop();
    m_client = nullptr;
    // The stores go with the main window: let every worker end first. A worker blocked in a
    // hand-over needs this thread's event loop, so keep it turning while waiting.
    QElapsedTimer t;
    t.start();
    for (auto &w : m_stopping) {
        while (w && w->isRunning() && t.elapsed() < 3000) {
            QCoreApplication::sendPostedEvents(w, QEvent::MetaCall);
            w->wait(2);
        }
        if (w && !w->isRunning())
            delete w.data();
    }
}

void TickPipeline::start()
{
    stop();
    for (int mode = 0; mode < 3; ++mode) {
        auto *w = new TickWorker(m_stores, this, TickWorker::Mode(mode));
        connect(w, &QThread::finished, w, &QObject::deleteLater);
        w->setWorking(true);
        m_workers.push_back(w);
    }
    for (auto &w : m_workers)
        w->start();
}

void TickPipeline::stop()
{
    for (auto &w : m_workers) {
        if (w) {
            w->setWorking(false);
            m_stopping.push_back(w);
        }
    }
    m_workers.clear();
    m_stores.quoteChanges.clear();
    // Clearing wakes the queue waiters; the change set needs its own call.
    m_stores.quoteChanges.wakeWaiters();
    m_stores.tickDetailQueue.clear();
    m_stores.kLineTickQueue.clear();
    m_stores.tickDetailQueue.wakeWaiters();
    m_stores.kLineTickQueue.wakeWaiters();
    // Forget workers that have already gone.
    std::erase_if(m_stopping, [](const QPointer<TickWorker> &w) { return w.isNull(); });
}

int TickPipeline::runningWorkers() const
{
    int n = 0;
    for (const auto &w : m_workers)
        if (w && w->isRunning() && w->isWorking())
            ++n;
    return n;
}

void TickPipeline::setTickListProduct(const QString &productId)
{
    QMutexLocker lock(&m_productMutex);
    m_tickListProduct = productId.trimmed();
}

QString TickPipeline::tickListProduct() const
{
    QMutexLocker lock(&m_productMutex);
    return m_tickListProduct;
}
