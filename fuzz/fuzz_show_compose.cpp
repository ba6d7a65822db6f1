// Composes every slide of a fuzzed show record and walks its timetables.
// The first byte chooses the composed size (4 x 3 up to 256 x 192) and the
// banner mode; the rest is show file 0, served from the file-data cache, its
// pictures from a small fixed set. Each slide is composed as the show timer
// and the menu compose it, the due offsets are summed as the show timer sums
// them, and the soundtrack scheduler's timetables are built and walked.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "audio/show/show_schedule.h"
#include "fixed_files.h"
#include "picture/bitmap.h"
#include "platform/file_cache.h"
#include "platform/pack_index.h"
#include "player/compose.h"
#include "player/show_read.h"
#include "player/show_sound_view.h"
#include "player/viewer.h"

namespace {

void WalkSchedule(const ShowHeader& show) {
    SndShowView view;
    ShowFillSoundView(show, view);
    SndShowSchedule schedule;
    SndBuildSchedule(schedule, view);
    std::int64_t elapsed = 0;
    for (int n = 0; n < 200; ++n) {
        const SndShowChoice choice = SndTakeShowChoice(schedule, elapsed);
        if (choice.kind == SndChoiceKind::None) break;
        if (choice.kind == SndChoiceKind::Gap) {
            elapsed += 1000;
            continue;
        }
        if (choice.cue) SndPlanCue(schedule, *choice.cue, choice.kind == SndChoiceKind::Slide, elapsed);
    }
}

// The due offsets of the slides as the show timer adds them up.
void SumDueOffsets(const ShowHeader& show) {
    ViewerState viewer{};
    viewer.ssDelay = 100;
    for (std::int32_t s = 0; s < show.slideCount; ++s) {
        ViewDelayBy(&viewer, show.slides[s].duration);
        ViewDelayBy(&viewer, show.slides[s].transitionMs);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    fuzzing::FixedFolder();
    const std::int32_t width = 4 * (1 + (data[0] & 63));
    const std::int32_t height = width * 3 / 4;
    const std::int32_t banner = (data[0] >> 6) - 1;  // -1, 0, 1 or 2
    auto* block = static_cast<std::uint8_t*>(std::malloc(size));
    if (!block) return 0;
    std::memcpy(block, data + 1, size - 1);
    SetProgramFolder("");
    if (CacheAdd("kalid0", block, std::int32_t(size - 1)) != 0) {
        std::free(block);
        return 0;
    }
    if (ShowHeader* show = ShowReadFile(0)) {
        // The title picture, every slide (at most 32) and the end picture.
        for (std::int32_t j = -1; j <= std::min(show->slideCount, 32); ++j) {
            if (Bitmap* slide = ShowComposeSlide(show, j, width, height, banner)) BitDestroy(slide);
        }
        SumDueOffsets(*show);
        WalkSchedule(*show);
        ShowFree(show);
    }
    CacheRemove(0);
    return 0;
}
