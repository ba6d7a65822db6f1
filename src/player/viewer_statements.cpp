#include "player/viewer_statements.h"

#include <cstring>

#include "player/viewer.h"
#include "script/keywords.h"
#include "script/object_store.h"
#include "script/script_statements.h"
#include "ui/ui_objects.h"
#include "ui/window_statements.h"

namespace {

ScriptStatement gPictureCrop = nullptr;

// "viewer": the window and its record, the object, then the attributes.
int StatementViewer(ScriptParams& p, std::string&) {
    if (p.name == nullptr) return 0;
    ViewerState* v = ViewCreate(p.parent != nullptr ? UiWindowOf(p.parent) : 0);
    if (!v || !UiReplaceObject(p.name, v->hwnd)) return 0;
    if (ObjCreate("viewer", p.name, v) != 0) {
        ViewDestroy(v);
        return 0;
    }
    if (p.text != nullptr) ObjSet(p.name, KwText, p.text);
    if (p.size != nullptr) ObjSet(p.name, KwSize, p.size);
    UiApplyPictureFields(p);
    if (!ParamGiven(p.visible)) ObjSet(p.name, KwVisible, "1");
    UiApplySize(p);
    return 0;
}

int StatementSave(ScriptParams& p, std::string&) {
    const HWND owner = p.parent != nullptr ? UiWindowOf(p.parent) : 0;
    if (ParamGiven(p.visible) && p.visible == 0)
        ViewSavePromptByName(owner);
    else
        ViewSave(owner, ParamGiven(p.key) ? p.key : 75);
    return 0;
}

int StatementCopy(ScriptParams&, std::string&) {
    ViewCopy();
    return 0;
}

int StatementPrint(ScriptParams&, std::string&) {
    ViewPrint();
    return 0;
}

int StatementViewNext(ScriptParams&, std::string&) {
    ViewStep(1);
    return 0;
}

int StatementViewPrev(ScriptParams&, std::string&) {
    ViewStep(-1);
    return 0;
}

int StatementCrop(ScriptParams& p, std::string& label) {
    if (p.name != nullptr && std::strcmp(p.name, "viewer") == 0) {
        ViewCrop();
        return 0;
    }
    return gPictureCrop != nullptr ? gPictureCrop(p, label) : 0;
}

}  // namespace

void ViewRegisterStatements() {
    if (ScriptGetStatement(KwCrop) != StatementCrop) gPictureCrop = ScriptGetStatement(KwCrop);
    ScriptSetStatement(KwCrop, StatementCrop);
    ScriptSetStatement(KwViewer, StatementViewer);
    ScriptSetStatement(KwSave, StatementSave);
    ScriptSetStatement(KwCopy, StatementCopy);
    ScriptSetStatement(KwPrint, StatementPrint);
    ScriptSetStatement(KwViewNext, StatementViewNext);
    ScriptSetStatement(KwViewPrev, StatementViewPrev);
}
