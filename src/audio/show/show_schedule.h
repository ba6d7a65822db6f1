// The show soundtrack scheduler's timetables and choices: the slide sounds
// and soundtrack cues of a show turned into sorted lists in milliseconds of
// show time, the next item the mixer is handed, and the level envelopes of
// the soundtrack cues with the ducking under slide sounds. All times are
// 64-bit milliseconds of show time.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/show/show_view.h"

struct SlideCueItem {
    std::int32_t slide = 0;  // index into the show's slides
    std::int64_t start = 0;
};

struct TrackItem {
    std::int32_t cue = 0;  // index into the show's cues
    std::int64_t start = 0;
};

struct LevelPoint {
    std::int64_t time = 0;
    std::int32_t level = 0;  // percent, 0 to 100
};

inline constexpr std::size_t SndMaxLevelPoints = 100;
inline constexpr std::size_t SndMaxEnvelopes = 10;

// The level curve of one soundtrack cue's VolumeFader in show time.
struct TrackEnvelope {
    Sound* fader = nullptr;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int32_t index = 0;  // timetable index it came from
    std::vector<LevelPoint> points;
};

// A change of a fader's points: set (command 820) or remove (821), at a
// time in seconds of the fader's own timeline.
struct FaderPointChange {
    bool remove = false;
    double seconds = 0;
    double volume = 0;  // 1.0 = unity
};

struct SndShowSchedule {
    SndShowView* show = nullptr;
    std::vector<SlideCueItem> slideCues;
    std::size_t nextSlide = 0;
    std::int64_t slideLoop = 0;
    bool slidesWrapped = false;
    std::vector<TrackItem> track;
    std::size_t nextTrack = 0;
    std::int64_t trackLoop = 0;
    bool trackWrapped = false;
    std::int64_t showLength = 0;
    std::int64_t trackTotal = 0;
    std::vector<TrackEnvelope> envelopes;  // at most SndMaxEnvelopes
    // The envelope of the soundtrack item just handed out, stored once its
    // Sound is made; and the start of the slide item just handed out.
    TrackEnvelope pending;
    std::int64_t slideStart = 0;
};

// The cue's file length in ms: fileSeconds x 1000 truncated; a length that
// is not finite or negative counts as 0.
std::int64_t SndCueFileMs(const SndShowCue& cue);

// Builds both timetables, sets every cue's `end`, and resets the walk.
void SndBuildSchedule(SndShowSchedule& schedule, SndShowView& show);

// What the supplier hands out next.
enum class SndChoiceKind { None, Gap, Slide, Track };
struct SndShowChoice {
    SndChoiceKind kind = SndChoiceKind::None;
    std::int32_t id = 0;  // list index; the timetable's with the top bit set
    double startSeconds = 0;
    SndShowCue* cue = nullptr;
    std::int32_t level = 0;  // 256 = unity
};

// Takes the next slide sound or soundtrack item due within the look-ahead
// at `elapsed` ms of show time (advancing its list, and for a soundtrack
// item preparing its envelope), or names the time to ask again (Gap), or
// None when the show has no more items.
SndShowChoice SndTakeShowChoice(SndShowSchedule& schedule, std::int64_t elapsed);

// The envelope points of a soundtrack cue that plays d ms from its start:
// its fades at level trunc(trackVolume x volume x 0.01).
void SndSetEnvelopeFades(const SndShowSchedule& schedule, const SndShowCue& cue, TrackEnvelope& envelope,
                         std::int64_t fadeIn, std::int64_t fadeOut, std::int64_t d);

// Stores a made envelope: envelopes that ended more than 30 s before it
// starts are dropped, then the oldest while 10 are stored.
void SndStoreEnvelope(SndShowSchedule& schedule, TrackEnvelope envelope);
// Drops the envelope of a fader that has ended.
void SndDropEnvelope(SndShowSchedule& schedule, const Sound* fader);

// The duck curve between a and b: (a, trackVolume), (a + r, duck),
// (b - r, duck), (b, trackVolume), with the ramp r from the down and up
// times; false when b - a is below 50 ms. Negative times count as 0.
bool SndDuckCurve(std::int64_t a, std::int64_t b, std::int32_t trackVolume, std::int32_t duck, std::int64_t down,
                  std::int64_t up, LevelPoint points[4]);
// Merges a duck curve into one envelope (the lower level wins from the
// envelope's start on) and thins its flat runs; returns the changes its
// fader needs, in order.
std::vector<FaderPointChange> SndMergeDuckPoints(TrackEnvelope& envelope, std::int64_t a, std::int64_t b,
                                                 const LevelPoint* points, std::size_t count);

// How one cue's Sound is made: the file range from cropStart to cropEnd ms
// (crop when it is not the whole file), the fades, the playing time d and
// the fader's first points.
struct SndCuePlan {
    std::int64_t cropStart = 0;
    std::int64_t cropEnd = 0;
    bool crop = false;
    std::int64_t fadeIn = 0;
    std::int64_t fadeOut = 0;
    std::int64_t d = 0;
    std::vector<FaderPointChange> faderPoints;
};
// `start` is the soundtrack item's start (show time); slide cues ignore it.
SndCuePlan SndPlanCue(const SndShowSchedule& schedule, const SndShowCue& cue, bool slideCue, std::int64_t start);
