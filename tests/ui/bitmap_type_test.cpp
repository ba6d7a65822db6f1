#include "ui/bitmap_type.h"

#include <gtest/gtest.h>

#include "picture/bitmap.h"
#include "ui_env.h"

namespace {

class BitmapType : public UiEnv {};

TEST_F(BitmapType, AnswersItsAttributes) {
    Bitmap* bmp = BitCreate("jpeg", 40, 30, 24);
    ASSERT_EQ(ObjCreate("bitmap", "pic", bmp), 0);
    struct Case {
        const char* name;
        const char* text;
    };
    for (const Case c : {Case{"pic.width", "40"}, Case{"pic.height", "30"}, Case{"pic.left", "0"},
                         Case{"pic.top", "0"}, Case{"pic.right", "40"}, Case{"pic.bottom", "30"},
                         Case{"pic.bits", "24"}}) {
        EXPECT_STREQ(static_cast<const char*>(ObjGet(c.name, -1)), c.text) << c.name;
    }
    EXPECT_EQ(ObjGet("pic", KwBitmap), bmp);
    EXPECT_EQ(ObjGet("pic", KwText), nullptr);
    EXPECT_EQ(ObjSet("pic", KwWidth, "10"), -1);
    EXPECT_EQ(ObjSet("pic", KwBits, "8"), -1);
    EXPECT_EQ(bmp->width, 40);
    // Deleting the object destroys the picture (the sanitizer build reports a leak otherwise).
    EXPECT_EQ(ObjDelete("pic"), 0);
}

}  // namespace
