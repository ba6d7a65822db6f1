// The window statements "button", "static" and "window": the window and its
// object, then the attributes the line gives.
#include <cstring>
#include <string>

#include "host/desktop/user.h"
#include "script/keywords.h"
#include "script/object_store.h"
#include "script/script_statements.h"
#include "ui/ctl_button.h"
#include "ui/ctl_window.h"
#include "ui/ui_objects.h"
#include "ui/ui_statements.h"
#include "ui/window_statements.h"

namespace {

void SetIfGiven(const char* name, std::int32_t id, const char* text) {
    if (text != nullptr) ObjSet(name, id, text);
}

// The state pictures: each given one is set and also serves for the later
// states that the line does not give and the object does not have yet.
void SetStatePictures(const ScriptParams& p, int count) {
    const std::pair<std::int32_t, const char*> states[] = {
        {KwNormalstate, p.normalstate},
        {KwOverstate, p.overstate},
        {KwDownstate, p.downstate},
        {KwSeldownstate, p.seldownstate},
    };
    for (int i = 0; i < count; ++i) {
        if (states[i].second == nullptr) continue;
        ObjSet(p.name, states[i].first, states[i].second);
        for (int j = i + 1; j < count; ++j)
            if (states[j].second == nullptr && ObjGet(p.name, states[j].first) == nullptr)
                ObjSet(p.name, states[j].first, states[i].second);
    }
}

// Every window statement ends here once its type made the window and its
// record: the script object of that name, then its text and size where the
// statement gave them; false when the object cannot be made (the window is
// gone then).
bool MakeObject(const ScriptParams& p, const char* typeName, void* record, HWND window) {
    if (!UiReplaceObject(p.name, window)) return false;
    if (ObjCreate(typeName, p.name, record) != 0) {
        DestroyWindow(window);  // its WM_DESTROY frees the record
        return false;
    }
    SetIfGiven(p.name, KwText, p.text);
    SetIfGiven(p.name, KwSize, p.size);
    return true;
}

void Finish(const ScriptParams& p) {
    if (!ParamGiven(p.visible)) ObjSet(p.name, KwVisible, "1");
    UiApplySize(p);
}

HWND ParentOf(const ScriptParams& p) { return p.parent != nullptr ? UiWindowOf(p.parent) : 0; }

int StatementButton(ScriptParams& p, std::string&) {
    if (p.name == nullptr) return 0;
    CtlButton* b = CtlCreateButton(ParentOf(p));
    if (b == nullptr || !MakeObject(p, "button", b, b->window)) return 0;
    UiApplyButtonFields(p, 3);  // a button has no fourth state
    Finish(p);
    return 0;
}

int StatementStatic(ScriptParams& p, std::string&) {
    if (p.name == nullptr) return 0;
    CtlStatic* s = CtlCreateStatic(ParentOf(p));
    if (s == nullptr || !MakeObject(p, "static", s, s->window)) return 0;
    UiApplyPictureFields(p);
    Finish(p);
    return 0;
}

int StatementWindow(ScriptParams& p, std::string&) {
    if (p.name == nullptr) return 0;
    CtlWindow* w = CtlCreateWindow(ParentOf(p), p.text, ParamGiven(p.resize) && p.resize != 0);
    if (w == nullptr || !MakeObject(p, "window", w, w->window)) return 0;
    SetIfGiven(p.name, KwClose, p.close);
    Finish(p);
    return 0;
}

}  // namespace

bool UiReplaceObject(const char* name, HWND window) {
    ObjDelete(name);
    return IsWindow(window) != FALSE;
}

void UiApplyPictureFields(const ScriptParams& p) {
    SetIfGiven(p.name, KwPath, p.path);
    if (ParamGiven(p.innerColor)) UiSetNumber(p.name, KwInnerColor, std::int32_t(p.innerColor));
    SetIfGiven(p.name, KwInnerBit, p.innerBit);
    SetIfGiven(p.name, KwBitmap, p.source);
    if (ParamGiven(p.thumbsizex)) UiSetNumber(p.name, KwThumbsizex, p.thumbsizex);
    if (ParamGiven(p.thumbsizey)) UiSetNumber(p.name, KwThumbsizey, p.thumbsizey);
    UiSetNumber(p.name, KwHorz, ParamGiven(p.horz) ? p.horz : 0);
    if (ParamGiven(p.imageWidth)) UiSetNumber(p.name, KwImageWidth, p.imageWidth);
    if (ParamGiven(p.imageHeight)) UiSetNumber(p.name, KwImageHeight, p.imageHeight);
}

void UiApplyButtonFields(const ScriptParams& p, int stateCount) {
    SetIfGiven(p.name, KwTrigger, p.trigger);
    SetIfGiven(p.name, KwIn, p.in);
    SetIfGiven(p.name, KwOut, p.out);
    SetStatePictures(p, stateCount);
}

int UiRegisterWindowTypes() {
    if (CtlRegisterButton() != 0 || CtlRegisterStatic() != 0 || CtlRegisterWindow() != 0) return -1;
    ScriptSetStatement(KwButton, StatementButton);
    ScriptSetStatement(KwStatic, StatementStatic);
    ScriptSetStatement(KwWindow, StatementWindow);
    return 0;
}
