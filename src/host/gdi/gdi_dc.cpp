// Device contexts, stock and solid brushes, object selection and FillRect.
#include <cstring>
#include <utility>

#include "host/desktop/desktop.h"
#include "host/gdi/canvas.h"
#include "host/gdi/gdi.h"
#include "host/gdi/gdi_objects.h"
#include "host/gdi/printer.h"

using namespace host::gdi;

namespace {

HDC NewDc(DcKind kind, HWND hwnd) {
    auto dc = std::make_shared<Dc>();
    dc->kind = kind;
    dc->hwnd = hwnd;
    dc->brush = GetStockObject(WHITE_BRUSH);
    dc->font = GetStockObject(SYSTEM_FONT);
    return AddObject(std::move(dc));
}

HGDIOBJ MakeStock(std::shared_ptr<Object> object) {
    object->stock = true;
    return AddObject(std::move(object));
}

std::shared_ptr<Brush> SolidBrush(COLORREF colour, bool hollow = false) {
    auto brush = std::make_shared<Brush>();
    brush->colour = colour;
    brush->hollow = hollow;
    return brush;
}

bool IsWindowDcKind(DcKind kind) {
    return kind == DcKind::Client || kind == DcKind::Window || kind == DcKind::Paint;
}

// The brush colour of FillRect, also for the system-colour values
// (COLOR_x + 1) that window classes use as background brushes.
bool BrushColour(HBRUSH handle, const std::vector<PALETTEENTRY>& palette, COLORREF& colour) {
    if (handle == 5 + 1) {  // COLOR_WINDOW
        colour = RGB(255, 255, 255);
        return true;
    }
    if (handle == 15 + 1) {  // COLOR_BTNFACE
        colour = RGB(192, 192, 192);
        return true;
    }
    std::lock_guard lock(TableMutex());
    auto brush = FindBrush(handle);
    if (!brush || brush->hollow) return false;
    colour = ResolveColour(brush->colour, palette);
    return true;
}

void HookFillRect(HDC dc, const RECT& rect, HBRUSH brush) { FillRect(dc, &rect, brush); }
void HookReleaseDc(HWND hwnd, HDC dc) { ReleaseDC(hwnd, dc); }

host::PrinterSetup& DefaultPrinter() {
    static host::PrinterSetup setup;
    return setup;
}

HDC HookCreatePrinterDc() {
    host::PrinterSetup setup;
    {
        std::lock_guard lock(TableMutex());
        setup = DefaultPrinter();
    }
    return host::GdiCreatePrinterDC(setup);
}

}  // namespace

void host::GdiInstall() {
    host::SetGdiHooks({&host::GdiCreatePaintDC, &HookReleaseDc, &HookFillRect, &host::GdiSetRegion,
                       &HookCreatePrinterDc});
}

HGDIOBJ GetStockObject(int index) {
    static const HGDIOBJ stock[18] = {
        MakeStock(SolidBrush(RGB(255, 255, 255))),  // WHITE_BRUSH
        MakeStock(SolidBrush(RGB(192, 192, 192))),  // LTGRAY_BRUSH
        MakeStock(SolidBrush(RGB(128, 128, 128))),  // GRAY_BRUSH
        MakeStock(SolidBrush(RGB(64, 64, 64))),     // DKGRAY_BRUSH
        MakeStock(SolidBrush(RGB(0, 0, 0))),        // BLACK_BRUSH
        MakeStock(SolidBrush(0, true)),             // NULL_BRUSH
        0, 0, 0, 0, 0, 0,
        MakeStock(std::make_shared<Font>()),  // ANSI_VAR_FONT
        MakeStock(std::make_shared<Font>()),  // SYSTEM_FONT
        0,
        MakeStock([] {  // DEFAULT_PALETTE
            auto palette = std::make_shared<Palette>();
            palette->entries = DefaultPaletteEntries();
            return palette;
        }()),
        0,
        MakeStock(std::make_shared<Font>()),  // DEFAULT_GUI_FONT
    };
    if (index < 0 || index >= 18) return 0;
    return stock[index];
}

namespace {

// A window context; 0 for a window that does not exist.
HDC WindowDc(HWND window, DcKind kind) {
    if (window == 0) return NewDc(DcKind::Screen, 0);
    RECT rect;
    if (!host::WindowScreenRect(window, false, &rect)) return 0;
    return NewDc(kind, window);
}

}  // namespace

HDC GetDC(HWND window) { return WindowDc(window, DcKind::Client); }
HDC GetWindowDC(HWND window) { return WindowDc(window, DcKind::Window); }

HDC host::GdiCreatePaintDC(HWND window, const RectSet& clip) {
    HDC handle = NewDc(DcKind::Paint, window);
    std::lock_guard lock(TableMutex());
    FindDc(handle)->paintClip = clip;
    return handle;
}

void host::GdiSetPrinterSetup(const PrinterSetup& setup) {
    std::lock_guard lock(TableMutex());
    DefaultPrinter() = setup;
}

HDC host::GdiCreatePrinterDC(const PrinterSetup& setup) {
    HDC handle = NewDc(DcKind::Printer, 0);
    std::lock_guard lock(TableMutex());
    auto printer = std::make_shared<PrinterState>();
    printer->setup = setup;
    FindDc(handle)->printer = std::move(printer);
    return handle;
}

namespace {

// Frees a context and gives its selected bitmap back.
BOOL FreeDc(HDC handle, bool windowKind) {
    std::lock_guard lock(TableMutex());
    auto dc = FindDc(handle);
    if (!dc) return FALSE;
    const bool isWindowDc = dc->kind != DcKind::Memory && dc->kind != DcKind::Printer;
    if (isWindowDc != windowKind) return FALSE;
    if (auto bitmap = FindBitmap(dc->bitmap)) bitmap->selectedInto = 0;
    if (dc->ownBitmap) RemoveObject(dc->ownBitmap);
    RemoveObject(handle);
    return TRUE;
}

}  // namespace

int ReleaseDC(HWND, HDC dc) { return FreeDc(dc, true); }
BOOL DeleteDC(HDC dc) { return FreeDc(dc, false); }

HDC CreateCompatibleDC(HDC dc) {
    if (dc != 0 && !FindDc(dc)) return 0;
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->width = bitmap->height = 1;
    bitmap->bitsPerPixel = 1;
    bitmap->widthBytes = 2;
    bitmap->bits.assign(2, 0);
    bitmap->stock = true;  // the context's own 1 x 1 bitmap, not the caller's
    HBITMAP own = AddObject(bitmap);
    HDC handle = NewDc(DcKind::Memory, 0);
    std::lock_guard lock(TableMutex());
    FindDc(handle)->bitmap = own;
    FindDc(handle)->ownBitmap = own;
    bitmap->selectedInto = handle;
    return handle;
}

HWND WindowFromDC(HDC handle) {
    auto dc = FindDc(handle);
    if (!dc || !IsWindowDcKind(dc->kind)) return 0;
    return dc->hwnd;
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
    std::lock_guard lock(TableMutex());
    auto dc = FindDc(handle);
    auto target = FindObject(object);
    if (!dc || !target) return 0;
    switch (target->kind) {
    case ObjKind::Brush: return std::exchange(dc->brush, object);
    case ObjKind::Font: return std::exchange(dc->font, object);
    case ObjKind::Region: {
        dc->clip = std::static_pointer_cast<Region>(target)->set;
        return RegionKind(*dc->clip);
    }
    case ObjKind::Bitmap: {
        if (dc->kind != DcKind::Memory) return 0;
        auto bitmap = std::static_pointer_cast<Bitmap>(target);
        if (bitmap->selectedInto != 0 && bitmap->selectedInto != handle) return 0;
        if (auto old = FindBitmap(dc->bitmap)) old->selectedInto = 0;
        bitmap->selectedInto = handle;
        return std::exchange(dc->bitmap, object);
    }
    default: return 0;
    }
}

BOOL DeleteObject(HGDIOBJ handle) {
    std::lock_guard lock(TableMutex());
    auto object = FindObject(handle);
    if (!object || object->kind == ObjKind::Dc) return FALSE;
    if (object->stock) return TRUE;
    // A bitmap selected into a context cannot be deleted.
    if (object->kind == ObjKind::Bitmap && std::static_pointer_cast<Bitmap>(object)->selectedInto)
        return FALSE;
    RemoveObject(handle);
    return TRUE;
}

int GetObjectA(HGDIOBJ handle, int size, void* out) {
    std::lock_guard lock(TableMutex());
    auto object = FindObject(handle);
    if (!object) return 0;
    switch (object->kind) {
    case ObjKind::Bitmap: {
        if (!out) return int(sizeof(BITMAP));
        if (size < int(sizeof(BITMAP))) return 0;
        const auto& b = static_cast<const Bitmap&>(*object);
        BITMAP info;
        info.bmWidth = b.width;
        info.bmHeight = b.height;
        info.bmWidthBytes = b.widthBytes;
        info.bmBitsPixel = WORD(b.bitsPerPixel);
        std::memcpy(out, &info, sizeof info);
        return int(sizeof info);
    }
    case ObjKind::Font: {
        if (!out) return int(sizeof(LOGFONTA));
        if (size < int(sizeof(LOGFONTA))) return 0;
        std::memcpy(out, &static_cast<const Font&>(*object).logFont, sizeof(LOGFONTA));
        return int(sizeof(LOGFONTA));
    }
    case ObjKind::Palette: {
        if (!out) return int(sizeof(WORD));
        if (size < int(sizeof(WORD))) return 0;
        const WORD count = WORD(static_cast<const Palette&>(*object).entries.size());
        std::memcpy(out, &count, sizeof count);
        return int(sizeof count);
    }
    default: return 0;
    }
}

HBRUSH CreateSolidBrush(COLORREF colour) { return AddObject(SolidBrush(colour)); }

int FillRect(HDC handle, const RECT* rect, HBRUSH brush) {
    if (!rect) return FALSE;
    DcView view;
    if (!ViewDc(handle, view)) return FALSE;
    COLORREF colour;
    if (!BrushColour(brush, view.palette, colour)) return FALSE;
    FillSolid(view, *rect, colour);
    return TRUE;
}

namespace {

template <class T>
T ExchangeDcField(HDC handle, T Dc::*field, T value, T failure) {
    std::lock_guard lock(TableMutex());
    auto dc = FindDc(handle);
    if (!dc) return failure;
    return std::exchange((*dc).*field, value);
}

}  // namespace

COLORREF SetTextColor(HDC dc, COLORREF colour) {
    return ExchangeDcField(dc, &Dc::textColour, colour, CLR_INVALID);
}
COLORREF SetBkColor(HDC dc, COLORREF colour) {
    return ExchangeDcField(dc, &Dc::bkColour, colour, CLR_INVALID);
}
int SetBkMode(HDC dc, int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    return ExchangeDcField(dc, &Dc::bkMode, mode, 0);
}
UINT SetTextAlign(HDC dc, UINT align) { return ExchangeDcField(dc, &Dc::textAlign, align, GDI_ERROR); }
int SetStretchBltMode(HDC dc, int mode) {
    if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
    return ExchangeDcField(dc, &Dc::stretchMode, mode, 0);
}
int GetStretchBltMode(HDC handle) {
    std::lock_guard lock(TableMutex());
    auto dc = FindDc(handle);
    return dc ? dc->stretchMode : 0;
}

int GetDeviceCaps(HDC handle, int index) {
    DcView view;
    if (!ViewDc(handle, view)) return 0;
    const bool printer = view.dc.kind == DcKind::Printer;
    const int bits = view.bitsPerPixel;
    int width = 0, height = 0, dpiX = 96, dpiY = 96;
    // The whole desktop: every monitor for the screen, the page for a printer.
    int desktopWidth = 0, desktopHeight = 0;
    if (printer) {
        const host::PrinterSetup& s = view.dc.printer->setup;
        width = desktopWidth = s.printableWidth;
        height = desktopHeight = s.printableHeight;
        dpiX = s.dpiX;
        dpiY = s.dpiY;
    } else if (host::Monitor* primary = host::MonitorAt(0)) {
        width = primary->Width();
        height = primary->Height();
        const RECT all = host::VirtualScreenRect();
        desktopWidth = all.right - all.left;
        desktopHeight = all.bottom - all.top;
    }
    switch (index) {
    case TECHNOLOGY: return printer ? DT_RASPRINTER : DT_RASDISPLAY;
    case HORZSIZE: return dpiX > 0 ? int(width * 254LL / (dpiX * 10LL)) : 0;
    case VERTSIZE: return dpiY > 0 ? int(height * 254LL / (dpiY * 10LL)) : 0;
    case HORZRES: return width;
    case VERTRES: return height;
    case BITSPIXEL: return bits;
    case PLANES: return 1;
    case NUMCOLORS: return bits <= 8 ? 20 : -1;
    case RASTERCAPS:
        return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP | RC_STRETCHDIB | (bits <= 8 ? RC_PALETTE : 0);
    case LOGPIXELSX: return dpiX;
    case LOGPIXELSY: return dpiY;
    case SIZEPALETTE: return bits <= 8 ? 256 : 0;
    case PHYSICALWIDTH: return printer ? view.dc.printer->setup.pageWidth : 0;
    case PHYSICALHEIGHT: return printer ? view.dc.printer->setup.pageHeight : 0;
    case PHYSICALOFFSETX: return printer ? view.dc.printer->setup.offsetX : 0;
    case PHYSICALOFFSETY: return printer ? view.dc.printer->setup.offsetY : 0;
    case DESKTOPVERTRES: return desktopHeight;
    case DESKTOPHORZRES: return desktopWidth;
    default: return 0;
    }
}
