#include "audio/decode/wave_decoder.h"

#include <gtest/gtest.h>

#include <random>

#include "audio/graph/sound.h"
#include "audio_fixture.h"
#include "platform/file_stream.h"
#include "host/kernel/clock.h"
#include "sound_fixture.h"
#include "support/support.h"

using namespace audiotest;

namespace {

struct Opened {
    explicit Opened(std::vector<std::uint8_t> bytes) : source{std::move(bytes)} {
        holder = DecNewHolder();
        SndOpenWaveDecoder(holder, ByteSource::Callbacks(), &source);
        DecGetFormat(holder, &format);
    }
    ~Opened() { DecFreeHolder(holder); }
    std::vector<std::uint8_t> DecodeAll() {
        std::vector<std::uint8_t> out;
        std::vector<std::uint8_t> block(std::size_t(DecGetMaxBlock(holder)));
        for (int guard = 0; !DecIsAtEnd(holder) && guard < 1000000; ++guard) {
            std::int32_t stamp;
            std::int32_t n = DecDecode(holder, block.data(), &stamp);
            EXPECT_GE(n, 0);
            EXPECT_LE(n, std::int32_t(block.size()));
            out.insert(out.end(), block.begin(), block.begin() + n);
        }
        return out;
    }
    std::int64_t Length() {
        std::int64_t n;
        DecGetLength(holder, &n);
        return n;
    }
    ByteSource source;
    DecoderHolder* holder;
    DecoderFormat format;
};

std::vector<std::uint8_t> Pcm16(std::initializer_list<int> samples) {
    std::vector<std::uint8_t> v;
    for (int s : samples) Put16(v, std::uint16_t(s));
    return v;
}

}  // namespace

TEST(WaveDecoder, PcmPassesThroughTheDataChunk) {
    WaveSpec spec;
    spec.data = Pcm16({1, -1, 300, -300, 32767, -32768});
    Opened w(MakeWave(spec));
    ASSERT_EQ(w.format.valid, 1);
    EXPECT_EQ(w.DecodeAll(), spec.data);
    EXPECT_EQ(w.Length(), 3);
}

TEST(WaveDecoder, ChunksBetweenFormatAndDataAreSkippedWithoutPadBytes) {
    WaveSpec spec;
    spec.data = Pcm16({5, 6});
    std::vector<std::uint8_t> list;
    PutId(list, "LIST");
    Put32(list, 3);  // odd: no pad byte follows
    list.insert(list.end(), {'a', 'b', 'c'});
    spec.chunksBeforeData = list;
    spec.fmtExtra = 2;
    Opened w(MakeWave(spec));
    ASSERT_EQ(w.format.valid, 1);
    EXPECT_EQ(w.DecodeAll(), spec.data);
}

TEST(WaveDecoder, BitsZeroComeFromTheBlockAlign) {
    WaveSpec spec;
    spec.bits = 0;
    spec.blockAlign = 4;
    spec.data = Pcm16({1, 2});
    Opened w(MakeWave(spec));
    ASSERT_EQ(w.format.valid, 1);
    EXPECT_EQ(w.format.bits, 16);
}

TEST(WaveDecoder, EightBitStaysUnsigned) {
    WaveSpec spec;
    spec.channels = 1;
    spec.bits = 8;
    spec.blockAlign = 1;
    spec.data = {0, 128, 255};
    Opened w(MakeWave(spec));
    ASSERT_EQ(w.format.valid, 1);
    EXPECT_EQ(w.format.bits, 8);
    EXPECT_EQ(w.format.dataRate, 44100);
    EXPECT_EQ(w.DecodeAll(), spec.data);
}

TEST(WaveDecoder, DataSizePastTheEndIsClampedToTheStream) {
    WaveSpec spec;
    spec.data = Pcm16({1, 2, 3, 4});
    spec.dataSize = 0xFFFFFFF0u;
    Opened w(MakeWave(spec));
    ASSERT_EQ(w.format.valid, 1);
    EXPECT_EQ(w.Length(), 2);
    EXPECT_EQ(w.DecodeAll(), spec.data);
}

TEST(WaveDecoder, PcmSkipStopsAtTheDataEnd) {
    WaveSpec spec;
    spec.data = Pcm16({1, 2, 3, 4, 5, 6});
    Opened w(MakeWave(spec));
    EXPECT_EQ(DecSkip(w.holder, 4), 4);
    std::uint8_t b[4096];
    std::int32_t stamp;
    EXPECT_EQ(DecDecode(w.holder, b, &stamp), 8);
    EXPECT_EQ(b[0], 3);
    Opened w2(MakeWave(spec));
    EXPECT_EQ(DecSkip(w2.holder, 100), 12);
    EXPECT_EQ(DecIsAtEnd(w2.holder), 1);
}

TEST(WaveDecoder, RefusesFormatsItCannotDecode) {
    struct Case {
        const char* what;
        std::uint16_t tag, channels;
        std::uint32_t rate;
        std::uint16_t blockAlign, bits;
    };
    const Case cases[] = {
        {"rate 0", 1, 2, 0, 4, 16},
        {"no channels", 1, 0, 44100, 4, 16},
        {"12-bit PCM", 1, 1, 44100, 2, 12},
        {"24-bit PCM", 1, 2, 44100, 6, 24},
        {"bits 0 and block align 0", 1, 2, 44100, 0, 0},
        {"float", 3, 2, 44100, 8, 32},
        {"MPEG in WAVE", 0x55, 2, 44100, 1, 0},
        {"ADPCM with 3 channels", 2, 3, 44100, 1024, 4},
        {"MS ADPCM block below its header", 2, 2, 44100, 13, 4},
        {"IMA ADPCM block below its header", 17, 1, 44100, 3, 4},
    };
    for (const Case& c : cases) {
        WaveSpec spec;
        spec.tag = c.tag;
        spec.channels = c.channels;
        spec.rate = c.rate;
        spec.blockAlign = c.blockAlign;
        spec.bits = c.bits;
        spec.data = std::vector<std::uint8_t>(2048, 0x11);
        Opened w(MakeWave(spec));
        EXPECT_EQ(w.format.valid, 0) << c.what;
        EXPECT_EQ(DecIsAtEnd(w.holder), 1) << c.what;
        EXPECT_TRUE(w.DecodeAll().empty()) << c.what;
    }
}

TEST(WaveDecoder, RefusesBrokenHeaders) {
    WaveSpec spec;
    spec.data = Pcm16({1, 2});
    auto good = MakeWave(spec);
    std::vector<std::vector<std::uint8_t>> bad;
    bad.push_back({});
    bad.push_back(std::vector<std::uint8_t>(good.begin(), good.begin() + 11));
    bad.push_back(std::vector<std::uint8_t>(good.begin(), good.begin() + 30));
    bad.push_back(std::vector<std::uint8_t>(good.begin(), good.begin() + 40));
    auto notRiff = good;
    notRiff[0] = 'X';
    bad.push_back(notRiff);
    auto notWave = good;
    notWave[8] = 'X';
    bad.push_back(notWave);
    for (std::size_t i = 0; i < bad.size(); ++i) {
        Opened w(bad[i]);
        EXPECT_EQ(w.format.valid, 0) << i;
    }
    auto lower = good;
    std::memcpy(lower.data(), "riff", 4);
    std::memcpy(lower.data() + 8, "wave", 4);
    Opened w(lower);
    EXPECT_EQ(w.format.valid, 1);
}

TEST(WaveDecoder, AdpcmLengthsAndNoSkip) {
    WaveSpec spec;
    spec.tag = 2;
    spec.channels = 2;
    spec.blockAlign = 512;
    spec.bits = 4;
    spec.data = std::vector<std::uint8_t>(512 * 3 + 100, 0);
    Opened w(MakeWave(spec));
    ASSERT_EQ(w.format.valid, 1);
    EXPECT_EQ(w.format.bits, 16);
    // 500 per whole block; the last 100 bytes give 2 + (100 - 14) x 2 / 2.
    EXPECT_EQ(w.Length(), 3 * 500 + 88);
    EXPECT_EQ(DecSkip(w.holder, 1000), 0);
    EXPECT_EQ(w.DecodeAll().size(), std::size_t(3 * 500 + 88) * 4);
}

TEST(WaveDecoder, AdpcmDataEndingInABlockHeaderStops) {
    WaveSpec spec;
    spec.tag = 17;
    spec.channels = 1;
    spec.blockAlign = 256;
    spec.bits = 4;
    spec.data = std::vector<std::uint8_t>(256 + 3, 0);
    Opened w(MakeWave(spec));
    EXPECT_EQ(w.Length(), 1 + 252 * 2);
    EXPECT_EQ(w.DecodeAll().size(), std::size_t(1 + 252 * 2) * 2);
}

// Files made by sox (and ffmpeg) decode to exactly what sox decodes them to.
// Microsoft ADPCM's predictor divides by 256 truncating toward zero, as
// ffmpeg does; sox shifts (rounding down), so those files are checked against
// ffmpeg's decode.
TEST(WaveDecoderReference, MatchesSoxDecode) {
    support::TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> make;  // arguments of the making tool after the input
        bool ffmpeg;
        bool keepEncoding;  // compare the file's own PCM bytes
        bool ffmpegDecode;  // the reference decode is ffmpeg's
    };
    const std::string src = (dir / "src.wav").string();
    ASSERT_EQ(support::RunTool({"sox", "-R", "-n", "-r", "22050", "-c", "2", "-b", "16", src, "synth", "1.7",
                                "sine", "200-6000", "pinknoise", "vol", "0.7"})
                  .exitCode,
              0);
    const Case cases[] = {
        {"pcm16s", {"-b", "16", "-c", "2"}, false, true, false},
        {"pcm16m", {"-b", "16", "-c", "1"}, false, true, false},
        {"pcm8s", {"-b", "8", "-e", "unsigned-integer", "-c", "2"}, false, true, false},
        {"pcm8m", {"-b", "8", "-e", "unsigned-integer", "-c", "1"}, false, true, false},
        {"msm", {"-e", "ms-adpcm", "-c", "1"}, false, false, true},
        {"mss", {"-e", "ms-adpcm", "-c", "2"}, false, false, true},
        {"imam", {"-e", "ima-adpcm", "-c", "1"}, false, false, false},
        {"imas_ff", {"-c:a", "adpcm_ima_wav", "-ac", "2"}, true, false, false},
        {"mss_ff", {"-c:a", "adpcm_ms", "-ac", "2"}, true, false, true},
        {"imam_ff", {"-c:a", "adpcm_ima_wav", "-ac", "1"}, true, false, false},
    };
    for (const Case& c : cases) {
        const std::string file = (dir / (std::string(c.name) + ".wav")).string();
        std::vector<std::string> make;
        if (c.ffmpeg) {
            make = {"ffmpeg", "-loglevel", "error", "-y", "-i", src};
            make.insert(make.end(), c.make.begin(), c.make.end());
        } else {
            make = {"sox", src};
            make.insert(make.end(), c.make.begin(), c.make.end());
        }
        make.push_back(file);
        auto made = support::RunTool(make);
        ASSERT_EQ(made.exitCode, 0) << c.name << made.err;
        const std::string raw = (dir / (std::string(c.name) + ".raw")).string();
        std::vector<std::string> decode = {"sox", file, "-t", "raw"};
        if (!c.keepEncoding) decode.insert(decode.end(), {"-e", "signed-integer", "-b", "16"});
        decode.push_back(raw);
        auto ran = support::RunTool(decode);
        ASSERT_EQ(ran.exitCode, 0) << c.name << ran.err;
        if (c.ffmpegDecode) {
            ran = support::RunTool({"ffmpeg", "-loglevel", "error", "-y", "-i", file, "-f", "s16le", raw});
            ASSERT_EQ(ran.exitCode, 0) << c.name << ran.err;
        }
        Opened w(support::ReadFileBytes(file));
        ASSERT_EQ(w.format.valid, 1) << c.name;
        auto ours = w.DecodeAll();
        auto theirs = support::ReadFileBytes(raw);
        EXPECT_EQ(ours.size(), theirs.size()) << c.name;
        EXPECT_TRUE(ours == theirs) << c.name;
        const std::int32_t frameBytes = w.format.channels * w.format.bits / 8;
        EXPECT_EQ(w.Length(), std::int64_t(theirs.size()) / frameBytes) << c.name;
    }
}

// Damaged files end with the failure result or a short decode, never a crash
// or an overread (run under the sanitizer preset).
TEST(WaveDecoderHostile, RandomDamagesNeverCrash) {
    host::VirtualClockScope clock;
    std::vector<std::vector<std::uint8_t>> seeds;
    for (std::uint16_t tag : {1, 2, 17}) {
        for (std::uint16_t channels : {1, 2}) {
            WaveSpec spec;
            spec.tag = tag;
            spec.channels = channels;
            spec.blockAlign = tag == 1 ? std::uint16_t(2 * channels) : 256;
            spec.bits = tag == 1 ? 16 : 4;
            spec.data.resize(1500);
            std::mt19937 g(tag * 10 + channels);
            for (auto& b : spec.data) b = std::uint8_t(g());
            seeds.push_back(MakeWave(spec));
        }
    }
    std::mt19937 random(1234);
    for (int i = 0; i < 4000; ++i) {
        auto bytes = seeds[std::size_t(i) % seeds.size()];
        int damages = 1 + int(random() % 4);
        for (int d = 0; d < damages; ++d) {
            switch (random() % 4) {
                case 0:  // one byte of the headers
                    if (bytes.size() > 60) bytes[random() % 60] = std::uint8_t(random());
                    break;
                case 1:  // truncate
                    bytes.resize(random() % (bytes.size() + 1));
                    break;
                case 2:  // a size field made huge or odd
                    if (bytes.size() > 44) {
                        std::size_t at = (random() % 2) ? 4 + 36 : 16;
                        std::uint32_t v = std::uint32_t(random());
                        std::memcpy(bytes.data() + at, &v, 4);
                    }
                    break;
                default:  // block align or channels
                    if (bytes.size() > 34) bytes[32 + random() % 3] = std::uint8_t(random());
                    break;
            }
        }
        Opened w(bytes);
        auto out = w.DecodeAll();
        EXPECT_LE(out.size(), bytes.size() * 4 + 8192);
        // Every tenth also through the file type, pumped to its end.
        if (i % 10 == 0) {
            FileStream* file = FileNewMemStream();
            if (!bytes.empty()) StreamWrite(file, bytes.data(), std::int32_t(bytes.size()));
            StreamSeek(file, 0, 0);
            Sound* sound = SndOpen(SndTypeRiffWave, file);
            if (!sound) {
                StreamClose(file);
                continue;
            }
            EXPECT_LE(Drain(sound).size(), bytes.size() * 2 + 8192);
            SndFree(sound);
        }
    }
}
