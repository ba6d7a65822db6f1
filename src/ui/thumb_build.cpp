// Painting the thumbnail area, building cell frames through the state
// functions, and the build timer that reduces pictures found in the
// file-data cache.
#include <algorithm>
#include <cstring>
#include <string>

#include "codec/jpg_glue_decode.h"
#include "display/palette/palette.h"
#include "host/desktop/user.h"
#include "host/gdi/gdi.h"
#include "host/kernel/time.h"
#include "picture/bitmap.h"
#include "picture/bitmap_depth.h"
#include "platform/file_cache.h"
#include "platform/file_stream.h"
#include "platform/util.h"
#include "script/keywords.h"
#include "script/object_store.h"
#include "script/script_exec.h"
#include "ui/thumb_internal.h"
#include "ui/ui_objects.h"
#include "ui/ui_window.h"

namespace {

constexpr DWORD kBuildBudgetMs = 50;

bool gBuilding = false;
UINT_PTR gBuildTimer = 0;  // the 50 ms build timer; 0 while it does not run
std::int32_t gFirstVisible = 0;
std::int32_t gLastVisible = -1;

Bitmap* NewPicture(std::int32_t width, std::int32_t height) {
    Bitmap* bmp = BitCreate("thumb", width, height, 24);
    if (bmp != nullptr) std::memset(bmp->rows[0], 0, std::size_t(bmp->stride) * bmp->height);
    return bmp;
}

// The bitmap a name holds, taken out of the store; null when the name holds
// no bitmap (a script may have put a string there).
Bitmap* TakePicture(const char* name) {
    Bitmap* bmp = UiPicture(name);
    if (bmp != nullptr) ObjDetach(bmp);
    return bmp;
}

std::string FileName(const std::string& path) {
    const std::size_t cut = path.find_last_of("/:\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void StopBuildTimer() {
    if (gBuildTimer != 0) KillTimer(0, gBuildTimer);
    gBuildTimer = 0;
}

// A cell about to be drawn: pictures are looked for by the timer, frames
// are built at once.
void Schedule(HWND hwnd, std::int32_t index, bool repaint) {
    ThumbEntry& e = ThumbEntries()[std::size_t(index)];
    if (e.picture == nullptr) ThumbStartBuilding();
    if (e.frame == nullptr) ThumbBuild(hwnd, index, repaint);
}

// The first and last index the client area can show.
void VisibleRange(const ThumbArea* a, std::int32_t* first, std::int32_t* last) {
    const ThumbLayout l = ThumbLayoutOf(a);
    const std::int32_t across = l.horizontal ? std::max(1, l.height / l.cellHeight) : std::max(1, l.width / l.cellWidth);
    const std::int32_t along = l.horizontal ? l.width : l.height;
    const std::int32_t cellAlong = l.horizontal ? l.cellWidth : l.cellHeight;
    const std::int64_t firstLine = std::int64_t(l.scroll) / cellAlong;
    const std::int64_t lastLine = (std::int64_t(l.scroll) + std::max(along, 1) - 1) / cellAlong;
    *first = std::int32_t(std::min<std::int64_t>(firstLine * across, INT32_MAX));
    *last = std::int32_t(std::min<std::int64_t>(lastLine * across + across - 1, INT32_MAX));
}

void DrawIndex(HDC dc, RECT cell, std::int32_t index) {
    FillRect(dc, &cell, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const std::string text = std::to_string(index);
    DrawTextA(dc, text.c_str(), int(text.size()), &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void FillBackground(HDC dc, const ThumbArea* a, const RECT& client) {
    const Bitmap* bg = a->background;
    if (bg == nullptr || bg->width <= 0 || bg->height <= 0) {
        const HBRUSH brush = CreateSolidBrush(a->backgroundColor);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        return;
    }
    for (LONG y = 0; y < client.bottom; y += bg->height)
        for (LONG x = 0; x < client.right; x += bg->width) UiDrawPicture(dc, bg, RECT{x, y, x + bg->width, y + bg->height});
}

// Whether the picture is already the size of its fit into the box.
Bitmap* FitToBox(Bitmap* bmp, const ThumbArea* a) {
    const std::int32_t w = UtilFitSize(bmp->width, bmp->height, a->pictureWidth, a->pictureHeight, 0);
    const std::int32_t h = UtilFitSize(bmp->width, bmp->height, a->pictureWidth, a->pictureHeight, 1);
    if (w == bmp->width && h == bmp->height) return bmp;
    Bitmap* scaled = BitScale(bmp, std::max(1, w), std::max(1, h));
    BitDestroy(bmp);
    return scaled;
}

// The cache name of an entry: mapped into the area's thumbnail folder when
// one is set and the entry was not retried with its plain name.
std::string CacheName(const ThumbArea* a, const ThumbEntry& e) {
    if (a->path[0] == 0 || e.retried) return e.name;
    const std::size_t cut = e.name.find_last_of("/:\\");
    const std::string folder = cut == std::string::npos ? std::string() : e.name.substr(0, cut + 1);
    return folder + a->path + FileName(e.name);
}

const CacheEntry* FindCached(const std::string& name) {
    for (std::int32_t i = CacheCount(); i-- > 0;) {
        const CacheEntry* c = CacheEntryAt(i);
        if (c != nullptr && UtilCompareTextNoCase(c->name.c_str(), name.c_str(), INT32_MAX) == 0) return c;
    }
    return nullptr;
}

// Looks for an entry's picture; false when it is not in the cache yet.
bool LoadPicture(HWND hwnd, ThumbArea* a, std::int32_t index) {
    for (;;) {
        ThumbEntry& e = ThumbEntries()[std::size_t(index)];
        if (FindCached(CacheName(a, e)) == nullptr) return false;
        Bitmap* bmp = nullptr;
        if (FileStream* stream = CacheOpen(CacheName(a, e).c_str())) {
            bmp = JpgDecodeStream(stream, a->pictureWidth, a->pictureHeight);
            StreamClose(stream);
        }
        if (bmp != nullptr) {
            e.picture = FitToBox(bmp, a);
            UiFreePicture(e.frame);
            const RECT cell = ThumbCellRect(ThumbLayoutOf(a), index);
            InvalidateRect(hwnd, &cell, FALSE);
            return true;
        }
        if (e.retried) return true;  // the second failure leaves it without a picture
        e.retried = true;
    }
}

}  // namespace

void ThumbPaint(HWND hwnd, ThumbArea* a) {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(hwnd, &paint);
    const RECT client{0, 0, ThumbLayoutOf(a).width, ThumbLayoutOf(a).height};
    VisibleRange(a, &gFirstVisible, &gLastVisible);
    const HRGN rest = CreateRectRgnIndirect(&client);
    const std::int32_t first = std::max(0, gFirstVisible);
    for (std::int32_t i = std::min(std::int32_t(ThumbEntries().size()) - 1, gLastVisible); i >= first; --i) {
        const RECT cell = ThumbCellRect(ThumbLayoutOf(a), i);
        const HRGN cellRegion = CreateRectRgnIndirect(&cell);
        CombineRgn(rest, rest, cellRegion, RGN_DIFF);
        DeleteObject(cellRegion);
        Schedule(hwnd, i, false);
        a = UiRecord<ThumbArea>(hwnd);  // a state function may delete the area
        if (a == nullptr || i >= std::int32_t(ThumbEntries().size())) break;
        const Bitmap* frame = ThumbEntries()[std::size_t(i)].frame;
        if (frame != nullptr)
            UiDrawPicture(dc, frame, cell);
        else
            DrawIndex(dc, cell, i);
    }
    if (a != nullptr) {
        SelectClipRgn(dc, rest);
        FillBackground(dc, a, client);
        SelectClipRgn(dc, 0);
    }
    DeleteObject(rest);
    EndPaint(hwnd, &paint);
}

void ThumbBuild(HWND hwnd, std::int32_t index, bool repaint) {
    ThumbArea* a = UiRecord<ThumbArea>(hwnd);
    if (a == nullptr) return;
    ThumbEntry* e = &ThumbEntries()[std::size_t(index)];
    UiFreePicture(e->frame);
    UiReplacePicture("thumb", NewPicture(a->cellWidth, a->cellHeight));
    ObjCreate("string", "tFileName", const_cast<char*>(FileName(e->name).c_str()));
    // "th" lends a copy of the entry's picture, so that deleting it frees
    // nothing under the entry; an 8-bit picture lends a 24-bit conversion and
    // an entry without picture a 1 x 1 temporary.
    const bool lendsCopy = e->picture != nullptr && e->picture->bits == 24;
    Bitmap* lent = e->picture == nullptr ? NewPicture(1, 1)
                   : lendsCopy           ? BitCopy(e->picture)
                                         : BitConvert(e->picture, 24);
    UiReplacePicture("th", lent);
    const bool hasPicture = e->picture != nullptr;
    const char* function = hasPicture ? (e->selected ? a->selectedFn : a->normalFn)
                                      : (e->selected ? a->missingSelectedFn : a->missingFn);
    ScriptCall(function);

    // Whatever the script did, the objects count only while they are bitmaps.
    Bitmap* th = TakePicture("th");
    Bitmap* frame = TakePicture("thumb");
    a = UiRecord<ThumbArea>(hwnd);
    if (a == nullptr || index >= std::int32_t(ThumbEntries().size())) {
        if (th != nullptr) BitDestroy(th);
        if (frame != nullptr) BitDestroy(frame);
        return;
    }
    e = &ThumbEntries()[std::size_t(index)];
    if (th != nullptr && lendsCopy) {
        UiFreePicture(e->picture);
        e->picture = th;  // the copy, edited or not, or its replacement
    } else if (th != nullptr) {
        BitDestroy(th);  // a temporary
    }
    if (frame != nullptr && frame->bits != 8 && PalScreenBits > 0 && PalScreenBits < 15) {
        if (Bitmap* converted = BitConvert(frame, 8)) {
            BitDestroy(frame);
            frame = converted;
        }
    }
    UiFreePicture(e->frame);
    e->frame = frame;
    if (repaint) {
        const RECT cell = ThumbCellRect(ThumbLayoutOf(a), index);
        InvalidateRect(hwnd, &cell, FALSE);
    }
}

void ThumbBuildTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    if (gBuilding) return;
    ThumbArea* a = ThumbTheArea();
    if (a == nullptr) return;
    gBuilding = true;
    const HWND hwnd = a->window;
    const DWORD start = GetTickCount();
    bool built = false, incomplete = false, allVisited = true;
    const std::int32_t count = std::int32_t(ThumbEntries().size());
    for (std::int32_t i = std::min(gLastVisible, count - 1); i >= std::max(gFirstVisible, 0); --i) {
        if (GetTickCount() - start > kBuildBudgetMs) {
            allVisited = false;
            break;
        }
        a = ThumbTheArea();
        if (a == nullptr || i >= std::int32_t(ThumbEntries().size())) break;
        ThumbEntry& e = ThumbEntries()[std::size_t(i)];
        if (e.picture == nullptr) {
            if (!LoadPicture(hwnd, a, i)) incomplete = true;
        } else if (e.frame == nullptr) {
            Schedule(hwnd, i, true);
            built = true;
        }
    }
    if (allVisited && !built && !incomplete) StopBuildTimer();
    gBuilding = false;
}

// The file-data cache also starts it, when a picture is added.
void ThumbStartBuilding() {
    if (gBuildTimer == 0) gBuildTimer = SetTimer(0, 0, 50, ThumbBuildTimerProc);
}

void ThumbStopBuilding() { StopBuildTimer(); }
