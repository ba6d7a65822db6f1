// The decoder against libjpeg-turbo's djpeg -dct int on files made by cjpeg.
// Grey output must match exactly. Colour output may differ by 1 in a sample:
// our YCbCr conversion works with 14 fraction bits (1.402 = 22970 / 2^14 and
// so on), djpeg with 16, so a few rounding boundaries fall differently.

#include <gtest/gtest.h>

#include "dec_helpers.h"
#include "support/support.h"

using namespace dec_test;

namespace {

const Tweak kPortable = [](JpgDecSettings& s) { s.mmx = 0; };

// Decodes with the accurate transform and returns the largest difference to djpeg.
int DifferenceToDjpeg(const Bytes& jpeg) {
    const Decoded d = Decode(jpeg, kPortable);
    EXPECT_EQ(d.result, JpgCode::Ok);
    EXPECT_EQ(d.damaged, 0);
    return MaxDifference(d.picture, Djpeg(jpeg));
}

}  // namespace

TEST(DecoderReference, GreyEveryQualityIsExact) {
    const Pnm picture = MakePicture(67, 45, 1, 3);
    for (int q = 1; q <= 100; ++q) {
        const Bytes jpeg = Cjpeg(picture, {"-quality", std::to_string(q)});
        EXPECT_EQ(DifferenceToDjpeg(jpeg), 0) << "quality " << q;
    }
}

TEST(DecoderReference, LowQualityUsesSixteenBitTablesAndSof1) {
    const Bytes jpeg = Cjpeg(MakePicture(40, 24, 1), {"-quality", "10"});
    ASSERT_GE(FindMarker(jpeg, 0xC1), 0) << "cjpeg made no extended sequential frame";
    const std::ptrdiff_t dqt = FindMarker(jpeg, 0xDB);
    ASSERT_GE(dqt, 0);
    EXPECT_EQ(jpeg[static_cast<std::size_t>(dqt) + 4] >> 4, 1) << "first table is not 16-bit";
    EXPECT_EQ(DifferenceToDjpeg(jpeg), 0);
}

TEST(DecoderReference, ColourEveryQualityWithinOne) {
    const Pnm picture = MakePicture(61, 37, 3, 5);
    for (int q = 1; q <= 100; ++q) {
        const Bytes jpeg = Cjpeg(picture, {"-quality", std::to_string(q), "-sample", "1x1"});
        EXPECT_LE(DifferenceToDjpeg(jpeg), 1) << "quality " << q;
    }
}

TEST(DecoderReference, OddSizes) {
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 9}, {9, 1}, {7, 7}, {8, 8}, {15, 17}, {16, 16}, {33, 2}, {100, 1}, {257, 131}};
    for (const auto& [w, h] : sizes) {
        const Bytes grey = Cjpeg(MakePicture(w, h, 1, static_cast<std::uint32_t>(w * h)), {"-quality", "85"});
        EXPECT_EQ(DifferenceToDjpeg(grey), 0) << w << "x" << h << " grey";
        const Bytes colour = Cjpeg(MakePicture(w, h, 3, static_cast<std::uint32_t>(w + h)), {"-quality", "85", "-sample", "1x1"});
        EXPECT_LE(DifferenceToDjpeg(colour), 1) << w << "x" << h << " colour";
    }
}

TEST(DecoderReference, RestartIntervals) {
    // MCU counts (nB) and MCU rows (n), crossing RST7 -> RST0 several times.
    const char* intervals[] = {"1B", "2B", "7B", "9B", "1", "3"};
    const Pnm grey = MakePicture(75, 61, 1, 11);
    const Pnm colour = MakePicture(75, 61, 3, 12);
    for (const char* r : intervals) {
        EXPECT_EQ(DifferenceToDjpeg(Cjpeg(grey, {"-restart", r})), 0) << "grey restart " << r;
        EXPECT_LE(DifferenceToDjpeg(Cjpeg(colour, {"-restart", r, "-sample", "1x1"})), 1) << "colour restart " << r;
    }
}

TEST(DecoderReference, SeparateScansReadSideBySide) {
    const Pnm colour = MakePicture(203, 77, 3, 21);
    const char* scripts[] = {"0;\n1;\n2;\n", "0 1;\n2;\n", "2;\n0;\n1;\n", "1;\n0 2;\n"};
    // With -optimize every scan brings its own Huffman tables, redefining
    // the ids that earlier scans were bound to.
    for (const char* extra : {"-restart", "-optimize"}) {
        for (const char* script : scripts) {
            support::TempDir dir;
            support::WriteFileText(dir / "scans.txt", script);
            std::vector<std::string> args{"-sample", "1x1", "-scans", (dir / "scans.txt").string(), extra};
            if (std::string(extra) == "-restart") args.push_back("2B");
            const Bytes jpeg = Cjpeg(colour, args);
            const Decoded d = Decode(jpeg, kPortable);
            EXPECT_EQ(d.result, JpgCode::Ok) << script << extra;
            EXPECT_EQ(d.info.multiScan, 1) << script;
            EXPECT_EQ(d.damaged, 0) << script << extra;
            EXPECT_LE(MaxDifference(d.picture, Djpeg(jpeg)), 1) << script << extra;
        }
    }
}

TEST(DecoderReference, LargeStreamThroughBlockChain) {
    // Several 8 KB blocks of stored stream, read by three scans at once.
    support::TempDir dir;
    support::WriteFileText(dir / "scans.txt", "0;\n1;\n2;\n");
    const Pnm colour = MakePicture(320, 240, 3, 8);
    const Bytes jpeg = Cjpeg(colour, {"-sample", "1x1", "-quality", "97", "-scans", (dir / "scans.txt").string()});
    ASSERT_GT(jpeg.size(), 5u * 8192);
    EXPECT_LE(DifferenceToDjpeg(jpeg), 1);
}

TEST(DecoderReference, MatrixTransformStaysCloseToReference) {
    // The transform chosen with MMX rounds differently; it stays within a
    // few levels of the accurate one on ordinary pictures.
    for (int q : {50, 75, 95}) {
        const Bytes jpeg = Cjpeg(MakePicture(64, 48, 1, 4), {"-quality", std::to_string(q)});
        const Decoded d = Decode(jpeg, [](JpgDecSettings& s) { s.mmx = 1; });
        ASSERT_EQ(d.result, JpgCode::Ok);
        EXPECT_LE(MaxDifference(d.picture, Djpeg(jpeg)), 3) << "quality " << q;
    }
}

TEST(DecoderReference, UnsupportedCodingsFailWithTheirCodes) {
    const Pnm colour = MakePicture(48, 32, 3, 2);
    const Pnm grey = MakePicture(48, 32, 1, 2);
    EXPECT_EQ(Decode(Cjpeg(colour, {"-progressive"})).result, JpgCode::Progressive);
    EXPECT_EQ(Decode(Cjpeg(grey, {"-progressive"})).result, JpgCode::Progressive);
    const Bytes arithmetic = Cjpeg(colour, {"-arithmetic", "-sample", "1x1"});
    const std::ptrdiff_t dac = FindMarker(arithmetic, 0xCC);
    const std::ptrdiff_t sof9 = FindMarker(arithmetic, 0xC9);
    ASSERT_GE(sof9, 0);
    // A DAC segment before the frame is met first; else the frame marker is refused.
    EXPECT_EQ(Decode(arithmetic).result, dac >= 0 && dac < sof9 ? JpgCode::Arithmetic : JpgCode::BadFrameMarker);
    for (const char* sampling : {"2x2", "2x1", "1x2"}) {
        const Decoded d = Decode(Cjpeg(colour, {"-sample", sampling}));
        EXPECT_EQ(d.result, JpgCode::Subsampled) << sampling;
        EXPECT_EQ(d.info.width, 48) << "the header is read before the refusal";
    }
}

TEST(DecoderReference, BuffersChunksAndMissingEoiDecodeTheSame) {
    // Buffer sizes of 0 and 1 are raised to working sizes; a reader that
    // hands out 7 bytes at a time changes nothing.
    const Bytes jpeg = Cjpeg(MakePicture(90, 50, 1, 13), {"-restart", "3B", "-quality", "92"});
    const Pnm reference = Djpeg(jpeg);
    for (const auto& sizes : {std::pair{0, 0}, {1, 1}, {64, 4}, {100000, 100000}}) {
        const std::int32_t readBuffer = sizes.first, scanBuffer = sizes.second;
        const Decoded d = Decode(jpeg, [&](JpgDecSettings& s) {
            s.mmx = 0;
            s.readBufferSize = readBuffer;
            s.scanBufferSize = scanBuffer;
        });
        EXPECT_EQ(d.result, JpgCode::Ok);
        EXPECT_EQ(MaxDifference(d.picture, reference), 0) << readBuffer << " / " << scanBuffer;
    }
    MemoryInput in{&jpeg, 0, 7};
    JpegDecoder* dec = nullptr;
    ASSERT_EQ(JpgDecCreate(&dec, &in, ReadMemory), JpgCode::Ok);
    JpgImageInfo info;
    ASSERT_EQ(JpgDecGetInfo(dec, &info), JpgCode::Ok);
    Pnm ours{90, 50, 1, Bytes(90 * 56)};
    for (int y = 0; y < 50; y += 8) {
        std::uint8_t* rows[8];
        for (int i = 0; i < 8; ++i) rows[i] = ours.pixels.data() + 90 * (y + i);
        ASSERT_EQ(JpgDecReadRows(dec, rows), JpgCode::Ok);
    }
    JpgDecDestroy(dec);
    ours.pixels.resize(90 * 50);
    EXPECT_EQ(MaxDifference(ours, reference), 0);

    // Without its EOI the stream decodes as if the supplied end marker stood there.
    const Bytes noEoi(jpeg.begin(), jpeg.end() - 2);
    const Decoded d = Decode(noEoi, kPortable);
    EXPECT_EQ(d.result, JpgCode::Ok);
    EXPECT_EQ(MaxDifference(d.picture, reference), 0);
}
