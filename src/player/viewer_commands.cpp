// The viewer's picture commands: the save question and the save dialog,
// the clipboard copy, printing, stepping through the picture list and the
// crop of the selection.
#include <cstring>
#include <string>

#include "codec/jpg_glue_encode.h"
#include "display/palette/palette.h"
#include "host/desktop/user.h"
#include "host/fs/files.h"
#include "host/gdi/gdi.h"
#include "host/kernel/memory.h"
#include "host/le_bytes.h"
#include "picture/bitmap.h"
#include "picture/bitmap_draw.h"
#include "platform/file_open.h"
#include "platform/file_stream.h"
#include "platform/util.h"
#include "player/viewer.h"
#include "script/keywords.h"
#include "script/object_store.h"
#include "script/script_exec.h"
#include "ui/thumb_area.h"

namespace {

constexpr std::int32_t kDibHeaderBytes = 40;
constexpr std::int32_t kDropHeaderBytes = 20;
constexpr LONG kPixelsPerMetre = 2592;

const char* StringObject(const char* name) {
    const char* text = static_cast<const char*>(ObjGet(name, KwText));
    return text != nullptr ? text : "";
}

// A file beside the target that did not exist before, made here for the
// save alone: "<target>.<n>.tmp" for the first n from 0 whose name is free,
// so no file of the user's is ever opened. Its handle holds it, or
// INVALID_HANDLE_VALUE when none can be made.
HANDLE CreateTemporary(const std::string& target, std::string& name) {
    for (int n = 0; n < 1000; ++n) {
        name = target + "." + std::to_string(n) + ".tmp";
        const HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, 0);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
    }
    return INVALID_HANDLE_VALUE;
}

// Encodes the picture into a new file beside the target, writes it through
// to the disk and renames it over the target only when all of that
// succeeded, so a failed save leaves the old file as it was; a read-only
// target refuses the rename. False on any failure.
bool SaveJpeg(const char* target, const Bitmap* picture, std::int32_t quality) {
    std::string temporary;
    const HANDLE claim = CreateTemporary(target, temporary);
    if (claim == INVALID_HANDLE_VALUE) return false;
    bool saved = false;
    if (FileStream* stream = FileOpen(temporary.c_str(), FileWriteFlags)) {
        if (JpgEncodeBitmap(stream, picture, quality) == 0) {
            saved = FlushFileBuffers(claim) != FALSE;
        } else {
            StreamClose(stream);
        }
    }
    CloseHandle(claim);
    if (saved && MoveFileExA(temporary.c_str(), target, MOVEFILE_REPLACE_EXISTING)) return true;
    DeleteFileA(temporary.c_str());
    return false;
}

std::int32_t RowBytes(const Bitmap* b) { return (b->stride + 3) & ~3; }

// The picture as a packed device-independent bitmap in shareable memory.
HGLOBAL MakeDib(const Bitmap* b) {
    const std::int32_t paletteBytes = b->bits == 8 ? 256 * 4 : 0;
    const std::int32_t rowBytes = RowBytes(b);
    const SIZE_T bytes = SIZE_T(kDibHeaderBytes + paletteBytes) + SIZE_T(rowBytes) * SIZE_T(b->height);
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, bytes);
    if (block == 0) return 0;
    auto* p = static_cast<BYTE*>(GlobalLock(block));
    host::StoreLe32(p, kDibHeaderBytes);
    host::StoreLe32(p + 4, DWORD(b->width));
    host::StoreLe32(p + 8, DWORD(b->height));
    host::StoreLe16(p + 12, 1);
    host::StoreLe16(p + 14, WORD(b->bits));
    host::StoreLe32(p + 16, 0);
    host::StoreLe32(p + 20, 0);
    host::StoreLe32(p + 24, DWORD(kPixelsPerMetre));
    host::StoreLe32(p + 28, DWORD(kPixelsPerMetre));
    BYTE* at = p + kDibHeaderBytes;
    if (b->bits == 8) {
        for (const BitPaletteEntry& e : b->palette) {
            at[0] = e.blue;
            at[1] = e.green;
            at[2] = e.red;
            at[3] = 0;
            at += 4;
        }
    }
    for (std::int32_t y = b->height - 1; y >= 0; --y, at += rowBytes) std::memcpy(at, b->rows[y], std::size_t(b->stride));
    GlobalUnlock(block);
    return block;
}

// The drop-files record naming the picture's file.
HGLOBAL MakeDropFiles(const char* name) {
    const std::size_t length = std::strlen(name);
    const std::size_t bytes = kDropHeaderBytes + length + 1 + (length % 2 == 0 ? 2 : 4);
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, bytes);
    if (block == 0) return 0;
    auto* p = static_cast<BYTE*>(GlobalLock(block));
    host::StoreLe32(p, kDropHeaderBytes);
    std::memcpy(p + kDropHeaderBytes, name, length);
    GlobalUnlock(block);
    return block;
}

void PutOnClipboard(UINT format, HGLOBAL block) {
    if (block != 0 && SetClipboardData(format, block) == 0) GlobalFree(block);
}

// Chooses the entry `step` places on from the selected one; the "bitmap"
// attribute of the viewer loads it.
void StepSelection(std::int32_t n) {
    std::vector<ThumbEntry>& list = ThumbEntries();
    const auto count = std::int32_t(list.size());
    std::int32_t selected = 0;
    for (std::int32_t i = 0; i < count; ++i)
        if (list[std::size_t(i)].selected) {
            selected = i;
            break;
        }
    list[std::size_t(selected)].selected = false;
    ThumbRedrawEntry(selected);
    const std::int32_t next = ((selected + n) % count + count) % count;
    list[std::size_t(next)].selected = true;
    ThumbRedrawEntry(next);
    ObjSet("viewer", KwBitmap, list[std::size_t(next)].name.c_str());
}

}  // namespace

void ViewSavePrompt(ViewerState* v, HWND owner) {
    if (!v || !v->modified) return;
    if (MessageBoxA(owner, StringObject("saveText"), StringObject("saveTitle"), MB_YESNO) == IDYES) ViewSave(owner, 75);
    v->modified = 0;
}

void ViewSavePromptByName(HWND owner) { ViewSavePrompt(ViewTheViewer(), owner); }

void ViewSave(HWND owner, std::int32_t quality) {
    ViewerState* v = ViewTheViewer();
    if (!v || !v->current) return;
    char file[260] = {};
    std::snprintf(file, sizeof file, "%s", v->name);
    for (char* c = file; *c != '\0'; ++c)
        if (*c == '/') *c = '\\';
    static constexpr char kFilter[] = "JPEG Files\0*.jpg\0";
    OPENFILENAMEA ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = kFilter;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    if (!GetSaveFileNameA(&ofn)) return;
    if (!SaveJpeg(file, v->current, quality)) ScriptCall("saveError");
}

void ViewCopy() {
    ViewerState* v = ViewTheViewer();
    if (!v) return;
    const Bitmap* picture = v->current ? v->current : v->loaded;
    if (!picture || !OpenClipboard(v->hwnd)) return;
    EmptyClipboard();
    PutOnClipboard(CF_DIB, MakeDib(picture));
    if (UtilGetWinVersion() != 0) PutOnClipboard(CF_HDROP, MakeDropFiles(v->name));
    CloseClipboard();
}

void ViewPrint() {
    ViewerState* v = ViewTheViewer();
    if (!v || !v->current) return;
    PRINTDLGA pd;
    pd.hwndOwner = v->hwnd;
    pd.Flags = PD_RETURNDC | PD_NOSELECTION;
    pd.nFromPage = pd.nToPage = pd.nMinPage = pd.nMaxPage = 1;
    if (!PrintDlgA(&pd) || pd.hDC == 0) return;
    const HDC dc = pd.hDC;
    DOCINFOA doc;
    doc.cbSize = sizeof doc;
    doc.lpszDocName = "Vantorel";
    if (StartDocA(dc, &doc) > 0 && StartPage(dc) > 0) {
        SetStretchBltMode(dc, COLORONCOLOR);
        if (PalPalette != 0) {
            SelectPalette(dc, PalPalette, FALSE);
            RealizePalette(dc);
        }
        const Bitmap* b = v->current;
        const std::int32_t dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
        const std::int32_t pageW = GetDeviceCaps(dc, HORZRES), pageH = GetDeviceCaps(dc, VERTRES);
        const std::int32_t h = dpiX > 0 ? std::int32_t(std::int64_t(b->height) * dpiY / dpiX) : b->height;
        const std::int32_t w = UtilFitSize(b->width, h, pageW, pageH, 0);
        const std::int32_t fh = UtilFitSize(b->width, h, pageW, pageH, 1);
        const RECT r{(pageW - w) / 2, (pageH - fh) / 2, (pageW - w) / 2 + w, (pageH - fh) / 2 + fh};
        BitDraw(b, dc, &r);
        EndPage(dc);
        EndDoc(dc);
    }
    DeleteDC(dc);
}

void ViewStep(std::int32_t n) {
    const auto count = std::int32_t(ThumbEntries().size());
    if (count == 0) return;
    ViewerState* v = SlideshowViewer;
    if (!v) {
        StepSelection(n);
        return;
    }
    ObjSet("viewer", KwSsPause, "1");
    std::int32_t start = v->listIndex;
    Bitmap* kept = nullptr;
    if (v->prepared) {
        if (n != v->ssOrder)
            BitDestroy(v->prepared);
        else
            kept = v->prepared;
        v->prepared = nullptr;
        start = v->listIndex - v->ssOrder;
    }
    v->listIndex = ((start + n) % count + count) % count;
    if (kept) {
        ViewSetPicture(v, kept, v->slideName);
        return;
    }
    ObjSet("viewer", KwBitmap, ThumbEntries()[std::size_t(v->listIndex)].name.c_str());
}

void ViewCrop() {
    ViewerState* v = ViewTheViewer();
    if (!v || !v->loaded || !v->selectionValid) return;
    std::int32_t* s = v->selection;
    if (s[0] > s[2]) std::swap(s[0], s[2]);
    if (s[1] > s[3]) std::swap(s[1], s[3]);
    if (s[0] == s[2] || s[1] == s[3]) return;
    const RECT r{s[0], s[1], s[2], s[3]};
    ViewCommitAdjustments(v);
    BitCrop(v->loaded, r);
    v->modified = 1;
    v->panX = v->panY = 0;
    v->selectionValid = 0;
    ScriptCall(v->invalidFn);
    v->selection[0] = -1;
    SendMessageA(v->hwnd, WM_KEYDOWN, 70, 0);
    InvalidateRect(v->hwnd, nullptr, FALSE);
}
