// The statements that arrange objects and hand settings over: "top", "show",
// "hide", "size", "title" and "setViewer".
#include <string>

#include "host/desktop/user.h"
#include "script/keywords.h"
#include "script/object_store.h"
#include "script/script_statements.h"
#include "ui/ui_objects.h"
#include "ui/ui_statements.h"
#include "ui/window_statements.h"

namespace {

int StatementTop(ScriptParams& p, std::string&) {
    const HWND hwnd = UiWindowOf(p.name);
    if (hwnd != 0 && IsWindow(hwnd))
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return 0;
}

void ShowOrHide(const ScriptParams& p, const char* visible) {
    if (p.name == nullptr) return;
    if (ParamGiven(p.maximize)) UiSetNumber(p.name, KwMaximize, p.maximize);
    ObjSet(p.name, KwVisible, visible);
}

int StatementShow(ScriptParams& p, std::string&) {
    ShowOrHide(p, "1");
    return 0;
}

int StatementHide(ScriptParams& p, std::string&) {
    ShowOrHide(p, "0");
    return 0;
}

int StatementSize(ScriptParams& p, std::string&) {
    if (p.name != nullptr) UiApplySize(p);
    return 0;
}

int StatementTitle(ScriptParams& p, std::string&) {
    if (p.name != nullptr && p.text != nullptr) ObjSet(p.name, KwTitle, p.text);
    return 0;
}

// "setViewer": the thumbnail click function, then the viewer's settings.
int StatementSetViewer(ScriptParams& p, std::string&) {
    if (p.trigger != nullptr) ObjSet("thumbArea", KwSetViewer, p.trigger);
    if (p.doubleClick != nullptr) ObjSet("viewer", KwDouble, p.doubleClick);
    if (p.valid != nullptr) ObjSet("viewer", KwValid, p.valid);
    if (p.invalid != nullptr) ObjSet("viewer", KwInvalid, p.invalid);
    if (ParamGiven(p.innerColor)) UiSetNumber("viewer", KwInnerColor, std::int32_t(p.innerColor));
    const std::pair<std::int32_t, std::int32_t> numbers[] = {
        {KwBright, p.bright},     {KwContrast, p.contrast}, {KwBlack, p.black},     {KwWhite, p.white},
        {KwAngle, p.angle},       {KwHorz, p.horz},         {KwVert, p.vert},       {KwMaximize, p.maximize},
        {KwSsActive, p.ssActive}, {KwSsDelay, p.ssDelay},   {KwSsPause, p.ssPause}, {KwSsOrder, p.ssOrder},
        {KwZoom, p.zoom},         {KwZoomAdd, p.zoomAdd},   {KwPan, p.pan},         {KwCrop, p.crop},
        {KwRedeye, p.redeye},     {KwFade, p.fade},         {KwReload, p.reload},
    };
    for (const auto& [id, value] : numbers)
        if (ParamGiven(value)) UiSetNumber("viewer", id, value);
    return 0;
}

}  // namespace

void UiApplySize(const ScriptParams& p) {
    const std::pair<std::int32_t, std::int32_t> fields[] = {
        {KwLeft, p.left},   {KwTop, p.top},         {KwRight, p.right},       {KwBottom, p.bottom}, {KwWidth, p.width},
        {KwHeight, p.height}, {KwVisible, p.visible}, {KwMaximize, p.maximize}, {KwResize, p.resize},
    };
    for (const auto& [id, value] : fields)
        if (ParamGiven(value)) UiSetNumber(p.name, id, value);
}

void UiRegisterObjectStatements() {
    ScriptSetStatement(KwTop, StatementTop);
    ScriptSetStatement(KwShow, StatementShow);
    ScriptSetStatement(KwHide, StatementHide);
    ScriptSetStatement(KwSize, StatementSize);
    ScriptSetStatement(KwTitle, StatementTitle);
    ScriptSetStatement(KwSetViewer, StatementSetViewer);
}
