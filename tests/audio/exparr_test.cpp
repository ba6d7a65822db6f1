#include "audio/decode/exparr.h"

#include <gtest/gtest.h>

TEST(ExpArr, GrowsByTheStepPlusTwiceTheCapacity) {
    ExpArr<int> a(25);
    EXPECT_EQ(a.Capacity(), 0);
    std::vector<int> capacities;
    for (int i = 0; i < 176; ++i) {
        ASSERT_TRUE(a.Append(i));
        if (capacities.empty() || capacities.back() != a.Capacity()) capacities.push_back(a.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int>{25, 75, 175, 375}));
    for (int i = 0; i < 176; ++i) EXPECT_EQ(a[i], i);
}

TEST(ExpArr, RemovesARangeKeepingTheOrder) {
    ExpArr<int> a(25);
    for (int i = 0; i < 10; ++i) a.Append(i);
    a.Remove(2, 3);
    ASSERT_EQ(a.NrOfItems(), 7);
    EXPECT_EQ(a[1], 1);
    EXPECT_EQ(a[2], 5);
    EXPECT_EQ(a[6], 9);
    a.Remove(0, 7);
    EXPECT_EQ(a.NrOfItems(), 0);
}

TEST(ExpArrDeathTest, IndexOutsideTheItemsIsAProgramError) {
    ExpArr<int> a(25);
    a.Append(1);
    EXPECT_DEATH(a[1], "0 <= Index && Index < NrOfItems, file ExpArr.h");
    EXPECT_DEATH(a.Remove(0, 2), "StartIndex \\+ NrOfItemsToRemove <= NrOfItems");
}
