#include <gtest/gtest.h>

#include "host/desktop/desktop.h"
#include "host/desktop/user.h"
#include "host/kernel/memory.h"

namespace {

TEST(DesktopDropFiles, DefaultHandlingFreesTheBlock) {
    host::ResetDesktop();
    WNDCLASSA wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "dropTarget";
    ASSERT_NE(RegisterClassA(&wc), 0);
    const HWND target = CreateWindowExA(0, "dropTarget", "", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, 0, 0, 0, nullptr);
    ASSERT_NE(target, 0u);
    const int before = host::GlobalBlockCount();
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 32);
    ASSERT_NE(block, 0u);
    ASSERT_TRUE(PostMessageA(target, WM_DROPFILES, WPARAM(block), 0));
    MSG msg;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    EXPECT_EQ(host::GlobalBlockCount(), before);
    host::ResetDesktop();
}

}  // namespace
