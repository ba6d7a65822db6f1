// The viewer's world: the headless desktop on the virtual clock, the
// palette, the transition catalogue, the script types and statements, a main
// window of 800 x 600 with the viewer "viewer" of 400 x 300 in it, and a show
// set in a fresh program folder.
#pragma once

#include <memory>
#include <string>

#include "display/palette/palette.h"
#include "host/desktop/desktop.h"
#include "host/desktop/user.h"
#include "host/kernel/clock.h"
#include "host/kernel/time.h"
#include "picture/bitmap.h"
#include "player/launch_state.h"
#include "player/show_playback.h"
#include "player/show_set.h"
#include "player/viewer.h"
#include "player_fixture.h"
#include "script/object_store.h"
#include "script/script_exec.h"
#include "script/script_loader.h"
#include "transitions/catalogue/catalogue.h"
#include "transitions/catalogue/engine_api.h"
#include "ui/bitmap_type.h"
#include "ui/ui_statements.h"
#include "ui/window_statements.h"

class ViewerTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        host::ResetDesktop();
        clock = std::make_unique<host::VirtualClockScope>(100000);
        Launch = LaunchState{};
        CursorShown = 1;
        PalInit();
        EngInitApi();
        TransBuildCatalogue();
        ASSERT_EQ(ObjRegisterStringType(), 0);
        ASSERT_EQ(BitInit(), 0);
        ASSERT_EQ(UiRegisterBitmapType(), 0);
        UiRegisterStatements();
        ASSERT_EQ(UiRegisterWindowTypes(), 0);
        ASSERT_EQ(ViewRegister(), 0);
        Run("window name=main left=0 top=0 width=800 height=600\n"
            "viewer name=viewer parent=main left=0 top=0 width=400 height=300");
        v = ViewTheViewer();
        ASSERT_NE(v, nullptr);
    }
    void TearDown() override {
        if (SlideshowViewer) ViewSetSlideshow(SlideshowViewer, 0);
        ObjShutdown();
        ViewUnregister();
        ScriptFreeAll();
        PlayerTest::TearDown();
        TransRegistryFree(TransRegistry());
        PalShutdown();
        Launch = LaunchState{};
        SetLoaded = 0;
        PlayerState = 0;
        host::ResetDesktop();
        clock.reset();
    }

    static void Run(const std::string& lines) { ScriptRunBody(lines.c_str()); }
    static DWORD Now() { return GetTickCount(); }
    static void Pump() {
        MSG msg;
        while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // Lets `ms` pass in ticks of the show timer.
    void Ticks(int ms) {
        for (int t = 0; t < ms; t += 50) {
            Sleep(50);
            ViewSlideshowTimerProc(0, 0, 0, 0);
        }
    }
    // Reads show n of the set as current and marks the set loaded.
    void Load(int n) {
        ShowFree(CurrentShow);
        CurrentShow = ShowReadFile(n);
        ASSERT_NE(CurrentShow, nullptr);
        CurrentShowNumber = n;
        if (n == 0) ShowCount = CurrentShow->lastShowNumber + 1;
        SetLoaded = 1;
        PlayerState = 2;
    }
    // Starts the current show in the viewer.
    void Play(std::int32_t mode) {
        ViewSetSlideshow(v, 1);
        ShowStart(v, mode);
    }
    static showbuilder::Show Slides(int count, int duration, int transitionMs, int transitionId = 171) {
        showbuilder::Show show = PlainShow(count);
        for (auto& s : show.slides) {
            s.duration = duration;
            s.transitionMs = transitionMs;
            s.transitionId = transitionId;
        }
        return show;
    }
    static Bitmap* Picture(int w, int h) {
        Bitmap* b = BitCreate("pic", w, h, 24);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 3; ++x) b->rows[y][x] = BYTE(x * 7 + y * 3);
        return b;
    }

    // A w x h picture of one colour.
    static Bitmap* Solid(int w, int h, COLORREF colour) {
        Bitmap* b = BitCreate("solid", w, h, 24);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                b->rows[y][3 * x] = GetBValue(colour);
                b->rows[y][3 * x + 1] = GetGValue(colour);
                b->rows[y][3 * x + 2] = GetRValue(colour);
            }
        return b;
    }

    std::unique_ptr<host::VirtualClockScope> clock;
    ViewerState* v = nullptr;
};
