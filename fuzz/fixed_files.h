// The host started before the first input, and a folder of the fuzz
// process's own (made then, under the system's temporary folder, with a
// unique name) holding a small fixed set of pictures; it becomes the current
// folder, so the names that the seed shows and menus use ("slide0.jpg" to
// "slide2.jpg", "back.jpg") find them.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "codec/jpg_glue_encode.h"
#include "host/start.h"
#include "picture/bitmap.h"
#include "platform/file_open.h"
#include "platform/file_stream.h"

namespace fuzzing {

inline void SavePicture(const std::string& name, std::int32_t width, std::int32_t height, int seed) {
    Bitmap* picture = BitCreate(name.c_str(), width, height, 24);
    if (!picture) std::abort();
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width * 3; ++x) picture->rows[y][x] = BYTE(x * seed + y * 3 + seed * 40);
    FileStream* stream = FileOpen(name.c_str(), FileWriteFlags);
    if (!stream || JpgEncodeBitmap(stream, picture, 80) != 0) std::abort();
    BitDestroy(picture);
}

// The folder's path ending in '/'; the pictures are made on the first call.
inline const std::string& FixedFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/kalidor_fuzz_XXXXXX";
        if (!mkdtemp(pattern) || chdir(pattern) != 0) std::abort();
        for (int s = 0; s < 3; ++s) SavePicture("slide" + std::to_string(s) + ".jpg", 64 + 16 * s, 48, s + 1);
        SavePicture("back.jpg", 80, 60, 5);
        return std::string(pattern) + "/";
    }();
    return folder;
}

}  // namespace fuzzing

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The host's services as the program has them: closing a file handle
    // reaches the file service only once they are installed.
    host::StartHost();
    fuzzing::FixedFolder();
    return 0;
}
