/*
 * Builds a data file and its matching index in memory, then writes both. WritePack notes where
 * each member begins while the data buffer grows, and AppendEntry records that position in the
 * index. PatternBytes supplies repeatable contents to pack.
 */
#include "pack_fixture.h"

#include <fstream>
#include <stdexcept>

namespace packfixture {
namespace {

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

void WriteAll(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

void AppendEntry(std::vector<std::uint8_t>& index, const std::string& name, std::uint8_t flags,
                 std::uint32_t size, std::uint32_t offset) {
    // At least one NUL always follows the name: 5 characters get 255 zeros, and 300 are cut to 259
    // and get one.
    std::size_t kept = name.size() < 259 ? name.size() : 259;
    index.insert(index.end(), name.begin(), name.begin() + std::ptrdiff_t(kept));
    index.insert(index.end(), 260 - kept, 0);
    index.push_back(flags);
    AppendU32(index, size);
    AppendU32(index, offset);
}

std::vector<std::uint32_t> WritePack(const std::filesystem::path& dataFile, const std::filesystem::path& indexFile,
                                     const std::vector<Member>& members, std::size_t lead, std::size_t gap) {
    std::vector<std::uint8_t> data(lead, 0xEE);
    std::vector<std::uint8_t> index;
    std::vector<std::uint32_t> offsets;
    for (const Member& m : members) {
        // The offset must be taken before the member is appended. With a lead of 5, a gap of 3 and
        // a first member of 10 bytes, the offsets are 5 and 18.
        offsets.push_back(std::uint32_t(data.size()));
        AppendEntry(index, m.name, m.flags, std::uint32_t(m.bytes.size()), offsets.back());
        data.insert(data.end(), m.bytes.begin(), m.bytes.end());
        data.insert(data.end(), gap, 0xEE);
    }
    WriteAll(dataFile, data);
    WriteAll(indexFile, index);
    return offsets;
}

// The same seed gives the same bytes, and a longer count only extends the sequence. Unsigned
// arithmetic wraps at 32 bits by design.
std::vector<std::uint8_t> PatternBytes(std::size_t count, std::uint32_t seed) {
    std::vector<std::uint8_t> out(count);
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& b : out) {
        state = state * 1103515245u + 12345u;
        // Bits 16 to 23 are used because the low bits of such a generator repeat after short
        // periods.
        b = std::uint8_t(state >> 16);
    }
    return out;
}

}  // namespace packfixture
