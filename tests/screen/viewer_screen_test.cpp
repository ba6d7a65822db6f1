// The viewer's "save" on the screen: the save dialog is the chooser program
// (here a stand-in made by the test, answering a path), and the file written
// there is a JPEG that djpeg reads at the picture's size.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "codec/jpg_glue_decode.h"
#include "codec/jpg_glue_encode.h"
#include "display/palette/palette.h"
#include "host/desktop/user.h"
#include "host/sdl/save_dialog.h"
#include "host/start.h"
#include "picture/bitmap.h"
#include "platform/file_open.h"
#include "platform/file_stream.h"
#include "player/launch_state.h"
#include "player/viewer.h"
#include "script/object_store.h"
#include "script/script_exec.h"
#include "script/script_loader.h"
#include "support/support.h"
#include "ui/bitmap_type.h"
#include "ui/ui_statements.h"
#include "ui/window_statements.h"

namespace {

std::string gFolder;
bool gWorld = false;

// A 64 x 48 gradient saved as the picture the viewer shows.
bool WritePicture(const std::string& path) {
    Bitmap* b = BitCreate("pic", 64, 48, 24);
    if (!b) return false;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64 * 3; ++x) b->rows[y][x] = BYTE(x * 3 + y * 5);
    FileStream* stream = FileOpen(path.c_str(), 0x1042);
    const bool written = stream && JpgEncodeBitmap(stream, b, 90) == 0;
    BitDestroy(b);
    return written;
}

int SaveWinMain(HINSTANCE instance, HINSTANCE, char*, int) {
    Launch.instance = instance;
    PalInit();
    ObjRegisterStringType();
    BitInit();
    UiRegisterBitmapType();
    JpgInit();
    UiRegisterStatements();
    UiRegisterWindowTypes();
    ViewRegister();
    gWorld = WritePicture(gFolder + "pic.jpg");
    const std::string script = "window name=main text=Saving left=40 top=40 width=320 height=240\n"
                               "viewer name=viewer parent=main left=0 top=0 width=320 height=240 source=" +
                               gFolder + "pic.jpg\n"
                               "save parent=main key=90\n";
    if (gWorld) ScriptRunBody(script.c_str());
    ObjShutdown();
    ViewUnregister();
    ScriptFreeAll();
    JpgShutdown();
    BitShutdown();
    PalShutdown();
    return 0;
}

TEST(SdlScreenViewer, SaveWritesAJpegWhereTheChooserSays) {
    ASSERT_TRUE(support::HaveTool("djpeg")) << "djpeg (libjpeg-turbo-progs) is needed";
    support::TempDir dir;
    gFolder = dir.prefix();
    const std::string program = dir.prefix() + "chooser";
    support::WriteFileText(program, "#!/bin/sh\nprintf '%s\\n' \"$(dirname \"$0\")/saved.jpg\"\n");
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    host::SetSaveDialogProgram(program);
    char name[] = "screen_player_tests";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(host::RunProgram(1, argv, SaveWinMain), 0);
    host::SetSaveDialogProgram("");
    ASSERT_TRUE(gWorld);
    const support::ToolRun run = support::RunTool({"djpeg", "-pnm", dir.prefix() + "saved.jpg"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, 9), "P6\n64 48\n");
}

}  // namespace
