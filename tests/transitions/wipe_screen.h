// Runs a span wipe on the headless display the way the animator steps it
// (each Draw shows what the previous one prepared, positions through the
// class's MapPosition) and compares the picture on screen after every shown
// step with what the model says each pixel shows.
#pragma once

#include <string>
#include <vector>

#include "../support/cpu_profiles.h"
#include "host/desktop/desktop.h"
#include "host/kernel/crt.h"
#include "wipe_model.h"

namespace wipemodel {

// One run: the class, its direction and variant, the picture size, the
// primary monitor's layout, the processor profile (which renderer family
// mixes) and the lead-band flag.
struct WipeRun {
    const SpanClass* cls;
    int direction, variant;
    int w, h;
    host::PixelLayout layout;
    const char* cpu;
    int leadBand;
};

inline std::string Describe(const WipeRun& r) {
    return std::string(r.cls->GetName(r.direction, r.variant)) + " " + std::to_string(r.w) + "x" +
           std::to_string(r.h) + " layout " + std::to_string(static_cast<int>(r.layout)) + " " + r.cpu +
           (r.leadBand ? " lead band" : "");
}

inline const test::CpuProfile& Profile(const char* name) {
    for (const test::CpuProfile& p : test::CpuProfiles())
        if (std::string(p.name) == name) return p;
    return test::CpuProfiles().front();
}

// The positions a test steps through: every one up to `last` when there are
// few, else about 40 spread out, always with 1, last - 1 and last.
inline std::vector<int> Positions(int last) {
    std::vector<int> out;
    const int stride = last <= 48 ? 1 : last / 40;
    for (int p = 1; p < last; p += stride) out.push_back(p);
    if (last > 1 && out.back() != last - 1) out.push_back(last - 1);
    out.push_back(last);
    return out;
}

// Several runs follow one another in one test: each Begin sets up a fresh
// desktop, End takes it down again.
class WipeScreen : public transtest::TransDisplayTest {
protected:
    void TearDown() override { End(); }

    void End() {
        if (!open_) return;
        open_ = false;
        if (t_) {
            t_->cls->End(t_);
            t_->cls->Destroy(t_);
        }
        t_ = nullptr;
        run_ = TransitionRun{};
        LeadBandFlag = 0;
        test::UseRealCpu();
        host::SetDebuggerPresent(std::nullopt);
        transtest::TransDisplayTest::TearDown();
        frames_.clear();
        bitmaps_.clear();
        context_ = DisplayContext{};
    }

    // Begins the run and configures it as the animator does; the stepping
    // of the model gets the descriptor's counts.
    void Begin(const WipeRun& r, Stepping* s) {
        End();
        open_ = true;
        host::SetDebuggerPresent(false);
        test::UseCpuProfile(Profile(r.cpu));
        Start(transtest::TwoMonitors(r.layout, host::PixelLayout::Rgb565), false, false);
        from_ = MakeFrame(r.w, r.h, 1);
        to_ = MakeFrame(r.w, r.h, 2);
        EngShowFrame(from_, &context_, 1, 1);
        LeadBandFlag = r.leadBand;
        t_ = r.cls->Create(r.direction, r.variant);
        ASSERT_NE(t_, nullptr);
        ASSERT_EQ(t_->cls->Begin(t_, 0, from_, to_, &context_, &run_), 0);
        std::int32_t d[kDescWords];
        t_->cls->Describe(t_, d);
        const std::int32_t passes = d[DescPassMode] == 1 ? 1 : d[DescTwoPass] ? 2 : 1;
        const std::int32_t params[kRunParams] = {passes, passes == 2 ? d[DescReverseOdd] : 0, d[DescDirection], -1};
        t_->cls->Configure(t_, params);
        s->n = d[DescSteps];
        s->passes = passes;
        s->reverse = params[ParamReverseOdd];
        s->direction = d[DescDirection];
        s->band = d[DescExtraSteps];
        s->leadBand = r.leadBand;
    }

    SpanTransition* Span() const { return static_cast<SpanTransition*>(t_); }

    // "" when the picture on screen shows, pixel by pixel, what `shown` says.
    std::string ComparePicture(const std::vector<int>& shown, bool wide) const {
        const LONG fx = context_.clientX + context_.viewportX, fy = context_.clientY + context_.viewportY;
        std::string report;
        int bad = 0;
        for (int y = 0; y < from_->height; ++y)
            for (int x = 0; x < from_->width; ++x) {
                const host::Monitor* m = host::MonitorAtPoint(fx + x, fy + y);
                if (!m) continue;
                const MonitorEntry* e = DispFindMonitor(const_cast<DisplayContext*>(&context_), m->handle);
                const int i = y * from_->width + x;
                const DWORD fresh = to_->pixels[i], old = from_->pixels[i];
                const int s = shown[static_cast<std::size_t>(i)];
                const DWORD word = s == -1 ? old : s == -2 ? 0 : s == 256 ? fresh : Mix(fresh, old, s, wide);
                const COLORREF want = transtest::ShownColour(m, *e, to_, word);
                if (m->PixelAt(fx + x, fy + y) != want && ++bad <= 3)
                    report += "(" + std::to_string(x) + "," + std::to_string(y) + ") shows " + std::to_string(s) + "? ";
            }
        if (bad) report += std::to_string(bad) + " pixels differ";
        return report;
    }

    // Steps the run through `positions` (animator positions, rising, the
    // last one the run's end) and checks every shown step; then the final
    // call, after which the screen holds the new frame exactly.
    void StepAndCompare(const Elements& model, const Stepping& s, const std::vector<int>& positions,
                        const std::string& what) {
        const bool wide = Span()->mmx != 0;
        int shownPosition = -1;
        for (int p : positions) {
            const int mapped = t_->cls->MapPosition(t_, p);
            ASSERT_EQ(mapped, s.Mapped(p)) << what << " position " << p;
            t_->cls->Draw(t_, mapped, 0, 1);
            if (shownPosition >= 0) {
                ASSERT_EQ(ComparePicture(Shown(model, s, shownPosition), wide), "")
                    << what << " at position " << shownPosition;
            } else {
                ASSERT_EQ(CheckScreen(from_), "") << what << ": the first call only prepares";
            }
            shownPosition = mapped;
        }
        t_->cls->Draw(t_, shownPosition, 1, 1);
        ASSERT_EQ(ComparePicture(Shown(model, s, shownPosition), wide), "") << what << " at the end";
        EXPECT_EQ(run_.finalNotShown, 0) << what;
        EXPECT_EQ(CheckScreen(to_), "") << what;
    }

    // Every run of the table for the class, each from the generator seeded
    // with `seed`: the built elements are the model's, each shown step is
    // as the model says and the end is the new frame. `model` gets the run
    // and the client area and fills the stepping's remap and order.
    template <class ModelFn>
    void RunAll(const std::vector<WipeRun>& runs, const SpanClass* cls, std::uint32_t seed, ModelFn model) {
        for (const WipeRun& r : runs) {
            if (r.cls != cls) continue;
            SCOPED_TRACE(Describe(r));
            crt::srand(seed);
            Stepping s;
            Begin(r, &s);
            if (HasFatalFailure()) return;
            const Elements e = model(r, context_, &s);
            ASSERT_EQ(CompareElements(Span(), e), "");
            EXPECT_EQ(Span()->remapEnabled, s.remap.empty() ? 0 : 1);
            StepAndCompare(e, s, Positions(s.Last()), Describe(r));
            End();
        }
    }

    Frame* from_ = nullptr;
    Frame* to_ = nullptr;
    Transition* t_ = nullptr;
    TransitionRun run_;
    bool open_ = false;
};

}  // namespace wipemodel
