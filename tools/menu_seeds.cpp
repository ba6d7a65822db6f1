// Writes the fixed seed files of the menu reader's fuzz target into a
// folder, each as "<folder><n>/menudef": a menu without items, a grid of
// nine with every flag and label format, and one filling every text field.
//   menu_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <string>

#include "menu_builder.h"

namespace {

void Save(const std::string& folder, int n, const menubuilder::Menu& menu) {
    const std::string sub = folder + std::to_string(n) + "/";
    std::filesystem::create_directories(sub);
    menubuilder::SaveMenu(sub, menu);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: menu_seeds <folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    menubuilder::Menu empty;
    empty.itemsPerPage = 0;
    Save(folder, 0, empty);

    menubuilder::Menu grid;
    grid.titleText = "seed";
    grid.backgroundName = "back.jpg";
    grid.designWidth = 780;
    grid.designHeight = 584;
    const char* formats[] = {"%n. %t", "%n) %t", "%n: %t", "%n %t", "%n"};
    for (int k = 0; k < 9; ++k) {
        menubuilder::Item& item = grid.items.emplace_back();
        item.thumbLeft = 20 + 250 * (k % 3);
        item.thumbTop = 20 + 180 * (k / 3);
        item.thumbRight = item.thumbLeft + 200;
        item.thumbBottom = item.thumbTop + 130;
        item.textLeft = std::int16_t(item.thumbLeft);
        item.textRight = std::int16_t(item.thumbRight);
        item.textTop = std::int16_t(item.thumbBottom + 5);
        item.textBottom = std::int16_t(item.thumbBottom + 35);
        item.labelFormat = formats[k % 5];
        item.flags = std::uint16_t((1u << (k % 5)) | (std::uint16_t(k % 3) << 5) | (std::uint16_t(k % 3) << 7));
    }
    grid.thumbShadow = 1;
    Save(folder, 1, grid);

    menubuilder::Menu full;
    full.titleText = std::string(300, 't');
    full.backgroundName = std::string(300, 'b');
    full.items.emplace_back().fontFace = std::string(40, 'f');
    full.items[0].labelFormat = std::string(20, 'l');
    Save(folder, 2, full);
    return 0;
}
