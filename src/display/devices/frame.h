// Frames: pictures held as 32-bit words already in the pixel order of the
// monitor they appear on, cut into one FramePiece per monitor, so that a
// transition step only copies, blends and packs words. Also the row converter
// from 24-bit and palette picture rows into frame pixels and the 2x2 ordered
// dither of 15- and 16-bit monitors. Frames of a Bitmap are made through
// picture/bitmap_frame.h, which hands its rows to the constructors here.
//
// Channel-width arrays (bits) are three ints in the order blue, green, red.
#pragma once

#include <cstdint>

#include "display/low/pixel_format.h"
#include "host/base.h"

struct DisplayContext;

inline constexpr int kFrameMaxPieces = 8;

struct FramePiece {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;  // frame coordinates, right and bottom exclusive
    std::int32_t format = PixBgr24;
    HMONITOR key = 0;
};

struct Frame {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pitch = 0;            // width * 4
    std::int32_t bytesPerPixel = 0;    // 4
    std::int32_t pictureLeft = 0, pictureTop = 0, pictureWidth = 0, pictureHeight = 0;
    DWORD* pixels = nullptr;           // owned, height rows of pitch bytes, top row first
    // How Pix16 pieces hold their channels: 1 final channel values, 0 8-bit
    // values to be shifted right by 8 - width.
    std::int32_t encoding16 = 0;
    std::int32_t screenLeft = 0, screenTop = 0;
    FramePiece pieces[kFrameMaxPieces];
    std::int32_t pieceCount = 0;
};

// Twelve pointers into dither tables: group 2 x (row parity) + (column
// parity), inside a group blue, green, red. pointer[v] is the dithered value
// of an 8-bit channel value v.
struct FrameDitherSet {
    BYTE tables512[3][512];
    BYTE tables256[12][256];
    const BYTE* pointers[12];
};

// The rows of a picture as the frame constructors read them: `bits` 8
// (palette indexes, with `palette` 256 entries of blue, green, red, 0) or 24
// (blue, green, red), top row first.
struct FrameSource {
    std::int32_t width = 0, height = 0, bits = 24;
    const BYTE* const* rows = nullptr;
    const BYTE* palette = nullptr;  // 1024 bytes; 8-bit pictures only
};

// Every constructor returns null, with nothing kept, when memory runs out.
Frame* FrameNew(std::int32_t width, std::int32_t height, std::int32_t format, std::int32_t flag);
// A frame of width x height with the picture at (left, top) and black
// around it; null also for a picture that does not fit there, and for Pix16
// without channel widths.
Frame* FrameFromRows(const FrameSource& source, std::int32_t width, std::int32_t height, std::int32_t left,
                     std::int32_t top, std::int32_t format, const std::int32_t bits[3]);
Frame* FrameFromRowsOnDisplay(const FrameSource& source, std::int32_t width, std::int32_t height,
                              std::int32_t left, std::int32_t top, DisplayContext* display);
void FrameFree(Frame* frame);
void FrameFitSizes(std::int32_t widthA, std::int32_t heightA, std::int32_t widthB, std::int32_t heightB,
                   std::int32_t* width, std::int32_t* height, std::int32_t* leftA, std::int32_t* topA,
                   std::int32_t* leftB, std::int32_t* topB);
Frame* FrameExtend(const Frame* frame, std::int32_t width, std::int32_t height, std::int32_t left,
                   std::int32_t top, std::int32_t format);
Frame* FrameExtendOnDisplay(const Frame* frame, std::int32_t width, std::int32_t height, std::int32_t left,
                            std::int32_t top, DisplayContext* display);
Frame* FrameNewBlack(std::int32_t width, std::int32_t height, std::int32_t format, std::int32_t unused,
                     const std::int32_t bits[3]);
Frame* FrameNewBlackOnDisplay(std::int32_t width, std::int32_t height, DisplayContext* display);
Frame* FrameNewOnDisplay(std::int32_t width, std::int32_t height, DisplayContext* display);
void FrameBuildDitherTables(const std::int32_t bits[3], BYTE tables512[3][512], BYTE tables256[12][256],
                            const BYTE* pointers[12], std::int32_t flag);
// palette: 256 entries blue, green, red, 0; formats 0 to 5 (6 does nothing).
void FrameBuildPaletteLut(const BYTE* palette, DWORD* pixels, std::int32_t format);
// rowPointers: the six dither pointers of the row's parity (column 0 blue,
// green, red, then column 1).
void FrameConvertRow(DWORD* destination, const BYTE* source, std::int32_t count, std::int32_t format,
                     std::int32_t paletteFlag, const BYTE* const rowPointers[6], const BYTE* palette,
                     const DWORD* palettePixels);
Frame* FrameReduce(std::int32_t width, std::int32_t height, DisplayContext* display, const Frame* source,
                   std::int32_t factor, std::int32_t phaseX, std::int32_t phaseY, std::int32_t sourceWidth,
                   std::int32_t sourceHeight);
