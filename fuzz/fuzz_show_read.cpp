// Feeds arbitrary bytes to the show reader as show file 0, served from the
// file-data cache, and walks every text of what it accepts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/file_cache.h"
#include "platform/pack_index.h"
#include "player/show_read.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 24)) return 0;
    auto* block = static_cast<std::uint8_t*>(std::malloc(size ? size : 1));
    if (!block) return 0;
    if (size) std::memcpy(block, data, size);
    SetProgramFolder("");
    if (CacheAdd("kalid0", block, std::int32_t(size)) != 0) {
        std::free(block);
        return 0;
    }
    if (ShowHeader* show = ShowReadFile(0)) {
        // Every kept text must end inside its allocation.
        std::size_t sum = std::strlen(show->title) + std::strlen(show->bannerText);
        for (std::int32_t i = 0; i < show->cueCount; ++i) sum += std::strlen(show->cues[i].fileName);
        for (std::int32_t s = 0; s < show->slideCount; ++s) {
            const Slide& slide = show->slides[s];
            sum += std::strlen(slide.pictureName) + std::strlen(slide.sound.fileName);
            for (std::int32_t c = 0; c < slide.captionCount; ++c) sum += std::strlen(slide.captions[c].captionText);
        }
        if (sum == std::size_t(-1)) std::abort();
        ShowFree(show);
    }
    CacheRemove(0);
    return 0;
}
