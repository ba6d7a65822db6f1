// The control call of the audio engine: node creation, attributes, the
// accessor, import and export, lengths, fader and mixer commands, seeks.
#include <cstring>

#include "audio/graph/audio_crop.h"
#include "audio/graph/channel_changer.h"
#include "audio/graph/complex_mixer.h"
#include "audio/graph/concat.h"
#include "audio/graph/mixer.h"
#include "audio/graph/resample.h"
#include "audio/graph/silence.h"
#include "audio/graph/sound.h"
#include "audio/graph/sound_file.h"
#include "audio/graph/volume_fader.h"

namespace {

template <class Params>
std::intptr_t Created(Sound* (*create)(const Params*), std::intptr_t params) {
    return reinterpret_cast<std::intptr_t>(create(reinterpret_cast<const Params*>(params)));
}

std::intptr_t CreateNode(std::int32_t kind, std::intptr_t params) {
    switch (kind & 0xFFFF) {
        case SndKindMixer:
            return Created(AudioNewMixer, params);
        case SndKindResample:
            return Created(AudioNewResample, params);
        case SndKindConcat:
            return Created(AudioNewConcat, params);
        case SndKindSilence:
            return Created(AudioNewSilence, params);
        case SndKindComplexMixer:
            return Created(AudioNewComplexMixer, params);
        case SndKindVolumeFader:
            return Created(AudioNewVolumeFader, params);
        case SndKindAudioCrop:
            return Created(AudioNewCrop, params);
        case SndKindChannelChanger:
            return Created(AudioNewChannelChanger, params);
        default:
            return -1;
    }
}

}  // namespace

std::intptr_t AudioControl(std::int32_t command, std::intptr_t a, std::intptr_t b, std::intptr_t c) {
    switch (command) {
        case SndCmdCreateNode:
            return CreateNode(std::int32_t(a), b);
        case SndCmdCopyAttributes: {
            auto* from = reinterpret_cast<const Sound*>(a);
            auto* to = reinterpret_cast<Sound*>(b);
            if (!from || !to || from->type != SndTypeBuffer || to->type != SndTypeBuffer) return -1;
            SndCopyAttributes(from, to);
            return 0;
        }
        case SndCmdGetAccessor:
            *reinterpret_cast<SampleAccessor*>(a) = SndGetAccessor();
            return 0;
        case SndCmdImport:
            AudioImportPcm(reinterpret_cast<const ImportRequest*>(a));
            return 0;
        case SndCmdExport:
            return AudioExportPcm(reinterpret_cast<const ExportRequest*>(a));
        case SndCmdGetLength: {
            auto* sound = reinterpret_cast<const Sound*>(a);
            if (!sound || !SndFindFileType(sound->kindTag)) return -1;
            return SndFileControl(command, a, b);
        }
        case SndCmdFaderSetPoint:
        case SndCmdFaderRemovePoint:
        case SndCmdFaderValueAt:
        case SndCmdFaderLock:
        case SndCmdFaderUnlock:
        case SndCmdFaderGetPoint:
            return AudioFaderCommand(command, reinterpret_cast<Sound*>(a), b, c);
        case SndCmdMixUpdateItem:
        case SndCmdMixLock:
        case SndCmdMixUnlock:
            return AudioComplexMixerCommand(command, reinterpret_cast<Sound*>(a), b);
        case SndCmdConcatAppend:
        case SndCmdConcatAppendGap:
        case SndCmdConcatIsEmpty:
            return AudioConcatCommand(command, reinterpret_cast<Sound*>(a), b);
        case SndCmdSeek:
            return AudioSeek(reinterpret_cast<Sound*>(a), reinterpret_cast<const SeekRequest*>(b));
        default:
            return -1;
    }
}

std::intptr_t SndControl(std::int16_t type, std::int32_t command, std::intptr_t a, std::intptr_t b,
                         std::intptr_t c) {
    if (SndFindFileType(type)) return SndFileControl(command, a, b);
    return AudioControl(command, a, b, c);
}
