// The skeleton every node kind of the audio graph shares. A node's pump and
// destroy are AudioNodePump, which runs the kind's operations: message 0
// produces (only while the node has its private state), message -1 frees
// that state and leaves the node without pump or destroy, and any other
// message goes to the kind's query. Each produce call works within a
// PumpBudget: a GetTickCount budget and at most one chunk more than the
// call found.
#pragma once

#include <cstdint>

#include "audio/graph/sound.h"

struct SoundNodeOps {
    std::int32_t (*produce)(Sound* sound);
    void (*destroy)(Sound* sound);  // frees priv (never called without one)
    SeekHandler seek = nullptr;     // null: the kind cannot seek
    std::int32_t (*query)(std::int16_t message, Sound* sound) = nullptr;  // null: -1
};

std::int32_t AudioNodePump(std::int16_t message, Sound* sound);
// Makes the sound a node of the kind with its private state.
void AudioAttachNode(Sound* sound, const SoundNodeOps* ops, void* priv);
// Frees the node's private state: the node ends without pump or destroy.
void AudioEndNode(Sound* sound);
// The sound is a node of the kind that has not let go of its state.
bool AudioIsNode(const Sound* sound, const SoundNodeOps* ops);

struct PumpBudget {
    std::uint32_t start;  // the tick count at the call's start
    std::uint32_t ms;

    bool TimeLeft() const;
    // Time is left and the sound has produced at most a chunk beyond begin.
    bool Left(const Sound* sound, std::int64_t begin) const;
};

PumpBudget AudioStartBudget(std::uint32_t ms);

// Pumps the input while it is below `wanted`, not ended and has a pump, at
// most `tries` times and while the budget lasts; true when it has produced
// up to `wanted` or ended.
bool SndPumpUntil(Sound* input, std::int64_t wanted, std::int32_t tries, const PumpBudget& budget);
