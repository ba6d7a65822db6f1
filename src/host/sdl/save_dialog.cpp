#include "host/sdl/save_dialog.h"

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "host/desktop/user.h"
#include "host/fs/files.h"
#include "host/kernel/code_page.h"
#include "host/sdl/child_program.h"

namespace host {

namespace {

constexpr char kDefaultProgram[] = "zenity";

std::mutex gProgramMutex;
std::string gProgram = kDefaultProgram;

std::string Program() {
    std::lock_guard lock(gProgramMutex);
    return gProgram;
}

// The initial file as the machine path the file layer opens for it, made
// absolute so the chooser starts in its folder.
std::string MachineInitialFile(const std::string& ansi) {
    if (ansi.empty()) return {};
    std::string machine = FsResolvePath(ansi.c_str());
    if (machine.empty()) return {};
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(machine, ec);
    return ec ? machine : absolute.string();
}

// A filter's patterns: the platform separates them by ';', the chooser by
// blanks.
std::string Patterns(std::string patterns) {
    for (char& c : patterns)
        if (c == ';') c = ' ';
    return patterns;
}

}  // namespace

std::vector<std::string> SaveDialogCommandFor(const SaveDialogRequest& request) {
    std::vector<std::string> argv = {Program(), "--file-selection", "--save"};
    if (request.flags & OFN_OVERWRITEPROMPT) argv.push_back("--confirm-overwrite");
    argv.push_back("--title=" + MachineFromAnsi(request.title));
    if (const std::string initial = MachineInitialFile(request.initialFile); !initial.empty())
        argv.push_back("--filename=" + initial);
    for (std::size_t i = 0; i + 1 < request.filter.size(); i += 2)
        argv.push_back("--file-filter=" + MachineFromAnsi(request.filter[i]) + " | " +
                       MachineFromAnsi(Patterns(request.filter[i + 1])));
    return argv;
}

bool ShowUserSaveDialog(const SaveDialogRequest& request, std::string& path) {
    std::vector<std::string> argv = SaveDialogCommandFor(request);
    const std::string program = argv[0];
    const ChildRun run = RunChildProgram(std::move(argv), {});
    if (!run.error.empty()) {
        std::fprintf(stderr, "kalidor: cannot run the save dialog %s (%s); the save is cancelled\n",
                     program.c_str(), run.error.c_str());
        return false;
    }
    // The chooser prints the path followed by one line end and exits 0; any
    // other end (1 is the user's cancel) saves nothing. Only that line end
    // is taken off: a name may itself end with a line break.
    std::string chosen = run.output;
    if (!chosen.empty() && chosen.back() == '\n') chosen.pop_back();
    if (run.status != 0 || chosen.empty()) return false;
    path = AnsiFromMachine(chosen);
    return true;
}

void SetSaveDialogProgram(const std::string& program) {
    std::lock_guard lock(gProgramMutex);
    gProgram = program.empty() ? kDefaultProgram : program;
}

}  // namespace host
