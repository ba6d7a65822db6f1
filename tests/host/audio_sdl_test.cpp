// The SDL sound output through SDL's "disk" audio driver, which writes what
// the callback hands it to a file.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "host/audio/audio_stream.h"
#include "host/sdl/sdl.h"
#include "support/child_entry.h"
#include "support/support.h"

namespace {

class RampStream : public host::AudioStream {
public:
    DWORD Pull(BYTE* out, DWORD bytes) override {
        for (DWORD i = 0; i < bytes; ++i) out[i] = BYTE(next++ * 7);
        return bytes;
    }
    bool Playing() const override { return true; }
    DWORD Frequency() const override { return format.rate; }
    DWORD next = 0;
};

}  // namespace

TEST(SdlAudio, CallbackFeedsTheDeviceFromTheStream) {
    support::TempDir dir;
    const std::string file = (dir / "out.raw").string();
    SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
    SDL_setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    SDL_setenv("SDL_DISKAUDIODELAY", "0", 1);
    const host::AudioBackEnd& audio = host::sdl::AudioOps();
    ASSERT_TRUE(audio.available()) << SDL_GetError();
    RampStream stream;
    ASSERT_TRUE(audio.open(&stream)) << SDL_GetError();
    // The driver writes as fast as it is fed; wait (bounded) for some blocks.
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard lock(stream.mutex);
            if (stream.next >= 65536) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    audio.close(&stream);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // The driver writes whole device buffers; while the device is still
    // paused after opening, and as it closes, it writes silence.
    auto bytes = support::ReadFileBytes(file);
    const std::size_t block = 4096;
    std::size_t start = 0;
    while (start + block <= bytes.size() &&
           std::all_of(bytes.begin() + std::ptrdiff_t(start), bytes.begin() + std::ptrdiff_t(start + block),
                       [](BYTE b) { return b == 0; })) {
        start += block;
    }
    ASSERT_GE(stream.next, 4096u);
    ASSERT_GE(bytes.size(), start + stream.next);
    for (std::size_t i = 0; i < stream.next; ++i) ASSERT_EQ(bytes[start + i], BYTE(i * 7)) << i;
    for (std::size_t i = start + stream.next; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
}

namespace {

// Opens two streams where ALSA has no device (its configuration is empty).
int NoDeviceMain() {
    const host::AudioBackEnd& audio = host::sdl::AudioOps();
    RampStream first, second;
    const bool opened = audio.open(&first) || audio.open(&second);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return opened ? 1 : 0;
}

const support::ChildEntry kNoDevice("sdl-audio-no-device", &NoDeviceMain);

}  // namespace

// Without a sound device the program says so once, in one plain line; what
// the sound library says of its failures reaches the standard error stream
// only when KALIDOR_SOUND_MESSAGES=1 asks for it.
TEST(SdlAudio, NoDeviceIsSaidOnceAndTheLibrarysLinesOnlyWhenAsked) {
    support::TempDir dir;
    support::WriteFileText(dir / "asound.conf", "");
    for (const bool asked : {false, true}) {
        std::vector<std::string> argv = support::ChildCommand("sdl-audio-no-device");
        argv.insert(argv.begin() + 1, {"SDL_AUDIODRIVER=alsa", "ALSA_CONFIG_PATH=" + (dir / "asound.conf").string(),
                                       std::string("KALIDOR_SOUND_MESSAGES=") + (asked ? "1" : "0")});
        const support::ToolRun run = support::RunTool(argv);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::string line = "kalidor: no sound device; playing without sound\n";
        const std::size_t at = run.err.find(line);
        ASSERT_NE(at, std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(line, at + 1), std::string::npos) << run.err;
        if (asked)
            EXPECT_NE(run.err.find("ALSA lib"), std::string::npos) << run.err;
        else
            EXPECT_EQ(run.err, line);
    }
}
