#pragma once

// The earlier worker design, kept in the benchmark only so that both can be measured side by
// side on the same views: the quote-refresh worker sweeps the whole quote store against the
// whole product master, sleeping 2 ms per comparison and 250 ms between passes; the tick-detail
// and K-line workers poll their queues every millisecond. One blocking hand-over per step.

#include "market/tickpipeline.h"

#include <QThread>

#include <atomic>
#include <vector>

class LegacySweepWorker : public QThread
{
    Q_OBJECT
public:
    LegacySweepWorker(ProtocolStores &stores, TickPipelineClient *client, int mode, const QString *tickProduct)
        : m_stores(stores), m_client(client), m_mode(mode), m_tickProduct(tickProduct)
    {
    }
    std::atomic<bool> working{true};

protected:
    void run() override;

private:
    Q_INVOKABLE void step();
    void handOver();

    ProtocolStores &m_stores;
    TickPipelineClient *m_client;
    int m_mode;
    const QString *m_tickProduct;
    QuoteCopy m_quote{};
    int m_row = 0, m_productNo = 0;
};

class LegacySweepPipeline
{
public:
    LegacySweepPipeline(ProtocolStores &stores, TickPipelineClient *client) : m_stores(stores), m_client(client) {}
    ~LegacySweepPipeline() { stop(); }
    // tickProduct must stay valid until stop().
    void start(const QString *tickProduct);
    void stop();

private:
    ProtocolStores &m_stores;
    TickPipelineClient *m_client;
    std::vector<LegacySweepWorker *> m_workers;
};
