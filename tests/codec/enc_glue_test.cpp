// Saving a Bitmap: what reaches the stream, and who closes it.
#include <gtest/gtest.h>

#include <map>

#include "codec/jpg_glue_encode.h"
#include "enc_helpers.h"
#include "picture/bitmap.h"
#include "platform/file_stream.h"
#include "support/cpu_profiles.h"
#include "support/support.h"

using namespace enc_test;

namespace {

// A stream that collects what is written, can fail a chosen write, and
// records its closing instead of freeing itself.
struct TestStream {
    FileStream stream{};
    std::vector<std::uint8_t> bytes;
    std::int32_t writes = 0;
    std::int32_t shortAt = 0;  // 1-based write call that takes one byte less
    bool closed = false;

    TestStream() {
        Registry()[&stream] = this;
        stream.driver.streamWrite = [](FileStream* s, const void* b, std::int32_t n) -> std::int32_t {
            TestStream* t = Of(s);
            const auto* p = static_cast<const std::uint8_t*>(b);
            t->bytes.insert(t->bytes.end(), p, p + n);
            return ++t->writes == t->shortAt ? n - 1 : n;
        };
        stream.driver.streamClose = [](FileStream* s) { Of(s)->closed = true; };
    }
    ~TestStream() { Registry().erase(&stream); }
    TestStream(const TestStream&) = delete;
    TestStream& operator=(const TestStream&) = delete;
    static std::map<FileStream*, TestStream*>& Registry() {
        static std::map<FileStream*, TestStream*> streams;
        return streams;
    }
    static TestStream* Of(FileStream* s) { return Registry().at(s); }
};

// A Bitmap over the pixels of a picture (rows point into it).
struct TestBitmap {
    Bitmap bmp;
    std::vector<BYTE*> rows;
    std::vector<std::uint8_t> pixels;
    explicit TestBitmap(const Picture& pic) : pixels(pic.pixels) {
        bmp.width = pic.width;
        bmp.height = pic.height;
        bmp.bits = pic.bpp * 8;
        bmp.stride = pic.width * pic.bpp;
        for (std::int32_t y = 0; y < pic.height; ++y) rows.push_back(pixels.data() + static_cast<std::size_t>(y) * bmp.stride);
        bmp.rows = rows.data();
        for (int n = 0; n < 256; ++n) bmp.palette[n] = {BYTE(n), BYTE(n), BYTE(n), 0};
    }
};

}  // namespace

TEST(EncGlue, ColourBitmapIsSavedAndTheStreamClosed) {
    support::TempDir dir;
    const Picture pic = MakePicture(45, 30, 3);
    TestBitmap bmp(pic);
    TestStream out;
    ASSERT_EQ(JpgEncodeBitmap(&out.stream, &bmp.bmp, 75), 0);
    EXPECT_TRUE(out.closed);
    const auto segs = ReadSegments(out.bytes);
    // 4:4:4, one interleaved scan with its optimised tables.
    for (const auto& s : segs) {
        if (s.marker == 0xC0) {
            EXPECT_EQ(s.body, std::vector<std::uint8_t>({8, 0, 30, 0, 45, 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1}));
        }
    }
    const Decoded d = Djpeg(out.bytes, dir.path().string());
    EXPECT_EQ(d.warnings, "");
    EXPECT_EQ(d.width, 45);
}

// Quality above 99 counts as 99; an 8-bit Bitmap is grey through its palette.
TEST(EncGlue, QualityCapAndGreyPalette) {
    const Picture pic = MakePicture(16, 16, 1);
    TestBitmap grey(pic);
    TestStream q100, q99;
    ASSERT_EQ(JpgEncodeBitmap(&q100.stream, &grey.bmp, 100), 0);
    ASSERT_EQ(JpgEncodeBitmap(&q99.stream, &grey.bmp, 99), 0);
    EXPECT_EQ(q100.bytes, q99.bytes);

    // Reversed palette: the file equals the one of the inverted picture.
    TestBitmap reversed(pic);
    for (int n = 0; n < 256; ++n) reversed.bmp.palette[n] = {BYTE(255 - n), BYTE(255 - n), BYTE(255 - n), 0};
    Picture inverted = pic;
    for (auto& p : inverted.pixels) p = static_cast<std::uint8_t>(255 - p);
    TestBitmap plain(inverted);
    TestStream a, b;
    ASSERT_EQ(JpgEncodeBitmap(&a.stream, &reversed.bmp, 80), 0);
    ASSERT_EQ(JpgEncodeBitmap(&b.stream, &plain.bmp, 80), 0);
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(JpgGreyLevel(255, 0, 0), 77);
    EXPECT_EQ(JpgGreyLevel(200, 200, 200), 200);
}

// The glue picks the SIMD routines from the processor; every profile writes
// the same file.
TEST(EncGlue, EveryProcessorProfileWritesTheSameFile) {
    const TestBitmap colour(MakePicture(83, 45, 3)), grey(MakePicture(50, 21, 1));
    for (const TestBitmap* bmp : {&colour, &grey}) {
        std::vector<std::uint8_t> first;
        for (const test::CpuProfile& profile : test::CpuProfiles()) {
            test::UseCpuProfile(profile);
            TestStream out;
            ASSERT_EQ(JpgEncodeBitmap(&out.stream, &bmp->bmp, 90), 0) << profile.name;
            if (first.empty()) first = out.bytes;
            EXPECT_EQ(out.bytes, first) << profile.name;
        }
        test::UseRealCpu();
    }
}

TEST(EncGlue, FailuresLeaveTheStreamOpen) {
    const Picture pic = MakePicture(64, 64, 3, 4);
    TestBitmap bmp(pic);
    {
        TestStream s;
        EXPECT_EQ(JpgEncodeBitmap(&s.stream, &bmp.bmp, 0), -1);
        EXPECT_FALSE(s.closed);
    }
    for (auto [w, h] : {std::pair{0, 8}, std::pair{8, 0}}) {
        TestBitmap empty(MakePicture(w, h, 3));
        TestStream s;
        EXPECT_EQ(JpgEncodeBitmap(&s.stream, &empty.bmp, 75), -1);
        EXPECT_FALSE(s.closed);
        EXPECT_TRUE(s.bytes.empty());
    }
    {
        // The whole file fits one buffer: the only write is the final flush.
        TestStream s;
        s.shortAt = 1;
        EXPECT_EQ(JpgEncodeBitmap(&s.stream, &bmp.bmp, 75), -1);
        EXPECT_FALSE(s.closed);
    }
    {
        TestBitmap big(MakePicture(300, 200, 3, 4));
        TestStream s;
        s.shortAt = 2;
        EXPECT_EQ(JpgEncodeBitmap(&s.stream, &big.bmp, 95), -1);
        EXPECT_FALSE(s.closed);
    }
}
