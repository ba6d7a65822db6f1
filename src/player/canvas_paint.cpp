#include "player/canvas_paint.h"

#include <cstring>

void FillColour(Bitmap* canvas, const RECT& rect, COLORREF colour, std::int32_t opacity, std::int32_t band) {
    BitFillStyle inner;
    inner.color = colour;
    inner.opacity = opacity;
    BitFillRect(canvas, rect, band, inner, kUntouched);
}

bool MeasureText(const LOGFONTA& font, const char* text, SIZE& extent) {
    LOGFONTA big = font;
    big.lfHeight = Clamp32(std::int64_t(font.lfHeight) * 4);
    const HFONT handle = CreateFontIndirectA(&big);
    if (handle == 0) return false;
    bool ok = false;
    if (const HDC dc = CreateCompatibleDC(0)) {
        const HGDIOBJ old = SelectObject(dc, handle);
        ok = old != 0 && GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &extent);
        if (old != 0) SelectObject(dc, old);
        DeleteDC(dc);
    }
    DeleteObject(handle);
    return ok;
}
