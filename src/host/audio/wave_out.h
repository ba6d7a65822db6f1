// waveOut over the host's sound output: one output stream per open device,
// playing the headers written to it in order (with loops from a header marked
// WHDR_BEGINLOOP to one marked WHDR_ENDLOOP, dwLoops times), its position
// counted from the last open or reset. Only WAVE_MAPPER and devices without
// callbacks are offered.
#pragma once

#include "host/audio/dsound.h"
#include "host/base.h"

using HWAVEOUT = HANDLE;
using MMRESULT = UINT;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;

inline constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;
inline constexpr DWORD CALLBACK_NULL = 0;

inline constexpr DWORD WHDR_DONE = 1;
inline constexpr DWORD WHDR_PREPARED = 2;
inline constexpr DWORD WHDR_BEGINLOOP = 4;
inline constexpr DWORD WHDR_ENDLOOP = 8;
inline constexpr DWORD WHDR_INQUEUE = 16;

inline constexpr UINT TIME_MS = 1;
inline constexpr UINT TIME_SAMPLES = 2;
inline constexpr UINT TIME_BYTES = 4;

struct WAVEHDR {
    char* lpData = nullptr;
    DWORD dwBufferLength = 0;
    DWORD dwBytesRecorded = 0;
    DWORD_PTR dwUser = 0;
    DWORD dwFlags = 0;
    DWORD dwLoops = 0;
    WAVEHDR* lpNext = nullptr;
    DWORD_PTR reserved = 0;
};

struct MMTIME {
    UINT wType = TIME_SAMPLES;
    union {
        DWORD ms;
        DWORD sample;
        DWORD cb;
    } u{};
};

MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);
// WAVERR_STILLPLAYING while headers are queued.
MMRESULT waveOutClose(HWAVEOUT device);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutPause(HWAVEOUT device);
MMRESULT waveOutRestart(HWAVEOUT device);
// Stops, marks every queued header done and sets the position to 0.
MMRESULT waveOutReset(HWAVEOUT device);
// TIME_SAMPLES or TIME_BYTES; other types are answered in bytes.
MMRESULT waveOutGetPosition(HWAVEOUT device, MMTIME* time, UINT size);
// Low word left, high word right, 0xFFFF full.
MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);
MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume);

namespace host {
int WaveOutOpenCount();
}  // namespace host
