// The script object store: a registry of object types and a table of named
// objects that scripts and the program reach by name, the '$' indirection, the
// "string" type, and the texts through which types hand out numbers and
// rectangles. User-interface thread only; nothing here is locked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/base.h"

// Static descriptor of one object type; the registry keeps a pointer to it.
struct ScriptType {
    char name[32];                                   // NUL-terminated type name
    void* (*create)(void* init);                     // object data from the creation value; null = failure
    void (*destroy)(void* data);                     // frees the data
    void* (*get)(void* data, std::int32_t keywordId);  // attribute text (or the thing itself); null = none
    std::int32_t (*set)(void** data, std::int32_t keywordId, const char* text);  // 0 done, -1 refused
};

// One named object. An empty name with null data marks a detached entry.
struct ScriptObject {
    char name[32];
    void* data;
    const ScriptType* type;
};

// Longest object name an entry holds; longer names are refused.
inline constexpr std::size_t kScriptNameMax = 31;

// --- Registry -------------------------------------------------------------
// Appends the descriptor (no check for a second registration); -1 when the
// registry cannot grow.
int ObjRegisterType(const ScriptType* type);
// Destroys every live object of the type, last first, then removes the
// descriptor; -1 when it was not registered (its objects go all the same).
int ObjUnregisterType(const ScriptType* type);
// Registers the "string" type.
int ObjRegisterStringType();
// Collects detached entries, then unregisters every type in registration
// order, destroying every object; returns 0.
int ObjShutdown();

// --- Objects --------------------------------------------------------------
// Creates an object of the named type (exact match); an object of the same
// name (any type, case-insensitive) is destroyed first. 0 created, -1 failure
// (also for an empty name or one longer than kScriptNameMax).
int ObjCreate(const char* typeName, const char* name, void* init);
// Destroys the first live object whose name matches case-insensitively; 0 when
// found, -1 when none.
int ObjDelete(const char* name);
// Detaches the entry holding the data (empty name, null data) so it is never
// found again; -1 when none holds it.
int ObjDetach(const void* data);
// Frees and removes every detached entry, keeping the order of the others.
void ObjCollect();
// The attribute of the named object (exact match); with keywordId -1 the name
// may have the form obj.attr. Null when there is no such object or attribute.
void* ObjGet(const char* name, std::int32_t keywordId);
// Sets an attribute of the named object (exact match); the type's result, or
// -1 when there is no such object.
std::int32_t ObjSet(const char* name, std::int32_t keywordId, const char* text);
// The type of the named object (exact match, after '$'); null when none.
const ScriptType* ObjTypeOf(const char* name);
// Follows '$' names: "$a" stands for the text of the string object a. The last
// text reached (the argument itself when it does not begin with '$'); a chain
// of any length resolves, and one that comes back to a text it has passed
// stops there.
const char* ObjResolveName(const char* name);

// Number of entries in the store, detached ones included.
std::size_t ObjCount();

// --- Attribute texts -----------------------------------------------------
// The one shared scratch buffer, enlarged to at least n bytes; valid until the
// next call of any of the functions below. Null when memory runs out.
char* ScriptScratchText(std::size_t n);
// Frees the scratch buffer (when the scripts are freed).
void ScriptFreeScratchText();
// The value as decimal text in the scratch buffer; null when memory runs out.
char* ScriptFormatLong(std::int32_t value);
char* ScriptNumberText(std::int32_t value);
// Ids 14..19: "width", "height", "left", "top", "right", "bottom", the
// attributes of a window's rectangle.
bool ScriptIsRectAttribute(std::int32_t keywordId);
// Those of the rectangle as text; null for every other id.
char* ScriptRectText(std::int32_t keywordId, const RECT& rect);
// The same for ids 42..47 ("windowwidth" ... "windowbottom").
char* ScriptWindowRectText(std::int32_t keywordId, const RECT& rect);
// Sets one of ids 14..19 from a decimal text; 1 when a field changed, 0 when
// none did, -1 for any other id (rectangle unchanged).
int ScriptSetRectValue(std::int32_t keywordId, const char* text, RECT& rect);
// Replaces an owned text field (allocated with malloc) by a copy of the text;
// a null text frees the field. When the copy cannot be made the old text stays.
void ScriptSetString(char** field, const char* text);
