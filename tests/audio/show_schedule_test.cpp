// The soundtrack scheduler's timetables, its choice of the next item, the
// plans of cue sounds, and the envelopes with their ducking, against tables
// worked out by hand.
#include "audio/show/show_schedule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "show_fixture.h"

namespace {

using audiotest::ShowCue;
using audiotest::ShowSlide;

// A show with sound on, full volumes and no ducking.
struct Show {
    SndShowView view;
    SndShowSchedule schedule;
    Show() {
        view.soundOn = 1;
        view.trackVolume = 100;
        view.slideVolume = 100;
    }
    void Build() { SndBuildSchedule(schedule, view); }
    SndShowChoice Take(std::int64_t elapsed) { return SndTakeShowChoice(schedule, elapsed); }
};

TEST(ShowSchedule, SlideSoundsStartWithTheirSlideAndAreCutAtItsEnd) {
    Show s;
    SndShowCue longSound = ShowCue("a.wav", 9.0);
    longSound.useShowDefaults = 1;
    SndShowCue shortSound = ShowCue("b.wav", 2.0);
    shortSound.useShowDefaults = 1;
    s.view.slides = {ShowSlide(5000, 1000, longSound), ShowSlide(5000, 1000, shortSound), ShowSlide(3000, 0)};
    s.Build();
    ASSERT_EQ(s.schedule.slideCues.size(), 2u);
    EXPECT_EQ(s.schedule.slideCues[0].start, 0);
    EXPECT_EQ(s.schedule.slideCues[1].start, 6000);
    EXPECT_EQ(s.view.slides[0].sound.end, 6000);  // cut where its slide ends
    EXPECT_EQ(s.view.slides[1].sound.end, 0);
    EXPECT_EQ(s.schedule.showLength, 15000);
}

TEST(ShowSchedule, SlideCueRulesAndTheirSortKey) {
    struct Case {
        const char* what;
        std::int32_t useShowDefaults, startOffset, cropStart, length, keepPlaying;
        double fileSeconds;
        std::int64_t start, end;
    };
    // The slide runs from 10000 for 4000 + 1000 ms.
    const Case cases[] = {
        {"defaults ignore the offsets", 1, 700, -300, 0, 0, 2.0, 10000, 0},
        {"offset and negative crop delay it", 0, 700, -300, 0, 0, 2.0, 11000, 0},
        {"longer than the slide is cut", 0, 0, 0, 6000, 0, 2.0, 10000, 5000},
        {"length 0 or below adds to the file", 0, 0, 0, -3500, 0, 2.0, 10000, 5000},
        {"kept playing is never cut", 0, 0, 0, 9000, 1, 20.0, 10000, 0},
        {"an offset past the slide cuts at once", 0, 6000, 0, 100, 0, 1.0, 16000, 5000},
        {"a negative offset", 0, -2000, 0, 7500, 0, 1.0, 8000, 5000},
        {"a negative offset within the slide", 0, -2000, 0, 6500, 0, 1.0, 8000, 0},
    };
    for (const Case& c : cases) {
        Show s;
        SndShowCue cue = ShowCue("x.wav", c.fileSeconds);
        cue.useShowDefaults = c.useShowDefaults, cue.startOffset = c.startOffset, cue.cropStart = c.cropStart;
        cue.length = c.length, cue.keepPlaying = c.keepPlaying;
        s.view.slides = {ShowSlide(9000, 1000), ShowSlide(4000, 1000, cue)};
        s.Build();
        ASSERT_EQ(s.schedule.slideCues.size(), 1u) << c.what;
        EXPECT_EQ(s.schedule.slideCues[0].start, c.start) << c.what;
        EXPECT_EQ(s.view.slides[1].sound.end, c.end) << c.what;
    }

    // The sort key adds the offset to a start that already holds it: a sound
    // starting at 3000 with offset 3000 sorts after one starting at 5000.
    Show s;
    SndShowCue early = ShowCue("early.wav", 1.0);
    early.startOffset = 3000;
    s.view.slides = {ShowSlide(4000, 1000, early), ShowSlide(4000, 1000, ShowCue("late.wav", 1.0))};
    s.Build();
    ASSERT_EQ(s.schedule.slideCues.size(), 2u);
    EXPECT_EQ(s.schedule.slideCues[0].slide, 1);
    EXPECT_EQ(s.schedule.slideCues[1].slide, 0);
    EXPECT_EQ(s.schedule.slideCues[1].start, 3000);
}

TEST(ShowSchedule, SoundtrackTimetableTable) {
    struct CueCase {
        std::int32_t startOffset, cropStart, length;
        double fileSeconds;
    };
    struct Case {
        const char* what;
        std::int32_t fitSoundtrack;
        std::vector<CueCase> cues;
        std::vector<std::pair<std::int32_t, std::int64_t>> items;  // cue, start in timetable order
        std::vector<std::int64_t> ends;
        std::int64_t total;
    };
    // The show is 12000 ms long.
    const Case cases[] = {
        {"one after another", 0, {{0, 0, 0, 3.0}, {0, 0, 0, 4.0}}, {{0, 0}, {1, 3000}}, {0, 0}, 7000},
        {"offsets and crops", 0, {{500, 1000, 0, 3.0}, {-200, -300, 2500, 4.0}}, {{0, 500}, {1, 2600}}, {0, 0}, 5400},
        {"length 0 or below extends the file", 0, {{0, 0, -1000, 2.0}}, {{0, 0}}, {0}, 3000},
        {"a length beyond the file is the file", 0, {{0, 0, 9000, 2.0}}, {{0, 0}}, {0}, 2000},
        // A cue that would end before it starts plays from the end before to
        // one past its start.
        {"a start past the cue's end", 0, {{0, 0, 0, 0.0}, {2000, 0, 0, 1.0}}, {{0, 0}, {1, 2001}}, {0, 0}, 4002},
        {"a negative first offset shortens the total", 0, {{-500, 0, 0, 3.0}, {0, 0, 0, 1.0}}, {{0, 0}, {1, 3000}}, {0, 0}, 3500},
        {"fit cuts the cue longer than the show", 1, {{0, 0, 0, 20.0}, {0, 0, 0, 1.0}}, {{0, 0}}, {12000, 0}, 12000},
        {"fit: a cue starting after the show is dropped", 1, {{0, 0, 0, 13.0}}, {{0, 0}}, {12000}, 12000},
        {"fit: later cues are never scheduled", 1, {{0, 0, 0, 5.0}, {9000, 0, 0, 30.0}, {0, 0, 0, 1.0}}, {{0, 0}}, {0, -2000, 0}, 5000},
        {"the sort key counts the offset twice", 0, {{3000, 0, 0, 1.0}, {-3500, 0, 0, 1.0}}, {{1, 2501}, {0, 3000}}, {0, 0}, 3501},
    };
    for (const Case& c : cases) {
        Show s;
        s.view.fitSoundtrack = c.fitSoundtrack;
        s.view.slides = {ShowSlide(10000, 2000)};
        for (const CueCase& k : c.cues) {
            SndShowCue cue = ShowCue("t.mp3", k.fileSeconds);
            cue.startOffset = k.startOffset, cue.cropStart = k.cropStart, cue.length = k.length;
            s.view.cues.push_back(cue);
        }
        s.Build();
        ASSERT_EQ(s.schedule.track.size(), c.items.size()) << c.what;
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(s.schedule.track[i].cue, c.items[i].first) << c.what << " " << i;
            EXPECT_EQ(s.schedule.track[i].start, c.items[i].second) << c.what << " " << i;
        }
        for (std::size_t i = 0; i < c.ends.size(); ++i) EXPECT_EQ(s.view.cues[i].end, c.ends[i]) << c.what << " " << i;
        EXPECT_EQ(s.schedule.trackTotal, c.total) << c.what;
    }
}

TEST(ShowSchedule, FileLengthsThatAreNotFiniteOrNegativeCountAsZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const std::pair<double, std::int64_t> cases[] = {{2.5, 2500}, {0.0019, 1}, {-1.0, 0}, {nan, 0}, {inf, 0}, {-inf, 0}};
    for (auto [seconds, ms] : cases) EXPECT_EQ(SndCueFileMs(ShowCue("f", seconds)), ms) << seconds;
    EXPECT_EQ(SndCueFileMs(ShowCue("f", 1e300)), std::int64_t(1) << 52);
}

TEST(ShowChoice, NoSoundGivesNoItems) {
    Show s;
    s.view.soundOn = 0;
    s.view.cues = {ShowCue("t.mp3", 3.0)};
    s.Build();
    EXPECT_EQ(s.Take(0).kind, SndChoiceKind::None);
}

TEST(ShowChoice, LookAheadGapsAndOrder) {
    Show s;
    SndShowCue late = ShowCue("t.mp3", 5.0);
    late.startOffset = 9000;
    s.view.cues = {late};
    s.view.slides = {ShowSlide(20000, 0)};
    s.Build();
    // 9000 is 7000 or more ahead of 1000: ask again at min(5000, 6000).
    SndShowChoice c = s.Take(1000);
    EXPECT_EQ(c.kind, SndChoiceKind::Gap);
    EXPECT_DOUBLE_EQ(c.startSeconds, 5.0);
    c = s.Take(2001);
    ASSERT_EQ(c.kind, SndChoiceKind::Track);
    EXPECT_DOUBLE_EQ(c.startSeconds, 9.0);
    EXPECT_EQ(std::uint32_t(c.id), 0x80000000u);
    EXPECT_EQ(c.level, 256);
    EXPECT_EQ(s.schedule.pending.start, 9000);
    // Passed its only item, a non-looping soundtrack has finished: the mixer
    // idles 10 s past the look-ahead.
    c = s.Take(2500);
    EXPECT_EQ(c.kind, SndChoiceKind::Gap);
    EXPECT_DOUBLE_EQ(c.startSeconds, 16.5);

    // Equal starts: the soundtrack first, then the slide sound.
    Show t;
    t.view.cues = {ShowCue("t.mp3", 3.0)};
    SndShowCue ss = ShowCue("s.wav", 1.0);
    ss.volume = 50;
    t.view.slides = {ShowSlide(5000, 0, ss)};
    t.Build();
    EXPECT_EQ(t.Take(0).kind, SndChoiceKind::Track);
    c = t.Take(0);
    ASSERT_EQ(c.kind, SndChoiceKind::Slide);
    EXPECT_EQ(c.id, 0);
    EXPECT_EQ(c.level, 128);
    EXPECT_EQ(c.cue, &t.view.slides[0].sound);
}

TEST(ShowChoice, LoopingSoundtrackWrapsByItsTotal) {
    Show s;
    s.view.loopSoundtrack = 1;
    s.view.cues = {ShowCue("a.mp3", 3.0), ShowCue("b.mp3", 2.0)};
    s.Build();
    const double starts[] = {0, 3, 5, 8, 10};
    for (double start : starts) {
        SndShowChoice c = s.Take(std::int64_t(start * 1000));
        ASSERT_EQ(c.kind, SndChoiceKind::Track) << start;
        EXPECT_DOUBLE_EQ(c.startSeconds, start);
    }
}

TEST(ShowChoice, LoopingSoundtrackWithoutLengthDoesNotRepeatAtOneInstant) {
    Show s;
    s.view.loopSoundtrack = 1;
    SndShowCue cue = ShowCue("a.mp3", 1.0);
    cue.startOffset = -5000;  // the total becomes 1000 - 5000
    s.view.cues = {cue};
    s.Build();
    EXPECT_EQ(s.schedule.trackTotal, -4000);
    EXPECT_EQ(s.Take(0).kind, SndChoiceKind::Track);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.Take(0).kind, SndChoiceKind::Gap);

    // Slides of no length wrap once too.
    Show t;
    t.view.slides = {ShowSlide(0, 0, ShowCue("s.wav", 1.0)), ShowSlide(0, 0, ShowCue("s.wav", 1.0))};
    t.Build();
    EXPECT_EQ(t.Take(0).kind, SndChoiceKind::Slide);
    EXPECT_EQ(t.Take(0).kind, SndChoiceKind::Slide);
    EXPECT_EQ(t.Take(0).kind, SndChoiceKind::Gap);
}

TEST(ShowChoice, SingleSoundAtThirtyFivePercentAndThenTheEnd) {
    Show s;
    s.view.singlePass = 1;
    s.view.loopSoundtrack = 1;
    s.view.slideVolume = 80;
    s.view.cues = {ShowCue("a.mp3", 3.0)};
    SndShowCue ss = ShowCue("s.wav", 1.0);
    ss.useShowDefaults = 1;
    s.view.slides = {ShowSlide(4000, 0), ShowSlide(4000, 0, ss)};
    s.Build();
    // No look-ahead limit: the slide sound at 4000 is handed out at once.
    SndShowChoice c = s.Take(0);
    ASSERT_EQ(c.kind, SndChoiceKind::Track);
    EXPECT_EQ(c.level, 256 * 35 / 100);
    c = s.Take(0);
    ASSERT_EQ(c.kind, SndChoiceKind::Slide);
    EXPECT_EQ(c.level, 80 * 256 / 100 * 35 / 100);
    EXPECT_EQ(s.Take(0).kind, SndChoiceKind::None);
}

TEST(ShowChoice, LateSlideSoundsArePassedOver) {
    Show s;
    s.view.slides = {ShowSlide(1000, 0, ShowCue("a.wav", 1.0)), ShowSlide(9000, 0, ShowCue("b.wav", 1.0)),
                     ShowSlide(1000, 0, ShowCue("c.wav", 1.0))};
    s.Build();
    // At 10500 the sounds at 0 and 1000 are over 4000 ms late.
    SndShowChoice c = s.Take(10500);
    ASSERT_EQ(c.kind, SndChoiceKind::Slide);
    EXPECT_EQ(c.cue, &s.view.slides[2].sound);
    EXPECT_EQ(s.schedule.slideStart, 10000);
}

TEST(ShowChoice, SkipEndedCuesPassesOverWhatEndedBeforeTheSkipTime) {
    Show s;
    s.view.skipEndedCues = 1;
    s.view.skipBeforeMs = 5000;
    s.view.cues = {ShowCue("a.mp3", 3.0), ShowCue("b.mp3", 2.0), ShowCue("c.mp3", 4.0), ShowCue("d.mp3", 1.0)};
    s.view.slides = {ShowSlide(2000, 0, ShowCue("s0.wav", 1.0)), ShowSlide(2000, 0, ShowCue("s1.wav", 3.5)),
                     ShowSlide(2000, 0, ShowCue("s2.wav", 0.5))};
    s.Build();
    // Cues a (0..3000) and b (3000..5000) have ended by 5000; no look-ahead.
    SndShowChoice c = s.Take(0);
    ASSERT_EQ(c.kind, SndChoiceKind::Slide);  // s1 at 2000 ends at 5500; s0 passed
    EXPECT_EQ(c.cue, &s.view.slides[1].sound);
    c = s.Take(0);
    ASSERT_EQ(c.kind, SndChoiceKind::Slide);  // s2, the last, is never passed over
    EXPECT_EQ(c.cue, &s.view.slides[2].sound);
    c = s.Take(0);
    ASSERT_EQ(c.kind, SndChoiceKind::Track);
    EXPECT_EQ(c.cue, &s.view.cues[2]);
    EXPECT_DOUBLE_EQ(c.startSeconds, 5.0);
}

TEST(CuePlan, RangesFadesAndFaderPoints) {
    struct Case {
        const char* what;
        bool slideCue;
        std::int32_t useShowDefaults, cropStart, length, fadeIn, fadeOut;
        std::int64_t end, start;
        std::int32_t singlePass;
        std::int64_t c, L, fi, fo;
        bool crop;
    };
    // The file is 8000 ms, the show 10000 ms; show fades 300 and 400.
    const Case cases[] = {
        {"slide defaults: whole file, show fades", true, 1, 1000, 5000, 50, 60, 0, 0, 0, 0, 8000, 300, 400, false},
        {"crop and length", false, 0, 1000, 5000, 0, 0, 0, 0, 0, 1000, 5000, 0, 0, true},
        {"negative crop counts as 0", false, 0, -700, 0, 0, 0, 0, 0, 0, 0, 8000, 0, 0, false},
        {"length below 0 reaches past the file", false, 0, 0, -1000, 0, 0, 0, 0, 0, 0, 9000, 0, 0, false},
        {"a range ending before its start", false, 0, 9000, 0, 0, 0, 0, 0, 0, 9000, 9001, 0, 0, true},
        {"a cut cue ends at its end", false, 0, 500, 0, 0, 0, 2000, 0, 0, 500, 2500, 0, 0, true},
        {"fades longer than the sound shrink", false, 0, 0, 3000, 2000, 2000, 0, 0, 0, 0, 3000, 1500, 1500, true},
        {"negative fades count as 0", false, 0, 0, 0, -50, -1, 0, 0, 0, 0, 8000, 0, 0, false},
        {"single pass cuts at the show's end", false, 0, 1000, 0, 0, 0, 0, 5000, 1, 1000, 6000, 0, 0, true},
        {"single pass past the show's end", false, 0, 1000, 0, 0, 0, 0, 12000, 1, 1000, 1000, 0, 0, true},
    };
    for (const Case& k : cases) {
        Show s;
        s.view.slideFadeIn = 300, s.view.slideFadeOut = 400;
        s.view.singlePass = k.singlePass;
        s.view.slides = {ShowSlide(10000, 0)};
        s.Build();
        SndShowCue cue = ShowCue("f", 8.0);
        cue.useShowDefaults = k.useShowDefaults, cue.cropStart = k.cropStart, cue.length = k.length;
        cue.fadeIn = k.fadeIn, cue.fadeOut = k.fadeOut, cue.end = k.end;
        const SndCuePlan p = SndPlanCue(s.schedule, cue, k.slideCue, k.start);
        EXPECT_EQ(p.cropStart, k.c) << k.what;
        EXPECT_EQ(p.cropEnd, k.L) << k.what;
        EXPECT_EQ(p.crop, k.crop) << k.what;
        EXPECT_EQ(p.fadeIn, k.fi) << k.what;
        EXPECT_EQ(p.fadeOut, k.fo) << k.what;
        EXPECT_EQ(p.d, k.L - k.c) << k.what;
    }

    Show s;
    s.Build();
    SndShowCue cue = ShowCue("f", 4.0);
    cue.fadeIn = 500, cue.fadeOut = 1000;
    const SndCuePlan p = SndPlanCue(s.schedule, cue, false, 0);
    const std::vector<std::pair<double, double>> points = {{0, 0}, {0.5, 1}, {3.0, 1}, {4.0, 0}};
    ASSERT_EQ(p.faderPoints.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_FALSE(p.faderPoints[i].remove);
        EXPECT_DOUBLE_EQ(p.faderPoints[i].seconds, points[i].first) << i;
        EXPECT_DOUBLE_EQ(p.faderPoints[i].volume, points[i].second) << i;
    }
}


TEST(TrackEnvelopes, FadesAtTrackVolumeTimesCueVolume) {
    Show s;
    s.view.trackVolume = 80;
    s.Build();
    SndShowCue cue = ShowCue("t", 10.0);
    cue.volume = 50;
    TrackEnvelope env;
    env.start = 5000;
    SndSetEnvelopeFades(s.schedule, cue, env, 1000, 2000, 10000);
    const std::vector<std::pair<std::int64_t, std::int32_t>> want = {{5000, 0}, {6000, 40}, {13000, 40}, {15000, 0}};
    ASSERT_EQ(env.points.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(env.points[i].time, want[i].first);
        EXPECT_EQ(env.points[i].level, want[i].second);
    }
    EXPECT_EQ(env.end, 15000);
    SndSetEnvelopeFades(s.schedule, cue, env, 0, 0, 3000);
    ASSERT_EQ(env.points.size(), 2u);
    EXPECT_EQ(env.points[1].time, 8000);
    EXPECT_EQ(env.points[1].level, 40);
}

TEST(TrackEnvelopes, DuckCurves) {
    struct Case {
        std::int64_t a, b, down, up;
        bool made;
        std::int64_t t1, t2;
    };
    const Case cases[] = {
        {7000, 10000, 500, 500, true, 7500, 9500},
        {0, 49, 0, 0, false, 0, 0},
        {0, 100, 150, 50, true, 75, 26},  // the ramps overlap: the third time is b - r + 1
        {0, 1000, -30, 200, true, 1, 999},
        {0, 1000, 0, 0, true, 1, 999},
    };
    for (const Case& c : cases) {
        LevelPoint p[4];
        ASSERT_EQ(SndDuckCurve(c.a, c.b, 80, 20, c.down, c.up, p), c.made) << c.a << ".." << c.b;
        if (!c.made) continue;
        EXPECT_EQ(p[0].time, c.a);
        EXPECT_EQ(p[0].level, 80);
        EXPECT_EQ(p[1].time, c.t1);
        EXPECT_EQ(p[1].level, 20);
        EXPECT_EQ(p[2].time, c.t2);
        EXPECT_EQ(p[3].time, c.b);
        EXPECT_EQ(p[3].level, 80);
    }
}

TEST(TrackEnvelopes, MergingTakesTheLowerLevelAndThinsFlatRuns) {
    struct Case {
        const char* what;
        std::int64_t start;
        std::vector<LevelPoint> envelope, duck;
        std::vector<LevelPoint> merged;
        std::vector<FaderPointChange> changes;
    };
    const Case cases[] = {
        {"a duck inside the cue",
         5000,
         {{5000, 0}, {6000, 40}, {13000, 40}, {15000, 0}},
         {{7000, 80}, {7500, 20}, {9500, 20}, {10000, 80}},
         {{5000, 0}, {6000, 40}, {7000, 40}, {7500, 20}, {9500, 20}, {10000, 40}, {13000, 40}, {15000, 0}},
         {{false, 0, 0}, {false, 1, .4}, {false, 2, .4}, {false, 2.5, .2}, {false, 4.5, .2}, {false, 5, .4},
          {false, 8, .4}, {false, 10, 0}}},
        {"interpolated on both curves, flat points removed",
         0,
         {{0, 0}, {2000, 100}, {10000, 100}},
         {{1000, 100}, {1500, 50}, {3000, 50}, {4000, 100}},
         {{0, 0}, {1000, 50}, {3000, 50}, {4000, 100}, {10000, 100}},
         {{true, 2, 0}, {true, 1.5, 0}, {false, 0, 0}, {false, 1, .5}, {false, 3, .5}, {false, 4, 1}, {false, 10, 1}}},
        {"a duck not deeper than the cue changes only the thinning",
         0,
         {{0, 40}, {8000, 40}},
         {{1000, 80}, {1500, 60}, {3000, 60}, {3500, 80}},
         {{0, 40}, {1000, 40}, {8000, 40}},
         {{true, 3.5, 0}, {true, 3, 0}, {true, 1.5, 0}, {false, 0, .4}, {false, 1, .4}, {false, 8, .4}}},
        {"before the cue's start its own level stays",
         2000,
         {{2000, 0}, {3000, 100}, {9000, 100}},
         {{1000, 100}, {1500, 30}, {4000, 30}, {4500, 100}},
         {{1000, 0}, {1500, 0}, {2000, 0}, {3000, 30}, {4000, 30}, {4500, 100}, {9000, 100}},
         {{false, -1, 0}, {false, -.5, 0}, {false, 0, 0}, {false, 1, .3}, {false, 2, .3}, {false, 2.5, 1},
          {false, 7, 1}}},
        {"a duck after the cue", 0, {{0, 50}, {1000, 50}}, {{1000, 80}, {1100, 20}, {1400, 20}, {1500, 80}}, {{0, 50}, {1000, 50}}, {}},
        {"a duck before the cue", 5000, {{5000, 50}, {6000, 50}}, {{1000, 80}, {1100, 20}, {1400, 20}, {5000, 80}}, {{5000, 50}, {6000, 50}}, {}},
        {"an envelope of one point", 0, {{0, 50}}, {{0, 80}, {100, 20}, {400, 20}, {500, 80}}, {{0, 50}}, {}},
    };
    for (const Case& c : cases) {
        TrackEnvelope env;
        env.start = c.start;
        env.points = c.envelope;
        const std::vector<FaderPointChange> changes =
            SndMergeDuckPoints(env, c.duck.front().time, c.duck.back().time, c.duck.data(), c.duck.size());
        ASSERT_EQ(env.points.size(), c.merged.size()) << c.what;
        for (std::size_t i = 0; i < c.merged.size(); ++i) {
            EXPECT_EQ(env.points[i].time, c.merged[i].time) << c.what << " " << i;
            EXPECT_EQ(env.points[i].level, c.merged[i].level) << c.what << " " << i;
        }
        ASSERT_EQ(changes.size(), c.changes.size()) << c.what;
        for (std::size_t i = 0; i < c.changes.size(); ++i) {
            EXPECT_EQ(changes[i].remove, c.changes[i].remove) << c.what << " " << i;
            EXPECT_DOUBLE_EQ(changes[i].seconds, c.changes[i].seconds) << c.what << " " << i;
            EXPECT_DOUBLE_EQ(changes[i].volume, c.changes[i].volume) << c.what << " " << i;
        }
    }
}

TEST(TrackEnvelopes, StoreKeepsTenRecentEnvelopes) {
    Show s;
    s.Build();
    for (int i = 0; i < 12; ++i) {
        TrackEnvelope env;
        env.index = i;
        env.start = i * 1000;
        env.end = i * 1000 + 500;
        SndStoreEnvelope(s.schedule, env);
    }
    ASSERT_EQ(s.schedule.envelopes.size(), SndMaxEnvelopes);
    EXPECT_EQ(s.schedule.envelopes.front().index, 2);
    // One ending more than 30 s before the new start goes.
    TrackEnvelope later;
    later.index = 99;
    later.start = 2500 + 30001;
    SndStoreEnvelope(s.schedule, later);
    EXPECT_EQ(s.schedule.envelopes.front().index, 3);
    EXPECT_EQ(s.schedule.envelopes.back().index, 99);
    Sound* fader = reinterpret_cast<Sound*>(&later);
    s.schedule.envelopes[4].fader = fader;
    SndDropEnvelope(s.schedule, fader);
    EXPECT_EQ(s.schedule.envelopes.size(), SndMaxEnvelopes - 1);
}

}  // namespace
