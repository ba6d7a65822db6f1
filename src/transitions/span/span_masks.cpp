#include "transitions/span/span_masks.h"

#include <algorithm>
#include <cstring>

#include "codec/jpg_glue_decode.h"
#include "picture/bitmap.h"
#include "picture/bitmap_depth.h"
#include "picture/bitmap_geometry.h"
#include "platform/alloc.h"
#include "platform/file_open.h"
#include "platform/file_stream.h"
#include "transitions/span/puzzle_mask.h"
#include "transitions/span/span_class.h"

namespace {

char gMaskFolder[kMaskPathSize + 1] = {};

constexpr std::int32_t kGreyLevels = 256;

// The part of the name after its last backslash, and of that after its last
// slash.
const char* MaskComponent(const char* name) {
    if (const char* slash = std::strrchr(name, '\\')) name = slash + 1;
    if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
    return name;
}

// The mask file decoded at full size, or null; the stream is closed either way.
Bitmap* ReadMaskFile(const char* component) {
    char path[kMaskPathSize];
    const std::size_t folder = std::strlen(gMaskFolder), length = std::strlen(component);
    if (folder + length >= sizeof path) return nullptr;
    std::memcpy(path, gMaskFolder, folder);
    std::memcpy(path + folder, component, length + 1);
    FileStream* stream = FileOpen(path, 0);
    if (!stream) return nullptr;
    Bitmap* mask = JpgDecodeStream(stream, -1, -1);
    StreamClose(stream);
    return mask;
}

// Replaces the mask by what `make` makes of it; null (both gone) on failure.
template <class Make>
Bitmap* Transform(Bitmap* mask, Make make) {
    Bitmap* made = mask ? make(mask) : nullptr;
    BitDestroy(mask);
    return made;
}

// The grey of mask pixel x of a row. A colour mask (three bytes per pixel)
// is read by its green byte, which carries the level of a grey picture
// stored in colour.
std::uint8_t MaskGrey(const Bitmap* mask, const BYTE* row, std::int32_t x) {
    return mask->bits == 8 ? row[x] : row[3 * x + 1];
}

// One element per grey level holding the pixels of that level, row by row,
// with their new and old pixel words; grey(x, y) gives a pixel's level.
template <class Grey>
bool BucketByGrey(SpanTransition* t, Grey grey) {
    const std::int32_t w = t->width, h = t->height;
    std::int32_t count[kGreyLevels] = {};
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) ++count[grey(x, y)];
    t->elements = static_cast<StepRunList**>(PlatAlloc(sizeof(StepRunList*) * kGreyLevels));
    if (!t->elements) return false;
    std::fill(t->elements, t->elements + kGreyLevels, nullptr);
    t->elementCount = kGreyLevels;
    for (std::int32_t v = 0; v < kGreyLevels; ++v) {
        StepRunList* e = SpanNewRunList(count[v], h);
        if (!e) return false;
        std::fill(e->rowCounts, e->rowCounts + std::max(h, 1), WORD{0});
        t->elements[v] = e;
    }
    std::int32_t cursor[kGreyLevels] = {};
    const std::int32_t pitch = t->to->pitch;
    for (std::int32_t y = 0; y < h; ++y) {
        const auto* newRow = reinterpret_cast<const DWORD*>(reinterpret_cast<const BYTE*>(t->to->pixels) +
                                                            static_cast<std::ptrdiff_t>(y) * pitch);
        const auto* oldRow = reinterpret_cast<const DWORD*>(reinterpret_cast<const BYTE*>(t->from->pixels) +
                                                            static_cast<std::ptrdiff_t>(y) * pitch);
        for (std::int32_t x = 0; x < w; ++x) {
            const std::uint8_t v = grey(x, y);
            StepRunList* e = t->elements[v];
            SpanEntry& entry = e->entries[cursor[v]++];
            entry.newPixel = newRow[x];
            entry.oldPixel = oldRow[x];
            entry.x = static_cast<WORD>(x);
            ++e->rowCounts[y];
        }
    }
    return SpanAllocOutput(t, kGreyLevels);
}

// Rows of both frames are read with the new frame's pitch: they must agree
// and hold the picture's size.
bool FramesFit(const SpanTransition* t) {
    return SpanFramesMatch(t->from, t->to) && t->to->bytesPerPixel == 4 && t->to->width == t->width &&
           t->to->height == t->height;
}

}  // namespace

void TransSetMaskFolder(const char* folder) {
    std::strncpy(gMaskFolder, folder ? folder : "", kMaskPathSize);
    gMaskFolder[kMaskPathSize] = '\0';
}

const char* TransMaskFolder() { return gMaskFolder; }

std::int32_t TransBuildMask(Transition* transition, const char* maskName, std::int32_t duration,
                            std::int32_t passMode, std::int32_t word2, std::int32_t word3, std::int32_t band,
                            std::int32_t turn) {
    auto* t = static_cast<SpanTransition*>(transition);
    SpanSetDescriptor(t, {duration, kGreyLevels, word2, word3, 1, passMode, band});
    if (!FramesFit(t)) return 1;
    const char* component = MaskComponent(maskName);
    Bitmap* mask = std::strcmp(component, "puzzle") == 0 ? TransBuildPuzzleMask() : nullptr;
    if (!mask) mask = ReadMaskFile(component);
    if (turn != 0) mask = Transform(mask, [turn](const Bitmap* m) { return BitRotate(m, turn); });
    mask = Transform(mask, [t](const Bitmap* m) { return BitScale(m, t->width, t->height); });
    if (!mask) return 1;
    const bool built =
        BucketByGrey(t, [mask](std::int32_t x, std::int32_t y) { return MaskGrey(mask, mask->rows[y], x); });
    BitDestroy(mask);
    if (!built) {
        SpanFreeElements(t);
        return 1;
    }
    return 0;
}

namespace {

// The member table: mask, duration, pass mode, descriptor word 2, band
// width and the mask's clockwise turn.
struct MaskMember {
    const char* maskName;
    std::int32_t duration, passMode, word2, band, turn;
};

constexpr MaskMember kMembers[] = {
    {"[h]images\\plasma", 1500, 1, 1, 2, 0},   {"[h]images\\star", 1500, 1, 0, 2, 0},
    {"[h]images\\swirl", 1500, 1, 1, 2, 0},    {"[h]images\\swirl2", 1500, 1, 0, 2, 0},
    {"[h]images\\spiral", 1500, 1, 0, 2, 0},   {"[h]images\\star2", 1500, 1, 0, 2, 0},
    {"[h]images\\star3", 1500, 1, 0, 2, 0},    {"[h]images\\brush", 1500, 1, 0, 2, 0},
    {"[h]images\\brush", 1500, 1, 0, 2, 90},   {"[h]images\\squaret", 1500, 1, 0, 1, 0},
    {"[h]images\\waves", 1500, 1, 1, 2, 0},    {"[h]images\\checker", 1500, 1, 1, 2, 0},
    {"[h]images\\cwipe", 1500, 1, 1, 2, 0},    {"[h]images\\cwipe", 1500, 1, 1, 2, 90},
    {"[h]images\\puzzle", 2000, 2, 1, 0, 0},   {"[h]images\\chekdoor", 1500, 1, 1, 2, 0},
};

// The solarize wipe: the new picture is its own mask, each pixel taking the
// level of its brightness, (byte 0 + byte 1 + byte 2) / 3 of its word.
std::int32_t SolarizeBuild(Transition* transition) {
    auto* t = static_cast<SpanTransition*>(transition);
    SpanSetDescriptor(t, {2000, kGreyLevels, 1, 0, 1, 1, 0});
    if (!FramesFit(t)) return 1;
    const BYTE* pixels = reinterpret_cast<const BYTE*>(t->to->pixels);
    const std::int32_t pitch = t->to->pitch;
    const bool built = BucketByGrey(t, [pixels, pitch](std::int32_t x, std::int32_t y) {
        const BYTE* p = pixels + static_cast<std::ptrdiff_t>(y) * pitch + 4 * static_cast<std::ptrdiff_t>(x);
        return static_cast<std::uint8_t>((p[0] + p[1] + p[2]) / 3);
    });
    if (!built) {
        SpanFreeElements(t);
        return 1;
    }
    return 0;
}

template <int Row>
std::int32_t MaskBuild(Transition* transition) {
    const MaskMember& m = kMembers[Row];
    return TransBuildMask(transition, m.maskName, m.duration, m.passMode, m.word2, 0, m.band, m.turn);
}

// Names by direction and variant (2 x direction + variant - 1); the jigsaw
// has two variants instead of two directions.
constexpr const char* kPlasmaNames[4] = {"ssPlasma", nullptr, nullptr, nullptr};
constexpr const char* kStarburstNames[4] = {"ssStarburstOut", nullptr, "ssStarburstIn", nullptr};
constexpr const char* kSwirlNames[4] = {"ssSwirlIn", nullptr, "ssSwirlOut", nullptr};
constexpr const char* kFlushNames[4] = {"ssFlushOut", nullptr, "ssFlushIn", nullptr};
constexpr const char* kSpiralNames[4] = {"ssSpiralOut", nullptr, "ssSpiralIn", nullptr};
constexpr const char* kStarNames[4] = {"ssStarOut", nullptr, "ssStarIn", nullptr};
constexpr const char* kCStarNames[4] = {"ssCStarOut", nullptr, "ssCStarIn", nullptr};
constexpr const char* kBrushLRNames[4] = {"ssBrushLR", nullptr, "ssBrushRL", nullptr};
constexpr const char* kBrushTBNames[4] = {"ssBrushTB", nullptr, "ssBrushBT", nullptr};
constexpr const char* kSquaretNames[4] = {"ssSquaretIn", nullptr, "ssSquaretOut", nullptr};
constexpr const char* kWavesNames[4] = {"ssWavesBT", nullptr, "ssWavesTB", nullptr};
constexpr const char* kCheckersNames[4] = {"ssCheckers", nullptr, nullptr, nullptr};
constexpr const char* kCWipeLTRBNames[4] = {"ssCWipeLTRB", nullptr, "ssCWipeRBLT", nullptr};
constexpr const char* kCWipeRTLBNames[4] = {"ssCWipeRTLB", nullptr, "ssCWipeLBRT", nullptr};
constexpr const char* kPuzzleNames[4] = {"ssPuzzle", "ssPuzzle2", nullptr, nullptr};
constexpr const char* kChekdoorNames[4] = {"ssChekdoor", nullptr, nullptr, nullptr};
constexpr const char* kSolarizeNames[4] = {"ssSolarizeDL", nullptr, "ssSolarizeLD", nullptr};

}  // namespace

const SpanClass kSsPlasmaClass = SpanClassTable<kPlasmaNames, &kSsPlasmaClass>(&MaskBuild<0>);
const SpanClass kSsStarburstClass = SpanClassTable<kStarburstNames, &kSsStarburstClass>(&MaskBuild<1>);
const SpanClass kSsSwirlClass = SpanClassTable<kSwirlNames, &kSsSwirlClass>(&MaskBuild<2>);
const SpanClass kSsFlushClass = SpanClassTable<kFlushNames, &kSsFlushClass>(&MaskBuild<3>);
const SpanClass kSsSpiralClass = SpanClassTable<kSpiralNames, &kSsSpiralClass>(&MaskBuild<4>);
const SpanClass kSsStarClass = SpanClassTable<kStarNames, &kSsStarClass>(&MaskBuild<5>);
const SpanClass kSsCStarClass = SpanClassTable<kCStarNames, &kSsCStarClass>(&MaskBuild<6>);
const SpanClass kSsBrushLRClass = SpanClassTable<kBrushLRNames, &kSsBrushLRClass>(&MaskBuild<7>);
const SpanClass kSsBrushTBClass = SpanClassTable<kBrushTBNames, &kSsBrushTBClass>(&MaskBuild<8>);
const SpanClass kSsSquaretClass = SpanClassTable<kSquaretNames, &kSsSquaretClass>(&MaskBuild<9>);
const SpanClass kSsWavesClass = SpanClassTable<kWavesNames, &kSsWavesClass>(&MaskBuild<10>);
const SpanClass kSsCheckersClass = SpanClassTable<kCheckersNames, &kSsCheckersClass>(&MaskBuild<11>);
const SpanClass kSsCWipeLTRBClass = SpanClassTable<kCWipeLTRBNames, &kSsCWipeLTRBClass>(&MaskBuild<12>);
const SpanClass kSsCWipeRTLBClass = SpanClassTable<kCWipeRTLBNames, &kSsCWipeRTLBClass>(&MaskBuild<13>);
const SpanClass kSsPuzzleClass = SpanClassTable<kPuzzleNames, &kSsPuzzleClass>(&MaskBuild<14>);
const SpanClass kSsChekdoorClass = SpanClassTable<kChekdoorNames, &kSsChekdoorClass>(&MaskBuild<15>);
const SpanClass kSsSolarizeDLClass = SpanClassTable<kSolarizeNames, &kSsSolarizeDLClass>(&SolarizeBuild);
