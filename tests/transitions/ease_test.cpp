// Easing tables against the worked values, and their bounds for every size.
#include <gtest/gtest.h>

#include <vector>

#include "transitions/ease.h"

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
