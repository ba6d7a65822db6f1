// Opening by name: the one door through which the program opens its files.
#pragma once

#include <cstdint>

#include "platform/file_stream.h"

// A member of the packed data file (see platform/pack_index.h), or else a
// disk file opened with the flags (platform/file_stream.h).
FileStream* FileOpen(const char* name, std::int32_t flags);
