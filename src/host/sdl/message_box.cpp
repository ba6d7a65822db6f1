#include "host/sdl/message_box.h"

#include <algorithm>
#include <mutex>

#include "host/desktop/user.h"
#include "host/kernel/code_page.h"
#include "host/sdl/child_program.h"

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
    const int status = RunChildProgram(std::move(command.argv), command.input).status;
    for (const Button& b : buttons)
        if (b.id == status) return status;
    return fallback;
}

void SetMessageBoxProgram(const std::string& program) {
    std::lock_guard lock(gProgramMutex);
    gProgram = program.empty() ? "xmessage" : program;
}

}  // namespace host
