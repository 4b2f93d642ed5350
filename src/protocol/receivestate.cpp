#include "receivestate.h"

#include "packet.h"

#include <cstring>

void resetReceiveState(ReceiveState &state)
{
    state.pending.resize(0); // keeps the buffer for the next packet
    state.expectedLength = 0;
}

namespace {

uint16_t headerLength(const char *p)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(p[2]) | (static_cast<uint8_t>(p[3]) << 8));
}

// Declared lengths below 8 never make a whole packet: drop them like an oversized one.
bool acceptableLength(uint16_t length)
{
    return length >= PacketHeaderSize && length <= MaxPacketSize;
}

void deliver(const char *packet, int length, const PacketHandler &handler)
{
    if (!checkPacket(packet, length))
        return;
    try {
        if (handler)
            handler(QByteArrayView(packet, length));
    } catch (...) {
        // the packet is lost; the stream goes on
    }
}

} // namespace

// Equivalent to handling one byte at a time: a byte that cannot start a packet is dropped, the
// sixth byte of a header decides the length, the last byte of a packet completes it. Whole
// packets inside one read are handed over without copying.
void feedBytes(ReceiveState &state, QByteArrayView bytes, const PacketHandler &handler)
{
    const char *data = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        if (state.pending.isEmpty()) {
            const void *hit = std::memchr(data + i, PacketMagic, size_t(n - i));
            if (!hit)
                return;
            i = static_cast<const char *>(hit) - data;
            if (n - i >= 6) {
                const uint16_t length = headerLength(data + i);
                if (!acceptableLength(length)) {
                    i += 6; // reset at the sixth byte; scanning resumes after it
                    continue;
                }
                if (n - i >= length) {
                    deliver(data + i, length, handler);
                    i += length;
                    continue;
                }
            }
        }
        // Slow path: the packet spans reads.
        const qsizetype have = state.pending.size();
        const qsizetype target = state.expectedLength == 0 ? 6 : state.expectedLength;
        const qsizetype take = qMin(target - have, n - i);
        state.pending.append(data + i, take);
        i += take;
        if (state.pending.size() < target)
            return;
        if (state.expectedLength == 0) {
            const uint16_t length = headerLength(state.pending.constData());
            if (!acceptableLength(length))
                resetReceiveState(state);
            else
                state.expectedLength = length;
        } else {
            deliver(state.pending.constData(), int(state.pending.size()), handler);
            resetReceiveState(state);
        }
    }
}
