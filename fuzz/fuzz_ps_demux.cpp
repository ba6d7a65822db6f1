// Feeds arbitrary bytes to the program-stream demultiplexer and reads its
// kinds in turn, in reads of varying size, with and without segment lists.
// The first byte chooses: bit 0 the MPEG-2 header form, bit 1 the byte swap,
// bit 2 pacing of the first audio kind, bit 3 skipping the video, bit 4
// reading through the Layer I/II decoder, bit 5 a padding packet in front
// that puts the rest across the end of the first packet buffer (the next
// byte says how many bytes of it the first buffer holds, 0 to 63). The rest
// is the stream.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/decode/audio_error.h"
#include "audio/decode/l12_decoder.h"
#include "audio/decode/program_stream_demux.h"
#include "memory_callbacks.h"

namespace {

void ReadKinds(ProgramStreamDemux& demux, std::uint8_t mode) {
    static std::uint8_t block[70000];
    std::int32_t size = 1;
    for (int round = 0; round < 400; ++round) {
        bool any = false;
        for (std::int32_t kind : {0, 6, 7, 8, 9, 10, 40}) {
            size = size * 37 % 65521 + 1;
            ExpArr<StreamSegment> segments;
            const std::int32_t got = (size & 1) ? demux.ReadWithInfo(block, size, &segments, kind)
                                                : demux.Read(block, size, kind);
            any = any || got > 0;
        }
        if (!any) break;
    }
    ExpArr<SubStream> list;
    for (std::int32_t type = 0; type < 6; ++type) demux.GetStreamInfo(type, &list);
    if (mode & 16) {
        demux.Seek(0, 0);
        MpegAudioDecoder decoder;
        decoder.Open(&demux, ProgramStreamDemux::kFirstSubStreamKind);
        static std::int16_t samples[MpegAudioDecoder::kMaxBlockBytes / 2];
        std::uint8_t context[6] = {};
        for (int n = 0; n < 5000 && !decoder.IsAtEnd(); ++n) {
            std::int32_t timestamp;
            decoder.Decode(context, samples, &timestamp);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const std::uint8_t mode = data[0];
    std::vector<std::uint8_t> stream;
    if ((mode & 32) && size > 1) {
        const std::int32_t length = ProgramStreamDemux::kBufferBytes - (data[1] & 63) - 6;
        stream = {0, 0, 1, 0xBE, std::uint8_t(length >> 8), std::uint8_t(length)};
        stream.resize(std::size_t(length) + 6, 0xFF);
        stream.insert(stream.end(), data + 2, data + size);
    } else {
        stream.assign(data + 1, data + size);
    }
    fuzzing::MemoryInput in{stream.data(), static_cast<std::int32_t>(stream.size()), 0};
    CallbackStream source(*fuzzing::MemoryCallbacks(), &in);
    const std::int32_t skipVideo[] = {0, 5};
    auto* demux = new ProgramStreamDemux(&source, (mode & 1) ? ProgramStreamDemux::PesForm::Mpeg2
                                                             : ProgramStreamDemux::PesForm::Mpeg1,
                                         (mode & 8) ? skipVideo : nullptr);
    demux->SetByteSwap((mode & 2) != 0);
    demux->SetPaced(ProgramStreamDemux::kFirstSubStreamKind, (mode & 4) != 0);
    try {
        ReadKinds(*demux, mode);
    } catch (const AudioError&) {
        // 7004 and 7006 are the demultiplexer's failures; nothing else may come.
    }
    delete demux;
    return 0;
}
