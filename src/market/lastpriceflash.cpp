#include "market/lastpriceflash.h"

bool LastPriceFlash::priceSeen(int key, int32_t last, qint64 nowMs)
{
    State &s = m_keys[key];
    const int32_t before = s.last;
    s.last = last;
    if (before == 0 || last == 0 || last == before)
        return false;
    s.direction = last > before ? Direction::Up : Direction::Down;
    s.until = nowMs + DurationMs;
    return true;
}

LastPriceFlash::Direction LastPriceFlash::direction(int key, qint64 nowMs) const
{
    const auto it = m_keys.constFind(key);
    if (it == m_keys.constEnd() || it->direction == Direction::None || nowMs >= it->until)
        return Direction::None;
    return it->direction;
}

std::vector<int> LastPriceFlash::expire(qint64 nowMs)
{
    std::vector<int> out;
    for (auto it = m_keys.begin(); it != m_keys.end(); ++it) {
        if (it->direction != Direction::None && nowMs >= it->until) {
            it->direction = Direction::None;
            out.push_back(it.key());
        }
    }
    return out;
}

qint64 LastPriceFlash::nextExpiry() const
{
    qint64 first = -1;
    for (const State &s : m_keys)
        if (s.direction != Direction::None && (first < 0 || s.until < first))
            first = s.until;
    return first;
}
