#include "script/object_store.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "script/keywords.h"

namespace {

// A growable array of pointers that grows and shrinks by one element at a time.
template <typename T>
struct PointerArray {
    T** items = nullptr;
    std::size_t count = 0;

    bool Append(T* item) {
        void* grown = std::realloc(items, (count + 1) * sizeof(T*));
        if (grown == nullptr) return false;
        items = static_cast<T**>(grown);
        items[count++] = item;
        return true;
    }

    void RemoveAt(std::size_t index) {
        std::memmove(items + index, items + index + 1, (count - index - 1) * sizeof(T*));
        --count;
        if (count == 0) {
            std::free(items);
            items = nullptr;
        }
    }
};

PointerArray<const ScriptType> gTypes;
PointerArray<ScriptObject> gObjects;

char* gScratch = nullptr;
std::size_t gScratchSize = 0;

// The names being resolved, outermost first: a name like "$$a" resolves "$a"
// inside the resolution of "$$a". Nesting stops at kMaxResolveDepth, which
// only texts beginning with that many '$' reach.
constexpr std::size_t kMaxResolveDepth = 64;
std::vector<std::string> gResolving;

bool EqualNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
        if (*a == 0) return true;
    }
}

bool IsLive(const ScriptObject* obj) { return obj->data != nullptr; }

// First live entry whose name equals the name exactly.
ScriptObject* FindExact(const char* name) {
    for (std::size_t i = 0; i < gObjects.count; ++i) {
        ScriptObject* obj = gObjects.items[i];
        if (IsLive(obj) && std::strcmp(obj->name, name) == 0) return obj;
    }
    return nullptr;
}

const ScriptType* FindType(const char* typeName) {
    for (std::size_t i = 0; i < gTypes.count; ++i)
        if (std::strcmp(gTypes.items[i]->name, typeName) == 0) return gTypes.items[i];
    return nullptr;
}

std::size_t IndexOf(const ScriptObject* obj) {
    for (std::size_t i = 0; i < gObjects.count; ++i)
        if (gObjects.items[i] == obj) return i;
    return gObjects.count;
}

// Destroys a live entry's data and removes the entry, unless the type's destroy
// detached it (a window type does so while its window goes away): such an entry
// stays for ObjCollect.
void DestroyEntry(ScriptObject* obj) {
    obj->type->destroy(obj->data);
    if (obj->name[0] != 0) {
        gObjects.RemoveAt(IndexOf(obj));
        std::free(obj);
    }
}

char* CopyText(const char* text) {
    const std::size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy != nullptr) std::memcpy(copy, text, n);
    return copy;
}

// --- The "string" type: the data is an owned copy of the text. ---

void* StringCreate(void* init) {
    return CopyText(init != nullptr ? static_cast<const char*>(init) : "");
}

void StringDestroy(void* data) { std::free(data); }

void* StringGet(void* data, std::int32_t keywordId) {
    return keywordId == KwText ? data : nullptr;
}

std::int32_t StringSet(void** data, std::int32_t keywordId, const char* text) {
    if (keywordId != KwText || text == nullptr) return -1;
    const std::size_t n = std::strlen(text) + 1;
    // The new text may lie inside the old block, so copy it out before growing.
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy == nullptr) return -1;
    std::memcpy(copy, text, n);
    std::free(*data);
    *data = copy;
    return 0;
}

const ScriptType kStringType = {"string", StringCreate, StringDestroy, StringGet, StringSet};

}  // namespace

int ObjRegisterType(const ScriptType* type) {
    return gTypes.Append(type) ? 0 : -1;
}

int ObjUnregisterType(const ScriptType* type) {
    for (std::size_t i = gObjects.count; i-- > 0;) {
        if (i >= gObjects.count) continue;  // a destroy may have removed later entries
        ScriptObject* obj = gObjects.items[i];
        if (obj->type == type && IsLive(obj)) DestroyEntry(obj);
    }
    for (std::size_t i = 0; i < gTypes.count; ++i) {
        if (gTypes.items[i] == type) {
            gTypes.RemoveAt(i);
            return 0;
        }
    }
    return -1;
}

int ObjRegisterStringType() { return ObjRegisterType(&kStringType); }

int ObjShutdown() {
    ObjCollect();
    while (gTypes.count > 0) ObjUnregisterType(gTypes.items[0]);
    ObjCollect();
    return 0;
}

int ObjCreate(const char* typeName, const char* name, void* init) {
    if (typeName == nullptr || name == nullptr) return -1;
    const char* resolved = ObjResolveName(name);
    const ScriptType* type = FindType(typeName);
    if (type == nullptr) return -1;
    // An empty name marks a detached entry, so it names no object; longer
    // names than an entry holds are refused.
    if (resolved[0] == 0 || std::strlen(resolved) > kScriptNameMax) return -1;
    // The resolved text may be the text of the very object about to be deleted.
    char objName[kScriptNameMax + 1];
    std::strcpy(objName, resolved);
    // So may the text a string is made from: "string" works on a copy of it.
    std::unique_ptr<char, decltype(&std::free)> initText(nullptr, &std::free);
    if (type == &kStringType && init != nullptr) {
        initText.reset(CopyText(static_cast<const char*>(init)));
        if (initText == nullptr) return -1;
        init = initText.get();
    }
    ObjDelete(objName);

    // The entry takes its place before the type's create runs, so that objects
    // the create makes on its way come after it; until create returns its data
    // is null and no lookup finds it.
    auto* obj = static_cast<ScriptObject*>(std::calloc(1, sizeof(ScriptObject)));
    if (obj == nullptr) return -1;
    std::strcpy(obj->name, objName);
    obj->type = type;
    if (!gObjects.Append(obj)) {
        std::free(obj);
        return -1;
    }
    void* data = type->create(init);
    if (data == nullptr) {
        gObjects.RemoveAt(IndexOf(obj));
        std::free(obj);
        return -1;
    }
    obj->data = data;
    return 0;
}

int ObjDelete(const char* name) {
    if (name == nullptr) return -1;
    const char* resolved = ObjResolveName(name);
    if (resolved[0] == 0) return -1;
    for (std::size_t i = 0; i < gObjects.count; ++i) {
        ScriptObject* obj = gObjects.items[i];
        if (IsLive(obj) && EqualNoCase(obj->name, resolved)) {
            DestroyEntry(obj);
            return 0;
        }
    }
    return -1;
}

int ObjDetach(const void* data) {
    for (std::size_t i = 0; i < gObjects.count; ++i) {
        ScriptObject* obj = gObjects.items[i];
        if (obj->data == data && data != nullptr) {
            obj->data = nullptr;
            obj->name[0] = 0;
            return 0;
        }
    }
    return -1;
}

void ObjCollect() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < gObjects.count; ++i) {
        ScriptObject* obj = gObjects.items[i];
        if (obj->name[0] == 0 && obj->data == nullptr)
            std::free(obj);
        else
            gObjects.items[kept++] = obj;
    }
    gObjects.count = kept;
    if (kept == 0) {
        std::free(gObjects.items);
        gObjects.items = nullptr;
    }
}

void* ObjGet(const char* name, std::int32_t keywordId) {
    if (name == nullptr || name[0] == 0) return nullptr;
    const char* resolved = ObjResolveName(name);
    char objName[kScriptNameMax + 1];
    const char* lookup = resolved;
    if (keywordId == -1) {
        // obj.attr: a '.' after the first character, within the first 31.
        const void* dot = resolved[0] == 0
                              ? nullptr
                              : std::memchr(resolved + 1, '.', strnlen(resolved + 1, kScriptNameMax - 1));
        if (dot != nullptr) {
            const std::size_t n = static_cast<const char*>(dot) - resolved;
            std::memcpy(objName, resolved, n);
            objName[n] = 0;
            lookup = objName;
            keywordId = ScriptFindKeyword(resolved + n + 1);
        }
    }
    ScriptObject* obj = FindExact(lookup);
    return obj != nullptr ? obj->type->get(obj->data, keywordId) : nullptr;
}

std::int32_t ObjSet(const char* name, std::int32_t keywordId, const char* text) {
    if (name == nullptr) return -1;
    const char* resolved = ObjResolveName(name);
    if (resolved[0] == 0) return -1;
    ScriptObject* obj = FindExact(resolved);
    return obj != nullptr ? obj->type->set(&obj->data, keywordId, text) : -1;
}

const ScriptType* ObjTypeOf(const char* name) {
    if (name == nullptr) return nullptr;
    const ScriptObject* obj = FindExact(ObjResolveName(name));
    return obj != nullptr ? obj->type : nullptr;
}

const char* ObjResolveName(const char* name) {
    if (name == nullptr) return nullptr;
    // A nested resolution of a name that an outer one is resolving would
    // repeat it for ever: a cycle through "$$" texts.
    if (gResolving.size() >= kMaxResolveDepth ||
        std::find(gResolving.begin(), gResolving.end(), name) != gResolving.end()) {
        return name;
    }
    gResolving.emplace_back(name);
    // The chain ends at a text without '$', at a missing object, or where it
    // comes back to a text it has passed, found by Brent's method: a saved
    // text, renewed after 1, 2, 4 ... steps, is compared with every new one.
    const char* text = name;
    std::string saved = name;
    std::size_t power = 1;
    std::size_t steps = 0;
    while (text[0] == '$') {
        const auto* next = static_cast<const char*>(ObjGet(text + 1, KwText));
        if (next == nullptr) break;
        text = next;
        if (saved == text) break;
        if (++steps == power) {
            saved = text;
            power *= 2;
            steps = 0;
        }
    }
    gResolving.pop_back();
    return text;
}

std::size_t ObjCount() { return gObjects.count; }

char* ScriptScratchText(std::size_t n) {
    if (n > gScratchSize || gScratch == nullptr) {
        const std::size_t size = n > 0 ? n : 1;
        void* grown = std::realloc(gScratch, size);
        if (grown == nullptr) return nullptr;
        gScratch = static_cast<char*>(grown);
        gScratchSize = size;
    }
    return gScratch;
}

void ScriptFreeScratchText() {
    std::free(gScratch);
    gScratch = nullptr;
    gScratchSize = 0;
}

char* ScriptFormatLong(std::int32_t value) {
    char* text = ScriptScratchText(20);
    if (text != nullptr) std::snprintf(text, 20, "%ld", static_cast<long>(value));
    return text;
}

char* ScriptNumberText(std::int32_t value) { return ScriptFormatLong(value); }

namespace {

// a - b and a + b with 32-bit wrap-around, as the platform's integers behave.
LONG WrapSub(LONG a, LONG b) { return static_cast<LONG>(std::int64_t(a) - b); }
LONG WrapAdd(LONG a, LONG b) { return static_cast<LONG>(std::int64_t(a) + b); }

}  // namespace

bool ScriptIsRectAttribute(std::int32_t keywordId) { return keywordId >= KwWidth && keywordId <= KwBottom; }

char* ScriptRectText(std::int32_t keywordId, const RECT& rect) {
    switch (keywordId) {
        case KwWidth: return ScriptNumberText(WrapSub(rect.right, rect.left));
        case KwHeight: return ScriptNumberText(WrapSub(rect.bottom, rect.top));
        case KwLeft: return ScriptNumberText(rect.left);
        case KwTop: return ScriptNumberText(rect.top);
        case KwRight: return ScriptNumberText(rect.right);
        case KwBottom: return ScriptNumberText(rect.bottom);
        default: return nullptr;
    }
}

char* ScriptWindowRectText(std::int32_t keywordId, const RECT& rect) {
    if (keywordId < KwWindowwidth || keywordId > KwWindowbottom) return nullptr;
    return ScriptRectText(keywordId - KwWindowwidth + KwWidth, rect);
}

int ScriptSetRectValue(std::int32_t keywordId, const char* text, RECT& rect) {
    const RECT before = rect;
    // Read as a 32-bit long: a number beyond its range gives the nearest limit.
    const long long read = std::strtoll(text != nullptr ? text : "", nullptr, 10);
    const LONG value = static_cast<LONG>(std::clamp<long long>(read, INT32_MIN, INT32_MAX));
    switch (keywordId) {
        case KwWidth: rect.right = WrapAdd(rect.left, value); break;
        case KwHeight: rect.bottom = WrapAdd(rect.top, value); break;
        case KwLeft: rect.left = value; break;
        case KwTop: rect.top = value; break;
        case KwRight: rect.right = value; break;
        case KwBottom: rect.bottom = value; break;
        default: return -1;
    }
    return rect == before ? 0 : 1;
}

void ScriptSetString(char** field, const char* text) {
    if (text == nullptr) {
        std::free(*field);
        *field = nullptr;
        return;
    }
    char* copy = CopyText(text);
    if (copy == nullptr) return;
    std::free(*field);
    *field = copy;
}
