// Text rendering: a text in a font becomes an 8-bit coverage Bitmap named
// "text", 0 where there is no ink and up to 255 (252 when smoothed) where
// there is.
#pragma once

#include "host/base.h"
#include "host/gdi/gdi.h"
#include "picture/bitmap.h"

// Measures and draws the text (ending in a zero byte) with the DrawTextA
// format flags (DT_NOPREFIX and DT_VCENTER are added). With `smooth` the text
// is drawn at four times the font's width and height and every 4 by 4 block
// becomes one pixel; the font is changed during the call and restored before
// it returns. Null when the font, the context, a buffer or a bitmap cannot be
// made.
Bitmap* BitRenderText(LOGFONTA* font, const char* text, BOOL smooth, UINT format);
