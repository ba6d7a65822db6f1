// File times of the host's file services.
#pragma once

#include <cstdint>

#include "host/fs/files.h"

namespace host::fs {

// A machine time (seconds and nanoseconds since 1970, UTC) as a FILETIME.
FILETIME FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds);

}  // namespace host::fs
