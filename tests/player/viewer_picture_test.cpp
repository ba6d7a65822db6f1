// Every way a picture reaches the viewer: the "source" of the viewer
// statement, the "bitmap" attribute, a click on a thumbnail cell, the arrow
// keys of the thumbnail area, "viewNext" and "viewPrev", and "reload". A
// picture that loads is shown under its name; one that cannot be read leaves
// the viewer as it was.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "codec/jpg_glue_encode.h"
#include "host/desktop/input.h"
#include "platform/file_open.h"
#include "platform/file_stream.h"
#include "script/keywords.h"
#include "script/launch_values.h"
#include "support/support.h"
#include "ui/thumb_area.h"
#include "ui/ui_objects.h"
#include "ui/ui_window.h"
#include "ui/window_statements.h"
#include "viewer_fixture.h"

namespace {

class ViewerPicture : public ViewerTest {
public:
    // What the viewer shows: its name and the size of its picture.
    struct Shown {
        std::string name;
        int width, height;
        bool operator==(const Shown&) const = default;
    };

protected:
    void SetUp() override {
        ViewerTest::SetUp();
        ASSERT_EQ(UiRegisterThumbArea(), 0);
        SetLaunchDataFolder(dir.prefix());
        std::filesystem::create_directories(dir / "pics");
        WriteJpeg("a.jpg", 40, 30);
        support::WriteFileText(dir / "pics" / "b.jpg", "not a picture");
        WriteJpeg("c.jpg", 20, 40);
        // One cell a row, 100 x 100: entry i lies at y = 100 i.
        Run("thumbArea name=thumbArea parent=main left=400 top=0 width=150 height=300\n"
            "readFiles name=pics/");
        Pump();
        ASSERT_EQ(ThumbEntries().size(), 3u);
    }
    void TearDown() override {
        ThumbUnregister();
        SetLaunchDataFolder("");
        ViewerTest::TearDown();
    }

    void WriteJpeg(const std::string& name, int w, int h) {
        Bitmap* picture = Picture(w, h);
        FileStream* stream = FileOpen(Path(name).c_str(), 0x1042);
        ASSERT_NE(stream, nullptr);
        ASSERT_EQ(JpgEncodeBitmap(stream, picture, 90), 0);
        BitDestroy(picture);
    }
    // The name the thumbnail list gives the file.
    static std::string Entry(int i) { return ThumbEntries()[std::size_t(i)].name; }
    std::string Path(const std::string& name) const { return (dir / "pics" / name).string(); }

    static Shown Now() {
        const ViewerState* v = ViewTheViewer();
        return {v->name, v->loaded ? v->loaded->width : 0, v->loaded ? v->loaded->height : 0};
    }
    static void Click(int entry) {
        POINT cell{50, 50 + 100 * entry};
        ClientToScreen(UiWindowOf("thumbArea"), &cell);
        host::InputMouseMove(cell.x, cell.y);
        host::InputButton(host::MouseButton::Left, true);
        Pump();
        host::InputButton(host::MouseButton::Left, false);
        Pump();
    }
    static void Key(UINT key) { SendMessageA(UiWindowOf("thumbArea"), WM_KEYDOWN, key, 0); }
};

std::ostream& operator<<(std::ostream& out, const ViewerPicture::Shown& s) {
    return out << s.name << " " << s.width << "x" << s.height;
}

TEST_F(ViewerPicture, EveryWayOfSettingAPictureLoadsItAndARefusedOneChangesNothing) {
    const std::string a = Entry(0), b = Entry(1), c = Entry(2);
    const Shown showsA{a, 40, 30}, showsC{c, 20, 40};

    Run("viewer name=viewer parent=main left=0 top=0 width=400 height=300 source=" + a);
    EXPECT_EQ(Now(), showsA) << "source=";
    ObjSet("viewer", KwBitmap, b.c_str());
    EXPECT_EQ(Now(), showsA) << "a picture that cannot be read";
    ObjSet("viewer", KwBitmap, c.c_str());
    EXPECT_EQ(Now(), showsC) << "the bitmap attribute";

    Click(0);
    EXPECT_EQ(Now(), showsA) << "a click on a cell";
    Click(1);
    EXPECT_EQ(Now(), showsA) << "a click on the cell of a picture that cannot be read";
    Key(VK_DOWN);
    EXPECT_EQ(Now(), showsC) << "an arrow key";
    Key(VK_UP);
    Key(VK_UP);
    EXPECT_EQ(Now(), showsA) << "arrow keys over a picture that cannot be read";

    Run("viewNext");
    EXPECT_EQ(Now(), showsA) << "viewNext onto a picture that cannot be read";
    Run("viewNext");
    EXPECT_EQ(Now(), showsC) << "viewNext";
    Run("viewNext");
    EXPECT_EQ(Now(), showsA) << "viewNext past the end";
    Run("viewPrev");
    EXPECT_EQ(Now(), showsC) << "viewPrev before the start";

    // Reloading reads the file again and keeps the picture's name, so that
    // a second reload reads it once more.
    WriteJpeg("c.jpg", 16, 8);
    Run("setViewer reload=1");
    EXPECT_EQ(Now(), (Shown{c, 16, 8})) << "reload";
    WriteJpeg("c.jpg", 8, 16);
    Run("setViewer reload=1");
    EXPECT_EQ(Now(), (Shown{c, 8, 16})) << "a second reload";
    support::WriteFileText(c, "broken now");
    Run("setViewer reload=1");
    EXPECT_EQ(Now(), (Shown{c, 8, 16})) << "a reload of a file that cannot be read any more";
}

TEST_F(ViewerPicture, TheNameShownIsNotLoadedAgainInAnyCase) {
    const std::string a = Entry(0);
    ObjSet("viewer", KwBitmap, a.c_str());
    const Bitmap* shown = ViewTheViewer()->loaded;
    ASSERT_EQ(Now(), (Shown{a, 40, 30}));
    WriteJpeg("a.jpg", 10, 10);
    std::string upper = a;
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    ObjSet("viewer", KwBitmap, upper.c_str());
    EXPECT_EQ(ViewTheViewer()->loaded, shown);
    EXPECT_EQ(Now(), (Shown{a, 40, 30}));
}

}  // namespace
