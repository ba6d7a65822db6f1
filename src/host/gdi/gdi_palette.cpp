// Logical palettes; realising one on a context of the screen loads it into
// every 8-bit monitor.
#include <algorithm>

#include "host/desktop/desktop.h"
#include "host/gdi/gdi.h"
#include "host/gdi/gdi_objects.h"

using namespace host::gdi;

HPALETTE CreatePalette(const LOGPALETTE* logPalette) {
    if (!logPalette || logPalette->palVersion != 0x300 || logPalette->palNumEntries == 0 ||
        logPalette->palNumEntries > 256)
        return 0;
    auto palette = std::make_shared<Palette>();
    palette->entries.assign(logPalette->palPalEntry,
                            logPalette->palPalEntry + logPalette->palNumEntries);
    return AddObject(std::move(palette));
}

HPALETTE SelectPalette(HDC handle, HPALETTE palette, BOOL) {
    std::lock_guard lock(TableMutex());
    auto dc = FindDc(handle);
    if (!dc || !FindPalette(palette)) return 0;
    HPALETTE previous = dc->palette ? dc->palette : GetStockObject(DEFAULT_PALETTE);
    dc->palette = palette;
    return previous;
}

UINT RealizePalette(HDC handle) {
    std::vector<PALETTEENTRY> entries;
    bool onScreen = false;
    {
        std::lock_guard lock(TableMutex());
        auto dc = FindDc(handle);
        if (!dc) return GDI_ERROR;
        entries = DcPaletteEntries(*dc);
        onScreen = dc->kind != DcKind::Memory && dc->kind != DcKind::Printer;
    }
    if (!onScreen) return 0;
    // On palette monitors the answer is the number of entries that changed
    // (0 when the palette is realised already), which tells a window whether
    // it must repaint; without one every entry maps straight to a colour.
    bool paletteDevice = false;
    UINT changed = 0;
    for (std::size_t i = 0; i < host::MonitorCount(); ++i) {
        host::Monitor* monitor = host::MonitorAt(i);
        if (monitor->layout != host::PixelLayout::Pal8) continue;
        paletteDevice = true;
        UINT changedHere = 0;
        monitor->guard.BeginOutput();
        for (std::size_t e = 0; e < entries.size(); ++e) {
            const COLORREF colour = RGB(entries[e].peRed, entries[e].peGreen, entries[e].peBlue);
            if (monitor->palette[e] != colour) ++changedHere;
            monitor->palette[e] = colour;
        }
        monitor->guard.EndOutput();
        changed = std::max(changed, changedHere);
    }
    return paletteDevice ? changed : UINT(entries.size());
}

UINT GetPaletteEntries(HPALETTE handle, UINT start, UINT count, PALETTEENTRY* out) {
    std::lock_guard lock(TableMutex());
    auto palette = FindPalette(handle);
    if (!palette) return 0;
    const UINT size = UINT(palette->entries.size());
    if (!out) return size;
    if (start >= size) return 0;
    const UINT n = std::min(count, size - start);
    std::copy_n(palette->entries.begin() + start, n, out);
    return n;
}
