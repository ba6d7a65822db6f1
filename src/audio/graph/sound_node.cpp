#include "audio/graph/sound_node.h"

#include "host/kernel/time.h"

std::int32_t AudioNodePump(std::int16_t message, Sound* sound) {
    if (message == SndMsgDestroy) {
        AudioEndNode(sound);
        return 0;
    }
    const SoundNodeOps* ops = sound->node;
    if (message == SndMsgProduce) return sound->priv ? ops->produce(sound) : -1;
    return ops->query ? ops->query(message, sound) : -1;
}

void AudioAttachNode(Sound* sound, const SoundNodeOps* ops, void* priv) {
    sound->node = ops;
    sound->priv = priv;
    sound->pump = sound->destroy = AudioNodePump;
    sound->seekHandler = ops->seek;
}

void AudioEndNode(Sound* sound) {
    if (sound->priv) sound->node->destroy(sound);
    sound->priv = nullptr;
    sound->pump = sound->destroy = nullptr;
}

bool AudioIsNode(const Sound* sound, const SoundNodeOps* ops) {
    return sound && sound->node == ops && sound->destroy == AudioNodePump;
}

bool PumpBudget::TimeLeft() const { return GetTickCount() - start <= ms; }

bool PumpBudget::Left(const Sound* sound, std::int64_t begin) const {
    return TimeLeft() && sound->producedEnd - begin <= SndChunkSamples;
}

PumpBudget AudioStartBudget(std::uint32_t ms) { return PumpBudget{GetTickCount(), ms}; }

bool SndPumpUntil(Sound* input, std::int64_t wanted, std::int32_t tries, const PumpBudget& budget) {
    for (std::int32_t i = 0; input->producedEnd < wanted && !input->ended && input->pump; ++i) {
        if (i >= tries || !budget.TimeLeft()) return false;
        input->pump(SndMsgProduce, input);
    }
    return input->producedEnd >= wanted || input->ended || !input->pump;
}
