#include "audio/graph/resample.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/decode/audio_error.h"
#include "audio/graph/sound_node.h"

namespace {

constexpr std::int32_t kWindow = 8192;  // input samples per window
constexpr std::int32_t kOutBlock = 3173;

double BesselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < sum * 1e-21) break;
    }
    return sum;
}

struct FilterTable {
    std::vector<std::int16_t> imp, dif;
    // Each entry with its difference in one word, the entry in the low half,
    // so that one load fetches both.
    std::vector<std::int32_t> pairs;
    ResampleFilter filter;
    FilterTable(std::int32_t n, std::int32_t gain) : imp(std::size_t(n)), dif(std::size_t(n)) {
        const double pi = 3.14159265358979323846;
        const double i0beta = BesselI0(9.0);
        for (std::int32_t i = 0; i < n; ++i) {
            double c = 0.9;
            if (i > 0) {
                double x = pi * i / 256.0;
                double r = double(i) / double(n - 1);
                c = std::sin(0.9 * x) / x * (BesselI0(9.0 * std::sqrt(std::max(0.0, 1 - r * r))) / i0beta);
            }
            imp[std::size_t(i)] = std::int16_t(std::int32_t(c / 0.9 * 32767 + 0.5));
        }
        for (std::int32_t i = 0; i + 1 < n; ++i) dif[std::size_t(i)] = std::int16_t(imp[std::size_t(i) + 1] - imp[std::size_t(i)]);
        dif[std::size_t(n) - 1] = std::int16_t(-imp[std::size_t(n) - 1]);
        for (std::int32_t i = 0; i < n; ++i)
            pairs.push_back(std::int32_t(std::uint32_t(std::uint16_t(imp[std::size_t(i)])) | std::uint32_t(std::uint16_t(dif[std::size_t(i)])) << 16));
        filter = {imp.data(), dif.data(), n, gain};
    }
};

// The coefficients of one output sample's taps, which depend only on the time
// fraction and so serve every channel: the left wing reversed (its oldest
// sample first), then the right wing, each padded with zeros to a multiple
// of 8 taps (a zero coefficient adds (0 + 8192) >> 14 = 0).
struct TapSet {
    std::int32_t fraction = -1;
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::vector<std::int16_t> coefficients;
};

struct ResampleState {
    Sound* source = nullptr;
    bool owned = false;
    SampleAccessor accessor = nullptr;
    const ResampleFilter* filter = nullptr;
    const std::int32_t* pairs = nullptr;   // the filter's entries with their differences
    std::int32_t channels = 0;
    std::vector<std::vector<std::int16_t>> in, out;
    std::int32_t outCount = 0;
    std::int32_t history = 0;  // H
    std::int32_t span = 0;     // 2 x H + 2
    std::int32_t filterPos = 0;
    std::int32_t filterEnd = 0;
    std::int32_t fill = 0;
    std::int32_t frac = 0;  // Q15
    std::int64_t inputPos = 0;
    bool end = false;
    std::int32_t sourceRate = 0, outputRate = 0;
    std::int32_t gain = 0;
    std::int32_t inputStep = 0;
    std::int32_t filterStep = 0;
    bool started = false;
    // The two last fractions' taps: upsampling by two alternates between two.
    TapSet taps[2];
    std::int32_t nextTaps = 0;
};

// The wing's coefficients from h on, `step` apart, up to the limit:
// Imp[h >> 7] + (Dif[h >> 7] x (h & 127) >> 7), stored `direction` apart;
// four at a time, each pair of entry and difference fetched by one load.
// How many taps a wing has from h on, `step` apart, below the limit.
std::int32_t WingLength(std::int32_t h, std::int32_t step, std::int32_t limit) {
    return h < limit ? (limit - h + step - 1) / step : 0;
}

void WingTaps(const std::int32_t* pairs, std::int32_t h, std::int32_t step, std::int32_t n, std::int16_t* out,
              std::int32_t direction) {
    std::int32_t i = 0;
    for (; i + 4 <= n; i += 4, h += 4 * step) {
        const __m128i at = _mm_setr_epi32(h, h + step, h + 2 * step, h + 3 * step);
        const __m128i pair = _mm_setr_epi32(pairs[h >> 7], pairs[(h + step) >> 7], pairs[(h + 2 * step) >> 7],
                                            pairs[(h + 3 * step) >> 7]);
        const __m128i entry = _mm_srai_epi32(_mm_slli_epi32(pair, 16), 16);
        // (difference, 0) x (fraction, 0) in 16-bit halves: difference x fraction.
        const __m128i slope = _mm_madd_epi16(_mm_srli_epi32(pair, 16), _mm_and_si128(at, _mm_set1_epi32(127)));
        __m128i four = _mm_packs_epi32(_mm_add_epi32(entry, _mm_srai_epi32(slope, 7)), _mm_setzero_si128());
        if (direction < 0) {
            four = _mm_shufflelo_epi16(four, 0x1B);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out - i - 3), four);
        } else {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), four);
        }
    }
    for (; i < n; ++i, h += step) {
        const std::int32_t pair = pairs[h >> 7];
        out[direction * i] = std::int16_t(std::int16_t(pair) + (((pair >> 16) * (h & 127)) >> 7));
    }
}

std::int32_t Padded(std::int32_t n) { return (n + 7) & ~7; }

// Taps of a wing for the longest wing the filter step gives, padded.
std::int32_t MaxWingTaps(const ResampleFilter& f, std::int32_t filterStep) {
    return Padded(f.length * 128 / filterStep + 2);
}

const TapSet& TapsFor(ResampleState& r) {
    for (const TapSet& t : r.taps)
        if (t.fraction == r.frac) return t;
    TapSet& t = r.taps[r.nextTaps];
    r.nextTaps ^= 1;
    const ResampleFilter& f = *r.filter;
    const std::int32_t p = r.frac;
    const std::int32_t s = r.filterStep;
    const std::int32_t pRight = (-p) & 0x7FFF;
    const std::int32_t hLeft = std::int32_t((std::int64_t(p) * s) >> 15);
    const std::int32_t hRight = std::int32_t((std::int64_t(s) * pRight) >> 15) + (pRight == 0 ? s : 0);
    // The left wing is written from its end backwards, its padding before
    // it; the right wing's padding follows it.
    const std::int32_t left = WingLength(hLeft, s, f.length * 128);
    const std::int32_t right = WingLength(hRight, s, (f.length - 1) * 128);
    t.left = Padded(left);
    t.right = Padded(right);
    std::int16_t* c = t.coefficients.data();
    std::fill(c, c + t.left - left, std::int16_t(0));
    WingTaps(r.pairs, hLeft, s, left, c + t.left - 1, -1);
    WingTaps(r.pairs, hRight, s, right, c + t.left, 1);
    std::fill(c + t.left + right, c + t.left + t.right, std::int16_t(0));
    t.fraction = p;
    return t;
}

// The sum over n taps (a multiple of 8) of (coefficient x sample + 8192) >> 14.
std::int32_t Dot(const std::int16_t* x, const std::int16_t* c, std::int32_t n) {
    const __m128i round = _mm_set1_epi32(8192);
    __m128i sum = _mm_setzero_si128();
    for (std::int32_t i = 0; i < n; i += 8) {
        const __m128i xv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
        const __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
        const __m128i low = _mm_mullo_epi16(cv, xv);
        const __m128i high = _mm_mulhi_epi16(cv, xv);
        sum = _mm_add_epi32(sum, _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(low, high), round), 14));
        sum = _mm_add_epi32(sum, _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(low, high), round), 14));
    }
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return _mm_cvtsi128_si32(sum);
}

// One output sample of every channel: the left wing over the sample at the
// filter position and older ones, the right wing over the newer ones.
void FilterOne(ResampleState& r) {
    const TapSet& t = TapsFor(r);
    for (std::int32_t c = 0; c < r.channels; ++c) {
        const std::int16_t* x = r.in[std::size_t(c)].data() + r.filterPos;
        const std::int16_t* taps = t.coefficients.data();
        const std::int32_t sum = Dot(x - (t.left - 1), taps, t.left) + Dot(x + 1, taps + t.left, t.right);
        std::int64_t y = ((std::int64_t(sum >> 2) * r.gain) + 4096) >> 13;
        r.out[std::size_t(c)][std::size_t(r.outCount)] = std::int16_t(std::clamp<std::int64_t>(y, -32768, 32767));
    }
    r.frac += r.inputStep;
    r.filterPos += r.frac >> 15;
    r.frac &= 0x7FFF;
    ++r.outCount;
}

void Flush(ResampleState& r, Sound* sound) {
    if (r.outCount == 0) return;
    for (std::int32_t c = 0; c < r.channels; ++c) {
        auto* out = static_cast<std::int16_t*>(r.accessor(sound, c, sound->producedEnd, r.outCount, 1, SndAccess16));
        if (out) std::copy_n(r.out[std::size_t(c)].data(), r.outCount, out);
    }
    sound->producedEnd += r.outCount;
    r.outCount = 0;
}

// Reads more of the source into the input windows; false when the source
// has not produced enough yet.
bool FillInput(ResampleState& r, const PumpBudget& budget) {
    Sound* src = r.source;
    std::int32_t want = kWindow - r.fill;
    if (!SndPumpUntil(src, r.inputPos + want, 5, budget)) return false;
    std::int64_t have = std::clamp<std::int64_t>(src->producedEnd - r.inputPos, 0, want);
    if (have > 0) {
        for (std::int32_t c = 0; c < r.channels; ++c) {
            const auto* in = static_cast<const std::int16_t*>(r.accessor(src, c, r.inputPos, std::int32_t(have), 0, SndAccess16));
            std::int16_t* to = r.in[std::size_t(c)].data() + r.fill;
            if (in) {
                std::copy_n(in, have, to);
            } else {
                std::fill_n(to, have, std::int16_t(0));
            }
        }
        r.fill += std::int32_t(have);
        r.inputPos += have;
        r.filterEnd = r.fill - r.history;
        r.accessor(src, -1, r.inputPos, 0, 0, SndAccess16);
    } else {
        // The source's end: the filter's tail runs on over zeros.
        const std::int32_t size = r.span + kWindow;
        for (auto& in : r.in) std::fill(in.begin() + r.fill, in.begin() + size, std::int16_t(0));
        r.filterEnd = r.fill + r.history;
        r.fill = size;
        r.end = true;
    }
    return true;
}

bool Start(ResampleState& r, Sound* sound, const PumpBudget& budget) {
    Sound* src = r.source;
    while (!r.started) {
        if (src->ended || !src->pump || src->producedEnd > src->firstKept) {
            r.started = true;
            sound->firstKept = sound->producedEnd = src->firstKept * r.outputRate / std::max(r.sourceRate, 1);
            r.inputPos = src->firstKept;
            return true;
        }
        if (!budget.TimeLeft()) return false;
        src->pump(SndMsgProduce, src);
    }
    return true;
}

void DestroyResample(Sound* sound) {
    auto* r = static_cast<ResampleState*>(sound->priv);
    if (r->owned) SndFree(r->source);
    delete r;
}

std::int32_t ProduceResampled(Sound* sound) {
    auto* r = static_cast<ResampleState*>(sound->priv);
    const PumpBudget budget = AudioStartBudget(10);
    if (!Start(*r, sound, budget)) return 0;
    const std::int64_t begin = sound->producedEnd;
    while (budget.Left(sound, begin)) {
        if (r->fill < kWindow && !r->end && !FillInput(*r, budget)) break;
        while (r->filterPos < r->filterEnd && r->outCount < kOutBlock) FilterOne(*r);
        if (r->outCount == kOutBlock) Flush(*r, sound);
        if (r->filterPos < r->filterEnd) continue;
        if (r->end) break;
        // Keep the history the filter still needs at the front. Only the
        // samples actually filled move (the window may be short at the end).
        std::int32_t d = r->filterPos - r->history;
        std::int32_t k = r->fill - d;
        if (d > 0 && k > 0) {
            for (auto& in : r->in) std::copy(in.begin() + d, in.begin() + d + k, in.begin());
            r->fill = k;
            r->filterPos = r->history;
            r->filterEnd = k - r->history;
        }
    }
    if (r->filterPos >= r->filterEnd && r->end) {
        Flush(*r, sound);
        sound->ended = 1;
        sound->pump = nullptr;
    }
    return 0;
}

std::int32_t ResampleSeek(Sound* sound, const SeekRequest* request) {
    auto* r = static_cast<ResampleState*>(sound->priv);
    sound->seekTarget = request->usePosition ? request->position : std::int64_t(request->seconds * sound->rate);
    if (!r) return 0;
    SeekRequest forward;
    forward.position = sound->seekTarget - 1024;
    forward.usePosition = 1;
    return AudioSeek(r->source, &forward);
}

const SoundNodeOps kResampleOps{ProduceResampled, DestroyResample, ResampleSeek};

}  // namespace

namespace {

const FilterTable& TableFor(std::int32_t quality) {
    static const FilterTable shortFilter(1536, 13128);
    static const FilterTable longFilter(8192, 14746);
    return quality ? longFilter : shortFilter;
}

}  // namespace

const ResampleFilter& ResampleFilterFor(std::int32_t quality) { return TableFor(quality).filter; }

Sound* AudioNewResample(const ResampleParams* params) {
    Sound* src = params->source;
    if (!src || src->rate <= 0 || params->rate <= 0) return nullptr;
    auto* r = AudioNew<ResampleState>();
    if (!r) return nullptr;
    r->source = src;
    r->owned = (params->flags & 1) != 0;
    r->filter = &ResampleFilterFor(params->quality);
    r->pairs = TableFor(params->quality).pairs.data();
    r->channels = src->channels;
    r->sourceRate = src->rate;
    r->outputRate = params->rate;
    const double f = double(params->rate) / double(src->rate);
    const std::int32_t m = params->quality ? 65 : 13;
    r->history = std::int32_t((m + 1) * 0.5 * std::max(1.0, 1 / f) + 10);
    r->span = 2 * r->history + 2;
    r->gain = std::int32_t(r->filter->gainConstant * 0.95);
    if (f < 1) r->gain = std::int32_t(r->gain * f + 0.5);
    r->inputStep = std::int32_t((1 / f) * 32768 + 0.5);
    r->filterStep = std::int32_t(std::min(256.0, f * 256) * 128 + 0.5);
    // Windows too short for the filter (extreme ratios) are refused.
    if (r->history * 2 + 2 >= kWindow) {
        delete r;
        return nullptr;
    }
    try {
        r->in.assign(std::size_t(r->channels), std::vector<std::int16_t>(std::size_t(r->span + kWindow), 0));
        r->out.assign(std::size_t(r->channels), std::vector<std::int16_t>(kOutBlock, 0));
        for (TapSet& t : r->taps) t.coefficients.assign(2 * std::size_t(MaxWingTaps(*r->filter, r->filterStep)), 0);
    } catch (const std::bad_alloc&) {
        delete r;
        return nullptr;
    }
    r->filterPos = r->fill = r->history;
    SoundFormat format;
    AudioGetFormat(src, &format);
    format.rate = params->rate;
    Sound* out = SndCreate(SndTypeBuffer, &format);
    if (!out) {
        delete r;
        return nullptr;
    }
    SndCopyAttributes(src, out);
    AudioAttachNode(out, &kResampleOps, r);
    r->accessor = SndGetAccessor();
    return out;
}
