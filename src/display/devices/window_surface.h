// Window surfaces: one window on one monitor, with a DirectDraw clipper that
// follows the window, the window's visible region on that monitor fetched
// when it changes, and the ClipSegments built from it for the area being
// drawn (the viewport): per row, whether it is fully visible, hidden, or
// visible in a list of spans.
#pragma once

#include <cstdint>
#include <string>

#include "display/devices/ddraw_state.h"
#include "host/base.h"

// Row-table entries: the whole row visible, the whole row hidden, or any
// larger value v: the row's span list starts at word v - kClipRowList of the
// segment data, {count, then count pairs (first x, end x)}, x relative to the
// viewport's left edge, end exclusive, pairs ascending.
inline constexpr std::int32_t kClipRowVisible = 0;
inline constexpr std::int32_t kClipRowHidden = 1;
inline constexpr std::int32_t kClipRowList = 2;

struct ClipSegments {
    std::int32_t valid = 0;            // 1 once built
    RECT bounds{};                     // union of the visible rectangles, cut to the monitor
    std::int32_t* data = nullptr;      // owned span lists
    std::int32_t* rows = nullptr;      // owned row table, one entry per viewport row
    std::int32_t allVisible = 0;       // every row entry is kClipRowVisible
    std::int32_t rectCount = 0;
    RECT* rects = nullptr;             // owned, relative to the viewport's top-left corner
    std::int32_t changed = 0;          // the clip list differed at some update
};

// The span list of a row entry above kClipRowHidden: {count, first, end, ...}.
inline const std::int32_t* ClipRowSpans(const ClipSegments* clip, std::int32_t entry) {
    return clip->data + (entry - kClipRowList);
}

inline constexpr DWORD kWsClipBufferStart = 4096;
inline constexpr DWORD kWsClipBufferMax = 0x80000;

struct WindowSurface {
    HMONITOR monitor = 0;
    ClipperRecord* clipper = nullptr;
    HWND window = 0;
    std::int32_t buildSegments = 0;    // 1: row segments wanted, 0: only the rectangles
    ClipSegments segments;
    std::int32_t havePrevious = 0;
    LONG lastX = 0, lastY = 0, lastWidth = 0, lastHeight = 0;
    DWORD bufferSize = 0;
    // The current clip list, the newly fetched one and the current one sorted
    // by left edge; each a region header and rectangles.
    BYTE* buffers[3] = {};
};

WindowSurface* WsNew();
void WsFree(WindowSurface* surface);
// 0 ready; 1 DirectDraw not ready; 4 no device for the monitor; 2 when the
// clipper cannot be made or cannot follow the window.
int WsInit(HMONITOR monitor, WindowSurface* surface, HWND window, std::int32_t buildFlag);
void WsRelease(WindowSurface* surface);
// Updates the surface for the viewport at screen (x, y) of the given size.
// 0 done (also when the clip list does not fit the largest buffers: the
// previous segments stay); 1 not ready; 3 lost; 4 no device; 2 other failures,
// among them running out of memory for the segments (which are then not valid).
int DDrawBuildClipSegments(WindowSurface* surface, LONG x, LONG y, LONG width, LONG height,
                           std::int32_t* changedOut);
const ClipSegments* WsClipSegments(const WindowSurface* surface);

// The row segments of a viewport of width x height at screen (x, y) from
// rectangles in screen coordinates sorted by left edge, into `clip` (data,
// rows, allVisible). False, with `clip` left without data, when memory runs out.
bool WsBuildRowSegments(ClipSegments* clip, const RECT* sorted, std::int32_t count, LONG x, LONG y,
                        LONG width, LONG height);
// The clip state as text: the rectangle count and each rectangle, then, when
// the segments are valid, every viewport row with its spans (a visible row is
// one span over the viewport's width, a hidden row none).
std::string WsFormatDump(const WindowSurface* surface);
// Formats the clip state into a local buffer and discards it.
void WsDump(const WindowSurface* surface);

// Frees the data, row table and rectangles of a ClipSegments and clears them.
void WsFreeSegments(ClipSegments* clip);

inline constexpr int kWsListMax = 16;

struct WsListEntry {
    HMONITOR monitor = 0;
    HWND window = 0;
    WindowSurface* surface = nullptr;
};

struct WsList {
    std::int32_t count = 0;
    WsListEntry entries[kWsListMax];
};

// The entry with that key, added as {key, none, none} when absent; null when
// the list is full.
WsListEntry* WsListFind(WsList* list, HMONITOR key);
// Releases and frees every entry's window surface and empties the list.
void WsListFree(WsList* list);
// The direct blit's two lists. They are freed through DDrawFreeWsLists when
// the devices are re-created or reset (registered with the DirectDraw state
// when the lists are first used).
WsList* DDrawWsList(int which);
void DDrawFreeWsLists();
