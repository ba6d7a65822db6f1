// Builds menu pages from a fuzzed menu definition on the headless display.
// The first byte chooses the page number (0 to 3) and the page size (most
// inputs 160 x 120, one in four the program's 800 x 600); the rest is
// "menudef", served from the file-data cache. The package around it is
// fixed: three shows whose slides use a small set of pictures, and the
// background "back.jpg". The hit test runs over a few points of the page.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fixed_files.h"
#include "picture/bitmap.h"
#include "platform/file_cache.h"
#include "platform/pack_index.h"
#include "player/menu_def.h"
#include "player/show_read.h"
#include "player/show_set.h"
#include "show_builder.h"

namespace {

// Show 0 of three, each with slides that use the fixed pictures, captions and
// a flat first slide; made once in the fixed folder.
void SaveShows() {
    for (int n = 0; n < 3; ++n) {
        showbuilder::Show show;
        show.title = "Show " + std::to_string(n);
        show.lastShowNumber = 2;
        for (int s = 0; s < 3; ++s) {
            showbuilder::Slide& slide = show.slides.emplace_back();
            slide.pictureOn = s > 0 ? 1 : 0;
            slide.pictureName = "slide" + std::to_string((s + n) % 3) + ".jpg";
            slide.captions.emplace_back().text = "caption " + std::to_string(s);
        }
        showbuilder::SaveShow(fuzzing::FixedFolder(), n, show);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    static const bool ready = (SaveShows(), true);
    (void)ready;
    const std::int32_t page = data[0] & 3;
    const bool full = (data[0] >> 2 & 3) == 0;
    const std::int32_t width = full ? 800 : 160, height = full ? 600 : 120;
    auto* block = static_cast<std::uint8_t*>(std::malloc(size));
    if (!block) return 0;
    std::memcpy(block, data + 1, size - 1);
    SetProgramFolder(fuzzing::FixedFolder().c_str());
    const std::string name = fuzzing::FixedFolder() + "menudef";
    if (CacheAdd(name.c_str(), block, std::int32_t(size - 1)) != 0) {
        std::free(block);
        return 0;
    }
    ShowCount = 3;
    MenuPage = page;
    if (ShowHeader* show0 = ShowReadFile(0)) {
        if (Bitmap* picture = MenuBuildPage(show0, page, width, height)) BitDestroy(picture);
        ShowFree(show0);
    }
    RECT out;
    for (std::int32_t k = 0; k < 4; ++k) MenuHitTest(width, height, width * k / 3, height * k / 3, &out);
    CacheRemove(0);
    return 0;
}
