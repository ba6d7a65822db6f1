// Timed runs of the page rolls, opening slides, curtains and interleaved bars
// through the catalogue, with repaints from this thread while the animator's
// thread draws: every run ends with the new picture centred and black around
// it.
#include <gtest/gtest.h>

#include <string>

#include "host/kernel/time.h"
#include "surface_fixture.h"
#include "transitions/base/run.h"
#include "transitions/catalogue/catalogue.h"

namespace {

struct RunCase {
    host::PixelLayout layout;
    bool gdi;
    std::size_t profile;  // index into test::CpuProfiles()
};

class SurfaceRuns : public surftest::SurfaceTest {};

TEST_F(SurfaceRuns, EveryClassEndsOnTheNewPicture) {
    const RunCase cases[] = {
        {host::PixelLayout::Bgrx32, false, 2},
        {host::PixelLayout::Rgb565, false, 0},
        {host::PixelLayout::Bgr24, false, 3},
        {host::PixelLayout::Bgrx32, true, 1},
    };
    host::SetPhysicalMemory(256ull << 20);
    for (const RunCase& c : cases) {
        test::UseCpuProfile(test::CpuProfiles()[c.profile]);
        Start(c.layout, 71, 33, c.gdi);
        TransBuildCatalogue();
        for (const std::int32_t id : {136, 137, 138, 139, 192, 193, 194, 195, 196, 197, 198}) {
            const std::int32_t index = TransEntryIndexOfId(TransRegistry(), id);
            SCOPED_TRACE(std::string(TransEntryName(TransRegistry(), index)) + (c.gdi ? " gdi" : ""));
            Frame* from = MakeFrame(65, 30, 1);
            Frame* to = MakeFrame(65, 30, 2);
            EngShowFrame(from, &context_, 1, 1);
            TransitionRun run;
            ASSERT_EQ(RunStartTimed(&run, 0, from, to, &context_, 0, index, 300, 0), 0);
            EXPECT_EQ(TransRegistry()->entries[index].failed, 0);
            for (int i = 0; i < 100000 && !RunIsDone(&run); ++i) {
                if (i % 7 == 3) RunFinish(&run);
                Sleep(5);
            }
            ASSERT_EQ(RunIsDone(&run), 1);
            RunEnd(&run);
            EXPECT_EQ(Compare(Picture(to, 3, 1)), "");
        }
        TransRegistryFree(TransRegistry());
        Reset();
    }
    host::SetPhysicalMemory(std::nullopt);
}

}  // namespace
