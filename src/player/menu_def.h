// The show menu's definition file "menudef", its page picture and the hit
// test of a click on the page.
#pragma once

#include <cstdint>

struct Bitmap;
struct ShowHeader;

struct MenuDefinition {
    std::int32_t itemsPerPage = 0;
};

// The menu definition laid out for a page of width x height, or null when it
// cannot be read. No menu file is read yet: always null, so a set has no
// menu pages.
MenuDefinition* MenuRead(std::int32_t width, std::int32_t height);
void MenuFree(MenuDefinition* menu);

// The picture of menu page `page` of the show's set at width x height; null
// when it cannot be built (no menu is built yet: always null).
Bitmap* MenuBuildPage(ShowHeader* show, std::int32_t page, std::int32_t width, std::int32_t height);
// The show item under (x, y) of a page shown at width x height, or -1 (no
// menu yet: always -1).
std::int32_t MenuHitTest(std::int32_t width, std::int32_t height, std::int32_t x, std::int32_t y, void* spare);
