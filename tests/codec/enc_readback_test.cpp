// Our own decoder reads back what the encoder writes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "codec/jpg_glue_decode.h"
#include "enc_helpers.h"
#include "picture/bitmap.h"
#include "platform/file_stream.h"
#include "support/support.h"

using namespace enc_test;

namespace {

Bitmap* DecodeOurs(const std::vector<std::uint8_t>& file) {
    FileStream* stream = FileNewMemStream();
    EXPECT_NE(stream, nullptr);
    if (!stream) return nullptr;
    EXPECT_EQ(StreamWrite(stream, file.data(), static_cast<std::int32_t>(file.size())), static_cast<std::int32_t>(file.size()));
    StreamSeek(stream, 0, 0);
    Bitmap* bmp = JpgDecodeStream(stream, 0, 0);
    StreamClose(stream);
    return bmp;
}

}  // namespace

// Grey and 4:4:4 files, sequential one and two pass, with restarts: the
// decoder gives the reference decoder's pixels (colour within one level).
TEST(EncReadBack, GreyAndColourDecodeInOurDecoder) {
    support::TempDir dir;
    for (std::int32_t model : {0, 1}) {
        for (std::int32_t mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE(model * 10 + mode);
            const Picture pic = MakePicture(37, 21, model == 0 ? 1 : 3, 2);
            const EncodeResult r = Encode(pic, model, [&](JpgEncSettings& s) {
                Sampling(s, 1, 1);
                s.optimalTables = mode >= 1;
                s.restartOn = mode == 2;
                s.restartInterval = 1;
            });
            ASSERT_EQ(r.result, 1035);
            Bitmap* bmp = DecodeOurs(r.bytes);
            ASSERT_NE(bmp, nullptr);
            const Decoded ref = Djpeg(r.bytes, dir.path().string());
            ASSERT_EQ(bmp->width, 37);
            ASSERT_EQ(bmp->height, 21);
            ASSERT_EQ(bmp->bits, model == 0 ? 8 : 24);
            int worst = 0;
            for (std::int32_t y = 0; y < 21; ++y)
                for (std::int32_t x = 0; x < 37; ++x)
                    for (std::int32_t c = 0; c < ref.channels; ++c) {
                        // Bitmap pixels are blue, green, red; the PNM's red, green, blue.
                        const int ours = bmp->rows[y][x * ref.channels + (ref.channels == 3 ? 2 - c : 0)];
                        const int theirs = ref.pixels[static_cast<std::size_t>((y * 37 + x) * ref.channels + c)];
                        worst = std::max(worst, std::abs(ours - theirs));
                    }
            EXPECT_LE(worst, model == 0 ? 0 : 1);
            BitDestroy(bmp);
        }
    }
}
