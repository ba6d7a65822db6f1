// Whole timed runs of every command class through the catalogue, on a window
// that lies on one monitor (command classes refuse windows across two), on
// every depth, covered and uncovered, on DirectDraw and GDI, with repaints
// from this thread while the animator's thread draws: each run begins without
// falling back and ends with the new picture exactly on screen.
#include <iterator>
#include <tuple>
#include <vector>

#include "host/kernel/time.h"
#include "transitions/base/run.h"
#include "transitions/catalogue/catalogue.h"
#include "transitions/cmd_fixture.h"

namespace {

struct RunCase {
    host::PixelLayout layout;
    bool cover, gdi;
    transtest::Cpu cpu;
};

const RunCase kRunCases[] = {
    {host::PixelLayout::Bgrx32, false, false, transtest::Cpu::IntelSse},
    {host::PixelLayout::Bgr24, true, false, transtest::Cpu::NoMmx},
    {host::PixelLayout::Rgb24, false, false, transtest::Cpu::Amd3dNow},
    {host::PixelLayout::Rgb555, false, false, transtest::Cpu::NoMmx},
    {host::PixelLayout::Rgb565, true, false, transtest::Cpu::IntelSse},
    {host::PixelLayout::Xbgr32, true, false, transtest::Cpu::NoMmx},
    {host::PixelLayout::Bgrx32, false, true, transtest::Cpu::IntelSse},
    {host::PixelLayout::Rgb565, true, true, transtest::Cpu::NoMmx},
};

// The pushes, the slides, the double slides, the corner slides and the closing slides.
const std::int32_t kCommandIds[] = {177, 178, 179, 180, 307, 308, 309, 310, 181, 182, 183, 184,
                                    303, 304, 305, 306, 185, 186, 187, 188, 189, 190, 191};

// Every class on three of the cases, every case with a third of the classes.
std::vector<std::tuple<RunCase, std::int32_t>> RunPairs() {
    std::vector<std::tuple<RunCase, std::int32_t>> pairs;
    const std::size_t cases = std::size(kRunCases), ids = std::size(kCommandIds);
    for (std::size_t j = 0; j < ids; ++j)
        for (std::size_t i = 0; i < cases; ++i)
            if ((i + j) % 3 == 0) pairs.emplace_back(kRunCases[i], kCommandIds[j]);
    return pairs;
}

class CommandRuns : public cmdtest::CmdDisplayTest,
                    public ::testing::WithParamInterface<std::tuple<RunCase, std::int32_t>> {
protected:
    void SetUp() override {
        transtest::BuildFullCatalogue();
    }
    void TearDown() override {
        transtest::FreeCatalogue();
        CmdDisplayTest::TearDown();
    }
};

TEST_P(CommandRuns, EndWithTheNewPictureExactlyOnScreen) {
    const auto [c, id] = GetParam();
    transtest::UseCpu(c.cpu);
    Open(cmdtest::Layout{"", c.layout, c.gdi});
    if (c.cover) Cover(RECT{50, 30, 80, 50});
    Frame* from = MakeFrame(40, 30, 1);
    Frame* to = MakeFrame(40, 30, 2);
    TransitionRun run;
    const std::int32_t index = TransEntryIndexOfId(TransRegistry(), id);
    ASSERT_EQ(RunStartTimed(&run, 0, from, to, &context_, 0, index, 300, 0), 0);
    EXPECT_EQ(TransRegistry()->entries[index].failed, 0);
    EXPECT_EQ(run.transition->cls, TransRegistry()->entries[index].cls);
    for (int i = 0; i < 100000 && !RunIsDone(&run); ++i) {
        if (i % 7 == 3) RunFinish(&run);
        Sleep(5);
    }
    ASSERT_EQ(RunIsDone(&run), 1);
    RunEnd(&run);
    const std::int32_t ox = (Width() - 40) >> 1, oy = (Height() - 30) >> 1;
    EXPECT_EQ(CheckWindow(Model([&](std::int32_t x, std::int32_t y) { return At(to, x, y, ox, oy); })), "");
}

INSTANTIATE_TEST_SUITE_P(Runs, CommandRuns, ::testing::ValuesIn(RunPairs()));

}  // namespace
