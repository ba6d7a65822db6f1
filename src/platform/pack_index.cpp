#include "platform/pack_index.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/file_stream.h"

PackIndexTable PackIndex;

namespace {

std::string gProgramFolder;
std::string gDataFilePath;

std::uint32_t ReadU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

}  // namespace

PackEntry PackDecodeEntry(const std::uint8_t* bytes) {
    PackEntry entry;
    std::memcpy(entry.name, bytes, PackNameBytes);
    entry.name[PackNameBytes - 1] = 0;
    entry.flags = bytes[260];
    entry.size = ReadU32(bytes + 261);
    entry.offset = ReadU32(bytes + 265);
    return entry;
}

void PackLoadIndex() {
    PackIndex.entries.clear();
    std::string path = std::string(gProgramFolder) + "ix";
    // The index is never a packed member (the table is empty while it loads).
    FileStream* stream = FileOpenDisk(path.c_str(), FileReadFlags, 0);
    if (!stream) return;
    std::int32_t size = StreamSeek(stream, 0, 2);
    StreamSeek(stream, 0, 0);
    std::size_t count = size > 0 ? std::size_t(size) / PackEntryBytes : 0;
    try {
        std::vector<std::uint8_t> block(count * PackEntryBytes);
        // A short read leaves the table empty rather than half filled.
        if (count > 0 && StreamRead(stream, block.data(), std::int32_t(block.size())) == std::int32_t(block.size())) {
            PackIndex.entries.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                PackIndex.entries.push_back(PackDecodeEntry(block.data() + i * PackEntryBytes));
            }
        }
    } catch (const std::bad_alloc&) {
        PackIndex.entries.clear();
    }
    StreamClose(stream);
}

void PackClearIndex() { PackIndex.entries.clear(); }

const char* ProgramFolder() { return gProgramFolder.c_str(); }
void SetProgramFolder(const char* folder) { gProgramFolder = folder ? folder : ""; }

const char* DataFilePath() { return gDataFilePath.c_str(); }
void SetDataFilePath(const char* path) { gDataFilePath = path ? path : ""; }

std::string PackCopyName(std::int32_t n) { return gProgramFolder + "deleteme." + std::to_string(n); }
