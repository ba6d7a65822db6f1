// The headless back end's operations: everything is recorded, nothing shown.
#include <mutex>

#include "host/desktop/user.h"
#include "host/headless/headless.h"

namespace host::headless {

namespace {

struct Recorder {
    std::mutex mutex;
    std::vector<Told> calls;
};

Recorder& Rec() {
    static Recorder* recorder = new Recorder;
    return *recorder;
}

void Record(Told told) {
    std::lock_guard lock(Rec().mutex);
    Rec().calls.push_back(std::move(told));
}

void Created(const WindowView& view) { Record({Told::Created, view, 0, {}}); }
void Changed(const WindowView& view, unsigned changes) { Record({Told::Changed, view, changes, {}}); }

void Destroyed(HWND hwnd) {
    Told told{Told::Destroyed, {}, 0, {}};
    told.view.hwnd = hwnd;
    Record(std::move(told));
}

void Present(HWND hwnd, const BYTE* pixels, LONG width, LONG height) {
    Told told{Told::Presented, {}, 0, {}};
    told.view.hwnd = hwnd;
    told.view.shown = RECT{0, 0, width, height};
    told.pixels.assign(pixels, pixels + std::size_t(width) * std::size_t(height) * 4);
    Record(std::move(told));
}

void CursorSet(std::uint32_t shape) { Record({Told::CursorSet, {}, shape, {}}); }

bool Available(bool) { return true; }

// Headless, a preview's number names a window of the desktop itself.
HWND PreviewParent(std::uint32_t number) { return IsWindow(HWND(number)) ? HWND(number) : 0; }

const BackEnd kOps = {
    "headless", 0, &Available, &RunWinMain, &Created, &Changed, &Destroyed, &Present, nullptr, &PreviewParent,
    &AudioOps(), &CursorSet, nullptr,
};

}  // namespace

const BackEnd& BackEndOps() { return kOps; }

std::vector<Told> RecordedCalls() {
    std::lock_guard lock(Rec().mutex);
    return Rec().calls;
}

void ClearRecordedCalls() {
    std::lock_guard lock(Rec().mutex);
    Rec().calls.clear();
}

}  // namespace host::headless
