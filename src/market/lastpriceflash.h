#pragma once

// The flash of the board's last-price cells: when a row's last price changes, its cell is lit
// for DurationMs in the direction of the change and then goes out by itself, whether or not
// more quotes come. Keys are board rows; times come from the caller's clock (milliseconds).

#include <QHash>

#include <cstdint>
#include <vector>

class LastPriceFlash
{
public:
    enum class Direction { None, Up, Down };
    static constexpr qint64 DurationMs = 500;

    // A quote's last price for the key at nowMs. The first price of a key, a price of 0 (no
    // trade yet) and an unchanged price start nothing. True when a flash started.
    bool priceSeen(int key, int32_t last, qint64 nowMs);
    // Direction the key's cell is lit in at nowMs; None when dark.
    Direction direction(int key, qint64 nowMs) const;
    // Puts out every flash that has ended by nowMs and returns their keys.
    std::vector<int> expire(qint64 nowMs);
    // End time of the flash that ends first; -1 when none is lit.
    qint64 nextExpiry() const;
    // Forget every key (new board): the next price of each key is a first price again.
    void clear() { m_keys.clear(); }

private:
    struct State
    {
        int32_t last = 0;
        Direction direction = Direction::None;
        qint64 until = 0;
    };
    QHash<int, State> m_keys;
};
