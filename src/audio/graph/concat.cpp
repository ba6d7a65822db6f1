#include "audio/graph/concat.h"

#include <algorithm>
#include <deque>

#include "audio/decode/audio_error.h"
#include "audio/graph/sound_node.h"

namespace {

struct ConcatEntry {
    Sound* sound;
    bool owned;
    std::int64_t readPos;
    std::int64_t endPos;  // -1: the item's end
    bool endMarker;
};

struct ConcatState {
    std::deque<ConcatEntry> entries;
    SampleAccessor accessor = nullptr;
};

ConcatEntry EntryOf(const ConcatItem& item) {
    return {item.sound, item.owned != 0, item.start, item.length < 0 ? -1 : item.start + item.length, false};
}

void DropFirst(ConcatState& c) {
    if (c.entries.front().owned) SndFree(c.entries.front().sound);
    c.entries.pop_front();
}

void DestroyConcat(Sound* sound) {
    auto* c = static_cast<ConcatState*>(sound->priv);
    while (!c->entries.empty()) {
        if (c->entries.front().endMarker) {
            c->entries.pop_front();
        } else {
            DropFirst(*c);
        }
    }
    delete c;
}

std::int32_t ProduceConcat(Sound* sound) {
    auto* c = static_cast<ConcatState*>(sound->priv);
    const PumpBudget budget = AudioStartBudget(10);
    const std::int64_t begin = sound->producedEnd;
    while (budget.Left(sound, begin) && !c->entries.empty()) {
        ConcatEntry& e = c->entries.front();
        if (e.endMarker) {
            sound->ended = 1;
            sound->pump = nullptr;
            return 0;
        }
        std::int64_t n = 4096;
        if (e.endPos >= 0) n = std::min(n, e.endPos - e.readPos);
        if (n > 0 && !SndPumpUntil(e.sound, e.readPos + n, 5, budget)) return 0;
        n = std::clamp<std::int64_t>(std::min(n, e.sound->producedEnd - e.readPos), 0, 4096);
        if (n <= 0) {
            if ((e.endPos >= 0 && e.readPos >= e.endPos) || e.sound->ended || !e.sound->pump) {
                DropFirst(*c);
                continue;
            }
            return 0;
        }
        SndCopySamples(sound, sound->producedEnd, e.sound, e.readPos, std::int32_t(n));
        sound->producedEnd += n;
        e.readPos += n;
        c->accessor(e.sound, -1, e.readPos, 0, 0, SndAccess32);
    }
    return 0;
}

const SoundNodeOps kConcatOps{ProduceConcat, DestroyConcat};

}  // namespace

Sound* AudioNewConcat(const ConcatParams* params) {
    Sound* first = params->first.sound;
    if (!first) return nullptr;
    auto* c = AudioNew<ConcatState>();
    if (!c) return nullptr;
    SoundFormat format;
    AudioGetFormat(first, &format);
    format.bits = 16;
    Sound* out = SndCreate(SndTypeBuffer, &format);
    if (!out) {
        delete c;
        return nullptr;
    }
    c->entries.push_back(EntryOf(params->first));
    SndCopyAttributes(first, out);
    AudioAttachNode(out, &kConcatOps, c);
    c->accessor = SndGetAccessor();
    return out;
}

std::intptr_t AudioConcatCommand(std::int32_t command, Sound* concat, std::intptr_t b) {
    // An ended Concat has let go of its list: nothing can be appended.
    if (!AudioIsNode(concat, &kConcatOps)) return 1;
    auto* c = static_cast<ConcatState*>(concat->priv);
    switch (command) {
        case SndCmdConcatAppend: {
            const auto* item = reinterpret_cast<const ConcatItem*>(b);
            if (concat->ended || !item->sound || item->sound->rate != concat->rate ||
                item->sound->channels != concat->channels) {
                return 1;
            }
            c->entries.push_back(EntryOf(*item));
            return 0;
        }
        case SndCmdConcatAppendGap:
            if (concat->ended) return 1;
            c->entries.push_back({nullptr, false, 0, 0, true});
            return 0;
        case SndCmdConcatIsEmpty:
            return c->entries.empty() ? 1 : 0;
        default:
            return -1;
    }
}
