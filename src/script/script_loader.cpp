#include "script/script_loader.h"

#include <cstdlib>
#include <string_view>
#include <vector>

#include "host/desktop/user.h"
#include "platform/file_list.h"
#include "platform/pack_index.h"
#include "platform/util.h"
#include "script/keywords.h"
#include "script/object_store.h"
#include "script/script_params.h"

namespace {

constexpr std::int32_t kMaxScriptFiles = 100;

std::vector<ScriptFunction> gFunctions;

// Whether the line (blanks skipped) begins with the word, ending at a blank
// or a line end. A closing word may also end the text.
bool LineBeginsWord(const char* line, std::string_view word, bool endMayCloseText) {
    if (UtilCompareTextNoCase(line, word.data(), int(word.size())) != 0) return false;
    const char next = line[word.size()];
    if (next == 0) return endMayCloseText;
    return ScriptIsBlank(next) || ScriptIsLineEnd(next);
}

// At the start of the body and after each run of line ends, every blank and
// line end up to the next other character goes; the run itself stays.
std::string NormaliseBody(const std::string& body) {
    enum { Drop, Text, Run } state = Drop;
    std::string out;
    out.reserve(body.size());
    for (const char c : body) {
        const bool lineEnd = ScriptIsLineEnd(c);
        const bool blank = ScriptIsBlank(c);
        if (state == Drop && (lineEnd || blank)) continue;
        if (state == Run && blank) {
            state = Drop;
            continue;
        }
        out += c;
        state = lineEnd ? Run : Text;
    }
    return out;
}

// Parses the block whose "begin" word starts at `begin`; the position from
// which the walk goes on.
const char* ParseBlock(const char* begin) {
    const char* nameStart = ScriptScan(begin + 6, false, true, false, false, false);
    const char* nameEnd = ScriptScan(nameStart, true, false, true, false, false);
    if (nameEnd == nameStart) return ScriptNextLine(nameEnd);
    const std::string name(nameStart, nameEnd);
    const char* bodyStart = ScriptNextLine(nameEnd);
    for (const char* line = bodyStart; *line != 0; line = ScriptNextLine(line)) {
        const char* word = ScriptSkipBlanks(line);
        if (!LineBeginsWord(word, "end", true)) continue;
        if (ScriptFindKeyword(name.c_str()) >= 0) MessageBoxA(0, name.c_str(), "FUNC=KEYWORD", MB_OK);
        ScriptAddFunction(name, std::string(bodyStart, word));
        return ScriptNextLine(word);
    }
    return nullptr;  // a block without "end" is dropped and ends the walk
}

}  // namespace

int ScriptLoadAll(const char* dataFilePath) {
    std::vector<char*> names(kMaxScriptFiles, nullptr);
    std::int32_t count = 0;
    const std::string pattern = std::string(ProgramFolder()) + "*.scr";
    UtilListFiles(pattern.c_str(), names.data(), &count, kMaxScriptFiles);
    for (std::int32_t i = 0; i < count; ++i) {
        ScriptParseFile(names[i]);
        std::free(names[i]);
    }
    if (dataFilePath != nullptr) {
        std::string path = dataFilePath;
        while (!path.empty() && path.back() != '.' && path.back() != '/' && path.back() != '\\') path.pop_back();
        if (!path.empty() && path.back() == '.') ScriptParseFile((path + "scr").c_str());
    }
    return 0;
}

int ScriptParseFile(const char* path) {
    char* text = nullptr;
    std::int32_t size = 0;
    if (UtilLoadFile(path, &text, &size, 1) != 0) return -1;
    ScriptParseText(text);
    std::free(text);
    return 0;
}

void ScriptParseText(const char* text) {
    const char* pos = text;
    while (pos != nullptr && *pos != 0) {
        const char* word = ScriptSkipBlanks(pos);
        pos = LineBeginsWord(word, "begin", false) ? ParseBlock(word) : ScriptNextLine(word);
    }
}

int ScriptAddFunction(const std::string& name, const std::string& body) {
    gFunctions.push_back(ScriptFunction{name, NormaliseBody(body)});
    return 0;
}

int ScriptFreeAll() {
    gFunctions.clear();
    gFunctions.shrink_to_fit();
    ScriptFreeScratchText();
    return 0;
}

std::size_t ScriptFunctionCount() { return gFunctions.size(); }

const ScriptFunction& ScriptFunctionAt(std::size_t index) { return gFunctions.at(index); }

const ScriptFunction* ScriptFindFunction(const char* name) {
    if (name == nullptr) return nullptr;
    for (const ScriptFunction& f : gFunctions)
        if (UtilCompareTextNoCase(f.name.c_str(), name, INT32_MAX) == 0) return &f;
    return nullptr;
}
