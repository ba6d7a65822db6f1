// The decoding half of the JPEG glue: the one way the rest of the system
// turns a JPEG held in a FileStream into a Bitmap.
#pragma once

#include <cstdint>

struct Bitmap;
struct FileStream;

// Start-up and shut-down of the codec; both return 0 and hold nothing.
int JpgInit();
int JpgShutdown();

// The read callback over a FileStream (the context): the stream's read result.
std::int32_t JpgReadCallback(void* context, std::uint8_t* buffer, std::int32_t length);

// Where JPEG data starts: 80 at the current position, 91 at offset 54, 80 at
// offsets 128 to 726, 70 at 854, 60 at 2780 and 4294; 0 when none is found.
// The stream is left just behind the 4 bytes last read.
int JpgProbeStream(FileStream* stream);

// Decodes the JPEG in the stream into a new Bitmap named "jpeg" (8 bits for
// grey, 24 for colour), or null. With a box (both sizes above 0) a reduced
// picture may be asked for; when the decoder refuses the reduction the
// picture comes back at full size. The stream stays with the caller.
Bitmap* JpgDecodeStream(FileStream* stream, std::int32_t boxWidth, std::int32_t boxHeight);
