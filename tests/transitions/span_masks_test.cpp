// The mask-picture transitions: every pixel joins the element of its mask
// grey, the steps run the grey levels dark to light (direction 0) or light
// to dark (direction 1), masks come from the mask folder (or the generated
// jigsaw), and a missing or broken mask refuses the run, which falls back.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "codec/jpg_glue_decode.h"
#include "codec/jpg_glue_encode.h"
#include "host/kernel/faults.h"
#include "host/kernel/time.h"
#include "picture/bitmap_depth.h"
#include "picture/bitmap_geometry.h"
#include "platform/file_stream.h"
#include "support/support.h"
#include "trans_fixture.h"
#include "transitions/base/engine.h"
#include "transitions/base/run.h"
#include "transitions/catalogue/catalogue.h"
#include "transitions/span/span_masks.h"

namespace {

using GreyOf = std::function<int(int x, int y)>;

// A grey JPEG of the picture through our encoder. Masks made of flat 8 x 8
// blocks decode to exactly their greys.
void WriteMask(const std::filesystem::path& file, int w, int h, const GreyOf& grey) {
    Bitmap* b = BitCreate("mask", w, h, 8);
    ASSERT_NE(b, nullptr);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->rows[y][x] = BYTE(grey(x, y));
    FileStream* s = FileOpenDisk(file.string().c_str(), FileWriteFlags, 0);
    ASSERT_NE(s, nullptr);
    const std::int32_t r = JpgEncodeBitmap(s, b, 99);
    if (r != 0) StreamClose(s);
    BitDestroy(b);
    ASSERT_EQ(r, 0);
}

// Greys of the 8 x 8 blocks, repeating: darkest and lightest levels,
// neighbours and a repeated level.
int BlockGrey(int x, int y) {
    static const int greys[] = {0, 255, 17, 128, 128, 3, 250, 64, 65, 200, 1, 254, 90, 91, 33, 7, 140};
    return greys[(x / 8 + 5 * (y / 8)) % 17];
}

// The mask as the build sees it: decoded, turned, scaled to w x h.
std::vector<int> ScaledMask(const std::filesystem::path& file, int w, int h, int turn) {
    FileStream* s = FileOpenDisk(file.string().c_str(), FileReadFlags, 0);
    Bitmap* m = JpgDecodeStream(s, -1, -1);
    StreamClose(s);
    if (turn) {
        Bitmap* turned = BitRotate(m, turn);
        BitDestroy(m);
        m = turned;
    }
    Bitmap* scaled = BitScale(m, w, h);
    BitDestroy(m);
    std::vector<int> grey(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) grey[std::size_t(y) * w + x] = scaled->rows[y][x];
    BitDestroy(scaled);
    return grey;
}

class MaskTest : public transtest::TransDisplayTest {
protected:
    void SetUp() override { TransSetMaskFolder(dir_.prefix().c_str()); }
    void TearDown() override {
        EndTransition();
        TransSetMaskFolder("");
        LeadBandFlag = 0;
        TransDisplayTest::TearDown();
    }
    void Open(int w, int h, bool gdi = false,
              host::PixelLayout left = host::PixelLayout::Rgb565) {
        Start(transtest::TwoMonitors(host::PixelLayout::Bgrx32, left), false, gdi);
        from_ = MakeFrame(w, h, 1);
        to_ = MakeFrame(w, h, 2);
        EngShowFrame(from_, &context_, 1, 1);
    }
    void EndTransition() {
        if (!t_) return;
        t_->cls->End(t_);
        t_->cls->Destroy(t_);
        t_ = nullptr;
    }
    // Creates and begins the class; its Build's result.
    std::int32_t Begin(const SpanClass* cls, int direction = 0, int variant = 1, int passes = 1) {
        EndTransition();
        t_ = cls->Create(direction, variant);
        const std::int32_t params[kRunParams] = {passes, 0, direction, -1};
        t_->cls->Configure(t_, params);
        return t_->cls->Begin(t_, 0, from_, to_, &context_, &run_);
    }
    SpanTransition* Span() const { return static_cast<SpanTransition*>(t_); }
    // Draws up to the position and shows it, a GDI frame interval later.
    void ShowPosition(int position) {
        t_->cls->Draw(t_, position, 0, 1);
        Sleep(40);
        t_->cls->Draw(t_, position, 1, 1);
    }
    // The display's entry of the monitor (GDI keeps one for each too).
    const MonitorEntry* EntryOf(const host::Monitor* m) const {
        for (int k = 0; k < context_.monitorCount; ++k) {
            const MonitorEntry& e = context_.monitors[k];
            if (transtest::Inside(RECT{e.left, e.top, e.right, e.bottom}, m->rect.left, m->rect.top)) return &e;
        }
        return nullptr;
    }
    // "" when every picture pixel with a wanted word shows it.
    std::string CheckPicture(const std::vector<std::optional<DWORD>>& want) const {
        const LONG fx = context_.clientX + context_.viewportX, fy = context_.clientY + context_.viewportY;
        std::string report;
        int bad = 0;
        for (int y = 0; y < to_->height; ++y)
            for (int x = 0; x < to_->width; ++x) {
                const std::optional<DWORD>& word = want[std::size_t(y) * to_->width + x];
                if (!word) continue;
                const host::Monitor* m = host::MonitorAtPoint(fx + x, fy + y);
                const MonitorEntry* e = EntryOf(m);
                const bool shown = e && m->PixelAt(fx + x, fy + y) == transtest::ShownColour(m, *e, to_, *word);
                if (!shown && ++bad <= 3) report += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
            }
        if (bad) report += std::to_string(bad) + " pixels differ";
        return report;
    }
    // Owner element of every pixel, checking the entries' words and order.
    std::vector<int> Owners() const {
        const int w = to_->width;
        std::vector<int> owner(std::size_t(w) * to_->height, -1);
        for (int i = 0; i < Span()->elementCount; ++i) {
            const StepRunList* e = Span()->elements[i];
            int k = 0;
            for (int y = 0; y < e->rows; ++y) {
                int lastX = -1;
                for (int n = 0; n < e->rowCounts[y]; ++n, ++k) {
                    const SpanEntry& entry = e->entries[k];
                    EXPECT_GT(int(entry.x), lastX);
                    lastX = entry.x;
                    const std::size_t at = std::size_t(y) * w + entry.x;
                    EXPECT_EQ(entry.newPixel, to_->pixels[at]);
                    EXPECT_EQ(entry.oldPixel, from_->pixels[at]);
                    owner[at] = owner[at] == -1 ? i : -2;
                }
            }
            EXPECT_EQ(k, e->count);
        }
        return owner;
    }

    support::TempDir dir_;
    Frame* from_ = nullptr;
    Frame* to_ = nullptr;
    Transition* t_ = nullptr;
    TransitionRun run_;
};

// The member table of the sixteen classes.
struct Member {
    const SpanClass* cls;
    const char* names[2];  // direction 0 and 1; the jigsaw: variant 1 and 2
    const char* file;
    int duration, passMode, word2, band, turn;
};

const Member kMembers[] = {
    {&kSsPlasmaClass, {"ssPlasma", "ssPlasma"}, "plasma", 1500, 1, 1, 2, 0},
    {&kSsStarburstClass, {"ssStarburstOut", "ssStarburstIn"}, "star", 1500, 1, 0, 2, 0},
    {&kSsSwirlClass, {"ssSwirlIn", "ssSwirlOut"}, "swirl", 1500, 1, 1, 2, 0},
    {&kSsFlushClass, {"ssFlushOut", "ssFlushIn"}, "swirl2", 1500, 1, 0, 2, 0},
    {&kSsSpiralClass, {"ssSpiralOut", "ssSpiralIn"}, "spiral", 1500, 1, 0, 2, 0},
    {&kSsStarClass, {"ssStarOut", "ssStarIn"}, "star2", 1500, 1, 0, 2, 0},
    {&kSsCStarClass, {"ssCStarOut", "ssCStarIn"}, "star3", 1500, 1, 0, 2, 0},
    {&kSsBrushLRClass, {"ssBrushLR", "ssBrushRL"}, "brush", 1500, 1, 0, 2, 0},
    {&kSsBrushTBClass, {"ssBrushTB", "ssBrushBT"}, "brush", 1500, 1, 0, 2, 90},
    {&kSsSquaretClass, {"ssSquaretIn", "ssSquaretOut"}, "squaret", 1500, 1, 0, 1, 0},
    {&kSsWavesClass, {"ssWavesBT", "ssWavesTB"}, "waves", 1500, 1, 1, 2, 0},
    {&kSsCheckersClass, {"ssCheckers", "ssCheckers"}, "checker", 1500, 1, 1, 2, 0},
    {&kSsCWipeLTRBClass, {"ssCWipeLTRB", "ssCWipeRBLT"}, "cwipe", 1500, 1, 1, 2, 0},
    {&kSsCWipeRTLBClass, {"ssCWipeRTLB", "ssCWipeLBRT"}, "cwipe", 1500, 1, 1, 2, 90},
    {&kSsPuzzleClass, {"ssPuzzle", "ssPuzzle2"}, nullptr, 2000, 2, 1, 0, 0},
    {&kSsChekdoorClass, {"ssChekdoor", "ssChekdoor"}, "chekdoor", 1500, 1, 1, 2, 0},
};

TEST_F(MaskTest, EveryClassReadsItsOwnFileAndDescribesItself) {
    Open(24, 16);
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.names[0]);
        const bool jigsaw = m.file == nullptr;
        for (int d = 0; d < 2; ++d) {
            const int variant = jigsaw ? d + 1 : 1, direction = jigsaw ? 0 : d;
            EXPECT_STREQ(m.cls->GetName(direction, variant), m.names[d]);
            if (!jigsaw) {
                std::filesystem::remove(dir_ / m.file);
                ASSERT_EQ(Begin(m.cls, direction, variant), 1);  // no file yet
                EXPECT_EQ(Span()->elementCount, 0);
                WriteMask(dir_ / m.file, 16, 16, [](int, int) { return 40; });
            }
            ASSERT_EQ(Begin(m.cls, direction, variant), 0);
            std::int32_t desc[kDescWords];
            t_->cls->Describe(t_, desc);
            const std::int32_t want[kDescWords] = {m.duration, 256, m.word2, 0, 1, m.passMode, m.band,
                                                   direction, variant == 2, 0, 0};
            for (int i = 0; i < kDescWords; ++i) EXPECT_EQ(desc[i], want[i]) << "word " << i;
            EXPECT_EQ(Span()->bandWidth, m.band);
            EXPECT_EQ(Span()->remapEnabled, 0);
            ASSERT_EQ(Span()->elementCount, 256);
            if (!jigsaw) {
                // A mask of one grey: one step changes everything.
                for (int v = 0; v < 256; ++v) EXPECT_EQ(Span()->elements[v]->count, v == 40 ? 24 * 16 : 0) << v;
            }
        }
    }
}

TEST_F(MaskTest, EachElementHoldsThePixelsOfItsGrey) {
    Open(1, 1);
    const std::pair<int, int> sizes[] = {{37, 23}, {64, 40}, {1, 1}, {9, 1}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        from_ = MakeFrame(w, h, 1);
        to_ = MakeFrame(w, h, 2);
        WriteMask(dir_ / "plasma", w, h, &BlockGrey);
        ASSERT_EQ(Begin(&kSsPlasmaClass), 0);
        const std::vector<int> owner = Owners();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(owner[std::size_t(y) * w + x], BlockGrey(x, y)) << x << "," << y;
    }
}

// The mask is scaled to the picture (and turned first for the top-bottom
// brush and the second corner wipe): a mask dark on its left half and light
// on its right shows the left of the picture first, or, turned clockwise,
// the top.
TEST_F(MaskTest, MasksAreScaledAndTurnedToThePicture) {
    WriteMask(dir_ / "brush", 32, 16, [](int x, int) { return x < 16 ? 0 : 255; });
    const int w = 50, h = 30;
    Open(w, h);
    for (const SpanClass* cls : {&kSsBrushLRClass, &kSsBrushTBClass}) {
        const bool turned = cls == &kSsBrushTBClass;
        ASSERT_EQ(Begin(cls), 0);
        EXPECT_EQ(Owners(), ScaledMask(dir_ / "brush", w, h, turned ? 90 : 0));
        const std::vector<int> owner = Owners();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int along = turned ? y : x, extent = turned ? h : w;
                const int v = owner[std::size_t(y) * w + x];
                // The filter leaves a level or two of ringing.
                if (along < extent / 2 - 3) {
                    EXPECT_LE(v, 3) << x << "," << y;
                } else if (along > extent / 2 + 2) {
                    EXPECT_GE(v, 252) << x << "," << y;
                }
            }
    }
}

// ImageMagick's masks: a grey top-to-bottom gradient reveals the picture
// from the top; a colour file is read by its green channel.
TEST_F(MaskTest, MasksMadeByImageMagick) {
    ASSERT_TRUE(support::RequireTool(support::kConvert));
    const std::string grey = (dir_ / "waves").string(), colour = (dir_ / "checker").string();
    ASSERT_EQ(support::RunTool({support::kConvert, "-size", "40x256", "gradient:black-white", "-quality", "100",
                                "jpeg:" + grey}).exitCode, 0);
    ASSERT_EQ(support::RunTool({support::kConvert, "-size", "20x20", "xc:rgb(200,90,10)", "-quality", "100",
                                "jpeg:" + colour}).exitCode, 0);
    Open(40, 256);
    ASSERT_EQ(Begin(&kSsWavesClass), 0);
    const std::vector<int> owner = Owners();
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 40; ++x) EXPECT_NEAR(owner[std::size_t(y) * 40 + x], y, 3) << x << "," << y;
    ASSERT_EQ(Begin(&kSsCheckersClass), 0);
    int total = 0;
    for (int v = 0; v < 256; ++v) {
        if (Span()->elements[v]->count) {
            EXPECT_NEAR(v, 90, 2);
        }
        total += Span()->elements[v]->count;
    }
    EXPECT_EQ(total, 40 * 256);
}

// The JPEG with the picture size in its frame header replaced.
std::vector<std::uint8_t> WithSize(std::vector<std::uint8_t> bytes, int w, int h) {
    for (std::size_t i = 0; i + 8 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            const std::uint8_t size[] = {std::uint8_t(h >> 8), std::uint8_t(h), std::uint8_t(w >> 8), std::uint8_t(w)};
            std::copy(std::begin(size), std::end(size), bytes.begin() + std::ptrdiff_t(i) + 5);
            return bytes;
        }
    ADD_FAILURE() << "no frame header";
    return bytes;
}

TEST_F(MaskTest, MissingOrBrokenMasksRefuseTheRun) {
    Open(20, 12);
    WriteMask(dir_ / "star", 16, 16, &BlockGrey);
    const std::vector<std::uint8_t> good = support::ReadFileBytes(dir_ / "star");
    const std::vector<std::uint8_t> broken[] = {
        {},
        {0xFF, 0xD8, 0xFF},
        std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 3)),
        std::vector<std::uint8_t>(500, 0x41),
        // A small file claiming a giant picture, and one claiming none.
        WithSize(good, 65000, 65000),
        WithSize(good, 20000, 20000),
        WithSize(good, 0, 16),
    };
    for (const auto& bytes : broken) {
        support::WriteFileBytes(dir_ / "star", bytes);
        EXPECT_EQ(Begin(&kSsStarburstClass), 1) << bytes.size();
        EXPECT_EQ(Span()->elementCount, 0);
        EXPECT_EQ(Span()->elements, nullptr);
    }
    support::WriteFileBytes(dir_ / "star", good);
    EXPECT_EQ(Begin(&kSsStarburstClass), 0);
    // A folder and name beyond the path bound are refused, not cut short.
    const std::string longFolder = dir_.prefix() + std::string(300, 'a') + "/";
    TransSetMaskFolder(longFolder.c_str());
    EXPECT_EQ(Begin(&kSsStarburstClass), 1);
    // The jigsaw never needs the folder, nor reads a "puzzle" file there.
    TransSetMaskFolder("/nonexistent/");
    EXPECT_EQ(Begin(&kSsPuzzleClass), 0);
    TransSetMaskFolder(dir_.prefix().c_str());
    WriteMask(dir_ / "puzzle", 16, 16, [](int, int) { return 40; });
    ASSERT_EQ(Begin(&kSsPuzzleClass), 0);
    EXPECT_LT(Span()->elements[40]->count, 20 * 12 / 2);
}

// Masks of one pixel, one row or one column, turned or not, still give
// every picture pixel exactly one element.
TEST_F(MaskTest, TinyAndThinMasksCoverThePicture) {
    Open(37, 23);
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 2}, {300, 1}, {1, 300}};
    for (auto [w, h] : sizes) {
        WriteMask(dir_ / "brush", w, h, &BlockGrey);
        for (const SpanClass* cls : {&kSsBrushLRClass, &kSsBrushTBClass}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (cls == &kSsBrushTBClass ? " turned" : ""));
            ASSERT_EQ(Begin(cls), 0);
            const std::vector<int> owner = Owners();
            EXPECT_EQ(std::count_if(owner.begin(), owner.end(), [](int v) { return v < 0; }), 0);
        }
    }
}

// Failing each allocation of the build in turn refuses the run and keeps
// nothing, until the build needs no more of them. (The jigsaw's first ones
// only: each of its builds makes and scales the large mask.)
TEST_F(MaskTest, FailedAllocationsRefuseTheRun) {
    Open(30, 20);
    WriteMask(dir_ / "star", 16, 16, &BlockGrey);
    const std::pair<const SpanClass*, int> cases[] = {{&kSsStarburstClass, 100000}, {&kSsPuzzleClass, 8}};
    for (auto [cls, skips] : cases) {
        std::int32_t result = 1;
        for (int skip = 0; skip < skips && result != 0; ++skip) {
            host::KernelAddFault(host::KernelFault::Allocation, skip, 1);
            result = Begin(cls);
            host::KernelClearFaults();
            EXPECT_EQ(Span()->elementCount, result == 0 ? 256 : 0) << skip;
            EXPECT_EQ(Span()->output != nullptr, result == 0) << skip;
        }
        EXPECT_EQ(Begin(cls), 0);
    }
}

// What the screen shows at a position: direction 0 runs the greys up,
// direction 1 down; with the lead band the newest band of steps is black.
std::vector<std::optional<DWORD>> ModelScreen(const std::vector<int>& mask, const Frame* from, const Frame* to,
                                              int position, int direction, int lead) {
    std::vector<std::optional<DWORD>> want(mask.size());
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const int step = direction == 0 ? mask[i] : 255 - mask[i];
        want[i] = step < position - lead ? to->pixels[i] : step < position ? 0u : from->pixels[i];
    }
    return want;
}

struct StepCase {
    int w, h;
    int direction;
    int leadBand;
    transtest::Cpu cpu;
    bool gdi;
};

class MaskSteps : public MaskTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(MaskSteps, EveryStepShowsTheLevelsReached) {
    const StepCase c = GetParam();
    transtest::UseCpu(c.cpu);
    LeadBandFlag = c.leadBand;
    Open(c.w, c.h, c.gdi);
    WriteMask(dir_ / "swirl", c.w, c.h, &BlockGrey);
    const std::vector<int> mask = ScaledMask(dir_ / "swirl", c.w, c.h, 0);
    ASSERT_EQ(Begin(&kSsSwirlClass, c.direction), 0);
    const int lead = c.leadBand ? 2 : 0;
    EXPECT_EQ(CheckScreen(from_), "");
    for (int p : {1, 2, 4, 18, 65, 66, 128, 129, 200, 254, 255, 256, 257}) {
        ShowPosition(p);
        ASSERT_EQ(CheckPicture(ModelScreen(mask, from_, to_, p, c.direction, lead)), "") << "position " << p;
    }
    ShowPosition(258);
    EXPECT_EQ(CheckScreen(to_), "");
}

INSTANTIATE_TEST_SUITE_P(
    Masks, MaskSteps,
    ::testing::Values(StepCase{37, 23, 0, 0, transtest::Cpu::NoMmx, false},
                      StepCase{37, 23, 1, 0, transtest::Cpu::IntelSse, false},
                      StepCase{64, 40, 0, 1, transtest::Cpu::IntelSse, false},
                      StepCase{63, 41, 1, 1, transtest::Cpu::NoMmx, false},
                      StepCase{41, 17, 1, 1, transtest::Cpu::Amd3dNow, true}));

// The jigsaw's second variant runs two passes: the first lays the pieces
// down blended, the second at full weight, piece by piece in grey order.
TEST_F(MaskTest, JigsawSecondVariantRunsTwoPasses) {
    const int w = 96, h = 80;
    Open(w, h);
    ASSERT_EQ(Begin(&kSsPuzzleClass, 0, 2, 2), 0);
    std::vector<int> mask(std::size_t(w) * h, -1);
    for (int v = 0; v < 256; ++v) {
        const StepRunList* e = Span()->elements[v];
        for (int y = 0, k = 0; y < h; ++y)
            for (int n = 0; n < e->rowCounts[y]; ++n) mask[std::size_t(y) * w + e->entries[k++].x] = v;
    }
    ASSERT_EQ(std::count(mask.begin(), mask.end(), -1), 0);
    ShowPosition(256);
    for (int p : {256 + 1, 256 + 100, 256 + 255}) {
        ShowPosition(p);
        std::vector<std::optional<DWORD>> want(mask.size());
        for (std::size_t i = 0; i < mask.size(); ++i)
            if (mask[i] < p - 256) want[i] = to_->pixels[i];
        ASSERT_EQ(CheckPicture(want), "") << p;
    }
    ShowPosition(512);
    EXPECT_EQ(CheckScreen(to_), "");
}

class MaskRuns : public MaskTest {
protected:
    void SetUp() override {
        MaskTest::SetUp();
        transtest::BuildFullCatalogue();
        Open(120, 60);
    }
    void TearDown() override {
        transtest::FreeCatalogue();
        MaskTest::TearDown();
    }
    void RunToEnd(TransitionRun* run) {
        for (int i = 0; i < 100000 && !RunIsDone(run); ++i) Sleep(5);
        ASSERT_EQ(RunIsDone(run), 1);
        RunEnd(run);
    }
};

TEST_F(MaskRuns, AMissingMaskFallsBackToTheCrossFade) {
    const TransitionRegistry* reg = TransRegistry();
    const std::int32_t star = TransEntryIndexOfId(reg, 154);
    TransitionRun run;
    ASSERT_EQ(RunStartTimed(&run, 0, from_, to_, &context_, 0, star, -1, 0), 0);
    EXPECT_EQ(reg->entries[star].failed, 1);
    EXPECT_EQ(run.transition->cls, reg->entries[0].cls);
    RunToEnd(&run);
    EXPECT_EQ(CheckScreen(to_), "");
}

TEST_F(MaskRuns, MaskRunsEndWithTheNewFrame) {
    WriteMask(dir_ / "star2", 32, 24, &BlockGrey);
    const TransitionRegistry* reg = TransRegistry();
    for (std::int32_t id : {155, 174, 11}) {
        const std::int32_t index = TransEntryIndexOfId(reg, id);
        EngShowFrame(from_, &context_, 1, 1);
        TransitionRun run;
        ASSERT_EQ(RunStartTimed(&run, 0, from_, to_, &context_, 0, index, 300, 0), 0);
        EXPECT_EQ(reg->entries[index].failed, 0) << id;
        EXPECT_EQ(run.transition->cls, reg->entries[index].cls) << id;
        RunToEnd(&run);
        EXPECT_EQ(CheckScreen(to_), "") << id;
    }
}

}  // namespace
