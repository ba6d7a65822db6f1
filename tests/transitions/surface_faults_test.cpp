// The page rolls, opening slides, curtains, interleaved and falling bars
// when memory or offscreen surfaces run out while a run begins, and when the
// surfaces are lost in the middle of a run: Begin refuses or the run goes on,
// every step and repaint ends cleanly, and End leaves no surface behind.
#include <gtest/gtest.h>

#include <string>

#include "host/ddraw/ddraw.h"
#include "host/kernel/faults.h"
#include "surface_fixture.h"
#include "transitions/command/curtains.h"
#include "transitions/command/paper_roll.h"
#include "transitions/command/slide_open.h"

namespace {

struct Kind {
    const char* name;
    const CommandClass* cls;
    bool mirror;  // shares its code with the kind before it
};

const Kind kKinds[] = {
    {"ssPaperLR", &kSsPaperLRClass, false},
    {"ssPaperRL", &kSsPaperRLClass, true},
    {"ssPaperTB", &kSsPaperTBClass, false},
    {"ssPaperBT", &kSsPaperBTClass, true},
    {"ssSlideOpenH", &kSsSlideOpenHClass, false},
    {"ssSlideOpenV", &kSsSlideOpenVClass, false},
    {"ssSlideOpenCorners", &kSsSlideOpenCornersClass, false},
    {"ssCurtainLR", &kSsCurtainLRClass, false},
    {"ssCurtainRL", &kSsCurtainRLClass, true},
    {"ssIntBarsS", &kSsIntBarsSClass, false},
    {"ssIntBarsB", &kSsIntBarsBClass, true},
    {"ssFallingBars", &kSsFallingBarsClass, false},
};

class SurfaceFaults : public surftest::SurfaceTest {
protected:
    // Begins the kind with the fault armed by `arm`, then steps a begun run
    // through its middle and end with a repaint between; ends the run and
    // checks that it left no DirectDraw object behind.
    void BeginAndStep(const Kind& kind, bool gdi, const std::function<void()>& arm) {
        Start(host::PixelLayout::Bgrx32, 71, 33, gdi);
        Frame* from = MakeFrame(65, 30, 1);
        Frame* to = MakeFrame(65, 30, 2);
        const int live = host::DDrawLiveObjects();
        arm();
        const std::int32_t begun = Begin(kind.cls, from, to);
        host::KernelClearFaults();
        host::DDrawClearFaults();
        if (begun == 0) {
            const std::int32_t n = Describe()[DescSteps];
            Draw(0);
            Draw(n / 2);
            Finish(n / 2);
            Draw(n);
            Draw(n, 1);
        }
        transition_->cls->End(transition_);
        transition_->cls->Destroy(transition_);
        transition_ = nullptr;
        EXPECT_EQ(host::DDrawLiveObjects(), live);
        Reset();
    }
};

TEST_F(SurfaceFaults, RunsOutOfMemoryOrSurfacesWhileBeginning) {
    for (const Kind& kind : kKinds)
        for (bool gdi : {false, true}) {
            if (kind.mirror) continue;
            for (int skip = 0; skip < 5; ++skip) {
                SCOPED_TRACE(std::string(kind.name) + (gdi ? " gdi" : "") + " allocation " + std::to_string(skip));
                BeginAndStep(kind, gdi, [skip] { host::KernelAddFault(host::KernelFault::Allocation, skip, 1); });
            }
            for (int count = 1; count <= 2 && !gdi; ++count) {
                SCOPED_TRACE(std::string(kind.name) + " offscreen " + std::to_string(count));
                BeginAndStep(kind, gdi, [count] { host::DDrawFailOffscreen(count); });
            }
        }
}

// Steps and repaints on lost surfaces draw nothing they cannot and end
// cleanly.
TEST_F(SurfaceFaults, SurfacesLostInTheMiddleOfARun) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        Start(host::PixelLayout::Rgb565, 71, 33, false);
        Frame* from = MakeFrame(65, 30, 1);
        Frame* to = MakeFrame(65, 30, 2);
        ASSERT_EQ(Begin(kind.cls, from, to), 0);
        const std::int32_t n = Describe()[DescSteps];
        Draw(0);
        Draw(n / 3);
        host::DDrawLoseAllSurfaces(false);
        Draw(n / 2);
        Finish(n / 2);
        Draw(n);
        Draw(n, 1);
        Reset();
    }
}

// Pictures of one to three pixels a side in windows as small or a little
// larger: every position draws, repaints, and the run ends on the new
// picture.
TEST_F(SurfaceFaults, TinyPicturesRunToTheEnd) {
    struct Size {
        int w, h;
        LONG extra;  // the window is w + extra by h + 2 extra
    };
    const Size sizes[] = {{1, 1, 0}, {1, 1, 1}, {3, 2, 0}, {2, 3, 2}};
    for (const Kind& kind : kKinds)
        for (const Size& z : sizes) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(z.w) + "x" + std::to_string(z.h) + " +" +
                         std::to_string(z.extra));
            Start(host::PixelLayout::Bgr24, z.w + z.extra, z.h + 2 * z.extra, false);
            Frame* from = MakeFrame(z.w, z.h, 1);
            Frame* to = MakeFrame(z.w, z.h, 2);
            ASSERT_EQ(Begin(kind.cls, from, to), 0);
            const std::int32_t n = Describe()[DescSteps];
            for (std::int32_t p = 0; p <= n; p += std::max(1, n / 50)) {
                Draw(p);
                Finish(p);
            }
            Draw(n);
            Draw(n, 1);
            EXPECT_EQ(Compare(Picture(to, z.extra >> 1, z.extra)), "");
            Reset();
        }
}

}  // namespace

namespace {

// A picture larger than the window is centred there and cut on both sides,
// as the viewer shows it: the first step shows the old picture where it
// stood, the run ends on the new one in the same place.
TEST_F(SurfaceFaults, APictureLargerThanTheWindowDoesNotJump) {
    for (const Kind& kind : kKinds) {
        if (kind.mirror) continue;
        for (bool gdi : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (gdi ? " gdi" : ""));
            Start(host::PixelLayout::Bgrx32, 51, 27, gdi);
            Frame* from = MakeFrame(64, 34, 1);
            Frame* to = MakeFrame(64, 34, 2);
            ASSERT_EQ(Begin(kind.cls, from, to), 0);
            const LONG left = (51 - 64) >> 1, top = (27 - 34) >> 1;
            EXPECT_EQ(Compare(Picture(from, left, top)), "");
            const std::int32_t n = Describe()[DescSteps];
            Draw(0);
            Draw(0);
            EXPECT_EQ(Compare(Picture(from, left, top)), "");
            Draw(n);
            Draw(n, 1);
            EXPECT_EQ(Compare(Picture(to, left, top)), "");
            Reset();
        }
    }
}

}  // namespace
