/*
 * Converts bitmap headers and font descriptions between packed little-endian bytes and structs,
 * and reads and writes 16-bit palette indices kept in a bitmap's colour table. Fields are moved
 * one by one at fixed offsets, so the struct's padding and the machine's byte order do not matter.
 * Each reader mirrors its writer, and an offset must change in both. Readers check the pointer and
 * size first, while writers trust the caller to supply the whole buffer.
 */
#include <cstring>

#include "host/gdi/gdi.h"
#include "host/le_bytes.h"

using host::LoadLe16;
using host::LoadLe32;
using host::StoreLe16;
using host::StoreLe32;

// Only the length is checked; field values are passed on as stored, so callers must judge them. On
// false the header is left untouched. The casts restore signs: stored 0xFFFFFFF0 becomes a height
// of -16.
bool ReadBitmapInfoHeader(const BYTE* bytes, std::size_t size, BITMAPINFOHEADER& header) {
    if (!bytes || size < kBitmapInfoHeaderBytes) return false;
    header.biSize = LoadLe32(bytes);
    header.biWidth = LONG(LoadLe32(bytes + 4));
    header.biHeight = LONG(LoadLe32(bytes + 8));
    header.biPlanes = LoadLe16(bytes + 12);
    header.biBitCount = LoadLe16(bytes + 14);
    header.biCompression = LoadLe32(bytes + 16);
    header.biSizeImage = LoadLe32(bytes + 20);
    header.biXPelsPerMeter = LONG(LoadLe32(bytes + 24));
    header.biYPelsPerMeter = LONG(LoadLe32(bytes + 28));
    header.biClrUsed = LoadLe32(bytes + 32);
    header.biClrImportant = LoadLe32(bytes + 36);
    return true;
}

void WriteBitmapInfoHeader(const BITMAPINFOHEADER& header, BYTE out[40]) {
    StoreLe32(out, header.biSize);
    StoreLe32(out + 4, DWORD(header.biWidth));
    StoreLe32(out + 8, DWORD(header.biHeight));
    StoreLe16(out + 12, header.biPlanes);
    StoreLe16(out + 14, header.biBitCount);
    StoreLe32(out + 16, header.biCompression);
    StoreLe32(out + 20, header.biSizeImage);
    StoreLe32(out + 24, DWORD(header.biXPelsPerMeter));
    StoreLe32(out + 28, DWORD(header.biYPelsPerMeter));
    StoreLe32(out + 32, header.biClrUsed);
    StoreLe32(out + 36, header.biClrImportant);
}

// Two indices share one four-byte entry, the even one in blue and green, the odd one in red and
// reserved. Index 5 is thus the second half of entry 2. The limit of 512 matches 256 entries;
// anything outside reads as 0.
WORD GetDibPaletteIndex(const BITMAPINFO& info, int i) {
    if (i < 0 || i >= 512) return 0;
    const RGBQUAD& q = info.bmiColors[i / 2];
    return (i & 1) ? WORD(q.rgbRed | (q.rgbReserved << 8)) : WORD(q.rgbBlue | (q.rgbGreen << 8));
}

void SetDibPaletteIndex(BITMAPINFO& info, int i, WORD index) {
    if (i < 0 || i >= 512) return;
    // Only one half of the entry is written, so the neighbouring index survives. Writing 0x1234 at
    // i = 4 puts 0x34 in blue and 0x12 in green of entry 2.
    RGBQUAD& q = info.bmiColors[i / 2];
    if (i & 1) {
        q.rgbRed = BYTE(index);
        q.rgbReserved = BYTE(index >> 8);
    } else {
        q.rgbBlue = BYTE(index);
        q.rgbGreen = BYTE(index >> 8);
    }
}

bool ReadLogFontA(const BYTE* bytes, std::size_t size, LOGFONTA& font) {
    if (!bytes || size < kLogFontABytes) return false;
    font.lfHeight = LONG(LoadLe32(bytes));
    font.lfWidth = LONG(LoadLe32(bytes + 4));
    font.lfEscapement = LONG(LoadLe32(bytes + 8));
    font.lfOrientation = LONG(LoadLe32(bytes + 12));
    font.lfWeight = LONG(LoadLe32(bytes + 16));
    font.lfItalic = bytes[20];
    font.lfUnderline = bytes[21];
    font.lfStrikeOut = bytes[22];
    font.lfCharSet = bytes[23];
    font.lfOutPrecision = bytes[24];
    font.lfClipPrecision = bytes[25];
    font.lfQuality = bytes[26];
    font.lfPitchAndFamily = bytes[27];
    std::memcpy(font.lfFaceName, bytes + 28, LF_FACESIZE);
    // A stored name may fill all 32 bytes; keep it a terminated string.
    font.lfFaceName[LF_FACESIZE - 1] = '\0';
    return true;
}

void WriteLogFontA(const LOGFONTA& font, BYTE out[60]) {
    StoreLe32(out, DWORD(font.lfHeight));
    StoreLe32(out + 4, DWORD(font.lfWidth));
    StoreLe32(out + 8, DWORD(font.lfEscapement));
    StoreLe32(out + 12, DWORD(font.lfOrientation));
    StoreLe32(out + 16, DWORD(font.lfWeight));
    out[20] = font.lfItalic;
    out[21] = font.lfUnderline;
    out[22] = font.lfStrikeOut;
    out[23] = font.lfCharSet;
    out[24] = font.lfOutPrecision;
    out[25] = font.lfClipPrecision;
    out[26] = font.lfQuality;
    out[27] = font.lfPitchAndFamily;
    // The whole field is copied, including whatever follows the terminator, so those bytes of the
    // struct reach the output too.
    std::memcpy(out + 28, font.lfFaceName, LF_FACESIZE);
}
