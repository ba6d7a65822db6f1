#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "surface_fixture.h"
#include "transitions/command/paper_roll.h"

namespace {

using surftest::ClientModel;
using surftest::Shown;

// The roll as the page roll describes it: for a line i across the roll, the
// paper line it shows (position + offset) and its brightness.
struct ModelEntry {
    int offset, shade;
};

int ModelShade(double u) {
    const int v = int(192.0 * std::sqrt(1.0 - u * u));
    return 64 + std::min(192, std::max(0, v));
}

std::vector<ModelEntry> ModelRoll(int r) {
    std::vector<ModelEntry> roll(2 * r);
    for (int i = 0; i < r; ++i) {
        roll[i].offset = int(r * (4.712388 - 1) - r * std::asin(1.0 - double(i) / r));
        roll[i].shade = r > 1 ? ModelShade(1.0 - double(i) / (r - 1)) : 64;
        roll[r + i].offset = int(r * (std::asin(double(i) / r) + 1.570796) - r);
        roll[r + i].shade = r > 1 ? ModelShade(double(i) / (r - 1)) : 64;
    }
    return roll;
}

struct PaperKind {
    const char* name;
    const CommandClass* cls;
    bool vertical, reverse;
};

const PaperKind kKinds[] = {
    {"ssPaperLR", &kSsPaperLRClass, false, false},
    {"ssPaperRL", &kSsPaperRLClass, false, true},
    {"ssPaperTB", &kSsPaperTBClass, true, false},
    {"ssPaperBT", &kSsPaperBTClass, true, true},
};

class PaperRollTest : public surftest::SurfaceTest {
protected:
    // Begins the kind on a client area of cw x ch with pictures of w x h.
    void Run(const PaperKind& kind, host::PixelLayout layout, LONG cw, LONG ch, int w, int h, bool gdi,
             std::size_t profile) {
        test::UseCpuProfile(test::CpuProfiles()[profile]);
        Start(layout, cw, ch, gdi);
        kind_ = &kind;
        from_ = MakeFrame(w, h, 1);
        to_ = MakeFrame(w, h, 2);
        ASSERT_EQ(Begin(kind.cls, from_, to_), 0);
        CpuCaps caps;
        CpuGetCaps(&caps);
        shaded_ = caps.mmx != 0;
        ox_ = (std::max<LONG>(cw, w) - w) >> 1;
        oy_ = (std::max<LONG>(ch, h) - h) >> 1;
        roll_ = ModelRoll(std::max<LONG>(cw, w) / 32);
    }

    // What the picture shows once the step at position p is on the screen:
    // flat new picture behind the roll, on the roll the paper line each of
    // its lines maps to (flat where that lies outside the picture), the old
    // picture in front of it.
    ClientModel At(int p) const {
        return [this, p](LONG x, LONG y) {
            const int fx = int(x - ox_), fy = int(y - oy_);
            if (fx < 0 || fy < 0 || fx >= from_->width || fy >= from_->height) return Shown{};
            const int extent = kind_->vertical ? from_->height : from_->width;
            const int physical = kind_->vertical ? fy : fx;
            const int line = kind_->reverse ? extent - 1 - physical : physical;
            const int start = p - int(roll_.size());
            const Frame* frame = to_;
            int source = line, shade = 256;
            if (line >= std::min(p, extent)) {
                frame = from_;
            } else if (line >= start) {
                const ModelEntry& e = roll_[line - start];
                if (p + e.offset >= 0 && p + e.offset < extent) source = p + e.offset, shade = e.shade;
            }
            const int sourcePhysical = kind_->reverse ? extent - 1 - source : source;
            const int sx = kind_->vertical ? fx : sourcePhysical, sy = kind_->vertical ? sourcePhysical : fy;
            DWORD word = frame->pixels[sy * frame->width + sx];
            if (shaded_ && shade < 256) word = surftest::DarkenWord(word, shade);
            return Shown{frame, word};
        };
    }

    PaperTransition* Paper() const { return static_cast<PaperTransition*>(transition_); }
    int Extent() const { return kind_->vertical ? from_->height : from_->width; }

    const PaperKind* kind_ = nullptr;
    Frame* from_ = nullptr;
    Frame* to_ = nullptr;
    bool shaded_ = false;
    LONG ox_ = 0, oy_ = 0;
    std::vector<ModelEntry> roll_;
};

struct StepCase {
    host::PixelLayout layout;
    LONG cw, ch;
    int w, h;
    bool gdi;
    std::size_t profile;  // index into test::CpuProfiles()
};

const StepCase kStepCases[] = {
    {host::PixelLayout::Bgrx32, 101, 30, 97, 23, false, 1},  // R = 3, a margin of odd size
    {host::PixelLayout::Bgrx32, 101, 30, 97, 23, false, 0},  // without MMX: the roll unshaded
    {host::PixelLayout::Xrgb32, 70, 41, 70, 41, false, 2},   // R = 2, window and picture equal
    {host::PixelLayout::Bgr24, 96, 17, 95, 16, false, 3},
    {host::PixelLayout::Rgb565, 99, 21, 99, 19, false, 4},
    {host::PixelLayout::Rgb565, 99, 21, 99, 19, false, 0},
    {host::PixelLayout::Rgb555, 64, 9, 33, 7, false, 1},     // R = 2 on a picture narrower than 2R x 8
    {host::PixelLayout::Bgrx32, 160, 26, 150, 25, true, 1},  // GDI, R = 5
    {host::PixelLayout::Rgb565, 96, 20, 90, 17, true, 0},    // GDI on a 16-bit screen: 24-bit slots
    {host::PixelLayout::Bgrx32, 20, 10, 5, 3, false, 1},     // tiny: no roll at all (R = 0)
    {host::PixelLayout::Bgrx32, 40, 6, 37, 1, false, 2},     // one row, R = 1
    {host::PixelLayout::Bgrx32, 33, 40, 1, 33, false, 1},    // one column
};

TEST_F(PaperRollTest, EveryStepShowsTheRollAtThePreviousPosition) {
    for (const PaperKind& kind : kKinds)
        for (const StepCase& c : kStepCases) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(c.cw) + "x" + std::to_string(c.ch) + " picture " +
                         std::to_string(c.w) + "x" + std::to_string(c.h) + (c.gdi ? " gdi" : "") + " " +
                         test::CpuProfiles()[c.profile].name);
            Run(kind, c.layout, c.cw, c.ch, c.w, c.h, c.gdi, c.profile);
            // Now and then a jump of more than the roll's width.
            const std::vector<int> positions = surftest::Positions(Extent(), int(roll_.size()) + 3);
            ASSERT_EQ(Describe(), (std::vector<std::int32_t>{2000, Extent(), 0, 0, 1, 1, 0, 0, 0, 0, 0}));
            // Position 0: the roll lies before the picture, nothing is drawn.
            ASSERT_EQ(StepThrough(positions, [this](int p) { return At(p); }, Picture(from_, ox_, oy_)), "");
            Draw(Extent(), 1);
            EXPECT_EQ(Compare(Picture(to_, ox_, oy_)), "") << "the last step shows the new picture";
            Reset();
        }
}

// A repaint draws new picture, roll and old picture across the whole picture
// and blacks out around it; the pending step is still drawn afterwards.
TEST_F(PaperRollTest, FinishRedrawsThePendingPositionWhole) {
    for (const PaperKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        Run(kind, host::PixelLayout::Bgrx32, 101, 30, 97, 23, false, 1);
        const int n = Extent();
        for (int p : {0, 10, 20, 40}) Draw(p);
        transtest::FillGuard();
        Finish(n - 1);  // the pending position (40) is drawn, not the one given
        EXPECT_EQ(Compare(At(40)), "");
        Draw(45);
        EXPECT_EQ(Compare(At(40)), "");
        Draw(n);
        Draw(n, 1);
        EXPECT_EQ(Compare(Picture(to_, ox_, oy_)), "");
        Reset();
    }
}

TEST_F(PaperRollTest, FinishWithNothingPendingDrawsTheGivenPosition) {
    Run(kKinds[2], host::PixelLayout::Bgrx32, 101, 30, 97, 23, false, 1);
    transtest::FillGuard();
    Finish(12);
    EXPECT_EQ(Compare(At(12)), "");
}

// A step whose slot cannot be locked draws nothing and keeps the previous
// start, so the next step still lays down every line the roll has left.
TEST_F(PaperRollTest, AFailedLockSkipsTheStepAndTheNextCatchesUp) {
    for (const PaperKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        Run(kind, host::PixelLayout::Bgrx32, 101, 30, 97, 23, false, 1);
        Draw(10);
        const std::int32_t start = Paper()->previousStart;
        host::DDrawFailLocks(1);
        Draw(14);
        EXPECT_EQ(Paper()->pendingList.count, 0);
        EXPECT_EQ(Paper()->previousStart, start);
        Draw(30);
        Draw(31);
        EXPECT_EQ(Compare(At(30)), "");
        Reset();
    }
}

TEST_F(PaperRollTest, TheCopyOfAStepIsTheBandThatChanged) {
    Run(kKinds[0], host::PixelLayout::Bgrx32, 101, 30, 97, 23, false, 1);
    PaperTransition* t = Paper();
    ASSERT_EQ(t->radius, 3);
    CommandList list;
    EXPECT_EQ(PaperStep(t, 0, &list, 0), 1);
    EXPECT_EQ(list.count, 0) << "position 0: the roll lies before the picture";
    PaperStep(t, 4, &list, 0);
    ASSERT_EQ(list.count, 1);
    const DrawCommand& c = list.commands[0];
    EXPECT_EQ(c.type, CmdCopy);
    EXPECT_EQ(c.source.left, 0);
    EXPECT_EQ(c.source.right, 4);
    EXPECT_EQ(c.target.left, ox_);
    EXPECT_EQ(c.target.top, oy_);
    EXPECT_EQ(c.target.bottom, oy_ + 23);
    // The roll began before the picture at position 4, so the band at 20
    // starts at column 0; at 97 it starts where the roll began at 20 (14).
    PaperStep(t, 20, &list, 0);
    EXPECT_EQ(list.commands[0].source.left, 0);
    EXPECT_EQ(list.commands[0].source.right, 20);
    EXPECT_EQ(t->previousStart, 14);
    PaperStep(t, 97, &list, 0);
    EXPECT_EQ(list.commands[0].source.left, 14);
    EXPECT_EQ(list.commands[0].source.right, 97);
    PaperStep(t, 50, &list, 1);
    EXPECT_EQ(list.commands[0].source.left, 0);
    EXPECT_EQ(list.commands[0].source.right, 97) << "a final step redraws the whole picture";
}

// The kernels read whole rows of both frames: a new frame of another size
// than the old one is refused.
TEST_F(PaperRollTest, FramesOfDifferentSizesAreRefused) {
    Start(host::PixelLayout::Bgrx32, 101, 30, false);
    from_ = MakeFrame(97, 23, 1);
    to_ = MakeFrame(96, 23, 2);
    EXPECT_NE(Begin(&kSsPaperLRClass, from_, to_), 0);
}

TEST_F(PaperRollTest, AnEightHundredWideSlotHasAFiftyLineRoll) {
    Start(host::PixelLayout::Bgrx32, 800, 8, false, RECT{0, 0, 820, 20});
    from_ = MakeFrame(800, 8, 1);
    to_ = MakeFrame(800, 8, 2);
    ASSERT_EQ(Begin(&kSsPaperLRClass, from_, to_), 0);
    const PaperTransition* t = Paper();
    ASSERT_EQ(t->radius, 25);
    const std::vector<ModelEntry> model = ModelRoll(25);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(t->roll[i].offset, model[i].offset) << i;
        EXPECT_EQ(t->roll[i].shade, model[i].shade) << i;
    }
    EXPECT_EQ(t->roll[0].shade, 64);
    EXPECT_EQ(t->roll[49].shade, 64);
    EXPECT_EQ(t->roll[24].shade, 256);
    EXPECT_EQ(t->roll[25].shade, 256);
    // R(pi - 1) up to R(3pi/2 - 1) over the first half, R(pi/2 - 1) up to
    // R(pi - 1) over the second.
    EXPECT_EQ(t->roll[0].offset, 53);
    EXPECT_EQ(t->roll[24].offset, 91);
    EXPECT_EQ(t->roll[25].offset, 14);
    EXPECT_EQ(t->roll[49].offset, 46);
}

TEST_F(PaperRollTest, TheFullCatalogueHoldsTheFourClasses) {
    surftest::ExpectCatalogueClasses(
        {{136, &kSsPaperLRClass}, {137, &kSsPaperRLClass}, {138, &kSsPaperTBClass}, {139, &kSsPaperBTClass}});
}

TEST_F(PaperRollTest, NamesOfTheFourClasses) {
    for (const PaperKind& kind : kKinds) EXPECT_STREQ(kind.cls->GetName(0, 1), kind.name);
}

}  // namespace
