#include "host/audio/wave_out.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/headless/headless.h"
#include "host/kernel/clock.h"
#include "host/kernel/time.h"

TEST(WaveOut, LoopedHeaderPlaysAsARingWithTheClock) {
    host::VirtualClockScope clock(0);
    host::headless::ClearCapturedAudio();
    WAVEFORMATEX f;
    f.nChannels = 1;
    f.nSamplesPerSec = 8000;
    f.nBlockAlign = 2;
    f.nAvgBytesPerSec = 16000;
    HWAVEOUT w = 0;
    ASSERT_EQ(waveOutOpen(&w, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    std::vector<char> data(1600);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = char(i);
    WAVEHDR h;
    h.lpData = data.data();
    h.dwBufferLength = 1600;
    h.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    h.dwLoops = 3;
    EXPECT_EQ(waveOutWrite(w, &h, sizeof h), WAVERR_UNPREPARED);
    ASSERT_EQ(waveOutPrepareHeader(w, &h, sizeof h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(w, &h, sizeof h), MMSYSERR_NOERROR);
    Sleep(150);  // 2400 bytes: one and a half passes
    MMTIME t;
    t.wType = TIME_SAMPLES;
    waveOutGetPosition(w, &t, sizeof t);
    EXPECT_EQ(t.u.sample, 1200u);
    waveOutPause(w);
    Sleep(500);
    waveOutGetPosition(w, &t, sizeof t);
    EXPECT_EQ(t.u.sample, 1200u);
    EXPECT_EQ(waveOutClose(w), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(w, &h, sizeof h), WAVERR_STILLPLAYING);
    waveOutRestart(w);
    Sleep(1000);  // the three loops end at 4800 bytes
    waveOutGetPosition(w, &t, sizeof t);  // headless, the position moves at each call
    EXPECT_EQ(t.u.sample, 2400u);
    EXPECT_TRUE(h.dwFlags & WHDR_DONE);
    auto captured = host::headless::CapturedAudio();
    ASSERT_EQ(captured.size(), 4800u);
    for (std::size_t i = 0; i < captured.size(); ++i) ASSERT_EQ(char(captured[i]), data[i % 1600]) << i;
    waveOutSetVolume(w, 0x8000FFFFu);
    DWORD v = 0;
    waveOutGetVolume(w, &v);
    EXPECT_EQ(v, 0x8000FFFFu);
    waveOutReset(w);
    waveOutGetPosition(w, &t, sizeof t);
    EXPECT_EQ(t.u.sample, 0u);
    EXPECT_EQ(waveOutUnprepareHeader(w, &h, sizeof h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(w), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(w), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(host::WaveOutOpenCount(), 0);
    f.wBitsPerSample = 12;
    EXPECT_EQ(waveOutOpen(&w, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
}
