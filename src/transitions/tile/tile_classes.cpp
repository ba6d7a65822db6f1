#include "transitions/tile/tile_classes.h"

#include <algorithm>

#include "platform/util.h"
#include "transitions/base/ease.h"
#include "transitions/tile/tile_engine.h"

namespace {

// Pieces of the scripts.

// About 70 cells of at least 24 x 18 pixels; no display factor.
void Cells(TileTransition& t, std::int32_t source) { TileGridCells(t.scene, 70, source, 24, 18, 0); }

// A straight motion that covers the picture height in 750 ms.
void Line(TileTransition& t, std::int32_t speed, std::int32_t acceleration) {
    TileMoveLine(t.scene, speed, acceleration, t.scene.height, 750);
}

void EndAtLastArrival(TileTransition& t) { t.descriptor[DescSteps] = TileEndTime(t.scene); }
void EndWhenAllDone(TileTransition& t) { t.descriptor[DescSteps] = TileEndTimeAll(t.scene); }

std::vector<std::int32_t> CubicEase(std::int32_t n) {
    std::int32_t* table = EaseBuild(n, &EaseCubic);
    std::vector<std::int32_t> ease;
    if (table) ease.assign(table, table + n + 1);
    EaseFree(table);
    return ease;
}

// Full-width bars of max(10, client height / 35) rows, made from the bottom
// up (the lowest takes the rows left over), starting 50 ms apart.
void Bars(TileTransition& t, std::int32_t source) {
    const std::int32_t W = t.scene.width, H = t.scene.height;
    const std::int32_t b = std::max(10, t.display->clientHeight / 35);
    const std::int32_t n = (H + b - 1) / b;
    for (std::int32_t i = 0; i < n; ++i) {
        Tile tile = TileNew(source, 0, b * (n - 1 - i), W, i == 0 ? H - b * (n - 1) : b);
        tile.startTime = 50 * i;
        TileAdd(t.scene, tile);
    }
}

// New cells flying in from outside a corner.
void FromCorner(TileTransition& t, TileCorner corner) {
    Cells(t, 1);
    TileStartOffCorner(t.scene, corner);
    Line(t, 50, 40);
}

// Growing in until 100 ms after the last arrival.
void GrowUntilAfterArrivals(TileTransition& t) {
    TileSizeGrowIn(t.scene, TileEndTime(t.scene) + 100);
    EndAtLastArrival(t);
}

void Cork(TileTransition& t, bool vertical, std::int32_t sign) {
    TileMoveCork(t.scene, vertical, sign);
    TileSizeDepthIn(t.scene);
    EndWhenAllDone(t);
}

// The scene scripts.

void FallingBars(TileTransition& t) {
    Bars(t, 1);
    for (Tile& tile : t.scene.tiles) tile.startY = -tile.h;
    Line(t, 0, 10);
    TileSizeFixed(t.scene);
    EndAtLastArrival(t);
}

void FallingBarsReverse(TileTransition& t) {
    Bars(t, 0);
    for (Tile& tile : t.scene.tiles) tile.endY = t.scene.height;
    Line(t, 0, 10);
    TileSizeFixed(t.scene);
    EndWhenAllDone(t);
}

void FallingSquares(TileTransition& t) {
    Cells(t, 1);
    TileStartAbove(t.scene);
    Line(t, 0, 10);
    TileStartByRowsFromBottom(t.scene, 500);
    TileSizeGrowFrom(t.scene, 0, 0, 0.2, TileGrowBegin::AtStart);
    EndAtLastArrival(t);
    t.ease = CubicEase(t.descriptor[DescSteps]);
}

// Old cells flying out from the centre and shrinking: all at once, or from
// the centre outwards with a spread of their angles.
void Exploding(TileTransition& t, bool byDistance) {
    Cells(t, 0);
    if (byDistance) {
        TileStartByDistance(t.scene, 15);
    } else {
        TileStartAll(t.scene, 15);
    }
    TileMoveAway(t.scene, 0, 10, byDistance ? 10 : 0);
    TileSizeShrinkBy(t.scene, 1000);
    EndWhenAllDone(t);
}

void Explode(TileTransition& t) { Exploding(t, false); }
void Explode2(TileTransition& t) { Exploding(t, true); }

void Twirl(TileTransition& t) {
    Cells(t, 0);
    TileMoveTwirl(t.scene);
    TileStartByCloseness(t.scene, 3);
    TileSizeShrinkBy(t.scene, 1000);
    EndWhenAllDone(t);
}

void Implode(TileTransition& t) {
    Cells(t, 0);
    TileStartAll(t.scene, 10);
    TileMoveToCentre(t.scene, 0, 10);
    TileSizeShrinkBy(t.scene, 750);
    EndWhenAllDone(t);
}

void RotateSourceOut(TileTransition& t) {
    const std::int32_t end = t.scene.width >= 640 ? t.scene.width * 3 / 2 : 1000;
    Cells(t, 0);
    TileMoveSpiral(t.scene, 0);
    TileStartByCloseness(t.scene, 5);
    TileSizeShrinkBy(t.scene, end);
    EndWhenAllDone(t);
}

void RotateSourceIn(TileTransition& t) {
    const std::int32_t end = t.scene.width * 3 / 2;
    Cells(t, 0);
    TileMoveSpiralIn(t.scene);
    TileStartByDistance(t.scene, 5);
    TileSizeShrinkBy(t.scene, end);
    EndWhenAllDone(t);
}

void RotateDestIn(TileTransition& t) {
    const std::int32_t end = std::max(1, t.scene.width * 3 / 2);
    Cells(t, 1);
    TileStartAll(t.scene, 0);
    TileMoveSpiral(t.scene, end);
    TileSizeFixed(t.scene);
    t.ease = TileMakeSquareTable(end);
    EndAtLastArrival(t);
}

void PerspectiveSource(TileTransition& t) {
    Cells(t, 0);
    TileStartRandom(t.scene, 10);
    TileMoveZoomOut(t.scene);
    TileSizeDepth(t.scene);
    EndWhenAllDone(t);
}

void PerspectiveDest(TileTransition& t) {
    Cells(t, 1);
    TileStartRandom(t.scene, 10);
    TileMoveZoomIn(t.scene);
    TileSizeDepthIn(t.scene);
    EndAtLastArrival(t);
}

void SquaresInReverse(TileTransition& t, TileCorner corner) {
    FromCorner(t, corner);
    TileStartReverse(t.scene, 50);
    TileSizeGrowIn(t.scene, static_cast<std::int32_t>(t.scene.tiles.size()) * 50 + 1500);
    EndAtLastArrival(t);
}

void FallingSquaresLT(TileTransition& t) { SquaresInReverse(t, TileCorner::TopLeft); }
void FallingSquaresRT(TileTransition& t) { SquaresInReverse(t, TileCorner::TopRight); }

void FallingSquaresTop(TileTransition& t) {
    Cells(t, 1);
    TileStartAboveMirrored(t.scene);
    Line(t, 50, 40);
    TileStartRandom(t.scene, 70);
    TileSizeGrowFrom(t.scene, 0, 0, 0.04, TileGrowBegin::AtHalfStart);
    EndAtLastArrival(t);
}

void SquaresByColumns(TileTransition& t, TileCorner corner, bool fromRight) {
    FromCorner(t, corner);
    if (fromRight) {
        TileStartByColumnsFromRight(t.scene, 50);
    } else {
        TileStartByColumns(t.scene, 50);
    }
    GrowUntilAfterArrivals(t);
}

void FallingSquaresLB(TileTransition& t) { SquaresByColumns(t, TileCorner::BottomLeft, true); }
void FallingSquaresLTV(TileTransition& t) { SquaresByColumns(t, TileCorner::TopLeft, true); }
void FallingSquaresRTV(TileTransition& t) { SquaresByColumns(t, TileCorner::TopRight, false); }
void FallingSquaresRBV(TileTransition& t) { SquaresByColumns(t, TileCorner::BottomRight, false); }

void FallingSquaresLTD(TileTransition& t) {
    FromCorner(t, TileCorner::TopLeft);
    TileStartDiagonal(t.scene, TileDiagonal::FromBottomRight);
    TileSizeGrowIn(t.scene, 1500);
    EndAtLastArrival(t);
}

void SquaresDiagonal(TileTransition& t, TileCorner corner, TileDiagonal order) {
    FromCorner(t, corner);
    TileStartDiagonal(t.scene, order);
    GrowUntilAfterArrivals(t);
}

void FallingSquaresRTD(TileTransition& t) { SquaresDiagonal(t, TileCorner::TopRight, TileDiagonal::FromBottomLeft); }
void FallingSquaresRBD(TileTransition& t) { SquaresDiagonal(t, TileCorner::BottomRight, TileDiagonal::FromTopLeft); }
void FallingSquaresLBD(TileTransition& t) { SquaresDiagonal(t, TileCorner::BottomLeft, TileDiagonal::FromTopRight); }

void CorkLR(TileTransition& t) {
    Cells(t, 0);
    TileStartByColumnsRight(t.scene, 3, 10);
    Cork(t, false, 1);
}

void CorkRL(TileTransition& t) {
    Cells(t, 0);
    TileStartByColumnsLeft(t.scene, 3, 10);
    Cork(t, false, -1);
}

void CorkTB(TileTransition& t) {
    Cells(t, 0);
    TileStartByRowsFromBottom(t.scene, 10);
    Cork(t, true, 1);
}

void CorkBT(TileTransition& t) {
    Cells(t, 0);
    TileStartByRowsFromBottom(t.scene, 10);
    Cork(t, true, -1);
}

// The new picture slides in from the left, 100 pixels behind the old one
// leaving to the right, on an S-shaped easing of the positions.
void SlideRight(TileTransition& t) {
    const std::int32_t W = t.scene.width, H = t.scene.height;
    t.descriptor[DescSteps] = W + 50;
    TileGridBars(t.scene, W, H, 1, false, false, 1, 1);
    TileGridBars(t.scene, W, H, 0, false, false, 1, 1);
    if (t.scene.tiles.size() != 2) return;
    t.scene.tiles[0].startX = -W - 100;
    t.scene.tiles[1].endX = W;
    TileMoveLine(t.scene, 0, 10, W, W);
    TileStartAll(t.scene, 0);
    TileSizeFixed(t.scene);
    EndAtLastArrival(t);
    t.ease = CubicEase(t.descriptor[DescSteps]);
}

std::int32_t SlideRightMapPosition(Transition* transition, std::int32_t position) {
    const std::vector<std::int32_t>& ease = static_cast<TileTransition*>(transition)->ease;
    if (ease.empty()) return position;
    return ease[std::clamp<std::size_t>(static_cast<std::size_t>(std::max(0, position)), 0, ease.size() - 1)];
}

const char* SlideRightName(std::int32_t, std::int32_t) { return "Rectangle slide right"; }

template <const char* Name>
const char* NameOf(std::int32_t, std::int32_t) {
    return UtilGetText(Name);
}

template <const CommandClass* Self>
Transition* CreateOf(std::int32_t direction, std::int32_t variant) {
    return TileCreate(Self, direction, variant);
}

template <TileScript Script>
std::int32_t BuildOf(Transition* transition) {
    return TileBuild(transition, Script);
}

template <const CommandClass* Self, TileScript Script>
constexpr CommandClass TileClassTable(const char* (*name)(std::int32_t, std::int32_t),
                                      std::int32_t (*map)(Transition*, std::int32_t) = nullptr) {
    return CommandClass{{name, 1, &CreateOf<Self>, &TileDestroy, &TileBegin, &TileEnd, &TileDescribe,
                         &TransCmdDrawSlot, &TileConfigure, map, &TileFinish, &TileReset},
                        &TileCommandsAt,
                        nullptr,
                        &BuildOf<Script>,
                        &TileRelease};
}

constexpr char kFallingBars[] = "ssREFallingBars";
constexpr char kFallingBarsReverse[] = "ssREFallingBarsReverse";
constexpr char kFallingSquares[] = "ssREFallingSquares";
constexpr char kExplode[] = "ssREExplode";
constexpr char kExplode2[] = "ssREExplode2";
constexpr char kTwirl[] = "ssRETwirl";
constexpr char kImplode[] = "ssREImplode";
constexpr char kRotateSourceOut[] = "ssRERotateSourceOut";
constexpr char kRotateSourceIn[] = "ssRERotateSourceIn";
constexpr char kRotateDestIn[] = "ssRERotateDestIn";
constexpr char kPerspectiveSource[] = "ssREPerspeciveSource";
constexpr char kPerspectiveDest[] = "ssREPerspeciveDest";
constexpr char kFallingSquaresLT[] = "ssREFallingSquaresLT";
constexpr char kFallingSquaresRT[] = "ssREFallingSquaresRT";
constexpr char kFallingSquaresTop[] = "ssREFallingSquaresTop";
constexpr char kFallingSquaresLB[] = "ssREFallingSquaresLB";
constexpr char kFallingSquaresLTV[] = "ssREFallingSquaresLTV";
constexpr char kFallingSquaresRTV[] = "ssREFallingSquaresRTV";
constexpr char kFallingSquaresRBV[] = "ssREFallingSquaresRBV";
constexpr char kFallingSquaresLTD[] = "ssREFallingSquaresLTD";
constexpr char kFallingSquaresRTD[] = "ssREFallingSquaresRTD";
constexpr char kFallingSquaresRBD[] = "ssREFallingSquaresRBD";
constexpr char kFallingSquaresLBD[] = "ssREFallingSquaresLBD";
constexpr char kCorkLR[] = "ssRECorkLR";
constexpr char kCorkRL[] = "ssRECorkRL";
constexpr char kCorkTB[] = "ssRECorkTB";
constexpr char kCorkBT[] = "ssRECorkBT";

}  // namespace

// clang-format off
const CommandClass kSsREFallingBarsClass = TileClassTable<&kSsREFallingBarsClass, &FallingBars>(&NameOf<kFallingBars>);
const CommandClass kSsREFallingBarsReverseClass = TileClassTable<&kSsREFallingBarsReverseClass, &FallingBarsReverse>(&NameOf<kFallingBarsReverse>);
const CommandClass kSsREFallingSquaresClass = TileClassTable<&kSsREFallingSquaresClass, &FallingSquares>(&NameOf<kFallingSquares>);
const CommandClass kSsREExplodeClass = TileClassTable<&kSsREExplodeClass, &Explode>(&NameOf<kExplode>);
const CommandClass kSsREExplode2Class = TileClassTable<&kSsREExplode2Class, &Explode2>(&NameOf<kExplode2>);
const CommandClass kSsRETwirlClass = TileClassTable<&kSsRETwirlClass, &Twirl>(&NameOf<kTwirl>);
const CommandClass kSsREImplodeClass = TileClassTable<&kSsREImplodeClass, &Implode>(&NameOf<kImplode>);
const CommandClass kSsRERotateSourceOutClass = TileClassTable<&kSsRERotateSourceOutClass, &RotateSourceOut>(&NameOf<kRotateSourceOut>);
const CommandClass kSsRERotateSourceInClass = TileClassTable<&kSsRERotateSourceInClass, &RotateSourceIn>(&NameOf<kRotateSourceIn>);
const CommandClass kSsRERotateDestInClass = TileClassTable<&kSsRERotateDestInClass, &RotateDestIn>(&NameOf<kRotateDestIn>);
const CommandClass kSsREPerspeciveSourceClass = TileClassTable<&kSsREPerspeciveSourceClass, &PerspectiveSource>(&NameOf<kPerspectiveSource>);
const CommandClass kSsREPerspeciveDestClass = TileClassTable<&kSsREPerspeciveDestClass, &PerspectiveDest>(&NameOf<kPerspectiveDest>);
const CommandClass kSsREFallingSquaresLTClass = TileClassTable<&kSsREFallingSquaresLTClass, &FallingSquaresLT>(&NameOf<kFallingSquaresLT>);
const CommandClass kSsREFallingSquaresRTClass = TileClassTable<&kSsREFallingSquaresRTClass, &FallingSquaresRT>(&NameOf<kFallingSquaresRT>);
const CommandClass kSsREFallingSquaresTopClass = TileClassTable<&kSsREFallingSquaresTopClass, &FallingSquaresTop>(&NameOf<kFallingSquaresTop>);
const CommandClass kSsREFallingSquaresLBClass = TileClassTable<&kSsREFallingSquaresLBClass, &FallingSquaresLB>(&NameOf<kFallingSquaresLB>);
const CommandClass kSsREFallingSquaresLTVClass = TileClassTable<&kSsREFallingSquaresLTVClass, &FallingSquaresLTV>(&NameOf<kFallingSquaresLTV>);
const CommandClass kSsREFallingSquaresRTVClass = TileClassTable<&kSsREFallingSquaresRTVClass, &FallingSquaresRTV>(&NameOf<kFallingSquaresRTV>);
const CommandClass kSsREFallingSquaresRBVClass = TileClassTable<&kSsREFallingSquaresRBVClass, &FallingSquaresRBV>(&NameOf<kFallingSquaresRBV>);
const CommandClass kSsREFallingSquaresLTDClass = TileClassTable<&kSsREFallingSquaresLTDClass, &FallingSquaresLTD>(&NameOf<kFallingSquaresLTD>);
const CommandClass kSsREFallingSquaresRTDClass = TileClassTable<&kSsREFallingSquaresRTDClass, &FallingSquaresRTD>(&NameOf<kFallingSquaresRTD>);
const CommandClass kSsREFallingSquaresRBDClass = TileClassTable<&kSsREFallingSquaresRBDClass, &FallingSquaresRBD>(&NameOf<kFallingSquaresRBD>);
const CommandClass kSsREFallingSquaresLBDClass = TileClassTable<&kSsREFallingSquaresLBDClass, &FallingSquaresLBD>(&NameOf<kFallingSquaresLBD>);
const CommandClass kSsRECorkLRClass = TileClassTable<&kSsRECorkLRClass, &CorkLR>(&NameOf<kCorkLR>);
const CommandClass kSsRECorkRLClass = TileClassTable<&kSsRECorkRLClass, &CorkRL>(&NameOf<kCorkRL>);
const CommandClass kSsRECorkTBClass = TileClassTable<&kSsRECorkTBClass, &CorkTB>(&NameOf<kCorkTB>);
const CommandClass kSsRECorkBTClass = TileClassTable<&kSsRECorkBTClass, &CorkBT>(&NameOf<kCorkBT>);
const CommandClass kRectangleSlideRightClass = TileClassTable<&kRectangleSlideRightClass, &SlideRight>(&SlideRightName, &SlideRightMapPosition);
// clang-format on
