// Every entry of the catalogue run whole on one 32-bit monitor under every
// forced processor profile: each begins without falling back and ends with
// the new picture exactly on screen, so the screens of all profiles agree.
// The mask-picture entries read masks made here.
#include <string>

#include "codec/jpg_glue_encode.h"
#include "platform/file_stream.h"
#include "support/cpu_profiles.h"
#include "support/support.h"
#include "surface_fixture.h"
#include "transitions/base/registry.h"
#include "transitions/base/run.h"
#include "transitions/catalogue/catalogue.h"
#include "transitions/span/span_masks.h"

namespace {

// A grey mask of flat 8 x 8 blocks in rising levels.
void WriteMask(const std::string& file) {
    Bitmap* b = BitCreate("mask", 32, 24, 8);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) b->rows[y][x] = BYTE((x / 8 + 4 * (y / 8)) * 21);
    FileStream* s = FileOpenDisk(file.c_str(), FileWriteFlags, 0);
    ASSERT_NE(s, nullptr);
    const std::int32_t r = JpgEncodeBitmap(s, b, 99);
    if (r != 0) StreamClose(s);
    BitDestroy(b);
    ASSERT_EQ(r, 0);
}

class CatalogueProfiles : public surftest::SurfaceTest, public ::testing::WithParamInterface<std::size_t> {
protected:
    void SetUp() override {
        for (const char* name : {"plasma", "star", "swirl", "swirl2", "spiral", "star2", "star3", "brush", "squaret",
                                 "waves", "checker", "cwipe", "chekdoor"})
            WriteMask((masks_ / name).string());
        TransSetMaskFolder(masks_.prefix().c_str());
    }
    void TearDown() override {
        TransSetMaskFolder("");
        surftest::SurfaceTest::TearDown();
    }
    support::TempDir masks_;
};

TEST_P(CatalogueProfiles, EveryEntryEndsOnTheNewPicture) {
    const test::CpuProfile& profile = test::CpuProfiles()[GetParam()];
    host::SetPhysicalMemory(256ull << 20);
    test::UseCpuProfile(profile);
    Start(host::PixelLayout::Bgrx32, 70, 40, false);
    TransBuildCatalogue();
    const TransitionRegistry* registry = TransRegistry();
    ASSERT_GT(registry->count, 180);
    Frame* from = MakeFrame(64, 34, 1);
    Frame* to = MakeFrame(64, 34, 2);
    for (std::int32_t index = 0; index < registry->count; ++index) {
        SCOPED_TRACE(std::string(TransEntryName(registry, index)) + " under " + profile.name);
        EngShowFrame(from, &context_, 1, 1);
        TransitionRun run;
        ASSERT_EQ(RunStartUntimed(&run, 0, from, to, &context_, 0, index, -1, 0), 0);
        EXPECT_EQ(registry->entries[index].failed, 0);
        for (int step = 0; step < 100000 && !RunIsDone(&run); ++step) RunStep(&run);
        ASSERT_EQ(RunIsDone(&run), 1);
        RunEnd(&run);
        EXPECT_EQ(run.finalNotShown, 0);
        EXPECT_EQ(Compare(Picture(to, 3, 3)), "");
    }
    TransRegistryFree(TransRegistry());
    host::SetPhysicalMemory(std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Profiles, CatalogueProfiles, ::testing::Range(std::size_t{0}, test::CpuProfiles().size()));

}  // namespace
