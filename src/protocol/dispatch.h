#pragma once

// The two channel dispatchers: decode a good packet into its store, then call one event.
// Unknown codes and words are ignored. A failure while handling a packet (short packet, a
// throwing event) is caught; the rest of that packet's handling is skipped.

#include "events.h"
#include "recordstore.h"

#include <QByteArrayView>

// Returns false when handling failed or the packet was ignored for a fault; true otherwise.
bool dispatchTradingPacket(QByteArrayView packet, ProtocolStores &stores, TradingEvents &events);
bool dispatchQuotePacket(QByteArrayView packet, ProtocolStores &stores, QuoteEvents &events);
