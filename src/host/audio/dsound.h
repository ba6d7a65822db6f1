// DirectSound over the host's sound output: the DirectSound object, loaded by
// name ("DSOUND.DLL", "DirectSoundCreate"; tests switch it off with
// ModuleSetLibraryPresent), its cooperative level, the primary buffer's
// format, and looping secondary buffers written as rings through two-region
// locks, with play and write cursors, volume, pan, frequency, status and lost
// buffers. The speaker configuration is kept by the object: the machine's is
// never changed.
#pragma once

#include "host/base.h"

inline constexpr HRESULT DS_OK = 0;
inline constexpr HRESULT DSERR_INVALIDPARAM = HRESULT(0x80070057u);
inline constexpr HRESULT DSERR_GENERIC = HRESULT(0x80004005u);
inline constexpr HRESULT DSERR_OUTOFMEMORY = HRESULT(0x8007000Eu);
inline constexpr HRESULT DSERR_NODRIVER = HRESULT(0x88780078u);
inline constexpr HRESULT DSERR_BUFFERLOST = HRESULT(0x88780096u);
inline constexpr HRESULT DSERR_PRIOLEVELNEEDED = HRESULT(0x88780046u);
inline constexpr HRESULT DSERR_UNSUPPORTED = HRESULT(0x80004001u);

inline constexpr DWORD DSSCL_NORMAL = 1;
inline constexpr DWORD DSSCL_PRIORITY = 2;

inline constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
inline constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x00000020;
inline constexpr DWORD DSBCAPS_CTRLPAN = 0x00000040;
inline constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080;
inline constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x00000100;
inline constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x00008000;
inline constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;

inline constexpr DWORD DSBPLAY_LOOPING = 1;
inline constexpr DWORD DSBSTATUS_PLAYING = 1;
inline constexpr DWORD DSBSTATUS_BUFFERLOST = 2;
inline constexpr DWORD DSBSTATUS_LOOPING = 4;
inline constexpr DWORD DSBLOCK_FROMWRITECURSOR = 1;
inline constexpr DWORD DSBLOCK_ENTIREBUFFER = 2;

inline constexpr LONG DSBVOLUME_MIN = -10000;
inline constexpr LONG DSBVOLUME_MAX = 0;
inline constexpr LONG DSBPAN_LEFT = -10000;
inline constexpr LONG DSBPAN_RIGHT = 10000;

inline constexpr DWORD DSSPEAKER_STEREO = 4;
inline constexpr DWORD DSSPEAKER_QUAD = 3;

inline constexpr WORD WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
    WORD wFormatTag = WAVE_FORMAT_PCM;
    WORD nChannels = 2;
    DWORD nSamplesPerSec = 44100;
    DWORD nAvgBytesPerSec = 176400;
    WORD nBlockAlign = 4;
    WORD wBitsPerSample = 16;
    WORD cbSize = 0;
};

// dwSize is 20 (the description of DirectX before 7) or 36.
struct DSBUFFERDESC {
    DWORD dwSize = 36;
    DWORD dwFlags = 0;
    DWORD dwBufferBytes = 0;
    DWORD dwReserved = 0;
    WAVEFORMATEX* lpwfxFormat = nullptr;
};

class IDirectSoundBuffer {
public:
    virtual ULONG Release() = 0;
    // Play cursor and write cursor (the write cursor is the play cursor plus
    // the device's lead).
    virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
    // Up to two regions of the ring from `offset` on (the second when the
    // range wraps); DSERR_BUFFERLOST while the buffer is lost.
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** ptr1, DWORD* bytes1, void** ptr2, DWORD* bytes2,
                         DWORD flags) = 0;
    virtual HRESULT Unlock(void* ptr1, DWORD bytes1, void* ptr2, DWORD bytes2) = 0;
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    // Stops; the position stays.
    virtual HRESULT Stop() = 0;
    virtual HRESULT SetCurrentPosition(DWORD play) = 0;
    virtual HRESULT SetVolume(LONG volume) = 0;  // hundredths of a decibel, -10000..0
    virtual HRESULT GetVolume(LONG* volume) = 0;
    virtual HRESULT SetPan(LONG pan) = 0;  // -10000..10000
    virtual HRESULT GetPan(LONG* pan) = 0;
    virtual HRESULT SetFrequency(DWORD frequency) = 0;  // 0: the format's rate
    virtual HRESULT GetFrequency(DWORD* frequency) = 0;
    virtual HRESULT GetStatus(DWORD* status) = 0;
    // Primary buffer only (DSERR_PRIOLEVELNEEDED below the priority level).
    virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
    virtual HRESULT GetFormat(WAVEFORMATEX* format) = 0;
    virtual HRESULT Restore() = 0;

protected:
    virtual ~IDirectSoundBuffer() = default;
};

class IDirectSound {
public:
    virtual ULONG Release() = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, void* outer) = 0;
    virtual HRESULT GetSpeakerConfig(DWORD* config) = 0;
    virtual HRESULT SetSpeakerConfig(DWORD config) = 0;

protected:
    virtual ~IDirectSound() = default;
};

// The default device (guid null); DSERR_NODRIVER when the audio back end has
// none.
HRESULT DirectSoundCreate(const void* guid, IDirectSound** directSound, void* outer);

namespace host {

// Registers "DSOUND.DLL" with its entry point (done by StartHost).
void DirectSoundRegister();

// Test switches: refuse the priority level; lose every secondary buffer
// (until Restore); make buffer creation fail.
void DirectSoundRefusePriority(bool refuse);
void DirectSoundLoseBuffers();
void DirectSoundFailCreateBuffer(bool fail);
void DirectSoundResetSwitches();
// Live DirectSound objects and buffers, for leak checks.
int DirectSoundObjectCount();
int DirectSoundBufferCount();

}  // namespace host
