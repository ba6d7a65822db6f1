// What the statements and window types ask of named script objects: the
// picture of a "bitmap" object, the window of a window object, and handing a
// new picture over under a name.
#pragma once

#include <cstdint>

#include "host/base.h"

struct Bitmap;

// The Bitmap of the named object when it is a "bitmap" object; null otherwise.
Bitmap* UiPicture(const char* name);
// The window handle (attribute "hwnd") of the named object; 0 when none.
HWND UiWindowOf(const char* name);
// The result becomes the "bitmap" object of the name, replacing whatever had
// the name; it is destroyed when the object cannot be made.
void UiReplacePicture(const char* name, Bitmap* result);
// The value as decimal text, for setting numeric attributes.
void UiSetNumber(const char* name, std::int32_t keywordId, std::int32_t value);
