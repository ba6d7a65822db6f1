// The show menu's definition file "menudef".
#pragma once

#include <cstdint>

struct MenuDefinition {
    std::int32_t itemsPerPage = 0;
};

// The menu definition laid out for a page of width x height, or null when it
// cannot be read. No menu file is read yet: always null, so a set has no
// menu pages.
MenuDefinition* MenuRead(std::int32_t width, std::int32_t height);
void MenuFree(MenuDefinition* menu);
