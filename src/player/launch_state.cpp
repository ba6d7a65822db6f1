// The command line: an optional "-stub " prefix, the data file's path, then
// after a comma and a double quote the screen-saver argument.
#include "player/launch_state.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "host/kernel/errors.h"
#include "host/kernel/process.h"
#include "host/kernel/sync.h"
#include "platform/pack_index.h"
#include "script/launch_values.h"

LaunchState Launch;

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The number after the argument's two characters and any blanks, as atoi
// reads it (0 when there is none).
HWND WindowNumber(const std::string& arg) {
    std::size_t i = 2;
    while (i < arg.size() && arg[i] == ' ') ++i;
    return HWND(static_cast<DWORD>(std::atoi(arg.c_str() + i)));
}

// Cuts the text after its last '\', '/' or ':' (or empties it).
std::string FolderOf(std::string path, const char* separators) {
    while (!path.empty() && std::strchr(separators, path.back()) == nullptr) path.pop_back();
    return path;
}

}  // namespace

bool LaunchReadCommandLine(const char* commandLine) {
    std::string text = commandLine != nullptr ? commandLine : "";
    Launch.dataFilePath.clear();
    Launch.saverArg.clear();
    Launch.saverMode = Launch.configureMode = Launch.passwordMode = 0;
    Launch.windowArg = 0;
    if (StartsWithNoCase(text, "-stub ")) {
        text.erase(0, 6);
        const std::size_t pair = text.find(",\"");
        if (pair != std::string::npos) {
            std::string arg = text.substr(pair + 2);
            if (!arg.empty() && arg.back() == '"') arg.pop_back();
            text.erase(pair);
            Launch.saverArg = arg;
            for (const char* letter : {"a", "p", "c"}) {
                const std::string dash = std::string("-") + letter, slash = std::string("/") + letter;
                if (!StartsWithNoCase(arg, dash.c_str()) && !StartsWithNoCase(arg, slash.c_str())) continue;
                Launch.windowArg = WindowNumber(arg);
                if (*letter == 'a') Launch.passwordMode = 1;
                if (*letter == 'c') Launch.configureMode = 1;
            }
            if (Launch.windowArg != 0 || arg == "-s" || arg == "/s") {
                Launch.saverMode = 1;
                SetLastError(0);
                Launch.saverMutex = CreateMutexA(nullptr, FALSE, "KalidorScreenSaverMutex");
                if (Launch.saverMutex != 0 && GetLastError() == ERROR_ALREADY_EXISTS) return false;
            }
        }
    }
    Launch.dataFilePath = text;
    Launch.dataDir = FolderOf(text, "\\/:");
    char module[MAX_PATH] = {};
    GetModuleFileNameA(0, module, MAX_PATH);
    Launch.programDir = FolderOf(module, "\\:");
    if (Launch.dataDir.empty()) Launch.dataDir = Launch.programDir;
    SetProgramFolder(Launch.programDir.c_str());
    SetDataFilePath(Launch.dataFilePath.c_str());
    SetLaunchDataFolder(Launch.dataDir);
    SetLaunchScreenSaver(Launch.saverMode != 0);
    SetLaunchPreview(Launch.saverMode != 0 && Launch.windowArg != 0 && !Launch.configureMode && !Launch.passwordMode);
    return true;
}
