#include "market/tickpipeline.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>

#include <cstring>

namespace {
// The identifier compared as a length-prefixed string: length byte and characters.
bool sameIdentifier(const char *a, const char *b)
{
    const int la = static_cast<uint8_t>(a[0]);
    const int lb = static_cast<uint8_t>(b[0]);
    if (la != lb)
        return false;
    const int n = la > 10 ? 10 : la;
    return std::memcmp(a + 1, b + 1, size_t(n)) == 0;
}
constexpr int IdOffset = 11;
} // namespace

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
    QuoteCopy q{};
    std::array<char, ProductMasterRecord::Size> p{};
    while (alive()) {
        try {
            for (int qi = 0; m_working; ++qi) {
                {
                    QMutexLocker lock(&m_stores.quotes.mutex());
                    if (qi >= m_stores.quotes.count())
                        break;
                    std::memcpy(q.data(), m_stores.quotes.record(qi).data(), QuoteRecord::Size);
                }
                for (int pi = 0; m_working; ++pi) {
                    {
                        QMutexLocker lock(&m_stores.productMaster.mutex());
                        if (pi >= m_stores.productMaster.count())
                            break;
                        std::memcpy(p.data(), m_stores.productMaster.record(pi).data(), p.size());
                    }
                    if (sameIdentifier(p.data() + IdOffset, q.data() + IdOffset)) {
                        TickPipelineClient *client = m_pipeline->client();
                        if (!client)
                            break;
                        int row = client->lookupBoardRow(QuoteRecord(q.data()).productId().trimmed());
                        if (row == -1)
                            break;
                        if (row == -2)
                            row = pi;
                        m_quote = q;
                        m_row = row + 1;
                        m_productNo = pi + 1;
                        handOver();
                        break;
                    }
                    QThread::msleep(2);
                }
                QThread::msleep(2);
            }
        } catch (...) {
            // the pass is abandoned
        }
        QThread::msleep(250);
    }
}

void TickWorker::runTickDetail()
{
    QuoteCopy head{};
    TickQueue &queue = m_stores.tickDetailQueue;
    while (alive()) {
        try {
            if (queue.peekHead(head)) {
                const QString id = QuoteRecord(head.data()).productId().trimmed();
                if (!id.isEmpty() && id == m_pipeline->tickListProduct())
                    handOver();
            }
            queue.discardIfMoreThan(TickDetailQueueLimit);
        } catch (...) {
        }
        QThread::msleep(1);
    }
}

void TickWorker::runKLine()
{
    QuoteCopy head{};
    TickQueue &queue = m_stores.kLineTickQueue;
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
        QThread::msleep(1);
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
    try {
        client->quoteRefreshStep(QuoteRecord(m_quote.data()), m_row, m_productNo);
        ++m_steps;
    } catch (...) {
    }
}

void TickWorker::tickDetailStep()
{
    TickPipelineClient *client = m_pipeline ? m_pipeline->client() : nullptr;
    if (!m_working || !client)
        return;
    QuoteCopy head{};
    TickQueue &queue = m_stores.tickDetailQueue;
    if (!queue.peekHead(head))
        return;
    try {
        client->tickDetailStep(QuoteRecord(head.data()));
    } catch (...) {
    }
    queue.popHead();
    ++m_steps;
}

void TickWorker::kLineStep()
{
    TickPipelineClient *client = m_pipeline ? m_pipeline->client() : nullptr;
    if (!m_working || !client)
        return;
    QuoteCopy head{};
    TickQueue &queue = m_stores.kLineTickQueue;
    if (!queue.peekHead(head))
        return;
    try {
        client->kLineStep(QuoteRecord(head.data()));
    } catch (...) {
    }
    queue.popHead();
    ++m_steps;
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
    m_stores.tickDetailQueue.clear();
    m_stores.kLineTickQueue.clear();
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
