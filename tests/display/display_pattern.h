// Helpers of the display-stack tests: a window across both monitors with a
// covering window, a pattern written through the LockList and ClipSegments,
// and the check that exactly the visible part of the window shows it.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "display/devices/display_context.h"
#include "display_fixture.h"

namespace disptest {

constexpr RECT kWindow{-100, 10, 200, 110};  // client area on the screen, across both monitors
constexpr RECT kCover{-30, 40, 50, 70};

inline COLORREF Pattern(LONG x, LONG y) { return RGB(BYTE(x * 7 + 3), BYTE(y * 5 + 1), BYTE((x ^ y) * 3)); }

inline bool Inside(const RECT& r, LONG x, LONG y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// One pixel in a monitor entry's layout.
inline void Encode(const MonitorEntry& m, COLORREF c, BYTE* out) {
    const DWORD bgr[3] = {GetBValue(c), GetGValue(c), GetRValue(c)};
    if (m.format == Pix16) {
        DWORD v = 0;
        for (int i = 0; i < 3; ++i) v |= (bgr[i] >> (8 - m.bitCounts[i])) << m.shifts[i];
        out[0] = BYTE(v), out[1] = BYTE(v >> 8);
        return;
    }
    ASSERT_TRUE(m.format == PixBgr24 || m.format == PixBgrx32) << m.format;
    out[0] = BYTE(bgr[0]), out[1] = BYTE(bgr[1]), out[2] = BYTE(bgr[2]);
    if (m.format == PixBgrx32) out[3] = 0;
}

// The spans [first, end) of one viewport row that the clip allows.
inline std::vector<std::pair<int, int>> Spans(const ClipSegments* clip, int row, int width) {
    if (!clip) return {{0, width}};
    const std::int32_t entry = clip->rows[row];
    if (entry == kClipRowVisible) return {{0, width}};
    if (entry == kClipRowHidden) return {};
    const std::int32_t* list = ClipRowSpans(clip, entry);
    std::vector<std::pair<int, int>> spans;
    for (int i = 0; i < list[0]; ++i) spans.push_back({list[1 + 2 * i], list[2 + 2 * i]});
    return spans;
}

// Writes Pattern at every pixel of the viewport that the clip lists allow.
inline void WritePattern(const DisplayOps* ops, DisplayContext* c, LockList* list) {
    KeyMap map;
    ops->ListLockKeys(&map, list);
    ops->GetClipLists(c, &map);
    for (int i = 0; i < list->count; ++i) {
        const HMONITOR key = list->entries[i].key;
        PixelRef pointer;
        LONG pitch = 0;
        ASSERT_EQ(ops->GetLockedPointer(list, key, &pointer, &pitch), 1);
        const MonitorEntry* m = ops->FindMonitor(c, key);
        ASSERT_NE(m, nullptr);
        const ClipSegments* clip = ops->LookupKey(&map, key);
        const int bpp = m->bitsPerPixel / 8;
        for (int row = 0; row < c->viewportHeight; ++row)
            for (auto [first, end] : Spans(clip, row, c->viewportWidth))
                for (int x = first; x < end; ++x)
                    Encode(*m, Pattern(c->clientX + c->viewportX + x, c->clientY + c->viewportY + row),
                           pointer.At(std::ptrdiff_t(row) * pitch + std::ptrdiff_t(x) * bpp));
    }
}

inline COLORREF Stored(const host::Monitor* m, COLORREF c) {
    BYTE pixel[4] = {};
    host::EncodePixel(m->layout, m->palette, c, pixel);
    return host::DecodePixel(m->layout, m->palette, pixel);
}

// "" when every screen pixel is the pattern inside the visible part of the
// window and black elsewhere; else the first mismatches.
inline std::string CheckScreen() {
    std::string report;
    int bad = 0;
    for (std::size_t i = 0; i < host::MonitorCount(); ++i) {
        const host::Monitor* m = host::MonitorAt(i);
        for (LONG y = m->rect.top; y < m->rect.bottom; ++y)
            for (LONG x = m->rect.left; x < m->rect.right; ++x) {
                const bool shown = Inside(kWindow, x, y) && !Inside(kCover, x, y);
                const COLORREF want = shown ? Stored(m, Pattern(x, y)) : 0;
                const COLORREF got = m->PixelAt(x, y);
                if (want != got && ++bad <= 3) {
                    char line[80];
                    std::snprintf(line, sizeof line, "(%d,%d) got %06X want %06X; ", int(x), int(y), unsigned(got),
                                  unsigned(want));
                    report += line;
                }
            }
    }
    if (bad) report += std::to_string(bad) + " pixels differ";
    return report;
}

inline void ClearScreen() {
    for (std::size_t i = 0; i < host::MonitorCount(); ++i) {
        host::Monitor* m = host::MonitorAt(i);
        std::fill(m->pixels.begin(), m->pixels.end(), BYTE(0));
    }
}

}  // namespace disptest
