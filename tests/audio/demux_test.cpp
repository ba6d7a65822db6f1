// The MPEG demultiplexers and the sector stream, on program and transport
// streams made by ffmpeg (an MPEG-1 video track and an MP2 track): the audio
// read through them equals the elementary stream ffmpeg extracts, and decodes
// through the Layer I/II decoder as that stream does.


#include <gtest/gtest.h>

#include "audio/decode/audio_error.h"
#include "audio/audio_fixture.h"
#include "audio/decode/l12_decoder.h"
#include "audio/l12_testing.h"
#include "audio/decode/program_stream_demux.h"
#include "audio/decode/sector_stream.h"
#include "audio/decode/transport_stream_demux.h"
#include "host/kernel/faults.h"
#include "support/support.h"

namespace {

using audiotest::ByteSource;
using audiotest::ThrownCode;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kAudioKind = ProgramStreamDemux::kFirstSubStreamKind;   // the first sub-stream seen

struct Multiplexed {
    Bytes stream;   // the program or transport stream
    Bytes audio;    // the MP2 elementary stream ffmpeg extracts from it
};

// Two seconds of test picture and a tone, muxed by ffmpeg in `format`.
const Multiplexed& Made(const std::string& format) {
    static support::TempDir dir;
    static std::vector<std::pair<std::string, Multiplexed>> made;
    for (const auto& [f, m] : made) {
        if (f == format) return m;
    }
    const auto stream = dir / ("stream." + format);
    const auto audio = dir / (format + ".mp2");
    const support::ToolRun mux = support::RunTool(
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
         "testsrc=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "mpeg1video", "-b:v", "300k", "-c:a", "mp2",
         "-b:a", "192k", "-ac", "2", "-f", format, stream.string()});
    EXPECT_EQ(mux.exitCode, 0) << mux.err;
    const support::ToolRun extract = support::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i",
                                                       stream.string(), "-map", "0:a", "-c:a", "copy", "-f", "mp2",
                                                       audio.string()});
    EXPECT_EQ(extract.exitCode, 0) << extract.err;
    made.emplace_back(format, Multiplexed{support::ReadFileBytes(stream), support::ReadFileBytes(audio)});
    return made.back().second;
}

// Everything a stream gives for a kind, in reads of varying size.
Bytes ReadAll(InputStream& s, std::int32_t kind) {
    Bytes all;
    Bytes block(5000);
    for (std::int32_t n = 1;; n = n * 13 % 4999 + 1) {
        const std::int32_t got = s.Read(block.data(), n, kind);
        all.insert(all.end(), block.begin(), block.begin() + got);
        if (got < n) return all;
    }
}

// Decodes what the stream gives for a kind with a Layer I/II decoder opened
// on it with that kind.
mp3test::Decoded DecodeThrough(InputStream& s, std::int32_t kind, std::vector<std::int32_t>* timestamps = nullptr) {
    mp3test::Decoded d;
    MpegAudioDecoder decoder;
    decoder.Open(&s, kind);
    DecoderFormatRecord format;
    decoder.GetFormat(&format);
    d.format.valid = format.valid;
    d.format.rate = format.rate;
    d.format.channels = format.channels;
    std::vector<std::int16_t> block(MpegAudioDecoder::kMaxBlockBytes / 2);
    std::uint8_t context[6] = {};
    while (!decoder.IsAtEnd()) {
        std::int32_t stamp;
        const std::int32_t got = decoder.Decode(context, block.data(), &stamp);
        if (got > 0 && timestamps) timestamps->push_back(stamp);
        d.samples.insert(d.samples.end(), block.begin(), block.begin() + got / 2);
    }
    return d;
}

TEST(ProgramStreamDemux, AudioEqualsTheElementaryStreamAndDecodes) {
    ASSERT_TRUE(support::HaveTool("ffmpeg"));
    struct Case {
        const char* format;
        ProgramStreamDemux::PesForm form;
    };
    for (const Case& c : {Case{"mpeg", ProgramStreamDemux::PesForm::Mpeg1}, Case{"vob", ProgramStreamDemux::PesForm::Mpeg2}}) {
        SCOPED_TRACE(c.format);
        const Multiplexed& m = Made(c.format);
        ASSERT_GT(m.audio.size(), 40000u);
        ByteSource source{m.stream};
        CallbackStream callback(*ByteSource::Callbacks(), &source);
        ProgramStreamDemux demux(&callback, c.form, nullptr);
        EXPECT_TRUE(demux.IsMultiplexed());
        EXPECT_EQ(demux.GetStreamKind(1, 0xC0), kAudioKind);
        EXPECT_EQ(demux.GetStreamKind(1, 0xC0), kAudioKind);
        EXPECT_EQ(ReadAll(demux, kAudioKind), m.audio);
        ExpArr<SubStream> audio;
        EXPECT_TRUE(demux.GetStreamInfo(1, &audio));
        ASSERT_EQ(audio.NrOfItems(), 1);
        EXPECT_EQ(audio[0].id, 0xC0);
        EXPECT_EQ(audio[0].kind, kAudioKind);
        // The video is there too, from its sequence header on.
        const Bytes video = ReadAll(demux, 0);
        ASSERT_GT(video.size(), 1000u);
        EXPECT_EQ(Bytes(video.begin(), video.begin() + 4), (Bytes{0, 0, 1, 0xB3}));
        EXPECT_EQ(demux.GetSize(), std::int32_t(m.stream.size()));

        // From the start again, through the Layer I/II decoder, with time stamps.
        EXPECT_EQ(demux.Seek(0, 0), 0);
        std::vector<std::int32_t> stamps;
        const mp3test::Decoded through = DecodeThrough(demux, kAudioKind, &stamps);
        const mp3test::Decoded direct = l12test::DecodeAll(m.audio);
        EXPECT_EQ(through.format.valid, 1);
        EXPECT_EQ(through.format.rate, 48000);
        EXPECT_EQ(through.samples, direct.samples);
        ASSERT_GT(stamps.size(), 10u);
        EXPECT_NE(stamps[0], -1);
        EXPECT_GT(stamps.back(), stamps[0]);
    }
}

TEST(ProgramStreamDemux, SettingsAndSkippedTypes) {
    ASSERT_TRUE(support::HaveTool("ffmpeg"));
    const Multiplexed& m = Made("mpeg");
    ByteSource source{m.stream};
    CallbackStream callback(*ByteSource::Callbacks(), &source);

    // Byte swap: each whole word of the destination reversed.
    ProgramStreamDemux swapped(&callback, ProgramStreamDemux::PesForm::Mpeg1, nullptr);
    swapped.SetByteSwap(true);
    Bytes b(1003);
    ASSERT_EQ(swapped.Read(b.data(), 1003, swapped.GetStreamKind(1, 0xC0)), 1003);
    for (std::size_t i = 0; i < 1000; ++i) EXPECT_EQ(b[i], m.audio[i / 4 * 4 + 3 - i % 4]) << i;
    EXPECT_EQ(Bytes(b.begin() + 1000, b.end()), Bytes(m.audio.begin() + 1000, m.audio.begin() + 1003));
    EXPECT_EQ(ThrownCode([&] { swapped.Read(b.data(), 10, StreamKindData); }), 7002);

    // The audio type skipped: the audio kind holds nothing, the video is read.
    callback.Seek(0, 0);
    const std::int32_t skipAudio[] = {1, 5};
    ProgramStreamDemux skipping(&callback, ProgramStreamDemux::PesForm::Mpeg1, skipAudio);
    EXPECT_EQ(skipping.Read(b.data(), 100, skipping.GetStreamKind(1, 0xC0)), 0);
    skipping.SetSkipType(1, false);
    skipping.SetSkipType(5, true);   // ignored
    EXPECT_EQ(skipping.Seek(0, 0), 0);
    EXPECT_EQ(skipping.Read(b.data(), 100, kAudioKind), 100);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 100), Bytes(m.audio.begin(), m.audio.begin() + 100));

    // Another source, read from its current position.
    ByteSource second{m.stream};
    CallbackStream other(*ByteSource::Callbacks(), &second);
    skipping.SetPosition(&other);
    EXPECT_EQ(ReadAll(skipping, kAudioKind), m.audio);

    // The first packet buffer cannot be allocated.
    callback.Seek(0, 0);
    ProgramStreamDemux starved(&callback, ProgramStreamDemux::PesForm::Mpeg1, nullptr);
    host::KernelAddFault(host::KernelFault::Allocation);
    EXPECT_EQ(ThrownCode([&] { starved.Read(b.data(), 10, 0); }), 7004);
    host::KernelClearFaults();
}

// Small audio packets: a buffer lists at most 50 pieces, and what follows
// the fiftieth in that buffer is carried over to the next one, up to 128
// bytes.
TEST(ProgramStreamDemux, PiecesBeyondTheFiftiethAreCarriedOver) {
    for (int packets : {55, 60}) {
        SCOPED_TRACE(packets);
        Bytes stream;
        Bytes expected;
        for (int i = 0; i < packets; ++i) {
            const Bytes packet = {0, 0, 1, 0xC0, 0, 11, 0x0F, 1, 2, 3, 4, 5, 6, 7, 8, 9, std::uint8_t(i)};
            stream.insert(stream.end(), packet.begin(), packet.end());
            expected.insert(expected.end(), packet.begin() + 7, packet.end());
        }
        ByteSource source{stream};
        CallbackStream callback(*ByteSource::Callbacks(), &source);
        ProgramStreamDemux demux(&callback, ProgramStreamDemux::PesForm::Mpeg1, nullptr);
        const std::int32_t kind = demux.GetStreamKind(1, 0xC0);
        if (packets == 55) {
            EXPECT_EQ(ReadAll(demux, kind), expected);   // 5 packets, 85 bytes, carried over
        } else {
            Bytes b(100);
            EXPECT_EQ(ThrownCode([&] { demux.Read(b.data(), 100, kind); }), 7006);   // 170 bytes
        }
    }
}

// A linear-PCM packet behind the fiftieth piece is carried over and parsed
// again in the next buffer: its rewritten header bytes come out as they were
// rewritten once (byte 4 from byte 5, bytes 5 and 6 the length less 7).
TEST(ProgramStreamDemux, CarriedLinearPcmPacketIsRewrittenOnce) {
    Bytes stream;
    for (int i = 0; i < 50; ++i) {
        const Bytes packet = {0, 0, 1, 0xC0, 0, 11, 0x0F, 1, 2, 3, 4, 5, 6, 7, 8, 9, std::uint8_t(i)};
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    const Bytes pcm = {0, 0, 1, 0xBD, 0, 18, 0x0F, 0xA0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66,
                       0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9};
    stream.insert(stream.end(), pcm.begin(), pcm.end());
    ByteSource source{stream};
    CallbackStream callback(*ByteSource::Callbacks(), &source);
    ProgramStreamDemux demux(&callback, ProgramStreamDemux::PesForm::Mpeg1, nullptr);
    demux.GetStreamKind(1, 0xC0);
    const std::int32_t kind = demux.GetStreamKind(4, 0xA0);
    EXPECT_EQ(ReadAll(demux, kind),
              (Bytes{0x11, 0x22, 0x33, 0x55, 0x00, 0x0A, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9}));
}

// A private-stream-1 packet of sub-stream 0x80 whose four sub-stream header
// bytes are cut by the end of the first buffer: it is carried over whole and
// its payload read from the next buffer.
TEST(ProgramStreamDemux, SubStreamHeaderCutByTheBufferEnd) {
    Bytes stream = {0, 0, 1, 0xBE, 0x7F, 0xF1};   // padding up to byte 32759
    stream.resize(32759, 0xFF);
    const Bytes packet = {0, 0, 1, 0xBD, 0, 15, 0x0F, 0x80, 1, 0, 1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    stream.insert(stream.end(), packet.begin(), packet.end());
    ByteSource source{stream};
    CallbackStream callback(*ByteSource::Callbacks(), &source);
    ProgramStreamDemux demux(&callback, ProgramStreamDemux::PesForm::Mpeg1, nullptr);
    const std::int32_t kind = demux.GetStreamKind(3, 0x80);
    EXPECT_EQ(ReadAll(demux, kind), (Bytes{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
}

// A packet at the end of the first buffer whose header claims to run past
// the packet's own end (and the buffer's): it has no payload, and the audio
// packet behind it is read whole.
TEST(ProgramStreamDemux, HeaderOverrunningItsPacketGivesNoPayload) {
    Bytes stream = {0, 0, 1, 0xBE, 0x7F, 0xF0};   // padding up to byte 32758
    stream.resize(32758, 0xFF);
    const Bytes overrun = {0, 0, 1, 0xE0, 0, 5, 0x80, 0x80, 200, 0x21, 0x00};   // header data of 200 bytes
    const Bytes audio = {0, 0, 1, 0xC0, 0, 7, 0x81, 0x80, 0, 1, 2, 3, 4};
    stream.insert(stream.end(), overrun.begin(), overrun.end());
    stream.insert(stream.end(), audio.begin(), audio.end());
    ByteSource source{stream};
    CallbackStream callback(*ByteSource::Callbacks(), &source);
    ProgramStreamDemux demux(&callback, ProgramStreamDemux::PesForm::Mpeg2, nullptr);
    const std::int32_t kind = demux.GetStreamKind(1, 0xC0);
    EXPECT_EQ(ReadAll(demux, 0), Bytes{});
    EXPECT_EQ(ReadAll(demux, kind), (Bytes{1, 2, 3, 4}));
}

TEST(TransportStreamDemux, AudioEqualsTheElementaryStreamAndDecodes) {
    ASSERT_TRUE(support::HaveTool("ffmpeg"));
    const Multiplexed& m = Made("mpegts");
    const TransportPid pids[2] = {{0x100, true}, {0x101, true}};
    {
        ByteSource source{m.stream};
        CallbackStream callback(*ByteSource::Callbacks(), &source);
        TransportStreamDemux demux(&callback, pids);
        EXPECT_FALSE(demux.IsMultiplexed());
        EXPECT_EQ(ReadAll(demux, 1), m.audio);
        Bytes b(10);
        EXPECT_EQ(demux.Read(b.data(), 10, 1), 0);   // finished
        EXPECT_EQ(demux.GetSize(), 1);
        EXPECT_EQ(demux.Tell(), 0);
    }
    // Foreign, damaged and scrambled packets between the others change nothing.
    Bytes noisy;
    for (std::size_t at = 0; at + 188 <= m.stream.size(); at += 188) {
        const Bytes packet(m.stream.begin() + long(at), m.stream.begin() + long(at + 188));
        noisy.insert(noisy.end(), packet.begin(), packet.end());
        if ((at / 188) % 7 != 3) continue;
        Bytes damaged = packet, scrambled = packet, foreign = packet;
        damaged[1] |= 0x80;
        scrambled[3] |= 0x80;
        foreign[1] = (foreign[1] & 0xE0) | 0x05;
        for (const Bytes* p : {&damaged, &scrambled, &foreign}) noisy.insert(noisy.end(), p->begin(), p->end());
    }
    ByteSource source{noisy};
    CallbackStream callback(*ByteSource::Callbacks(), &source);
    TransportStreamDemux demux(&callback, pids);
    const mp3test::Decoded through = DecodeThrough(demux, 1);
    const mp3test::Decoded direct = l12test::DecodeAll(m.audio);
    EXPECT_EQ(through.format.valid, 1);
    EXPECT_EQ(through.samples, direct.samples);
    // A disabled identifier gives nothing.
    const TransportPid videoOnly[2] = {{0x100, true}, {0x101, false}};
    callback.Seek(0, 0);
    TransportStreamDemux none(&callback, videoOnly);
    Bytes b(10);
    EXPECT_EQ(none.Read(b.data(), 10, 1), 0);
}

// Kind 0 read on past the first chunk lets that chunk go; a read of the
// disabled kind 1 after that gives nothing (its cursor still points at the
// chunk let go).
TEST(TransportStreamDemux, DisabledKindAfterChunksWereDropped) {
    Bytes stream;
    Bytes payload;
    for (std::int32_t n = 0; n < 250; ++n) {
        // One PES packet of 175 payload bytes per transport packet.
        Bytes packet = {0x47, 0x41, 0x00, std::uint8_t(0x10 | (n & 15)), 0, 0, 1, 0xE0, 0, 178, 0x80, 0, 0};
        for (std::int32_t i = 0; i < 175; ++i) packet.push_back(std::uint8_t(n + i));
        payload.insert(payload.end(), packet.begin() + 13, packet.end());
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    ByteSource source{stream};
    CallbackStream callback(*ByteSource::Callbacks(), &source);
    const TransportPid pids[2] = {{0x100, true}, {0x101, false}};
    TransportStreamDemux demux(&callback, pids);
    Bytes b(150 * 175);
    ASSERT_EQ(demux.Read(b.data(), std::int32_t(b.size()), 0), std::int32_t(b.size()));
    EXPECT_EQ(b, Bytes(payload.begin(), payload.begin() + long(b.size())));
    EXPECT_EQ(demux.Read(b.data(), 10, 1), 0);
    EXPECT_EQ(demux.Read(b.data(), 175, 0), 175);
    EXPECT_EQ(b[0], payload[150 * 175]);
}

// A raw image of 2352-byte sectors (24 bytes of header, 2324 of user data,
// 4 of error code), after 100 bytes of something else, holding the MP2 stream.
TEST(SectorStream, ReadsTheUserDataOfRawSectors) {
    ASSERT_TRUE(support::HaveTool("ffmpeg"));
    const Bytes& audio = Made("mpeg").audio;
    const std::size_t sectors = (audio.size() + 2323) / 2324;
    Bytes image(100, 0xEE);
    Bytes user = audio;
    user.resize(sectors * 2324, 0);
    for (std::size_t s = 0; s < sectors; ++s) {
        Bytes header(24, 0xFF);
        header[0] = 0;
        header[12] = std::uint8_t(s);
        image.insert(image.end(), header.begin(), header.end());
        image.insert(image.end(), user.begin() + long(s * 2324), user.begin() + long((s + 1) * 2324));
        image.insert(image.end(), {0xA1, 0xA2, 0xA3, 0xA4});
    }
    ByteSource source{image};
    CallbackStream callback(*ByteSource::Callbacks(), &source);
    SectorStream s(&callback, 100);
    EXPECT_EQ(s.GetSize(), std::int32_t(user.size()));
    EXPECT_EQ(s.Tell(), 0);
    EXPECT_EQ(ReadAll(s, StreamKindData), user);
    EXPECT_EQ(s.Tell(), std::int32_t(user.size()));
    Bytes b(3000);
    EXPECT_EQ(s.Read(b.data(), 10, StreamKindData), 0);

    // Seeks: to a sector's first byte, or inside one on to the next sector.
    EXPECT_EQ(s.Seek(2 * 2324, 0), 2 * 2324);
    EXPECT_EQ(s.GetPosition(), 2 * 2324);
    EXPECT_EQ(s.Read(b.data(), 3000, StreamKindData), 3000);
    EXPECT_EQ(b, Bytes(user.begin() + 2 * 2324, user.begin() + 2 * 2324 + 3000));
    EXPECT_EQ(s.Seek(5000, 0), 3 * 2324);
    EXPECT_EQ(s.Read(b.data(), 10, StreamKindData), 10);
    EXPECT_EQ(b[0], user[3 * 2324]);
    // A position whose source position lies beyond 32 bits: nothing to read.
    EXPECT_GE(s.Seek(INT32_MAX, 0), 0);
    EXPECT_GE(s.Tell(), 0);
    EXPECT_EQ(s.Read(b.data(), 10, StreamKindData), 0);
    EXPECT_EQ(ThrownCode([&] { s.Seek(0, 1); }), 7050);
    EXPECT_EQ(ThrownCode([&] { s.Seek(0, 2); }), 7050);
    // The source moved by hand into sector 4: reading goes on at sector 5.
    callback.Seek(100 + 24 + 4 * 2352 + 7, 0);
    s.UpdatePosition();
    EXPECT_EQ(s.Tell(), 5 * 2324);
    EXPECT_EQ(s.Read(b.data(), 1, StreamKindData), 1);
    EXPECT_EQ(b[0], user[5 * 2324]);

    // Made where the source stands inside sector 1's user data: it starts at
    // sector 2.
    callback.Seek(100 + 24 + 2352 + 5, 0);
    SectorStream later(&callback, 100);
    EXPECT_EQ(later.Tell(), 2 * 2324);
    EXPECT_EQ(later.Read(b.data(), 1, StreamKindData), 1);
    EXPECT_EQ(b[0], user[2 * 2324]);

    // An image cut inside its last sector's user data.
    ByteSource cutSource{Bytes(image.begin(), image.end() - 1000)};
    CallbackStream cut(*ByteSource::Callbacks(), &cutSource);
    SectorStream partial(&cut, 100);
    EXPECT_EQ(partial.GetSize(), std::int32_t(user.size()) - 1000 + 4);
    EXPECT_EQ(ReadAll(partial, StreamKindData), Bytes(user.begin(), user.end() - 1000 + 4));

    // Decoded through the Layer I/II decoder as the MP2 stream is.
    EXPECT_EQ(s.Seek(0, 0), 0);
    EXPECT_EQ(DecodeThrough(s, 1).samples, l12test::DecodeAll(audio).samples);
}

}  // namespace
