// The packed data file: its index "ix" in the program's folder, the paths the
// file layer needs, and the extracted copies of packed members.
//
// "ix" is a plain array of 269-byte entries (no header): name (260 bytes,
// NUL-terminated), flags (1 byte), size (unsigned 32-bit, little-endian),
// offset (unsigned 32-bit, little-endian).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::size_t PackEntryBytes = 269;
inline constexpr std::size_t PackNameBytes = 260;

// Flags: an entry with any of bits 0-3 set is invisible; bit 7 set means an
// extracted copy of the member exists on disk.
inline constexpr std::uint8_t PackHiddenMask = 0x0F;
inline constexpr std::uint8_t PackExtracted = 0x80;

struct PackEntry {
    char name[PackNameBytes] = {};  // always NUL-terminated
    std::uint8_t flags = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
};

struct PackIndexTable {
    std::vector<PackEntry> entries;  // in file order
    std::int32_t count() const { return std::int32_t(entries.size()); }
};

// The loaded index; empty until PackLoadIndex. Changed only on the
// user-interface thread (loading, and bit 7 while copies are extracted).
extern PackIndexTable PackIndex;

// Decodes one entry from 269 bytes.
PackEntry PackDecodeEntry(const std::uint8_t* bytes);

// Loads "ix" from the program's folder into PackIndex, replacing what it
// held: size / 269 entries (a remainder is ignored). A missing, empty or
// unreadable index leaves the table empty.
void PackLoadIndex();
// Empties PackIndex.
void PackClearIndex();

// The program's folder, ending in '\' or '/' (or ':'): prefix of "ix" and of
// the extracted copies. Set at start-up.
const char* ProgramFolder();
void SetProgramFolder(const char* folder);

// The full path of the packed data file. Set at start-up.
const char* DataFilePath();
void SetDataFilePath(const char* path);

// The name of extracted copy number n: "<program folder>deleteme.<n>".
std::string PackCopyName(std::int32_t n);
