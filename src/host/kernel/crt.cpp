#include "host/kernel/crt.h"

#include <cstdint>

namespace crt {
namespace {
thread_local std::uint32_t tState = 1;
}

int rand() {
    tState = tState * 214013u + 2531011u;
    return int((tState >> 16) & 0x7FFF);
}

void srand(unsigned seed) { tState = seed; }

}  // namespace crt
