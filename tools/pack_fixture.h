// Builds packed data files and their "ix" index for tests: members laid one
// after another in the data file, each described by a 269-byte index entry
// written field by field (name in a 260-byte NUL-padded field, flags byte,
// size and offset as little-endian unsigned 32-bit values).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace packfixture {

struct Member {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::uint8_t flags = 0;
};

// Appends one index entry. The name is cut to 259 bytes.
void AppendEntry(std::vector<std::uint8_t>& index, const std::string& name, std::uint8_t flags,
                 std::uint32_t size, std::uint32_t offset);

// Writes the data file (`lead` filler bytes, then the members in order with
// `gap` filler bytes after each) and the index naming them. Returns each
// member's offset.
std::vector<std::uint32_t> WritePack(const std::filesystem::path& dataFile, const std::filesystem::path& indexFile,
                                     const std::vector<Member>& members, std::size_t lead = 5,
                                     std::size_t gap = 3);

// Bytes 0, 1, 2 ... of a pattern that depends on `seed`, for member contents.
std::vector<std::uint8_t> PatternBytes(std::size_t count, std::uint32_t seed);

}  // namespace packfixture
