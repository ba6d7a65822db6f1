// A fresh script world for each test: the headless desktop, the "string" and
// "bitmap" types, no functions, no data file, not a preview.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/desktop/desktop.h"
#include "picture/bitmap.h"
#include "script/keywords.h"
#include "script/launch_values.h"
#include "script/object_store.h"
#include "script/script_loader.h"
#include "ui/bitmap_type.h"

class ScriptEnv : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDesktop();
        ASSERT_EQ(ObjRegisterStringType(), 0);
        ASSERT_EQ(BitInit(), 0);
        ASSERT_EQ(UiRegisterBitmapType(), 0);
        SetLaunchDataFolder("");
        SetLaunchPreview(false);
        SetLaunchScreenSaver(false);
    }
    void TearDown() override {
        ObjShutdown();
        ScriptFreeAll();
        SetLaunchDataFolder("");
        host::ResetDesktop();
    }

    static void SetString(const char* name, const char* text) {
        ASSERT_EQ(ObjCreate("string", name, const_cast<char*>(text)), 0);
    }
    // The text of a string object, "<null>" when there is none.
    static std::string Str(const char* name) {
        const auto* text = static_cast<const char*>(ObjGet(name, KwText));
        return text != nullptr ? text : "<null>";
    }
    static void MakeBitmap(const char* name, int width, int height) {
        Bitmap* bmp = BitCreate(name, width, height, 24);
        ASSERT_NE(bmp, nullptr);
        ASSERT_EQ(ObjCreate("bitmap", name, bmp), 0);
    }
};
