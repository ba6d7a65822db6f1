// A desktop for the surface transitions: one monitor of a chosen layout, a
// window of a chosen client size on it, a display context on DirectDraw or
// GDI, frames of patterned pictures, and the old picture shown centred before
// a run begins. Tests compare the client area with a model that gives, for
// every pixel, the frame word it shows (or black).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/cpu_profiles.h"
#include "trans_fixture.h"
#include "transitions/base/engine.h"
#include "transitions/base/trans_class.h"
#include "transitions/catalogue/catalogue.h"

namespace surftest {

inline constexpr RECT kScreen{0, 0, 320, 200};
inline constexpr LONG kWindowX = 7, kWindowY = 5;

// What a model says one client pixel shows: a frame word (with the frame it
// comes from, for its 16-bit encoding) or black.
struct Shown {
    const Frame* frame = nullptr;  // null: black
    DWORD word = 0;
};

using ClientModel = std::function<Shown(LONG x, LONG y)>;

// One desktop of a table of step cases: a client area of cw x ch, pictures
// of w x h.
struct StepCase {
    host::PixelLayout layout;
    LONG cw, ch;
    int w, h;
    bool gdi;
};

inline std::string CaseName(const char* kind, const StepCase& c) {
    return std::string(kind) + " " + std::to_string(c.cw) + "x" + std::to_string(c.ch) + " picture " +
           std::to_string(c.w) + "x" + std::to_string(c.h) + (c.gdi ? " gdi" : "");
}

// Positions 0 to n in steps of 1 to 3, every fifth step a jump of `jump`
// when it is not 0.
inline std::vector<int> Positions(int n, int jump = 0) {
    std::vector<int> p{0};
    for (int k = 0; p.back() < n; ++k) p.push_back(std::min(n, p.back() + (jump && k % 5 == 4 ? jump : 1 + k % 3)));
    return p;
}

class SurfaceTest : public ::testing::Test {
protected:
    void Start(host::PixelLayout layout, LONG clientWidth, LONG clientHeight, bool gdi,
               const RECT& screen = kScreen) {
        host::SetDebuggerPresent(false);
        host::UseVirtualClock(1000);
        managed_.emplace();
        host::ResetDesktop();
        host::MonitorSetup m;
        m.rect = screen;
        m.layout = layout;
        ASSERT_TRUE(host::ConfigureMonitors({m}));
        WNDCLASSA wc;
        wc.lpfnWndProc = &transtest::PlainProc;
        wc.lpszClassName = "surfaceTest";
        ASSERT_NE(RegisterClassA(&wc), 0);
        Fresh();
        window_ = CreateWindowExA(0, "surfaceTest", "", WS_POPUP | WS_VISIBLE, kWindowX, kWindowY, clientWidth,
                                  clientHeight, 0, 0, 0, nullptr);
        ASSERT_NE(window_, HWND(0));
        ASSERT_NE(ops_->CreateContext(&context_, window_, gdi ? 1 : 0), 0);
        ASSERT_EQ(context_.ddrawInUse, gdi ? 0 : 1);
        ASSERT_EQ(context_.clientWidth, clientWidth);
        ASSERT_EQ(context_.clientHeight, clientHeight);
        transtest::FillGuard();
    }
    void TearDown() override { Reset(); }
    // Ends the run and frees everything, so that a test may start again.
    void Reset() {
        if (transition_) {
            transition_->cls->End(transition_);
            transition_->cls->Destroy(transition_);
            transition_ = nullptr;
        }
        for (Frame* f : frames_) FrameFree(f);
        for (Bitmap* b : bitmaps_) BitDestroy(b);
        frames_.clear();
        bitmaps_.clear();
        DispDestroyContext(&context_);
        test::UseRealCpu();
        host::SetDebuggerPresent(std::nullopt);
        Fresh();
        host::ResetDesktop();
        managed_.reset();
        host::UseRealClock();
    }
    static void Fresh() {
        DDrawReset();
        DDrawInitClients();
        MonResetForTest();
        host::DDrawClearFaults();
        host::ModuleResetSwitches();
    }

    Frame* MakeFrame(int w, int h, int seed) {
        Bitmap* b = transtest::Pattern(w, h, seed);
        bitmaps_.push_back(b);
        Frame* f = FrameFromBitmapOnDisplay(b, w, h, 0, 0, &context_);
        frames_.push_back(f);
        return f;
    }

    // Shows the old picture centred, creates the class's transition and
    // begins it; the transition's result of Begin.
    std::int32_t Begin(const TransitionClass* cls, Frame* from, Frame* to, std::int32_t direction = 0,
                       std::int32_t variant = 1) {
        EngShowFrame(from, &context_, 1, 1);
        transition_ = TransCreate(cls, direction, variant);
        if (!transition_) return -1;
        return cls->Begin(transition_, 0, from, to, &context_, nullptr);
    }
    void Draw(std::int32_t position, std::int32_t final = 0) {
        transition_->cls->Draw(transition_, position, final, 0);
    }
    void Finish(std::int32_t position) { transition_->cls->Finish(transition_, position); }
    std::vector<std::int32_t> Describe() {
        std::vector<std::int32_t> d(kDescWords);
        transition_->cls->Describe(transition_, d.data());
        return d;
    }

    const MonitorEntry& Entry() const { return context_.monitors[0]; }

    // "" when every client pixel shows what the model says; else the first
    // few differences (client coordinates) and their count.
    std::string Compare(const ClientModel& model) const {
        const host::Monitor* m = host::MonitorAt(0);
        std::string report;
        int bad = 0;
        for (LONG y = 0; y < context_.clientHeight; ++y)
            for (LONG x = 0; x < context_.clientWidth; ++x) {
                const LONG sx = context_.clientX + x, sy = context_.clientY + y;
                if (!transtest::Inside(m->rect, sx, sy)) continue;
                const Shown s = model(x, y);
                const COLORREF want = s.frame ? transtest::ShownColour(m, Entry(), s.frame, s.word) : 0;
                const COLORREF got = m->PixelAt(sx, sy);
                if (got != want && ++bad <= 3) {
                    char line[96];
                    std::snprintf(line, sizeof line, "(%d,%d) got %06X want %06X; ", int(x), int(y), unsigned(got),
                                  unsigned(want));
                    report += line;
                }
            }
        if (bad) report += std::to_string(bad) + " pixels differ";
        return report;
    }

    // Draws the positions in order. Steps are pipelined, so after each Draw
    // the screen shows the model of the position before it; after the second
    // Draw it also shows `first` (the old picture, as the first step leaves
    // it). "" or the first difference.
    std::string StepThrough(const std::vector<int>& positions, const std::function<ClientModel(int)>& model,
                            const ClientModel& first) {
        for (std::size_t k = 0; k < positions.size(); ++k) {
            Draw(positions[k]);
            if (k == 0) continue;
            std::string r = Compare(model(positions[k - 1]));
            if (r.empty() && k == 1) r = Compare(first);
            if (!r.empty()) return "position " + std::to_string(positions[k - 1]) + ": " + r;
        }
        return "";
    }

    // The model of a whole frame at (left, top) of the client area, black
    // around it.
    static ClientModel Picture(const Frame* f, LONG left, LONG top) {
        return [f, left, top](LONG x, LONG y) {
            const LONG fx = x - left, fy = y - top;
            if (fx < 0 || fy < 0 || fx >= f->width || fy >= f->height) return Shown{};
            return Shown{f, f->pixels[fy * f->width + fx]};
        };
    }

    const DisplayOps* ops_ = DispGetOps();
    DisplayContext context_;
    HWND window_ = 0;
    Transition* transition_ = nullptr;
    std::vector<Frame*> frames_;
    std::vector<Bitmap*> bitmaps_;
    std::optional<host::ManagedThread> managed_;
};

// In the full catalogue each id names exactly one entry, of the given class.
inline void ExpectCatalogueClasses(const std::vector<std::pair<int, const TransitionClass*>>& rows) {
    transtest::BuildFullCatalogue();
    const TransitionRegistry* reg = TransRegistry();
    for (const auto& [id, cls] : rows) {
        int found = 0;
        for (int i = 0; i < reg->count; ++i)
            if (reg->entries[i].id == id) {
                EXPECT_EQ(reg->entries[i].cls, cls) << id;
                ++found;
            }
        EXPECT_EQ(found, 1) << id;
    }
    transtest::FreeCatalogue();
}

// Every byte of a frame word darkened to shade / 256, rounded down.
inline DWORD DarkenWord(DWORD word, std::int32_t shade) {
    DWORD out = 0;
    for (int b = 0; b < 32; b += 8) out |= (((word >> b) & 0xFF) * DWORD(shade) / 256) << b;
    return out;
}

}  // namespace surftest
