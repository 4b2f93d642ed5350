#include "trading/openpositionworker.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutexLocker>
#include <QSet>

void OpenPositionWorker::startWork(int mode)
{
    m_mode = mode;
    m_running = mode == Repricing;
    start();
}

void OpenPositionWorker::stopWork()
{
    m_running = false;
    if (QuoteChangeSet *changes = m_client->quoteChanges())
        changes->wakeWaiters();
}

void OpenPositionWorker::run()
{
    if (m_mode == Repricing)
        repricingLoop();
    else if (m_mode == PositionColumn)
        positionColumnStep();
}

void OpenPositionWorker::stopAndWait()
{
    stopWork();
    // The worker may be waiting for the UI thread: keep serving queued steps until it ends.
    while (!wait(5))
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

bool OpenPositionWorker::handOver(const std::function<void()> &step)
{
    if (!m_clientAlive)
        return false;
    QObject *ctx = m_client->uiContext();
    if (!ctx)
        return false;
    return QMetaObject::invokeMethod(ctx, step, Qt::BlockingQueuedConnection);
}

void OpenPositionWorker::repricingLoop()
{
    QuoteChangeSet *changes = m_client->quoteChanges();
    if (!changes)
        return;
    std::vector<int> changed;
    while (m_running && changes->waitAndTake(&changed, m_running)) {
        try {
            if (!m_clientAlive) {
                m_running = false;
                break;
            }
            int openCount = 0;
            QSet<QByteArray> held;
            if (const Store<OrderRecord> *open = m_client->openPositionStore()) {
                QMutexLocker lock(&open->mutex());
                openCount = open->count();
                for (int i = 0; i < openCount; ++i)
                    held.insert(open->at(i).productIdBytes().trimmed().toByteArray());
            }
            if (openCount == 0) {
                handOver([this] { m_client->summaryWithoutPositions(); });
                ++m_summaries;
            } else if (!m_client->tradingStopFlags()) {
                const Store<QuoteRecord> *quotes = m_client->quoteStore();
                QList<QByteArray> batch;
                for (int i : changed) {
                    if (!quotes)
                        break;
                    QMutexLocker lock(&quotes->mutex());
                    if (i >= quotes->count())
                        continue;
                    // A product without an open position moves no floating profit.
                    const QuoteRecord q(quotes->record(i).data());
                    if (held.contains(q.productIdBytes().trimmed().toByteArray()))
                        batch.append(q.toByteArray());
                }
                if (!batch.isEmpty() && m_running)
                    repricingSteps(batch);
            }
        } catch (...) {
        }
        ++m_passes;
    }
}

void OpenPositionWorker::repricingSteps(const QList<QByteArray> &quotes)
{
    // One hand-over for everything that waited: a busy UI thread gets fewer, larger calls.
    if (handOver([this, quotes] {
            for (const QByteArray &q : quotes)
                m_client->repriceQuote(q);
        }))
        m_steps += int(quotes.size());
}

void OpenPositionWorker::positionColumnStep()
{
    handOver([this] { m_client->fillPositionColumn(); });
}
