#include "chartworkers.h"

#include <QThread>

#include <algorithm>

ChartWorkers::ChartWorkers(int workers, QObject *parent)
    : QObject(parent), m_alive(std::make_shared<std::atomic_bool>(true))
{
    m_pool.setMaxThreadCount(std::max(1, workers));
    m_pool.setExpiryTimeout(60000);
}

ChartWorkers::~ChartWorkers()
{
    shutdown();
}

int ChartWorkers::defaultWorkers()
{
    // A reply takes milliseconds of one core; two builders keep a flood of them off the loop
    // without taking the cores the fan-out and the password checks use.
    return std::clamp(QThread::idealThreadCount() / 4, 1, 2);
}

ChartWorkers::Ticket ChartWorkers::build(Job job, std::function<void(const QList<QByteArray> &)> done)
{
    Ticket cancelled = std::make_shared<std::atomic_bool>(false);
    ++m_waiting;
    std::shared_ptr<std::atomic_bool> alive = m_alive;
    m_pool.start([this, alive, job = std::move(job), cancelled, done = std::move(done)]() mutable {
        --m_waiting;
        if (!alive->load())
            return;
        if (cancelled->load()) {
            ++m_abandoned;
            return;
        }
        ++m_running;
        ++m_started;
        QList<QByteArray> packets;
        try {
            packets = job(cancelled.get());
        } catch (...) {
            packets.clear(); // a request the reply cannot read: no answer, as on the loop
        }
        --m_running;
        if (cancelled->load()) {
            ++m_abandoned;
            return;
        }
        if (!alive->load())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, cancelled, packets = std::move(packets), done = std::move(done)] {
                if (cancelled->load()) {
                    ++m_abandoned; // the connection closed while the packets were on their way
                    return;
                }
                ++m_finished;
                done(packets);
            },
            Qt::QueuedConnection);
    });
    return cancelled;
}

void ChartWorkers::shutdown()
{
    m_alive->store(false);
    m_pool.clear();
    m_pool.waitForDone();
}
