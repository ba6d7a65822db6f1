#include "transitions/span_masks.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/jpg_glue_decode.h"
#include "picture/bitmap.h"
#include "picture/bitmap_depth.h"
#include "picture/bitmap_geometry.h"
#include "platform/alloc.h"
#include "platform/file_stream.h"
#include "platform/util.h"
#include "transitions/puzzle_mask.h"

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
// with their new and old pixel words.
bool BucketByGrey(SpanTransition* t, const Bitmap* mask) {
    const std::int32_t w = t->width, h = t->height;
    std::int32_t count[kGreyLevels] = {};
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) ++count[MaskGrey(mask, mask->rows[y], x)];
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
            const std::uint8_t v = MaskGrey(mask, mask->rows[y], x);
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
    std::int32_t* d = t->descriptor;
    d[DescDuration] = duration;
    d[DescSteps] = kGreyLevels;
    d[DescClassWord2] = word2;
    d[DescReverseOdd] = word3;
    d[DescClassWord4] = 1;
    d[DescPassMode] = passMode;
    d[DescExtraSteps] = band;
    t->bandWidth = band;
    t->remapEnabled = 0;

    // Rows of both frames are read with one pitch: they must agree.
    if (!SpanFramesMatch(t->from, t->to) || t->to->bytesPerPixel != 4 || t->to->width != t->width || t->to->height != t->height) return 1;
    const char* component = MaskComponent(maskName);
    Bitmap* mask = std::strcmp(component, "puzzle") == 0 ? TransBuildPuzzleMask() : nullptr;
    if (!mask) mask = ReadMaskFile(component);
    if (turn != 0) mask = Transform(mask, [turn](const Bitmap* m) { return BitRotate(m, turn); });
    mask = Transform(mask, [t](const Bitmap* m) { return BitScale(m, t->width, t->height); });
    if (!mask) return 1;
    const bool built = BucketByGrey(t, mask);
    BitDestroy(mask);
    if (!built) {
        SpanFreeElements(t);
        return 1;
    }
    return 0;
}

namespace {

// The member table: names for direction 0 and 1 (the jigsaw's for its two
// variants; one name when the second is null), mask, duration, pass mode,
// descriptor word 2, band width and the mask's clockwise turn.
struct MaskMember {
    const char* first;
    const char* second;
    bool namesByVariant;
    const char* maskName;
    std::int32_t duration, passMode, word2, band, turn;
};

constexpr MaskMember kMembers[] = {
    {"ssPlasma", nullptr, false, "[h]images\\plasma", 1500, 1, 1, 2, 0},
    {"ssStarburstOut", "ssStarburstIn", false, "[h]images\\star", 1500, 1, 0, 2, 0},
    {"ssSwirlIn", "ssSwirlOut", false, "[h]images\\swirl", 1500, 1, 1, 2, 0},
    {"ssFlushOut", "ssFlushIn", false, "[h]images\\swirl2", 1500, 1, 0, 2, 0},
    {"ssSpiralOut", "ssSpiralIn", false, "[h]images\\spiral", 1500, 1, 0, 2, 0},
    {"ssStarOut", "ssStarIn", false, "[h]images\\star2", 1500, 1, 0, 2, 0},
    {"ssCStarOut", "ssCStarIn", false, "[h]images\\star3", 1500, 1, 0, 2, 0},
    {"ssBrushLR", "ssBrushRL", false, "[h]images\\brush", 1500, 1, 0, 2, 0},
    {"ssBrushTB", "ssBrushBT", false, "[h]images\\brush", 1500, 1, 0, 2, 90},
    {"ssSquaretIn", "ssSquaretOut", false, "[h]images\\squaret", 1500, 1, 0, 1, 0},
    {"ssWavesBT", "ssWavesTB", false, "[h]images\\waves", 1500, 1, 1, 2, 0},
    {"ssCheckers", nullptr, false, "[h]images\\checker", 1500, 1, 1, 2, 0},
    {"ssCWipeLTRB", "ssCWipeRBLT", false, "[h]images\\cwipe", 1500, 1, 1, 2, 0},
    {"ssCWipeRTLB", "ssCWipeLBRT", false, "[h]images\\cwipe", 1500, 1, 1, 2, 90},
    {"ssPuzzle", "ssPuzzle2", true, "[h]images\\puzzle", 2000, 2, 1, 0, 0},
    {"ssChekdoor", nullptr, false, "[h]images\\chekdoor", 1500, 1, 1, 2, 0},
};

const SpanClass* MaskClassOf(int row);

template <int Row>
const char* MaskGetName(std::int32_t direction, std::int32_t variant) {
    const MaskMember& m = kMembers[Row];
    const bool second = m.namesByVariant ? variant == 2 : direction == 1;
    return UtilGetText(second && m.second ? m.second : m.first);
}

template <int Row>
Transition* MaskCreate(std::int32_t direction, std::int32_t variant) {
    auto* t = new (std::nothrow) SpanTransition{};
    if (!t) return nullptr;
    t->cls = MaskClassOf(Row);
    t->descriptor[DescDirection] = direction;
    t->descriptor[DescTwoPass] = variant == 2 ? 1 : 0;
    return t;
}

void MaskDestroy(Transition* t) { delete static_cast<SpanTransition*>(t); }

template <int Row>
std::int32_t MaskBuild(Transition* transition) {
    const MaskMember& m = kMembers[Row];
    return TransBuildMask(transition, m.maskName, m.duration, m.passMode, m.word2, 0, m.band, m.turn);
}

template <int Row>
constexpr SpanClass MaskClass() {
    return SpanClass{{&MaskGetName<Row>, 0, &MaskCreate<Row>, &MaskDestroy, &TransSpanBegin, &TransSpanEnd,
                      &TransSpanDescribe, &TransSpanDraw, &TransSpanConfigure, &TransSpanMapPosition,
                      &TransSpanFinish, &TransSpanReset},
                     &TransSpanStepElements,
                     &MaskBuild<Row>,
                     nullptr,
                     &TransSpanFinalElements};
}

}  // namespace

const SpanClass kSsPlasmaClass = MaskClass<0>();
const SpanClass kSsStarburstClass = MaskClass<1>();
const SpanClass kSsSwirlClass = MaskClass<2>();
const SpanClass kSsFlushClass = MaskClass<3>();
const SpanClass kSsSpiralClass = MaskClass<4>();
const SpanClass kSsStarClass = MaskClass<5>();
const SpanClass kSsCStarClass = MaskClass<6>();
const SpanClass kSsBrushLRClass = MaskClass<7>();
const SpanClass kSsBrushTBClass = MaskClass<8>();
const SpanClass kSsSquaretClass = MaskClass<9>();
const SpanClass kSsWavesClass = MaskClass<10>();
const SpanClass kSsCheckersClass = MaskClass<11>();
const SpanClass kSsCWipeLTRBClass = MaskClass<12>();
const SpanClass kSsCWipeRTLBClass = MaskClass<13>();
const SpanClass kSsPuzzleClass = MaskClass<14>();
const SpanClass kSsChekdoorClass = MaskClass<15>();

namespace {

const SpanClass* const kMaskClasses[] = {
    &kSsPlasmaClass,  &kSsStarburstClass, &kSsSwirlClass,    &kSsFlushClass,     &kSsSpiralClass,    &kSsStarClass,
    &kSsCStarClass,   &kSsBrushLRClass,   &kSsBrushTBClass,  &kSsSquaretClass,   &kSsWavesClass,     &kSsCheckersClass,
    &kSsCWipeLTRBClass, &kSsCWipeRTLBClass, &kSsPuzzleClass, &kSsChekdoorClass,
};

const SpanClass* MaskClassOf(int row) { return kMaskClasses[row]; }

}  // namespace
