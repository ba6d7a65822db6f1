// MenuBuildPage of a 9-item page whose shows each open with a 6000 x 4000
// JPEG: the wait after Esc or Page Down. Beside it, ImageMagick decoding the
// same file and making a thumbnail of it nine times (its figure includes
// starting the program and writing the result each time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench_pictures.h"
#include "codec/jpg_glue_encode.h"
#include "menu_builder.h"
#include "picture/bitmap.h"
#include "platform/file_stream.h"
#include "platform/pack_index.h"
#include "player/compose.h"
#include "player/menu_def.h"
#include "player/show_read.h"
#include "player/show_set.h"
#include "show_builder.h"
#include "support/support.h"

namespace {

constexpr int kShows = 9;

// ImageMagick run once per show, the times summed.
double MagickThumbnailsMilliseconds(const std::string& jpeg, const support::TempDir& dir) {
    const char* convert = support::kConvert;
    if (!support::HaveTool(convert)) return -1;
    double sum = 0;
    for (int i = 0; i < kShows; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const support::ToolRun run = support::RunTool({convert, jpeg, "-resize", "220x150", (dir / "thumb.ppm").string()});
        const auto stop = std::chrono::steady_clock::now();
        if (run.exitCode != 0) return -1;
        sum += std::chrono::duration<double, std::milli>(stop - start).count();
    }
    return sum;
}

void BM_MenuBuildPage9Shows(benchmark::State& state) {
    support::TempDir dir;
    const std::string photo = dir.prefix() + "photo.jpg", back = dir.prefix() + "back.jpg";
    for (const auto& [path, w, h] : {std::tuple{photo, 6000, 4000}, std::tuple{back, 800, 600}}) {
        Bitmap* bmp = BenchSmoothPicture(w, h);
        JpgEncodeBitmap(FileOpenDisk(path.c_str(), FileWriteFlags, 0), bmp, 90);
        BitDestroy(bmp);
    }
    menubuilder::Menu menu;
    menu.titleText = "Our travels";
    menu.backgroundName = back;
    menu.titleItem.textLeft = 200, menu.titleItem.textRight = 600, menu.titleItem.textBottom = 40;
    for (int k = 0; k < kShows; ++k) {
        menubuilder::Item& item = menu.items.emplace_back();
        item.thumbLeft = 30 + 260 * (k % 3), item.thumbTop = 60 + 170 * (k / 3);
        item.thumbRight = item.thumbLeft + 220, item.thumbBottom = item.thumbTop + 130;
        item.textLeft = std::int16_t(item.thumbLeft), item.textRight = std::int16_t(item.thumbRight);
        item.textTop = std::int16_t(item.thumbBottom + 2), item.textBottom = std::int16_t(item.thumbBottom + 30);
        item.flags = menubuilder::Item().flags | (1 << 2) | (1 << 3);  // shadow and outline
    }
    SetProgramFolder(dir.prefix().c_str());
    menubuilder::SaveMenu(dir.prefix(), menu);
    for (int n = 0; n < kShows; ++n) {
        showbuilder::Show show;
        show.title = "Show " + std::to_string(n + 1);
        show.lastShowNumber = kShows - 1;
        showbuilder::Slide& slide = show.slides.emplace_back();
        slide.pictureOn = 1, slide.pictureName = photo, slide.fit = 1;
        showbuilder::SaveShow(dir.prefix(), n, show);
    }
    ShowCount = kShows;
    ShowHeader* show0 = ShowReadFile(0);
    for (auto _ : state) {
        Bitmap* page = MenuBuildPage(show0, 0, 800, 600);
        benchmark::DoNotOptimize(page);
        BitDestroy(page);
    }
    ShowFree(show0);
    ShowFreeCachedBackground();
    ShowCount = 0;
    state.counters["magick_ms"] = MagickThumbnailsMilliseconds(photo, dir);
}

}  // namespace

BENCHMARK(BM_MenuBuildPage9Shows)->Unit(benchmark::kMillisecond);
