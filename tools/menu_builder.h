// Writes the show menu's definition file "menudef" for tests and tools: a
// version byte, the 2,690-byte header, then one item record of 189 bytes
// for each show of a page. Every field goes to its byte offset,
// little-endian; the areas the player does not read are zero.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace menubuilder {

inline constexpr std::size_t HeaderBytes = 2690;
inline constexpr std::size_t ItemBytes = 189;

struct Item {
    std::int32_t thumbLeft = 0, thumbTop = 0, thumbRight = 0, thumbBottom = 0;
    std::string fontFace = "Arial";
    std::string labelFormat = "%n. %t";
    std::int8_t maxFontHeight = 40;
    std::uint8_t boxAlpha = 0;
    // left, centre x, right, top, centre y, bottom
    std::int16_t textLeft = 0, textCentreX = 0, textRight = 0;
    std::int16_t textTop = 0, textCentreY = 0, textBottom = 0;
    std::uint16_t flags = 0;
    std::int32_t textColour = 0xffffff, outlineColour = 0, boxColour = 0;
};

struct Menu {
    std::uint8_t version = 0;
    std::string titleText;
    std::string backgroundName;
    std::int32_t designWidth = 800, designHeight = 600;
    Item titleItem;
    std::array<std::array<Item, 3>, 3> fixedItems{};
    std::vector<Item> items;  // the page's show items
    // Written as itemsPerPage; -1 writes the number of items.
    std::int32_t itemsPerPage = -1;
    std::int32_t thumbShadow = 0;
};

// An item's record of 189 bytes.
std::vector<std::uint8_t> WriteItem(const Item& item);
// The whole file.
std::vector<std::uint8_t> WriteMenu(const Menu& menu);
// Writes the file as "<folder>menudef".
void SaveMenu(const std::string& folder, const Menu& menu);

// Offsets in the file (the version byte included): the header's items.
inline constexpr std::size_t TitleItemAt = 1 + 788;
inline constexpr std::size_t FixedItemAt(std::size_t group, std::size_t k) { return 1 + 977 + 567 * group + 189 * k; }
inline constexpr std::size_t ItemsPerPageAt = 1 + 2682;
inline constexpr std::size_t DesignWidthAt = 1 + 780;
inline constexpr std::size_t DesignHeightAt = 1 + 784;

}  // namespace menubuilder
