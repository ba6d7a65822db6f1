#include "host/kernel/process.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/kernel/code_page.h"
#include "host/kernel/errors.h"
#include "host/kernel/modules.h"

namespace {

// The default version: NT family, 5.1, build 2600.
constexpr DWORD kDefaultVersion = 0x0A280105u;

struct Process {
    std::mutex mutex;
    std::string commandLine;
    std::string moduleFileName;  // a Windows path; empty until known
    DWORD version = kDefaultVersion;
};

Process& State() {
    static Process* process = new Process;
    return *process;
}

std::string Join(const std::vector<std::string>& words, std::size_t first) {
    std::string out;
    for (std::size_t i = first; i < words.size(); ++i) {
        if (i > first) out += ' ';
        out += words[i];
    }
    return out;
}

// A machine path becomes a path on drive C:, with '\' separators, in the
// code page (with the reversible form for what it lacks).
std::string ToWindowsPath(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') return path;
    std::string out = "C:";
    if (path.empty() || path[0] != '/') out += '\\';
    for (char c : host::AnsiFromMachine(path)) out += c == '/' ? '\\' : c;
    return out;
}

// The running program's machine path; KALIDOR_PROGRAM_PATH names another
// file to stand for it, so that a package folder can be the program's
// folder without a copy of the program in it.
std::string MachineProgramPath() {
    if (const char* given = std::getenv("KALIDOR_PROGRAM_PATH"); given != nullptr && *given != '\0') return given;
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, std::size_t(n));
}

}  // namespace

const char* GetCommandLineA() {
    // The text stays put while the program runs: the command line is set
    // once at start (tests that set it again must not hold old pointers).
    Process& p = State();
    std::lock_guard<std::mutex> g(p.mutex);
    return p.commandLine.c_str();
}

DWORD GetModuleFileNameA(HMODULE module, char* fileName, DWORD size) {
    if (module != 0 && module != host::kProgramInstance) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::string name;
    {
        Process& p = State();
        std::lock_guard<std::mutex> g(p.mutex);
        if (p.moduleFileName.empty()) p.moduleFileName = ToWindowsPath(MachineProgramPath());
        name = p.moduleFileName;
    }
    DWORD n = DWORD(std::min<std::size_t>(name.size(), size - 1));
    std::memcpy(fileName, name.data(), n);
    fileName[n] = '\0';
    SetLastError(n < name.size() ? ERROR_INSUFFICIENT_BUFFER : 0);
    return n;
}

DWORD GetVersion() {
    Process& p = State();
    std::lock_guard<std::mutex> g(p.mutex);
    return p.version;
}

namespace host {

void SetCommandLine(const std::vector<std::string>& argv) {
    Process& p = State();
    std::lock_guard<std::mutex> g(p.mutex);
    p.commandLine = Join(argv, 0);
}

void SetModuleFileName(const std::string& path) {
    Process& p = State();
    std::lock_guard<std::mutex> g(p.mutex);
    p.moduleFileName = ToWindowsPath(path);
}

void SetVersion(DWORD version) {
    Process& p = State();
    std::lock_guard<std::mutex> g(p.mutex);
    p.version = version;
}

int RunWinMain(int argc, char** argv, WinMainFn winMain) {
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i) words.push_back(AnsiFromMachine(argv[i]));
    SetCommandLine(words);
    SetModuleFileName(MachineProgramPath());
    std::string arguments = Join(words, 1);
    return winMain(kProgramInstance, 0, arguments.data(), 1);
}

}  // namespace host
