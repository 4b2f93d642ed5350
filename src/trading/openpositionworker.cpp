#include "trading/openpositionworker.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutexLocker>

void TOpenPositonThread::run()
{
    if (FMode == 1)
        repricingLoop();
    else if (FMode == 2)
        positionColumnStep();
}

void TOpenPositonThread::stopAndWait()
{
    FRunning = false;
    // The worker may be waiting for the UI thread: keep serving queued steps until it ends.
    while (!wait(5))
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

bool TuOpenPositonThread::handOver(const std::function<void()> &step)
{
    if (!FTargetAlive)
        return false;
    QObject *ctx = m_target->uiContext();
    if (!ctx)
        return false;
    return QMetaObject::invokeMethod(ctx, step, Qt::BlockingQueuedConnection);
}

void TuOpenPositonThread::repricingLoop()
{
    while (FRunning) {
        try {
            if (!FTargetAlive) {
                FRunning = false;
                break;
            }
            int openCount = 0;
            if (const Store<OrderRecord> *open = m_target->openPositionStore()) {
                QMutexLocker lock(&open->mutex());
                openCount = open->count();
            }
            if (openCount == 0) {
                handOver([this] { m_target->summaryWithoutPositions(); });
                ++summaries;
            } else if (!m_target->tradingStopFlags()) {
                const Store<QuoteRecord> *quotes = m_target->quoteStore();
                int i = 0;
                if (quotes) {
                    QMutexLocker lock(&quotes->mutex());
                    i = quotes->count() - 1;
                }
                for (; i >= 0 && FRunning; --i) {
                    {
                        QMutexLocker lock(&quotes->mutex());
                        if (i >= quotes->count())
                            continue;
                        FQuote = quotes->record(i).toByteArray();
                    }
                    repricingStep();
                    msleep(StepSleepMs);
                }
            }
        } catch (...) {
        }
        ++passes;
        msleep(PassSleepMs);
    }
}

void TuOpenPositonThread::repricingStep()
{
    const QByteArray quote = FQuote;
    if (handOver([this, quote] { m_target->repriceQuote(quote); }))
        ++steps;
}

void TuOpenPositonThread::positionColumnStep()
{
    handOver([this] { m_target->fillPositionColumn(); });
}
