#include "transitions/catalogue/catalogue.h"

#include <cstdint>

#include "host/desktop/user.h"
#include "host/kernel/memory.h"
#include "platform/util.h"
#include "transitions/command/curtains.h"
#include "transitions/command/paper_roll.h"
#include "transitions/command/push.h"
#include "transitions/command/slide.h"
#include "transitions/command/slide_open.h"
#include "transitions/span/blend_fade.h"
#include "transitions/span/span_fades.h"
#include "transitions/span/span_masks.h"
#include "transitions/span/span_wipes_radial.h"
#include "transitions/span/span_wipes_rect.h"
#include "transitions/span/span_wipes_simple.h"
#include "transitions/span/span_wipes_sine.h"
#include "transitions/tile/tile_classes.h"

namespace {

// One class registration: the class, its four transition ids, whether it
// has directions and a second variant, its weight, and whether only the full
// catalogue carries it.
struct CatalogueClass {
    const TransitionClass* cls;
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
    {&kSsBlendClass, 171, -1, -1, -1, 0, 0, 50, false},
    {&kSsNoneClass, 1, -1, -1, -1, 0, 0, 1, false},
    {&kSsDissolveClass, 172, -1, 224, -1, 0, 1, 15, true},
    {&kSsSquaresClass, 173, -1, 10, -1, 0, 1, 30, true},
    {&kSsPuzzleClass, 174, -1, 11, -1, 0, 1, 30, true},
    {&kSsPushRLClass, 177, -1, -1, -1, 0, 0, 15, false},
    {&kSsPushLRClass, 178, -1, -1, -1, 0, 0, 15, false},
    {&kSsPushTBClass, 179, -1, -1, -1, 0, 0, 15, false},
    {&kSsPushBTClass, 180, -1, -1, -1, 0, 0, 15, false},
    {&kSsSPushRLClass, 307, -1, -1, -1, 0, 0, 15, false},
    {&kSsSPushLRClass, 308, -1, -1, -1, 0, 0, 15, false},
    {&kSsSPushTBClass, 309, -1, -1, -1, 0, 0, 15, false},
    {&kSsSPushBTClass, 310, -1, -1, -1, 0, 0, 15, false},
    {&kSsSlideRLClass, 181, -1, -1, -1, 0, 0, 5, false},
    {&kSsSlideLRClass, 182, -1, -1, -1, 0, 0, 5, false},
    {&kSsSlideTBClass, 183, -1, -1, -1, 0, 0, 5, false},
    {&kSsSlideBTClass, 184, -1, -1, -1, 0, 0, 5, false},
    {&kSsDSlideLRClass, 303, -1, -1, -1, 0, 0, 15, false},
    {&kSsDSlideRLClass, 304, -1, -1, -1, 0, 0, 15, false},
    {&kSsDSlideTBClass, 305, -1, -1, -1, 0, 0, 15, false},
    {&kSsDSlideBTClass, 306, -1, -1, -1, 0, 0, 15, false},
    {&kSsSlideLTClass, 185, -1, -1, -1, 0, 0, 15, false},
    {&kSsSlideRTClass, 186, -1, -1, -1, 0, 0, 15, false},
    {&kSsSlideLBClass, 187, -1, -1, -1, 0, 0, 15, false},
    {&kSsSlideRBClass, 188, -1, -1, -1, 0, 0, 15, false},
    {&kSsSlideCloseHClass, 189, -1, -1, -1, 0, 0, 30, false},
    {&kSsSlideCloseVClass, 190, -1, -1, -1, 0, 0, 30, false},
    {&kSsSlideCloseCornersClass, 191, -1, -1, -1, 0, 0, 30, false},
    {&kSsSlideOpenHClass, 192, -1, -1, -1, 0, 0, 30, false},
    {&kSsSlideOpenVClass, 193, -1, -1, -1, 0, 0, 30, false},
    {&kSsSlideOpenCornersClass, 194, -1, -1, -1, 0, 0, 30, false},
    {&kSsCurtainLRClass, 195, -1, -1, -1, 0, 0, 50, false},
    {&kSsCurtainRLClass, 196, -1, -1, -1, 0, 0, 50, false},
    {&kSsIntBarsSClass, 197, -1, -1, -1, 0, 0, 30, false},
    {&kSsIntBarsBClass, 198, -1, -1, -1, 0, 0, 30, false},
    {&kSsREFallingBarsClass, 208, -1, -1, -1, 0, 0, 50, false},
    {&kSsREFallingBarsReverseClass, 218, -1, -1, -1, 0, 0, 50, false},
    {&kSsREFallingSquaresClass, 219, -1, -1, -1, 0, 0, 15, false},
    {&kSsREExplodeClass, 209, -1, -1, -1, 0, 0, 30, false},
    {&kSsREExplode2Class, 220, -1, -1, -1, 0, 0, 50, false},
    {&kSsRETwirlClass, 211, -1, -1, -1, 0, 0, 50, false},
    {&kSsREImplodeClass, 210, -1, -1, -1, 0, 0, 15, false},
    {&kSsRERotateSourceOutClass, 212, -1, -1, -1, 0, 0, 15, false},
    {&kSsRERotateSourceInClass, 213, -1, -1, -1, 0, 0, 5, false},
    {&kSsRERotateDestInClass, 214, -1, -1, -1, 0, 0, 50, false},
    {&kSsREPerspeciveSourceClass, 216, -1, -1, -1, 0, 0, 5, false},
    {&kSsREPerspeciveDestClass, 225, -1, -1, -1, 0, 0, 5, false},
    {&kSsREFallingSquaresLTClass, 215, -1, -1, -1, 0, 0, 30, false},
    {&kSsREFallingSquaresRTClass, 221, -1, -1, -1, 0, 0, 30, false},
    {&kSsREFallingSquaresTopClass, 223, -1, -1, -1, 0, 0, 30, false},
    {&kSsREFallingSquaresLBClass, 228, -1, -1, -1, 0, 0, 30, false},
    {&kSsREFallingSquaresLTVClass, 229, -1, -1, -1, 0, 0, 30, false},
    {&kSsREFallingSquaresRTVClass, 230, -1, -1, -1, 0, 0, 30, false},
    {&kSsREFallingSquaresRBVClass, 236, -1, -1, -1, 0, 0, 30, false},
    {&kSsREFallingSquaresLTDClass, 222, -1, -1, -1, 0, 0, 15, false},
    {&kSsREFallingSquaresRTDClass, 231, -1, -1, -1, 0, 0, 15, false},
    {&kSsREFallingSquaresRBDClass, 232, -1, -1, -1, 0, 0, 15, false},
    {&kSsREFallingSquaresLBDClass, 233, -1, -1, -1, 0, 0, 15, false},
    {&kSsRECorkLRClass, 226, -1, -1, -1, 0, 0, 50, false},
    {&kSsRECorkRLClass, 227, -1, -1, -1, 0, 0, 50, false},
    {&kSsRECorkTBClass, 234, -1, -1, -1, 0, 0, 50, false},
    {&kSsRECorkBTClass, 235, -1, -1, -1, 0, 0, 50, false},
    {&kSsStarClass, 154, 155, -1, -1, 1, 0, 15, true},
    {&kSsCStarClass, 156, 157, -1, -1, 1, 0, 15, true},
    {&kSsStarburstClass, 158, 159, -1, -1, 1, 0, 15, true},
    {&kSsSwirlClass, 160, 161, -1, -1, 1, 0, 30, true},
    {&kSsFlushClass, 162, 163, -1, -1, 1, 0, 30, true},
    {&kSsSpiralClass, 164, 165, -1, -1, 1, 0, 30, true},
    {&kSsSquaretClass, 166, 167, -1, -1, 1, 0, 30, true},
    {&kSsPlasmaClass, 168, -1, -1, -1, 0, 0, 15, true},
    {&kSsCheckersClass, 169, -1, -1, -1, 0, 0, 15, true},
    {&kSsChekdoorClass, 170, -1, -1, -1, 0, 0, 30, true},
    {&kSsPaperLRClass, 136, -1, -1, -1, 0, 0, 30, true},
    {&kSsPaperRLClass, 137, -1, -1, -1, 0, 0, 30, true},
    {&kSsPaperTBClass, 138, -1, -1, -1, 0, 0, 30, true},
    {&kSsPaperBTClass, 139, -1, -1, -1, 0, 0, 30, true},
    {&kSsBrushLRClass, 140, 141, -1, -1, 1, 0, 15, true},
    {&kSsBrushTBClass, 142, 143, -1, -1, 1, 0, 15, true},
    {&kSsSineTBClass, 144, 145, -1, -1, 1, 0, 5, true},
    {&kSsRandomTBClass, 146, 147, -1, -1, 1, 0, 15, true},
    {&kSsWavesClass, 148, 149, -1, -1, 1, 0, 50, true},
    {&kSsCWipeLTRBClass, 150, 151, -1, -1, 1, 0, 50, true},
    {&kSsCWipeRTLBClass, 152, 153, -1, -1, 1, 0, 50, true},
    {&kSsCircleOutClass, 123, 124, 12, 13, 1, 1, 15, true},
    {&kSsCircleOutIntClass, 125, -1, -1, -1, 0, 0, 5, true},
    {&kSsRadarCWClass, 126, 127, 14, 15, 1, 1, 30, true},
    {&kSsDRadarCWClass, 128, 129, 16, 17, 1, 1, 30, true},
    {&kSsCircleBTClass, 130, 131, 18, 19, 1, 1, 5, true},
    {&kSsCircleLRClass, 20, 21, 22, 23, 1, 1, 5, true},
    {&kSsCircleLRFClass, 237, 238, 239, 240, 1, 1, 5, true},
    {&kSsFanBCloseClass, 132, 133, 24, 25, 1, 1, 1, true},
    {&kSsFanTCloseClass, 134, 135, 26, 27, 1, 1, 1, true},
    {&kSsRectOutClass, 116, 117, 28, 29, 1, 1, 5, true},
    {&kSsBlindsClass, 118, -1, 30, -1, 0, 1, 5, true},
    {&kSsMBlindsTBClass, 204, 206, -1, -1, 1, 0, 15, true},
    {&kSsBillboardClass, 119, -1, 31, -1, 0, 1, 5, true},
    {&kSsMovingBillBoardLRClass, 205, 207, -1, -1, 1, 0, 15, true},
    {&kSsDiamondClass, 120, -1, 32, -1, 0, 1, 1, true},
    {&kSsCornerOutClass, 121, 122, -1, -1, 1, 0, 5, true},
    {&kSsWipeLRClass, 100, 101, 35, 36, 1, 1, 1, true},
    {&kSsWipeTBClass, 102, 103, 37, 38, 1, 1, 1, true},
    {&kSsWipeLTRBClass, 104, 105, 39, 40, 1, 1, 15, true},
    {&kSsWipeLBRTClass, 106, 107, 41, 42, 1, 1, 15, true},
    {&kSsDoubleWipeLRRLClass, 108, 109, 43, 44, 1, 1, 5, true},
    {&kSsDoubleWipeTBBTClass, 110, 111, 45, 46, 1, 1, 5, true},
    {&kSsWipeDIULLRClass, 200, 201, 47, 48, 1, 1, 30, true},
    {&kSsWipeDILLURClass, 202, 203, 49, 50, 1, 1, 30, true},
    {&kSsCloseHClass, 112, 113, 51, 52, 1, 1, 5, true},
    {&kSsCloseVClass, 114, 115, 53, 54, 1, 1, 5, true},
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
            TransAddClass(c.cls, c.idA, c.idB, c.idC, c.idD, c.hasDirections, c.hasVariant2, c.weight);
        }
    }
    TransResetPriorities(registry);
}
