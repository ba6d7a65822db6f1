#include "audio/graph/complex_mixer.h"

#include <gtest/gtest.h>

#include "audio/graph/mixer.h"
#include "host/kernel/clock.h"
#include "sound_fixture.h"

using namespace audiotest;

namespace {

// A supplier over a list of items, each with the sound it hands over.
struct Script {
    struct Entry {
        double start;
        std::function<Sound*()> make;
        std::int32_t level = 256;
    };
    std::vector<Entry> entries;
    std::size_t next = 0;
    std::vector<std::function<Sound*()>*> makers;

    static std::int32_t Factory(void* user, Sound** sound) {
        *sound = (*static_cast<std::function<Sound*()>*>(user))();
        return *sound != nullptr;
    }
    static std::int32_t Supply(void* user, MixItem* item) {
        auto* s = static_cast<Script*>(user);
        if (s->next >= s->entries.size()) return 0;
        Entry& e = s->entries[s->next++];
        item->id = std::int32_t(s->next);
        item->start = e.start;
        item->factory = Factory;
        item->factoryUser = &e.make;
        item->level = e.level;
        return 1;
    }
};

Sound* Root(Script* script, bool pad, double length, bool endless = false) {
    ComplexMixerParams p;
    p.supplier = Script::Supply;
    p.supplierUser = script;
    p.padToLength = pad;
    p.endless = endless;
    p.length = length;
    return reinterpret_cast<Sound*>(SndControl(SndKindComplexMixer, SndCmdCreateNode, SndKindComplexMixer, reinterpret_cast<std::intptr_t>(&p), 0));
}

std::int32_t At(const std::vector<std::int32_t>& out, std::int64_t frame, int channel = 0) {
    return out[std::size_t(frame * 2 + channel)];
}

}  // namespace

TEST(ComplexMixer, PadsAnEmptySupplyToTheLength) {
    host::VirtualClockScope clock;
    Script none;
    Sound* m = Root(&none, true, 2.0);
    auto out = Drain(m);
    EXPECT_EQ(out.size(), 2u * 88200);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int32_t v) { return v == 0; }));
    EXPECT_TRUE(m->ended);
    SndFree(m);
    Script none2;
    m = Root(&none2, false, 2.0);
    out = Drain(m);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(m->ended);
    SndFree(m);
}

TEST(ComplexMixer, ItemStartsAtItsSample) {
    host::VirtualClockScope clock;
    Script s;
    s.entries.push_back({1.5, [] { return MakeGenerated(2, 44100, 10000, Constant(1 << 24)); }});
    Sound* m = Root(&s, false, 0);
    auto out = Drain(m);
    ASSERT_EQ(out.size(), 2u * (66150 + 10000));
    EXPECT_EQ(At(out, 66149), 0);
    EXPECT_EQ(At(out, 66150), 1 << 24);
    EXPECT_EQ(At(out, 66150 + 9999, 1), 1 << 24);
    SndFree(m);
}

TEST(ComplexMixer, AdaptsChannelsAndRateAndLevel) {
    host::VirtualClockScope clock;
    Script s;
    s.entries.push_back({0, [] { return MakeGenerated(1, 44100, 5000, Constant(1 << 24)); }, 128});
    s.entries.push_back({0.5, [] { return MakeGenerated(1, 22050, 11025, Constant(1000 << 16)); }});
    Sound* m = Root(&s, false, 0);
    auto out = Drain(m);
    EXPECT_EQ(At(out, 100, 0), 1 << 23);
    EXPECT_EQ(At(out, 100, 1), 1 << 23);
    // The resampled item lasts half a second at the mix rate, plus the filter's tail.
    EXPECT_NEAR(double(out.size()) / 2, 22050 + 22050 + 86, 4);
    EXPECT_NEAR(At(out, 22050 + 10000, 1) >> 16, 950, 2);  // 1000 at the long filter's gain
    SndFree(m);
}

TEST(ComplexMixer, OverlappingItemsContinueWithoutGapOrRepeat) {
    host::VirtualClockScope clock;
    auto ramp = [](std::int32_t, std::int64_t i) { return std::int32_t(i) << 8; };
    Script s;
    s.entries.push_back({0, [ramp] { return MakeGenerated(2, 44100, 30000, ramp, 1234); }});
    s.entries.push_back({0.25, [] { return MakeGenerated(2, 44100, 40000, Constant(1 << 20), 777); }});
    Sound* m = Root(&s, false, 0);
    auto out = Drain(m);
    const std::int64_t second = 11025;
    ASSERT_EQ(out.size(), std::size_t(2 * (second + 40000)));
    for (std::int64_t i = 0; i < 30000; ++i) {
        std::int32_t expected = ((i << 8) >> 11) << 11;  // the mixer's 11-bit shift
        if (i >= second) expected = MixHold((std::int64_t((i << 8) >> 11) + ((1 << 20) >> 11)) * 256);
        ASSERT_EQ(At(out, i), expected) << i;
    }
    for (std::int64_t i = 30000; i < second + 40000; ++i) ASSERT_EQ(At(out, i), 1 << 20) << i;
    SndFree(m);
}

TEST(ComplexMixer, ItemsOfMoreThanTwoChannelsAreSkipped) {
    host::VirtualClockScope clock;
    Script s;
    s.entries.push_back({0, [] { return MakeGenerated(6, 44100, 5000, Constant(1 << 24)); }});
    s.entries.push_back({0.1, [] { return MakeGenerated(2, 44100, 1000, Constant(1 << 24)); }});
    Sound* m = Root(&s, false, 0);
    auto out = Drain(m);
    ASSERT_EQ(out.size(), 2u * (4410 + 1000));
    EXPECT_EQ(At(out, 100), 0);
    EXPECT_EQ(At(out, 4410), 1 << 24);
    SndFree(m);
}

TEST(ComplexMixer, StaticListAndCommands) {
    host::VirtualClockScope clock;
    std::function<Sound*()> make = [] { return MakeGenerated(2, 44100, 100, Constant(1 << 24)); };
    MixItem items[2];
    items[0].start = 0;
    items[0].factory = Script::Factory;
    items[0].factoryUser = &make;
    items[1] = items[0];
    items[1].start = 0.01;
    ComplexMixerParams p;
    p.staticCount = 2;
    p.staticItems = items;
    Sound* m = AudioNewComplexMixer(&p);
    MixUpdateRequest update{1, &items[0]};
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdMixUpdateItem, reinterpret_cast<std::intptr_t>(m), reinterpret_cast<std::intptr_t>(&update), 0), 1);
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdMixLock, reinterpret_cast<std::intptr_t>(m), 0, 0), 1);
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdMixUnlock, reinterpret_cast<std::intptr_t>(m), 0, 0), 1);
    auto out = Drain(m);
    ASSERT_EQ(out.size(), 2u * (441 + 100));
    EXPECT_EQ(At(out, 99), 1 << 24);
    EXPECT_EQ(At(out, 100), 0);
    EXPECT_EQ(At(out, 441), 1 << 24);
    SndFree(m);
}
