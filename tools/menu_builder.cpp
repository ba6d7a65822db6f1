/*
 * Turns a Menu held in memory into menudef bytes and saves them. WriteItem packs one item, and
 * WriteMenu nests such records in the header for the title and fixed items, then appends one for
 * each entry of items. SaveMenu builds the whole buffer before it opens the file.
 */
#include "menu_builder.h"

#include <fstream>
#include <stdexcept>

#include "show_builder.h"

namespace menubuilder {

std::vector<std::uint8_t> WriteItem(const Item& item) {
    showbuilder::Record r(ItemBytes);
    r.I32(0, item.thumbLeft);
    r.I32(4, item.thumbTop);
    r.I32(8, item.thumbRight);
    r.I32(12, item.thumbBottom);
    r.Text(16, 32, item.fontFace);
    r.Text(144, 17, item.labelFormat);
    r.U8(161, std::uint8_t(item.maxFontHeight));
    r.U8(162, item.boxAlpha);
    r.I16(163, item.textLeft);
    r.I16(165, item.textCentreX);
    r.I16(167, item.textRight);
    r.I16(169, item.textTop);
    r.I16(171, item.textCentreY);
    r.I16(173, item.textBottom);
    r.I16(175, std::int16_t(item.flags));
    r.I32(177, item.textColour);
    r.I32(181, item.outlineColour);
    r.I32(185, item.boxColour);
    return r.bytes();
}

std::vector<std::uint8_t> WriteMenu(const Menu& menu) {
    showbuilder::Record r(HeaderBytes);
    r.Text(0, 260, menu.titleText);
    r.Text(260, 260, menu.backgroundName);
    r.I32(780, menu.designWidth);
    r.I32(784, menu.designHeight);
    r.Place(788, WriteItem(menu.titleItem));
    for (std::size_t g = 0; g < 3; ++g) {
        // Three items fill one 567-byte group, so group 2, item 1 starts at 977 + 1134 + 189 =
        // 2300.
        for (std::size_t k = 0; k < 3; ++k) r.Place(977 + 567 * g + 189 * k, WriteItem(menu.fixedItems[g][k]));
    }
    // Only a negative value is replaced: -1 with nine items stores 9, while 0 stays 0.
    r.I32(2682, menu.itemsPerPage < 0 ? std::int32_t(menu.items.size()) : menu.itemsPerPage);
    r.I32(2686, menu.thumbShadow);
    // The version byte precedes the record, so header offsets above are one less than file
    // positions.
    std::vector<std::uint8_t> out{menu.version};
    out.insert(out.end(), r.bytes().begin(), r.bytes().end());
    for (const Item& item : menu.items) {
        const std::vector<std::uint8_t> bytes = WriteItem(item);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

// The folder is joined as it stands, so it must end with a separator.
void SaveMenu(const std::string& folder, const Menu& menu) {
    const std::string path = folder + "menudef";
    const std::vector<std::uint8_t> bytes = WriteMenu(menu);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace menubuilder
