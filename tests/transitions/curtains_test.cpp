#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/kernel/faults.h"
#include "surface_fixture.h"
#include "transitions/base/ease.h"
#include "transitions/command/curtains.h"

namespace {

using surftest::ClientModel;
using surftest::Shown;

enum class Motion { FromLeft, FromRight, Interleaved };

struct CurtainKind {
    const char* name;
    const CommandClass* cls;
    Motion motion;
    bool wide;  // bars a 25th of the client width high
};

const CurtainKind kKinds[] = {
    {"ssCurtainLR", &kSsCurtainLRClass, Motion::FromLeft, false},
    {"ssCurtainRL", &kSsCurtainRLClass, Motion::FromRight, false},
    {"ssIntBarsS", &kSsIntBarsSClass, Motion::Interleaved, false},
    {"ssIntBarsB", &kSsIntBarsBClass, Motion::Interleaved, true},
};

class BarsTest : public surftest::SurfaceTest {
protected:
    void Open(const CommandClass* cls, host::PixelLayout layout, LONG cw, LONG ch, int w, int h, bool gdi) {
        Start(layout, cw, ch, gdi);
        from_ = MakeFrame(w, h, 1);
        to_ = MakeFrame(w, h, 2);
        ASSERT_EQ(Begin(cls, from_, to_), 0);
        cw_ = std::max<LONG>(cw, w);
        ox_ = (cw_ - w) >> 1;
        oy_ = (std::max<LONG>(ch, h) - h) >> 1;
    }
    // The screen before the run: the old picture centred, black around it.
    Shown Before(LONG x, LONG y) const {
        return Picture(from_, (context_.clientWidth - from_->width) >> 1,
                       (context_.clientHeight - from_->height) >> 1)(x, y);
    }
    Shown New(int column, int row) const {
        if (column < 0 || column >= to_->width) return Shown{};
        return Shown{to_, to_->pixels[row * to_->width + column]};
    }
    BarsTransition* Bars() const { return static_cast<BarsTransition*>(transition_); }

    Frame* from_ = nullptr;
    Frame* to_ = nullptr;
    LONG cw_ = 0, ox_ = 0, oy_ = 0;
};

// The curtains and interleaved bars: bar i of height k covers the picture
// rows [i H / nb, (i + 1) H / nb), starts i k positions after the first and
// moves by its own square-eased table; what a bar has not reached yet shows
// what was there before.
class CurtainTest : public BarsTest {
protected:
    void Run(const CurtainKind& kind, host::PixelLayout layout, LONG cw, LONG ch, int w, int h, bool gdi) {
        Open(kind.cls, layout, cw, ch, w, h, gdi);
        Model(kind, cw, ch, w, h);
    }
    void Model(const CurtainKind& kind, LONG cw, LONG ch, int w, int h) {
        kind_ = &kind;
        cw_ = std::max<LONG>(cw, w);
        ox_ = (cw_ - w) >> 1;
        oy_ = (std::max<LONG>(ch, h) - h) >> 1;
        k_ = kind.wide ? std::max<LONG>(1, cw / 25) : std::max<LONG>(ch >= 230 ? 5 : 2, ch / 160);
        nb_ = (h + k_ - 1) / k_;
        travelRight_ = 0;
        if (kind.motion == Motion::Interleaved) {
            travel_ = int(ox_) + w;
            travelRight_ = int(cw_ - ox_);
        } else {
            travel_ = w + int(kind.motion == Motion::FromLeft ? ox_ : cw_ - ox_ - w);
        }
        easeLeft_ = Ease(travel_);
        easeRight_ = Ease(travelRight_);
    }
    static std::vector<std::int32_t> Ease(int n) {
        std::int32_t* table = EaseBuild(n, &EaseSquare);
        std::vector<std::int32_t> v(table, table + n + 1);
        EaseFree(table);
        return v;
    }
    int Steps() const {
        return (kind_->motion == Motion::Interleaved ? std::max(travel_, travelRight_) : travel_) + (nb_ - 1) * k_;
    }

    // The screen once the step at p is shown, over what `before` shows.
    ClientModel At(int p, std::function<Shown(LONG, LONG)> before) const {
        return [this, p, before](LONG x, LONG y) {
            const int fy = int(y - oy_), h = to_->height;
            if (fy < 0 || fy >= h) return before(x, y);
            int bar = 0;
            while ((bar + 1) * h / nb_ <= fy) ++bar;
            const int q = p - bar * k_;
            if (q < 0) return before(x, y);
            const int cw = int(cw_), w = to_->width;
            switch (kind_->motion) {
                case Motion::FromLeft: {
                    const int t = easeLeft_[std::min(q, travel_)];
                    return x < t ? New(int(x) + w - t, fy) : before(x, y);
                }
                case Motion::FromRight: {
                    const int t = easeLeft_[std::min(q, travel_)];
                    return x >= cw - t ? New(int(x) - cw + t, fy) : before(x, y);
                }
                case Motion::Interleaved:
                    if (bar % 2 == 0) {
                        const int l = easeLeft_[std::min(q, travel_)];
                        return x < l ? New(int(x) + w - l, fy) : before(x, y);
                    } else {
                        const int r = easeRight_[std::min(q, travelRight_)];
                        return x >= cw - r ? New(int(x) - cw + r, fy) : before(x, y);
                    }
            }
            return Shown{};
        };
    }
    ClientModel At(int p) const {
        return At(p, [this](LONG x, LONG y) { return Before(x, y); });
    }

    const CurtainKind* kind_ = nullptr;
    int k_ = 0, nb_ = 0, travel_ = 0, travelRight_ = 0;
    std::vector<std::int32_t> easeLeft_, easeRight_;
};

using surftest::StepCase;

const StepCase kStepCases[] = {
    {host::PixelLayout::Bgrx32, 101, 30, 97, 23, false},  // margins of odd and even size
    {host::PixelLayout::Bgrx32, 70, 41, 70, 41, false},   // window and picture equal
    {host::PixelLayout::Bgr24, 96, 17, 81, 16, false},
    {host::PixelLayout::Rgb565, 99, 21, 90, 19, false},
    {host::PixelLayout::Bgrx32, 120, 26, 101, 25, true},  // GDI
    {host::PixelLayout::Rgb565, 60, 20, 51, 17, true},    // GDI on a 16-bit screen
    {host::PixelLayout::Bgrx32, 12, 7, 5, 3, false},      // tiny
    {host::PixelLayout::Bgrx32, 40, 6, 37, 1, false},     // one row
};

TEST_F(CurtainTest, EveryStepShowsTheBarsAtThePreviousPosition) {
    for (const CurtainKind& kind : kKinds)
        for (const StepCase& c : kStepCases) {
            SCOPED_TRACE(surftest::CaseName(kind.name, c));
            Run(kind, c.layout, c.cw, c.ch, c.w, c.h, c.gdi);
            ASSERT_EQ(Bars()->barHeight, k_);
            ASSERT_EQ(Bars()->barCount, nb_);
            const int n = Steps();
            ASSERT_EQ(Describe(), (std::vector<std::int32_t>{2000, n, 0, 0, 1, 1, 0, 0, 0, 0, 0}));
            ASSERT_EQ(StepThrough(surftest::Positions(n), [this](int p) { return At(p); },
                                  [this](LONG x, LONG y) { return Before(x, y); }),
                      "");
            Draw(n, 1);
            EXPECT_EQ(Compare(Picture(to_, ox_, oy_)), "") << "every bar rests at its place";
            Reset();
        }
}

// A repaint fills the client area black, puts the old picture back and
// copies the bars over it.
TEST_F(CurtainTest, FinishRepaintsFromBothSlots) {
    for (const CurtainKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        Run(kind, host::PixelLayout::Bgrx32, 101, 30, 97, 23, false);
        for (int p : {0, 20, 40}) Draw(p);
        transtest::FillGuard();
        Finish(Steps());
        EXPECT_EQ(Compare(At(40, Picture(from_, ox_, oy_))), "");
        Reset();
    }
}

TEST_F(CurtainTest, WithoutTheOldPictureARepaintShowsBlackWhereItWas) {
    // Under GDI every slot and the easing table take memory from the host
    // heap, in the order slot 0, easing table, slot 1: the third fails.
    Start(host::PixelLayout::Bgrx32, 101, 30, true);
    from_ = MakeFrame(97, 23, 1);
    to_ = MakeFrame(97, 23, 2);
    EngShowFrame(from_, &context_, 1, 1);
    host::KernelAddFault(host::KernelFault::Allocation, 2, 1);
    transition_ = TransCreate(&kSsCurtainLRClass, 0, 1);
    const std::int32_t begun = transition_->cls->Begin(transition_, 0, from_, to_, &context_, nullptr);
    host::KernelClearFaults();
    ASSERT_EQ(begun, 0) << "the run goes on without the old picture";
    ASSERT_EQ(Bars()->oldKept, 0);
    Model(kKinds[0], 101, 30, 97, 23);
    Draw(0);
    Draw(30);
    Finish(30);
    EXPECT_EQ(Compare(At(30, [](LONG, LONG) { return Shown{}; })), "");
}

struct HeightCase {
    const CommandClass* cls;
    LONG cw, ch;
    bool windowless;
    std::int32_t k;
};

TEST_F(CurtainTest, BarHeightsFollowTheWindow) {
    const HeightCase cases[] = {
        {&kSsCurtainLRClass, 40, 600, false, 5},   // 600 / 160 = 3, raised to 5
        {&kSsIntBarsSClass, 40, 600, false, 5},
        {&kSsCurtainRLClass, 40, 1000, false, 6},
        {&kSsCurtainLRClass, 40, 229, false, 2},
        {&kSsCurtainLRClass, 40, 200, false, 2},
        {&kSsCurtainLRClass, 40, 200, true, 1},    // a windowless display
        {&kSsIntBarsBClass, 800, 40, false, 32},   // a 25th of the width, whatever the height
        {&kSsIntBarsBClass, 800, 600, false, 32},
        {&kSsIntBarsBClass, 20, 40, false, 1},     // narrower than 25: one row, not none
    };
    for (const HeightCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.cw) + "x" + std::to_string(c.ch));
        Start(host::PixelLayout::Bgrx32, c.cw, c.ch, false, RECT{0, 0, 820, 1010});
        if (c.windowless) {
            context_.windowless = 1;
            context_.windowlessWidth = c.cw;
            context_.windowlessHeight = c.ch;
        }
        from_ = MakeFrame(20, 30, 1);
        to_ = MakeFrame(20, 30, 2);
        ASSERT_EQ(Begin(c.cls, from_, to_), 0);
        EXPECT_EQ(Bars()->barHeight, c.k);
        EXPECT_EQ(Bars()->barCount, (30 + c.k - 1) / c.k);
        Reset();
    }
}

TEST_F(CurtainTest, TheCatalogueRowsHoldTheClasses) {
    surftest::ExpectCatalogueClasses({{195, &kSsCurtainLRClass},
                                      {196, &kSsCurtainRLClass},
                                      {197, &kSsIntBarsSClass},
                                      {198, &kSsIntBarsBClass}});
}

TEST_F(CurtainTest, NamesOfTheClasses) {
    for (const CurtainKind& kind : kKinds) EXPECT_STREQ(kind.cls->GetName(0, 1), kind.name);
    EXPECT_STREQ(kSsFallingBarsClass.GetName(0, 1), "ssFallingBars");
}

// The falling bars: at time t = p / 1000 x 2 s the bar i has fallen
// 4.9 s (t - start)^2 pixels with s = (H + oy) 40 / 49, at most to its place,
// starting (nb - 1 - i) (2 - 0.5) / nb seconds in; above each bar the old
// picture is restored, and a lower bar is drawn over a higher one.
class FallingBarsTest : public BarsTest {
protected:
    ClientModel At(int p) const {
        const int h = to_->height, oy = int(oy_), k = std::max(ch_ >= 230 ? 5 : 2, ch_ / 35);
        const int nb = (h + k - 1) / k;
        const double t = p / 1000.0 * 2.0, delay = 1.5 / nb, s = (h + oy) * 40.0 / 49.0;
        struct Drawn {
            int top, bottom, bar;
        };
        std::vector<Drawn> drawn;
        int last = 0;
        for (int i = 0; i < nb; ++i) {
            const double start = (nb - 1 - i) * delay;
            if (t < start) continue;
            const int bottom = (i + 1) * h / nb, height = bottom - i * h / nb;
            const int v = int(std::min<double>(oy + bottom, std::floor(4.9 * s * (t - start) * (t - start))));
            if (v > std::max(0, v - height)) {
                drawn.push_back({std::max(0, v - height), v, bottom});
                last = v;
            }
        }
        return [this, drawn, last](LONG x, LONG y) {
            const int fx = int(x - ox_);
            if (fx < 0 || fx >= to_->width || y >= last) return Before(x, y);
            for (auto d = drawn.rbegin(); d != drawn.rend(); ++d)
                if (y >= d->top && y < d->bottom) return New(fx, d->bar - (d->bottom - int(y)));
            return y < oy_ ? Shown{} : Shown{from_, from_->pixels[(y - oy_) * from_->width + fx]};
        };
    }
    int ch_ = 0;
};

TEST_F(FallingBarsTest, EveryStepShowsTheBarsFallen) {
    const StepCase cases[] = {
        {host::PixelLayout::Bgrx32, 101, 60, 97, 23, false},
        {host::PixelLayout::Rgb565, 64, 40, 64, 40, false},
        {host::PixelLayout::Bgrx32, 50, 71, 41, 33, true},
        {host::PixelLayout::Bgrx32, 9, 5, 5, 1, false},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(surftest::CaseName("ssFallingBars", c));
        ch_ = c.ch;
        Open(&kSsFallingBarsClass, c.layout, c.cw, c.ch, c.w, c.h, c.gdi);
        ASSERT_EQ(Describe(), (std::vector<std::int32_t>{2000, 1000, 0, 0, 1, 1, 0, 0, 0, 0, 0}));
        std::vector<int> positions{0};
        for (int k = 0; positions.back() < 1000; ++k) positions.push_back(std::min(1000, positions.back() + 7 + k % 29));
        ASSERT_EQ(StepThrough(positions, [this](int p) { return At(p); }, Picture(from_, ox_, oy_)), "");
        Draw(1000, 1);
        EXPECT_EQ(Compare(Picture(to_, ox_, oy_)), "") << "at the end every bar rests at its place";
        Draw(500);
        transtest::FillGuard();
        Finish(0);  // the pending position is drawn, then black around the picture
        const ClientModel mid = At(500), picture = Picture(to_, ox_, oy_);
        EXPECT_EQ(Compare([&](LONG x, LONG y) { return picture(x, y).frame ? mid(x, y) : Shown{}; }), "");
        Reset();
    }
}

TEST_F(FallingBarsTest, CreateKeepsDirectionAndVariant) {
    Transition* t = TransCreate(&kSsFallingBarsClass, 1, 2);
    std::int32_t d[kDescWords];
    t->cls->Describe(t, d);
    EXPECT_EQ(d[DescDirection], 1);
    EXPECT_EQ(d[DescTwoPass], 1);
    t->cls->Destroy(t);
}

}  // namespace
