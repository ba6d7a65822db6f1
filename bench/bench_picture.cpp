// The bitmap library's heavy loops on the sizes the slide composer meets: a
// full-screen canvas and a caption mask.
#include <benchmark/benchmark.h>

#include "picture/bitmap.h"
#include "picture/bitmap_fill.h"
#include "picture/bitmap_filter.h"

namespace {

Bitmap* Canvas() {
    Bitmap* bmp = BitCreate("canvas", 1920, 1080, 24);
    for (int y = 0; y < bmp->height; ++y)
        for (int i = 0; i < bmp->stride; ++i) bmp->rows[y][i] = BYTE(i * 7 + y);
    return bmp;
}

// A caption-like mask: stripes of ink 10 pixels wide.
Bitmap* Caption() {
    Bitmap* bmp = BitCreate("mask", 800, 100, 8);
    for (int y = 0; y < bmp->height; ++y)
        for (int x = 0; x < bmp->width; ++x) bmp->rows[y][x] = BYTE(((x / 10 + y / 10) & 1) * 255);
    return bmp;
}

void SetPixels(benchmark::State& state, const Bitmap* bmp) {
    state.counters["Mpixel/s"] = benchmark::Counter(double(bmp->width) * bmp->height * double(state.iterations()) / 1e6,
                                                    benchmark::Counter::kIsRate);
}

// Fills a full-HD canvas with the two styles, once per iteration.
void FillCanvas(benchmark::State& state, const RECT& rect, int thickness, const BitFillStyle& inner,
                const BitFillStyle& outer) {
    Bitmap* canvas = Canvas();
    for (auto _ : state) BitFillRect(canvas, rect, thickness, inner, outer);
    SetPixels(state, canvas);
    BitDestroy(canvas);
}

// A soft-edged translucent panel over a translucent surround.
void BM_BitFillRectBandFullHd(benchmark::State& state) {
    BitFillStyle inner;
    inner.color = RGB(10, 20, 30);
    inner.opacity = 128;
    BitFillStyle outer;
    outer.opacity = 200;
    FillCanvas(state, RECT{100, 100, 1820, 980}, 20, inner, outer);
}
BENCHMARK(BM_BitFillRectBandFullHd)->Unit(benchmark::kMillisecond);

// A picture layer: an opaque picture copied into the canvas, nothing outside.
void BM_BitFillRectPictureFullHd(benchmark::State& state) {
    Bitmap* picture = Canvas();
    BitFillStyle inner;
    inner.bit = picture;
    inner.bitX = 7;
    inner.bitY = 3;
    BitFillStyle outer;
    outer.opacity = 0;
    FillCanvas(state, RECT{7, 3, 1900, 1070}, 0, inner, outer);
    BitDestroy(picture);
}
BENCHMARK(BM_BitFillRectPictureFullHd)->Unit(benchmark::kMillisecond);

void BM_BitBlurRadius4FullHd(benchmark::State& state) {
    Bitmap* canvas = Canvas();
    for (auto _ : state) BitDestroy(BitBlur(canvas, 4));
    SetPixels(state, canvas);
    BitDestroy(canvas);
}
BENCHMARK(BM_BitBlurRadius4FullHd)->Unit(benchmark::kMillisecond);

void BM_BitSpreadCaption(benchmark::State& state) {
    Bitmap* mask = Caption();
    const int angle = int(state.range(0));
    for (auto _ : state) BitDestroy(BitSpreadPadded(mask, 18, angle, 30));
    SetPixels(state, mask);
    BitDestroy(mask);
}
BENCHMARK(BM_BitSpreadCaption)->Arg(-1)->Arg(45)->Unit(benchmark::kMillisecond);

void BM_BitEmbossCaption(benchmark::State& state) {
    Bitmap* canvas = Canvas();
    Bitmap* mask = Caption();
    for (auto _ : state) BitEmboss(canvas, mask, 100, 100, RGB(255, 255, 255), 192, 0, 150, 45, 3, 60);
    SetPixels(state, mask);
    BitDestroy(mask);
    BitDestroy(canvas);
}
BENCHMARK(BM_BitEmbossCaption)->Unit(benchmark::kMillisecond);

}  // namespace
