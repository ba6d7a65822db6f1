// The Mixer, Silence, ChannelChanger, VolumeFader and AudioCrop nodes.
#include <gtest/gtest.h>

#include "audio/graph/audio_crop.h"
#include "audio/graph/channel_changer.h"
#include "audio/graph/concat.h"
#include "audio/graph/mixer.h"
#include "audio/graph/silence.h"
#include "audio/graph/volume_fader.h"
#include "host/kernel/clock.h"
#include "sound_fixture.h"

using namespace audiotest;

namespace {

Sound* Mix(std::vector<MixerInput> inputs, std::int64_t end = 0, std::int32_t channels = -1) {
    MixerParams p;
    p.count = std::int32_t(inputs.size());
    p.inputs = inputs.data();
    p.end = end;
    p.channels = channels;
    return reinterpret_cast<Sound*>(SndControl(SndTypeBuffer, SndCmdCreateNode, SndKindMixer, reinterpret_cast<std::intptr_t>(&p), 0));
}

MixerInput Owned(Sound* s, std::int32_t level = 256) { return MixerInput{s, 1, 0, level}; }

}  // namespace

TEST(Mixer, HoldsSumsAtTheThresholds) {
    host::VirtualClockScope clock;
    struct Case {
        std::vector<std::pair<std::int32_t, std::int32_t>> inputs;  // value, level
        std::int32_t out;
    };
    const Case cases[] = {
        {{{0x40000000, 256}, {0x40000000, 256}}, 0x7FFFFFFF},
        {{{0x10000000, 128}}, 0x08000000},
        {{{0x12345678, 256}}, 0x12345000},
        // Sixteen full-scale inputs: the sum needs more than 32 bits.
        {std::vector<std::pair<std::int32_t, std::int32_t>>(16, {0x7FFFFFFF, 256}), 0x7FFFFFFF},
        {std::vector<std::pair<std::int32_t, std::int32_t>>(16, {INT32_MIN, 256}), INT32_MIN},
        {{{INT32_MIN, 256}, {0x7FFFFFFF, 256}}, -0x800},
    };
    for (const Case& c : cases) {
        std::vector<MixerInput> inputs;
        for (auto [value, level] : c.inputs) inputs.push_back(Owned(MakeGenerated(1, 44100, 100, Constant(value)), level));
        Sound* m = Mix(inputs);
        ASSERT_NE(m, nullptr);
        auto out = Drain(m);
        ASSERT_EQ(out.size(), 100u);
        EXPECT_EQ(out[50], c.out);
        SndFree(m);
    }
}

TEST(Mixer, SpreadsMonoOverTwoChannelsOnly) {
    host::VirtualClockScope clock;
    for (std::int32_t channels : {2, 4}) {
        Sound* mono = MakeGenerated(1, 44100, 100, Constant(1 << 20));
        Sound* stereo = MakeGenerated(2, 44100, 100, [](std::int32_t c, std::int64_t) { return (c + 1) << 24; });
        Sound* m = Mix({Owned(mono), Owned(stereo)}, 0, channels);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->channels, channels);
        auto out = Drain(m);
        ASSERT_EQ(out.size(), std::size_t(100 * channels));
        EXPECT_EQ(out[0], (1 << 20) + (1 << 24));
        EXPECT_EQ(out[1], channels == 2 ? (1 << 20) + (2 << 24) : 2 << 24);
        if (channels == 4) {
            EXPECT_EQ(out[2], 0);
            EXPECT_EQ(out[3], 0);
        }
        SndFree(m);
    }
}

TEST(Mixer, EndsAtItsEndOrItsShortestInput) {
    host::VirtualClockScope clock;
    Sound* endless = MakeGenerated(1, 44100, -1, Constant(0));
    Sound* m = Mix({Owned(endless)}, 10000);
    std::vector<std::int64_t> blocks;
    while (!m->ended) {
        std::int64_t before = m->producedEnd;
        m->pump(0, m);
        if (m->producedEnd > before) blocks.push_back(m->producedEnd);
    }
    EXPECT_EQ(m->producedEnd, 10000);
    SndFree(m);
    Sound* a = MakeGenerated(1, 44100, 5000, Constant(1));
    Sound* b = MakeGenerated(1, 44100, 9000, Constant(2));
    m = Mix({Owned(a), Owned(b)});
    EXPECT_EQ(Drain(m).size(), 5000u);
    EXPECT_TRUE(m->ended);
    SndFree(m);
}

TEST(Mixer, Refusals) {
    host::VirtualClockScope clock;
    EXPECT_EQ(Mix({}), nullptr);
    Sound* a = MakeGenerated(2, 44100, 10, Constant(0));
    Sound* b = MakeGenerated(1, 22050, 10, Constant(0));
    EXPECT_EQ(Mix({MixerInput{a, 0, 0, 256}, MixerInput{b, 0, 0, 256}}), nullptr);
    EXPECT_EQ(Mix({MixerInput{a, 0, 0, 256}}, 0, 1), nullptr);
    SndFree(a);
    SndFree(b);
}

TEST(Silence, LengthOrEndless) {
    host::VirtualClockScope clock;
    SilenceParams p;
    p.length = 0;
    Sound* s = AudioNewSilence(&p);
    s->pump(0, s);
    EXPECT_TRUE(s->ended);
    EXPECT_EQ(s->producedEnd, 0);
    SndFree(s);
    p.length = 10000;
    s = AudioNewSilence(&p);
    auto out = Drain(s);
    EXPECT_EQ(out.size(), 20000u);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int32_t v) { return v == 0; }));
    SndFree(s);
    p.length = -1;
    s = AudioNewSilence(&p);
    for (int i = 0; i < 10; ++i) s->pump(0, s);
    EXPECT_FALSE(s->ended);
    EXPECT_GT(s->producedEnd, 8192);
    SndFree(s);
}

TEST(ChannelChanger, CopiesMonoToEveryChannel) {
    host::VirtualClockScope clock;
    ChannelChangerParams p;
    p.source = MakeGenerated(1, 22050, 9000, [](std::int32_t, std::int64_t i) { return std::int32_t(i) << 8; });
    p.flags = 1;
    p.channels = 3;
    Sound* s = AudioNewChannelChanger(&p);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->rate, 22050);
    auto out = Drain(s);
    ASSERT_EQ(out.size(), 27000u);
    EXPECT_EQ(out[3 * 8999], 8999 << 8);
    EXPECT_EQ(out[3 * 8999 + 2], 8999 << 8);
    SndFree(s);
    Sound* stereo = MakeGenerated(2, 22050, 10, Constant(0));
    Sound* mono = MakeGenerated(1, 22050, 10, Constant(0));
    ChannelChangerParams bad{stereo, 0, 4};
    EXPECT_EQ(AudioNewChannelChanger(&bad), nullptr);
    ChannelChangerParams one{mono, 0, 1};
    EXPECT_EQ(AudioNewChannelChanger(&one), nullptr);
    SndFree(stereo);
    SndFree(mono);
}

TEST(AudioCrop, PlaysFromStartToEnd) {
    host::VirtualClockScope clock;
    auto ramp = [](std::int32_t, std::int64_t i) { return std::int32_t(i) << 8; };
    struct Case {
        double start, end;
        std::size_t samples;
        std::int32_t first;
    };
    const Case cases[] = {{1.5, 3.0, 66150, 66150 << 8}, {3.9, 1e13, 4410, 171990 << 8}, {5.0, 6.0, 0, 0}};
    for (const Case& c : cases) {
        AudioCropParams p;
        p.source = MakeGenerated(1, 44100, 4 * 44100, ramp);
        p.flags = 1;
        p.startSeconds = c.start;
        p.endSeconds = c.end;
        p.usePositions = 0;
        if (c.end > 1e12) {
            p.usePositions = 1;
            p.start = std::int64_t(c.start * 44100);
            p.end = CropToEnd;
        }
        Sound* s = reinterpret_cast<Sound*>(SndControl(SndKindAudioCrop, SndCmdCreateNode, SndKindAudioCrop, reinterpret_cast<std::intptr_t>(&p), 0));
        ASSERT_NE(s, nullptr);
        auto out = Drain(s);
        EXPECT_EQ(out.size(), c.samples) << c.start;
        if (!out.empty()) {
            EXPECT_EQ(out[0], c.first);
            EXPECT_EQ(out.back(), c.first + std::int32_t(c.samples - 1) * 256);
        }
        EXPECT_TRUE(s->ended);
        SndFree(s);
    }
}

TEST(VolumeFader, RampsLinearlyBetweenPoints) {
    host::VirtualClockScope clock;
    VolumeFaderParams p;
    p.source = MakeGenerated(1, 44100, 3 * 44100, Constant(1 << 28));
    p.flags = 1;
    Sound* f = AudioNewVolumeFader(&p);
    ASSERT_NE(f, nullptr);
    auto fader = reinterpret_cast<std::intptr_t>(f);
    double zero = 0.0, one = 1.0, half = 0.5;
    FaderPointRequest start{0, &zero}, second{1.0, &one}, later{2.0, &half};
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdFaderSetPoint, fader, reinterpret_cast<std::intptr_t>(&start), 0), 0);
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdFaderSetPoint, fader, reinterpret_cast<std::intptr_t>(&second), 0), 0);
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdFaderSetPoint, fader, reinterpret_cast<std::intptr_t>(&later), 0), 0);
    FaderPointRequest got{0, &half};
    double value = 0;
    got.volume = &value;
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdFaderGetPoint, fader, 0, reinterpret_cast<std::intptr_t>(&got)), 0);
    EXPECT_EQ(value, 0.0);  // the point at 0 was replaced, not duplicated
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdFaderGetPoint, fader, 3, reinterpret_cast<std::intptr_t>(&got)), -1);
    double missing = 1.5;
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdFaderRemovePoint, fader, reinterpret_cast<std::intptr_t>(&missing), 0), 2);
    auto out = Drain(f, 44100 + 10);
    ASSERT_GE(out.size(), 44100u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[22050], ((1 << 28) >> 10) * 4 * 128);
    EXPECT_EQ(out[11025], ((1 << 28) >> 10) * 4 * 64);
    // The past cannot change.
    FaderPointRequest past{0.5, &one};
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdFaderSetPoint, fader, reinterpret_cast<std::intptr_t>(&past), 0), 1);
    double produced = double(f->producedEnd) / 44100;
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdFaderRemovePoint, fader, reinterpret_cast<std::intptr_t>(&produced), 0), 1);
    auto rest = Drain(f);
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back(), (1 << 28) / 2);
    EXPECT_TRUE(f->ended);
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdFaderSetPoint, fader, reinterpret_cast<std::intptr_t>(&later), 0), -1);
    SndFree(f);
}

TEST(Concat, PlaysItemsBackToBackUntilItsEndMarker) {
    host::VirtualClockScope clock;
    auto ramp = [](std::int32_t, std::int64_t i) { return std::int32_t(i) << 8; };
    ConcatParams p;
    p.first = ConcatItem{MakeGenerated(1, 44100, 5000, ramp), 1, 1000, 2000};
    Sound* c = reinterpret_cast<Sound*>(SndControl(SndTypeBuffer, SndCmdCreateNode, SndKindConcat, reinterpret_cast<std::intptr_t>(&p), 0));
    ASSERT_NE(c, nullptr);
    const auto node = reinterpret_cast<std::intptr_t>(c);
    ConcatItem second{MakeGenerated(1, 44100, 3000, Constant(7 << 16)), 1, 0, -1};
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdConcatAppend, node, reinterpret_cast<std::intptr_t>(&second), 0), 0);
    Sound* other = MakeGenerated(1, 22050, 10, Constant(0));
    ConcatItem wrongRate{other, 0, 0, -1};
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdConcatAppend, node, reinterpret_cast<std::intptr_t>(&wrongRate), 0), 1);
    for (int i = 0; i < 5; ++i) c->pump(0, c);
    EXPECT_EQ(c->producedEnd, 5000);  // both items played; the empty list waits
    EXPECT_FALSE(c->ended);
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdConcatIsEmpty, node, 0, 0), 1);
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdConcatAppendGap, node, 0, 0), 0);
    auto out = Drain(c);
    EXPECT_TRUE(c->ended);
    ASSERT_EQ(out.size(), 5000u);
    EXPECT_EQ(out[0], 1000 << 8);
    EXPECT_EQ(out[1999], 2999 << 8);
    EXPECT_EQ(out[2000], 7 << 16);
    EXPECT_EQ(SndControl(SndTypeBuffer, SndCmdConcatAppendGap, node, 0, 0), 1);
    SndFree(c);
    SndFree(other);
}
