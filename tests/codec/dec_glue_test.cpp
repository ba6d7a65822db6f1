// The decode glue: finding the JPEG start in a stream, decoding into a
// Bitmap, and the target-box path that must never lose a picture.

#include <gtest/gtest.h>

#include "codec/jpg_glue_decode.h"
#include "dec_helpers.h"
#include "display/low/cpu_caps.h"
#include "host/kernel/cpu.h"
#include "picture/bitmap.h"
#include "platform/file_stream.h"

using namespace dec_test;

namespace {

// A memory stream holding the bytes, positioned at 0.
struct MemStream {
    FileStream* stream = FileNewMemStream();
    explicit MemStream(const Bytes& bytes) {
        if (!bytes.empty()) StreamWrite(stream, bytes.data(), static_cast<std::int32_t>(bytes.size()));
        StreamSeek(stream, 0, 0);
    }
    ~MemStream() { StreamClose(stream); }
};

struct BitmapOwner {
    Bitmap* bmp;
    ~BitmapOwner() { BitDestroy(bmp); }
};

// Runs the glue on a processor without MMX, so the accurate transform decodes.
class GlueWithoutMmx : public ::testing::Test {
protected:
    void SetUp() override {
        host::CpuSimulate(host::CpuSimulation{});
        CpuResetSnapshot();
    }
    void TearDown() override {
        host::CpuUseMachine();
        CpuResetSnapshot();
    }
};

// Compares a Bitmap with djpeg's output of the same file.
int BitmapDifference(const Bitmap* bmp, const Bytes& jpeg) {
    Pnm ours{bmp->width, bmp->height, bmp->bits / 8, {}};
    for (std::int32_t y = 0; y < bmp->height; ++y) ours.pixels.insert(ours.pixels.end(), bmp->rows[y], bmp->rows[y] + bmp->stride);
    return MaxDifference(ours, Djpeg(jpeg));
}

Bytes WithPrefix(std::size_t prefix, const Bytes& jpeg) {
    Bytes out(prefix, 0x11);
    out.insert(out.end(), jpeg.begin(), jpeg.end());
    return out;
}

}  // namespace

TEST(DecodeGlue, ProbeScores) {
    const Bytes jpeg = Cjpeg(MakePicture(16, 16, 1), {});
    struct Case {
        std::size_t prefix;
        int score;
    } cases[] = {{0, 80}, {54, 91}, {128, 80}, {726, 80}, {854, 70}, {2780, 60}, {4294, 60}, {55, 0}, {1000, 0}};
    for (const Case& c : cases) {
        MemStream m(WithPrefix(c.prefix, jpeg));
        EXPECT_EQ(JpgProbeStream(m.stream), c.score) << "offset " << c.prefix;
    }
    MemStream bf(Bytes{0xFF, 0xD8, 0xFF, 0xBF, 0, 0, 0, 0});
    EXPECT_EQ(JpgProbeStream(bf.stream), 0);
    MemStream shortStream(Bytes(57, 0));
    EXPECT_EQ(JpgProbeStream(shortStream.stream), 0);
    EXPECT_EQ(JpgProbeStream(nullptr), 0);
}

TEST_F(GlueWithoutMmx, GreyAndColourBitmapsMatchReference) {
    const Bytes grey = Cjpeg(MakePicture(50, 21, 1, 9), {"-quality", "90"});
    MemStream g(grey);
    BitmapOwner gb{JpgDecodeStream(g.stream, -1, -1)};
    ASSERT_NE(gb.bmp, nullptr);
    EXPECT_EQ(gb.bmp->bits, 8);
    EXPECT_STREQ(gb.bmp->name, "jpeg");
    EXPECT_EQ(gb.bmp->palette[200].red, 200) << "grey ramp";
    EXPECT_EQ(BitmapDifference(gb.bmp, grey), 0);

    const Bytes colour = Cjpeg(MakePicture(50, 21, 3, 9), {"-quality", "90", "-sample", "1x1"});
    MemStream c(WithPrefix(54, colour));
    BitmapOwner cb{JpgDecodeStream(c.stream, -1, -1)};
    ASSERT_NE(cb.bmp, nullptr);
    EXPECT_EQ(cb.bmp->bits, 24);
    EXPECT_LE(BitmapDifference(cb.bmp, colour), 1);
}

TEST_F(GlueWithoutMmx, TargetBoxFallsBackToFullSize) {
    // Reductions are refused (1044 without MMX); the picture comes back whole.
    const Bytes jpeg = Cjpeg(MakePicture(200, 150, 3, 4), {"-sample", "1x1"});
    for (auto [bw, bh] : {std::pair{20, 15}, {50, 40}, {150, 100}, {4000, 3000}}) {
        MemStream m(jpeg);
        BitmapOwner b{JpgDecodeStream(m.stream, bw, bh)};
        ASSERT_NE(b.bmp, nullptr) << bw << "x" << bh;
        EXPECT_EQ(b.bmp->width, 200);
        EXPECT_EQ(b.bmp->height, 150);
    }
}

TEST(DecodeGlue, TargetBoxWithMmxFallsBackToFullSize) {
    // With MMX the decoder keeps the resize and refuses it (1041).
    host::CpuSimulation cpu;
    cpu.leaves[0] = {1, 0x756E6547, 0x6C65746E, 0x49656E69};   // "GenuineIntel"
    cpu.leaves[1] = {0x633, 0, 0, 0x00800001};                // FPU, MMX
    host::CpuSimulate(cpu);
    CpuResetSnapshot();
    CpuCaps caps;
    CpuGetCaps(&caps);
    EXPECT_EQ(caps.Word(3), 1u);
    const Bytes jpeg = Cjpeg(MakePicture(160, 96, 1, 4), {});
    MemStream m(jpeg);
    BitmapOwner b{JpgDecodeStream(m.stream, 40, 24)};
    host::CpuUseMachine();
    CpuResetSnapshot();
    ASSERT_NE(b.bmp, nullptr);
    EXPECT_EQ(b.bmp->width, 160);
    EXPECT_LE(BitmapDifference(b.bmp, jpeg), 3) << "matrix transform";
}

TEST(DecodeGlue, RefusedAndBrokenInputGiveNull) {
    const Pnm colour = MakePicture(40, 30, 3, 1);
    const Bytes subsampled = Cjpeg(colour, {"-sample", "2x2"});
    MemStream s(subsampled);
    EXPECT_EQ(JpgDecodeStream(s.stream, -1, -1), nullptr);
    MemStream b(subsampled);
    EXPECT_EQ(JpgDecodeStream(b.stream, 10, 10), nullptr) << "no fallback for a refused layout";
    MemStream none(Bytes(100, 0));
    EXPECT_EQ(JpgDecodeStream(none.stream, -1, -1), nullptr);
    Bytes cut = Cjpeg(colour, {"-sample", "1x1"});
    cut.resize(20);
    MemStream c(cut);
    EXPECT_EQ(JpgDecodeStream(c.stream, -1, -1), nullptr);
}

TEST(DecodeGlue, OversizedFrameFailsBeforeAllocating) {
    // 65535 x 65535 colour is 12 GB of pixels: refused by the size check.
    Bytes jpeg = Cjpeg(MakePicture(8, 8, 3, 1), {"-sample", "1x1"});
    const std::ptrdiff_t sof = FindMarker(jpeg, 0xC0);
    ASSERT_GE(sof, 0);
    for (int i = 5; i <= 8; ++i) jpeg[static_cast<std::size_t>(sof) + static_cast<std::size_t>(i)] = 0xFF;
    MemStream m(jpeg);
    EXPECT_EQ(JpgDecodeStream(m.stream, -1, -1), nullptr);
    MemStream boxed(jpeg);
    EXPECT_EQ(JpgDecodeStream(boxed.stream, 100, 100), nullptr);
}

TEST(DecodeGlue, EmptyFrameWithBoxNeverDivides) {
    Bytes jpeg = Cjpeg(MakePicture(8, 8, 1, 1), {});
    const std::ptrdiff_t sof = FindMarker(jpeg, 0xC0);
    ASSERT_GE(sof, 0);
    jpeg[static_cast<std::size_t>(sof) + 5] = 0;   // height 0
    jpeg[static_cast<std::size_t>(sof) + 6] = 0;
    MemStream m(jpeg);
    BitmapOwner b{JpgDecodeStream(m.stream, 100, 100)};
    ASSERT_NE(b.bmp, nullptr);
    EXPECT_EQ(b.bmp->height, 0);
}
