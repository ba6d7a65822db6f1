#include "platform/file_open.h"

#include <cstring>

#include "host/fs/files.h"
#include "platform/file_stream.h"
#include "platform/pack_index.h"
#include "platform/silent_errors.h"
#include "platform/util.h"

namespace {

// Flag bits that write, create or delete: such an open always goes to disk.
constexpr std::int32_t kChangingFlags = 0x1203;

bool Visible(const PackEntry& entry) { return (entry.flags & PackHiddenMask) == 0; }

// The first visible entry of the exact name, else the first visible entry
// whose name differs only in the case of its letters; -1 when none.
std::int32_t FindMember(const char* name) {
    const auto& entries = PackIndex.entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (Visible(entries[i]) && std::strcmp(entries[i].name, name) == 0) return std::int32_t(i);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (Visible(entries[i]) && UtilCompareTextNoCase(entries[i].name, name, INT32_MAX) == 0) return std::int32_t(i);
    }
    return -1;
}

// The number of the extracted copy of entry `index`: the entries before it
// that carry bit 7, visible or not.
std::int32_t CopyNumber(std::int32_t index) {
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < index; ++i) {
        if (PackIndex.entries[std::size_t(i)].flags & PackExtracted) ++n;
    }
    return n;
}

// The length of a disk stream's file; false when the system cannot tell.
bool SizeOf(FileStream* disk, std::uint64_t& size) {
    SilentErrors silent;
    DWORD high = 0;
    DWORD low = GetFileSize(disk->handle, &high);
    size = (std::uint64_t(high) << 32) | low;
    return low != INVALID_FILE_SIZE || GetLastError() == ERROR_SUCCESS;
}

// Moves a disk stream to an unsigned 32-bit position (the stream's own seek
// takes signed distances only).
bool SeekTo(FileStream* disk, std::uint32_t position) {
    SilentErrors silent;
    LONG high = 0;
    return SetFilePointer(disk->handle, LONG(position), &high, FILE_BEGIN) == position && high == 0;
}

// The member's bytes read from the data file into a memory stream. Null when
// the data file cannot be opened, the member does not lie wholly inside it,
// the memory is missing, or the read comes up short.
FileStream* ReadMember(const PackEntry& entry) {
    FileStream* data = FileOpenDisk(DataFilePath(), FileReadFlags, 0);
    if (!data) return nullptr;
    std::uint64_t fileSize = 0;
    std::uint64_t end = std::uint64_t(entry.offset) + entry.size;
    FileStream* member = nullptr;
    if (SizeOf(data, fileSize) && end <= fileSize && entry.size <= std::uint32_t(INT32_MAX)) {
        member = FileNewMemStream();
    }
    std::uint8_t* block = member ? FileMemReserve(member, std::int32_t(entry.size)) : nullptr;
    bool whole = block && SeekTo(data, entry.offset) &&
                 StreamRead(data, block, std::int32_t(entry.size)) == std::int32_t(entry.size);
    StreamClose(data);
    if (!whole) {
        StreamClose(member);
        return nullptr;
    }
    return member;
}

}  // namespace

FileStream* FileOpen(const char* name, std::int32_t flags) {
    if (!name) return nullptr;
    std::int32_t index = (flags & kChangingFlags) ? -1 : FindMember(name);
    if (index < 0) return FileOpenDisk(name, flags, 0);
    const PackEntry& entry = PackIndex.entries[std::size_t(index)];
    if (entry.flags & PackExtracted) {
        if (FileStream* copy = FileOpenDisk(PackCopyName(CopyNumber(index)).c_str(), FileReadFlags, 0)) {
            return copy;
        }
    }
    return ReadMember(entry);
}
