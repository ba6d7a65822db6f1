// Whole-file loading, file-name listings and case-insensitive sorting.
#pragma once

#include <cstdint>

// Reads the whole file (through FileOpen) into a new buffer from malloc that
// the caller frees; with `terminate` non-zero a 0 byte follows the data.
// 0 with buffer and size stored; -1 on any failure (no file, an empty file,
// no memory, a short read) with nothing stored.
int UtilLoadFile(const char* name, char** buffer, std::int32_t* size, int terminate);

// Sorts names[first..last] (inclusive) in place, ignoring the case of the
// letters A to Z.
void UtilSortNames(char** names, std::int32_t first, std::int32_t last);

// Fills names[0..maximum-1] with owned copies (from malloc; the caller frees
// each) of the listed names, stores their number and sorts them. A folder part
// of exactly "*/" lists every visible member of the packed data file by its
// bare name; any other pattern lists the disk (FileFindFirst), each name
// prefixed with the folder part of the pattern, folders included. Names that
// cannot be copied are left out.
void UtilListFiles(const char* pattern, char** names, std::int32_t* count, std::int32_t maximum);
