// Libraries taken by name. Each host service that stands in for a library
// registers its entry points (ModuleRegisterEntry), and tests switch whole
// libraries or single entry points off to run the fall-back paths.
//
// Library names compare case-insensitively, with ".DLL" implied when the name
// has no extension ("SHELL32" is "shell32.dll"). The kernel registers
// "kernel32.dll" (IsDebuggerPresent) and "shell32.dll" (SHFileOperationA, which
// reports failure without doing anything: the program only takes and keeps it).
#pragma once

#include "host/base.h"

using FARPROC = void (*)();

// 0 with ERROR_MOD_NOT_FOUND when the library has no entries or is switched
// off. Each load counts one reference.
HMODULE LoadLibraryA(const char* name);
// Null with ERROR_PROC_NOT_FOUND when the entry is not registered or is
// switched off.
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);

namespace host {

// Makes `proc` the entry `entry` of `library`. Call it before the library is
// first looked up, e.g. from a static initialiser in the source file that
// defines the entry point.
void ModuleRegisterEntry(const char* library, const char* entry, FARPROC proc);
// Test switches; everything registered starts present.
void ModuleSetLibraryPresent(const char* library, bool present);
void ModuleSetEntryPresent(const char* library, const char* entry, bool present);
void ModuleResetSwitches();
// References held by LoadLibraryA calls not yet freed.
int ModuleLoadCount(const char* library);

}  // namespace host
