#pragma once

// The tick workers. Three TickWorker threads run per quote connection:
//   mode 0 sweeps the quote store and publishes each quote to its board row, the book and the
//          open-position repricing (250 ms between sweeps, 2 ms between quotes and between
//          product comparisons);
//   mode 1 feeds the tick list and the minute chart from the tick-detail queue (1 ms polls;
//          more than 50 waiting items are dropped);
//   mode 2 merges the K-line tick queue into the candlesticks (1 ms polls; a head quote with
//          market state 2 holds the queue back until the next candlestick reply).
// Workers never touch a view: each step runs on the UI thread through a blocking queued call,
// and the worker waits for it. Reads of the stores and queues take their locks.

#include "protocol/recordstore.h"

#include <QMutex>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <vector>

// What the workers hand their steps to. lookupBoardRow is called from worker threads and must be
// thread-safe; the three steps run on the UI thread.
class TickPipelineClient
{
public:
    virtual ~TickPipelineClient() = default;
    // Board row lookup: -2 no custom list (use the master position), -1 no row, else the 0-based row.
    virtual int lookupBoardRow(const QString &productId) const = 0;
    // Mode 0: board row (from 1), book, repricing.
    virtual void quoteRefreshStep(const QuoteRecord &q, int row, int productNo) = 0;
    // Mode 1: tick list append, then the minute chart's tick update.
    virtual void tickDetailStep(const QuoteRecord &q) = 0;
    // Mode 2: merge into the candlestick bars.
    virtual void kLineStep(const QuoteRecord &q) = 0;
};

// While a market-state-2 quote holds the K-line queue back, the queue keeps its head and at most
// this many items behind it; older waiting items are dropped (the next candlestick reply covers
// them all). 2000 copies are about 330 KB.
inline constexpr int KLineHoldBackLimit = 2000;
// Mode 1 drops its whole queue once more than this many items wait.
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
    // The quote refresh step's input, written by the worker before each hand-over.
    int32_t m_row = 0;
    int32_t m_productNo = 0;
    QuoteCopy m_quote{};
};

// Owns the three workers of one quote connection. UI thread only, except where noted.
class TickPipeline : public QObject
{
    Q_OBJECT
public:
    TickPipeline(ProtocolStores &stores, TickPipelineClient *client, QObject *parent = nullptr);
    ~TickPipeline() override;

    // After the quote login went out: three new workers with modes 0, 1 and 2.
    void start();
    // Quote channel closed: stop the workers, empty both queues, drop the references.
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
