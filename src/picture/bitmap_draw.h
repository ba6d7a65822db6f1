// Drawing a whole Bitmap stretched into a rectangle of a device context: the
// paint path of the window types and of printing. On a window only what is
// visible in the client area is drawn; a scaled picture is resampled straight
// into the screen memory of each monitor where that can be done, everything
// else goes through the GDI presentation of DIBs.
#pragma once

#include "host/base.h"
#include "picture/bitmap.h"

// Draws `bitmap` into `dest` (left, top, right, bottom; right and bottom
// exclusive, in the context's coordinates). Nothing is reported.
void BitDraw(const Bitmap* bitmap, HDC dc, const RECT* dest);
