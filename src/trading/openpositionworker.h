#pragma once

#include "protocol/recordstore.h"

#include <QByteArray>
#include <QThread>

#include <atomic>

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
    // Either trading-stop flag set (safe to call from the worker).
    virtual bool tradingStopFlags() const = 0;
    // UI thread: the account summary with F = 0 and A = 0.
    virtual void summaryWithoutPositions() = 0;
    // UI thread: one repricing step for a copied quote record.
    virtual void repriceQuote(const QByteArray &quote) = 0;
    // UI thread: the board's position column.
    virtual void fillPositionColumn() = 0;
};

// The worker of the open positions: FMode 1 reprices every quote in a loop, FMode 2 hands the
// position column over once.
class TOpenPositonThread : public QThread
{
    Q_OBJECT
public:
    explicit TOpenPositonThread(QObject *parent = nullptr) : QThread(parent) {}

    int FMode = 0;
    QByteArray FQuote;
    std::atomic<bool> FRunning{false};
    // Cleared when the main window goes away.
    std::atomic<bool> FTargetAlive{true};

    void startWork(int mode)
    {
        FMode = mode;
        start();
    }
    // Asks the loop to end; never blocks.
    void stopWork() { FRunning = false; }
    // Ends the worker and waits for it while serving its pending hand-over.
    void stopAndWait();

    static constexpr int PassSleepMs = 250;
    static constexpr int StepSleepMs = 1;

protected:
    void run() override;
    virtual void repricingLoop() = 0;
    virtual void repricingStep() = 0;
    virtual void positionColumnStep() = 0;
};

class TuOpenPositonThread : public TOpenPositonThread
{
    Q_OBJECT
public:
    explicit TuOpenPositonThread(OpenPositionWorkerClient *target, QObject *parent = nullptr)
        : TOpenPositonThread(parent), m_target(target)
    {
    }

    // Counters for tests and diagnostics.
    std::atomic<int> passes{0};
    std::atomic<int> summaries{0};
    std::atomic<int> steps{0};

protected:
    void repricingLoop() override;
    void repricingStep() override;
    void positionColumnStep() override;

private:
    bool handOver(const std::function<void()> &step);
    OpenPositionWorkerClient *m_target;
};
