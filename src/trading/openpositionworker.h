#pragma once

#include "protocol/recordstore.h"

#include <QByteArray>
#include <QList>
#include <QThread>

#include <atomic>
#include <functional>

// What the open-position worker reads and hands over. The store reads happen on the worker
// under the stores' mutexes; the three steps run on the UI thread while the worker waits.
class OpenPositionWorkerClient
{
public:
    virtual ~OpenPositionWorkerClient() = default;
    // A UI-thread object the steps are queued to.
    virtual QObject *uiContext() = 0;
    virtual const Store<OrderRecord> *openPositionStore() const = 0;
    virtual const Store<QuoteRecord> *quoteStore() const = 0;
    // The quote records the dispatcher updated since the worker last looked; the worker sleeps on
    // it and takes them (thread-safe).
    virtual QuoteChangeSet *quoteChanges() = 0;
    // Either trading-stop flag set (safe to call from the worker).
    virtual bool tradingStopFlags() const = 0;
    // UI thread: the account summary with F = 0 and A = 0.
    virtual void summaryWithoutPositions() = 0;
    // UI thread: one repricing step for a copied quote record.
    virtual void repriceQuote(const QByteArray &quote) = 0;
    // UI thread: the board's position column.
    virtual void fillPositionColumn() = 0;
};

// The worker of the open positions. Mode Repricing sleeps until the dispatcher marks updated
// quotes, then reprices each marked quote of a product with an open position once (the
// open-position store empty: one account summary instead), and sleeps again; it never polls. Mode PositionColumn hands the position
// column over once; any other mode ends at once.
class OpenPositionWorker : public QThread
{
    Q_OBJECT
public:
    enum Mode { Repricing = 1, PositionColumn = 2 };

    explicit OpenPositionWorker(OpenPositionWorkerClient *client, QObject *parent = nullptr)
        : QThread(parent), m_client(client)
    {
    }

    void startWork(int mode);
    // Asks the loop to end and wakes it; never blocks.
    void stopWork();
    // Ends the worker and waits for it while serving its pending hand-over.
    void stopAndWait();
    // The client goes away: no step is handed over any more.
    void detachClient() { m_clientAlive = false; }
    bool working() const { return m_running; }

    // Counters for tests and diagnostics.
    int passes() const { return m_passes; }
    int summaries() const { return m_summaries; }
    int steps() const { return m_steps; }

protected:
    void run() override;

private:
    void repricingLoop();
    // The repricing steps of the quotes, one after the other, in one hand-over.
    void repricingSteps(const QList<QByteArray> &quotes);
    void positionColumnStep();
    bool handOver(const std::function<void()> &step);

    OpenPositionWorkerClient *m_client;
    int m_mode = 0;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_clientAlive{true};
    std::atomic<int> m_passes{0};
    std::atomic<int> m_summaries{0};
    std::atomic<int> m_steps{0};
};
