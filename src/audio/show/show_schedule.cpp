#include "audio/show/show_schedule.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// File values may be anything: times stay within +-2^52 ms, far beyond any
// show, so sums of them never overflow.
constexpr std::int64_t kFarMs = std::int64_t(1) << 52;

std::int64_t FileMsRounded(const SndShowCue& cue) {
    const double s = cue.fileSeconds;
    if (!std::isfinite(s) || s < 0) return 0;
    return std::int64_t(std::min(std::round(s * 1000), double(kFarMs)));
}

std::int32_t Clamp32(std::int64_t v) { return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

// Percent to the mixer's 256 = unity, at 35 % in a single pass.
std::int32_t MixLevel(std::int32_t percent, bool singlePass) {
    std::int64_t level = std::int64_t(percent) * 256 / 100;
    if (singlePass) level = level * 35 / 100;
    return Clamp32(level);
}

void AdvanceSlide(SndShowSchedule& sc) {
    if (++sc.nextSlide < sc.slideCues.size()) return;
    sc.nextSlide = 0;
    sc.slideLoop += sc.showLength;
    sc.slidesWrapped = true;
}

void AdvanceTrack(SndShowSchedule& sc) {
    if (++sc.nextTrack < sc.track.size()) return;
    sc.nextTrack = 0;
    sc.trackWrapped = true;
    // A total of 0 or less would repeat the items at one instant for ever.
    if (sc.trackTotal > 0) sc.trackLoop += sc.trackTotal;
}

bool TrackFinished(const SndShowSchedule& sc) {
    const SndShowView& show = *sc.show;
    return sc.trackWrapped && (show.singlePass || !show.loopSoundtrack || sc.trackTotal <= 0);
}

// A curve's level at t: linear between neighbouring points, the end levels
// held outside, truncated and held to 0..100.
std::int32_t LevelAt(const LevelPoint* p, std::size_t n, std::int64_t t) {
    double level = p[n - 1].level;
    if (t <= p[0].time) {
        level = p[0].level;
    } else {
        for (std::size_t i = 0; i + 1 < n; ++i) {
            if (p[i].time <= t && t < p[i + 1].time) {
                level = p[i].level + double(p[i + 1].level - p[i].level) * double(t - p[i].time) /
                                         double(p[i + 1].time - p[i].time);
                break;
            }
        }
    }
    return std::clamp(std::int32_t(std::trunc(level)), 0, 100);
}

FaderPointChange SetPoint(double seconds, double volume) { return {false, seconds, volume}; }

}  // namespace

std::int64_t SndCueFileMs(const SndShowCue& cue) {
    const double s = cue.fileSeconds;
    if (!std::isfinite(s) || s < 0) return 0;
    return std::int64_t(std::min(s * 1000, double(kFarMs)));
}

void SndBuildSchedule(SndShowSchedule& sc, SndShowView& show) {
    sc = SndShowSchedule();
    sc.show = &show;

    // Slide sounds start with their slide.
    std::int64_t s = 0;
    for (std::size_t i = 0; i < show.slides.size(); ++i) {
        SndShowSlide& slide = show.slides[i];
        SndShowCue& cue = slide.sound;
        const std::int64_t span = std::int64_t(slide.duration) + slide.transitionMs;
        cue.end = 0;
        if (!cue.fileName.empty()) {
            SlideCueItem item{std::int32_t(i), s};
            bool cutAtSlideEnd = true;
            if (!cue.useShowDefaults) {
                item.start += cue.startOffset;
                if (cue.cropStart < 0) item.start -= cue.cropStart;
                cutAtSlideEnd = !cue.keepPlaying;
            }
            if (cutAtSlideEnd) {
                const std::int64_t L = cue.length > 0 ? cue.length : SndCueFileMs(cue) - cue.length;
                if (std::max(item.start + L, item.start + 1) - s > span) cue.end = std::max<std::int64_t>(span, 0);
            }
            sc.slideCues.push_back(item);
        }
        s += span;
    }
    sc.showLength = s;
    // The key counts the offset once more than the start does.
    std::stable_sort(sc.slideCues.begin(), sc.slideCues.end(), [&show](const SlideCueItem& x, const SlideCueItem& y) {
        return x.start + show.slides[std::size_t(x.slide)].sound.startOffset <
               y.start + show.slides[std::size_t(y.slide)].sound.startOffset;
    });

    // Soundtrack cues follow one another from the end of the one before.
    std::int64_t e = 0;
    for (std::size_t k = 0; k < show.cues.size(); ++k) {
        SndShowCue& cue = show.cues[k];
        cue.end = 0;
        std::int64_t start = std::max<std::int64_t>(0, e + cue.startOffset);
        if (cue.cropStart < 0) start -= cue.cropStart;
        const std::int64_t fileMs = SndCueFileMs(cue);
        std::int64_t L = cue.length > 0 ? std::min<std::int64_t>(cue.length, fileMs) : fileMs - cue.length;
        if (e + L <= start) L = start - e + 1;
        if (show.fitSoundtrack && L > sc.showLength) {
            cue.end = std::int64_t(cue.cropStart) - start + sc.showLength;
            if (start < sc.showLength) {
                sc.track.push_back({std::int32_t(k), start});
                e = sc.showLength;
            }
            break;
        }
        sc.track.push_back({std::int32_t(k), start});
        e = start + L - cue.cropStart;
    }
    sc.trackTotal = e + (!show.cues.empty() && show.cues[0].startOffset < 0 ? show.cues[0].startOffset : 0);
    std::stable_sort(sc.track.begin(), sc.track.end(), [&show](const TrackItem& x, const TrackItem& y) {
        return x.start + show.cues[std::size_t(x.cue)].startOffset < y.start + show.cues[std::size_t(y.cue)].startOffset;
    });
}

SndShowChoice SndTakeShowChoice(SndShowSchedule& sc, std::int64_t elapsed) {
    SndShowView& show = *sc.show;
    SndShowChoice out;
    if (!show.soundOn) return out;
    std::int64_t ask = elapsed + 4000;
    // Either flag lifts the look-ahead limits.
    const bool unlimited = show.skipEndedCues || show.singlePass;

    const bool trackFinished = TrackFinished(sc);
    const TrackItem* track = nullptr;
    std::int64_t trackTime = 0;
    while (!sc.track.empty() && !trackFinished) {
        const TrackItem& item = sc.track[sc.nextTrack];
        const std::int64_t time = item.start + sc.trackLoop;
        if (!unlimited && time >= elapsed + 7000) {
            ask = std::min(ask, time - 3000);
            break;
        }
        if (!sc.trackWrapped && show.skipEndedCues && sc.nextTrack + 1 < sc.track.size() &&
            item.start + FileMsRounded(show.cues[std::size_t(item.cue)]) <= show.skipBeforeMs) {
            ++sc.nextTrack;
            continue;
        }
        track = &item;
        trackTime = time;
        break;
    }

    const SlideCueItem* slide = nullptr;
    std::int64_t slideTime = 0;
    while (!sc.slidesWrapped && !sc.slideCues.empty()) {
        const SlideCueItem& item = sc.slideCues[sc.nextSlide];
        const std::int64_t time = item.start + sc.slideLoop;
        if (!unlimited) {
            // A sound more than 4 s late is passed over, so that it does not
            // hold back every later one.
            if (time < elapsed - 4000) {
                AdvanceSlide(sc);
                continue;
            }
            if (time >= elapsed + 7000) {
                ask = std::min(ask, time - 3000);
                break;
            }
        } else if (!sc.slidesWrapped && show.skipEndedCues && sc.nextSlide + 1 < sc.slideCues.size() &&
                   item.start + FileMsRounded(show.slides[std::size_t(item.slide)].sound) <= show.skipBeforeMs) {
            ++sc.nextSlide;
            continue;
        }
        slide = &item;
        slideTime = time;
        break;
    }
    const bool slidesFinished = sc.slidesWrapped || sc.slideCues.empty();

    if (slide && (!track || slideTime < trackTime)) {
        SndShowCue& cue = show.slides[std::size_t(slide->slide)].sound;
        out.kind = SndChoiceKind::Slide;
        out.id = std::int32_t(sc.nextSlide);
        out.startSeconds = double(slideTime) / 1000;
        out.cue = &cue;
        out.level = MixLevel(cue.useShowDefaults ? show.slideVolume : cue.volume, show.singlePass);
        sc.slideStart = slideTime;
        AdvanceSlide(sc);
        return out;
    }
    if (track) {
        SndShowCue& cue = show.cues[std::size_t(track->cue)];
        out.kind = SndChoiceKind::Track;
        out.id = std::int32_t(std::uint32_t(sc.nextTrack) | 0x80000000u);
        out.startSeconds = double(trackTime) / 1000;
        out.cue = &cue;
        out.level = MixLevel(cue.volume, show.singlePass);
        sc.pending = TrackEnvelope();
        sc.pending.start = std::int64_t(out.startSeconds * 1000);
        sc.pending.index = std::int32_t(sc.nextTrack);
        AdvanceTrack(sc);
        return out;
    }
    if (sc.slideCues.empty() && sc.track.empty()) return out;
    if (!slidesFinished || (!trackFinished && !sc.track.empty())) {
        out.kind = SndChoiceKind::Gap;
        out.startSeconds = double(ask) / 1000;
        return out;
    }
    // Both finished: a single pass ends the mix; otherwise the mixer idles.
    if (show.singlePass) return out;
    out.kind = SndChoiceKind::Gap;
    out.startSeconds = double(ask + 10000) / 1000;
    return out;
}

SndCuePlan SndPlanCue(const SndShowSchedule& sc, const SndShowCue& cue, bool slideCue, std::int64_t start) {
    const SndShowView& show = *sc.show;
    const std::int64_t fileMs = SndCueFileMs(cue);
    SndCuePlan plan;
    std::int64_t c = 0, L = fileMs, fadeIn = 0, fadeOut = 0;
    if (slideCue && cue.useShowDefaults) {
        fadeIn = show.slideFadeIn, fadeOut = show.slideFadeOut;
    } else {
        fadeIn = cue.fadeIn, fadeOut = cue.fadeOut;
        c = std::max<std::int64_t>(cue.cropStart, 0);
        L = cue.length > 0 ? std::min<std::int64_t>(fileMs, cue.length) : std::max<std::int64_t>(0, fileMs - cue.length);
    }
    fadeIn = std::max<std::int64_t>(fadeIn, 0);
    fadeOut = std::max<std::int64_t>(fadeOut, 0);
    if (L < c) L = c + 1;
    if (cue.end != 0) L = cue.end + c;
    // A single pass cuts the soundtrack where the show ends: the playing
    // time L - c runs up to the show's length.
    if (!slideCue && show.singlePass && start - c + L > sc.showLength) L = std::max(sc.showLength - start + c, c);
    plan.cropStart = c;
    plan.cropEnd = L;
    plan.crop = c != 0 || L < fileMs;
    const std::int64_t d = L - c;
    if (fadeIn + fadeOut > d && fadeIn + fadeOut != 0) {
        const double f = double(std::max<std::int64_t>(d, 0)) / double(fadeIn + fadeOut);
        fadeIn = std::int64_t(double(fadeIn) * f);
        fadeOut = std::int64_t(double(fadeOut) * f);
    }
    plan.fadeIn = fadeIn;
    plan.fadeOut = fadeOut;
    plan.d = d;
    if (fadeIn) {
        plan.faderPoints = {SetPoint(0, 0.0), SetPoint(double(fadeIn) / 1000, 1.0)};
    } else {
        plan.faderPoints = {SetPoint(0, 1.0)};
    }
    if (fadeOut) {
        plan.faderPoints.push_back(SetPoint(double(d - fadeOut) / 1000, 1.0));
        plan.faderPoints.push_back(SetPoint(double(d) / 1000, 0.0));
    }
    return plan;
}

void SndSetEnvelopeFades(const SndShowSchedule& sc, const SndShowCue& cue, TrackEnvelope& env, std::int64_t fadeIn,
                         std::int64_t fadeOut, std::int64_t d) {
    const std::int32_t v = Clamp32(std::int64_t(std::trunc(double(sc.show->trackVolume) * cue.volume * 0.01)));
    const std::int64_t start = env.start;
    env.points.clear();
    if (fadeIn) {
        env.points.push_back({start, 0});
        env.points.push_back({start + fadeIn, v});
    } else {
        env.points.push_back({start, v});
    }
    if (fadeOut) {
        env.points.push_back({start + d - fadeOut, v});
        env.points.push_back({start + d, 0});
    } else {
        env.points.push_back({start + d, v});
    }
    env.end = start + d;
}

void SndStoreEnvelope(SndShowSchedule& sc, TrackEnvelope envelope) {
    std::erase_if(sc.envelopes, [&](const TrackEnvelope& e) { return e.end < envelope.start - 30000; });
    while (sc.envelopes.size() >= SndMaxEnvelopes) sc.envelopes.erase(sc.envelopes.begin());
    sc.envelopes.push_back(std::move(envelope));
}

void SndDropEnvelope(SndShowSchedule& sc, const Sound* fader) {
    std::erase_if(sc.envelopes, [fader](const TrackEnvelope& e) { return e.fader == fader; });
}

bool SndDuckCurve(std::int64_t a, std::int64_t b, std::int32_t trackVolume, std::int32_t duck, std::int64_t down,
                  std::int64_t up, LevelPoint points[4]) {
    down = std::max<std::int64_t>(down, 0);
    up = std::max<std::int64_t>(up, 0);
    if (b - a < 50) return false;
    std::int64_t r = down;
    if (down + up > b - a) r = std::int64_t(double(b - a) / double(down + up) * double(down));
    r = std::max<std::int64_t>(r, 1);
    points[0] = {a, trackVolume};
    points[1] = {a + r, duck};
    points[2] = {b - r, duck};
    points[3] = {b, trackVolume};
    if (a + r >= b - r) points[2].time = b - r + 1;
    return true;
}

std::vector<FaderPointChange> SndMergeDuckPoints(TrackEnvelope& env, std::int64_t a, std::int64_t b,
                                                 const LevelPoint* duck, std::size_t count) {
    std::vector<LevelPoint>& own = env.points;
    if (own.size() < 2 || count == 0 || own.front().time >= b || own.back().time <= a) return {};
    std::vector<std::int64_t> times;
    for (const LevelPoint& p : own) times.push_back(p.time);
    for (std::size_t i = 0; i < count; ++i) times.push_back(duck[i].time);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    // At most 100 points: the oldest go first.
    if (times.size() > SndMaxLevelPoints) times.erase(times.begin(), times.end() - SndMaxLevelPoints);

    std::vector<LevelPoint> merged;
    for (std::int64_t t : times) {
        const std::int32_t mine = LevelAt(own.data(), own.size(), t);
        merged.push_back({t, t >= env.start ? std::min(mine, LevelAt(duck, count, t)) : mine});
    }
    std::vector<FaderPointChange> changes;
    // Flat runs thinned from the second-to-last point down to the third.
    for (std::size_t i = merged.size() >= 3 ? merged.size() - 2 : 0; i >= 2; --i) {
        if (merged[i].level == merged[i - 1].level && merged[i].level == merged[i + 1].level) {
            changes.push_back({true, double(merged[i].time - env.start) / 1000, 0});
            merged.erase(merged.begin() + std::ptrdiff_t(i));
        }
    }
    for (const LevelPoint& p : merged) {
        changes.push_back(SetPoint(double(p.time - env.start) / 1000, double(p.level) / 100));
    }
    own = std::move(merged);
    return changes;
}
