#include "audio/graph/wave_tap.h"

#include <gtest/gtest.h>

#include "audio_fixture.h"
#include "host/kernel/clock.h"
#include "platform/file_stream.h"
#include "sound_fixture.h"
#include "support/support.h"

using namespace audiotest;

namespace {

std::int32_t FailingWrite(FileStream*, const void*, std::int32_t) { return -1; }

SampleFn Wave() {
    return [](std::int32_t c, std::int64_t i) { return std::int32_t(((i * 91 + c * 5000) % 50000 - 25000) << 16); };
}

}  // namespace

TEST(WaveTap, RecordsWhatTheSoundPlayedAndFillsInTheSizes) {
    host::VirtualClockScope clock;
    support::TempDir dir;
    const std::string path = (dir / "tap.wav").string();
    Sound* s = MakeGenerated(2, 22050, 30000, Wave());
    FileStream* file = FileOpenDisk(path.c_str(), FileWriteFlags, 0);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(AudioAttachWaveTap(s, file), 0);
    EXPECT_EQ(AudioAttachWaveTap(s, file), -1);  // one tap per sound
    auto samples = Drain(s);
    EXPECT_EQ(s->tap, nullptr);  // ended: the tap is gone and the file closed
    SndFree(s);
    auto bytes = support::ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 44u + 30000 * 4);
    std::uint32_t riff, data;
    std::memcpy(&riff, bytes.data() + 4, 4);
    std::memcpy(&data, bytes.data() + 40, 4);
    EXPECT_EQ(riff, 30000u * 4 + 36);
    EXPECT_EQ(data, 30000u * 4);
    // sox reads it back as the sound's samples.
    const std::string raw = (dir / "tap.raw").string();
    auto ran = support::RunTool({"sox", path, "-t", "raw", "-e", "signed-integer", "-b", "16", raw});
    ASSERT_EQ(ran.exitCode, 0) << ran.err;
    auto back = Samples16(support::ReadFileBytes(raw));
    ASSERT_EQ(back.size(), samples.size());
    for (std::size_t i = 0; i < back.size(); ++i) ASSERT_EQ(back[i], samples[i] >> 16) << i;
    auto info = support::RunTool({"soxi", "-r", path});
    EXPECT_EQ(info.out, "22050\n");
}

TEST(WaveTap, FreedBeforeItsEndStillFillsInTheSizes) {
    host::VirtualClockScope clock;
    support::TempDir dir;
    const std::string path = (dir / "part.wav").string();
    Sound* s = MakeGenerated(1, 44100, -1, Wave(), 1000);
    ASSERT_EQ(AudioAttachWaveTap(s, FileOpenDisk(path.c_str(), FileWriteFlags, 0)), 0);
    Drain(s, 5000);
    const std::int64_t produced = s->producedEnd;
    SndFree(s);
    auto bytes = support::ReadFileBytes(path);
    std::uint32_t data;
    std::memcpy(&data, bytes.data() + 40, 4);
    EXPECT_EQ(data, std::uint32_t(produced * 2));
    EXPECT_EQ(bytes.size(), 44 + std::size_t(data));
}

TEST(WaveTap, WriteFailureEndsTheTapAndTheSoundPlaysOn) {
    host::VirtualClockScope clock;
    Sound* s = MakeGenerated(2, 44100, 20000, Wave());
    FileStream* file = FileNewMemStream();
    ASSERT_EQ(AudioAttachWaveTap(s, file), 0);
    file->driver.streamWrite = FailingWrite;
    auto samples = Drain(s);
    EXPECT_EQ(s->tap, nullptr);
    ASSERT_EQ(samples.size(), 40000u);
    EXPECT_EQ(samples[39999], Wave()(1, 19999));
    SndFree(s);
    Sound* plain = MakeGenerated(1, 44100, 10, Wave());
    plain->type = 5;
    EXPECT_EQ(AudioAttachWaveTap(plain, nullptr), -1);
    SndFree(plain);
}
