/*
 * Maps handles to shared objects in one table for the whole process, and works out region kinds
 * and palette colours. Adding, finding, removing and counting each take the same recursive lock,
 * so code that already holds it can call them and make several steps one. A found object stays
 * usable after its handle is removed, because the finder owns a share of it.
 */
#include "host/gdi/gdi_objects.h"

#include <unordered_map>

namespace host::gdi {

namespace {

struct Table {
    std::unordered_map<HANDLE, std::shared_ptr<Object>> objects;
    HANDLE next = 0x100;
};

Table& TheTable() {
    static Table table;
    return table;
}

}  // namespace

std::recursive_mutex& TableMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

HANDLE AddObject(std::shared_ptr<Object> object) {
    std::lock_guard lock(TableMutex());
    Table& table = TheTable();
    // Handles are never 0 and never reused while the old one is alive.
    do {
        // The step comes before the test, so the first handle is 0x104; a sum that wraps to 0
        // starts again at 0x100.
        table.next += 4;
        if (table.next < 0x100) table.next = 0x100;
    } while (table.objects.count(table.next) != 0);
    table.objects.emplace(table.next, std::move(object));
    return table.next;
}

std::shared_ptr<Object> FindObject(HANDLE handle) {
    std::lock_guard lock(TableMutex());
    auto it = TheTable().objects.find(handle);
    return it == TheTable().objects.end() ? nullptr : it->second;
}

void RemoveObject(HANDLE handle) {
    std::lock_guard lock(TableMutex());
    TheTable().objects.erase(handle);
}

int LiveObjectCount() {
    std::lock_guard lock(TableMutex());
    int count = 0;
    // Stock objects sit in the table too but do not count.
    for (const auto& [handle, object] : TheTable().objects) count += object->stock ? 0 : 1;
    return count;
}

int RegionKind(const RectSet& set) {
    if (set.IsEmpty()) return NULLREGION;
    return set.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

const std::vector<PALETTEENTRY>& DefaultPaletteEntries() {
    static const std::vector<PALETTEENTRY> entries = [] {
        static const BYTE rgb[20][3] = {
            {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
            {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
            {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
            {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
        std::vector<PALETTEENTRY> list;
        for (const auto& c : rgb) list.push_back({c[0], c[1], c[2], 0});
        return list;
    }();
    return entries;
}

COLORREF ResolveColour(COLORREF colour, const std::vector<PALETTEENTRY>& palette) {
    // The top byte picks the form: 1 is an index in the low 16 bits, 2 asks for the nearest entry,
    // and other values keep the low 24 bits. With the default palette 0x01000002 gives RGB(0, 128,
    // 0); an index past the end gives black.
    const DWORD form = colour >> 24;
    if (form == 1) {
        const DWORD index = colour & 0xFFFF;
        if (index >= palette.size()) return RGB(0, 0, 0);
        const PALETTEENTRY& e = palette[index];
        return RGB(e.peRed, e.peGreen, e.peBlue);
    }
    const COLORREF rgb = colour & 0xFFFFFF;
    if (form != 2 || palette.empty()) return rgb;
    // Nearest entry by squared distance; the lowest index wins ties.
    std::size_t best = 0;
    // -1 means nothing is measured yet. For RGB(200, 0, 0) default entry 1 is 72 * 72 = 5184 away
    // and entry 13 is 55 * 55 = 3025, so 13 wins.
    long bestDistance = -1;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const long dr = long(palette[i].peRed) - GetRValue(rgb);
        const long dg = long(palette[i].peGreen) - GetGValue(rgb);
        const long db = long(palette[i].peBlue) - GetBValue(rgb);
        const long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    const PALETTEENTRY& e = palette[best];
    return RGB(e.peRed, e.peGreen, e.peBlue);
}

const std::vector<PALETTEENTRY>& DcPaletteEntries(const Dc& dc) {
    // The local pointer ends at the return, so the reference is good only while the table or
    // another owner keeps the palette.
    if (auto palette = FindPalette(dc.palette)) return palette->entries;
    return DefaultPaletteEntries();
}

}  // namespace host::gdi

int host::GdiObjectCount() { return host::gdi::LiveObjectCount(); }
