#include "player/menu_def.h"

MenuDefinition* MenuRead(std::int32_t, std::int32_t) { return nullptr; }

void MenuFree(MenuDefinition* menu) { delete menu; }

Bitmap* MenuBuildPage(ShowHeader*, std::int32_t, std::int32_t, std::int32_t) { return nullptr; }

std::int32_t MenuHitTest(std::int32_t, std::int32_t, std::int32_t, std::int32_t, void*) { return -1; }
