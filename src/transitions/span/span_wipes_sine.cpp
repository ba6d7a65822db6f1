#include "transitions/span/span_wipes_sine.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "host/kernel/crt.h"
#include "transitions/span/span_class.h"

namespace {

constexpr const char* kSineNames[4] = {"ssSineTB", nullptr, "ssSineBT", nullptr};
constexpr const char* kRandomNames[4] = {"ssRandomTB", nullptr, "ssRandomBT", nullptr};

// Both: 2 s, one pass, a lead band of two steps.
constexpr SpanDescriptorWords kWipeWords = {2000, 0, 1, 1, 1, 1, 2};

SpanTransition* Span(Transition* t) { return static_cast<SpanTransition*>(t); }

using Pixels = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Rows first to last of column x join the element.
void TakeColumn(Pixels& pixels, std::int32_t x, std::int32_t first, std::int32_t last) {
    for (std::int32_t y = first; y <= last; ++y) pixels.emplace_back(x, y);
}

// Makes the elements of the steps' pixels, their pixel words and the output
// array; 1 when memory runs out.
std::int32_t KeepWipe(SpanTransition* t, std::vector<Pixels>& steps) {
    std::vector<StepRunList*> built;
    for (Pixels& pixels : steps) built.push_back(SpanElementOfPixels(pixels, t->height));
    if (!SpanKeepElements(t, built)) return 1;
    SpanFillPixels(t->elements, t->elementCount, t->from, t->to, t->height);
    return 0;
}

// ssSineTB ---------------------------------------------------------------

// The wave front at step i in column x is row i + wave[i + x + 1], a sine of
// amplitude a (client width / 30) whose phase moves one column per step.
// Below a client width of 30 the amplitude is 0 and the front is straight.
std::vector<std::int32_t> SineWave(std::int32_t w, std::int32_t h, std::int32_t a) {
    const float period = static_cast<float>(5 * a * 0.3333333333333333);
    std::vector<std::int32_t> wave(static_cast<std::size_t>(w + h + 2 * a + 1), 0);
    if (a == 0) return wave;
    for (std::size_t k = 0; k < wave.size(); ++k) {
        const double phase = (static_cast<double>(k) - 1) / period;
        wave[k] = static_cast<std::int32_t>(std::floor(a * std::sin(phase))) - a;
    }
    return wave;
}

std::int32_t SineBuild(Transition* transition) {
    SpanTransition* t = Span(transition);
    SpanSetDescriptor(t, kWipeWords);
    const std::int32_t w = t->width, h = t->height;
    if (w < 1 || h < 1) return 1;
    const std::int32_t a = std::max(t->display->clientWidth / 30, 0);
    const std::vector<std::int32_t> wave = SineWave(w, h, a);
    t->drawnMap = SpanNewDrawnMap(w, h);
    if (!t->drawnMap) return 1;
    BYTE* owned = t->drawnMap->bytes;
    // Step i takes, in every column, the rows between the front of step
    // i - 1 and its own front that no earlier step took.
    std::vector<Pixels> steps(static_cast<std::size_t>(h + 2 * a));
    for (std::int32_t i = 0; i < h + 2 * a; ++i) {
        for (std::int32_t x = 0; x < w; ++x) {
            const std::int32_t bottom = std::clamp(wave[i + x + 1] + i, 0, h - 1);
            const std::int32_t top = i == 0 ? 0 : std::clamp(wave[i + x] + i - 1, 0, h - 1);
            for (std::int32_t y = top; y <= bottom; ++y) {
                BYTE& taken = owned[static_cast<std::size_t>(y) * w + x];
                if (taken) continue;
                taken = 1;
                steps[i].emplace_back(x, y);
            }
        }
    }
    return KeepWipe(t, steps);
}

// ssRandomTB -------------------------------------------------------------

std::int32_t RandomBuild(Transition* transition) {
    SpanTransition* t = Span(transition);
    SpanSetDescriptor(t, kWipeWords);
    const std::int32_t w = t->width, h = t->height;
    if (w < 1 || h < 1) return 1;
    const std::int32_t d = std::max(std::max(t->display->clientWidth, t->display->clientHeight) / 25, 3);
    // Each column's front trails the step by 1 to d rows, chosen anew at
    // every step from a table of 256 offsets drawn once.
    std::int32_t offsets[256];
    for (std::int32_t& o : offsets) o = crt::rand() % d - d;
    std::vector<std::int32_t> level(static_cast<std::size_t>(w), 0);
    std::vector<Pixels> steps(static_cast<std::size_t>(h + 2 * d + 1));
    for (std::int32_t i = 0; i <= h + 2 * d; ++i) {
        for (std::int32_t x = 0; x < w; ++x) {
            const std::int32_t target = std::min(i + offsets[crt::rand() & 255], h - 1);
            std::int32_t& l = level[static_cast<std::size_t>(x)];
            if (l >= target) continue;
            // The row at the level ended the column's last addition and
            // starts this one: it is drawn again with the same pixel.
            TakeColumn(steps[i], x, l, target);
            l = target;
        }
    }
    // A one-row picture never raises a level above row 0: its row joins the
    // last step.
    if (h == 1) {
        for (std::int32_t x = 0; x < w; ++x) TakeColumn(steps.back(), x, 0, 0);
    }
    return KeepWipe(t, steps);
}

}  // namespace

const SpanClass kSsSineTBClass = SpanClassTable<kSineNames, &kSsSineTBClass>(&SineBuild);
const SpanClass kSsRandomTBClass = SpanClassTable<kRandomNames, &kSsRandomTBClass>(&RandomBuild);
