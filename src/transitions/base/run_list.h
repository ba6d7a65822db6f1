// The element of a span transition: the pixels that one step changes, row
// after row, each with the new and the old pixel word of its place, and how
// the next step draws them.
#pragma once

#include <cstdint>

#include "host/base.h"

struct Frame;

enum SpanState : std::int32_t {
    SpanStateNew = 0,      // the new pixel
    SpanStateMix = 1,      // new and old mixed by alpha (0 to 256, 256 = new)
    SpanStateColour = 2,   // the colour word
};

struct SpanEntry {
    DWORD newPixel = 0;    // the to-frame pixel at (x, row)
    DWORD oldPixel = 0;    // the from-frame pixel there
    WORD x = 0;
};

struct StepRunList {
    SpanEntry* entries = nullptr;  // count entries, grouped by row, rows ascending
    std::int32_t count = 0;
    std::int32_t rows = 0;         // the picture height
    WORD* rowCounts = nullptr;     // entries on each row
    std::int32_t state = SpanStateNew;
    std::int32_t alpha = 0;
    DWORD colour = 0;
};

// Entries for count (none when count < 1) and rows counts (not cleared);
// null when memory runs out.
StepRunList* SpanNewRunList(std::int32_t count, std::int32_t rows);
void SpanFreeRunList(StepRunList* element);
// 1 when both frames have the same bytes per pixel, width, height and pitch.
std::int32_t SpanFramesMatch(const Frame* from, const Frame* to);
// Writes the new and old pixel words of every entry, 32 elements at a time
// in row order so that the frame rows stay in the cache.
void SpanFillPixels(StepRunList* const* elements, std::int32_t count, const Frame* from, const Frame* to,
                    std::int32_t rows);
// The pixel word at (x, y) of a frame.
DWORD SpanFramePixel(const Frame* frame, std::int32_t x, std::int32_t y);
