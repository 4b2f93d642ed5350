#pragma once

// Per-connection reassembler: cuts the byte stream of one channel into packets.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <functional>

// Called once per complete packet whose checksum holds, with the whole packet (header included).
// The view is valid only during the call.
using PacketHandler = std::function<void(QByteArrayView packet)>;

struct ReceiveState
{
    QByteArray pending;          // bytes of the packet being assembled
    uint16_t expectedLength = 0; // from the header; 0 until six bytes have arrived
};

// Clears the pending bytes and the expected length.
void resetReceiveState(ReceiveState &state);

// Feeds one network read. Bytes that do not start with 0x88 are dropped one at a time; a header
// declaring more than MaxPacketSize or fewer than 8 bytes resets the state at its sixth byte; a
// packet whose checksum fails is dropped. A handler that throws loses its packet only.
void feedBytes(ReceiveState &state, QByteArrayView bytes, const PacketHandler &handler);
