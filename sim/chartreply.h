#pragma once

#include "chartsnapshot.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>

class MarketModel;

// A chart or history request of the quote channel (9002 ticks, 9003 minutes, 9004 bars), taken on
// the event loop together with a snapshot of the product it names, so that its reply can be built
// on any thread, byte for byte what building it on the spot would give.
class ChartReply
{
public:
    static bool handles(uint16_t code) { return code == 9002 || code == 9003 || code == 9004; }

    ChartReply() = default;
    ChartReply(const MarketModel &market, QByteArrayView request, int maxBars);

    uint16_t code() const { return m_code; }
    // The packets of the reply (paged replies already split); empty when cancelled meanwhile.
    QList<QByteArray> build(const std::atomic_bool *cancel = nullptr) const;

private:
    QList<QByteArray> historyTicks(const std::atomic_bool *cancel) const; // 6004
    QList<QByteArray> minutes() const;                                    // 6007
    QList<QByteArray> bars(const std::atomic_bool *cancel) const;         // 6009

    uint16_t m_code = 0;
    QByteArray m_request;
    QString m_productId;
    ChartSnapshot m_snapshot; // invalid for an unknown product
    int m_maxBars = 0;
};
