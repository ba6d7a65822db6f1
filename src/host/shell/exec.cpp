#include "host/shell/exec.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "host/fs/files.h"
#include "host/kernel/process.h"

extern char** environ;

namespace host {
namespace {

constexpr UINT kStarted = 33;
constexpr UINT kFileNotFound = 2;
constexpr UINT kBadFormat = 11;

struct Children {
    std::mutex mutex;
    std::vector<pid_t> running;
    std::optional<std::string> browser = std::string("xdg-open");
};

Children& State() {
    static Children* children = new Children;
    return *children;
}

// Collects the exit status of children that have ended, so none is left
// behind as a zombie.
void ReapEnded(Children& c) {
    std::vector<pid_t> still;
    for (pid_t pid : c.running) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == 0) still.push_back(pid);
    }
    c.running.swap(still);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The folder of the program's own file, as a machine path; empty when its
// file name resolves to none.
std::string ProgramFolder() {
    char module[MAX_PATH] = {};
    if (GetModuleFileNameA(0, module, MAX_PATH) == 0) return {};
    const std::string path = FsResolvePath(module);
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The folders a name without a folder is looked for in, in the platform's
// order: the program's folder, the current folder, then those of PATH (an
// empty entry is the current folder).
std::vector<std::string> SearchFolders() {
    std::vector<std::string> folders;
    if (std::string own = ProgramFolder(); !own.empty()) folders.push_back(own);
    folders.push_back("./");
    const char* variable = std::getenv("PATH");
    const std::string path = variable ? variable : "/bin:/usr/bin";
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string folder = path.substr(start, end - start);
        folders.push_back((folder.empty() ? "." : folder) + "/");
        start = end + 1;
    }
    return folders;
}

// The program a name without '/' starts: the first executable regular file
// of that name in the search folders. A folder that cannot be searched is
// passed over like one that lacks the name, so it never hides that the
// program is nowhere; `found` tells whether any folder held a file of that
// name that cannot run.
std::string SearchProgram(const std::string& name, bool& found) {
    found = false;
    for (const std::string& folder : SearchFolders()) {
        const std::string candidate = folder + name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
            found = true;
        }
    }
    return {};
}

}  // namespace

std::vector<std::string> SplitCommandLine(const char* commandLine) {
    std::vector<std::string> words;
    if (!commandLine) return words;
    const char* p = commandLine;
    for (;;) {
        while (IsBlank(*p)) ++p;
        if (!*p) break;
        std::string word;
        bool quoted = false;
        while (*p && (quoted || !IsBlank(*p))) {
            if (*p == '\\') {
                std::size_t slashes = 0;
                while (*p == '\\') {
                    ++slashes;
                    ++p;
                }
                if (*p == '"') {
                    // 2n backslashes before a quote: n of them, and the quote
                    // groups; 2n + 1: n of them and a literal quote.
                    word.append(slashes / 2, '\\');
                    if (slashes % 2) {
                        word += '"';
                        ++p;
                    }
                } else {
                    word.append(slashes, '\\');
                }
            } else if (*p == '"') {
                quoted = !quoted;
                ++p;
            } else {
                word += *p++;
            }
        }
        words.push_back(word);
    }
    return words;
}

UINT StartProgram(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return 0;
    std::string program = argv[0];
    // A Windows path names a file of the host's file system.
    if (program.find('\\') != std::string::npos || (program.size() >= 2 && program[1] == ':')) {
        program = FsResolvePath(program.c_str());
        if (program.empty()) return kFileNotFound;
    }
    std::string shown = program;
    if (program.find('/') == std::string::npos) {
        bool found = false;
        program = SearchProgram(shown, found);
        if (program.empty()) return found ? kBadFormat : kFileNotFound;
    }
    std::vector<char*> args;
    args.push_back(shown.data());
    std::vector<std::string> rest(argv.begin() + 1, argv.end());
    for (std::string& a : rest) args.push_back(a.data());
    args.push_back(nullptr);

    Children& c = State();
    std::lock_guard<std::mutex> g(c.mutex);
    ReapEnded(c);
    pid_t pid = 0;
    int error = posix_spawn(&pid, program.c_str(), nullptr, nullptr, args.data(), environ);
    if (error != 0) return error == ENOENT ? kFileNotFound : kBadFormat;
    c.running.push_back(pid);
    return kStarted;
}

bool BrowserLookup(std::string* command) {
    Children& c = State();
    std::lock_guard<std::mutex> g(c.mutex);
    if (!c.browser) return false;
    if (command) *command = *c.browser;
    return true;
}

UINT OpenInBrowser(const char* url) {
    std::string browser;
    if (!BrowserLookup(&browser)) return 0;
    // The browser program would take such a link for one of its options.
    if (url && url[0] == '-') return kFileNotFound;
    return StartProgram({browser, url ? url : ""});
}

void SetBrowserProgram(std::optional<std::string> program) {
    Children& c = State();
    std::lock_guard<std::mutex> g(c.mutex);
    c.browser = std::move(program);
}

void ResetBrowserProgram() { SetBrowserProgram(std::string("xdg-open")); }

}  // namespace host

UINT WinExec(const char* commandLine, UINT /*show*/) {
    return host::StartProgram(host::SplitCommandLine(commandLine));
}
