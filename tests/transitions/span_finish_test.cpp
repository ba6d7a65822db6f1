// Finish of a paused span run redraws the picture the steps had drawn up to
// the position, whatever the class: also where elements share pixels (the
// straight beams of the radars and fans, the rows a random front takes twice,
// the sides of the rectangle wipes), a pixel that a reached element gave the
// new picture keeps it.
#include <string>
#include <vector>

#include "transitions/span/span_fades.h"
#include "transitions/span/span_masks.h"
#include "transitions/span/span_wipes_radial.h"
#include "transitions/span/span_wipes_rect.h"
#include "transitions/span/span_wipes_simple.h"
#include "transitions/span/span_wipes_sine.h"
#include "wipe_screen.h"

namespace {

using wipemodel::Stepping;
using wipemodel::WipeRun;

class PausedFinish : public wipemodel::WipeScreen {
protected:
    // The picture's pixels as the monitors show them.
    std::vector<COLORREF> Snapshot() const {
        const LONG fx = context_.clientX + context_.viewportX, fy = context_.clientY + context_.viewportY;
        std::vector<COLORREF> out;
        for (int y = 0; y < from_->height; ++y)
            for (int x = 0; x < from_->width; ++x) {
                const host::Monitor* m = host::MonitorAtPoint(fx + x, fy + y);
                out.push_back(m ? m->PixelAt(fx + x, fy + y) : 0);
            }
        return out;
    }

    // "" when Finish at the animator position p of a one-pass run without
    // a lead band shows what the steps up to p showed (backwards, Finish
    // counts the element of the position's own step as reached).
    std::string FinishMatchesSteps(const WipeRun& r, int quarter) {
        crt::srand(7);
        Stepping s;
        Begin(r, &s);
        if (HasFatalFailure()) return "Begin failed";
        const int p = t_->cls->MapPosition(t_, s.Last() * quarter / 4);
        t_->cls->Draw(t_, p + r.direction, 0, 1);
        t_->cls->Draw(t_, p + r.direction, 1, 1);
        const std::vector<COLORREF> stepped = Snapshot();
        t_->cls->Finish(t_, p);
        const std::vector<COLORREF> finished = Snapshot();
        int bad = 0;
        for (std::size_t i = 0; i < stepped.size(); ++i) bad += stepped[i] != finished[i];
        End();
        return bad ? std::to_string(bad) + " pixels differ at position " + std::to_string(p) : "";
    }
};

TEST_F(PausedFinish, ShowsWhatTheStepsShowed) {
    // The interleaved rings have no direction and walk their own order.
    const SpanClass* classes[] = {
        &kSsDissolveClass,    &kSsSquaresClass,       &kSsPuzzleClass,        &kSsCircleOutClass,
        &kSsRadarCWClass,     &kSsDRadarCWClass,      &kSsCircleBTClass,      &kSsCircleLRClass,
        &kSsCircleLRFClass,   &kSsFanBCloseClass,     &kSsFanTCloseClass,     &kSsSineTBClass,
        &kSsRandomTBClass,    &kSsWipeLRClass,        &kSsWipeTBClass,        &kSsWipeLTRBClass,
        &kSsWipeLBRTClass,    &kSsDoubleWipeLRRLClass, &kSsDoubleWipeTBBTClass, &kSsWipeDIULLRClass,
        &kSsWipeDILLURClass,  &kSsCloseHClass,        &kSsCloseVClass,        &kSsRectOutClass,
        &kSsBlindsClass,      &kSsMBlindsTBClass,     &kSsBillboardClass,     &kSsMovingBillBoardLRClass,
        &kSsDiamondClass,     &kSsCornerOutClass,     &kSsCircleOutIntClass,
    };
    for (const SpanClass* cls : classes)
        for (int direction : {0, 1}) {
            if (direction == 1 && cls == &kSsCircleOutIntClass) continue;
            for (int quarter : {1, 2, 3}) {
                const WipeRun r{cls, direction, 1, 41, 23, host::PixelLayout::Bgrx32, "sse", 0};
                EXPECT_EQ(FinishMatchesSteps(r, quarter), "") << wipemodel::Describe(r);
                if (HasFatalFailure()) return;
            }
        }
}

}  // namespace
