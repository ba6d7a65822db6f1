// Loads a fuzzed script folder and runs it against the headless desktop on
// the virtual clock: every type and statement the program registers, a
// viewer window type among them, then "init", "postInit" and a second of
// messages and timer ticks. The input is cut at NUL bytes into at most four
// script files. What statements can do is bounded: the lines run are
// counted (a loop or a call tree ends after 3,000 lines, which keeps even
// an input of window-making lines to a few seconds), "exec" starts nothing
// and no browser is set, message boxes and dialogs are the headless
// desktop's recorded ones. Everything is taken down again after each input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "display/palette/palette.h"
#include "fixed_files.h"
#include "host/desktop/desktop.h"
#include "host/desktop/user.h"
#include "host/kernel/clock.h"
#include "host/kernel/time.h"
#include "host/shell/exec.h"
#include "picture/bitmap.h"
#include "platform/file_cache.h"
#include "platform/pack_index.h"
#include "player/viewer.h"
#include "script/keywords.h"
#include "script/launch_values.h"
#include "script/object_store.h"
#include "script/script_exec.h"
#include "script/script_loader.h"
#include "script/script_statements.h"
#include "transitions/base/registry.h"
#include "transitions/catalogue/catalogue.h"
#include "transitions/catalogue/engine_api.h"
#include "ui/bitmap_type.h"
#include "ui/ui_statements.h"
#include "ui/window_statements.h"

namespace {

constexpr std::int64_t kLineBudget = 3000;

int StartsNothing(ScriptParams&, std::string&) { return 0; }

void WriteScripts(const std::string& folder, const std::uint8_t* data, std::size_t size) {
    std::size_t start = 0;
    for (int n = 0; n < 4; ++n) {
        std::size_t end = start;
        while (end < size && (data[end] != 0 || n == 3)) ++end;
        const std::string path = folder + "s" + std::to_string(n) + ".scr";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) std::abort();
        if (end > start) std::fwrite(data + start, 1, end - start, file);
        std::fclose(file);
        start = std::min(size, end + 1);
    }
}

void Pump() {
    MSG msg;
    for (int n = 0; n < 1000 && PeekMessageA(&msg, 0, 0, 0, PM_REMOVE); ++n) {
        if (msg.message == WM_QUIT) return;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16)) return 0;
    const std::string& folder = fuzzing::FixedFolder();
    WriteScripts(folder, data, size);
    host::SetBrowserProgram(std::nullopt);
    host::ResetDesktop();
    {
        host::VirtualClockScope clock(100000);
        SetProgramFolder(folder.c_str());
        SetDataFilePath((folder + "show.dat").c_str());
        SetLaunchDataFolder(folder);
        PalInit();
        EngInitApi();
        TransBuildCatalogue();
        ObjRegisterStringType();
        BitInit();
        UiRegisterBitmapType();
        UiRegisterStatements();
        UiRegisterWindowTypes();
        ViewRegister();
        ScriptSetStatement(KwExec, StartsNothing);
        ScriptLoadAll(DataFilePath());
        ScriptSetLineBudget(kLineBudget);
        ScriptCall("init");
        Pump();
        ScriptCall("postInit");
        for (int tick = 0; tick < 20; ++tick) {
            Pump();
            Sleep(50);
        }
        Pump();
        ScriptSetLineBudget(-1);
        if (SlideshowViewer) ViewSetSlideshow(SlideshowViewer, 0);
        ObjShutdown();
        ViewUnregister();
        ScriptFreeAll();
        TransRegistryFree(TransRegistry());
        PalShutdown();
        while (CacheCount() > 0) CacheRemove(0);
        PackClearIndex();
        host::ResetDesktop();
    }
    return 0;
}
