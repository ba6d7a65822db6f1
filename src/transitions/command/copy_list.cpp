#include "transitions/command/copy_list.h"

#include <new>

bool CopyList::Reserve(std::int32_t rows, std::int32_t band, std::int32_t perBand, std::int32_t ranges,
                       std::int32_t extra) {
    const std::int64_t bands = band > 0 ? (std::int64_t(rows) + band - 1) / band + 1 : 1;
    const std::int64_t room = bands * perBand * ranges + extra;
    count_ = 0;
    try {
        commands_.assign(std::size_t(room), DrawCommand{});
    } catch (const std::bad_alloc&) {
        commands_.clear();
        return false;
    }
    return true;
}

void CopyList::Release() {
    commands_.clear();
    commands_.shrink_to_fit();
    count_ = 0;
}

void CopyList::Copy(std::int32_t slot, const RECT& windowRect, const RECT& slotRect) {
    if (windowRect.right <= windowRect.left || windowRect.bottom <= windowRect.top) return;
    if (slotRect.right <= slotRect.left || slotRect.bottom <= slotRect.top) return;
    if (std::size_t(count_) >= commands_.size()) return;
    CmdMakeCopy(&commands_[std::size_t(count_++)], slot, windowRect, slotRect);
}
