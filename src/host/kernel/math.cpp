#include "host/kernel/math.h"

#include <cstdint>
#include <cstdlib>

INT MulDiv(INT a, INT b, INT c) {
    if (c == 0) return -1;
    std::int64_t product = std::int64_t(a) * std::int64_t(b);
    // Round the magnitude half away from zero, then give the sign back.
    std::uint64_t magnitude = std::uint64_t(product < 0 ? -product : product);
    std::uint64_t divisor = std::uint64_t(c < 0 ? -std::int64_t(c) : std::int64_t(c));
    std::uint64_t quotient = (magnitude + divisor / 2) / divisor;
    bool negative = (product < 0) != (c < 0);
    if (quotient > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return -1;
    return negative ? INT(-std::int64_t(quotient)) : INT(quotient);
}
