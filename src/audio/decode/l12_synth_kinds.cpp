// Synthesis filter kinds 0 to 6: the matrixing through tables of products,
// and the window over a ring of 512 values (32 per block) in floats, 32-bit
// or 16-bit integers.

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "audio/decode/audio_error.h"
#include "audio/decode/l12_synth_parts.h"

namespace {

// Where output j finds the history values of a block and the window
// coefficient each meets: from an even block V[j], from an odd block
// V[32 + j], both named by the 32 stored values and a sign.
struct Tap {
    int stored;     // index of the block's stored value; -1 for V[16] = 0
    bool negated;
};

constexpr Tap EvenTap(int j) {
    if (j < 16) return {j, false};
    if (j == 16) return {-1, false};
    return {32 - j, true};   // V[j] = -V[32 - j]
}

constexpr Tap OddTap(int j) {
    if (j == 0) return {0, true};             // V[32] = -V[0]
    if (j <= 16) return {15 + j, false};      // V[33..48]
    return {47 - j, false};                   // V[32 + j] = V[64 - j]
}

// The window as the kernels read it: for output j and block b (0 the newest)
// the ring offset inside the 16 blocks and the coefficient, its sign folded
// in (0 where the value is V[16]).
struct ArrangedWindow {
    int offset[32][16];
    std::int32_t coefficient[32][16];
};

const ArrangedWindow& Arranged() {
    static const struct Built : ArrangedWindow {
        Built() {
            for (int j = 0; j < 32; ++j) {
                for (int b = 0; b < 16; ++b) {
                    const Tap tap = b % 2 ? OddTap(j) : EvenTap(j);
                    const std::int32_t d = SynthWindow(64 * (b / 2) + 32 * (b % 2) + j);
                    offset[j][b] = 32 * b + std::max(tap.stored, 0);
                    coefficient[j][b] = tap.stored < 0 ? 0 : tap.negated ? -d : d;
                }
            }
        }
    } built;
    return built;
}

// The window D that the plain kinds read, in each kind's representation.
template <class T>
const T* PlainWindow() {
    static const struct Built {
        T d[512];
        Built() {
            for (int n = 0; n < 512; ++n) d[n] = static_cast<T>(SynthWindow(n));
        }
    } built;
    return built.d;
}

// The plain kinds' product of output j at block b, ring value and
// coefficient found through the symmetries each time, multiplied and summed
// as Sum.
template <class Sum, class T>
Sum PlainProduct(const T* ring, int j, int b) {
    const Tap tap = b % 2 ? OddTap(j) : EvenTap(j);
    if (tap.stored < 0) return Sum(0);
    const int n = 64 * (b / 2) + 32 * (b % 2) + j;
    const Sum coefficient = Sum(PlainWindow<T>()[n]);
    const Sum product = Sum(ring[32 * b + tap.stored]) * coefficient;
    return tap.negated ? Sum(0) - product : product;
}

std::int16_t Saturate(std::int32_t v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

// A 32-bit sum of products, which wraps, as a sample: shifted right by 13.
std::int16_t FromSum(std::uint32_t sum) { return Saturate(static_cast<std::int32_t>(sum) >> 13); }

// A float kind's sum: rounded to an integer first.
std::int16_t FromSum(long double sum) {
    const long long shifted = std::llround(sum) >> 13;
    return Saturate(static_cast<std::int32_t>(std::clamp(shifted, -32768LL, 32767LL)));
}

// The products of each 5-bit digit d at digit position p (0..2) with the
// stored rows of N, floor(d x 2^(5p + 2) x N / 2^32), 1.0 = 16384, two 16-bit
// outputs to a 32-bit word (output 2w in the low half), so that one 32-bit
// addition sums two outputs; a carry out of the low half passes into the high.
struct ProductTables {
    std::uint32_t rows[3][32][32][16];   // [position][digit][subband][word]
};

void BuildProducts(ProductTables& t) {
    for (int p = 0; p < 3; ++p) {
        for (int d = 0; d < 32; ++d) {
            for (int k = 0; k < 32; ++k) {
                for (int w = 0; w < 16; ++w) {
                    std::uint32_t word = 0;
                    for (int half = 0; half < 2; ++half) {
                        const std::int64_t product = (std::int64_t(d) << (5 * p + 2)) * SynthCosine(SynthStoredRow(2 * w + half), k);
                        word |= std::uint32_t(static_cast<std::uint16_t>(product >> 32)) << (16 * half);
                    }
                    t.rows[p][d][k][w] = word;
                }
            }
        }
    }
}

// The shared matrixing: each sample's magnitude, held to 32767, in three
// 5-bit digits, whose rows are added (or subtracted for a negative sample).
void MatrixByTables(const ProductTables& t, const std::int32_t* samples, std::int32_t count, std::int16_t (&x)[32]) {
    std::uint32_t sums[16] = {};
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t s = samples[k];
        const std::int32_t magnitude = s < 0 ? (s < -32767 ? 32767 : -s) : std::min(s, 32767);
        for (int p = 0; p < 3; ++p) {
            const int digit = (magnitude >> (5 * p)) & 31;
            if (digit == 0) continue;
            const std::uint32_t* row = t.rows[p][digit][k];
            if (s > 0) {
                for (int w = 0; w < 16; ++w) sums[w] += row[w];
            } else {
                for (int w = 0; w < 16; ++w) sums[w] -= row[w];
            }
        }
    }
    for (int w = 0; w < 16; ++w) {
        x[2 * w] = static_cast<std::int16_t>(static_cast<std::uint16_t>(sums[w]));
        x[2 * w + 1] = static_cast<std::int16_t>(static_cast<std::uint16_t>(sums[w] >> 16));
    }
}

// The window of one output over a ring starting at the newest block; one
// function per kind.
using WindowKernel = std::int16_t (*)(const void* ring, std::int32_t position, int j);

// Kind 0: floats, plain code, extended-precision sums.
std::int16_t WindowFloatPlain(const void* ring, std::int32_t position, int j) {
    const float* r = static_cast<const float*>(ring) + position;
    long double sum = 0;
    for (int b = 0; b < 16; ++b) sum += PlainProduct<long double>(r, j, b);
    return FromSum(sum);
}

// Kind 1: floats over the arranged coefficients.
std::int16_t WindowFloatKernel(const void* ring, std::int32_t position, int j) {
    const float* r = static_cast<const float*>(ring) + position;
    const ArrangedWindow& w = Arranged();
    long double sum = 0;
    for (int b = 0; b < 16; ++b)
        sum += static_cast<long double>(r[w.offset[j][b]]) * static_cast<long double>(w.coefficient[j][b]);
    return FromSum(sum);
}

// Kind 2: 32-bit integers, plain code.
std::int16_t WindowIntPlain(const void* ring, std::int32_t position, int j) {
    const std::int32_t* r = static_cast<const std::int32_t*>(ring) + position;
    std::uint32_t sum = 0;
    for (int b = 0; b < 16; ++b) sum += PlainProduct<std::uint32_t>(r, j, b);
    return FromSum(sum);
}

// Kind 3: 32-bit integers over the arranged coefficients.
std::int16_t WindowIntKernel(const void* ring, std::int32_t position, int j) {
    const std::int32_t* r = static_cast<const std::int32_t*>(ring) + position;
    const ArrangedWindow& w = Arranged();
    std::uint32_t sum = 0;
    for (int b = 0; b < 16; ++b) sum += static_cast<std::uint32_t>(r[w.offset[j][b]]) * static_cast<std::uint32_t>(w.coefficient[j][b]);
    return FromSum(sum);
}

// Kind 4: one body per ring position, its ring addresses fixed.
template <int Position>
std::int16_t WindowIntUnrolled(const void* ring, std::int32_t, int j) {
    const std::int32_t* r = static_cast<const std::int32_t*>(ring);
    const ArrangedWindow& w = Arranged();
    return [&]<int... B>(std::integer_sequence<int, B...>) {
        const std::uint32_t sum = (... + (static_cast<std::uint32_t>(r[(Position + w.offset[j][B]) & 511]) *
                                          static_cast<std::uint32_t>(w.coefficient[j][B])));
        return FromSum(sum);
    }(std::make_integer_sequence<int, 16>());
}

// Kind 5: 16-bit values, plain code.
std::int16_t WindowShortPlain(const void* ring, std::int32_t position, int j) {
    const std::int16_t* r = static_cast<const std::int16_t*>(ring) + position;
    std::uint32_t sum = 0;
    for (int b = 0; b < 16; ++b) sum += PlainProduct<std::uint32_t>(r, j, b);
    return FromSum(sum);
}

// Kind 6: one body per ring position; each 16 x 16-bit product split into its
// high half and its low half shifted right by 5, each summed in 16 bits, and
// the sample formed as high sum x 8 + low sum / 256.
template <int Position>
std::int16_t WindowShortUnrolled(const void* ring, std::int32_t, int j) {
    const std::int16_t* r = static_cast<const std::int16_t*>(ring);
    const ArrangedWindow& w = Arranged();
    std::uint16_t high = 0;
    std::uint16_t low = 0;
    [&]<int... B>(std::integer_sequence<int, B...>) {
        auto add = [&](std::int32_t product) {
            high = static_cast<std::uint16_t>(high + static_cast<std::uint16_t>(product >> 16));
            low = static_cast<std::uint16_t>(low + (static_cast<std::uint16_t>(product) >> 5));
        };
        (add(std::int32_t(r[(Position + w.offset[j][B]) & 511]) * w.coefficient[j][B]), ...);
    }(std::make_integer_sequence<int, 16>());
    return Saturate(std::int32_t(static_cast<std::int16_t>(high)) * 8 + low / 256);
}

// The unrolled kinds' 16 bodies, chosen by the ring position / 32.
template <std::int16_t (*... Kernels)(const void*, std::int32_t, int)>
struct KernelList {
    static constexpr WindowKernel table[] = {Kernels...};
};

template <int... P>
constexpr auto IntBodies(std::integer_sequence<int, P...>) {
    return KernelList<WindowIntUnrolled<32 * P>...>{};
}

template <int... P>
constexpr auto ShortBodies(std::integer_sequence<int, P...>) {
    return KernelList<WindowShortUnrolled<32 * P>...>{};
}

using IntUnrolled = decltype(IntBodies(std::make_integer_sequence<int, 16>()));
using ShortUnrolled = decltype(ShortBodies(std::make_integer_sequence<int, 16>()));

enum class RingKind { Float, Int, Short };

class TableFilter : public SynthesisFilter {
public:
    TableFilter(int kind, bool halfRate, std::unique_ptr<ProductTables> products)
        : kind_(kind), halfRate_(halfRate), products_(std::move(products)) {}

    void StepRing(std::int32_t& position) override { position = (position - 32) & 511; }

    void Synthesize(int channel, const std::int32_t* samples, std::int16_t* out, int step, std::int32_t count,
                    SynthesisRing& ring) override {
        std::int16_t x[32];
        MatrixByTables(*products_, samples, count, x);
        const std::int32_t pos = ring.position;
        const void* base = nullptr;
        switch (Ring()) {
            case RingKind::Float:
                for (int i = 0; i < 32; ++i) ring.floats[channel][pos + i] = ring.floats[channel][pos + 512 + i] = x[i];
                base = ring.floats[channel];
                break;
            case RingKind::Int:
                for (int i = 0; i < 32; ++i) ring.words[channel][pos + i] = ring.words[channel][pos + 512 + i] = x[i];
                base = ring.words[channel];
                break;
            case RingKind::Short:
                for (int i = 0; i < 32; ++i) ring.values[channel][pos + i] = ring.values[channel][pos + 512 + i] = x[i];
                base = ring.values[channel];
                break;
        }
        const WindowKernel window = Kernel(pos);
        // Half rate forms the odd outputs only.
        const int first = halfRate_ ? 1 : 0;
        const int stride = halfRate_ ? 2 : 1;
        for (int j = first; j < 32; j += stride) {
            *out = window(base, pos, j);
            out += step;
        }
    }

private:
    RingKind Ring() const { return kind_ <= 1 ? RingKind::Float : kind_ <= 4 ? RingKind::Int : RingKind::Short; }

    WindowKernel Kernel(std::int32_t position) const {
        switch (kind_) {
            case 0: return WindowFloatPlain;
            case 1: return WindowFloatKernel;
            case 2: return WindowIntPlain;
            case 3: return WindowIntKernel;
            case 4: return IntUnrolled::table[position / 32];
            case 5: return WindowShortPlain;
            default: return ShortUnrolled::table[position / 32];
        }
    }

    int kind_;
    bool halfRate_;
    std::unique_ptr<ProductTables> products_;
};

}  // namespace

SynthesisFilter* SynthCreateTableFilter(int kind, bool halfRate) {
    if (kind < 0 || kind > 6) return nullptr;
    std::unique_ptr<ProductTables> products(AudioNew<ProductTables>());
    if (!products) return nullptr;
    BuildProducts(*products);
    return AudioNew<TableFilter>(kind, halfRate, std::move(products));
}
