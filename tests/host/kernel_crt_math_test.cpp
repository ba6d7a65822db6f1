#include <gtest/gtest.h>

#include <climits>
#include <thread>
#include <vector>

#include "host/kernel/crt.h"
#include "host/kernel/math.h"

namespace {

TEST(KernelRand, FirstValuesFromSeedOneAndEveryThreadStartsThere) {
    const std::vector<int> expected = {41, 18467, 6334, 26500, 19169};
    crt::srand(1);
    std::vector<int> mine;
    for (int i = 0; i < 5; ++i) mine.push_back(crt::rand());
    EXPECT_EQ(mine, expected);

    // A new thread has its own state, seeded 1, whatever this thread did.
    std::vector<int> theirs;
    std::thread([&] {
        for (int i = 0; i < 5; ++i) theirs.push_back(crt::rand());
    }).join();
    EXPECT_EQ(theirs, expected);
}

TEST(KernelRand, FollowsTheLinearCongruentialRule) {
    crt::srand(0xDEADBEEFu);
    std::uint32_t state = 0xDEADBEEFu;
    for (int i = 0; i < 1000; ++i) {
        state = state * 214013u + 2531011u;
        ASSERT_EQ(crt::rand(), int((state >> 16) & 0x7FFF)) << "call " << i;
    }
}

TEST(KernelMulDiv, RoundsHalvesAwayFromZeroAndFailsWithMinusOne) {
    struct Case {
        INT a, b, c, expected;
    };
    const Case cases[] = {
        {10, 10, 3, 33},            // 33.3 rounds down
        {20, 10, 3, 67},            // 66.7 rounds up
        {5, 1, 2, 3},               // 2.5: away from zero
        {-5, 1, 2, -3},
        {5, -1, 2, -3},
        {5, 1, -2, -3},
        {-5, -1, -2, -3},           // 5 / -2
        {-7, -3, 2, 11},            // 10.5
        {65536, 65536, 65536, 65536},  // the product needs 64 bits
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {INT_MIN, 1, 1, INT_MIN},   // the one negative value without a positive twin
        {0, 12345, 7, 0},
        {1, 1, 0, -1},              // division by zero
        {INT_MAX, 2, 1, -1},        // too large
        {INT_MIN, -1, 1, -1},       // 2^31 does not fit
        {INT_MIN, 2, 1, -1},        // too small
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
}

}  // namespace
