// Easing tables against the worked values, and their bounds for every size.
#include <gtest/gtest.h>

#include <vector>

#include "transitions/base/ease.h"

namespace {

std::vector<int> Table(std::int32_t* t, int n) {
    std::vector<int> v(t, t + n + 1);
    EaseFree(t);
    return v;
}

TEST(Ease, WorkedTables) {
    using V = std::vector<int>;
    EXPECT_EQ(Table(EaseBuild(8, &EaseCubic), 8), (V{0, 0, 1, 4, 6, 8, 8, 8, 8}));
    EXPECT_EQ(Table(EaseBuild(8, &EaseSquare), 8), (V{0, 0, 2, 4, 6, 7, 8, 8, 8}));
    EXPECT_EQ(Table(EaseBuild(4, &EaseCubic), 4), (V{0, 2, 4, 4, 4}));
    EXPECT_EQ(Table(EaseBuild(4, &EaseSquare), 4), (V{0, 2, 4, 4, 4}));
    EXPECT_EQ(Table(EaseBuild(2, &EaseCubic), 2), (V{0, 2, 2}));
    EXPECT_EQ(Table(EaseBuild(3, &EaseCubic), 3), (V{0, 3, 3, 3}));
    EXPECT_EQ(Table(EaseBuild(1, &EaseCubic), 1), (V{1, 1}));
    EXPECT_EQ(Table(EaseBuild(0, &EaseCubic), 0), (V{0}));
    EXPECT_EQ(Table(EaseBuildIn(1, &EaseCubic), 1), (V{0, 1}));
    EXPECT_EQ(Table(EaseBuildIn(4, &EaseCubic), 4), (V{0, 0, 1, 4, 4}));
}

TEST(Ease, ScaledAndPowerTables) {
    using V = std::vector<int>;
    // With its own range the S-shaped table keeps its shape; with range n it is EaseBuild's.
    EXPECT_EQ(Table(EaseBuildScaled(8, 16, &EaseCubic), 8), (V{0, 0, 2, 8, 13, 15, 16, 16, 16}));
    EXPECT_EQ(Table(EaseBuildScaled(6, 100, &EaseCubic), 6), (V{0, 6, 50, 85, 98, 100, 100}));
    EXPECT_EQ(Table(EaseBuildScaled(8, 8, &EaseSquare), 8), Table(EaseBuild(8, &EaseSquare), 8));
    // Half the time at the average speed: a straight line from end to end.
    EXPECT_EQ(Table(EasePower(10, 0.5, 1.0), 10), (V{0, 1, 3, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(Table(EasePower(16, 0.5, 1.2), 16), (V{0, 0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 16}));
    EXPECT_EQ(Table(EasePower(20, 0.4, 1.5), 20),
              (V{0, 0, 0, 1, 2, 3, 4, 5, 7, 9, 10, 12, 13, 15, 16, 17, 18, 19, 20, 20, 20}));
    // No time at constant speed: the middle is one entry between the two curves.
    const V whole = Table(EasePower(8, 0.0, 1.0), 8);
    EXPECT_EQ(whole.front(), 0);
    EXPECT_EQ(whole.back(), 8);
    // Arguments without a finite table still give one of n + 1 entries.
    EXPECT_EQ(Table(EasePower(4, 1.0, 1.0), 4).size(), 5u);
}

TEST(Ease, EveryTableStaysInRangeAndEndsAtN) {
    for (EaseCurve curve : {&EaseCubic, &EaseSquare}) {
        for (int n = 0; n <= 600; ++n) {
            for (auto build : {&EaseBuild, &EaseBuildIn}) {
                const std::vector<int> t = Table(build(n, curve), n);
                ASSERT_EQ(t.back(), n);
                for (int v : t) ASSERT_TRUE(v >= 0 && v <= n) << n;
            }
        }
    }
}

TEST(Ease, CrossFadeTableRisesMonotonically) {
    const std::vector<int> t = Table(EaseBuild(256, &EaseCubic), 256);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[127], 128);
    for (int i = 1; i <= 256; ++i) ASSERT_GE(t[i], t[i - 1]);
}

}  // namespace
