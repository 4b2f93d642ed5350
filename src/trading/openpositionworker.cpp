#include "trading/openpositionworker.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutexLocker>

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
            if (const Store<OrderRecord> *open = m_client->openPositionStore()) {
                QMutexLocker lock(&open->mutex());
                openCount = open->count();
            }
            if (openCount == 0) {
                handOver([this] { m_client->summaryWithoutPositions(); });
                ++m_summaries;
            } else if (!m_client->tradingStopFlags()) {
                const Store<QuoteRecord> *quotes = m_client->quoteStore();
                for (int i : changed) {
                    if (!m_running || !quotes)
                        break;
                    QByteArray quote;
                    {
                        QMutexLocker lock(&quotes->mutex());
                        if (i >= quotes->count())
                            continue;
                        quote = quotes->record(i).toByteArray();
                    }
                    repricingStep(quote);
                }
            }
        } catch (...) {
        }
        ++m_passes;
    }
}

void OpenPositionWorker::repricingStep(const QByteArray &quote)
{
    if (handOver([this, quote] { m_client->repriceQuote(quote); }))
        ++m_steps;
}

void OpenPositionWorker::positionColumnStep()
{
    handOver([this] { m_client->fillPositionColumn(); });
}
