// Global atoms and window properties.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "host/desktop/window_state.h"

using namespace host;

namespace {

constexpr ATOM kFirstStringAtom = 0xC000;
constexpr ATOM kLastIntegerAtom = 0xBFFF;

std::string Upper(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = char(std::toupper(BYTE(c)));
    return out;
}

// "#123" is the integer atom 123; 0 for other names.
ATOM IntegerAtomOf(const char* name) {
    if (name[0] != '#' || !name[1]) return 0;
    unsigned long value = 0;
    for (const char* p = name + 1; *p; ++p) {
        if (*p < '0' || *p > '9') return 0;
        value = value * 10 + unsigned(*p - '0');
        if (value > kLastIntegerAtom) return 0;
    }
    return ATOM(value);
}

ATOM FindStringAtomLocked(const std::string& name) {
    const std::string key = Upper(name);
    for (auto& [atom, entry] : Desk().atoms)
        if (Upper(entry.name) == key) return atom;
    return 0;
}

// The key a property is stored under: atoms stand for their names.
std::string PropKeyLocked(LPCSTR name) {
    if (!IsIntName(name)) return Upper(name);
    const ATOM atom = ATOM(reinterpret_cast<std::uintptr_t>(name));
    auto it = Desk().atoms.find(atom);
    return it != Desk().atoms.end() ? Upper(it->second.name) : "#" + std::to_string(atom);
}

}  // namespace

ATOM GlobalAddAtomA(LPCSTR name) {
    if (!name) return 0;
    if (IsIntName(name)) {
        const ATOM atom = ATOM(reinterpret_cast<std::uintptr_t>(name));
        return atom <= kLastIntegerAtom ? atom : 0;
    }
    if (!*name || std::strlen(name) > 255) return 0;
    if (const ATOM atom = IntegerAtomOf(name)) return atom;
    std::lock_guard lock(Desk().mutex);
    auto& atoms = Desk().atoms;
    if (const ATOM atom = FindStringAtomLocked(name)) {
        ++atoms[atom].refs;
        return atom;
    }
    ATOM atom = kFirstStringAtom;
    while (atoms.count(atom)) {
        if (atom == 0xFFFF) return 0;
        ++atom;
    }
    atoms[atom] = DesktopState::Atom{name, 1};
    return atom;
}

ATOM GlobalFindAtomA(LPCSTR name) {
    if (!name) return 0;
    if (IsIntName(name)) return ATOM(reinterpret_cast<std::uintptr_t>(name));
    if (const ATOM atom = IntegerAtomOf(name)) return atom;
    std::lock_guard lock(Desk().mutex);
    return FindStringAtomLocked(name);
}

ATOM GlobalDeleteAtom(ATOM atom) {
    if (atom && atom <= kLastIntegerAtom) return 0;
    std::lock_guard lock(Desk().mutex);
    auto& atoms = Desk().atoms;
    auto it = atoms.find(atom);
    if (it == atoms.end()) return atom;
    if (--it->second.refs == 0) atoms.erase(it);
    return 0;
}

UINT GlobalGetAtomNameA(ATOM atom, LPSTR buffer, int size) {
    if (!buffer || size <= 0 || !atom) return 0;
    std::string name;
    if (atom <= kLastIntegerAtom) {
        name = "#" + std::to_string(atom);
    } else {
        std::lock_guard lock(Desk().mutex);
        auto it = Desk().atoms.find(atom);
        if (it == Desk().atoms.end()) return 0;
        name = it->second.name;
    }
    const std::size_t n = std::min<std::size_t>(name.size(), std::size_t(size - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = 0;
    return UINT(n);
}

BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data) {
    if (!name) return FALSE;
    std::lock_guard lock(Desk().mutex);
    WindowRecord* w = FindWindowLocked(hwnd);
    if (!w) return FALSE;
    w->props[PropKeyLocked(name)] = data;
    return TRUE;
}

HANDLE GetPropA(HWND hwnd, LPCSTR name) {
    if (!name) return 0;
    std::lock_guard lock(Desk().mutex);
    const WindowRecord* w = FindWindowLocked(hwnd);
    if (!w) return 0;
    auto it = w->props.find(PropKeyLocked(name));
    return it == w->props.end() ? 0 : it->second;
}

HANDLE RemovePropA(HWND hwnd, LPCSTR name) {
    if (!name) return 0;
    std::lock_guard lock(Desk().mutex);
    WindowRecord* w = FindWindowLocked(hwnd);
    if (!w) return 0;
    auto it = w->props.find(PropKeyLocked(name));
    if (it == w->props.end()) return 0;
    const HANDLE data = it->second;
    w->props.erase(it);
    return data;
}
