// BitDraw of a 6000 x 4000 picture into a full-screen 1920 x 1080 window,
// straight into the primary surface and through GDI (DirectDraw absent),
// next to ImageMagick's Hermite resize of the same picture.
#include <benchmark/benchmark.h>

#include "bench_pictures.h"
#include "display/devices/ddraw_state.h"
#include "display/devices/monitors.h"
#include "display/palette/palette.h"
#include "host/desktop/desktop.h"
#include "host/desktop/user.h"
#include "host/gdi/gdi.h"
#include "host/kernel/modules.h"
#include "picture/bitmap_draw.h"

namespace {

LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void DrawLoop(benchmark::State& state, bool direct) {
    host::ResetDesktop();
    host::MonitorSetup setup;
    setup.rect = {0, 0, 1920, 1080};
    host::ConfigureMonitors({setup});
    host::ModuleSetLibraryPresent("DDRAW.DLL", direct);
    DDrawReset();
    DDrawInitClients();
    MonResetForTest();
    PalInit();
    WNDCLASSA wc;
    wc.lpfnWndProc = &Proc;
    wc.lpszClassName = "bitDrawBench";
    RegisterClassA(&wc);
    const HWND window =
        CreateWindowExA(0, "bitDrawBench", "", WS_POPUP | WS_VISIBLE, 0, 0, 1920, 1080, 0, 0, 0, nullptr);
    Bitmap* picture = BenchSmoothPicture(6000, 4000);
    const RECT dest{0, 0, 1920, 1080};
    HDC dc = GetDC(window);
    for (auto _ : state) BitDraw(picture, dc, &dest);
    ReleaseDC(window, dc);
    state.counters["out_MP/s"] =
        benchmark::Counter(double(state.iterations()) * 1920 * 1080 / 1e6, benchmark::Counter::kIsRate);
    state.counters["magick_ms"] = BenchMagickResizeMs(picture, "Hermite", 1920, 1080);
    BitDestroy(picture);
    PalShutdown();
    host::ModuleResetSwitches();
    DDrawReset();
    host::ResetDesktop();
}

void BM_BitDrawDirect6000x4000(benchmark::State& state) { DrawLoop(state, true); }
void BM_BitDrawGdi6000x4000(benchmark::State& state) { DrawLoop(state, false); }

}  // namespace

BENCHMARK(BM_BitDrawDirect6000x4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitDrawGdi6000x4000)->Unit(benchmark::kMillisecond);
