#pragma once

// The tick workers. Three TickWorker threads run per quote connection:
//   quote refresh  publishes each changed quote to its board row, the book and the open-position
//                  repricing; it sleeps until the dispatcher marks a 6001 update and then visits
//                  only the marked products (their rows come from a table, not a scan);
//   tick detail    feeds the tick list and the minute chart from the tick-detail queue (more than
//                  50 waiting items are dropped); it sleeps until the queue changes;
//   K-line         merges the K-line tick queue into the candlesticks (a head quote with market
//                  state 2 holds the queue back until the next candlestick reply).
// No worker sleeps for a fixed time or polls. Workers never touch a view: the steps run on the UI
// thread through a blocking queued call, one call for everything that waited, so a busy UI thread
// gets fewer, larger hand-overs instead of a backlog. The UI thread never waits for a worker.

#include "protocol/recordstore.h"

#include <QMutex>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <vector>

// Where a product is shown on the board.
struct BoardPlace
{
    int row = -1;       // grid row, from 1; -1 = the product has no row
    int productNo = 0;  // position in the product master, from 1
};

// What the workers hand their steps to. boardPlaceOf is called from worker threads and must be
// thread-safe; the three steps run on the UI thread.
class TickPipelineClient
{
public:
    virtual ~TickPipelineClient() = default;
    virtual BoardPlace boardPlaceOf(const QString &productId) const = 0;
    // Quote refresh: board row, book, repricing.
    virtual void quoteRefreshStep(const QuoteRecord &q, int row, int productNo) = 0;
    // Tick detail: tick list append, then the minute chart's tick update.
    virtual void tickDetailStep(const QuoteRecord &q) = 0;
    // K-line: merge into the candlestick bars.
    virtual void kLineStep(const QuoteRecord &q) = 0;
};

// While a market-state-2 quote holds the K-line queue back, the queue keeps its head and at most
// this many items behind it; older waiting items are dropped (the next candlestick reply covers
// them all). 2000 copies are about 330 KB.
inline constexpr int KLineHoldBackLimit = 2000;
// The tick-detail worker drops its whole queue once more than this many items wait.
inline constexpr int TickDetailQueueLimit = 50;

class TickPipeline;

// One worker of a quote connection; its mode says which of the three jobs it does.
class TickWorker : public QThread
{
    Q_OBJECT
public:
    enum class Mode { QuoteRefresh = 0, TickDetail = 1, KLine = 2 };

    TickWorker(ProtocolStores &stores, TickPipeline *pipeline, Mode mode);

    Mode mode() const { return m_mode; }
    // False once told to stop (or the pipeline lost its client); the thread then ends.
    bool isWorking() const { return m_working; }
    void setWorking(bool working) { m_working = working; }
    // Steps handed over so far (for tests and diagnostics).
    int stepsHandedOver() const { return m_steps; }

protected:
    void run() override;

private:
    struct RefreshItem
    {
        QuoteCopy quote;
        int row;
        int productNo;
    };

    void runQuoteRefresh();
    void runTickDetail();
    void runKLine();
    Q_INVOKABLE void runStep();
    Q_INVOKABLE void trimKLineQueue();
    void quoteRefreshStep();
    void tickDetailStep();
    void kLineStep();
    bool handOver();
    bool alive();

    ProtocolStores &m_stores;
    TickPipeline *m_pipeline;  // read on the worker thread only while the pipeline is attached
    const Mode m_mode;
    std::atomic<bool> m_working{false};
    std::atomic<int> m_steps{0};
    // The quote refresh step's input, filled by the worker before each hand-over.
    std::vector<RefreshItem> m_refresh;
};

// Owns the three workers of one quote connection. UI thread only, except where noted.
class TickPipeline : public QObject
{
    Q_OBJECT
public:
    TickPipeline(ProtocolStores &stores, TickPipelineClient *client, QObject *parent = nullptr);
    ~TickPipeline() override;

    // After the quote login went out: three new workers, one per mode.
    void start();
    // Quote channel closed: stop the workers, empty both queues and the change set, drop the
    // references.
    void stop();

    // Workers that are running and not told to stop.
    int runningWorkers() const;
    bool started() const { return !m_workers.empty(); }

    // The tick list's product, as the tick-detail worker compares it (thread-safe).
    void setTickListProduct(const QString &productId);
    QString tickListProduct() const;

    // The client, or null once the pipeline is detached (read by the steps on the UI thread).
    TickPipelineClient *client() const { return m_client.load(); }

private:
    ProtocolStores &m_stores;
    std::atomic<TickPipelineClient *> m_client;
    std::vector<QPointer<TickWorker>> m_workers;
    std::vector<QPointer<TickWorker>> m_stopping;
    mutable QMutex m_productMutex;
    QString m_tickListProduct;
};
