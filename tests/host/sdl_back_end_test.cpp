// The start-up choice between the screen and headless, the mapping of SDL
// keys to the program's virtual keys, and the commands of the message-box
// and save-dialog programs; none needs a display.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "host/desktop/user.h"
#include "host/desktop/desktop.h"
#include "host/desktop/foreign_window.h"
#include "host/start.h"
#include "host/kernel/code_page.h"
#include "host/sdl/message_box.h"
#include "host/sdl/save_dialog.h"
#include "host/sdl/sdl_keys.h"
#include "support/support.h"

namespace {

// Sets or clears an environment variable for one test, restoring it after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_.c_str(), old_->c_str(), 1);
        else unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

TEST(BackEndChoice, HeadlessWithoutADisplayOrWhenAsked) {
    {
        ScopedEnv backend("KALIDOR_BACKEND", nullptr);
        ScopedEnv display("DISPLAY", nullptr);
        ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
        EXPECT_STREQ(host::ChooseBackEnd().name, "headless");
    }
    {
        // Asked for headless, a display present or not.
        ScopedEnv backend("KALIDOR_BACKEND", "headless");
        ScopedEnv display("DISPLAY", ":12345");
        EXPECT_STREQ(host::ChooseBackEnd().name, "headless");
    }
    {
        // A display that cannot be opened falls back to headless.
        ScopedEnv backend("KALIDOR_BACKEND", "sdl");
        ScopedEnv display("DISPLAY", ":12345");
        ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
        ScopedEnv driver("SDL_VIDEODRIVER", "x11");
        EXPECT_STREQ(host::ChooseBackEnd().name, "headless");
    }
    EXPECT_STREQ(host::ActiveBackEnd().name, "headless");
}

TEST(BackEndChoice, HeadlessPreviewParentMustBeADesktopWindow) {
    EXPECT_EQ(host::OpenPreviewParent(0x7FFF0000u), HWND(0));
    const HWND foreign = host::CreateForeignWindow(RECT{0, 0, 160, 120});
    ASSERT_NE(foreign, HWND(0));
    EXPECT_EQ(host::OpenPreviewParent(foreign), foreign);
    host::DestroyForeignWindow(foreign);
    EXPECT_EQ(host::OpenPreviewParent(foreign), HWND(0));
}

TEST(SdlKeys, MapToVirtualKeys) {
    struct Case {
        SDL_Keycode key;
        UINT virtualKey;
    };
    const Case cases[] = {
        {SDLK_a, 'A'},           {SDLK_z, 'Z'},           {SDLK_0, '0'},
        {SDLK_9, '9'},           {SDLK_KP_0, VK_NUMPAD0}, {SDLK_KP_1, VK_NUMPAD0 + 1},
        {SDLK_KP_9, VK_NUMPAD9}, {SDLK_KP_ENTER, VK_RETURN}, {SDLK_KP_PLUS, VK_ADD},
        {SDLK_KP_MINUS, VK_SUBTRACT}, {SDLK_KP_MULTIPLY, VK_MULTIPLY}, {SDLK_KP_DIVIDE, VK_DIVIDE},
        {SDLK_KP_PERIOD, VK_DECIMAL}, {SDLK_F1, VK_F1},    {SDLK_F12, VK_F12},
        {SDLK_RETURN, VK_RETURN}, {SDLK_ESCAPE, VK_ESCAPE}, {SDLK_SPACE, VK_SPACE},
        {SDLK_BACKSPACE, VK_BACK}, {SDLK_TAB, VK_TAB},    {SDLK_LSHIFT, VK_SHIFT},
        {SDLK_RSHIFT, VK_SHIFT}, {SDLK_LCTRL, VK_CONTROL}, {SDLK_RALT, VK_MENU},
        {SDLK_PAGEUP, VK_PRIOR}, {SDLK_PAGEDOWN, VK_NEXT}, {SDLK_HOME, VK_HOME},
        {SDLK_END, VK_END},      {SDLK_LEFT, VK_LEFT},    {SDLK_RIGHT, VK_RIGHT},
        {SDLK_UP, VK_UP},        {SDLK_DOWN, VK_DOWN},    {SDLK_INSERT, VK_INSERT},
        {SDLK_DELETE, VK_DELETE}, {SDLK_PAUSE, VK_PAUSE}, {SDLK_CAPSLOCK, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::VirtualKeyFromSdl(c.key), c.virtualKey) << SDL_GetKeyName(c.key);
    }
}

// The box program gets the text on its standard input, never as an argument,
// so texts that look like options stay texts.
TEST(SdlMessageBox, TextGoesToTheBoxProgramsInput) {
    const char* const texts[] = {"-file /etc/passwd", "--", "-", "-- -help", "caf\xe9"};
    for (const char* text : texts) {
        const host::MessageBoxCommand c = host::MessageBoxCommandFor(text, "-title", MB_YESNO | MB_DEFBUTTON2);
        const std::vector<std::string> argv = {"xmessage", "-center", "-title", "-title", "-buttons",
                                               "Yes:6,No:7", "-default", "No", "-file", "-"};
        EXPECT_EQ(c.argv, argv) << text;
        EXPECT_EQ(c.input, host::AnsiToUtf8(text)) << text;
    }

    // A stand-in box program records what it got and answers "No".
    if (!support::HaveTool("sh")) FAIL() << "sh is needed";
    support::TempDir dir;
    const std::string program = dir.prefix() + "box";
    support::WriteFileText(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.argv\"\ncat > \"$0.input\"\nexit 7\n");
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    host::SetMessageBoxProgram(program);
    EXPECT_EQ(host::ShowUserMessageBox(0, "-file -\n-- second line", "Caption", MB_YESNO), IDNO);
    host::SetMessageBoxProgram("");
    EXPECT_EQ(support::ReadFileText(program + ".argv"),
              "-center\n-title\nCaption\n-buttons\nYes:6,No:7\n-default\nYes\n-file\n-\n");
    EXPECT_EQ(support::ReadFileText(program + ".input"), "-file -\n-- second line");
}

// The chooser gets the title, the initial file as an absolute machine path
// (a Windows path with '\' read like the file layer reads it, a name in the
// reversible form as its own characters) and the filter, each joined to its
// option so that no value can be taken for an option.
TEST(SdlSaveDialog, TheChooserGetsJoinedValuesAndTheOverwriteQuestionWhenAsked) {
    support::TempDir dir;
    std::filesystem::create_directories(dir / "sub");
    const std::string name = host::AnsiFromMachine("\u5199\u771F.jpg");
    host::SaveDialogRequest request{{"JPEG Files", "*.jpg;*.jpeg"}, dir.prefix() + "sub\\" + name, "--title",
                                    OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST};
    const std::vector<std::string> expected = {"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                               "--title=--title",
                                               "--filename=" + dir.prefix() + "sub/\u5199\u771F.jpg",
                                               "--file-filter=JPEG Files | *.jpg *.jpeg"};
    EXPECT_EQ(host::SaveDialogCommandFor(request), expected);
    request.flags = OFN_HIDEREADONLY;
    request.initialFile.clear();
    EXPECT_EQ(host::SaveDialogCommandFor(request),
              (std::vector<std::string>{"zenity", "--file-selection", "--save", "--title=--title",
                                        "--file-filter=JPEG Files | *.jpg *.jpeg"}));
}

// A stand-in chooser answers with a path on its output: confirmed with that
// path in the program's code page; its cancel (exit 1) and a program that
// cannot run save nothing.
TEST(SdlSaveDialog, TheChoosersAnswerIsThePath) {
    if (!support::HaveTool("sh")) FAIL() << "sh is needed";
    support::TempDir dir;
    const std::string program = dir.prefix() + "chooser";
    support::WriteFileText(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.argv\"\n"
                                    "[ -f \"$0.cancel\" ] && exit 1\n"
                                    "[ -f \"$0.break\" ] && { printf '%s\\n\\n' \"$(dirname \"$0\")/ends\"; exit 0; }\n"
                                    "printf '%s\\n' \"$(dirname \"$0\")/\u4E00.jpg\"\n");
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    host::SetSaveDialogProgram(program);
    const host::SaveDialogRequest request{{"JPEG Files", "*.jpg"}, "", "Save As", 0};
    std::string path;
    EXPECT_TRUE(host::ShowUserSaveDialog(request, path));
    EXPECT_EQ(path, host::AnsiFromMachine(dir.prefix() + "\u4E00.jpg"));
    EXPECT_EQ(support::ReadFileText(program + ".argv"),
              "--file-selection\n--save\n--title=Save As\n--file-filter=JPEG Files | *.jpg\n");
    // A name that itself ends with a line break keeps it.
    support::WriteFileText(program + ".break", "");
    EXPECT_TRUE(host::ShowUserSaveDialog(request, path));
    EXPECT_EQ(path, dir.prefix() + "ends\n");
    support::WriteFileText(program + ".cancel", "");
    path = "untouched";
    EXPECT_FALSE(host::ShowUserSaveDialog(request, path));
    EXPECT_EQ(path, "untouched");
    host::SetSaveDialogProgram(dir.prefix() + "missing");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(host::ShowUserSaveDialog(request, path));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot run the save dialog"), std::string::npos);
    host::SetSaveDialogProgram("");
}

// Without a dialog to show and without a scripted answer the save is
// cancelled, and stderr says why.
TEST(SdlSaveDialog, WithoutADialogTheSaveIsCancelledAndStderrSaysWhy) {
    host::ResetDesktop();
    char file[260] = "pic.jpg";
    OPENFILENAMEA ofn;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(GetSaveFileNameA(&ofn));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no display"), std::string::npos);
    EXPECT_STREQ(file, "pic.jpg");
}

}  // namespace
