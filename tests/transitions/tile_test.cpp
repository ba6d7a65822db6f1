// The tile transitions stepped on small windows of the headless display as
// the animator steps them: after every Draw the window shows the picture the
// painter's rule gives for the position the previous Draw prepared (the
// picture behind the tiles, then every tile's piece in tile order, later
// tiles on top); the first step shows the old picture, the final one exactly
// the new picture; a step writes only pixels that change; a repaint shows
// the prepared step whole. Also the scene each script builds, and timed runs
// through the catalogue with repaints from another thread.
#include <functional>
#include <optional>
#include <string>

#include "host/ddraw/ddraw.h"
#include "host/kernel/time.h"
#include "transitions/base/engine.h"
#include "transitions/base/run.h"
#include "transitions/catalogue/catalogue.h"
#include "transitions/cmd_fixture.h"
#include "transitions/tile/tile_classes.h"
#include "transitions/tile/tile_engine.h"

namespace {

using cmdtest::CmdDisplayTest;

struct TileCase {
    const CommandClass* cls;
    const char* name;
    std::int32_t id;  // -1: not registered
};

const TileCase kTileCases[] = {
    {&kSsREFallingBarsClass, "ssREFallingBars", 208},
    {&kSsREFallingBarsReverseClass, "ssREFallingBarsReverse", 218},
    {&kSsREFallingSquaresClass, "ssREFallingSquares", 219},
    {&kSsREExplodeClass, "ssREExplode", 209},
    {&kSsREExplode2Class, "ssREExplode2", 220},
    {&kSsRETwirlClass, "ssRETwirl", 211},
    {&kSsREImplodeClass, "ssREImplode", 210},
    {&kSsRERotateSourceOutClass, "ssRERotateSourceOut", 212},
    {&kSsRERotateSourceInClass, "ssRERotateSourceIn", 213},
    {&kSsRERotateDestInClass, "ssRERotateDestIn", 214},
    {&kSsREPerspeciveSourceClass, "ssREPerspeciveSource", 216},
    {&kSsREPerspeciveDestClass, "ssREPerspeciveDest", 225},
    {&kSsREFallingSquaresLTClass, "ssREFallingSquaresLT", 215},
    {&kSsREFallingSquaresRTClass, "ssREFallingSquaresRT", 221},
    {&kSsREFallingSquaresTopClass, "ssREFallingSquaresTop", 223},
    {&kSsREFallingSquaresLBClass, "ssREFallingSquaresLB", 228},
    {&kSsREFallingSquaresLTVClass, "ssREFallingSquaresLTV", 229},
    {&kSsREFallingSquaresRTVClass, "ssREFallingSquaresRTV", 230},
    {&kSsREFallingSquaresRBVClass, "ssREFallingSquaresRBV", 236},
    {&kSsREFallingSquaresLTDClass, "ssREFallingSquaresLTD", 222},
    {&kSsREFallingSquaresRTDClass, "ssREFallingSquaresRTD", 231},
    {&kSsREFallingSquaresRBDClass, "ssREFallingSquaresRBD", 232},
    {&kSsREFallingSquaresLBDClass, "ssREFallingSquaresLBD", 233},
    {&kSsRECorkLRClass, "ssRECorkLR", 226},
    {&kSsRECorkRLClass, "ssRECorkRL", 227},
    {&kSsRECorkTBClass, "ssRECorkTB", 234},
    {&kSsRECorkBTClass, "ssRECorkBT", 235},
    {&kRectangleSlideRightClass, "Rectangle slide right", -1},
};

struct Size {
    std::int32_t clientW, clientH, pictureW, pictureH;
};

TileTransition* Tiles(Transition* t) { return static_cast<TileTransition*>(t); }

class TileSteps : public CmdDisplayTest {
protected:
    std::vector<std::uint32_t> Placed(const Frame* f) const {
        const std::int32_t cw = std::max(Width(), f->width), ch = std::max(Height(), f->height);
        return Model([&](std::int32_t x, std::int32_t y) {
            return At(f, x, y, (cw - f->width) >> 1, (ch - f->height) >> 1);
        });
    }

    // The painter's rule at a scene time: the picture behind the tiles (the
    // other one, or black when tiles of both exist), then each tile's piece.
    std::vector<std::uint32_t> Painted(const TileTransition* t, std::int32_t time) const {
        TileScene scene = t->scene;
        const std::int32_t W = scene.width, H = scene.height;
        // Each picture pixel's source, painted tile after tile.
        const Frame* behind = scene.showsOld && scene.showsNew ? nullptr : scene.showsNew ? from_ : to_;
        std::vector<Source> painted(std::size_t(W) * std::size_t(H));
        for (std::int32_t y = 0; behind && y < H; ++y)
            for (std::int32_t x = 0; x < W; ++x)
                painted[std::size_t(y) * std::size_t(W) + std::size_t(x)] = Source{behind, x, y};
        TilePiece p;
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(scene.tiles.size()); ++i) {
            if (!TilePieceAt(scene, i, time, &p)) continue;
            const Tile& tile = scene.tiles[i];
            for (std::int32_t y = p.y; y < p.y + p.h; ++y)
                for (std::int32_t x = p.x; x < p.x + p.w; ++x)
                    painted[std::size_t(y) * std::size_t(W) + std::size_t(x)] =
                        Source{tile.source ? to_ : from_, tile.x + p.sx + x - p.x, tile.y + p.sy + y - p.y};
        }
        return Model([&](std::int32_t x, std::int32_t y) {
            const std::int32_t px = x - t->offsetX, py = y - t->offsetY;
            if (px < 0 || py < 0 || px >= W || py >= H) return Source{};
            return painted[std::size_t(py) * std::size_t(W) + std::size_t(px)];
        });
    }

    // Pixels a step's commands write whose value the step does not change.
    std::int32_t Unchanged(const TileFrame& step, const std::vector<std::uint32_t>& before,
                           const std::vector<std::uint32_t>& after) const {
        std::int32_t count = 0;
        for (const DrawCommand& c : step.commands)
            for (LONG y = std::max<LONG>(0, c.target.top + placeY_);
                 y < std::min<LONG>(Height(), c.target.bottom + placeY_); ++y)
                for (LONG x = std::max<LONG>(0, c.target.left + placeX_);
                     x < std::min<LONG>(Width(), c.target.right + placeX_); ++x) {
                    const std::size_t i = std::size_t(y) * std::size_t(Width()) + std::size_t(x);
                    if (before[i] == after[i]) ++count;
                }
        return count;
    }

    // Steps the class as the animator does, checking every step; "" when all match.
    std::string StepThrough(const TileCase& c, const Size& size, std::int32_t duration, bool checkMinimal) {
        from_ = NewFrame(size.pictureW, size.pictureH, 1);
        to_ = NewFrame(size.pictureW, size.pictureH, 2);
        // The old picture as the viewer shows it, centred (a picture larger
        // than the window cut on both sides); the steps draw it there too.
        EngShowFrame(from_, &context_, 1, 1);
        std::string failure = CheckWindow(Placed(from_));
        if (!failure.empty()) return "the old picture is not shown: " + failure;
        Transition* transition = c.cls->Create(0, 1);
        TileTransition* t = Tiles(transition);
        const std::int32_t before[kRunParams] = {0, 0, 0, duration};
        c.cls->Configure(transition, before);
        if (c.cls->Begin(transition, 0, from_, to_, &context_, nullptr) != 0) failure = "Begin failed";
        const std::vector<std::uint32_t> initial = Placed(from_);
        std::int32_t d[kDescWords];
        c.cls->Describe(transition, d);
        if (failure.empty() && (d[DescDuration] != 2000 || d[DescPassMode] != 1 || d[DescClassWord4] != 1 ||
                                d[DescTwoPass] != 0 || d[DescSteps] < 1 || d[DescSteps] > 15000))
            failure = "descriptor";
        const std::int32_t after[kRunParams] = {1, 0, 0, duration};
        c.cls->Configure(transition, after);
        std::int64_t rate = ops_->GetRefreshRate(&context_, key_);
        if (rate <= 0) rate = 75;
        const std::int64_t span = rate * duration;
        const std::int32_t last = d[DescSteps];
        if (checkMinimal && failure.empty()) {
            std::vector<std::uint32_t> previous = Placed(from_);
            for (std::size_t k = 0; k < t->steps.size() && failure.empty(); ++k) {
                std::vector<std::uint32_t> next = Painted(t, t->steps[k].position);
                if (const std::int32_t n = Unchanged(t->steps[k], previous, next))
                    failure = "step " + std::to_string(k) + " rewrites " + std::to_string(n) + " unchanged pixels";
                previous.swap(next);
            }
        }
        std::int32_t current = 0;
        std::optional<std::int32_t> prepared;
        for (std::int64_t count = 0; failure.empty(); ++count) {
            const bool final = current >= last;
            const std::int64_t permille = std::min<std::int64_t>(1000, count * 1000000 / span);
            current = std::max<std::int32_t>(std::int32_t(permille * last / 1000), current);
            const std::int32_t drawn = c.cls->MapPosition ? c.cls->MapPosition(transition, current) : current;
            c.cls->Draw(transition, drawn, final, 1);
            if (final) break;
            const std::string screen = CheckWindow(prepared ? Painted(t, *prepared) : initial);
            if (!screen.empty())
                failure = "after draw " + std::to_string(count) + " (position " +
                          std::to_string(prepared ? *prepared : -1) + "): " + screen;
            prepared = drawn;
            if (count == span / 3000 && failure.empty()) {
                c.cls->Finish(transition, current);
                const std::string repaint = CheckWindow(Painted(t, drawn));
                if (!repaint.empty()) failure = "Finish at " + std::to_string(drawn) + ": " + repaint;
            }
        }
        if (failure.empty()) {
            const std::string end = CheckWindow(Placed(to_));
            if (!end.empty()) failure = "final: " + end;
        }
        if (failure.empty() && t->nextStep != t->steps.size()) failure = "stored steps left over";
        c.cls->End(transition);
        c.cls->Destroy(transition);
        return failure;
    }

    Frame* from_ = nullptr;
    Frame* to_ = nullptr;
};

TEST_F(TileSteps, EveryClassMatchesThePaintedTilesAtEveryStep) {
    // 5 x 5 cells of 24 x 18, odd margins.
    Open(cmdtest::Layouts()[0], RECT{37, 23, 37 + 127, 23 + 97});
    for (const TileCase& c : kTileCases)
        EXPECT_EQ(StepThrough(c, Size{127, 97, 120, 90}, 400, true), "") << c.name;
}

// Equal sizes; a tiny picture; a single pixel; a picture larger than the
// client; odd sizes with odd margins; a tiny window. 310 ms at 60 Hz ends
// between two stored steps, so the last step is computed live.
TEST_F(TileSteps, OddAndTinySizes) {
    const Size sizes[] = {{61, 45, 61, 45}, {61, 45, 7, 5}, {61, 45, 1, 1},
                          {61, 45, 70, 50}, {61, 44, 33, 17}, {3, 2, 2, 1}};
    for (const Size& size : sizes) {
        Open(cmdtest::Layouts()[0], RECT{37, 23, 37 + size.clientW, 23 + size.clientH});
        for (const TileCase& c : kTileCases)
            EXPECT_EQ(StepThrough(c, size, 310, false), "")
                << c.name << ", client " << size.clientW << "x" << size.clientH << ", picture " << size.pictureW
                << "x" << size.pictureH;
        Close();
    }
}

// A run much longer than its scene draws most positions several times in a
// row: each repeat changes nothing on the screen.
TEST_F(TileSteps, LongRunsRepeatPositions) {
    Open(cmdtest::Layouts()[0]);
    for (const TileCase& c : {kTileCases[1], kTileCases[4], kTileCases[11], kTileCases[27]})
        EXPECT_EQ(StepThrough(c, Size{61, 45, 50, 40}, 6000, true), "") << c.name;
}

// On a picture far taller than the window bars start 50 ms apart past the
// scene's limit of 15000 ms, and squares that start one after another do too:
// the scene is cut there and still ends on the new picture.
TEST_F(TileSteps, ScenesCutAtTheirLimitEndOnTheNewPicture) {
    Open(cmdtest::Layouts()[0]);
    for (const TileCase& c : {kTileCases[0], kTileCases[1], kTileCases[12]})
        EXPECT_EQ(StepThrough(c, Size{61, 45, 30, 6000}, 200, false), "") << c.name;
}

TEST_F(TileSteps, EveryLayoutEndsOnTheNewPicture) {
    for (const cmdtest::Layout& l : cmdtest::Layouts()) {
        Open(l);
        for (const TileCase& c : {kTileCases[0], kTileCases[9], kTileCases[23], kTileCases[27]})
            EXPECT_EQ(StepThrough(c, Size{61, 45, 50, 40}, 400, false), "") << c.name << " on " << l.name;
        Close();
    }
}

TEST_F(TileSteps, BeginFailsWithoutItsSlots) {
    Open(cmdtest::Layouts()[0]);
    from_ = NewFrame(20, 10, 1);
    to_ = NewFrame(20, 10, 2);
    for (int failing : {1, 2}) {
        host::DDrawFailOffscreen(failing);
        Transition* t = kSsREExplodeClass.Create(0, 1);
        EXPECT_NE(kSsREExplodeClass.Begin(t, 0, from_, to_, &context_, nullptr), 0);
        kSsREExplodeClass.End(t);
        kSsREExplodeClass.Destroy(t);
        host::DDrawFailOffscreen(0);
    }
}

TEST_F(TileSteps, NamesAndDescriptors) {
    for (const TileCase& c : kTileCases) {
        EXPECT_STREQ(c.cls->GetName(0, 1), c.name);
        EXPECT_EQ(c.cls->commandBased, 1);
        EXPECT_EQ(c.cls->MapPosition != nullptr, c.id == -1) << c.name;
        Transition* t = c.cls->Create(1, 2);
        std::int32_t d[kDescWords];
        c.cls->Describe(t, d);
        EXPECT_EQ(d[DescDirection], 1);
        EXPECT_EQ(d[DescTwoPass], 1);
        c.cls->Destroy(t);
    }
}

// The scene each script builds on a 160 x 120 picture in a window 700 rows
// high (bars of 20 rows), against the script's rules.
TEST_F(TileSteps, ScriptsBuildTheirScenes) {
    Open(cmdtest::Layouts()[0], RECT{0, 0, 170, 700});
    from_ = NewFrame(160, 120, 1);
    to_ = NewFrame(160, 120, 2);
    const int W = 160, H = 120;
    struct Expect {
        std::int32_t source;
        // Start place of a tile, from its own rectangle.
        std::function<std::pair<int, int>(const Tile&)> start;
        // The end search: the last arrival (true) or all gone (false).
        bool byArrival;
    };
    auto own = [](const Tile& t) { return std::pair{t.x, t.y}; };
    auto above = [](const Tile& t) { return std::pair{t.x, -t.h}; };
    auto topLeft = [](const Tile& t) { return std::pair{-t.w, -t.h}; };
    auto topRight = [&](const Tile& t) { return std::pair{W, -t.h}; };
    auto bottomLeft = [&](const Tile& t) { return std::pair{-t.w, H}; };
    auto bottomRight = [&](const Tile&) { return std::pair{W, H}; };
    const Expect expects[] = {
        {1, above, true},        {0, own, false},         {1, above, true},       {0, own, false},
        {0, own, false},         {0, own, false},         {0, own, false},        {0, own, false},
        {0, own, false},         {1, own, true},          {0, own, false},        {1, own, true},
        {1, topLeft, true},      {1, topRight, true},     {1, [&](const Tile& t) { return std::pair{W - t.x, -t.h}; }, true},
        {1, bottomLeft, true},   {1, topLeft, true},      {1, topRight, true},    {1, bottomRight, true},
        {1, topLeft, true},      {1, topRight, true},     {1, bottomRight, true}, {1, bottomLeft, true},
        {0, own, false},         {0, own, false},         {0, own, false},        {0, own, false},
    };
    for (int i = 0; i < 27; ++i) {
        const TileCase& c = kTileCases[i];
        Transition* transition = c.cls->Create(0, 1);
        ASSERT_EQ(c.cls->Begin(transition, 0, from_, to_, &context_, nullptr), 0) << c.name;
        TileTransition* t = Tiles(transition);
        const Expect& e = expects[i];
        const std::size_t count = i < 2 ? 6u : 36u;  // bars of 20 rows, else 6 x 6 cells
        EXPECT_EQ(t->scene.tiles.size(), count) << c.name;
        EXPECT_EQ(t->scene.showsNew, e.source == 1) << c.name;
        EXPECT_EQ(t->scene.showsOld, e.source == 0) << c.name;
        for (const Tile& tile : t->scene.tiles) {
            EXPECT_EQ(tile.source, e.source) << c.name;
            EXPECT_EQ(std::pair(tile.startX, tile.startY), e.start(tile)) << c.name << " tile at " << tile.x << ","
                                                                         << tile.y;
        }
        TileScene copy = t->scene;
        EXPECT_EQ(t->descriptor[DescSteps], e.byArrival ? TileEndTime(copy) : TileEndTimeAll(copy)) << c.name;
        c.cls->End(transition);
        c.cls->Destroy(transition);
    }
}

TEST_F(TileSteps, ScriptDetails) {
    Open(cmdtest::Layouts()[0], RECT{0, 0, 170, 700});
    from_ = NewFrame(160, 120, 1);
    to_ = NewFrame(160, 120, 2);
    auto built = [&](const CommandClass& cls, const std::function<void(TileTransition*)>& check) {
        Transition* transition = cls.Create(0, 1);
        ASSERT_EQ(cls.Begin(transition, 0, from_, to_, &context_, nullptr), 0);
        check(Tiles(transition));
        cls.End(transition);
        cls.Destroy(transition);
    };
    // Bars from the bottom up, 20 rows (700 / 35), starting 50 ms apart;
    // falling to their place, or from it to below the picture.
    built(kSsREFallingBarsClass, [](TileTransition* t) {
        for (int i = 0; i < 6; ++i) {
            const Tile& b = t->scene.tiles[i];
            EXPECT_EQ(b.y, 100 - 20 * i);
            EXPECT_EQ(b.h, 20);
            EXPECT_EQ(b.w, 160);
            EXPECT_EQ(b.startTime, 50 * i);
            EXPECT_EQ(b.endY, b.y);
        }
    });
    built(kSsREFallingBarsReverseClass, [](TileTransition* t) {
        for (const Tile& b : t->scene.tiles) EXPECT_EQ(b.endY, 120);
    });
    built(kSsREExplodeClass, [](TileTransition* t) {
        for (const Tile& b : t->scene.tiles) EXPECT_EQ(b.startTime, 15);
        EXPECT_LE(t->descriptor[DescSteps], 1000);
    });
    built(kSsREImplodeClass, [](TileTransition* t) {
        for (const Tile& b : t->scene.tiles) {
            EXPECT_EQ(b.startTime, 10);
            EXPECT_EQ(b.endX, (160 - b.w) / 2);
            EXPECT_EQ(b.endY, (120 - b.h) / 2);
        }
        EXPECT_LE(t->descriptor[DescSteps], 750);  // shrunk to nothing by 750 ms
    });
    // Every tile spirals in from 0 and rests at 160 x 3 / 2 = 240 ms.
    built(kSsRERotateDestInClass, [](TileTransition* t) {
        EXPECT_EQ(t->descriptor[DescSteps], 240);
        EXPECT_EQ(t->ease.size(), 240u);
        EXPECT_EQ(t->ease[120], 60);
    });
    built(kSsREFallingSquaresClass, [](TileTransition* t) {
        EXPECT_EQ(t->ease.size(), std::size_t(t->descriptor[DescSteps]) + 1);
    });
    built(kSsREPerspeciveDestClass, [](TileTransition* t) {
        for (const Tile& b : t->scene.tiles) EXPECT_EQ(b.startDepth, 51000);
    });
    // Growing in until 100 ms after the last arrival: the end is searched
    // again with the sizes, so it lies after that arrival.
    built(kSsREFallingSquaresLBClass, [](TileTransition* t) {
        TileScene still = t->scene;
        for (Tile& b : still.tiles) b.size = nullptr;
        EXPECT_GE(t->descriptor[DescSteps], TileEndTime(still));
        EXPECT_LE(t->descriptor[DescSteps], TileEndTime(still) + 100);
    });
    // The slide: one new tile from 100 pixels behind the left edge, one old
    // tile leaving to the right.
    built(kRectangleSlideRightClass, [](TileTransition* t) {
        ASSERT_EQ(t->scene.tiles.size(), 2u);
        EXPECT_EQ(t->scene.tiles[0].source, 1);
        EXPECT_EQ(t->scene.tiles[0].startX, -260);
        EXPECT_EQ(t->scene.tiles[1].endX, 160);
        EXPECT_EQ(t->ease.size(), std::size_t(t->descriptor[DescSteps]) + 1);
    });
}

// One stored step per refresh of the run: 2000 ms (the class default) at
// 60 Hz stores 121 steps from 0 to the end; 610 ms ends between two steps.
// Refreshes that repeat the position before them store nothing: an hour at
// 60 Hz (216,001 refreshes) stores each of its positions once.
TEST_F(TileSteps, AStoredStepPerRefreshOfTheRun) {
    Open(cmdtest::Layouts()[0]);
    from_ = NewFrame(40, 30, 1);
    to_ = NewFrame(40, 30, 2);
    struct Case {
        std::int32_t duration;
        std::size_t steps;
        bool reachesEnd;
    } cases[] = {{-1, 121, true}, {2000, 121, true}, {610, 37, false}, {0, 1, false}, {3600000, 0, true}};
    for (const Case& c : cases) {
        Transition* transition = kSsREExplodeClass.Create(0, 1);
        const std::int32_t parameters[kRunParams] = {0, 0, 0, c.duration};
        kSsREExplodeClass.Configure(transition, parameters);
        ASSERT_EQ(kSsREExplodeClass.Begin(transition, 0, from_, to_, &context_, nullptr), 0);
        const TileTransition* t = Tiles(transition);
        const std::int32_t last = t->descriptor[DescSteps];
        EXPECT_EQ(t->steps.size(), c.steps ? c.steps : std::size_t(std::min(1001, last + 1))) << c.duration;
        EXPECT_EQ(std::adjacent_find(t->steps.begin(), t->steps.end(),
                                     [](const TileFrame& a, const TileFrame& b) { return a.position >= b.position; }),
                  t->steps.end())
            << c.duration;
        EXPECT_EQ(t->steps.front().position, 0);
        EXPECT_EQ(t->steps.back().position == t->descriptor[DescSteps], c.reachesEnd) << c.duration;
        kSsREExplodeClass.End(transition);
        kSsREExplodeClass.Destroy(transition);
    }
}

// A timed run of several tile transitions through the catalogue, with
// repaints from this thread while the animator's thread draws.
TEST_F(TileSteps, TimedRunsThroughTheCatalogueEndOnTheNewPicture) {
    transtest::BuildFullCatalogue();
    for (const bool gdi : {false, true}) {
        Open(cmdtest::Layouts()[gdi ? 6 : 0]);
        for (const std::int32_t id : {208, 218, 209, 214, 216, 215, 226}) {
            Frame* from = MakeFrame(40, 30, 1);
            Frame* to = MakeFrame(40, 30, 2);
            TransitionRun run;
            const std::int32_t index = TransEntryIndexOfId(TransRegistry(), id);
            ASSERT_GE(index, 0);
            ASSERT_EQ(RunStartTimed(&run, 0, from, to, &context_, 0, index, 300, 0), 0);
            EXPECT_EQ(TransRegistry()->entries[index].failed, 0) << id;
            for (int i = 0; i < 100000 && !RunIsDone(&run); ++i) {
                if (i % 7 == 3) RunFinish(&run);
                Sleep(5);
            }
            ASSERT_EQ(RunIsDone(&run), 1);
            RunEnd(&run);
            EXPECT_EQ(CheckWindow(Placed(to)), "") << id;
        }
        Close();
    }
    transtest::FreeCatalogue();
}

}  // namespace
