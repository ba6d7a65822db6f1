// The file types' slots.
#include "audio/graph/sound_file.h"

#include "audio/decode/l12_decoder.h"
#include "audio/decode/mp3_decoder.h"

const SoundFileType kSoundFileTypes[3] = {
    {SndTypeLayer3, SndProbeLayer3, SndOpenMp3Decoder, 10, true, false, 1, FileSeek::Frames},
    {SndTypeRiffWave, SndProbeRiffWave, SndOpenWaveDecoder, 10, false, true, 0, FileSeek::Bytes},
    {SndTypeLayer12, SndProbeLayer12, SndOpenMpegDecoder, 50, false, false, 1, FileSeek::None},
};
