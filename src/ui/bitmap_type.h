// The "bitmap" script type: a script object that holds a Bitmap.
#pragma once

#include <cstdint>

// Registers the type with the object store; -1 when it cannot be registered,
// else 0. Called once at start-up, after the pictures' library is set up.
int UiRegisterBitmapType();

// Operations of the type. Create hands back the Bitmap it is given; get
// answers "width", "height", "left", "top", "right", "bottom" and "bits" as
// text and "bitmap" with the Bitmap itself; nothing can be set. Destroying the
// object destroys the Bitmap.
void* BitTypeCreate(void* init);
void* BitTypeGet(void* data, std::int32_t keywordId);
std::int32_t BitTypeSet(void** data, std::int32_t keywordId, const char* text);
