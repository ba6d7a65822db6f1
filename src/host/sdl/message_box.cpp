#include "host/sdl/message_box.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "host/desktop/user.h"
#include "host/fs/fs_internal.h"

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

// Runs the program with its arguments, each one string, and waits for it;
// its exit status, or -1 when it could not run.
int RunAndWait(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int ShowUserMessageBox(HWND, const std::string& text, const std::string& caption, UINT type) {
    const std::vector<Button> buttons = ButtonsOf(type);
    const std::size_t defaultIndex = std::min<std::size_t>((type >> 8) & 3, buttons.size() - 1);
    int fallback = buttons[defaultIndex].id;
    for (const Button& b : buttons)
        if (b.id == IDCANCEL) fallback = b.id;

    // Each button exits the box program with its id as the status.
    std::string spec;
    for (const Button& b : buttons) {
        if (!spec.empty()) spec += ',';
        spec += std::string(b.label) + ":" + std::to_string(b.id);
    }
    // Texts are ANSI bytes in Windows-1252; the box program reads UTF-8.
    const int status = RunAndWait({"xmessage", "-center", "-title", fs::AnsiToUtf8(caption), "-buttons",
                                   spec, "-default", buttons[defaultIndex].label, "--",
                                   fs::AnsiToUtf8(text)});
    for (const Button& b : buttons)
        if (b.id == status) return status;
    return fallback;
}

}  // namespace host
