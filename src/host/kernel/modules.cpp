#include "host/kernel/modules.h"

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "host/kernel/cpu.h"
#include "host/kernel/errors.h"
#include "host/kernel/process.h"

namespace {

// Module handles have their own range; FreeLibrary ends them.
constexpr HMODULE kFirstModule = 0x10000000u;

struct Library {
    HMODULE handle = 0;
    std::map<std::string, FARPROC> entries;
    std::set<std::string> switchedOff;
    bool present = true;
    int loads = 0;
};

struct Modules {
    std::mutex mutex;
    std::map<std::string, Library> libraries;  // by normalised name
    HMODULE next = kFirstModule;
};

Library& Find(Modules& m, const char* name);

// The shell's file operation: nothing of the program calls it; it would
// report failure (non-zero) without touching any file.
int ShellFileOperation(void*) { return 1; }

// The kernel's own libraries, present from the start.
Modules* NewModules() {
    auto* m = new Modules;
    Find(*m, "kernel32.dll").entries["IsDebuggerPresent"] =
        reinterpret_cast<FARPROC>(&IsDebuggerPresent);
    Find(*m, "shell32.dll").entries["SHFileOperationA"] =
        reinterpret_cast<FARPROC>(&ShellFileOperation);
    return m;
}

Modules& State() {
    static Modules* modules = NewModules();
    return *modules;
}

// Lower case, with ".dll" added when the name has no extension.
std::string Normalise(const char* name) {
    std::string out;
    for (const char* p = name; *p; ++p)
        out += (*p >= 'A' && *p <= 'Z') ? char(*p - 'A' + 'a') : *p;
    if (out.find('.') == std::string::npos) out += ".dll";
    return out;
}

Library& Find(Modules& m, const char* name) {
    Library& lib = m.libraries[Normalise(name)];
    if (lib.handle == 0) {
        lib.handle = m.next;
        m.next += 0x10000;
    }
    return lib;
}

Library* ByHandle(Modules& m, HMODULE module) {
    for (auto& [name, lib] : m.libraries)
        if (lib.handle == module) return &lib;
    return nullptr;
}

bool Available(const Library& lib) { return lib.present && !lib.entries.empty(); }

}  // namespace

HMODULE LoadLibraryA(const char* name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Modules& m = State();
    std::lock_guard<std::mutex> g(m.mutex);
    auto it = m.libraries.find(Normalise(name));
    if (it == m.libraries.end() || !Available(it->second)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    ++it->second.loads;
    return it->second.handle;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    Modules& m = State();
    std::lock_guard<std::mutex> g(m.mutex);
    Library* lib = ByHandle(m, module);
    if (!lib || !name) {
        SetLastError(lib ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto it = lib->entries.find(name);
    if (it == lib->entries.end() || lib->switchedOff.count(name)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return it->second;
}

BOOL FreeLibrary(HMODULE module) {
    Modules& m = State();
    std::lock_guard<std::mutex> g(m.mutex);
    Library* lib = ByHandle(m, module);
    if (!lib || lib->loads == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    --lib->loads;
    return TRUE;
}

HMODULE GetModuleHandleA(const char* name) {
    if (!name) return host::kProgramInstance;
    Modules& m = State();
    std::lock_guard<std::mutex> g(m.mutex);
    auto it = m.libraries.find(Normalise(name));
    if (it == m.libraries.end() || it->second.loads == 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    return it->second.handle;
}

namespace host {

void ModuleRegisterEntry(const char* library, const char* entry, FARPROC proc) {
    Modules& m = State();
    std::lock_guard<std::mutex> g(m.mutex);
    Find(m, library).entries[entry] = proc;
}

void ModuleSetLibraryPresent(const char* library, bool present) {
    Modules& m = State();
    std::lock_guard<std::mutex> g(m.mutex);
    Find(m, library).present = present;
}

void ModuleSetEntryPresent(const char* library, const char* entry, bool present) {
    Modules& m = State();
    std::lock_guard<std::mutex> g(m.mutex);
    Library& lib = Find(m, library);
    if (present) {
        lib.switchedOff.erase(entry);
    } else {
        lib.switchedOff.insert(entry);
    }
}

void ModuleResetSwitches() {
    Modules& m = State();
    std::lock_guard<std::mutex> g(m.mutex);
    for (auto& [name, lib] : m.libraries) {
        lib.present = true;
        lib.switchedOff.clear();
    }
}

int ModuleLoadCount(const char* library) {
    Modules& m = State();
    std::lock_guard<std::mutex> g(m.mutex);
    auto it = m.libraries.find(Normalise(library));
    return it == m.libraries.end() ? 0 : it->second.loads;
}

}  // namespace host
