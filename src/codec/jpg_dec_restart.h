// Restart-interval state: MCUs between RSTn markers and the n expected next.
#pragma once

#include <cstdint>

struct RestartCounter {
    std::int32_t interval = 0;   // 0: no restarts
    std::int32_t countdown = 0;  // MCUs left before the next marker is due
    std::int32_t nextIndex = 0;  // n of the next RSTn, 0 to 7

    void Clear() { interval = 0; }
    void SetInterval(std::int32_t n) {
        interval = n;
        Reset();
    }
    void Reset() {
        countdown = interval;
        nextIndex = 0;
    }
    bool Due() const { return interval != 0 && countdown == 0; }
    void Advance() {
        countdown = interval;
        nextIndex = (nextIndex + 1) & 7;
    }
};
