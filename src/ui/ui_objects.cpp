#include "ui/ui_objects.h"

#include <cstring>
#include <string>

#include "picture/bitmap.h"
#include "script/keywords.h"
#include "script/object_store.h"

Bitmap* UiPicture(const char* name) {
    const ScriptType* type = ObjTypeOf(name);
    if (type == nullptr || std::strcmp(type->name, "bitmap") != 0) return nullptr;
    return static_cast<Bitmap*>(ObjGet(name, KwBitmap));
}

HWND UiWindowOf(const char* name) {
    if (name == nullptr) return 0;
    return static_cast<HWND>(reinterpret_cast<std::uintptr_t>(ObjGet(name, KwHwnd)));
}

void UiReplacePicture(const char* name, Bitmap* result) {
    if (result == nullptr) return;
    if (ObjCreate("bitmap", name, result) != 0) BitDestroy(result);
}

void UiSetNumber(const char* name, std::int32_t keywordId, std::int32_t value) {
    ObjSet(name, keywordId, std::to_string(value).c_str());
}
