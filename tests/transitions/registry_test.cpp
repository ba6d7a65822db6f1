// The registry's entries, families and weighted choice, and the catalogue
// that fills it, full and reduced.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "host/desktop/desktop.h"
#include "host/kernel/crt.h"
#include "host/kernel/memory.h"
#include "transitions/base/registry.h"
#include "transitions/catalogue/catalogue.h"
#include "transitions/span/span_wipes_radial.h"
#include "transitions/span/span_wipes_sine.h"

namespace {

const char* FakeName(std::int32_t direction, std::int32_t variant) {
    static const char* names[2][2] = {{"a1", "a2"}, {"b1", "b2"}};
    return names[direction][variant - 1];
}
Transition* FakeCreate(std::int32_t, std::int32_t) { return new Transition{}; }
void FakeDestroy(Transition* t) { delete t; }
const TransitionClass kFake = {&FakeName, 0, &FakeCreate, &FakeDestroy, nullptr, nullptr,
                               nullptr,   nullptr, nullptr, nullptr, nullptr, nullptr};

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { TransRegistryInit(&reg); }
    void TearDown() override { TransRegistryFree(&reg); }
    // Creates and frees the transition a choice gives; the chosen index.
    int Pick() {
        std::int32_t chosen = -1;
        Transition* t = TransPickWeighted(&reg, &chosen);
        delete t;
        return chosen;
    }
    TransitionRegistry reg;
};

TEST_F(RegistryTest, AddExpandsDirectionsAndVariantsWithTheirIds) {
    TransRegistryAddFamily(&reg, 5, "f0");
    TransRegistryAdd(&reg, &kFake, 1, 1, 10, 11, 12, 13, 15);
    TransRegistryAddFamily(&reg, 6, "f1");
    TransRegistryAdd(&reg, &kFake, 0, 0, 20, -1, -1, -1, 1);
    ASSERT_EQ(reg.count, 5);
    const int ids[] = {10, 12, 11, 13, 20};
    const char* names[] = {"a1", "a2", "b1", "b2", "a1"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(reg.entries[i].id, ids[i]) << i;
        EXPECT_STREQ(TransEntryName(&reg, i), names[i]) << i;
        EXPECT_EQ(reg.entries[i].family, i < 4 ? 0 : 1);
        EXPECT_EQ(reg.entries[i].enabled, 1);
    }
    EXPECT_STREQ(TransEntryName(&reg, -1), "");
    EXPECT_STREQ(TransEntryName(&reg, 5), "");
}

TEST_F(RegistryTest, CapacitiesDropWhatDoesNotFit) {
    for (int i = 0; i < 60; ++i) TransRegistryAddFamily(&reg, i, "f");
    EXPECT_EQ(reg.familyCount, 50);
    for (int i = 0; i < 51; ++i) TransRegistryAdd(&reg, &kFake, 1, 1, i, i, i, i, 1);
    EXPECT_EQ(reg.count, 200);
}

TEST_F(RegistryTest, EnablingFamiliesAndStates) {
    TransRegistryAddFamily(&reg, 0, "f0");
    TransRegistryAdd(&reg, &kFake, 1, 1, 1, 2, 3, 4, 5);
    EXPECT_EQ(TransFamilyState(&reg, 0), 1);
    TransEntrySetEnabled(&reg, 2, 0);
    EXPECT_EQ(TransFamilyState(&reg, 0), 2);
    EXPECT_EQ(TransEntryIsEnabled(&reg, 2), 0);
    EXPECT_EQ(TransEntryIsEnabled(&reg, 4), 0);
    TransFamilySetEnabled(&reg, 0, 0);
    EXPECT_EQ(TransFamilyState(&reg, 0), 0);
    EXPECT_EQ(TransFamilyState(&reg, 7), 0);
    TransEntrySetEnabled(&reg, 9, 1);  // beyond the count: ignored
}

TEST_F(RegistryTest, NegativeIndexCreatesTheFirstEntryOfTheFamily) {
    TransRegistryAddFamily(&reg, 0, "f0");
    TransRegistryAdd(&reg, &kFake, 0, 0, 1, -1, -1, -1, 5);
    TransRegistryAddFamily(&reg, 1, "f1");
    TransRegistryAdd(&reg, &kFake, 0, 0, 2, -1, -1, -1, 5);
    for (int index : {-1, -2, -9}) {
        Transition* t = TransEntryCreate(&reg, index);
        ASSERT_NE(t, nullptr) << index;
        delete t;
    }
    reg.entries[0].excluded = 1;
    EXPECT_EQ(TransEntryCreate(&reg, 0), nullptr);
}

TEST_F(RegistryTest, PrioritiesStartAtWeightSquaredAndTheChoiceResetsThem) {
    TransRegistryAddFamily(&reg, 0, "f");
    TransRegistryAdd(&reg, &kFake, 0, 0, 1, -1, -1, -1, 50);
    TransRegistryAdd(&reg, &kFake, 0, 0, 2, -1, -1, -1, 1);
    TransResetPriorities(&reg);
    EXPECT_EQ(reg.entries[0].priority, 2500);
    EXPECT_EQ(reg.entries[1].priority, 1);
    crt::srand(1);
    const int chosen = Pick();
    ASSERT_GE(chosen, 0);
    EXPECT_EQ(reg.entries[chosen].priority, 0);
    EXPECT_EQ(reg.entries[chosen].useCount, 1);
}

// The choice on a seeded generator against the rule worked by hand: entry
// weights 5, 15, 30; a disabled entry still grows and a failed one is skipped.
TEST_F(RegistryTest, WeightedChoiceFollowsTheSeededGenerator) {
    TransRegistryAddFamily(&reg, 0, "f");
    for (int w : {5, 15, 30, 1}) TransRegistryAdd(&reg, &kFake, 0, 0, w, -1, -1, -1, w);
    TransResetPriorities(&reg);
    TransEntrySetEnabled(&reg, 3, 0);
    std::uint32_t state = 77;
    auto next = [&state] {
        state = state * 214013u + 2531011u;
        return static_cast<std::int64_t>((state >> 16) & 0x7FFF);
    };
    std::int64_t priority[4] = {25, 225, 900, 1};
    crt::srand(77);
    for (int round = 0; round < 40; ++round) {
        if (round == 20) reg.entries[2].failed = 1;
        std::int64_t sum = priority[0] + priority[1] + priority[2];
        const std::int64_t hi = next(), lo = next();
        const std::int64_t r = sum ? (hi * 32767 + lo) % sum + 1 : 0;
        int expected = -1;
        std::int64_t running = 0;
        for (int i = 0; i < 3 && expected < 0; ++i) {
            if (round >= 20 && i == 2) continue;
            running += priority[i];
            if (running >= r) expected = i;
        }
        const int got = Pick();
        ASSERT_EQ(got, expected) << "round " << round;
        if (expected < 0) continue;
        const std::int64_t weights[4] = {5, 15, 30, 1};
        for (int i = 0; i < 4; ++i) priority[i] += next() % (weights[i] + 1) + 1;
        priority[expected] = 0;
        for (int i = 0; i < 4; ++i) ASSERT_EQ(reg.entries[i].priority, priority[i]) << round << " " << i;
    }
    EXPECT_GT(reg.entries[3].priority, 1);  // grew while disabled
}

TEST_F(RegistryTest, AllPrioritiesZeroChoosesTheFirstEligibleEntry) {
    TransRegistryAddFamily(&reg, 0, "f");
    for (int i = 0; i < 3; ++i) TransRegistryAdd(&reg, &kFake, 0, 0, i, -1, -1, -1, 5);
    for (int i = 0; i < 3; ++i) reg.entries[i].priority = 0;
    TransEntrySetEnabled(&reg, 0, 0);
    EXPECT_EQ(Pick(), 1);
    TransEntrySetEnabled(&reg, 1, 0);
    TransEntrySetEnabled(&reg, 2, 0);
    EXPECT_EQ(Pick(), -1);
}

// The catalogue ------------------------------------------------------------

struct CatalogueCase {
    std::uint64_t memory;
    int width, height;
    int entries, families;
};

class CatalogueTest : public ::testing::TestWithParam<CatalogueCase> {
protected:
    void TearDown() override {
        TransRegistryFree(TransRegistry());
        host::SetPhysicalMemory(std::nullopt);
        host::ResetDesktop();
    }
};

TEST_P(CatalogueTest, GateChoosesFullOrReduced) {
    const CatalogueCase c = GetParam();
    host::SetPhysicalMemory(c.memory);
    host::MonitorSetup screen;
    screen.rect = RECT{0, 0, c.width, c.height};
    ASSERT_TRUE(host::ConfigureMonitors({screen}));
    TransBuildCatalogue();
    const TransitionRegistry* reg = TransRegistry();
    EXPECT_EQ(reg->count, c.entries);
    EXPECT_EQ(reg->familyCount, c.families);
    EXPECT_EQ(reg->entries[0].id, 171);
    EXPECT_STREQ(TransEntryName(reg, 0), "ssBlend");
    EXPECT_EQ(reg->entries[1].id, 1);
    EXPECT_STREQ(TransEntryName(reg, 1), "ssNone");
    for (int i = 0; i < reg->count; ++i) {
        EXPECT_EQ(reg->entries[i].priority, reg->entries[i].weight * reg->entries[i].weight);
    }
}

constexpr std::uint64_t kMb = 1048576;
INSTANTIATE_TEST_SUITE_P(Gate, CatalogueTest,
                         ::testing::Values(CatalogueCase{128 * kMb, 1920, 1080, 189, 10},
                                           CatalogueCase{24 * kMb, 640, 480, 59, 5},
                                           CatalogueCase{48 * kMb, 640, 480, 189, 10},
                                           CatalogueCase{48 * kMb, 1024, 768, 189, 10},
                                           CatalogueCase{48 * kMb, 1280, 1024, 59, 5}));

TEST(Catalogue, FullListInOrderWithUniqueIds) {
    host::SetPhysicalMemory(256 * kMb);
    TransBuildCatalogue();
    const TransitionRegistry* reg = TransRegistry();
    ASSERT_EQ(reg->count, 189);
    std::set<int> ids;
    for (int i = 0; i < reg->count; ++i) ids.insert(reg->entries[i].id);
    EXPECT_EQ(ids.size(), 189u);
    // Spot checks across the families: index, name, id, weight, family key.
    struct Row {
        int index;
        const char* name;
        int id, weight, key;
    };
    const Row rows[] = {{2, "ssDissolve", 172, 15, 5},        {3, "ssDissolve2", 224, 15, 5},
                        {5, "ssSquares2", 10, 30, 5},         {8, "ssPushRL", 177, 15, 6},
                        {33, "ssSlideOpenCorners", 194, 30, 7}, {64, "ssRECorkBT", 235, 50, 9},
                        {66, "ssStarIn", 155, 15, 4},         {102, "ssCircleIn", 124, 15, 2},
                        {103, "ssCircleIn2", 13, 15, 2},      {148, "ssCornerIn", 122, 5, 1},
                        {188, "ssOpenV2", 54, 5, 0}};
    for (const Row& r : rows) {
        EXPECT_STREQ(TransEntryName(reg, r.index), r.name) << r.index;
        EXPECT_EQ(reg->entries[r.index].id, r.id) << r.index;
        EXPECT_EQ(reg->entries[r.index].weight, r.weight) << r.index;
        EXPECT_EQ(reg->families[reg->entries[r.index].family].key, r.key) << r.index;
    }
    TransRegistryFree(TransRegistry());
    host::SetPhysicalMemory(std::nullopt);
}

// The sine, random and radial wipes entry by entry: index, class, direction,
// variant, name, id, weight and family key, as show files and the weighted
// choice know them.
TEST(Catalogue, RaggedAndRadialWipeEntries) {
    host::SetPhysicalMemory(256 * kMb);
    TransBuildCatalogue();
    const TransitionRegistry* reg = TransRegistry();
    ASSERT_EQ(reg->count, 189);
    struct Row {
        int index;
        const SpanClass* cls;
        const char* names[4];  // (0, 1), (0, 2), (1, 1), (1, 2); null where the class has none
        int ids[4];
        int weight, key;
    };
    const Row rows[] = {
        {90, &kSsSineTBClass, {"ssSineTB", nullptr, "ssSineBT", nullptr}, {144, 0, 145, 0}, 5, 3},
        {92, &kSsRandomTBClass, {"ssRandomTB", nullptr, "ssRandomBT", nullptr}, {146, 0, 147, 0}, 15, 3},
        {100, &kSsCircleOutClass, {"ssCircleOut", "ssCircleOut2", "ssCircleIn", "ssCircleIn2"}, {123, 12, 124, 13}, 15, 2},
        {104, &kSsCircleOutIntClass, {"ssCircleOutInt", nullptr, nullptr, nullptr}, {125, 0, 0, 0}, 5, 2},
        {105, &kSsRadarCWClass, {"ssRadarCW", "ssRadarCW2", "ssRadarCCW", "ssRadarCCW2"}, {126, 14, 127, 15}, 30, 2},
        {109, &kSsDRadarCWClass, {"ssDRadarCW", "ssDRadarCW2", "ssDRadarCCW", "ssDRadarCCW2"}, {128, 16, 129, 17}, 30, 2},
        {113, &kSsCircleBTClass, {"ssCircleBT", "ssCircleBT2", "ssCircleTB", "ssCircleTB2"}, {130, 18, 131, 19}, 5, 2},
        {117, &kSsCircleLRClass, {"ssCircleLR", "ssCircleLR2", "ssCircleRL", "ssCircleRL2"}, {20, 22, 21, 23}, 5, 2},
        {121, &kSsCircleLRFClass, {"ssCircleLRF", "ssCircleLRF2", "ssCircleRLF", "ssCircleRLF2"}, {237, 239, 238, 240}, 5, 2},
        {125, &kSsFanBCloseClass, {"ssFanBClose", "ssFanBClose2", "ssFanBOpen", "ssFanBOpen2"}, {132, 24, 133, 25}, 1, 2},
        {129, &kSsFanTCloseClass, {"ssFanTClose", "ssFanTClose2", "ssFanTOpen", "ssFanTOpen2"}, {134, 26, 135, 27}, 1, 2},
    };
    for (const Row& r : rows) {
        int index = r.index;
        for (int k = 0; k < 4; ++k) {
            if (!r.names[k]) continue;
            const RegistryEntry& e = reg->entries[index];
            EXPECT_EQ(e.cls, static_cast<const TransitionClass*>(r.cls)) << index;
            EXPECT_EQ(e.direction, k / 2) << index;
            EXPECT_EQ(e.variant, k % 2 + 1) << index;
            EXPECT_STREQ(TransEntryName(reg, index), r.names[k]) << index;
            EXPECT_EQ(e.id, r.ids[k]) << index;
            EXPECT_EQ(e.weight, r.weight) << index;
            EXPECT_EQ(reg->families[e.family].key, r.key) << index;
            ++index;
        }
    }
    EXPECT_EQ(reg->entries[133].id, 116);  // the rectangle wipes follow
    TransRegistryFree(TransRegistry());
    host::SetPhysicalMemory(std::nullopt);
}

TEST(Catalogue, ReducedListLeavesTheCostlyEntriesOut) {
    host::SetPhysicalMemory(24 * kMb);
    TransBuildCatalogue();
    const TransitionRegistry* reg = TransRegistry();
    ASSERT_EQ(reg->count, 59);
    EXPECT_EQ(TransEntryIndexOfId(reg, 172), -1);
    EXPECT_EQ(TransEntryIndexOfId(reg, 100), -1);
    EXPECT_STREQ(TransEntryName(reg, 2), "ssPushRL");
    EXPECT_STREQ(TransEntryName(reg, 58), "ssRECorkBT");
    TransRegistryFree(TransRegistry());
    host::SetPhysicalMemory(std::nullopt);
}

}  // namespace
