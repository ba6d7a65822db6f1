// Feeds arbitrary bytes to the menu reader as "menudef", served from the
// file-data cache, at a few page sizes, and walks every item and text of
// what it accepts; the hit test reads the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/file_cache.h"
#include "platform/pack_index.h"
#include "player/menu_def.h"
#include "player/show_set.h"

namespace {

std::size_t Walk(const MenuItem& item) {
    return std::strlen(item.fontFace) + std::strlen(item.labelFormat) + std::size_t(item.textBox.right) +
           std::size_t(item.thumbRect.bottom) + std::size_t(item.maxFontHeight);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 22)) return 0;
    auto* block = static_cast<std::uint8_t*>(std::malloc(size ? size : 1));
    if (!block) return 0;
    if (size) std::memcpy(block, data, size);
    SetProgramFolder("");
    if (CacheAdd("menudef", block, std::int32_t(size)) != 0) {
        std::free(block);
        return 0;
    }
    ShowCount = 10;
    MenuPage = 1;
    std::size_t sum = 0;
    for (const std::int32_t scale : {1, 100, 100000}) {
        if (MenuDefinition* menu = MenuRead(8 * scale, 6 * scale)) {
            sum += std::strlen(menu->titleText) + std::strlen(menu->backgroundName) + Walk(menu->titleItem);
            for (const auto& group : menu->fixedItems) {
                for (const MenuItem& item : group) sum += Walk(item);
            }
            for (std::int32_t i = 0; i < menu->itemsPerPage; ++i) sum += Walk(menu->items[i]);
            MenuFree(menu);
        }
        RECT out;
        sum += std::size_t(MenuHitTest(8 * scale, 6 * scale, 3 * scale, 4 * scale, &out));
    }
    if (sum == std::size_t(-1) - 1) std::abort();
    CacheRemove(0);
    return 0;
}
