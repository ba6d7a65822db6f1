// The supersampled update on synthetic targets (no display offers one): a
// compiled step resolves exactly the reduced pixels under its items from
// the f x f blocks of the oversampled buffer; the SIMD resolve kernels equal
// their portable averages, on blocks that end just before an unreadable page.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "display/devices/frame.h"
#include "support/guard_page.h"
#include "transitions/base/buffer_pool.h"
#include "transitions/base/span_kernels.h"
#include "transitions/span/span_build.h"
#include "transitions/span/span_oversample.h"

namespace {

constexpr BYTE kUntouched = 0xEE;

// The reduced pixel of column c from the block whose top-left oversampled
// pixel is at `row` + 3 f c.
DWORD Model(const BYTE* row, LONG pitch, int f, int c) {
    DWORD sums[3] = {};
    for (int y = 0; y < f; ++y)
        for (int x = 0; x < f; ++x)
            for (int b = 0; b < 3; ++b) sums[b] += row[y * pitch + (c * f + x) * 3 + b];
    const int shift = f == 2 ? 2 : 4;
    return (sums[0] >> shift) | (sums[1] >> shift) << 8 | (sums[2] >> shift) << 16;
}

TEST(SpanOversample, ResolvesTheReducedPixelsUnderTheStep) {
    constexpr int kW = 37, kH = 11;  // the stream's picture
    std::vector<DWORD> fromPixels(kW * kH), toPixels(kW * kH);
    Frame from, to;
    for (Frame* f : {&from, &to}) f->width = kW, f->height = kH, f->pitch = kW * 4, f->bytesPerPixel = 4;
    from.pixels = fromPixels.data();
    to.pixels = toPixels.data();
    for (int f : {2, 4}) {
        SCOPED_TRACE(f);
        // The stream's pixels start at (5, 3) of the oversampled buffer.
        const int ox = 5, oy = 3;
        const int reducedW = (ox + kW) / f + 1, reducedH = (oy + kH) / f + 1;
        const LONG sourcePitch = LONG(reducedW * f * 3 + 7);
        std::vector<BYTE> source(std::size_t(sourcePitch) * std::size_t(reducedH * f));
        std::mt19937 rng{unsigned(f)};
        for (BYTE& b : source) b = BYTE(rng());
        const LONG targetPitch = reducedW * 4 + 4;
        std::vector<BYTE> reduced(std::size_t(targetPitch) * std::size_t(reducedH), kUntouched);
        // A step of two elements: a rectangle and a row.
        StepRunList* rect = SpanBuildRect(3, 2, 9, 5, &from, &to, kH, 1);
        StepRunList* row = SpanBuildRow(20, 9, 11, &from, &to, kH, 1);
        rect->state = SpanStateNew;
        row->state = SpanStateMix;
        row->alpha = 100;
        StepRunList* list[] = {rect, row};
        BufferPool pool;
        const BYTE* stream = SpanCompile(list, 2, &pool);
        OversampleTarget target;
        target.valid = 1;
        target.factor = f;
        target.originX = ox;
        target.originY = oy;
        target.sourcePixels = source.data();
        target.sourcePitch = sourcePitch;
        target.targetWidth = reducedW;
        target.targetPixels = reduced.data();
        target.targetPitch = targetPitch;
        SpanOversample(stream, target);
        std::set<std::pair<int, int>> under;
        for (int y = 2; y < 7; ++y)
            for (int x = 3; x < 12; ++x) under.insert({(ox + x) / f, (oy + y) / f});
        for (int x = 20; x < 31; ++x) under.insert({(ox + x) / f, (oy + 9) / f});
        for (int y = 0; y < reducedH; ++y)
            for (int c = 0; c < reducedW; ++c) {
                DWORD got;
                std::memcpy(&got, &reduced[std::size_t(y * targetPitch + c * 4)], 4);
                const DWORD want = under.count({c, y}) ? Model(&source[std::size_t(y * f * sourcePitch)], sourcePitch, f, c)
                                                       : 0xEEEEEEEEu;
                ASSERT_EQ(got, want) << "reduced pixel (" << c << "," << y << ")";
            }
        // A target of another depth or factor is left alone.
        std::vector<BYTE> before = reduced;
        target.sourceBytes = 4;
        SpanOversample(stream, target);
        target.sourceBytes = 3;
        target.factor = 3;
        SpanOversample(stream, target);
        EXPECT_EQ(reduced, before);
        SpanFreeRunList(rect);
        SpanFreeRunList(row);
        BufPoolFreeAll(&pool);
    }
}

TEST(SpanOversample, ResolveKernelsEqualTheirAverages) {
    for (int f : {2, 4})
        for (int columns = 0; columns <= 70; ++columns) {
            const LONG pitch = LONG(columns * f * 3);
            // The block rows end at the guard page.
            test::GuardedBytes source(std::size_t(pitch) * std::size_t(f) + 1);
            std::mt19937 rng{unsigned(columns * f)};
            for (std::size_t i = 0; i < source.size(); ++i) source.data()[i] = BYTE(rng());
            const BYTE* row = source.data() + 1;
            std::vector<std::int32_t> list;
            for (int c = columns - 1; c >= 0; c -= 1 + c % 3) list.push_back(c);
            std::vector<BYTE> a(std::size_t(columns) * 4 + 4, kUntouched), b = a;
            (f == 2 ? KrnResolve2 : KrnResolve4)(a.data(), row, pitch, list.data(), list.data() + list.size());
            (f == 2 ? SpanOversampleAverage2 : SpanOversampleAverage4)(b.data(), row, pitch, list.data(),
                                                                        list.data() + list.size());
            ASSERT_EQ(a, b) << "factor " << f << ", " << columns << " columns";
            for (std::int32_t c : list) {
                DWORD got;
                std::memcpy(&got, &a[std::size_t(c) * 4], 4);
                ASSERT_EQ(got, Model(row, pitch, f, c)) << "factor " << f << " column " << c;
            }
        }
}

}  // namespace
