#include "script/script_statements.h"

#include <array>

#include "script/keywords.h"
#include "script/object_store.h"
#include "script/script_exec.h"
#include "script/script_values.h"

namespace {

constexpr std::int32_t kStatementIds[] = {
    KwBeep,  KwBitmap,   KwButton,   KwCrop,     KwRect,   KwOval,      KwText,     KwThumbArea,
    KwStatic, KwViewer,  KwWindow,   KwTop,      KwShow,   KwHide,      KwSize,     KwEmboss,
    KwAdjust, KwRotate,  KwFlip,     KwString,   KwBlur,   KwSpread,    KwScale,    KwSetViewer,
    KwIf,    KwGoto,     KwMessagebox, KwNet,    KwSave,   KwCopy,      KwPrint,    KwExec,
    KwViewNext, KwViewPrev, KwReadFiles, KwNextRoll, KwPrevRoll, KwRolls, KwTitle,
};
static_assert(std::size(kStatementIds) == 39);

// "goto name": the label goes to the running body.
int StatementGoto(ScriptParams& p, std::string& label) {
    if (p.name == nullptr) return 0;
    label = p.name;
    return 1;
}

// "if name goto call": when name evaluates to anything but 0, goto jumps, or
// else call is called.
int StatementIf(ScriptParams& p, std::string& label) {
    if (p.gotoLabel == nullptr && p.call == nullptr) return 0;
    if (ScriptEvaluate(p.name) == 0) return 0;
    if (p.gotoLabel != nullptr) {
        label = p.gotoLabel;
        return 1;
    }
    ScriptCall(p.call);
    return 0;
}

// "string name text": sets or makes the string object.
int StatementString(ScriptParams& p, std::string&) {
    if (p.name != nullptr) ObjCreate("string", p.name, const_cast<char*>(p.text != nullptr ? p.text : ""));
    return 0;
}

struct Table {
    std::array<bool, kKeywordCount> statement{};
    std::array<ScriptStatement, kKeywordCount> handler{};

    Table() {
        for (const std::int32_t id : kStatementIds) statement[id] = true;
        handler[KwGoto] = StatementGoto;
        handler[KwIf] = StatementIf;
        handler[KwString] = StatementString;
    }
};

Table& Statements() {
    static Table table;
    return table;
}

bool InRange(std::int32_t id) { return id >= 0 && id < kKeywordCount; }

}  // namespace

bool ScriptIsStatement(std::int32_t keywordId) { return InRange(keywordId) && Statements().statement[keywordId]; }

void ScriptSetStatement(std::int32_t keywordId, ScriptStatement handler) {
    if (ScriptIsStatement(keywordId)) Statements().handler[keywordId] = handler;
}

ScriptStatement ScriptGetStatement(std::int32_t keywordId) {
    return ScriptIsStatement(keywordId) ? Statements().handler[keywordId] : nullptr;
}

int ScriptRunStatement(std::int32_t keywordId, ScriptParams& params, std::string& label) {
    if (!ScriptIsStatement(keywordId)) return 0;
    const ScriptStatement handler = Statements().handler[keywordId];
    return handler != nullptr ? handler(params, label) : 0;
}
