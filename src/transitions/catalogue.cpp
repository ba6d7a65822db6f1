#include "transitions/catalogue.h"

#include <cstdint>
#include <new>
#include <utility>

#include "host/desktop/user.h"
#include "host/kernel/memory.h"
#include "platform/util.h"
#include "transitions/blend_fade.h"
#include "transitions/curtains.h"
#include "transitions/paper_roll.h"
#include "transitions/push.h"
#include "transitions/slide.h"
#include "transitions/slide_open.h"
#include "transitions/span_fades.h"
#include "transitions/span_masks.h"
#include "transitions/span_wipes_radial.h"
#include "transitions/span_wipes_rect.h"
#include "transitions/span_wipes_simple.h"
#include "transitions/span_wipes_sine.h"
#include "transitions/tile_classes.h"

namespace {

// One class registration. names are indexed by 2 x direction + variant - 1;
// the class is null for the families whose classes this program does not
// draw yet (they get a class that refuses to begin).
struct CatalogueClass {
    const TransitionClass* cls;
    const char* names[4];
    std::int32_t idA, idB, idC, idD;
    std::int32_t hasDirections, hasVariant2, weight;
    bool fullOnly;
};

struct CatalogueFamily {
    const char* name;
    std::int32_t key;
    std::int32_t first, count;
};

constexpr CatalogueClass kCatalogue[] = {
    {&kSsBlendClass, {"ssBlend", nullptr, nullptr, nullptr}, 171, -1, -1, -1, 0, 0, 50, false},
    {&kSsNoneClass, {"ssNone", nullptr, nullptr, nullptr}, 1, -1, -1, -1, 0, 0, 1, false},
    {&kSsDissolveClass, {"ssDissolve", "ssDissolve2", nullptr, nullptr}, 172, -1, 224, -1, 0, 1, 15, true},
    {&kSsSquaresClass, {"ssSquares", "ssSquares2", nullptr, nullptr}, 173, -1, 10, -1, 0, 1, 30, true},
    {&kSsPuzzleClass, {"ssPuzzle", "ssPuzzle2", nullptr, nullptr}, 174, -1, 11, -1, 0, 1, 30, true},
    {&kSsPushRLClass, {"ssPushRL", nullptr, nullptr, nullptr}, 177, -1, -1, -1, 0, 0, 15, false},
    {&kSsPushLRClass, {"ssPushLR", nullptr, nullptr, nullptr}, 178, -1, -1, -1, 0, 0, 15, false},
    {&kSsPushTBClass, {"ssPushTB", nullptr, nullptr, nullptr}, 179, -1, -1, -1, 0, 0, 15, false},
    {&kSsPushBTClass, {"ssPushBT", nullptr, nullptr, nullptr}, 180, -1, -1, -1, 0, 0, 15, false},
    {&kSsSPushRLClass, {"ssSPushRL", nullptr, nullptr, nullptr}, 307, -1, -1, -1, 0, 0, 15, false},
    {&kSsSPushLRClass, {"ssSPushLR", nullptr, nullptr, nullptr}, 308, -1, -1, -1, 0, 0, 15, false},
    {&kSsSPushTBClass, {"ssSPushTB", nullptr, nullptr, nullptr}, 309, -1, -1, -1, 0, 0, 15, false},
    {&kSsSPushBTClass, {"ssSPushBT", nullptr, nullptr, nullptr}, 310, -1, -1, -1, 0, 0, 15, false},
    {&kSsSlideRLClass, {"ssSlideRL", nullptr, nullptr, nullptr}, 181, -1, -1, -1, 0, 0, 5, false},
    {&kSsSlideLRClass, {"ssSlideLR", nullptr, nullptr, nullptr}, 182, -1, -1, -1, 0, 0, 5, false},
    {&kSsSlideTBClass, {"ssSlideTB", nullptr, nullptr, nullptr}, 183, -1, -1, -1, 0, 0, 5, false},
    {&kSsSlideBTClass, {"ssSlideBT", nullptr, nullptr, nullptr}, 184, -1, -1, -1, 0, 0, 5, false},
    {&kSsDSlideLRClass, {"ssDSlideLR", nullptr, nullptr, nullptr}, 303, -1, -1, -1, 0, 0, 15, false},
    {&kSsDSlideRLClass, {"ssDSlideRL", nullptr, nullptr, nullptr}, 304, -1, -1, -1, 0, 0, 15, false},
    {&kSsDSlideTBClass, {"ssDSlideTB", nullptr, nullptr, nullptr}, 305, -1, -1, -1, 0, 0, 15, false},
    {&kSsDSlideBTClass, {"ssDSlideBT", nullptr, nullptr, nullptr}, 306, -1, -1, -1, 0, 0, 15, false},
    {&kSsSlideLTClass, {"ssSlideLT", nullptr, nullptr, nullptr}, 185, -1, -1, -1, 0, 0, 15, false},
    {&kSsSlideRTClass, {"ssSlideRT", nullptr, nullptr, nullptr}, 186, -1, -1, -1, 0, 0, 15, false},
    {&kSsSlideLBClass, {"ssSlideLB", nullptr, nullptr, nullptr}, 187, -1, -1, -1, 0, 0, 15, false},
    {&kSsSlideRBClass, {"ssSlideRB", nullptr, nullptr, nullptr}, 188, -1, -1, -1, 0, 0, 15, false},
    {&kSsSlideCloseHClass, {"ssSlideCloseH", nullptr, nullptr, nullptr}, 189, -1, -1, -1, 0, 0, 30, false},
    {&kSsSlideCloseVClass, {"ssSlideCloseV", nullptr, nullptr, nullptr}, 190, -1, -1, -1, 0, 0, 30, false},
    {&kSsSlideCloseCornersClass, {"ssSlideCloseCorners", nullptr, nullptr, nullptr}, 191, -1, -1, -1, 0, 0, 30, false},
    {&kSsSlideOpenHClass, {"ssSlideOpenH", nullptr, nullptr, nullptr}, 192, -1, -1, -1, 0, 0, 30, false},
    {&kSsSlideOpenVClass, {"ssSlideOpenV", nullptr, nullptr, nullptr}, 193, -1, -1, -1, 0, 0, 30, false},
    {&kSsSlideOpenCornersClass, {"ssSlideOpenCorners", nullptr, nullptr, nullptr}, 194, -1, -1, -1, 0, 0, 30, false},
    {&kSsCurtainLRClass, {"ssCurtainLR", nullptr, nullptr, nullptr}, 195, -1, -1, -1, 0, 0, 50, false},
    {&kSsCurtainRLClass, {"ssCurtainRL", nullptr, nullptr, nullptr}, 196, -1, -1, -1, 0, 0, 50, false},
    {&kSsIntBarsSClass, {"ssIntBarsS", nullptr, nullptr, nullptr}, 197, -1, -1, -1, 0, 0, 30, false},
    {&kSsIntBarsBClass, {"ssIntBarsB", nullptr, nullptr, nullptr}, 198, -1, -1, -1, 0, 0, 30, false},
    {&kSsREFallingBarsClass, {"ssREFallingBars", nullptr, nullptr, nullptr}, 208, -1, -1, -1, 0, 0, 50, false},
    {&kSsREFallingBarsReverseClass, {"ssREFallingBarsReverse", nullptr, nullptr, nullptr}, 218, -1, -1, -1, 0, 0, 50, false},
    {&kSsREFallingSquaresClass, {"ssREFallingSquares", nullptr, nullptr, nullptr}, 219, -1, -1, -1, 0, 0, 15, false},
    {&kSsREExplodeClass, {"ssREExplode", nullptr, nullptr, nullptr}, 209, -1, -1, -1, 0, 0, 30, false},
    {&kSsREExplode2Class, {"ssREExplode2", nullptr, nullptr, nullptr}, 220, -1, -1, -1, 0, 0, 50, false},
    {&kSsRETwirlClass, {"ssRETwirl", nullptr, nullptr, nullptr}, 211, -1, -1, -1, 0, 0, 50, false},
    {&kSsREImplodeClass, {"ssREImplode", nullptr, nullptr, nullptr}, 210, -1, -1, -1, 0, 0, 15, false},
    {&kSsRERotateSourceOutClass, {"ssRERotateSourceOut", nullptr, nullptr, nullptr}, 212, -1, -1, -1, 0, 0, 15, false},
    {&kSsRERotateSourceInClass, {"ssRERotateSourceIn", nullptr, nullptr, nullptr}, 213, -1, -1, -1, 0, 0, 5, false},
    {&kSsRERotateDestInClass, {"ssRERotateDestIn", nullptr, nullptr, nullptr}, 214, -1, -1, -1, 0, 0, 50, false},
    {&kSsREPerspeciveSourceClass, {"ssREPerspeciveSource", nullptr, nullptr, nullptr}, 216, -1, -1, -1, 0, 0, 5, false},
    {&kSsREPerspeciveDestClass, {"ssREPerspeciveDest", nullptr, nullptr, nullptr}, 225, -1, -1, -1, 0, 0, 5, false},
    {&kSsREFallingSquaresLTClass, {"ssREFallingSquaresLT", nullptr, nullptr, nullptr}, 215, -1, -1, -1, 0, 0, 30, false},
    {&kSsREFallingSquaresRTClass, {"ssREFallingSquaresRT", nullptr, nullptr, nullptr}, 221, -1, -1, -1, 0, 0, 30, false},
    {&kSsREFallingSquaresTopClass, {"ssREFallingSquaresTop", nullptr, nullptr, nullptr}, 223, -1, -1, -1, 0, 0, 30, false},
    {&kSsREFallingSquaresLBClass, {"ssREFallingSquaresLB", nullptr, nullptr, nullptr}, 228, -1, -1, -1, 0, 0, 30, false},
    {&kSsREFallingSquaresLTVClass, {"ssREFallingSquaresLTV", nullptr, nullptr, nullptr}, 229, -1, -1, -1, 0, 0, 30, false},
    {&kSsREFallingSquaresRTVClass, {"ssREFallingSquaresRTV", nullptr, nullptr, nullptr}, 230, -1, -1, -1, 0, 0, 30, false},
    {&kSsREFallingSquaresRBVClass, {"ssREFallingSquaresRBV", nullptr, nullptr, nullptr}, 236, -1, -1, -1, 0, 0, 30, false},
    {&kSsREFallingSquaresLTDClass, {"ssREFallingSquaresLTD", nullptr, nullptr, nullptr}, 222, -1, -1, -1, 0, 0, 15, false},
    {&kSsREFallingSquaresRTDClass, {"ssREFallingSquaresRTD", nullptr, nullptr, nullptr}, 231, -1, -1, -1, 0, 0, 15, false},
    {&kSsREFallingSquaresRBDClass, {"ssREFallingSquaresRBD", nullptr, nullptr, nullptr}, 232, -1, -1, -1, 0, 0, 15, false},
    {&kSsREFallingSquaresLBDClass, {"ssREFallingSquaresLBD", nullptr, nullptr, nullptr}, 233, -1, -1, -1, 0, 0, 15, false},
    {&kSsRECorkLRClass, {"ssRECorkLR", nullptr, nullptr, nullptr}, 226, -1, -1, -1, 0, 0, 50, false},
    {&kSsRECorkRLClass, {"ssRECorkRL", nullptr, nullptr, nullptr}, 227, -1, -1, -1, 0, 0, 50, false},
    {&kSsRECorkTBClass, {"ssRECorkTB", nullptr, nullptr, nullptr}, 234, -1, -1, -1, 0, 0, 50, false},
    {&kSsRECorkBTClass, {"ssRECorkBT", nullptr, nullptr, nullptr}, 235, -1, -1, -1, 0, 0, 50, false},
    {&kSsStarClass, {"ssStarOut", nullptr, "ssStarIn", nullptr}, 154, 155, -1, -1, 1, 0, 15, true},
    {&kSsCStarClass, {"ssCStarOut", nullptr, "ssCStarIn", nullptr}, 156, 157, -1, -1, 1, 0, 15, true},
    {&kSsStarburstClass, {"ssStarburstOut", nullptr, "ssStarburstIn", nullptr}, 158, 159, -1, -1, 1, 0, 15, true},
    {&kSsSwirlClass, {"ssSwirlIn", nullptr, "ssSwirlOut", nullptr}, 160, 161, -1, -1, 1, 0, 30, true},
    {&kSsFlushClass, {"ssFlushOut", nullptr, "ssFlushIn", nullptr}, 162, 163, -1, -1, 1, 0, 30, true},
    {&kSsSpiralClass, {"ssSpiralOut", nullptr, "ssSpiralIn", nullptr}, 164, 165, -1, -1, 1, 0, 30, true},
    {&kSsSquaretClass, {"ssSquaretIn", nullptr, "ssSquaretOut", nullptr}, 166, 167, -1, -1, 1, 0, 30, true},
    {&kSsPlasmaClass, {"ssPlasma", nullptr, nullptr, nullptr}, 168, -1, -1, -1, 0, 0, 15, true},
    {&kSsCheckersClass, {"ssCheckers", nullptr, nullptr, nullptr}, 169, -1, -1, -1, 0, 0, 15, true},
    {&kSsChekdoorClass, {"ssChekdoor", nullptr, nullptr, nullptr}, 170, -1, -1, -1, 0, 0, 30, true},
    {&kSsPaperLRClass, {"ssPaperLR", nullptr, nullptr, nullptr}, 136, -1, -1, -1, 0, 0, 30, true},
    {&kSsPaperRLClass, {"ssPaperRL", nullptr, nullptr, nullptr}, 137, -1, -1, -1, 0, 0, 30, true},
    {&kSsPaperTBClass, {"ssPaperTB", nullptr, nullptr, nullptr}, 138, -1, -1, -1, 0, 0, 30, true},
    {&kSsPaperBTClass, {"ssPaperBT", nullptr, nullptr, nullptr}, 139, -1, -1, -1, 0, 0, 30, true},
    {&kSsBrushLRClass, {"ssBrushLR", nullptr, "ssBrushRL", nullptr}, 140, 141, -1, -1, 1, 0, 15, true},
    {&kSsBrushTBClass, {"ssBrushTB", nullptr, "ssBrushBT", nullptr}, 142, 143, -1, -1, 1, 0, 15, true},
    {&kSsSineTBClass, {"ssSineTB", nullptr, "ssSineBT", nullptr}, 144, 145, -1, -1, 1, 0, 5, true},
    {&kSsRandomTBClass, {"ssRandomTB", nullptr, "ssRandomBT", nullptr}, 146, 147, -1, -1, 1, 0, 15, true},
    {&kSsWavesClass, {"ssWavesBT", nullptr, "ssWavesTB", nullptr}, 148, 149, -1, -1, 1, 0, 50, true},
    {&kSsCWipeLTRBClass, {"ssCWipeLTRB", nullptr, "ssCWipeRBLT", nullptr}, 150, 151, -1, -1, 1, 0, 50, true},
    {&kSsCWipeRTLBClass, {"ssCWipeRTLB", nullptr, "ssCWipeLBRT", nullptr}, 152, 153, -1, -1, 1, 0, 50, true},
    {&kSsCircleOutClass, {"ssCircleOut", "ssCircleOut2", "ssCircleIn", "ssCircleIn2"}, 123, 124, 12, 13, 1, 1, 15, true},
    {&kSsCircleOutIntClass, {"ssCircleOutInt", nullptr, nullptr, nullptr}, 125, -1, -1, -1, 0, 0, 5, true},
    {&kSsRadarCWClass, {"ssRadarCW", "ssRadarCW2", "ssRadarCCW", "ssRadarCCW2"}, 126, 127, 14, 15, 1, 1, 30, true},
    {&kSsDRadarCWClass, {"ssDRadarCW", "ssDRadarCW2", "ssDRadarCCW", "ssDRadarCCW2"}, 128, 129, 16, 17, 1, 1, 30, true},
    {&kSsCircleBTClass, {"ssCircleBT", "ssCircleBT2", "ssCircleTB", "ssCircleTB2"}, 130, 131, 18, 19, 1, 1, 5, true},
    {&kSsCircleLRClass, {"ssCircleLR", "ssCircleLR2", "ssCircleRL", "ssCircleRL2"}, 20, 21, 22, 23, 1, 1, 5, true},
    {&kSsCircleLRFClass, {"ssCircleLRF", "ssCircleLRF2", "ssCircleRLF", "ssCircleRLF2"}, 237, 238, 239, 240, 1, 1, 5, true},
    {&kSsFanBCloseClass, {"ssFanBClose", "ssFanBClose2", "ssFanBOpen", "ssFanBOpen2"}, 132, 133, 24, 25, 1, 1, 1, true},
    {&kSsFanTCloseClass, {"ssFanTClose", "ssFanTClose2", "ssFanTOpen", "ssFanTOpen2"}, 134, 135, 26, 27, 1, 1, 1, true},
    {&kSsRectOutClass, {"ssRectOut", "ssRectOut2", "ssRectIn", "ssRectIn2"}, 116, 117, 28, 29, 1, 1, 5, true},
    {&kSsBlindsClass, {"ssBlinds", "ssBlinds2", nullptr, nullptr}, 118, -1, 30, -1, 0, 1, 5, true},
    {&kSsMBlindsTBClass, {"ssMBlindsTB", nullptr, "ssMBlindsBT", nullptr}, 204, 206, -1, -1, 1, 0, 15, true},
    {&kSsBillboardClass, {"ssBillboard", "ssBillboard2", nullptr, nullptr}, 119, -1, 31, -1, 0, 1, 5, true},
    {&kSsMovingBillBoardLRClass, {"ssMovingBillBoardLR", nullptr, "ssMovingBillBoardRL", nullptr}, 205, 207, -1, -1, 1, 0, 15, true},
    {&kSsDiamondClass, {"ssDiamond", "ssDiamond2", nullptr, nullptr}, 120, -1, 32, -1, 0, 1, 1, true},
    {&kSsCornerOutClass, {"ssCornerOut", nullptr, "ssCornerIn", nullptr}, 121, 122, -1, -1, 1, 0, 5, true},
    {&kSsWipeLRClass, {"ssWipeLR", "ssWipeLR2", "ssWipeRL", "ssWipeRL2"}, 100, 101, 35, 36, 1, 1, 1, true},
    {&kSsWipeTBClass, {"ssWipeTB", "ssWipeTB2", "ssWipeBT", "ssWipeBT2"}, 102, 103, 37, 38, 1, 1, 1, true},
    {&kSsWipeLTRBClass, {"ssWipeLTRB", "ssWipeLTRB2", "ssWipeRBLF", "ssWipeRBLF2"}, 104, 105, 39, 40, 1, 1, 15, true},
    {&kSsWipeLBRTClass, {"ssWipeLBRT", "ssWipeLBRT2", "ssWipeRTLB", "ssWipeRTLB2"}, 106, 107, 41, 42, 1, 1, 15, true},
    {&kSsDoubleWipeLRRLClass, {"ssDoubleWipeLRRL", "ssDoubleWipeLRRL2", "ssDoubleWipeRLLR", "ssDoubleWipeRLLR2"}, 108, 109, 43, 44, 1, 1, 5, true},
    {&kSsDoubleWipeTBBTClass, {"ssDoubleWipeTBBT", "ssDoubleWipeTBBT2", "ssDoubleWipeBTTB", "ssDoubleWipeBTTB2"}, 110, 111, 45, 46, 1, 1, 5, true},
    {&kSsWipeDIULLRClass, {"ssWipeDIULLR", "ssWipeDIULLR2", "ssWipeDOULLR", "ssWipeDOULLR2"}, 200, 201, 47, 48, 1, 1, 30, true},
    {&kSsWipeDILLURClass, {"ssWipeDILLUR", "ssWipeDILLUR2", "ssWipeDOLLUR", "ssWipeDOLLUR2"}, 202, 203, 49, 50, 1, 1, 30, true},
    {&kSsCloseHClass, {"ssCloseH", "ssCloseH2", "ssOpenH", "ssOpenH2"}, 112, 113, 51, 52, 1, 1, 5, true},
    {&kSsCloseVClass, {"ssCloseV", "ssCloseV2", "ssOpenV", "ssOpenV2"}, 114, 115, 53, 54, 1, 1, 5, true},
};

constexpr CatalogueFamily kFamilies[] = {
    {"ssFades", 5, 0, 5},
    {"ssPushes", 6, 5, 8},
    {"ssSlides", 7, 13, 18},
    {"ssDistortions", 8, 31, 4},
    {"ssRE", 9, 35, 27},
    {"ssShapes", 4, 62, 10},
    {"ssSpecWipes", 3, 72, 11},
    {"ssRadWipes", 2, 83, 9},
    {"ssRectWipes", 1, 92, 7},
    {"ssSimpleWipes", 0, 99, 10},
};

constexpr int kCatalogueRows = static_cast<int>(sizeof(kCatalogue) / sizeof(kCatalogue[0]));

// A class of a family not drawn yet: it registers under its names, and its
// Begin refuses, so a run asking for it falls back to the cross-fade.
const TransitionClass* PendingClassOf(int row);

template <int Row>
Transition* PendingCreate(std::int32_t, std::int32_t) {
    return new (std::nothrow) Transition{PendingClassOf(Row), 0};
}
void PendingDestroy(Transition* transition) { delete transition; }
std::int32_t PendingBegin(Transition* transition, std::int32_t mode, Frame*, Frame*, DisplayContext*,
                          TransitionRun*) {
    transition->mode = mode;
    return 1;
}
void PendingEnd(Transition*) {}
void PendingDescribe(Transition*, std::int32_t descriptor[kDescWords]) {
    for (int i = 0; i < kDescWords; ++i) descriptor[i] = 0;
}
void PendingDraw(Transition*, std::int32_t, std::int32_t, std::int32_t) {}
void PendingConfigure(Transition*, const std::int32_t*) {}
void PendingFinish(Transition*, std::int32_t) {}

template <int Row>
const char* PendingName(std::int32_t direction, std::int32_t variant) {
    const char* name = kCatalogue[Row].names[(direction & 1) * 2 + (variant == 2 ? 1 : 0)];
    return UtilGetText(name ? name : kCatalogue[Row].names[0]);
}

template <int Row>
constexpr TransitionClass PendingClass() {
    return TransitionClass{&PendingName<Row>, 0, &PendingCreate<Row>, &PendingDestroy, &PendingBegin,
                           &PendingEnd, &PendingDescribe, &PendingDraw, &PendingConfigure, nullptr,
                           &PendingFinish, nullptr};
}

// One table per row, since GetName knows its names only through its table.
template <int... Rows>
const TransitionClass* PendingTables(std::integer_sequence<int, Rows...>) {
    static const TransitionClass tables[] = {PendingClass<Rows>()...};
    return tables;
}

const TransitionClass* PendingClassOf(int row) {
    static const TransitionClass* pending = PendingTables(std::make_integer_sequence<int, kCatalogueRows>{});
    return &pending[row];
}

const TransitionClass* ClassOf(int row) { return kCatalogue[row].cls ? kCatalogue[row].cls : PendingClassOf(row); }

bool FamilyHasBasicEntries(const CatalogueFamily& family) {
    for (int i = family.first; i < family.first + family.count; ++i) {
        if (!kCatalogue[i].fullOnly) return true;
    }
    return false;
}

}  // namespace

bool TransCatalogueIsFull(std::uint64_t totalPhysical, std::int32_t screenWidth, std::int32_t screenHeight) {
    if (totalPhysical > 66060288u) return true;
    if (totalPhysical < 32505856u) return false;
    // Compared as the signed 32-bit product the gate was made for.
    const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(screenWidth) *
                                                   static_cast<std::uint32_t>(screenHeight) * 20u);
    return product <= 16777216;
}

void TransAddClass(const TransitionClass* cls, std::int32_t idA, std::int32_t idB, std::int32_t idC,
                   std::int32_t idD, std::int32_t hasDirections, std::int32_t hasVariant2, std::int32_t weight) {
    TransRegistryAdd(TransRegistry(), cls, hasDirections, hasVariant2, idA, idB, idC, idD, weight);
}

void TransBuildCatalogue() {
    MEMORYSTATUS status;
    GlobalMemoryStatus(&status);
    const bool full = TransCatalogueIsFull(status.dwTotalPhys, GetSystemMetrics(SM_CXSCREEN),
                                           GetSystemMetrics(SM_CYSCREEN));
    TransitionRegistry* registry = TransRegistry();
    TransRegistryInit(registry);
    for (const CatalogueFamily& family : kFamilies) {
        if (!full && !FamilyHasBasicEntries(family)) continue;
        TransRegistryAddFamily(registry, family.key, UtilGetText(family.name));
        for (int i = family.first; i < family.first + family.count; ++i) {
            const CatalogueClass& c = kCatalogue[i];
            if (!full && c.fullOnly) continue;
            TransAddClass(ClassOf(i), c.idA, c.idB, c.idC, c.idD, c.hasDirections, c.hasVariant2, c.weight);
        }
    }
    TransResetPriorities(registry);
}
