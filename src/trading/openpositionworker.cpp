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

void OpenPositionWorker::run()
{
    if (m_mode == Repricing)
        repricingLoop();
    else if (m_mode == PositionColumn)
        positionColumnStep();
}

void OpenPositionWorker::stopAndWait()
{
    m_running = false;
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
    while (m_running) {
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
                int i = 0;
                if (quotes) {
                    QMutexLocker lock(&quotes->mutex());
                    i = quotes->count() - 1;
                }
                for (; i >= 0 && m_running; --i) {
                    {
                        QMutexLocker lock(&quotes->mutex());
                        if (i >= quotes->count())
                            continue;
                        m_quote = quotes->record(i).toByteArray();
                    }
                    repricingStep();
                    msleep(StepSleepMs);
                }
            }
        } catch (...) {
        }
        ++m_passes;
        msleep(PassSleepMs);
    }
}

void OpenPositionWorker::repricingStep()
{
    const QByteArray quote = m_quote;
    if (handOver([this, quote] { m_client->repriceQuote(quote); }))
        ++m_steps;
}

void OpenPositionWorker::positionColumnStep()
{
    handOver([this] { m_client->fillPositionColumn(); });
}
