// GDI presentation speed in megapixels per second: a 1920 x 1080 24-bit DIB
// put on a window with SetDIBitsToDevice (the GDI back end's present) and a
// 1280 x 720 one stretched over it with StretchDIBits, on a 32-bit and on a
// 5-6-5 monitor, and a whole-window FillRect; beside them memset and memcpy
// of the screen's bytes, the floor any of them could reach.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_goals.h"
#include "host/desktop/desktop.h"
#include "host/desktop/user.h"
#include "host/gdi/gdi.h"

namespace {

constexpr LONG kWidth = 1920, kHeight = 1080;

LRESULT BenchProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A desktop with one monitor of the layout and a window filling it.
HWND SetUpWindow(host::PixelLayout layout) {
    host::ResetDesktop();
    host::MonitorSetup setup;
    setup.layout = layout;
    host::ConfigureMonitors({setup});
    WNDCLASSA wc;
    wc.lpfnWndProc = &BenchProc;
    wc.lpszClassName = "gdiBench";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "gdiBench", "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, 0, 0, 0,
                           nullptr);
}

host::PixelLayout LayoutArg(const benchmark::State& state) {
    return state.range(0) == 16 ? host::PixelLayout::Rgb565 : host::PixelLayout::Bgrx32;
}

struct Picture {
    BITMAPINFO info;
    std::vector<BYTE> bits;
    Picture(LONG width, LONG height) {
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biBitCount = 24;
        bits.resize(std::size_t(((width * 3 + 3) & ~3) * height));
        for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = BYTE(i * 7);
    }
};

// memcpy of a frame of the screen's bytes (4 or 2 a pixel), timed over
// `repeats` frames: the floor a transfer's writes could reach.
double MemcpyFrameMs(int bitsPerPixel, int repeats) {
    const std::size_t bytes = std::size_t(kWidth) * kHeight * std::size_t(bitsPerPixel / 8);
    std::vector<BYTE> from(bytes, 1), to(bytes);
    return bench::TimeMs(repeats, [&] {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    });
}

// Runs draw(dc) on a full-screen window of the layout the argument names and
// reports the screen's megapixels per second; with `goal`, also the time next
// to memcpy of the frame from the same run (goal: within 2x).
template <class Draw>
void DrawLoop(benchmark::State& state, Draw&& draw, bool goal = false) {
    HWND window = SetUpWindow(LayoutArg(state));
    HDC dc = GetDC(window);
    for (auto _ : state) draw(dc);
    if (goal) {
        const int repeats = int(std::max<benchmark::IterationCount>(state.iterations(), 1));
        const double oursMs = bench::TimeMs(repeats, [&] { draw(dc); });
        state.SetLabel(bench::ReportGoal(state, "ours_ms", oursMs, "memcpy_frame_ms",
                                         MemcpyFrameMs(int(state.range(0)), repeats), 2.0,
                                         "goal: within 2x of memcpy of the frame"));
    }
    ReleaseDC(window, dc);
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations()) * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
}

void BM_SetDIBitsToDevice(benchmark::State& state) {
    Picture picture(kWidth, kHeight);
    DrawLoop(state, [&](HDC dc) {
        SetDIBitsToDevice(dc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, picture.bits.data(), &picture.info,
                          DIB_RGB_COLORS);
    }, true);
}
BENCHMARK(BM_SetDIBitsToDevice)->Arg(32)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_StretchDIBits(benchmark::State& state) {
    Picture picture(1280, 720);
    DrawLoop(state, [&](HDC dc) {
        StretchDIBits(dc, 0, 0, kWidth, kHeight, 0, 0, 1280, 720, picture.bits.data(), &picture.info,
                      DIB_RGB_COLORS, SRCCOPY);
    }, state.range(0) == 32);  // the goal is set for the 32-bit screen
}
BENCHMARK(BM_StretchDIBits)->Arg(32)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_FillRect(benchmark::State& state) {
    HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
    const RECT all{0, 0, kWidth, kHeight};
    DrawLoop(state, [&](HDC dc) { FillRect(dc, &all, brush); });
    DeleteObject(brush);
}
BENCHMARK(BM_FillRect)->Arg(32)->Arg(16)->Unit(benchmark::kMillisecond);

// The references: memset and memcpy of a 32-bit (argument 32) or 16-bit
// screen's bytes.
void BM_ScreenMemset(benchmark::State& state) {
    std::vector<BYTE> screen(std::size_t(kWidth) * kHeight * std::size_t(state.range(0) / 8));
    for (auto _ : state) {
        std::memset(screen.data(), 0x5A, screen.size());
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations()) * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScreenMemset)->Arg(32)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_ScreenMemcpy(benchmark::State& state) {
    const std::size_t bytes = std::size_t(kWidth) * kHeight * std::size_t(state.range(0) / 8);
    std::vector<BYTE> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations()) * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScreenMemcpy)->Arg(32)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
