// Loading the show set: show 0's settings, the show count, the menu page
// count, and the sound members copied out of the package.
#include <climits>
#include <cstring>

#include "pack_fixture.h"
#include "player/launch_state.h"
#include "transitions/span/span_base.h"
#include "transitions/span/span_masks.h"
#include "player_fixture.h"

namespace {

using packfixture::Member;
using packfixture::PatternBytes;

class ShowSetTest : public PlayerTest {
protected:
    void TearDown() override {
        Launch = LaunchState();
        TransSetMaskFolder("");
        LeadBandFlag = 0;
        PlayerTest::TearDown();
    }
    // The package: three sound members and a picture.
    void WritePackage() {
        packfixture::WritePack(dir / "show.dat", dir / "ix",
                               {Member{"Song.mp3", PatternBytes(300000, 1)}, Member{"pic.jpg", PatternBytes(10, 2)},
                                Member{"beep.wav", PatternBytes(99, 3)}, Member{"unused.wav", PatternBytes(5, 4)}});
        PackLoadIndex();
    }
};


TEST_F(ShowSetTest, CopiesShowZeroSettingsAndMarksAndExtractsUsedSounds) {
    WritePackage();
    showbuilder::Show show0 = PlainShow(1);
    show0.lastShowNumber = 1;
    show0.windowWidth = 1024, show0.windowHeight = 768, show0.maximize = 1, show0.soundInSaver = 1;
    show0.leadBand = 1;
    show0.maskFolder = "masks\\";
    show0.cues.emplace_back().fileName = "song.mp3";
    show0.cues.emplace_back();  // no sound
    Save(0, show0);
    showbuilder::Show show1 = PlainShow(2);
    show1.slides[0].sound.fileName = "SONG.MP3";
    show1.slides[1].sound.fileName = "beep.wav";
    Save(1, show1);
    showbuilder::Show intro = PlainShow(1);
    intro.title = "intro";
    intro.slides[0].sound.fileName = "absent.wav";  // on disk, not in the package
    Save(-1, intro);

    ASSERT_EQ(ShowLoadSet(), 0);
    EXPECT_EQ(ShowCount, 2);
    EXPECT_EQ(MainWindowWidth, 1024);
    EXPECT_EQ(MainWindowHeight, 768);
    EXPECT_EQ(MaximizeMain, 1);
    EXPECT_EQ(SoundInSaver, 1);
    EXPECT_STREQ(MaskFolder, "masks\\");
    // Handed to the transition engine.
    EXPECT_EQ(LeadBandFlag, 1);
    EXPECT_STREQ(TransMaskFolder(), "masks\\");
    EXPECT_EQ(MenuPages, 0);  // no menu definition
    EXPECT_EQ(CurrentShowNumber, -1);
    ASSERT_NE(CurrentShow, nullptr);
    EXPECT_STREQ(CurrentShow->title, "intro");
    EXPECT_EQ(PlayerState, 2);
    EXPECT_EQ(SetLoaded, 1);
    EXPECT_EQ(SlideIndex, 0);

    // One copy per used member, numbered in index order.
    const std::uint8_t marked[] = {PackExtracted, 0, PackExtracted, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(PackIndex.entries[std::size_t(i)].flags, marked[i]) << i;
    EXPECT_EQ(support::ReadFileBytes(dir / "deleteme.0"), PatternBytes(300000, 1));
    EXPECT_EQ(support::ReadFileBytes(dir / "deleteme.1"), PatternBytes(99, 3));
    EXPECT_FALSE(std::filesystem::exists(dir / "deleteme.2"));
}

TEST_F(ShowSetTest, WithoutShowZeroOnlyTheIntroIsRead) {
    WritePackage();
    showbuilder::Show intro = PlainShow(1);
    intro.slides[0].sound.fileName = "beep.wav";
    Save(-1, intro);
    ASSERT_EQ(ShowLoadSet(), 0);
    EXPECT_EQ(ShowCount, 0);
    ASSERT_NE(CurrentShow, nullptr);
    EXPECT_EQ(PackIndex.entries[2].flags, PackExtracted);

    // No intro either: no current show.
    std::filesystem::remove(dir / "intro");
    ASSERT_EQ(ShowLoadSet(), 0);
    EXPECT_EQ(CurrentShow, nullptr);
}

TEST_F(ShowSetTest, ConfigureModeReadsOnlyShowZero) {
    WritePackage();
    showbuilder::Show show0 = PlainShow(1);
    show0.cues.emplace_back().fileName = "beep.wav";
    show0.windowWidth = 321;
    Save(0, show0);
    Launch.configureMode = 1;
    MainWindowWidth = 0;
    EXPECT_EQ(ShowLoadSet(), -1);
    EXPECT_EQ(MainWindowWidth, 0);
    EXPECT_EQ(PackIndex.entries[2].flags, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "deleteme.0"));
}

TEST_F(ShowSetTest, ShowCountIsClampedAndNeverOverflows) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {0, 1}, {4, 5}, {-1, 0}, {-7, 0}, {INT_MIN, 0}, {ShowMaxShows - 1, ShowMaxShows}, {INT_MAX, ShowMaxShows}};
    for (auto [last, count] : cases) {
        showbuilder::Show show0 = PlainShow(0);
        show0.lastShowNumber = last;
        Save(0, show0);
        ASSERT_EQ(ShowLoadSet(), 0);
        EXPECT_EQ(ShowCount, count) << last;
    }
}

TEST(ShowMenuPagesTest, RoundsUpAndRefusesEmptyPages) {
    const std::array<std::int32_t, 3> cases[] = {{5, 4, 2}, {8, 4, 2}, {9, 4, 3}, {0, 4, 0}, {1, 1, 1},
                                                 {3, 0, 0}, {3, -2, 0}, {ShowMaxShows, INT_MAX, 1}};
    for (auto [shows, perPage, pages] : cases) EXPECT_EQ(ShowMenuPages(shows, perPage), pages) << shows << "/" << perPage;
}

TEST_F(ShowSetTest, MarkMediaIgnoresCaseOfLettersOnly) {
    WritePackage();
    ShowMarkMedia("BEEP.WAV");
    ShowMarkMedia("beep.wav2");
    ShowMarkMedia("nothing");
    EXPECT_EQ(PackIndex.entries[2].flags, PackExtracted);
    EXPECT_EQ(PackIndex.entries[0].flags | PackIndex.entries[1].flags | PackIndex.entries[3].flags, 0);
}

}  // namespace
