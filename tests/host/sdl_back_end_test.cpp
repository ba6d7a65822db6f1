// The start-up choice between the screen and headless, the mapping of SDL
// keys to the program's virtual keys and the message-box program's command;
// none needs a display.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "host/desktop/user.h"
#include "host/desktop/user_test.h"
#include "host/start.h"
#include "host/kernel/code_page.h"
#include "host/sdl/message_box.h"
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

}  // namespace
