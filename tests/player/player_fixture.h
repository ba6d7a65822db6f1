// A test base with a fresh program folder and a clean file layer and show
// set, and the reverse of the reader: a read show described again for the
// builder, so that a read show can be compared with what was written.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/kernel/faults.h"
#include "platform/file_cache.h"
#include "platform/pack_index.h"
#include "player/show_read.h"
#include "player/show_set.h"
#include "show_builder.h"
#include "support/support.h"

class PlayerTest : public testing::Test {
protected:
    void SetUp() override {
        Reset();
        SetProgramFolder(dir.prefix().c_str());
        SetDataFilePath((dir.prefix() + "show.dat").c_str());
    }
    void TearDown() override { Reset(); }
    static void Reset();

    void Save(int n, const showbuilder::Show& show) const { showbuilder::SaveShow(dir.prefix(), n, show); }
    void SaveBytes(int n, const std::vector<std::uint8_t>& bytes) const {
        support::WriteFileBytes(dir / (n < 0 ? std::string("intro") : "kalid" + std::to_string(n)), bytes);
    }

    support::TempDir dir;
};

// The builder's description of a read show; written again it gives the
// bytes of a file holding exactly what was read.
showbuilder::Show Describe(const ShowHeader& show);

// Fills every area of a written file that the reader ignores or replaces,
// and every run-time field, with junk.
void JunkUnreadAreas(std::vector<std::uint8_t>& bytes, const showbuilder::Layout& at);

// The headless screen the demo plays on in tests: the shows' 1024 x 768
// window, captioned and resizable, is fitted into it with a client area of
// 480 x 360, which keeps the runs short.
inline constexpr int kDemoScreenWidth = 488, kDemoScreenHeight = 387;
inline constexpr const char* kDemoScreen = "488x387";

// One line of a recording's "slides.log".
struct SlideLogLine {
    std::int64_t ms = 0;
    int show = 0, slide = 0;
    std::string picture;  // "-" for none
    int asked = 0, ran = 0;
    std::int64_t transitionMs = 0;
};
// The lines of a "slides.log"; none when it cannot be read.
std::vector<SlideLogLine> ReadSlideLog(const std::filesystem::path& file);

// A 16-bit PCM WAVE file of the frames (interleaved channels).
std::vector<std::uint8_t> Wave(std::int32_t rate, std::int16_t channels, const std::vector<std::int16_t>& samples);

// A show of `slides` slides of 5000 + 1000 ms without pictures.
showbuilder::Show PlainShow(int slides);
