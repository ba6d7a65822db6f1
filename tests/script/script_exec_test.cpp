#include "script/script_exec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/desktop/user.h"
#include "script/script_params.h"
#include "script/script_statements.h"
#include "script_env.h"

namespace {

class ScriptExec : public ScriptEnv {
protected:
    static void Load(const char* text) { ScriptParseText(text); }
    static std::int32_t Line(const char* line) {
        std::string label;
        return ScriptExecuteLine(line, label);
    }
};

TEST_F(ScriptExec, LinesAreLabelsAssignmentsStatementsOrCalls) {
    Load("begin f\nran=yes\nend\n");
    struct Case {
        const char* line;
        std::int32_t result;
        const char* label;
    };
    const Case cases[] = {
        {"next:", 0, ""},
        {"next: anything here", 0, ""},
        {"path=C:\\pics", 0, ""},         // a ':' in the first word makes a label
        {"a=1", 0, ""},
        {"goto name=next", 1, "next"},
        {"GOTO name=\"far away\"", 1, "far away"},
        {"goto", 0, ""},                  // a bare word has no name
        {"beep", 0, ""},                  // a statement without a handler does nothing
        {"width 5", -1, ""},              // a keyword that is no statement
        {"begin", -1, ""},
        {"end", -1, ""},
        {"f", -1, ""},                    // a user call
        {"nosuch", -1, ""},
        {"", -1, ""},
        {"  ", -1, ""},
    };
    for (const Case& c : cases) {
        std::string label;
        EXPECT_EQ(ScriptExecuteLine(c.line, label), c.result) << c.line;
        EXPECT_EQ(label, c.label) << c.line;
    }
    EXPECT_EQ(Str("ran"), "yes");
    EXPECT_EQ(Str("path"), "<null>");
}

TEST_F(ScriptExec, AssignmentsMakeStringObjects) {
    SetString("ref", "target");
    SetString("keep", "old");
    const char* lines[] = {
        "x=(2*3) y=2*3 z=\"a b\" q=\"(1+2)\"",
        "keep=",
        "a=1 =2 b=3",
        "$ref=via",
        "path=\"C:\\pics\"",
        "d=$x",
        "e=(1+2",
    };
    for (const char* line : lines) Line(line);
    EXPECT_EQ(Str("x"), "6");
    EXPECT_EQ(Str("y"), "2*3");
    EXPECT_EQ(Str("z"), "a b");
    EXPECT_EQ(Str("q"), "3");
    EXPECT_EQ(Str("keep"), "old");
    EXPECT_EQ(Str("a"), "1");
    EXPECT_EQ(Str("b"), "3");
    EXPECT_EQ(Str("target"), "via");
    EXPECT_EQ(Str("path"), "C:\\pics");
    EXPECT_EQ(Str("d"), "$x");  // an indirection, followed when used
    EXPECT_EQ(Str("e"), "3");
}

// Records the fields one statement was given.
struct Seen {
    int calls = 0;
    std::int32_t width = 0, height = 0;
    COLORREF innerColor = 0;
    bool nameNull = false;
};
Seen gSeen;

int RecordBeep(ScriptParams& p, std::string&) {
    ++gSeen.calls;
    gSeen.width = p.width;
    gSeen.height = p.height;
    gSeen.innerColor = p.innerColor;
    gSeen.nameNull = p.name == nullptr;
    return 0;
}

TEST_F(ScriptExec, ABareStatementWordRunsWithZerosAGivenListWithUnsetValues) {
    ScriptSetStatement(KwBeep, RecordBeep);
    gSeen = {};
    Line("beep");
    EXPECT_EQ(gSeen.calls, 1);
    EXPECT_EQ(gSeen.width, 0);
    EXPECT_EQ(gSeen.height, 0);
    EXPECT_EQ(gSeen.innerColor, 0u);
    EXPECT_TRUE(gSeen.nameNull);
    Line("beep\twidth=4");
    EXPECT_EQ(gSeen.width, 4);
    EXPECT_EQ(gSeen.height, kParamUnset);
    EXPECT_EQ(gSeen.innerColor, kColorUnset);
    // The list ends with the line: the next line is not read into it.
    ScriptRunBody("beep width=1\nheight=2\n");
    EXPECT_EQ(gSeen.height, kParamUnset);
    EXPECT_EQ(Str("height"), "2");
    ScriptSetStatement(KwBeep, nullptr);
    Line("beep");
    EXPECT_EQ(gSeen.calls, 3);
}

TEST_F(ScriptExec, JumpsFindLabelsInLoadOrderFunctionNamesFirst) {
    Load("begin main\nr=start\ngoto name=NEXT\nr=skipped\nend\n"
         "begin other\nr=other\nnext:\nr=afterlabel\nend\n"
         "begin next\nr=function\nend\n");
    EXPECT_EQ(ScriptCall("main"), 0);
    EXPECT_EQ(Str("r"), "afterlabel");

    ScriptFreeAll();
    Load("begin next\nr=function\nend\n"
         "begin main\ngoto name=next\nr=skipped\nnext: a comment\nr=own\nend\n");
    ScriptCall("main");
    EXPECT_EQ(Str("r"), "function");
}

TEST_F(ScriptExec, AJumpIsATransferAndAMissingLabelEndsTheBody) {
    Load("begin caller\nsub\nback=yes\nend\n"
         "begin sub\ngoto name=tail\nnotrun=yes\nend\n"
         "begin tail\ntail=yes\nend\n"
         "begin lost\nx=1\ngoto name=nowhere\nx=2\nend\n");
    ScriptCall("caller");
    EXPECT_EQ(Str("tail"), "yes");
    EXPECT_EQ(Str("back"), "yes");
    EXPECT_EQ(Str("notrun"), "<null>");
    ScriptCall("lost");
    EXPECT_EQ(Str("x"), "1");
}

TEST_F(ScriptExec, ALineBudgetEndsALoopAndItsCallers) {
    // A loop without end and a function that calls itself twice over.
    Load("begin spin\nn=0\nagain:\nn=($n+1)\ngoto name=again\nend\n"
         "begin twice\ntwice\ntwice\nend\n"
         "begin caller\nspin\nafter=yes\nend\n");
    ScriptSetLineBudget(1000);
    ScriptCall("caller");
    EXPECT_EQ(Str("after"), "<null>");  // the callers end too
    EXPECT_GT(std::stoi(Str("n")), 300);
    ScriptSetLineBudget(5000);
    ScriptCall("twice");
    ScriptSetLineBudget(-1);
    Load("begin plain\nfree=yes\nend\n");
    ScriptCall("plain");
    EXPECT_EQ(Str("free"), "yes");
}

TEST_F(ScriptExec, UserCallsAssignTheirItemsFirst) {
    Load("begin showPicture\ncopy=($n*1)\nend\n"
         "begin foobar\nfoobar=ran\nend\n");
    Line("SHOWPICTURE file=a.jpg n=(2*3)");
    EXPECT_EQ(Str("file"), "a.jpg");
    EXPECT_EQ(Str("copy"), "6");
    Line("foo");  // only foobar exists
    EXPECT_EQ(Str("foobar"), "<null>");
}

TEST_F(ScriptExec, IfJumpsOrCalls) {
    Load("begin f\nfcalls=($fcalls+1)\nend\n");
    struct Case {
        const char* a;
        const char* line;
        std::int32_t result;
        int fCalls;
    };
    const Case cases[] = {
        {"1", "if name=($a-1) goto=done", 0, 0},
        {"2", "if name=($a-1) goto=done", 1, 0},
        {"1", "if name=(a-1) goto=done", 1, 0},  // a plain name counts 0
        {"1", "if name=1", 0, 0},
        {"1", "if name=1 call=f", 0, 1},
        {"1", "if name=1 goto=done call=f", 1, 0},  // goto wins
        {"1", "if name=0 goto=done call=f", 0, 0},
        {"1", "if goto=done", 0, 0},              // no name evaluates to 0
    };
    for (const Case& c : cases) {
        SetString("a", c.a);
        SetString("fcalls", "0");
        std::string label;
        EXPECT_EQ(ScriptExecuteLine(c.line, label), c.result) << c.line;
        EXPECT_EQ(Str("fcalls"), std::to_string(c.fCalls)) << c.line;
        EXPECT_EQ(label, c.result == 1 ? "done" : "") << c.line;
    }
}

TEST_F(ScriptExec, StringStatementSetsText) {
    SetString("ref", "named");
    Line("string name=s text=\"hello world\"");
    Line("string name=$ref text=x");
    Line("string name=empty");
    Line("string text=orphan");
    EXPECT_EQ(Str("s"), "hello world");
    EXPECT_EQ(Str("named"), "x");
    EXPECT_EQ(Str("empty"), "");
}

TEST_F(ScriptExec, ExitPostsTheQuitMessage) {
    EXPECT_EQ(ScriptCall("Exit"), 0);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 0u);
    Load("begin quit\nif name=1 call=EXIT\nend\n");
    ScriptCall("quit");
    ASSERT_TRUE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
}

// A stand-in for the viewer: an object that answers "hwnd" with a window.
HWND gViewerWindow = 0;
void* ViewerCreate(void* init) { return init; }
void ViewerDestroy(void*) {}
void* ViewerGet(void*, std::int32_t id) {
    return id == KwHwnd ? reinterpret_cast<void*>(std::uintptr_t(gViewerWindow)) : nullptr;
}
std::int32_t ViewerSet(void**, std::int32_t, const char*) { return -1; }
const ScriptType kViewerStandIn = {"viewerStandIn", ViewerCreate, ViewerDestroy, ViewerGet, ViewerSet};

TEST_F(ScriptExec, AnUnknownCallFocusesTheViewerExceptInAPreview) {
    WNDCLASSA wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "scriptTestViewer";
    ASSERT_NE(RegisterClassA(&wc), 0);
    gViewerWindow = CreateWindowExA(0, "scriptTestViewer", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100,
                                    100, 0, 0, 0, nullptr);
    ASSERT_NE(gViewerWindow, 0u);
    const HWND other = CreateWindowExA(0, "scriptTestViewer", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100,
                                       100, 0, 0, 0, nullptr);
    ASSERT_EQ(ObjRegisterType(&kViewerStandIn), 0);
    static int data = 1;
    ASSERT_EQ(ObjCreate("viewerStandIn", "viewer", &data), 0);

    SetFocus(other);
    SetLaunchPreview(true);
    EXPECT_EQ(ScriptCall("nosuch"), -1);
    EXPECT_EQ(GetFocus(), other);
    SetLaunchPreview(false);
    EXPECT_EQ(ScriptCall("nosuch"), -1);
    EXPECT_EQ(GetFocus(), gViewerWindow);
    SetFocus(other);
    EXPECT_EQ(ScriptCall(nullptr), -1);
    EXPECT_EQ(GetFocus(), gViewerWindow);
}

TEST_F(ScriptExec, RecursionStopsAtTheDepthBound) {
    Load("begin rec\nn=($n+1)\nrec\nend\n"
         "begin viaIf\nm=($m+1)\nif name=1 call=viaIf\nend\n");
    SetString("n", "0");
    EXPECT_EQ(ScriptCall("rec"), 0);
    EXPECT_EQ(Str("n"), std::to_string(kScriptMaxDepth));
    SetString("m", "0");
    EXPECT_EQ(ScriptCall("viaIf"), 0);
    EXPECT_EQ(Str("m"), std::to_string(kScriptMaxDepth));
    // After the deep runs the depth is back to 0: a new call runs.
    SetString("n", "0");
    ScriptCall("rec");
    EXPECT_EQ(Str("n"), std::to_string(kScriptMaxDepth));
}

}  // namespace
