// Feeds a fuzzed packed index "ix" and data file to the file layer. The
// input's first two bytes give the index's length (little-endian, at most
// the rest); the index follows, then the data file. Both are written into
// a folder of the process's own, the index is loaded, every entry is opened
// by its name (exactly and in upper case) and read whole, the entries the
// third byte's bits select are marked and extracted as the player extracts
// sound members, and the extracted copies are opened and read back.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fixed_files.h"
#include "platform/extract_media.h"
#include "platform/file_open.h"
#include "platform/file_stream.h"
#include "platform/pack_index.h"

namespace {

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

// Opens the name through the file layer and reads it to its end.
void ReadWhole(const char* name) {
    FileStream* stream = FileOpen(name, FileReadFlags);
    if (!stream) return;
    const std::int32_t size = StreamSeek(stream, 0, 2);
    StreamSeek(stream, 0, 0);
    std::vector<std::uint8_t> buffer(65536);
    std::int32_t total = 0;
    while (total < size) {
        const std::int32_t got = StreamRead(stream, buffer.data(), std::int32_t(buffer.size()));
        if (got <= 0) break;
        total += got;
    }
    StreamClose(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3 || size > (1u << 20)) return 0;
    const std::string& folder = fuzzing::FixedFolder();
    const std::size_t indexBytes = std::min<std::size_t>(std::size_t(data[0] | data[1] << 8), size - 3);
    const std::uint8_t select = data[2];
    WriteFile(folder + "ix", data + 3, indexBytes);
    WriteFile(folder + "show.dat", data + 3 + indexBytes, size - 3 - indexBytes);
    SetProgramFolder(folder.c_str());
    SetDataFilePath((folder + "show.dat").c_str());
    PackLoadIndex();
    for (const PackEntry& entry : PackIndex.entries) {
        ReadWhole(entry.name);
        std::string upper = entry.name;
        for (char& c : upper) c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
        ReadWhole(upper.c_str());
    }
    std::int32_t marked = 0;
    for (std::size_t i = 0; i < PackIndex.entries.size(); ++i)
        if (select >> (i % 8) & 1) {
            PackIndex.entries[i].flags |= PackExtracted;
            ++marked;
        }
    ShowExtractMedia();
    for (const PackEntry& entry : PackIndex.entries)
        if (entry.flags & PackExtracted) ReadWhole(entry.name);
    for (std::int32_t n = 0; n < marked; ++n) std::remove(PackCopyName(n).c_str());
    PackClearIndex();
    return 0;
}
