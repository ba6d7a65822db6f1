// The GDI object table: every brush, bitmap, region, palette, font and
// device context behind a 32-bit handle. Objects are shared pointers so a
// drawing call can keep what it uses alive after it lets go of the table.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "host/desktop/desktop.h"
#include "host/desktop/rect_set.h"
#include "host/gdi/gdi.h"

namespace host::gdi {

enum class ObjKind { Brush, Bitmap, Region, Palette, Font, Dc };

struct Object {
    explicit Object(ObjKind k) : kind(k) {}
    virtual ~Object() = default;
    ObjKind kind;
    bool stock = false;  // stock objects survive DeleteObject
};

struct Brush : Object {
    Brush() : Object(ObjKind::Brush) {}
    COLORREF colour = 0;
    bool hollow = false;
};

// A device-dependent bitmap; rows top-down, widthBytes a multiple of 2.
struct Bitmap : Object {
    Bitmap() : Object(ObjKind::Bitmap) {}
    LONG width = 0;
    LONG height = 0;
    int bitsPerPixel = 1;
    PixelLayout layout = PixelLayout::Bgrx32;  // of depths other than 1, fixed at creation
    LONG widthBytes = 0;
    std::vector<BYTE> bits;
    HDC selectedInto = 0;
};

struct Region : Object {
    Region() : Object(ObjKind::Region) {}
    RectSet set;
};

struct Palette : Object {
    Palette() : Object(ObjKind::Palette) {}
    std::vector<PALETTEENTRY> entries;
};

struct Font : Object {
    Font() : Object(ObjKind::Font) {}
    LOGFONTA logFont;
};

enum class DcKind { Client, Window, Screen, Paint, Memory, Printer };

struct PrinterState;

struct Dc : Object {
    Dc() : Object(ObjKind::Dc) {}
    DcKind kind = DcKind::Memory;
    HWND hwnd = 0;
    HBRUSH brush = 0;
    HFONT font = 0;
    HPALETTE palette = 0;
    HBITMAP bitmap = 0;                  // memory contexts: the selected bitmap
    HBITMAP ownBitmap = 0;               // memory contexts: their initial 1 x 1 bitmap
    std::optional<RectSet> clip;         // in the context's coordinates
    std::optional<RectSet> paintClip;    // paint contexts: screen coordinates
    COLORREF textColour = RGB(0, 0, 0);
    COLORREF bkColour = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    int stretchMode = BLACKONWHITE;
    UINT textAlign = 0;
    std::shared_ptr<PrinterState> printer;  // printer contexts
};

// The table's lock; hold it while reading or changing an object's fields.
std::recursive_mutex& TableMutex();

HANDLE AddObject(std::shared_ptr<Object> object);
std::shared_ptr<Object> FindObject(HANDLE handle);
// Removes the handle; the object lives on while someone holds it.
void RemoveObject(HANDLE handle);
int LiveObjectCount();

template <class T>
std::shared_ptr<T> Find(HANDLE handle, ObjKind kind) {
    auto object = FindObject(handle);
    if (!object || object->kind != kind) return nullptr;
    return std::static_pointer_cast<T>(object);
}
inline std::shared_ptr<Dc> FindDc(HDC dc) { return Find<Dc>(dc, ObjKind::Dc); }
inline std::shared_ptr<Bitmap> FindBitmap(HBITMAP b) { return Find<Bitmap>(b, ObjKind::Bitmap); }
inline std::shared_ptr<Region> FindRegion(HRGN r) { return Find<Region>(r, ObjKind::Region); }
inline std::shared_ptr<Palette> FindPalette(HPALETTE p) { return Find<Palette>(p, ObjKind::Palette); }
inline std::shared_ptr<Font> FindFont(HFONT f) { return Find<Font>(f, ObjKind::Font); }
inline std::shared_ptr<Brush> FindBrush(HBRUSH b) { return Find<Brush>(b, ObjKind::Brush); }

// Region kind of a set: NULLREGION, SIMPLEREGION or COMPLEXREGION.
int RegionKind(const RectSet& set);

// The default palette: the 20 static colours of a palette device.
const std::vector<PALETTEENTRY>& DefaultPaletteEntries();
// A colour value with the palette forms (PALETTEINDEX, PALETTERGB) resolved
// against the entries of the context's palette.
COLORREF ResolveColour(COLORREF colour, const std::vector<PALETTEENTRY>& palette);
// The entries of the palette selected into a context (the default palette
// when none is); the caller holds the table lock.
const std::vector<PALETTEENTRY>& DcPaletteEntries(const Dc& dc);

}  // namespace host::gdi
