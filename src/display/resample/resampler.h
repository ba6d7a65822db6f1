// The image resampler: scales a picture one output row at a time through a
// horizontal stage and a vertical stage, each of its own ResampleKind. The
// caller asks which source rows the next output row needs (RsmpNeedRows),
// hands in the ones not cached yet (RsmpPutRow) and collects the row
// (RsmpGetRow).
#pragma once

#include <cstdint>
#include <vector>

#include "display/low/cpu_caps.h"
#include "display/low/row_conv.h"
#include "host/base.h"
#include "host/kernel/heap.h"

enum ResampleKind : std::int32_t {
    RsmpLinear = 0,     // two taps, 7-bit weights
    RsmpCubic = 1,      // four-tap cubic B-spline, 12-bit weights; bell filter on a shrinking axis
    RsmpNearest = 2,
    RsmpHermite = 3,    // filtered kinds: shrinking only
    RsmpBox = 4,
    RsmpTriangle = 5,
    RsmpBell = 6,
    RsmpBSpline = 7,
    RsmpLanczos3 = 8,
    RsmpMitchell = 9,
};

struct Resampler;

// The horizontal stage: turns one source row into one line of 4-byte pixels
// {c0, c1, c2, 0} of destination width (the nearest stage keeps the source row).
struct XStage {
    Resampler* rsmp = nullptr;
    virtual ~XStage() = default;
    virtual void XPrepare() = 0;
    virtual void XRelease() = 0;
    virtual void XRow(BYTE* line, const BYTE* src) = 0;
};

// The vertical stage: combines the window of lines for one output row and
// writes the destination layout.
struct YStage {
    Resampler* rsmp = nullptr;
    virtual ~YStage() = default;
    // Builds the tables and sets the resampler's line count.
    virtual void YPrepare() = 0;
    virtual void YRelease() = 0;
    // The source rows [first, end) that output row `row` needs, not clamped.
    virtual void YRowsNeeded(std::int32_t row, std::int32_t* first, std::int32_t* end) = 0;
    // rows[k] is the line of source row first + k (edge rows repeated).
    virtual void YRun(std::int32_t row, BYTE* dest, BYTE* const* rows) = 0;
};

// One entry of the line cache.
struct RsmpLine {
    std::int32_t row = -1;    // source row held, -1 when free
    BYTE* line = nullptr;
    std::int32_t filled = 0;  // 1 once the row has been put
};

// The resampler's per-picture buffers come from the host heap, so that a test
// can make their allocation fail.
template <class T>
using RsmpBuffer = std::vector<T, host::HeapAllocator<T>>;

struct Resampler {
    XStage* xStage = nullptr;
    YStage* yStage = nullptr;
    std::int32_t xKind = 0;
    std::int32_t destWidth = 0, destHeight = 0;
    std::int32_t rectMode = 0;
    std::int32_t srcWidth = 0, srcHeight = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::int32_t originX = 0, originY = 0;
    std::int32_t srcBytes = 0;
    std::int32_t indexRequest = 0;
    std::int32_t destBytes = 0;
    std::int32_t lineCount = 0;
    RsmpBuffer<RsmpLine> lines;
    RsmpBuffer<BYTE*> rowPtrs;
    RsmpBuffer<std::uint64_t> lineBlock;   // 8-byte aligned by its element type
    std::size_t lineStride = 0;
    std::int32_t curRow = 0;
    std::int32_t firstRow = 0, endRow = 0;
    RsmpBuffer<std::int32_t> needed;
    std::int32_t requestClosed = 1;
    std::int32_t ready = 0;                 // 1 after a successful set-up
    std::uint32_t capMmx = 0, cap3dNow = 0, cap3dNowFamily6 = 0, capSse = 0;
    std::int32_t indexOutput = 0;
    RsmpBuffer<std::uint64_t> indexBuffer; // 4 x destination width bytes
    ConvState conv;
    BYTE palBytes[256][4] = {};             // {c0, c1, c2, 0} per palette entry
    std::uint16_t palWords[256][4] = {};
};

// A new resampler with one stage per axis; null for a kind outside 0 to 9 or
// when memory runs out.
Resampler* RsmpCreate(std::int32_t xKind, std::int32_t yKind);
Resampler* RsmpCreateUniform(std::int32_t kind);

// The whole source maps onto the whole destination. Source bytes 1 (indexes
// into `palette`, 256 entries of four bytes), 3 or 4; destination bytes 2
// (16-bit from shifts and widths, channel 0 first), 3 or 4, or 1 together with
// source bytes 1 and a non-zero index request (output of channel 0, the index
// when the palette is a grey ramp). 0 when set up; -1, with every request
// ignored afterwards, for sizes below 1, an unknown layout, an invalid 16-bit
// layout, a rectangle whose ends or spans are not finite, or no memory.
int RsmpSetup(Resampler* rsmp, std::int32_t srcWidth, std::int32_t srcHeight,
              std::int32_t destWidth, std::int32_t destHeight, std::int32_t srcBytes,
              std::int32_t destBytes, const std::int32_t* shifts, const std::int32_t* widths,
              std::int32_t indexRequest, const BYTE* palette);
// The source rectangle (x0, y0)-(x1, y1), in source pixels, maps onto the
// whole destination.
int RsmpSetupRect(Resampler* rsmp, std::int32_t srcWidth, std::int32_t srcHeight, double x0,
                  double y0, double x1, double y1, std::int32_t destWidth,
                  std::int32_t destHeight, std::int32_t srcBytes, std::int32_t destBytes,
                  const std::int32_t* shifts, const std::int32_t* widths,
                  std::int32_t indexRequest, const BYTE* palette);

// Offsets of the destination inside the target surface: they fix the 2x2
// dither pattern of 16-bit output to the surface.
void RsmpSetOrigin(Resampler* rsmp, std::int32_t x, std::int32_t y);

// Opens the request for output row `row`; *rows and *count receive the source
// rows to put now; first and last (may be null) the clamped window, last
// exclusive.
void RsmpNeedRows(Resampler* rsmp, std::int32_t row, const std::int32_t** rows,
                  std::int32_t* count, std::int32_t* first, std::int32_t* last);
// Hands in source row `row`; ignored unless the open request waits for it.
void RsmpPutRow(Resampler* rsmp, std::int32_t row, const BYTE* data);
// Writes the output row of the open request once every listed row was put.
void RsmpGetRow(Resampler* rsmp, BYTE* dest);

void RsmpClose(Resampler* rsmp);
void RsmpFree(Resampler* rsmp);

void RsmpResetLines(Resampler* rsmp);
void RsmpGetLineCount(Resampler* rsmp, std::int32_t* a, std::int32_t* b);
