// The solarize wipe, which the catalogue does not register: the new
// picture's pixels grouped by their brightness into 256 elements, darkest
// first or brightest first, and runs that end on the new picture.
#include <string>

#include "trans_fixture.h"
#include "transitions/base/engine.h"
#include "transitions/base/run.h"
#include "transitions/span/span_base.h"
#include "transitions/span/span_masks.h"

namespace {

class Solarize : public transtest::TransDisplayTest {
protected:
    void SetUp() override {
        Start(transtest::TwoMonitors(host::PixelLayout::Bgrx32, host::PixelLayout::Rgb565), false, false);
    }
    void TearDown() override {
        if (t_) {
            t_->cls->End(t_);
            t_->cls->Destroy(t_);
        }
        transtest::TransDisplayTest::TearDown();
    }
    // A picture of one colour.
    Frame* Flat(int w, int h, BYTE b, BYTE g, BYTE r) {
        Bitmap* bmp = BitCreate("flat", w, h, 24);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                BYTE* p = bmp->rows[y] + 3 * x;
                p[0] = b, p[1] = g, p[2] = r;
            }
        bitmaps_.push_back(bmp);
        Frame* f = FrameFromBitmapOnDisplay(bmp, w, h, 0, 0, &context_);
        frames_.push_back(f);
        return f;
    }
    void Begin(Frame* from, Frame* to, int direction) {
        EngShowFrame(from, &context_, 1, 1);
        t_ = kSsSolarizeDLClass.Create(direction, 1);
        ASSERT_NE(t_, nullptr);
        ASSERT_EQ(t_->cls->Begin(t_, 0, from, to, &context_, &run_), 0);
    }
    SpanTransition* Span() const { return static_cast<SpanTransition*>(t_); }
    // Brightness of a frame word: the mean of its three colour bytes.
    static int Brightness(DWORD word) { return (int(word & 0xFF) + int((word >> 8) & 0xFF) + int((word >> 16) & 0xFF)) / 3; }

    Transition* t_ = nullptr;
    TransitionRun run_;
};

TEST_F(Solarize, NamesAndDescriptor) {
    EXPECT_EQ(std::string(kSsSolarizeDLClass.GetName(0, 1)), "ssSolarizeDL");
    EXPECT_EQ(std::string(kSsSolarizeDLClass.GetName(1, 1)), "ssSolarizeLD");
    Begin(MakeFrame(40, 20, 1), MakeFrame(40, 20, 2), 0);
    std::int32_t d[kDescWords];
    t_->cls->Describe(t_, d);
    const std::int32_t want[7] = {2000, 256, 1, 0, 1, 1, 0};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(d[i], want[i]) << i;
}

TEST_F(Solarize, AFlatPictureIsOneElement) {
    Frame* to = Flat(33, 17, 10, 20, 61);
    Begin(MakeFrame(33, 17, 1), to, 0);
    ASSERT_EQ(Span()->elementCount, 256);
    const int level = Brightness(to->pixels[0]);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(Span()->elements[v]->count, v == level ? 33 * 17 : 0) << v;
}

// Every pixel lies in the element of its brightness, with its own new and
// old words, rows ascending and left to right within a row.
TEST_F(Solarize, ElementsHoldThePixelsOfTheirBrightness) {
    Frame* from = MakeFrame(50, 23, 1);
    Frame* to = MakeFrame(50, 23, 3);
    Begin(from, to, 0);
    int total = 0;
    for (int v = 0; v < 256; ++v) {
        const StepRunList* e = Span()->elements[v];
        int k = 0;
        for (int y = 0; y < 23; ++y) {
            int lastX = -1;
            for (int i = 0; i < e->rowCounts[y]; ++i, ++k) {
                const SpanEntry& entry = e->entries[k];
                ASSERT_GT(int(entry.x), lastX);
                lastX = entry.x;
                EXPECT_EQ(entry.newPixel, to->pixels[y * 50 + entry.x]);
                EXPECT_EQ(entry.oldPixel, from->pixels[y * 50 + entry.x]);
                EXPECT_EQ(Brightness(entry.newPixel), v);
            }
        }
        EXPECT_EQ(k, e->count);
        total += e->count;
    }
    EXPECT_EQ(total, 50 * 23);
}

// Half-way through, darkest first shows the new picture's dark pixels and
// brightest first its bright ones; both end on the new picture.
TEST_F(Solarize, RunsEndOnTheNewPictureInBrightnessOrder) {
    for (int direction : {0, 1}) {
        SCOPED_TRACE(direction);
        Frame* from = Flat(60, 30, 0, 0, 0);
        Frame* to = MakeFrame(60, 30, 2);
        Begin(from, to, direction);
        std::int32_t d[kDescWords];
        t_->cls->Describe(t_, d);
        const std::int32_t params[kRunParams] = {1, 0, d[DescDirection], -1};
        t_->cls->Configure(t_, params);
        t_->cls->Draw(t_, 128, 0, 1);
        t_->cls->Draw(t_, 128, 0, 1);
        const LONG fx = context_.clientX + context_.viewportX, fy = context_.clientY + context_.viewportY;
        int wrong = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 60; ++x) {
                const host::Monitor* m = host::MonitorAtPoint(fx + x, fy + y);
                const MonitorEntry* e = DispFindMonitor(&context_, m->handle);
                const DWORD word = to->pixels[y * 60 + x];
                const bool reached = direction == 0 ? Brightness(word) < 128 : Brightness(word) >= 128;
                const COLORREF want = transtest::ShownColour(m, *e, to, reached ? word : from->pixels[y * 60 + x]);
                wrong += m->PixelAt(fx + x, fy + y) != want;
            }
        EXPECT_EQ(wrong, 0);
        t_->cls->Draw(t_, 256, 0, 1);
        t_->cls->Draw(t_, 256, 1, 1);
        EXPECT_EQ(CheckScreen(to), "");
        t_->cls->End(t_);
        t_->cls->Destroy(t_);
        t_ = nullptr;
    }
}

}  // namespace
