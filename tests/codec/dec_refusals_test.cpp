// Pictures the decoder refuses, through its plain functions and through the
// glue's JpgDecodeStream: a failure code (null from the glue), never a crash.
//
// A DC Huffman table whose symbol is a magnitude size above 15: such a size
// cannot be a baseline DC difference, so the scan fails with 1002 instead of
// reading that many magnitude bits. The pictures are built byte by byte so
// the code that carries the size is the first one in the entropy data, once
// short enough for the lookahead table and once long enough for the
// bit-by-bit path.
//
// Pictures whose bands hold more rows than the 8 that every decodable
// picture delivers: a vertical sampling factor of 2, 3 or 4 makes bands of
// 16, 24 or 32 rows. The decoder refuses them at the first band, and the
// glue must hand it a row table of the full band (the sanitizer build sees
// any write past a shorter one) and return null.

#include <gtest/gtest.h>

#include <string>

#include "codec/jpg_glue_decode.h"
#include "dec_helpers.h"
#include "picture/bitmap.h"
#include "platform/file_stream.h"

using namespace dec_test;

namespace {

void Append(Bytes& out, std::initializer_list<std::uint8_t> bytes) { out.insert(out.end(), bytes); }

// One 8x8 grey block, quantiser 1 everywhere. The DC table holds one code,
// `codeLength` zero bits long, for `symbol`; the AC table one 1-bit code for
// EOB. The entropy data is that DC code, 15 one bits (the magnitude when the
// symbol is 15) and the EOB code.
Bytes OneBlockPicture(int codeLength, std::uint8_t symbol) {
    Bytes j{0xFF, 0xD8};
    Append(j, {0xFF, 0xDB, 0x00, 0x43, 0x00});
    j.insert(j.end(), 64, 1);
    Append(j, {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00});
    Append(j, {0xFF, 0xC4, 0x00, 0x14, 0x00});
    for (int l = 1; l <= 16; ++l) j.push_back(l == codeLength ? 1 : 0);
    j.push_back(symbol);
    Append(j, {0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01});
    j.insert(j.end(), 15, 0);
    j.push_back(0x00);
    Append(j, {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
    if (codeLength == 1) {
        // 0 | 1111111 11111111 | 0, padded with one bits; 0xFF stuffed.
        Append(j, {0x7F, 0xFF, 0x00, 0x7F});
    } else {
        // 000000000 | 1111111 11111111 | 0, padded with one bits.
        EXPECT_EQ(codeLength, 9);
        Append(j, {0x00, 0x7F, 0xFF, 0x00, 0x7F});
    }
    Append(j, {0xFF, 0xD9});
    return j;
}

Bitmap* DecodeThroughGlue(const Bytes& jpeg, std::int32_t boxWidth = -1, std::int32_t boxHeight = -1) {
    FileStream* s = FileNewMemStream();
    StreamWrite(s, jpeg.data(), static_cast<std::int32_t>(jpeg.size()));
    StreamSeek(s, 0, 0);
    Bitmap* bmp = JpgDecodeStream(s, boxWidth, boxHeight);
    StreamClose(s);
    return bmp;
}

const Tweak kAccurate = [](JpgDecSettings& s) { s.mmx = 0; };
const Tweak kMatrix = [](JpgDecSettings& s) {
    s.mmx = 1;
    s.idctMode = 0;
};

}  // namespace

TEST(DecoderDcSize, SizeFifteenIsStillADifference) {
    // The largest baseline size: the fixture itself is a valid picture. A
    // difference of 32767 lies far outside the sample range, where the
    // reference wraps and we saturate, so only its reading is compared.
    for (int length : {1, 9}) {
        const Bytes jpeg = OneBlockPicture(length, 15);
        const Pnm reference = Djpeg(jpeg);
        ASSERT_EQ(reference.pixels.size(), 64u) << "code length " << length;
        for (const Tweak& t : {kAccurate, kMatrix}) {
            const Decoded d = Decode(jpeg, t);
            ASSERT_EQ(d.result, JpgCode::Ok) << "code length " << length;
            EXPECT_EQ(d.picture.pixels, Bytes(64, 255)) << "code length " << length;
        }
        Bitmap* bmp = DecodeThroughGlue(jpeg);
        ASSERT_NE(bmp, nullptr) << "code length " << length;
        EXPECT_EQ(bmp->rows[7][7], 255);
        BitDestroy(bmp);
    }
}

TEST(DecoderDcSize, SizesAboveFifteenFailWithUndefinedCode) {
    for (int length : {1, 9}) {
        for (int symbol : {16, 17, 31, 255}) {
            const std::string what = "code length " + std::to_string(length) + ", size " + std::to_string(symbol);
            const Bytes jpeg = OneBlockPicture(length, static_cast<std::uint8_t>(symbol));
            EXPECT_EQ(Decode(jpeg, kAccurate).result, 1002) << what;
            EXPECT_EQ(Decode(jpeg, kMatrix).result, 1002) << what << ", matrix transform";
            Bitmap* bmp = DecodeThroughGlue(jpeg);
            EXPECT_EQ(bmp, nullptr) << what;
            BitDestroy(bmp);
        }
    }
}

TEST(GlueBands, BandsOfMoreThanEightRowsAreRefusedCleanly) {
    struct Case {
        int channels;
        const char* sampling;
        std::int32_t rows;
        JpgResult refusal;
    };
    const Case cases[] = {
        {1, "1x2", 16, JpgCode::NoOutputLayout},
        {1, "1x3", 24, JpgCode::NoOutputLayout},
        {1, "2x4", 32, JpgCode::NoOutputLayout},
        {3, "1x2,1x1,1x1", 16, JpgCode::Subsampled},
        {3, "1x4,1x1,1x1", 32, JpgCode::Subsampled},
        {3, "2x4,1x1,1x1", 32, JpgCode::Subsampled},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.channels) + " components, " + c.sampling;
        std::vector<std::string> args{"-sample", c.sampling};
        if (c.channels == 1) args.push_back("-grayscale");
        // Taller than two bands, with a last band cut short.
        const Bytes jpeg = Cjpeg(MakePicture(37, 2 * c.rows + 5, 3, 4), args);
        ASSERT_EQ(Djpeg(jpeg).height, 2 * c.rows + 5) << what << ": the reference reads it";

        const Decoded d = Decode(jpeg);
        EXPECT_EQ(d.info.rowsPerCall, c.rows) << what;
        EXPECT_EQ(d.result, c.refusal) << what;
        for (auto [w, h] : {std::pair{-1, -1}, std::pair{4, 4}}) {
            Bitmap* bmp = DecodeThroughGlue(jpeg, w, h);
            EXPECT_EQ(bmp, nullptr) << what << ", box " << w;
            BitDestroy(bmp);
        }
    }
}
