#include "platform/extract_media.h"

#include <cstdint>

#include "platform/alloc.h"
#include "platform/file_cache.h"
#include "platform/file_open.h"
#include "platform/file_stream.h"
#include "platform/pack_index.h"

namespace {

constexpr std::int32_t kPieceBytes = 131072;

// Copies the whole member into the copy in pieces; false when the buffer
// cannot be allocated or a read or write comes up short.
bool CopyWhole(FileStream* member, FileStream* copy) {
    auto* buffer = static_cast<std::uint8_t*>(PlatAlloc(kPieceBytes));
    if (!buffer) return false;
    std::int32_t left = StreamSeek(member, 0, 2);
    StreamSeek(member, 0, 0);
    bool whole = left >= 0;
    while (whole && left > 0) {
        std::int32_t piece = left < kPieceBytes ? left : kPieceBytes;
        whole = StreamRead(member, buffer, piece) == piece && StreamWrite(copy, buffer, piece) == piece;
        left -= piece;
    }
    PlatFree(buffer);
    return whole;
}

}  // namespace

void ShowExtractMedia() {
    std::int32_t extractCount = 0;
    for (PackEntry& entry : PackIndex.entries) {
        if (!(entry.flags & PackExtracted)) continue;
        std::string copyName = PackCopyName(extractCount);
        // Clear first, so the member is read from the package and not from a
        // stale copy of an earlier run.
        entry.flags &= std::uint8_t(~PackExtracted);
        FileStream* member = CacheOpen(entry.name);
        if (!member) continue;
        FileStream* copy = FileOpen(copyName.c_str(), FileWriteFlags);
        if (!copy) {
            StreamClose(member);
            continue;
        }
        bool whole = CopyWhole(member, copy);
        StreamClose(copy);
        StreamClose(member);
        if (!whole) {
            // A partial copy would be served in place of the member: remove it.
            FileOpenDisk(copyName.c_str(), FileDelete, 0);
            continue;
        }
        entry.flags |= PackExtracted;
        ++extractCount;
    }
}
