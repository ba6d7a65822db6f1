// ShowComposeSlide for a 6000 x 4000 JPEG with two shadowed, outlined
// captions and the banner, at full HD and 4K, next to ImageMagick decoding
// and resizing the same file (its figure includes starting the program and
// writing the result).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench_pictures.h"
#include "codec/jpg_glue_encode.h"
#include "picture/bitmap.h"
#include "platform/file_stream.h"
#include "platform/pack_index.h"
#include "player/compose.h"
#include "player/show_read.h"
#include "show_builder.h"
#include "support/support.h"

namespace {

void SavePhoto(const std::string& path, int w, int h) {
    Bitmap* bmp = BenchSmoothPicture(w, h);
    JpgEncodeBitmap(FileOpenDisk(path.c_str(), FileWriteFlags, 0), bmp, 90);
    BitDestroy(bmp);
}

double MagickMilliseconds(const std::string& jpeg, int w, int h, const support::TempDir& dir) {
    const char* convert = support::kConvert;
    if (!support::HaveTool(convert)) return -1;
    const auto start = std::chrono::steady_clock::now();
    const support::ToolRun run = support::RunTool(
        {convert, jpeg, "-resize", std::to_string(w) + "x" + std::to_string(h), (dir / "out.ppm").string()});
    const auto stop = std::chrono::steady_clock::now();
    if (run.exitCode != 0) return -1;
    return std::chrono::duration<double, std::milli>(stop - start).count();
}

void RunCompose(benchmark::State& state, int width, int height) {
    support::TempDir dir;
    const std::string jpeg = dir.prefix() + "photo.jpg";
    SavePhoto(jpeg, 6000, 4000);
    showbuilder::Show show;
    show.aspectMode = 1;
    show.bannerOn = 1;
    show.bannerText = "Summer exhibition";
    showbuilder::Slide& slide = show.slides.emplace_back();
    slide.pictureOn = 1, slide.pictureName = jpeg, slide.fit = 1;
    slide.background.shadow = 1, slide.background.border = 1;
    for (int i = 0; i < 2; ++i) {
        showbuilder::Caption& c = slide.captions.emplace_back();
        c.x = 5000, c.y = 2000 + 4000 * i, c.align = 2;
        c.font.height = -1500;
        c.colour = 0xFFFFFF, c.shadowOn = 1, c.shadowOpacity = 160, c.outlineOn = 1, c.outlineColour = 0x202020;
        c.text = i ? "The harbour at dusk" : "Day one";
    }
    SetProgramFolder(dir.prefix().c_str());
    showbuilder::SaveShow(dir.prefix(), 0, show);
    ShowHeader* read = ShowReadFile(0);
    for (auto _ : state) {
        Bitmap* out = ShowComposeSlide(read, 0, width, height, 1);
        benchmark::DoNotOptimize(out);
        BitDestroy(out);
    }
    ShowFree(read);
    ShowFreeCachedBackground();
    state.counters["magick_ms"] = MagickMilliseconds(jpeg, width, height, dir);
}

void BM_ShowComposeSlide1920x1080(benchmark::State& state) { RunCompose(state, 1920, 1080); }
void BM_ShowComposeSlide3840x2160(benchmark::State& state) { RunCompose(state, 3840, 2160); }

}  // namespace

BENCHMARK(BM_ShowComposeSlide1920x1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowComposeSlide3840x2160)->Unit(benchmark::kMillisecond);
