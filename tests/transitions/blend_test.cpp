// The cross-fade: SpanBlendFrames against a per-pixel computation of the
// blend at every depth in both kernel families, the class's steps in thirds
// of the rows, its final and failed draws, on a display.
#include <vector>

#include "host/ddraw/ddraw.h"
#include "trans_fixture.h"
#include "transitions/base/ease.h"
#include "transitions/base/engine.h"
#include "transitions/base/run.h"
#include "transitions/span/blend_fade.h"

namespace {

using transtest::TransDisplayTest;

// The blended word of two frame words: wide in 256 levels on every byte,
// plain as the sum of the two weighted table values per byte (per reduced
// channel for 16 bits, where the words hold 6-bit values).
DWORD Blended(DWORD a, DWORD b, DWORD f, bool wide) {
    DWORD out = 0;
    for (int s = 0; s < 32; s += 8) {
        const DWORD x = (a >> s) & 0xFF, y = (b >> s) & 0xFF;
        const DWORD v = wide ? (x * f + y * (256 - f)) >> 8 : ((x * f) >> 8) + ((y * (256 - f)) >> 8);
        out |= (v & 0xFF) << s;
    }
    return out;
}

TEST(SpanBlendFrames, MatchesThePerPixelBlendAtEveryDepth) {
    const int w = 7, h = 5;
    std::vector<DWORD> a(w * h), b(w * h);
    for (int i = 0; i < w * h; ++i) {
        a[i] = DWORD(i * 0x0B1F3D) & 0x001F3F1F;
        b[i] = DWORD(0x003F3F3F - i * 0x010203) & 0x001F3F1F;
    }
    const std::int32_t shifts32[3] = {0, 8, 16}, widths32[3] = {8, 8, 8};
    const std::int32_t shifts565[3] = {0, 5, 11}, widths565[3] = {5, 6, 5};
    for (int bits : {32, 24, 16}) {
        const std::int32_t* shifts = bits == 16 ? shifts565 : shifts32;
        const std::int32_t* widths = bits == 16 ? widths565 : widths32;
        for (int wide : {0, 1}) {
            for (DWORD f : {0u, 1u, 77u, 128u, 255u, 256u}) {
                BlendWeightTables tables;
                const int bytes = bits / 8;
                std::vector<BYTE> screen(w * h * bytes + 4, 0xEE);
                SpanBlendFrames(int(f), 0, 1, a.data(), w * 4, b.data(), w * 4, PixelRef{screen.data(), 0},
                                w * bytes, w, h, wide, bits, shifts, widths, nullptr, &tables);
                for (int i = 0; i < w * h; ++i) {
                    DWORD want = Blended(a[i], b[i], f, wide);
                    if (bits == 16) {
                        want = wide ? SpanPackWide(want, shifts, widths)
                                    : (want & 0xFF) | ((want >> 8) & 0xFF) << 5 | ((want >> 16) & 0xFF) << 11;
                    }
                    DWORD got = 0;
                    std::memcpy(&got, &screen[i * bytes], bytes);
                    const DWORD mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
                    ASSERT_EQ(got, want & mask) << bits << " wide " << wide << " f " << f << " pixel " << i;
                }
                EXPECT_EQ(screen[w * h * bytes], 0xEE);  // nothing past the last pixel
            }
        }
    }
}

TEST(SpanBlendFrames, PassesAndClipRows) {
    const int w = 4, h = 7;
    std::vector<DWORD> a(w * h, 0x00102030), b(w * h, 0x00F0E0D0);
    std::int32_t data[] = {1, 1, 3};
    std::int32_t rows[] = {kClipRowVisible, kClipRowHidden, kClipRowList, 0, 0, 0, 0};
    ClipSegments clip;
    clip.data = data;
    clip.rows = rows;
    const std::int32_t s[3] = {0, 8, 16}, wd[3] = {8, 8, 8};
    std::vector<DWORD> screen(w * h, 0);
    BlendWeightTables tables;
    SpanBlendFrames(0, 1, 3, a.data(), w * 4, b.data(), w * 4, PixelRef{reinterpret_cast<BYTE*>(screen.data()), 0},
                    w * 4, w, h, 1, 32, s, wd, &clip, &tables);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows 1 and 4 of the pass; row 1 is hidden, row 4 visible whole.
            const bool drawn = y == 4;
            EXPECT_EQ(screen[y * w + x], drawn ? 0x00F0E0D0u : 0u) << x << "," << y;
        }
}

class BlendClass : public TransDisplayTest {
protected:
    void Begin(transtest::Cpu cpu) {
        transtest::UseCpu(cpu);
        Start(transtest::TwoMonitors(host::PixelLayout::Bgrx32, host::PixelLayout::Rgb565), true, false);
        from_ = MakeFrame(240, 80, 1);
        to_ = MakeFrame(240, 80, 2);
        EngShowFrame(from_, &context_, 1, 1);
        t_ = kSsBlendClass.Create(0, 1);
        ASSERT_EQ(t_->cls->Begin(t_, 0, from_, to_, &context_, &run_), 0);
        std::int32_t d[kDescWords];
        t_->cls->Describe(t_, d);
        EXPECT_EQ(d[DescDuration], 1500);
        EXPECT_EQ(d[DescSteps], 256);
        EXPECT_EQ(d[DescPassMode], 1);
        ease_ = EaseBuild(256, &EaseCubic);
    }
    void TearDown() override {
        if (t_) {
            t_->cls->End(t_);
            t_->cls->Destroy(t_);
        }
        EaseFree(ease_);
        TransDisplayTest::TearDown();
    }
    // The frame the screen should show at position p for the given rows.
    Frame* Expected(std::int32_t p, int firstRow, int rowStep, bool wide) {
        Frame* f = MakeFrame(240, 80, 1);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 240; ++x) {
                const int i = y * 240 + x;
                const bool updated = y >= firstRow && (y - firstRow) % rowStep == 0;
                f->pixels[i] = updated ? Blended(from_->pixels[i], to_->pixels[i], DWORD(256 - ease_[p]), wide)
                                       : from_->pixels[i];
            }
        return f;
    }
    Frame* from_ = nullptr;
    Frame* to_ = nullptr;
    Transition* t_ = nullptr;
    TransitionRun run_;
    std::int32_t* ease_ = nullptr;
};

TEST_F(BlendClass, FinalDrawsBlendEveryRowWide) {
    Begin(transtest::Cpu::IntelSse);
    for (std::int32_t p : {0, 40, 128, 200, 256}) {
        t_->cls->Draw(t_, p, 1, 0);
        ASSERT_EQ(CheckScreen(Expected(p, 0, 1, true)), "") << p;
    }
}

TEST_F(BlendClass, FinalDrawsBlendEveryRowPlain) {
    Begin(transtest::Cpu::NoMmx);
    for (std::int32_t p : {0, 99, 256}) {
        t_->cls->Draw(t_, p, 1, 0);
        ASSERT_EQ(CheckScreen(Expected(p, 0, 1, false)), "") << p;
    }
}

TEST_F(BlendClass, StepsUpdateThirdsOfTheRows) {
    Begin(transtest::Cpu::Amd3dNow);
    t_->cls->Draw(t_, 100, 0, 0);
    EXPECT_EQ(CheckScreen(Expected(100, 0, 3, true)), "");
    // A failed lock changes nothing, not even which third comes next.
    host::DDrawFailLocks(1);
    t_->cls->Draw(t_, 150, 0, 0);
    EXPECT_EQ(CheckScreen(Expected(100, 0, 3, true)), "");
    t_->cls->Draw(t_, 100, 0, 0);
    t_->cls->Draw(t_, 100, 0, 0);
    EXPECT_EQ(CheckScreen(Expected(100, 0, 1, true)), "");
}

TEST_F(BlendClass, AFinalDrawThatCannotLockLeavesTheRepaintToTheCaller) {
    Begin(transtest::Cpu::IntelSse);
    host::DDrawFailLocks(1);
    t_->cls->Draw(t_, 256, 1, 0);
    EXPECT_EQ(run_.finalNotShown, 1);
    t_->cls->Draw(t_, 256, 1, 0);
    EXPECT_EQ(run_.finalNotShown, 0);
    EXPECT_EQ(CheckScreen(to_), "");
}

TEST_F(BlendClass, FinishDrawsThePositionAndTheBorder) {
    Begin(transtest::Cpu::IntelSse);
    transtest::FillGuard();
    t_->cls->Finish(t_, 77);
    EXPECT_EQ(CheckScreen(Expected(77, 0, 1, true)), "");
}

}  // namespace
