// The copy list of a surface transition's step: CmdCopy commands built band
// by band in the class's command buffer, which Build sizes for the slot.
#pragma once

#include <cstdint>
#include <vector>

#include "transitions/command/command_base.h"

class CopyList {
public:
    // Room for the copies of a slot of `rows` rows in bands of `band` rows:
    // perBand copies in every band of each of `ranges` row ranges, plus extra.
    // false when memory runs out.
    bool Reserve(std::int32_t rows, std::int32_t band, std::int32_t perBand, std::int32_t ranges,
                 std::int32_t extra);
    void Release();
    void Clear() { count_ = 0; }
    // A copy of the slot rectangle to the window rectangle of the same size;
    // nothing when either is empty or the buffer is full.
    void Copy(std::int32_t slot, const RECT& windowRect, const RECT& slotRect);
    CommandList List() { return CommandList{count_, commands_.data()}; }

private:
    std::vector<DrawCommand> commands_;
    std::int32_t count_ = 0;
};

// Calls f(y, y2) for the bands [y, min(y + band, end)) from y = first on.
template <class F>
void ForBands(std::int32_t first, std::int32_t end, std::int32_t band, F f) {
    for (std::int32_t y = first; y < end; y += band) f(y, y + band < end ? y + band : end);
}
