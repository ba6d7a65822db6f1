// The statements that reach outside the program: "beep", "messagebox",
// "net" and "exec".
#include <string>
#include <vector>

#include "host/desktop/user.h"
#include "host/shell/exec.h"
#include "script/keywords.h"
#include "script/launch_values.h"
#include "script/object_store.h"
#include "script/script_exec.h"
#include "script/script_statements.h"
#include "script/script_values.h"
#include "ui/ui_objects.h"
#include "ui/ui_statements.h"

namespace {

constexpr char kLoaderPath[] = "%loaderpath%";

std::string Resolved(const char* text) { return ObjResolveName(text); }

int StatementBeep(ScriptParams&, std::string&) {
    MessageBeep(0xFFFFFFFF);
    return 0;
}

int StatementMessageBox(ScriptParams& p, std::string&) {
    if (p.name == nullptr || p.text == nullptr) return 0;
    const HWND owner = p.parent != nullptr ? UiWindowOf(p.parent) : 0;
    const std::string caption = Resolved(p.name);
    const std::string text = Resolved(p.text);
    MessageBoxA(owner, text.c_str(), caption.c_str(), MB_OK);
    return 0;
}

int StatementNet(ScriptParams& p, std::string&) {
    if (p.name != nullptr) ScriptOpenUrl(Resolved(p.name).c_str(), p.bits);
    return 0;
}

// "exec": the program and, with dest, exactly one argument "-folder=" and
// the folder; nothing passes through a shell or a command-line parser.
int StatementExec(ScriptParams& p, std::string&) {
    if (p.name == nullptr) return 0;
    std::vector<std::string> argv{ScriptResolvePath(Resolved(p.name).c_str())};
    if (argv[0].empty()) return 0;
    if (p.dest != nullptr) {
        const std::string dest = ScriptResolvePath(Resolved(p.dest).c_str());
        if (dest.empty()) return 0;
        argv.push_back("-folder=" + dest);
    }
    host::StartProgram(argv);
    return 0;
}

}  // namespace

void ScriptOpenUrl(const char* url, int mode) {
    std::string link = url;
    if (link.compare(0, sizeof kLoaderPath - 1, kLoaderPath) == 0)
        link = LaunchDataFolder() + link.substr(sizeof kLoaderPath - 1);
    // A link that begins with '-' would be read as an option by the browser.
    if (mode == kParamUnset && !link.empty() && link[0] != '-' && host::OpenInBrowser(link.c_str()) > 31) return;
    ScriptCall("noBrowser");
}

void UiRegisterOutsideStatements() {
    ScriptSetStatement(KwBeep, StatementBeep);
    ScriptSetStatement(KwMessagebox, StatementMessageBox);
    ScriptSetStatement(KwNet, StatementNet);
    ScriptSetStatement(KwExec, StatementExec);
}
