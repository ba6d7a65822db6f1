// Shared set-up of the desktop tests: a fresh desktop on the virtual clock,
// and a window class whose procedure records what it receives.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/desktop/desktop.h"
#include "host/desktop/input.h"
#include "host/desktop/user.h"
#include "host/desktop/foreign_window.h"
#include "host/desktop/user_test.h"
#include "host/kernel/clock.h"

namespace desktop_test {

struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Every message the recording procedure saw, and a hook a test may set to
// react to one (its result replaces the default handling when set).
inline std::vector<Received>& Log() {
    static std::vector<Received> log;
    return log;
}
inline std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>& Hook() {
    static std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> hook;
    return hook;
}

inline LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Log().push_back({hwnd, message, wParam, lParam});
    LRESULT result = 0;
    if (Hook() && Hook()(hwnd, message, wParam, lParam, &result)) return result;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The messages of `log` for one window among those of interest.
inline std::vector<UINT> MessagesFor(HWND hwnd, const std::vector<UINT>& interesting) {
    std::vector<UINT> out;
    for (const Received& r : Log())
        if (r.hwnd == hwnd && std::find(interesting.begin(), interesting.end(), r.message) != interesting.end())
            out.push_back(r.message);
    return out;
}

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::UseVirtualClock(1000);
        host::ResetDesktop();
        Log().clear();
        Hook() = nullptr;
        WNDCLASSA wc;
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "rec";
        ASSERT_NE(RegisterClassA(&wc), 0);
        wc.style = CS_DBLCLKS;
        wc.lpszClassName = "recdbl";
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    void TearDown() override {
        Hook() = nullptr;
        host::ResetDesktop();
        host::UseRealClock();
    }

    static HWND TopLevel(const RECT& r, DWORD style = WS_POPUP | WS_VISIBLE, const char* cls = "rec") {
        return CreateWindowExA(0, cls, "", style, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, 0, nullptr);
    }
    static HWND Child(HWND parent, const RECT& r, DWORD style = WS_CHILD | WS_VISIBLE) {
        return CreateWindowExA(0, "rec", "", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent, 0, 0,
                               nullptr);
    }
    // Takes and dispatches everything that is queued now.
    static std::vector<UINT> Pump() {
        std::vector<UINT> seen;
        MSG m;
        while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
            seen.push_back(m.message);
            if (m.message == WM_QUIT) break;
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        return seen;
    }
};

}  // namespace desktop_test
