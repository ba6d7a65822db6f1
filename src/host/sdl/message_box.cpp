#include "host/sdl/message_box.h"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "host/desktop/user.h"
#include "host/kernel/code_page.h"

extern char** environ;

namespace host {

namespace {

struct Button {
    int id;
    const char* label;
};

std::vector<Button> ButtonsOf(UINT type) {
    switch (type & 0xF) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "Yes"}, {IDNO, "No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};
    default: return {{IDOK, "OK"}};
    }
}

std::size_t DefaultIndex(UINT type, std::size_t buttons) {
    return std::min<std::size_t>((type >> 8) & 3, buttons - 1);
}

std::mutex gProgramMutex;
std::string gProgram = "xmessage";

// Runs the program with its arguments, each one string, feeding `input` to
// its standard input, and waits for it; its exit status, or -1 when it could
// not run. The input is a socket, so a program that exits without reading
// it cannot end this process with SIGPIPE.
int RunAndWait(std::vector<std::string> argv, const std::string& input) {
    int channel[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], 0);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(channel[1]);
    if (spawned != 0) {
        close(channel[0]);
        return -1;
    }
    for (std::size_t sent = 0; sent < input.size();) {
        const ssize_t n = send(channel[0], input.data() + sent, input.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += std::size_t(n);
    }
    close(channel[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

MessageBoxCommand MessageBoxCommandFor(const std::string& text, const std::string& caption, UINT type) {
    const std::vector<Button> buttons = ButtonsOf(type);
    // Each button exits the box program with its id as the status.
    std::string spec;
    for (const Button& b : buttons) {
        if (!spec.empty()) spec += ',';
        spec += std::string(b.label) + ":" + std::to_string(b.id);
    }
    std::string program;
    {
        std::lock_guard lock(gProgramMutex);
        program = gProgram;
    }
    // Texts are ANSI bytes in Windows-1252, names in them in the reversible
    // form; the box program reads UTF-8.
    return {{program, "-center", "-title", MachineFromAnsi(caption), "-buttons", spec, "-default",
             buttons[DefaultIndex(type, buttons.size())].label, "-file", "-"},
            MachineFromAnsi(text)};
}

int ShowUserMessageBox(HWND, const std::string& text, const std::string& caption, UINT type) {
    const std::vector<Button> buttons = ButtonsOf(type);
    int fallback = buttons[DefaultIndex(type, buttons.size())].id;
    for (const Button& b : buttons)
        if (b.id == IDCANCEL) fallback = b.id;
    MessageBoxCommand command = MessageBoxCommandFor(text, caption, type);
    const int status = RunAndWait(std::move(command.argv), command.input);
    for (const Button& b : buttons)
        if (b.id == status) return status;
    return fallback;
}

void SetMessageBoxProgram(const std::string& program) {
    std::lock_guard lock(gProgramMutex);
    gProgram = program.empty() ? "xmessage" : program;
}

}  // namespace host
