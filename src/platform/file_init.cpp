#include "host/kernel/modules.h"
#include "host/kernel/process.h"
#include "platform/file_stream.h"
#include "platform/util.h"

namespace {

// The shell library and its file-operation entry, held from start to end.
// Nothing calls the entry; it is kept for the program's lifetime as loaded.
HMODULE gShell = 0;
FARPROC gShellFileOperation = nullptr;

// Win32s and NT 3 have no shell library to load.
bool HasShell() {
    int version = UtilGetWinVersion();
    if (version == WinVer95 || version == WinVer98 || version == WinVerMe) return true;
    return version >= WinVerNt4 && (GetVersion() & 0xFF) > 3;
}

}  // namespace

int FileInit(int code) {
    if (code == 0) {
        if (!gShell && HasShell()) {
            gShell = LoadLibraryA("SHELL32");
            gShellFileOperation = gShell ? GetProcAddress(gShell, "SHFileOperationA") : nullptr;
        }
        return 0;
    }
    if (code == 1) {
        if (gShell) FreeLibrary(gShell);
        gShell = 0;
        gShellFileOperation = nullptr;
        return 0;
    }
    return -1;
}
