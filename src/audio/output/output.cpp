#include "audio/output/output.h"

#include "audio/decode/audio_error.h"
#include "audio/output/direct_sound_device.h"
#include "audio/output/wave_out_device.h"
#include "host/kernel/modules.h"

void VolumeControl::Set(std::int32_t, std::int32_t) {}
void VolumeControl::Get(std::int32_t*, std::int32_t*) {}

OutputHandle* OutNewHandle() { return AudioNew<OutputHandle>(); }

namespace {

bool OpenInto(OutputHandle* handle, OutputDevice* device, std::int32_t channels, std::int32_t rate,
              std::int32_t bits) {
    delete handle->device;
    handle->device = device;
    return device && device->Open(channels, rate, bits, true);
}

}  // namespace

bool OutOpenDirectSound(OutputHandle* handle, HWND window, std::int32_t channels, std::int32_t rate,
                        std::int32_t bits) {
    return OpenInto(handle, AudioNew<DirectSoundDevice>(window), channels, rate, bits);
}

bool OutOpenWaveOut(OutputHandle* handle, HWND, std::int32_t channels, std::int32_t rate, std::int32_t bits) {
    return OpenInto(handle, AudioNew<WaveOutDevice>(), channels, rate, bits);
}

void OutPlay(OutputHandle* h) {
    if (h->device) h->device->Play();
}
void OutPause(OutputHandle* h) {
    if (h->device) h->device->Pause();
}
void OutStop(OutputHandle* h) {
    if (h->device) h->device->Stop();
}
std::int32_t OutGetWritable(OutputHandle* h) { return h->device ? h->device->GetWritableBytes() : 0; }
void OutWrite(OutputHandle* h, const void* buffer, std::int32_t bytes) {
    if (h->device) h->device->Write(buffer, bytes);
}
bool OutIsFinished(OutputHandle* h) { return !h->device || h->device->IsFinished(); }
void OutMarkEnd(OutputHandle* h) {
    if (h->device) h->device->MarkEnd();
}
void OutClose(OutputHandle* h) {
    if (h->device) h->device->Close();
}

void OutFreeHandle(OutputHandle* h) {
    if (!h) return;
    delete h->device;
    delete h;
}

void OutGetVolume(OutputHandle* h, std::int32_t* left, std::int32_t* right) {
    *left = *right = 0;
    VolumeControl* v = h->device ? h->device->GetVolumeControl() : nullptr;
    if (v) v->Get(left, right);
}

void OutSetVolume(OutputHandle* h, std::int32_t left, std::int32_t right) {
    VolumeControl* v = h->device ? h->device->GetVolumeControl() : nullptr;
    if (v) v->Set(left, right);
}

// The host offers DirectDraw but no "DINPUT.DLL" (nor DirectMusic or
// Direct3D), so the probe ends at its DirectInput step: 0 without DirectDraw
// or its entry point, else 0x200.
std::int32_t OutGetDirectXVersion(std::int32_t* flag) {
    *flag = 0;
    HMODULE ddraw = LoadLibraryA("DDRAW.DLL");
    if (!ddraw) return 0;
    bool create = GetProcAddress(ddraw, "DirectDrawCreate") != nullptr;
    FreeLibrary(ddraw);
    return create ? 0x200 : 0;
}
