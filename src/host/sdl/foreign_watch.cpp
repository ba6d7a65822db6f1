#include "host/sdl/foreign_watch.h"

#include <X11/Xlib.h>

#include <mutex>
#include <set>

namespace host::sdl {

namespace {

// What the error handler shares with the main thread; it may run inside any
// Xlib call, also SDL's, so nothing here calls Xlib with the lock held.
struct ErrorState {
    std::mutex mutex;
    std::set<unsigned long> embedded;  // every window ever watched
    std::set<unsigned long> failed;    // those an error was about, not yet reported
    bool anyGone = false;              // some watched window has gone
    XErrorHandler previous = nullptr;
};

ErrorState& Errors() {
    static ErrorState* state = new ErrorState;
    return *state;
}

// An error about a watched window means it is gone. Once one has gone, SDL
// letting go of it gives errors about its drawables that matter no more.
int OnXError(Display* display, XErrorEvent* error) {
    XErrorHandler previous = nullptr;
    {
        ErrorState& s = Errors();
        std::lock_guard lock(s.mutex);
        if (s.embedded.count(error->resourceid)) {
            s.failed.insert(error->resourceid);
            s.anyGone = true;
            return 0;
        }
        const int code = error->error_code;
        if (s.anyGone && (code == BadWindow || code == BadDrawable || code == BadMatch)) return 0;
        previous = s.previous;
    }
    return previous ? previous(display, error) : 0;
}

// The handler goes over whatever SDL installed, which it calls for every
// other error.
void InstallHandler() {
    const XErrorHandler previous = XSetErrorHandler(&OnXError);
    if (previous == &OnXError) return;
    std::lock_guard lock(Errors().mutex);
    Errors().previous = previous;
}

Display* gWatch = nullptr;
std::set<unsigned long> gWatched;

}  // namespace

bool ForeignWatchStart(std::uint32_t xid) {
    if (!gWatch) gWatch = XOpenDisplay(nullptr);
    if (!gWatch || xid == 0) return false;
    InstallHandler();
    {
        std::lock_guard lock(Errors().mutex);
        Errors().embedded.insert(xid);
    }
    XWindowAttributes attributes;
    const bool exists = XGetWindowAttributes(gWatch, xid, &attributes) != 0;
    if (exists) XSelectInput(gWatch, xid, StructureNotifyMask);
    XSync(gWatch, False);
    {
        std::lock_guard lock(Errors().mutex);
        if (Errors().failed.erase(xid) != 0 || !exists) return false;
    }
    gWatched.insert(xid);
    return true;
}

std::vector<std::uint32_t> ForeignWatchGone() {
    std::set<unsigned long> gone;
    if (gWatch) {
        while (XPending(gWatch) > 0) {
            XEvent event;
            XNextEvent(gWatch, &event);
            if (event.type == DestroyNotify) gone.insert(event.xdestroywindow.window);
        }
    }
    {
        ErrorState& s = Errors();
        std::lock_guard lock(s.mutex);
        gone.insert(s.failed.begin(), s.failed.end());
        s.failed.clear();
        if (!gone.empty()) s.anyGone = true;
    }
    std::vector<std::uint32_t> out;
    for (unsigned long xid : gone)
        if (gWatched.erase(xid) != 0) out.push_back(std::uint32_t(xid));
    return out;
}

void ForeignWatchStop() {
    gWatched.clear();
    if (gWatch) XCloseDisplay(gWatch);
    gWatch = nullptr;
}

}  // namespace host::sdl
