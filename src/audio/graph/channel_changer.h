// ChannelChanger (kind 0x9507): spreads a mono source over more channels.
#pragma once

#include <cstdint>

#include "audio/graph/sound.h"

struct ChannelChangerParams {
    Sound* source = nullptr;
    std::int32_t flags = 0;  // bit 0: the node owns the source
    std::int32_t channels = 2;
};

// Null for a null or non-mono source, or no more channels than the source's.
Sound* AudioNewChannelChanger(const ChannelChangerParams* params);
