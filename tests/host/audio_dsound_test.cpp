#include "host/audio/dsound.h"

#include <gtest/gtest.h>

#include "desktop_fixture.h"
#include "host/headless/headless.h"
#include "host/kernel/modules.h"
#include "host/kernel/time.h"

namespace {

class DirectSoundTest : public desktop_test::DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        host::headless::ClearCapturedAudio();
        host::DirectSoundResetSwitches();
        window = TopLevel(RECT{0, 0, 100, 100});
        ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    }
    void TearDown() override {
        if (ds) ds->Release();
        EXPECT_EQ(host::DirectSoundObjectCount(), 0);
        EXPECT_EQ(host::DirectSoundBufferCount(), 0);
        host::DirectSoundResetSwitches();
        DesktopTest::TearDown();
    }
    IDirectSoundBuffer* Secondary(DWORD bytes, WORD channels = 2, DWORD rate = 44100) {
        WAVEFORMATEX f;
        f.nChannels = channels;
        f.nSamplesPerSec = rate;
        f.nBlockAlign = WORD(channels * 2);
        f.nAvgBytesPerSec = rate * f.nBlockAlign;
        DSBUFFERDESC d;
        d.dwBufferBytes = bytes;
        d.lpwfxFormat = &f;
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
        return b;
    }
    HWND window = 0;
    IDirectSound* ds = nullptr;
};

}  // namespace

TEST_F(DirectSoundTest, LoadedByNameAndSwitchedOff) {
    HMODULE lib = LoadLibraryA("DSOUND.DLL");
    ASSERT_NE(lib, 0u);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(lib, "DirectSoundCreate")), reinterpret_cast<void*>(&DirectSoundCreate));
    FreeLibrary(lib);
    host::ModuleSetLibraryPresent("DSOUND.DLL", false);
    EXPECT_EQ(LoadLibraryA("DSOUND.DLL"), 0u);
    host::ModuleResetSwitches();
}

TEST_F(DirectSoundTest, CooperativeLevelAndPrimaryFormat) {
    IDirectSoundBuffer* primary = nullptr;
    DSBUFFERDESC d;
    d.dwFlags = DSBCAPS_PRIMARYBUFFER;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &primary, nullptr), DSERR_PRIOLEVELNEEDED);
    EXPECT_EQ(ds->SetCooperativeLevel(0, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
    host::DirectSoundRefusePriority(true);
    EXPECT_NE(ds->SetCooperativeLevel(window, DSSCL_PRIORITY), DS_OK);
    EXPECT_EQ(ds->SetCooperativeLevel(window, DSSCL_NORMAL), DS_OK);
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &primary, nullptr), DS_OK);
    WAVEFORMATEX f;
    EXPECT_EQ(primary->SetFormat(&f), DSERR_PRIOLEVELNEEDED);
    host::DirectSoundRefusePriority(false);
    EXPECT_EQ(ds->SetCooperativeLevel(window, DSSCL_PRIORITY), DS_OK);
    EXPECT_EQ(primary->SetFormat(&f), DS_OK);
    f.nSamplesPerSec = 22050;
    EXPECT_EQ(primary->SetFormat(&f), DSERR_INVALIDPARAM);  // average bytes per second no longer agree
    primary->Release();
    // The configuration is the object's: the machine's is never touched.
    DWORD speakers = 0;
    ds->GetSpeakerConfig(&speakers);
    EXPECT_EQ(speakers, DSSPEAKER_STEREO);
    EXPECT_EQ(ds->SetSpeakerConfig(DSSPEAKER_QUAD), DS_OK);
    ds->GetSpeakerConfig(&speakers);
    EXPECT_EQ(speakers, DSSPEAKER_QUAD);
}

TEST_F(DirectSoundTest, RingPlaysWithTheClockAndCapturesWhatPassed) {
    ASSERT_EQ(ds->SetCooperativeLevel(window, DSSCL_NORMAL), DS_OK);
    const DWORD size = 44100 * 4;
    IDirectSoundBuffer* b = Secondary(size);
    ASSERT_NE(b, nullptr);
    // Lock a range that wraps: two regions.
    void *p1, *p2;
    DWORD n1, n2;
    ASSERT_EQ(b->Lock(size - 8, 16, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 8u);
    EXPECT_EQ(n2, 8u);
    b->Unlock(p1, n1, p2, n2);
    ASSERT_EQ(b->Lock(0, size, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(p2, nullptr);
    for (DWORD i = 0; i < size; ++i) static_cast<BYTE*>(p1)[i] = BYTE(i * 13);
    b->Unlock(p1, n1, p2, n2);
    EXPECT_EQ(b->Lock(size, 4, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    DWORD play = 1, write = 1;
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 0u);
    Sleep(100);
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 0u);  // not playing: the cursor stands
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    DWORD status = 0;
    b->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    Sleep(250);
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 11025u * 4);
    EXPECT_EQ(write, play + 441 * 4);
    Sleep(900);  // across the end of the ring
    b->Stop();
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, (1150u * 441 / 10 * 4) % size);
    auto captured = host::headless::CapturedAudio();
    ASSERT_EQ(captured.size(), 1150u * 441 / 10 * 4);
    for (std::size_t i = 0; i < captured.size(); ++i) {
        ASSERT_EQ(captured[i], BYTE((i % size) * 13)) << i;
    }
    b->SetFrequency(22050);
    b->Play(0, 0, DSBPLAY_LOOPING);
    Sleep(100);
    b->GetCurrentPosition(&play, nullptr);  // headless, the cursor moves at each call
    EXPECT_EQ(host::headless::CapturedAudio().size(), captured.size() + 2205 * 4);
    b->Release();
}

TEST_F(DirectSoundTest, LostBuffersRefuseLocksUntilRestored) {
    ASSERT_EQ(ds->SetCooperativeLevel(window, DSSCL_NORMAL), DS_OK);
    IDirectSoundBuffer* b = Secondary(4096);
    b->Play(0, 0, DSBPLAY_LOOPING);
    host::DirectSoundLoseBuffers();
    DWORD status = 0;
    b->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_BUFFERLOST);
    void *p1, *p2;
    DWORD n1, n2;
    EXPECT_EQ(b->Lock(0, 16, &p1, &n1, &p2, &n2, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DSERR_BUFFERLOST);
    EXPECT_EQ(b->Restore(), DS_OK);
    EXPECT_EQ(b->Lock(0, 16, &p1, &n1, &p2, &n2, 0), DS_OK);
    b->Release();
}

TEST_F(DirectSoundTest, VolumePanAndRefusals) {
    ASSERT_EQ(ds->SetCooperativeLevel(window, DSSCL_NORMAL), DS_OK);
    IDirectSoundBuffer* b = Secondary(4096);
    EXPECT_EQ(b->SetVolume(-5000), DS_OK);
    LONG v = 0;
    b->GetVolume(&v);
    EXPECT_EQ(v, -5000);
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetPan(10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetPan(-300), DS_OK);
    b->GetPan(&v);
    EXPECT_EQ(v, -300);
    b->Release();
    IDirectSoundBuffer* none = nullptr;
    WAVEFORMATEX f;
    f.wBitsPerSample = 24;
    DSBUFFERDESC d;
    d.dwBufferBytes = 4096;
    d.lpwfxFormat = &f;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &none, nullptr), DSERR_INVALIDPARAM);
    f = WAVEFORMATEX{};
    d.dwBufferBytes = 4097;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &none, nullptr), DSERR_INVALIDPARAM);
    d.dwBufferBytes = 4096;
    host::DirectSoundFailCreateBuffer(true);
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &none, nullptr), DSERR_OUTOFMEMORY);
    EXPECT_EQ(none, nullptr);
}
