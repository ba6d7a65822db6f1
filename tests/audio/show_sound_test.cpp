// The scheduler in play: the items it hands the root ComplexMixer, the
// faders of its cues and their ducking, and an offline render of the root
// over WAVE and Layer II files on the virtual clock.
#include "audio/show/show_sound.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/graph/volume_fader.h"
#include "audio_fixture.h"
#include "audio/l12_testing.h"
#include "show_fixture.h"
#include "host/kernel/clock.h"
#include "host/kernel/time.h"
#include "support/support.h"

namespace {

constexpr int kRate = 44100;

// A stereo 16-bit WAVE file of `ms` ms: `pulse` frames of `amplitude` at
// its start, then silence; or `amplitude` throughout when pulse < 0.
void SaveWave(const std::filesystem::path& file, int ms, int pulse, std::int16_t amplitude) {
    audiotest::WaveSpec spec;
    const int frames = ms * kRate / 1000;
    for (int i = 0; i < frames; ++i) {
        const std::int16_t v = pulse < 0 || i < pulse ? amplitude : 0;
        for (int c = 0; c < 2; ++c) audiotest::Put16(spec.data, std::uint16_t(v));
    }
    support::WriteFileBytes(file, audiotest::MakeWave(spec));
}

using audiotest::ShowCue;
using audiotest::ShowSlide;

class ShowSound : public testing::Test {
protected:
    ShowSound() : clock(5000) {
        view.soundOn = 1;
        view.trackVolume = 100;
        view.slideVolume = 100;
    }
    ~ShowSound() override { SndUnscheduleShow(schedule); }
    std::string File(const char* name) const { return (dir / name).string(); }

    // The root mixer's output up to the show's length, left channel,
    // rendered with the clock kept at the mixer's position. (Past its last
    // item the scheduler keeps the mixer idling; the player stops it.)
    std::vector<std::int16_t> Render() {
        SndScheduleShow(schedule, view);
        view.showClock = GetTickCount();
        const std::uint32_t clock0 = GetTickCount();
        ComplexMixerParams p;
        p.supplier = SndSupplyShowItem;
        p.supplierUser = &schedule;
        p.padToLength = 1;
        p.length = double(schedule.showLength) / 1000;
        Sound* root = AudioNewComplexMixer(&p);
        EXPECT_NE(root, nullptr);
        std::vector<std::int16_t> out;
        std::int64_t position = 0;
        const std::int64_t length = schedule.showLength * kRate / 1000;
        for (int guard = 0; guard < 100000 && root && root->pump && position < length; ++guard) {
            root->pump(0, root);
            const std::int64_t n = root->producedEnd - position;
            if (n > 0) {
                std::vector<std::int16_t> block(std::size_t(n) * 2);
                ExportRequest r;
                r.sound = root;
                r.destination = block.data();
                r.frames = std::int32_t(n);
                r.firstFrame = position;
                r.bits = 16;
                AudioExportPcm(&r);
                for (std::int64_t i = 0; i < n && position + i < length; ++i) out.push_back(block[std::size_t(i) * 2]);
                position = root->producedEnd;
                AudioReleaseBefore(root, position);
            }
            const std::int64_t ms = position * 1000 / kRate;
            const std::int64_t now = std::int64_t(GetTickCount() - clock0);
            if (ms > now) host::ClockAdvance(std::uint64_t(ms - now));
        }
        SndFree(root);
        return out;
    }

    support::TempDir dir;
    host::VirtualClockScope clock;
    SndShowView view;
    SndShowSchedule schedule;
};

// Frames at which the output rises from silence.
std::vector<std::int64_t> Onsets(const std::vector<std::int16_t>& out) {
    std::vector<std::int64_t> at;
    bool loud = false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const bool now = std::abs(out[i]) > 1000;
        if (now && !loud) at.push_back(std::int64_t(i));
        loud = now;
    }
    return at;
}

TEST_F(ShowSound, RenderPutsEachPulseAtItsTime) {
    SaveWave(dir / "pulse.wav", 1000, 200, 20000);
    SndShowCue second = ShowCue(File("pulse.wav"), 1.0);
    second.startOffset = 500;
    view.cues = {ShowCue(File("pulse.wav"), 1.0), ShowCue(File("missing.wav"), 1.0), second};
    SndShowCue atSlide = ShowCue(File("pulse.wav"), 1.0);
    atSlide.useShowDefaults = 1;
    SndShowCue offset = ShowCue(File("pulse.wav"), 1.0);
    offset.startOffset = 700;
    view.slides = {ShowSlide(3000, 1000), ShowSlide(3000, 1000, atSlide), ShowSlide(2000, 0, offset)};
    const std::vector<std::int16_t> out = Render();
    // The show lasts 10 s; the missing file is passed over and the cue after
    // it keeps its time (it follows the missing cue's 1 s).
    EXPECT_EQ(std::int64_t(out.size()), 10 * kRate);
    const std::vector<std::int64_t> onsets = Onsets(out);
    const std::int64_t want[] = {0, 2500, 4000, 8700};
    ASSERT_EQ(onsets.size(), std::size(want));
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        // Item starts are whole samples, truncated from seconds.
        const std::int64_t frame = want[i] * kRate / 1000;
        EXPECT_GE(onsets[i], frame - 1) << i;
        EXPECT_LT(onsets[i], frame + 2048) << i;
    }
    // Every soundtrack fader had ended by the ducks: nothing was kept.
    EXPECT_TRUE(schedule.envelopes.empty());
}

// A Layer II soundtrack plays as a WAVE file of its decoded samples does.
TEST_F(ShowSound, ALayer2SoundtrackPlaysLikeItsWave) {
    const std::vector<std::uint8_t> mp2 = l12test::EncodeLayer2({"mp2", kRate, 2, 192, 2}, File("track.mp2"));
    ASSERT_FALSE(mp2.empty());
    const mp3test::Decoded decoded = l12test::DecodeAll(mp2);
    audiotest::WaveSpec spec;
    for (std::int16_t v : decoded.samples) audiotest::Put16(spec.data, std::uint16_t(v));
    support::WriteFileBytes(dir / "track.wav", audiotest::MakeWave(spec));
    view.slides = {ShowSlide(2500, 0)};
    view.cues = {ShowCue(File("track.mp2"), 2.0)};
    const std::vector<std::int16_t> fromMp2 = Render();
    SndUnscheduleShow(schedule);
    view.cues = {ShowCue(File("track.wav"), 2.0)};
    const std::vector<std::int16_t> fromWave = Render();
    EXPECT_EQ(fromMp2.size(), std::size_t(2500 * kRate / 1000));
    EXPECT_GT(Onsets(fromMp2).size(), 0u);
    EXPECT_EQ(fromMp2, fromWave);
}

TEST_F(ShowSound, SuppliedItemsTable) {
    SaveWave(dir / "a.wav", 2000, 10, 1000);
    view.cues = {ShowCue(File("a.wav"), 2.0), ShowCue(File("a.wav"), 2.0)};
    view.cues[1].volume = 30;
    SndShowCue s = ShowCue(File("a.wav"), 2.0);
    s.volume = 75;
    view.slides = {ShowSlide(1500, 500, s), ShowSlide(9000, 0)};
    SndScheduleShow(schedule, view);
    view.showClock = GetTickCount();
    struct Want {
        std::int32_t result;
        std::uint32_t id;
        double start;
        std::int32_t level;
    };
    // Equal starts give the soundtrack first; the slide sound at 0 next; the
    // second cue at 2000; then a gap to ask again 10 s past the look-ahead.
    const Want want[] = {{1, 0x80000000u, 0, 256}, {1, 0, 0, 192}, {1, 0x80000001u, 2.0, 76}, {2, 0, 14.0, 256}};
    for (const Want& w : want) {
        MixItem item;
        ASSERT_EQ(SndSupplyShowItem(&schedule, &item), w.result);
        EXPECT_EQ(std::uint32_t(item.id), w.id);
        EXPECT_DOUBLE_EQ(item.start, w.start);
        EXPECT_EQ(item.level, w.level);
        if (w.result != 1) continue;
        EXPECT_EQ(item.reserved, 1);
        EXPECT_EQ(item.factory, SndTakeItemSound);
        Sound* sound = nullptr;
        auto* cue = static_cast<SndShowCue*>(item.factoryUser);
        ASSERT_NE(cue->sound, nullptr);
        EXPECT_EQ(SndTakeItemSound(item.factoryUser, &sound), 1);
        EXPECT_NE(sound, nullptr);
        EXPECT_EQ(cue->sound, nullptr);
        SndFree(sound);
    }
}

// The fader's points as (seconds, volume).
std::vector<std::pair<double, double>> FaderPoints(Sound* fader) {
    std::vector<std::pair<double, double>> out;
    for (std::intptr_t i = 0;; ++i) {
        double volume = 0;
        FaderPointRequest r{0, &volume};
        if (AudioFaderCommand(SndCmdFaderGetPoint, fader, i, reinterpret_cast<std::intptr_t>(&r)) != 0) break;
        out.push_back({r.seconds, volume});
    }
    return out;
}

TEST_F(ShowSound, CueFadersAndTheDuckOfTheSoundtrack) {
    SaveWave(dir / "long.wav", 10000, -1, 1000);
    SaveWave(dir / "quiet.wav", 1000, -1, 0);
    view.trackVolume = 80;
    view.duckPercent = 50, view.duckFadeDown = 500, view.duckFadeUp = 500;
    SndShowCue track = ShowCue(File("long.wav"), 10.0);
    track.fadeIn = 1000;
    view.cues = {track};
    SndShowCue duckCue = ShowCue(File("quiet.wav"), 1.0);
    duckCue.useShowDuck = 1;
    view.slides = {ShowSlide(3000, 0), ShowSlide(7000, 0, duckCue)};
    SndScheduleShow(schedule, view);
    view.showClock = GetTickCount();

    MixItem item;
    ASSERT_EQ(SndSupplyShowItem(&schedule, &item), 1);
    Sound* fader = nullptr;
    SndTakeItemSound(item.factoryUser, &fader);
    ASSERT_NE(fader, nullptr);
    // Before any duck the fader holds the cue's fades only, at full level.
    using Points = std::vector<std::pair<double, double>>;
    EXPECT_EQ(FaderPoints(fader), (Points{{0, 0}, {1, 1}}));
    ASSERT_EQ(schedule.envelopes.size(), 1u);

    // The slide sound at 3 s ducks it to 80 x 50 % = 40 between 2.5 and
    // 4.5 s; the soundtrack's own level of 80 reaches the fader only now.
    ASSERT_EQ(SndSupplyShowItem(&schedule, &item), 1);
    Sound* slideSound = nullptr;
    SndTakeItemSound(item.factoryUser, &slideSound);
    const Points ducked = FaderPoints(fader);
    const Points want = {{0, 0}, {1, 0.8}, {2.5, 0.8}, {3, 0.4}, {4, 0.4}, {4.5, 0.8}, {10, 0.8}};
    ASSERT_EQ(ducked.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_DOUBLE_EQ(ducked[i].first, want[i].first) << i;
        EXPECT_NEAR(ducked[i].second, want[i].second, 1.0 / 256) << i;
    }
    SndFree(slideSound);
    // A freed fader is forgotten with its schedule's faders.
    SndUnscheduleShow(schedule);
    EXPECT_TRUE(schedule.envelopes.empty());
    SndFree(fader);
}

TEST_F(ShowSound, SoundtrackLevelsByVolumeAndDuck) {
    SaveWave(dir / "tone.wav", 8000, -1, 16000);
    SaveWave(dir / "quiet.wav", 1000, -1, 0);
    struct Case {
        const char* what;
        bool duck;
        std::int32_t volume;
        double before, during, after;  // output as a share of the file's level
    };
    // The cue's volume counts in the mixer's level and in the envelope; the
    // soundtrack volume (80) only once a slide sound ducks it, and the duck
    // level (80 x 50 % = 40) is not relative to the cue's own.
    const Case cases[] = {
        {"no slide sound", false, 100, 1.0, 1.0, 1.0},
        {"ducked by half", true, 100, 0.8, 0.4, 0.8},
        {"cue at 60 %", true, 60, 0.6 * 0.48, 0.6 * 0.40, 0.6 * 0.48},
        {"cue at 50 %: not ducked below its own 40", true, 50, 0.2, 0.2, 0.2},
    };
    for (const Case& c : cases) {
        SndUnscheduleShow(schedule);
        view.trackVolume = 80;
        view.duckPercent = 50, view.duckFadeDown = 500, view.duckFadeUp = 500;
        SndShowCue track = ShowCue(File("tone.wav"), 8.0);
        track.volume = c.volume;
        view.cues = {track};
        SndShowCue quiet = ShowCue(File("quiet.wav"), 1.0);
        quiet.useShowDuck = 1;
        view.slides = {ShowSlide(3000, 0), c.duck ? ShowSlide(5000, 0, quiet) : ShowSlide(5000, 0)};
        const std::vector<std::int16_t> out = Render();
        ASSERT_EQ(out.size(), std::size_t(8 * kRate)) << c.what;
        const double at[] = {c.before, c.during, c.after};
        const double seconds[] = {1.5, 3.5, 6.0};
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(out[std::size_t(seconds[i] * kRate)], 16000 * at[i], 16000 * 0.01 + 2)
                << c.what << " at " << seconds[i];
        }
    }
}

}  // namespace

namespace {

TEST_F(ShowSound, MissingFilesOfAnEndlessListDoNotSpin) {
    // Without look-ahead limits a looping soundtrack of missing files would
    // be tried for ever: after a round of failures the mixer asks again later.
    view.skipEndedCues = 1;
    view.loopSoundtrack = 1;
    view.cues = {ShowCue(File("gone.wav"), 1.0), ShowCue(File("gone.wav"), 1.0)};
    SndScheduleShow(schedule, view);
    view.showClock = GetTickCount() - 1000;
    MixItem item;
    ASSERT_EQ(SndSupplyShowItem(&schedule, &item), 2);
    EXPECT_DOUBLE_EQ(item.start, 5.0);
}

}  // namespace

namespace {

TEST_F(ShowSound, DuckingNeverReachesAFreedFader) {
    SaveWave(dir / "a.wav", 2000, -1, 1000);
    view.duckPercent = 50, view.duckFadeDown = 100, view.duckFadeUp = 100;
    view.cues = {ShowCue(File("a.wav"), 2.0)};
    SndShowCue s = ShowCue(File("a.wav"), 2.0);
    s.useShowDuck = 1;
    view.slides = {ShowSlide(1000, 0), ShowSlide(3000, 0, s)};
    SndScheduleShow(schedule, view);
    view.showClock = GetTickCount();
    MixItem item;
    ASSERT_EQ(SndSupplyShowItem(&schedule, &item), 1);
    Sound* track = nullptr;
    SndTakeItemSound(item.factoryUser, &track);
    ASSERT_EQ(schedule.envelopes.size(), 1u);
    // The mixer frees a sound it cannot adapt before it plays: its envelope
    // goes with it, and the slide sound's duck commands nothing.
    SndFree(track);
    EXPECT_TRUE(schedule.envelopes.empty());
    ASSERT_EQ(SndSupplyShowItem(&schedule, &item), 1);
    Sound* slide = nullptr;
    SndTakeItemSound(item.factoryUser, &slide);
    SndFree(slide);
}

}  // namespace
