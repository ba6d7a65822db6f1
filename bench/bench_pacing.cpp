// How a show keeps time on the real clock.
//
// Frame pacing: one 1000 ms cross-fade (ssBlend) of two 1920 x 1080 pictures
// on a 32-bit monitor of that size refreshing at 60 and at 144 Hz, timed by
// its animator as a show times it. A run that keeps pace draws once per
// refresh; the refreshes it missed are the ones it did not draw. Beside it,
// the time pixman takes for one whole-frame blend of the same pictures: the
// cost of a step done by the outside library, against the same budget.
//
// Start-up: the program started on the demo package, headless, until the
// first slide comes in. Beside it, djpeg started on a 1920 x 1080 JPEG (the
// cost of starting a process and decoding one large picture with the outside
// decoder) and a process that does nothing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pixman.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "bench_screen.h"
#include "display/devices/ddraw_state.h"
#include "display/devices/display_context.h"
#include "display/devices/monitors.h"
#include "host/desktop/desktop.h"
#include "host/desktop/user.h"
#include "host/kernel/time.h"
#include "picture/bitmap.h"
#include "picture/bitmap_frame.h"
#include "support/pnm.h"
#include "support/support.h"
#include "transitions/base/engine.h"
#include "transitions/base/run.h"
#include "transitions/catalogue/catalogue.h"
#include "transitions/catalogue/engine_api.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr LONG kWidth = 1920, kHeight = 1080;
constexpr std::int32_t kBlendId = 171;
constexpr std::int32_t kRunMs = 1000;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One whole-frame cross-fade step by pixman: the old picture, then the new
// one over it at half opacity.
double PixmanStepMs(const Frame* from, const Frame* to) {
    std::vector<std::uint32_t> screen(std::size_t(kWidth) * kHeight);
    const int stride = kWidth * 4;
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight,
                                                   static_cast<std::uint32_t*>(from->pixels), stride);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight,
                                                   static_cast<std::uint32_t*>(to->pixels), stride);
    pixman_image_t* out = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, screen.data(), stride);
    const pixman_color_t half{0, 0, 0, 0x8000};
    pixman_image_t* mask = pixman_image_create_solid_fill(&half);
    constexpr int kRounds = 10;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, out, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        pixman_image_composite32(PIXMAN_OP_OVER, dst, mask, out, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    }
    const double ms = MsSince(start) / kRounds;
    for (pixman_image_t* image : {src, dst, out, mask}) pixman_image_unref(image);
    return ms;
}

// Argument: the monitor's refresh rate in Hz.
void BM_BlendPacing(benchmark::State& state) {
    const auto hz = DWORD(state.range(0));
    host::MonitorSetup monitor;
    monitor.rect = {0, 0, kWidth, kHeight};
    monitor.refreshHz = hz;
    HWND window = BenchScreenWindow({monitor}, "pacingBench", RECT{0, 0, kWidth, kHeight});
    const EngineApi* api = EngInitApi();
    DisplayContext context;
    if (!api->CreateDisplay(&context, window, 0)) {
        state.SkipWithError("no display context");
        return;
    }
    TransBuildCatalogue();
    const std::int32_t blend = TransEntryIndexOfId(TransRegistry(), kBlendId);
    Bitmap* fromPicture = BenchPatternPicture(kWidth, kHeight, 1);
    Bitmap* toPicture = BenchPatternPicture(kWidth, kHeight, 2);
    Frame* from = FrameFromBitmapOnDisplay(fromPicture, kWidth, kHeight, 0, 0, &context);
    Frame* to = FrameFromBitmapOnDisplay(toPicture, kWidth, kHeight, 0, 0, &context);

    std::int64_t draws = 0;
    for (auto _ : state) {
        EngShowFrame(from, &context, 1, 1);
        TransitionRun run;
        if (RunStartTimed(&run, 0, from, to, &context, 0, blend, kRunMs, 0) != 0) {
            state.SkipWithError("the cross-fade did not start");
            break;
        }
        while (!RunIsDone(&run)) Sleep(1);
        draws += run.animator ? run.animator->drawCount : 0;
        RunEnd(&run);
    }
    const double runs = double(state.iterations());
    const double refreshes = double(hz) * kRunMs / 1000.0;
    const double drawn = runs > 0 ? double(draws) / runs : 0;
    state.counters["refreshes"] = refreshes;
    state.counters["draws"] = drawn;
    state.counters["missed"] = drawn < refreshes ? refreshes - drawn : 0;
    state.counters["budget_ms"] = 1000.0 / double(hz);
    state.counters["pixman_step_ms"] = PixmanStepMs(from, to);

    FrameFree(from);
    FrameFree(to);
    BitDestroy(fromPicture);
    BitDestroy(toPicture);
    TransRegistryFree(TransRegistry());
    DispDestroyContext(&context);
    DestroyWindow(window);
    DDrawReset();
    host::ResetDesktop();
}
BENCHMARK(BM_BlendPacing)->Arg(60)->Arg(144)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Starts a program in a folder with extra environment entries; returns its id.
pid_t Spawn(const std::vector<std::string>& argv, const fs::path& folder, const std::vector<std::string>& env) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(127);
    // The program's own lines would fall between the benchmark's.
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, 2);
    for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

double RunToExitMs(const std::vector<std::string>& argv) {
    const Clock::time_point start = Clock::now();
    const pid_t pid = Spawn(argv, {}, {});
    int status = 0;
    waitpid(pid, &status, 0);
    return MsSince(start);
}

struct DemoPackage {
    support::TempDir dir;
    fs::path package = dir / "demo";
    fs::path picture = dir / "large.jpg";
    bool ready = false;

    DemoPackage() {
        if (support::RunTool({KALIDOR_MAKE_DEMO, package.string()}).exitCode != 0) return;
        // A 1920 x 1080 picture for the outside decoder.
        support::Pnm large;
        large.width = kWidth;
        large.height = kHeight;
        large.channels = 3;
        large.pixels.resize(std::size_t(kWidth) * kHeight * 3);
        for (std::size_t i = 0; i < large.pixels.size(); ++i)
            large.pixels[i] = std::uint8_t(((i / 3) % kWidth + i % 3 * 85) ^ (i / 3 / kWidth));
        support::WritePnm(dir / "large.ppm", large);
        ready = support::RunTool({"cjpeg", "-quality", "90", "-outfile", picture.string(), (dir / "large.ppm").string()})
                    .exitCode == 0;
    }
    std::string DataFile() const {
        for (const auto& entry : fs::directory_iterator(package))
            if (entry.path().extension() == ".dat") return entry.path().string();
        return {};
    }
};

// Argument 1: on the virtual clock, where the program's own waits before its
// first slide take no time, so that the figure is the work alone.
void BM_StartUpToFirstPicture(benchmark::State& state) {
    static DemoPackage demo;
    if (!demo.ready) {
        state.SkipWithError("the demo package or the reference picture could not be made");
        return;
    }
    const fs::path record = demo.dir / "record";
    const fs::path log = record / "slides.log";
    std::vector<std::string> env = {"KALIDOR_BACKEND=headless", "KALIDOR_SCREEN=640x480",
                                    "KALIDOR_RECORD=" + record.string(),
                                    "KALIDOR_PROGRAM_PATH=" + (demo.package / "kalidor").string()};
    const bool virtualClock = state.range(0) == 1;
    if (virtualClock) env.push_back("KALIDOR_CLOCK=virtual");
    double djpegMs = 0, nothingMs = 0, startMs = 0;
    for (auto _ : state) {
        fs::remove_all(record);
        const Clock::time_point start = Clock::now();
        const pid_t pid = Spawn({KALIDOR_PROGRAM, demo.DataFile()}, demo.package, env);
        std::error_code error;
        while (fs::file_size(log, error) == 0 || error) {
            if (MsSince(start) > 20000) break;
            usleep(200);
        }
        const double ms = MsSince(start);
        startMs += ms;
        state.SetIterationTime(ms / 1000.0);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        djpegMs += RunToExitMs({"djpeg", "-outfile", "/dev/null", demo.picture.string()});
        nothingMs += RunToExitMs({"true"});
    }
    const double runs = double(state.iterations());
    state.counters["djpeg_1080p_ms"] = runs > 0 ? djpegMs / runs : 0;
    state.counters["empty_process_ms"] = runs > 0 ? nothingMs / runs : 0;
    // Goal: at most half of the 46 ms start-up measured while the inverse
    // colour map was still built at every start.
    const double mean = runs > 0 ? startMs / runs : 0;
    state.counters["start_ms"] = mean;
    state.SetLabel(std::string(virtualClock ? "virtual clock" : "real clock, the program's own waits included") +
                   "; goal: at most 23 ms, half of 46 ms: " + (runs > 0 && mean <= 23 ? "met" : "missed"));
}
BENCHMARK(BM_StartUpToFirstPicture)->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
