// The back end the desktop shows itself through: a small table of operations,
// in the manner of a video driver. The desktop tells the back end what changed
// (a top-level window of the program was created, moved, resized, shown,
// hidden, retitled or destroyed; new pixels of a window are ready); the back
// end never looks at the window tree itself. What the user does comes back
// through host/desktop/input.h.
//
// Each back end lives in a folder of its own under src/host/ whose
// back_end_ops.cpp defines `const host::BackEnd& host::<folder>::BackEndOps()`;
// the build lists every such folder, so a new back end needs only its folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/base.h"
#include "host/kernel/process.h"

namespace host {

struct AudioBackEnd;

// What a back end shows of one top-level window. `shown` is
// the part of the screen it shows: the client area of a window with a
// caption (the back end's own frame goes around it), else the whole window.
struct WindowView {
    HWND hwnd = 0;
    RECT shown{};       // screen coordinates
    RECT windowRect{};  // the whole window, screen coordinates
    bool visible = false;
    bool decorated = false;  // has a caption
    bool sizable = false;    // decorated with a sizing frame: the user may resize it
    bool foreign = false;    // a window of another program (host/desktop/foreign_window.h)
    std::string title;       // ANSI text

    LONG Width() const { return shown.right - shown.left; }
    LONG Height() const { return shown.bottom - shown.top; }
    bool operator==(const WindowView&) const = default;
};

// What changed of a window since the back end last heard of it.
enum WindowChange : unsigned {
    kWindowMoved = 1,      // shown.left / shown.top
    kWindowResized = 2,    // the width or height of `shown`
    kWindowShown = 4,      // became visible
    kWindowHidden = 8,     // became invisible
    kWindowRetitled = 16,
    kWindowRestyled = 32,  // decorated or sizable changed
};

// What a save dialog asks the user (GetSaveFileNameA).
struct SaveDialogRequest {
    std::vector<std::string> filter;  // description, patterns (';' between), description, ...
    std::string initialFile;          // ANSI path, '\\' or '/' between its parts
    std::string title;                // ANSI text
    DWORD flags = 0;                  // OFN_ flags
};

struct BackEnd {
    const char* name;  // what KALIDOR_BACKEND names it by
    // Order of the choice when KALIDOR_BACKEND is unset: the available back
    // end with the highest rank is used.
    int rank;
    // True when the back end can start on this machine; `asked` is true when
    // KALIDOR_BACKEND names it.
    bool (*available)(bool asked);
    // Runs winMain (through RunWinMain) and pumps the back end's events on
    // the calling thread, the process's main thread, until it returns; the
    // result is winMain's.
    int (*run)(int argc, char** argv, WinMainFn winMain);

    // Window changes. They run on the thread that made the change with the
    // desktop's lock held: they note what changed and return at once, and
    // never call the desktop.
    void (*windowCreated)(const WindowView& view);
    void (*windowChanged)(const WindowView& view, unsigned changes);  // WindowChange bits
    void (*windowDestroyed)(HWND hwnd);

    // New pixels of a window: its shown rectangle as rows of 32-bit
    // blue-green-red-x pixels, top row first, `width * 4` bytes each. Called
    // by PresentWindows on the thread that calls it.
    void (*present)(HWND hwnd, const BYTE* pixels, LONG width, LONG height);

    // Shows a message box to the user and returns the button chosen (IDOK
    // ...). It runs on a thread of its own while the thread that called
    // MessageBoxA keeps dispatching. Null: boxes are answered by script
    // (host/desktop/user_test.h).
    int (*messageBox)(HWND owner, const std::string& text, const std::string& caption, UINT type);

    // The window a screen-saver preview is shown in, from the number its
    // command line carries; 0 when there is no such window.
    HWND (*openPreviewParent)(std::uint32_t number);

    // The back end's sound output (host/audio/audio_stream.h); null: the
    // headless one.
    const AudioBackEnd* audio;

    // The current cursor (SetCursor) became another: its shape as a system
    // cursor id (32512 for IDC_ARROW ...), a program cursor's resource id
    // (200 ...), or 0 for no cursor. Runs like the window changes, with the
    // desktop's lock held. Null: nobody is told.
    void (*cursorSet)(std::uint32_t shape);

    // Shows a save dialog to the user: true with the chosen path (ANSI) when
    // confirmed; false when it is cancelled or cannot be shown (it says why
    // on stderr). It runs like messageBox. Null: there is no dialog to show
    // (host/desktop/user_test.h scripts the answers).
    bool (*saveDialog)(const SaveDialogRequest& request, std::string& path);
};

// Installs the back end the desktop tells its changes to; the windows that
// exist are told to it as created. Null tells nobody.
void SetBackEnd(const BackEnd* backEnd);
const BackEnd* CurrentBackEnd();

// The views of the program's top-level windows as last told to the back end,
// top of the z-order first.
std::vector<WindowView> TopLevelViews();

// One refresh of the screen: for every visible top-level window whose shown
// rectangle or whose pixels changed since it was last presented, reads its
// pixels out of the monitor framebuffers (between the frames of a DirectDraw
// lock: a program drawing inside a lock has its frame finished first) and
// hands them to the back end's `present`. A window nothing changed in is not
// presented again. The number of windows presented.
int PresentWindows();

// The back end lost what it showed of a window (its window was shown again,
// resized or uncovered): the next PresentWindows presents it again at its
// current size, also when nothing in it changed. Called by the back end
// outside its window-change operations.
void RepresentWindow(HWND hwnd);

}  // namespace host
