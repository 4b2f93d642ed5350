#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

// Builds chart and history replies on a small pool of worker threads, so a client pipelining
// them does not keep the event loop from quotes and orders. A job reads only what it was given (a
// snapshot of the market) or its own read-only database connection. At most `workers` replies are built at
// once; the rest wait in the pool's queue (one per session at most: the session reads its next
// request only when its reply is out). A reply whose connection closed is skipped if it has not
// started and stopped early if it has.
class ChartWorkers : public QObject
{
    Q_OBJECT
public:
    explicit ChartWorkers(int workers, QObject *parent = nullptr);
    ~ChartWorkers() override;

    // Cancels the reply: it never starts, or stops at its next look at the flag, and done is not called.
    using Ticket = std::shared_ptr<std::atomic_bool>;

    // The packets of one reply; the flag is set when the reply is no longer wanted.
    using Job = std::function<QList<QByteArray>(const std::atomic_bool *cancel)>;
    // done(packets) runs on this object's thread unless the ticket was cancelled first.
    Ticket build(Job job, std::function<void(const QList<QByteArray> &)> done);

    int workers() const { return m_pool.maxThreadCount(); }
    int inProgress() const { return m_running.load(); }
    int waiting() const { return m_waiting.load(); }
    // Replies whose building began, those handed to done, and those given up because they were
    // cancelled (before they started, while being built or on their way back).
    qint64 started() const { return m_started.load(); }
    qint64 finished() const { return m_finished.load(); }
    qint64 abandoned() const { return m_abandoned.load(); }

    // Cancels what has not started and waits for the running builds.
    void shutdown();

    static int defaultWorkers();

private:
    QThreadPool m_pool;
    std::atomic_int m_running{0};
    std::atomic_int m_waiting{0};
    std::atomic<qint64> m_started{0};
    std::atomic<qint64> m_finished{0};
    std::atomic<qint64> m_abandoned{0};
    std::shared_ptr<std::atomic_bool> m_alive;
};
