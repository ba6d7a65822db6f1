#include "script/script_exec.h"

#include <string_view>

#include "host/desktop/user.h"
#include "platform/util.h"
#include "script/keywords.h"
#include "script/launch_values.h"
#include "script/object_store.h"
#include "script/script_loader.h"
#include "script/script_params.h"
#include "script/script_statements.h"
#include "script/script_values.h"

namespace {

int gDepth = 0;
std::int64_t gLineBudget = -1;

// Counts one level of call nesting for its lifetime.
class CallLevel {
public:
    CallLevel() { ++gDepth; }
    ~CallLevel() { --gDepth; }
    CallLevel(const CallLevel&) = delete;
    CallLevel& operator=(const CallLevel&) = delete;
};

bool EqualNoCase(const char* a, const char* b) { return UtilCompareTextNoCase(a, b, INT32_MAX) == 0; }

// Runs a function body one call level deeper; false when that is too deep.
bool RunNested(const ScriptFunction& function, const char* assignments) {
    if (gDepth >= kScriptMaxDepth) return false;
    CallLevel level;
    if (assignments != nullptr) ScriptAssignStrings(assignments);
    ScriptRunBody(function.body.c_str());
    return true;
}

// The first character of the word after stepping over a label's name: stops
// at a NUL, tab, line end, space, ':' or ';', stepping over quoted parts.
char LabelStop(const char* line) {
    for (const char* p = line;; ++p) {
        const char c = *p;
        if (c == 0 || c == '\t' || ScriptIsLineEnd(c) || c == ' ' || c == ':' || c == ';') return c;
        if (c == '"') {
            while (p[1] != 0 && p[1] != '"') ++p;
            if (p[1] == 0) return 0;
            ++p;
        }
    }
}

// Where execution continues after a jump to the label: the body of the first
// function of that name, or the line after the first line "LABEL:", searched
// in load order; null when neither exists.
const char* FindJumpTarget(const std::string& label) {
    for (std::size_t i = 0; i < ScriptFunctionCount(); ++i) {
        const ScriptFunction& f = ScriptFunctionAt(i);
        if (EqualNoCase(f.name.c_str(), label.c_str())) return f.body.c_str();
        for (const char* line = f.body.c_str(); *line != 0; line = ScriptNextLine(line)) {
            if (UtilCompareTextNoCase(line, label.c_str(), int(label.size())) == 0 && line[label.size()] == ':')
                return ScriptNextLine(line);
        }
    }
    return nullptr;
}

// A word's end: the next blank or line end outside quotes (and '=' when asked).
const char* WordEnd(const char* text, bool stopAtEquals) {
    return ScriptScan(text, true, false, true, stopAtEquals, false);
}

std::int32_t RunLine(const char* line, std::string& label) {
    if (LabelStop(line) == ':') return 0;
    const char* word = ScriptSkipBlanks(line);
    const char* wordEnd = WordEnd(word, true);
    if (*wordEnd == '=') {
        ScriptAssignStrings(line);
        return 0;
    }
    const std::string name(word, wordEnd);
    const std::int32_t id = name.empty() ? -1 : ScriptFindKeyword(name.c_str());
    if (id >= 0) {
        ScriptParams params;
        if (ScriptIsBlank(*wordEnd)) ScriptParseParams(wordEnd, params);
        return ScriptIsStatement(id) ? ScriptRunStatement(id, params, label) : -1;
    }
    if (name.empty()) return -1;
    if (const ScriptFunction* f = ScriptFindFunction(name.c_str())) RunNested(*f, wordEnd);
    return -1;
}

}  // namespace

std::int32_t ScriptCall(const char* name) {
    if (name != nullptr && EqualNoCase(name, "exit")) {
        PostQuitMessage(0);
        return 0;
    }
    if (const ScriptFunction* f = ScriptFindFunction(name)) return RunNested(*f, nullptr) ? 0 : -1;
    if (!LaunchIsPreview()) {
        const auto viewer = reinterpret_cast<std::uintptr_t>(ObjGet("viewer", KwHwnd));
        if (viewer != 0) SetFocus(static_cast<HWND>(viewer));
    }
    return -1;
}

int ScriptRunBody(const char* body) {
    const char* line = body;
    std::string label;
    while (line != nullptr && *line != 0) {
        if (gLineBudget == 0) return 0;
        if (gLineBudget > 0) --gLineBudget;
        label.clear();
        if (ScriptExecuteLine(line, label) != 1) {
            line = ScriptNextLine(line);
            continue;
        }
        ScriptLog("going to:  %s", label.c_str());
        line = FindJumpTarget(label);
    }
    return 0;
}

std::int32_t ScriptExecuteLine(const char* line, std::string& label) {
    // The line is taken out of its body, so that nothing read from it runs on
    // into the next line.
    const std::string text(line, ScriptLineEnd(line));
    ScriptLog("executing line:  %s", text.c_str());
    return RunLine(text.c_str(), label);
}

void ScriptAssignStrings(const char* text) {
    const char* pos = text;
    while (*pos != 0 && !ScriptIsLineEnd(*pos)) {
        pos = ScriptSkipBlanks(pos);
        if (*pos == 0 || ScriptIsLineEnd(*pos)) break;
        const char* nameEnd = WordEnd(pos, true);
        const std::string name(pos, nameEnd);
        pos = nameEnd;
        if (*pos != 0 && !ScriptIsLineEnd(*pos)) ++pos;  // the '=' of name=value
        pos = ScriptSkipBlanks(pos);
        const char* valueEnd = WordEnd(pos, false);
        std::string value(pos, valueEnd);
        pos = valueEnd;
        if (value.empty() || name.empty()) continue;
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (!value.empty() && value.front() == '(')
            value = std::to_string(ScriptEvaluate(value.c_str()));
        ObjCreate("string", name.c_str(), value.data());
    }
}

void ScriptLog(const char*, const char*) {}

void ScriptSetLineBudget(std::int64_t lines) { gLineBudget = lines; }
