#pragma once

#include <cstdint>

// Money and counts are 64-bit in the database; the wire carries int32.
int32_t clampToInt32(int64_t v);
