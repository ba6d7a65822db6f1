// Output devices over the headless sound output on the virtual clock.
#include "audio/output/output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "audio/graph/complex_mixer.h"
#include "audio/output/direct_sound_device.h"
#include "host/audio/dsound.h"
#include "host/desktop/desktop.h"
#include "host/desktop/user.h"
#include "host/headless/headless.h"
#include "host/kernel/clock.h"
#include "host/kernel/mm_timer.h"
#include "host/kernel/modules.h"
#include "host/kernel/time.h"
#include "sound_fixture.h"

using namespace audiotest;

namespace {

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

class OutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::UseVirtualClock(0);
        host::ResetDesktop();
        host::headless::ClearCapturedAudio();
        WNDCLASSA wc;
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "splash";
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "splash", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
        handle = OutNewHandle();
    }
    void TearDown() override {
        OutFreeHandle(handle);
        EXPECT_EQ(OutDirectSoundReferences(), 0);
        EXPECT_EQ(host::DirectSoundObjectCount(), 0);
        host::ModuleResetSwitches();
        host::DirectSoundResetSwitches();
        host::ResetDesktop();
        host::UseRealClock();
    }
    HWND window = 0;
    OutputHandle* handle = nullptr;
    host::ManagedThread managed;
};

std::vector<std::int16_t> Captured16() {
    auto bytes = host::headless::CapturedAudio();
    std::vector<std::int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// The player's refill: the root is pumped and 2048 frames at a time go to the
// device while it has room; at the end of the root the end is marked.
struct Player {
    Player(Sound* r, OutputHandle* h) : root(r), handle(h) {}
    Sound* root;
    OutputHandle* handle;
    std::vector<std::int16_t> written;
    std::int64_t position = 0;
    std::mutex mutex;
    void Refill() {
        std::lock_guard lock(mutex);
        while (OutGetWritable(handle) >= 2048 * 4) {
            while (root->pump && !root->ended && root->producedEnd < position + 2048) root->pump(0, root);
            auto n = std::int32_t(std::min<std::int64_t>(root->producedEnd - position, 2048));
            if (n <= 0) {
                if (root->ended || !root->pump) OutMarkEnd(handle);
                return;
            }
            std::vector<std::int16_t> block(std::size_t(n) * 2);
            ExportRequest r{root, block.data(), n, position, 16};
            AudioExportPcm(&r);
            OutWrite(handle, block.data(), n * 4);
            written.insert(written.end(), block.begin(), block.end());
            position += n;
            AudioAccessSamples(root, -1, position, 0, 0, 2);
        }
    }
    static void Tick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) { reinterpret_cast<Player*>(user)->Refill(); }
};

std::int32_t OneItem(void* user, Sound** sound) {
    auto* length = static_cast<std::int64_t*>(user);
    *sound = MakeGenerated(2, 44100, *length, [](std::int32_t c, std::int64_t i) {
        return std::int32_t(((i * 37 + c * 1000) % 60000 - 30000) << 16);
    });
    return 1;
}

}  // namespace

TEST_F(OutputTest, RingSizesAndWritable) {
    ASSERT_TRUE(OutOpenDirectSound(handle, window, 2, 44100, 16));
    EXPECT_EQ(handle->device->GetBufferSize(), 176400);
    EXPECT_EQ(OutGetWritable(handle), 168208);
    std::vector<std::uint8_t> zeros(168208);
    OutWrite(handle, zeros.data(), 168208);
    EXPECT_EQ(OutGetWritable(handle), 0);
    OutPlay(handle);
    Sleep(1000 * 10000 / 176400 + 1);  // about 10,000 bytes of play
    std::uint32_t played = handle->device->GetPlayedBytes();
    EXPECT_EQ(OutGetWritable(handle), std::int32_t(played));
    EXPECT_GE(played, 10000u);
    EXPECT_FALSE(OutIsFinished(handle));
    OutMarkEnd(handle);
    OutWrite(handle, zeros.data(), 1000);
    OutMarkEnd(handle);  // the first mark stays
    // Read at least once per pass of the ring, the count goes on across wraps.
    Sleep(600);
    handle->device->GetPlayedBytes();
    Sleep(600);
    EXPECT_GT(handle->device->GetPlayedBytes(), 176400u);
    EXPECT_TRUE(OutIsFinished(handle));
    OutStop(handle);
    OutClose(handle);
    EXPECT_TRUE(OutIsFinished(handle));
    EXPECT_EQ(OutGetWritable(handle), 0);
}

TEST_F(OutputTest, GraphCaptureEqualsItsSamplesAcrossWrapsAndPauses) {
    std::int64_t lengths[2] = {3 * 44100 + 123, 44100};
    struct Supply {
        std::int64_t* lengths;
        int next = 0;
        static std::int32_t Next(void* user, MixItem* item) {
            auto* s = static_cast<Supply*>(user);
            if (s->next >= 2) return 0;
            item->start = s->next == 0 ? 0.0 : 1.0;
            item->factory = OneItem;
            item->factoryUser = &s->lengths[s->next++];
            item->level = 128;
            return 1;
        }
    } supply{lengths};
    ComplexMixerParams p;
    p.supplier = Supply::Next;
    p.supplierUser = &supply;
    p.padToLength = 1;
    p.length = 3.5;
    Player player(AudioNewComplexMixer(&p), handle);
    ASSERT_TRUE(OutOpenDirectSound(handle, window, 2, 44100, 16));
    player.Refill();
    OutPlay(handle);
    UINT timer = timeSetEvent(20, 1, Player::Tick, reinterpret_cast<DWORD_PTR>(&player), TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
    // The device takes no lock: the test thread goes to it under the
    // player's lock, as the refill does.
    auto withDevice = [&player](auto call) {
        std::lock_guard lock(player.mutex);
        return call();
    };
    Sleep(1300);
    std::uint32_t pausedAt = withDevice([&] {
        OutPause(handle);
        return handle->device->GetPlayedBytes();
    });
    Sleep(700);
    EXPECT_EQ(withDevice([&] { return handle->device->GetPlayedBytes(); }), pausedAt);
    withDevice([&] {
        OutPlay(handle);
        return 0;
    });
    for (int i = 0; i < 400 && !withDevice([&] { return OutIsFinished(handle); }); ++i) Sleep(20);
    timeKillEvent(timer);
    EXPECT_TRUE(OutIsFinished(handle));
    OutStop(handle);
    auto captured = Captured16();
    // 3.5 s padded: the longer item (3 s + 123 samples) then silence.
    EXPECT_EQ(player.written.size(), std::size_t(2 * 154350));
    ASSERT_GE(captured.size(), player.written.size());
    for (std::size_t i = 0; i < player.written.size(); ++i) ASSERT_EQ(captured[i], player.written[i]) << i;
    SndFree(player.root);
}

TEST_F(OutputTest, SharedObjectAndVolume) {
    OutputHandle* second = OutNewHandle();
    ASSERT_TRUE(OutOpenDirectSound(handle, window, 2, 44100, 16));
    ASSERT_TRUE(OutOpenDirectSound(second, window, 2, 22050, 16));
    EXPECT_EQ(host::DirectSoundObjectCount(), 1);
    EXPECT_EQ(OutDirectSoundReferences(), 2);
    OutSetVolume(handle, 65535, 0);
    std::int32_t left = -1, right = -1;
    OutGetVolume(handle, &left, &right);
    EXPECT_EQ(left, 65535);
    EXPECT_EQ(right, 65535);
    OutSetVolume(handle, 0, 0);
    OutGetVolume(handle, &left, &right);
    EXPECT_EQ(left, 0);
    OutFreeHandle(second);
    EXPECT_EQ(OutDirectSoundReferences(), 1);
}

TEST_F(OutputTest, WithoutDirectSoundNothingOpens) {
    host::ModuleSetLibraryPresent("DSOUND.DLL", false);
    EXPECT_FALSE(OutOpenDirectSound(handle, window, 2, 44100, 16));
    EXPECT_TRUE(OutIsFinished(handle));
    EXPECT_EQ(OutDirectSoundReferences(), 0);
    host::ModuleResetSwitches();
    host::DirectSoundRefusePriority(true);
    ASSERT_TRUE(OutOpenDirectSound(handle, window, 2, 44100, 16));  // at the normal level
    auto* device = static_cast<DirectSoundDevice*>(handle->device);
    EXPECT_NE(device->Buffer(), nullptr);
    std::int32_t flag = 1;
    EXPECT_EQ(OutGetDirectXVersion(&flag), 0x200);
    EXPECT_EQ(flag, 0);
}

TEST_F(OutputTest, WaveOutDeviceRing) {
    ASSERT_TRUE(OutOpenWaveOut(handle, window, 2, 44100, 16));
    EXPECT_EQ(handle->device->GetBufferSize(), 176400 * 8);
    std::vector<std::int16_t> samples(2 * 44100);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::int16_t(i * 7);
    OutWrite(handle, samples.data(), std::int32_t(samples.size() * 2));
    EXPECT_EQ(OutGetWritable(handle), 176400 * 7);
    EXPECT_TRUE(OutIsFinished(handle));  // not playing
    OutPlay(handle);
    Sleep(500);
    EXPECT_EQ(handle->device->GetPlayedBytes(), 88200u);
    EXPECT_FALSE(OutIsFinished(handle));
    OutPause(handle);
    Sleep(500);
    EXPECT_EQ(handle->device->GetPlayedBytes(), 88200u);
    OutPlay(handle);  // Play does not leave the paused state: Resume does
    Sleep(100);
    EXPECT_EQ(handle->device->GetPlayedBytes(), 88200u);
    handle->device->Resume();
    Sleep(600);
    EXPECT_TRUE(OutIsFinished(handle));
    auto captured = Captured16();
    ASSERT_GE(captured.size(), samples.size());
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), captured.begin()));
    OutSetVolume(handle, 0x1234, 0x5678);
    std::int32_t left = 0, right = 0;
    OutGetVolume(handle, &left, &right);
    EXPECT_EQ(left, 0x1234);
    EXPECT_EQ(right, 0x5678);
    OutStop(handle);
    OutClose(handle);
}
