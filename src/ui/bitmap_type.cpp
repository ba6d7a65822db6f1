#include "ui/bitmap_type.h"

#include "picture/bitmap.h"
#include "script/keywords.h"
#include "script/object_store.h"

namespace {

void BitTypeDestroy(void* data) { BitDestroy(static_cast<Bitmap*>(data)); }

const ScriptType kBitmapType = {"bitmap", BitTypeCreate, BitTypeDestroy, BitTypeGet, BitTypeSet};

}  // namespace

int UiRegisterBitmapType() { return ObjRegisterType(&kBitmapType); }

void* BitTypeCreate(void* init) { return init; }

void* BitTypeGet(void* data, std::int32_t keywordId) {
    const auto* bmp = static_cast<const Bitmap*>(data);
    if (bmp == nullptr) return nullptr;
    if (keywordId == KwBitmap) return data;
    if (keywordId == KwBits) return ScriptNumberText(bmp->bits);
    return ScriptRectText(keywordId, RECT{0, 0, bmp->width, bmp->height});
}

std::int32_t BitTypeSet(void**, std::int32_t, const char*) { return -1; }
