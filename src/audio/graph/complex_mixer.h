// ComplexMixer (kind 0x9504): the root of a soundtrack. It pulls timed items
// from a supplier a little ahead of its position (or plays a fixed list),
// adapts each due item's channels and rate, and mixes the active sounds
// through an inner Mixer that it rebuilds whenever the set changes; between
// items it plays an inner Silence. A mutex covers each pump and the item
// commands.
#pragma once

#include <cstdint>

#include "audio/graph/sound.h"

// Hands over the sound to play (the mixer then owns it); non-zero on success.
using MixSoundFactory = std::int32_t (*)(void* user, Sound** sound);

struct MixItem {
    std::int32_t id = 0;
    std::int32_t reserved = 1;
    double start = 0;  // seconds from the start of the mix
    MixSoundFactory factory = nullptr;
    void* factoryUser = nullptr;
    std::int32_t level = 256;
};

// 1: an item was filled; 2: nothing plays before the filled item's start,
// which is only a time to ask again; 0: no more items.
using MixSupplier = std::int32_t (*)(void* user, MixItem* item);

struct ComplexMixerParams {
    std::int16_t kind = 0x9504;
    std::int32_t rate = 44100;
    std::int32_t channels = 2;
    MixSupplier supplier = nullptr;
    void* supplierUser = nullptr;
    std::int32_t staticCount = 0;  // used when there is no supplier
    const MixItem* staticItems = nullptr;  // sorted by start
    std::int32_t endless = 0;     // with nothing due or queued, silence for ever
    std::int32_t padToLength = 0; // after the last item, silence up to the length
    double length = 0;            // seconds
};

// The record of command 830.
struct MixUpdateRequest {
    std::int32_t id = 0;
    const MixItem* item = nullptr;
};

Sound* AudioNewComplexMixer(const ComplexMixerParams* params);
// Commands 830..832 on a ComplexMixer.
std::intptr_t AudioComplexMixerCommand(std::int32_t command, Sound* mixer, std::intptr_t b);

// Wraps a sound to the channels and rate through a ChannelChanger and a
// Resample node, as the mix does with each item; the wrapper owns the
// sound. Null (the sound freed) when it cannot be adapted, such as a sound
// of more than two channels.
Sound* SndAdaptFormat(Sound* sound, std::int32_t channels, std::int32_t rate);
