// GDI of the host layer: device contexts, regions, brushes, palettes,
// device-independent and device-dependent bitmaps, blits and text, drawing
// into the virtual desktop's monitor framebuffers (window, screen and paint
// contexts), into device-dependent bitmaps (memory contexts) and into page
// bitmaps (printer contexts).
//
// Handles are 32-bit values from one table shared by every GDI object kind;
// 0 is never a valid handle. All calls are safe from any thread; output to a
// window waits while another thread holds the monitor's surface locked.
//
// Colours are 0x00BBGGRR; 0x01000000 | i names entry i of the selected
// palette and 0x02000000 | rgb the palette entry nearest rgb. Output is
// converted into each monitor's pixel layout by truncating every channel to
// the layout's width (no dithering); 8-bit targets take the nearest entry of
// their palette.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/base.h"

// ---------------------------------------------------------------------------
// Constants

// Stock objects.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int ANSI_VAR_FONT = 12;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_GUI_FONT = 17;
inline constexpr int DEFAULT_PALETTE = 15;

// Region kinds returned by region calls.
inline constexpr int RGN_ERROR = 0;  // the platform's ERROR
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;

// CombineRgn modes.
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;

// DIB colour usage and compression.
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr UINT DIB_PAL_COLORS = 1;
inline constexpr DWORD BI_RGB = 0;

// Raster operations (only the ones the blits implement).
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;

// Stretch modes.
inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;

// GetDeviceCaps indexes and TECHNOLOGY values.
inline constexpr int TECHNOLOGY = 2;
inline constexpr int HORZSIZE = 4;
inline constexpr int VERTSIZE = 6;
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int NUMCOLORS = 24;
inline constexpr int RASTERCAPS = 38;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int SIZEPALETTE = 104;
inline constexpr int PHYSICALWIDTH = 110;
inline constexpr int PHYSICALHEIGHT = 111;
inline constexpr int PHYSICALOFFSETX = 112;
inline constexpr int PHYSICALOFFSETY = 113;
inline constexpr int DESKTOPVERTRES = 117;
inline constexpr int DESKTOPHORZRES = 118;
inline constexpr int DT_PLOTTER = 0;
inline constexpr int DT_RASDISPLAY = 1;
inline constexpr int DT_RASPRINTER = 2;
inline constexpr int RC_PALETTE = 0x0100;
inline constexpr int RC_BITBLT = 0x0001;
inline constexpr int RC_STRETCHBLT = 0x0800;
inline constexpr int RC_DI_BITMAP = 0x0080;
inline constexpr int RC_STRETCHDIB = 0x2000;

// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// DrawTextA format flags.
inline constexpr UINT DT_TOP = 0x0000;
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_WORDBREAK = 0x0010;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_EXPANDTABS = 0x0040;
inline constexpr UINT DT_NOCLIP = 0x0100;
inline constexpr UINT DT_CALCRECT = 0x0400;
inline constexpr UINT DT_NOPREFIX = 0x0800;

// Font weights, character sets and qualities.
inline constexpr LONG FW_DONTCARE = 0;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;
inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE NONANTIALIASED_QUALITY = 3;
inline constexpr BYTE ANTIALIASED_QUALITY = 4;
inline constexpr DWORD LF_FACESIZE = 32;

// Text alignment (only the default, top-left, is drawn).
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_LEFT = 0;

// GDI_ERROR / CLR_INVALID.
inline constexpr DWORD GDI_ERROR = 0xFFFFFFFFu;
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

constexpr COLORREF PALETTEINDEX(WORD index) { return 0x01000000u | index; }
constexpr COLORREF PALETTERGB(BYTE r, BYTE g, BYTE b) { return 0x02000000u | RGB(r, g, b); }

// ---------------------------------------------------------------------------
// Records

struct RGBQUAD {
    BYTE rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
    friend bool operator==(const RGBQUAD&, const RGBQUAD&) = default;
};

// The 40-byte DIB header. In memory a typed record; ReadBitmapInfoHeader and
// WriteBitmapInfoHeader convert it from and to its little-endian bytes.
struct BITMAPINFOHEADER {
    DWORD biSize = 40;
    LONG biWidth = 0;
    LONG biHeight = 0;  // positive: bottom-up rows
    WORD biPlanes = 1;
    WORD biBitCount = 0;
    DWORD biCompression = BI_RGB;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};
inline constexpr std::size_t kBitmapInfoHeaderBytes = 40;

// Returns false when fewer than 40 bytes are given.
bool ReadBitmapInfoHeader(const BYTE* bytes, std::size_t size, BITMAPINFOHEADER& header);
void WriteBitmapInfoHeader(const BITMAPINFOHEADER& header, BYTE out[40]);

// A DIB description with room for the largest colour table. With
// DIB_PAL_COLORS the table holds 16-bit indexes into the selected palette,
// packed two to an entry as the platform lays them out: index 2k is
// rgbBlue | rgbGreen << 8 of entry k, index 2k+1 is rgbRed | rgbReserved << 8.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[256] = {};
};
WORD GetDibPaletteIndex(const BITMAPINFO& info, int i);
void SetDibPaletteIndex(BITMAPINFO& info, int i, WORD index);

// A device-dependent bitmap's description (GetObjectA, CreateBitmapIndirect).
struct BITMAP {
    LONG bmType = 0;
    LONG bmWidth = 0;
    LONG bmHeight = 0;
    LONG bmWidthBytes = 0;  // row length: rounded up to a multiple of 2 bytes (host::GdiSetDdbRowAlignment)
    WORD bmPlanes = 1;
    WORD bmBitsPixel = 0;
    void* bmBits = nullptr;  // CreateBitmapIndirect copies the pixels from here
};

struct PALETTEENTRY {
    BYTE peRed = 0, peGreen = 0, peBlue = 0, peFlags = 0;
    friend bool operator==(const PALETTEENTRY&, const PALETTEENTRY&) = default;
};

struct LOGPALETTE {
    WORD palVersion = 0x300;
    WORD palNumEntries = 0;
    PALETTEENTRY palPalEntry[256] = {};
};

// The 60-byte font description; ReadLogFontA/WriteLogFontA convert it from
// and to its little-endian bytes (face name zero-padded, 32 bytes).
struct LOGFONTA {
    LONG lfHeight = 0;  // < 0: character height; > 0: cell height; 0: default
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = FW_NORMAL;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = ANSI_CHARSET;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = DEFAULT_QUALITY;
    BYTE lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {};
};
inline constexpr std::size_t kLogFontABytes = 60;
bool ReadLogFontA(const BYTE* bytes, std::size_t size, LOGFONTA& font);
void WriteLogFontA(const LOGFONTA& font, BYTE out[60]);

struct TEXTMETRICA {
    LONG tmHeight = 0, tmAscent = 0, tmDescent = 0, tmInternalLeading = 0;
    LONG tmExternalLeading = 0, tmAveCharWidth = 0, tmMaxCharWidth = 0, tmWeight = 0;
};

struct DOCINFOA {
    int cbSize = 0;
    const char* lpszDocName = nullptr;
    const char* lpszOutput = nullptr;
};

// ---------------------------------------------------------------------------
// Device contexts

// A context for the client area (GetDC), the whole window including frame
// (GetWindowDC), or the screen (either with window 0); 0 for a window that
// does not exist. Released by ReleaseDC.
HDC GetDC(HWND window);
HDC GetWindowDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
// A memory context; a 1 x 1 monochrome bitmap is selected until another is.
// `dc` 0 means compatible with the screen.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// The window a window, client or paint context draws on; 0 for memory,
// screen and printer contexts.
HWND WindowFromDC(HDC dc);
int GetDeviceCaps(HDC dc, int index);

// Selects a brush, bitmap, font or region (a region selects a copy as the
// clip region and returns its kind). Returns the previous object of that
// kind, or 0 on failure (also a bitmap already selected into another context
// or of another depth than a memory context accepts).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int index);
// Copies the object's description (BITMAP, LOGFONTA, or a WORD palette entry
// count) into `out`; returns the bytes written, 0 when `size` is too small or
// the handle is unknown. With `out` null returns the description's size.
int GetObjectA(HGDIOBJ object, int size, void* out);

HBRUSH CreateSolidBrush(COLORREF colour);
// Fills the rectangle (right and bottom exclusive) with the brush, clipped.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

// ---------------------------------------------------------------------------
// Regions

HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
// Sets `dest` to `a` op `b` (b unused for RGN_COPY); returns the kind.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
int OffsetRgn(HRGN region, int dx, int dy);
int GetRgnBox(HRGN region, RECT* box);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL EqualRgn(HRGN a, HRGN b);
// Selects a copy of the region (in the context's coordinates) as the clip
// region; 0 removes it. Returns the kind of the new clip region.
int SelectClipRgn(HDC dc, HRGN region);
// The bounding box of what the context can draw, in its coordinates.
int GetClipBox(HDC dc, RECT* box);

// ---------------------------------------------------------------------------
// Palettes

HPALETTE CreatePalette(const LOGPALETTE* palette);
// Selects a palette into the context; returns the previous one (the default
// palette at first).
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
// On an 8-bit monitor the selected palette's entries become the monitor's
// palette; returns the number of its entries that changed (0 when realised
// already). Without an 8-bit monitor returns the palette's entry count.
UINT RealizePalette(HDC dc);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);

// ---------------------------------------------------------------------------
// Device-independent bitmaps
//
// Rows are bottom-up (positive height; top-down DIBs are refused), each
// padded to a multiple of 4 bytes; 1-, 4-, 8-, 16- (5-5-5), 24- and 32-bit
// DIBs without compression. The source origin (xSrc, ySrc) counts from the
// lower-left corner of the whole DIB. The calls return 0, drawing nothing,
// for a malformed description.

// Draws the rows startScan .. startScan + lines - 1 (the band `bits` holds,
// counted from the bottom) where they fall inside the source rectangle.
// Returns the number of scan lines set, 0 on failure.
int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info,
                      UINT colourUse);
// Stretches the source rectangle of the DIB into the destination rectangle
// (negative extents mirror). Returns the number of scan lines, 0 on failure.
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info,
                  UINT colourUse, DWORD rop);

// ---------------------------------------------------------------------------
// Device-dependent bitmaps
//
// Depths 1 (monochrome, highest bit leftmost, 1 = white), 8 (palette
// indexes), 15 and 16 (5-5-5 and 5-6-5, red high unless the primary monitor
// has the same depth with blue high), 24 (blue, green, red) and 32 (blue,
// green, red, 0). Rows are top-down, padded to a multiple of 2 bytes.

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP CreateBitmapIndirect(const BITMAP* bitmap);
// A bitmap of the context's depth (a window or screen context: the primary
// monitor's depth; a memory context: its selected bitmap's depth).
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits);
LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits);

// Copies a rectangle between contexts with SRCCOPY (BLACKNESS and WHITENESS
// ignore the source; other operations fail); colours convert between the two
// layouts. A monochrome source draws its 0 bits in the destination's text
// colour and its 1 bits in its background colour; into a monochrome bitmap,
// pixels of the source's background colour become 1, all others 0.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop);
// Every destination pixel takes the source pixel under its centre in every
// stretch mode (no averaging); negative extents mirror.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                int srcWidth, int srcHeight, DWORD rop);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);

// ---------------------------------------------------------------------------
// Text

COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF SetBkColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);
UINT SetTextAlign(HDC dc, UINT align);

HFONT CreateFontIndirectA(const LOGFONTA* font);
// Draws ANSI (Windows-1252) text; `length` -1 means up to the zero byte.
// With DT_CALCRECT only measures: right and bottom of `rect` are set to the
// text's extent. Returns the text height, 0 on failure.
int DrawTextA(HDC dc, const char* text, int length, RECT* rect, UINT format);
BOOL GetTextExtentPoint32A(HDC dc, const char* text, int length, SIZE* size);
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);

// ---------------------------------------------------------------------------
// Printing

int StartDocA(HDC dc, const DOCINFOA* doc);
int StartPage(HDC dc);
int EndPage(HDC dc);
int EndDoc(HDC dc);
int AbortDoc(HDC dc);

// ---------------------------------------------------------------------------
// Host side: what USER, the print dialog and tests use.

namespace host {

class RectSet;

// A paint context for BeginPaint: a client context whose drawing is limited
// to `clip` (virtual-screen coordinates). Released with ReleaseDC.
HDC GdiCreatePaintDC(HWND window, const RectSet& clip);
// Installs paint contexts, their release, FillRect, GdiSetRegion and printer
// contexts as the desktop's GDI hooks; run at start-up (host/start.h).
void GdiInstall();

// The region's rectangles, and replacing them (GetUpdateRgn and friends).
bool GdiGetRegion(HRGN region, RectSet& out);
bool GdiSetRegion(HRGN region, const RectSet& set);

// The printer the print dialog hands out: page size in printer pixels, its
// resolution, and the printable area's offset and size.
struct PrinterSetup {
    int pageWidth = 4800;
    int pageHeight = 6600;
    int dpiX = 600;
    int dpiY = 600;
    int offsetX = 0;
    int offsetY = 0;
    int printableWidth = 4800;
    int printableHeight = 6600;
};
// A printer context drawing onto 24-bit page bitmaps (white at StartPage).
// Its coordinates start at the printable area's top-left corner.
HDC GdiCreatePrinterDC(const PrinterSetup& setup);
// The printer the print dialog's contexts get (the default set-up above).
void GdiSetPrinterSetup(const PrinterSetup& setup);

// A finished page: rows top-down of width * 3 bytes, blue, green, red.
struct PrintedPage {
    int width = 0;
    int height = 0;
    std::vector<BYTE> pixels;
};
struct PrintJob {
    std::string docName;
    std::vector<PrintedPage> pages;
    bool ended = false;    // EndDoc was called
    bool aborted = false;  // AbortDoc was called
};
// Every job started since the last clear, in order.
std::vector<PrintJob> GdiPrintJobs();
void GdiClearPrintJobs();

// Number of live GDI objects and contexts (leak checks in tests).
int GdiObjectCount();

// Tests: the row alignment of device-dependent bitmaps made from now on, in
// bytes: 2 (the platform's rule, the start value) or 1 (rows not padded, as
// some display drivers keep them). Any other value gives 2.
void GdiSetDdbRowAlignment(int bytes);

}  // namespace host
