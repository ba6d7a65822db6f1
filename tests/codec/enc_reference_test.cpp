// The encoder's output checked against the reference JPEG tools.
#include <gtest/gtest.h>

#include <cmath>

#include "enc_helpers.h"
#include "support/support.h"

using namespace enc_test;

namespace {

struct Config {
    const char* name;
    std::int32_t model;  // 0 grey, 1 YCbCr
    std::int32_t h0, v0;
    std::int32_t restart;  // restart interval in MCUs, 0 none
};

const Config kConfigs[] = {
    {"grey", 0, 1, 1, 0},   {"444", 1, 1, 1, 0},  {"422", 1, 2, 1, 0},   {"420", 1, 2, 2, 0},
    {"411planes", 1, 1, 2, 0}, {"444restart", 1, 1, 1, 3}, {"greyrestart", 0, 1, 1, 1},
};

Tweak With(const Config& c, std::int32_t optimal, std::int32_t progressive) {
    return [=](JpgEncSettings& s) {
        Sampling(s, c.h0, c.v0);
        s.optimalTables = optimal;
        s.progressive = progressive;
        s.quality = 80;
        if (c.restart) {
            s.restartOn = 1;
            s.restartInterval = c.restart;
            s.intervalInMcus = 1;
        }
    };
}

}  // namespace

// The two-pass tables and data are the optimal coding of the one-pass file
// as the reference optimiser computes it. The optimiser replaces blocks that
// only fill a subsampled MCU beyond the picture by flat ones, so subsampled
// pictures are whole MCUs wide and high here.
TEST(EncReference, TwoPassEqualsReferenceOptimiser) {
    ASSERT_TRUE(support::RequireTool("jpegtran"));
    support::TempDir dir;
    for (const Config& c : kConfigs) {
        SCOPED_TRACE(c.name);
        const bool subsampled = c.h0 * c.v0 > 1;
        const Picture pic = MakePicture(subsampled ? 96 : 83, subsampled ? 48 : 45, c.model == 0 ? 1 : 3);
        const EncodeResult one = Encode(pic, c.model, With(c, 0, 0));
        const EncodeResult two = Encode(pic, c.model, With(c, 1, 0));
        ASSERT_EQ(one.result, 1035);
        ASSERT_EQ(two.result, 1035);
        support::WriteFileBytes(dir / "one.jpg", one.bytes);
        std::vector<std::string> argv = {"jpegtran", "-optimize", "-copy", "none"};
        if (c.restart) argv.insert(argv.end(), {"-restart", std::to_string(c.restart) + "B"});
        argv.push_back((dir / "one.jpg").string());
        const auto run = support::RunTool(argv);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::uint8_t> ref(run.out.begin(), run.out.end());
        const auto ours = ReadSegments(two.bytes);
        const auto theirs = ReadSegments(ref);
        EXPECT_EQ(DhtTables(ours), DhtTables(theirs));
        std::vector<std::vector<std::uint8_t>> ourScans, theirScans;
        for (const auto& s : ours)
            if (s.marker == 0xDA) ourScans.push_back(s.scanData);
        for (const auto& s : theirs)
            if (s.marker == 0xDA) theirScans.push_back(s.scanData);
        EXPECT_EQ(ourScans, theirScans);
    }
}

// Progressive coding is lossless over the quantised coefficients: it decodes
// to exactly the pixels of the sequential file, one pass or two.
TEST(EncReference, ProgressiveDecodesToSequentialPixels) {
    support::TempDir dir;
    for (const Config& c : kConfigs) {
        SCOPED_TRACE(c.name);
        const Picture pic = MakePicture(77, 53, c.model == 0 ? 1 : 3, 7);
        const Decoded seq = Djpeg(Encode(pic, c.model, With(c, 0, 0)).bytes, dir.path().string());
        for (std::int32_t optimal : {0, 1}) {
            const EncodeResult prog = Encode(pic, c.model, With(c, optimal, 1));
            ASSERT_EQ(prog.result, 1035);
            EXPECT_EQ(Markers(ReadSegments(prog.bytes))[2 + (c.restart ? 1 : 0)], 0xC2);
            const Decoded p = Djpeg(prog.bytes, dir.path().string());
            EXPECT_EQ(p.warnings, "");
            EXPECT_EQ(p.pixels, seq.pixels) << "optimal " << optimal;
        }
    }
}

// Every combination of coding modes, odd sizes and qualities decodes without
// a single warning, at the picture's size.
TEST(EncReference, EveryOutputDecodesCleanly) {
    support::TempDir dir;
    const std::int32_t sizes[][2] = {{1, 1}, {7, 9}, {16, 16}, {17, 33}, {129, 3}};
    for (const Config& c : kConfigs) {
        for (const auto& size : sizes) {
            for (std::int32_t mode = 0; mode < 6; ++mode) {
                SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                             " mode " + std::to_string(mode));
                const Picture pic = MakePicture(size[0], size[1], c.model == 0 ? 1 : 3, 3);
                const EncodeResult r = Encode(pic, c.model, [&](JpgEncSettings& s) {
                    With(c, mode & 1, (mode >> 1) & 1)(s);
                    s.separateScans = mode >= 4;
                    s.quality = mode == 5 ? 3 : 97;
                    s.transformMode = mode & 1;
                });
                ASSERT_EQ(r.result, 1035);
                const Decoded d = Djpeg(r.bytes, dir.path().string());
                EXPECT_EQ(d.warnings, "");
                EXPECT_EQ(d.width, size[0]);
                EXPECT_EQ(d.height, size[1]);
            }
        }
    }
}

// The quality scaling gives the reference encoder's tables at every quality.
TEST(EncReference, QuantisationTablesEqualReferenceAtEveryQuality) {
    ASSERT_TRUE(support::RequireTool("cjpeg"));
    support::TempDir dir;
    const Picture pic = MakePicture(8, 8, 3);
    WritePnm(pic, (dir / "in.ppm").string());
    for (std::int32_t q = 1; q <= 100; ++q) {
        SCOPED_TRACE(q);
        const auto run = support::RunTool({"cjpeg", "-quality", std::to_string(q), (dir / "in.ppm").string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto ref = DqtTables(ReadSegments(std::vector<std::uint8_t>(run.out.begin(), run.out.end())));
        const auto ours = DqtTables(ReadSegments(Encode(pic, 1, [q](JpgEncSettings& s) {
                                                     s.quality = q;
                                                 }).bytes));
        EXPECT_EQ(ours, ref);
    }
}

namespace {

double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(a.size())));
}

}  // namespace

// At quality 75 the glue's settings lose no more than the reference encoder
// with the same transform and no subsampling.
TEST(EncReference, PsnrAtQuality75MatchesReference) {
    ASSERT_TRUE(support::RequireTool("cjpeg"));
    support::TempDir dir;
    const Picture pic = MakePicture(160, 96, 3, 11);
    WritePnm(pic, (dir / "in.ppm").string());
    std::vector<std::uint8_t> original;  // R, G, B like the decoded PNM
    for (std::size_t i = 0; i < pic.pixels.size(); i += 3)
        original.insert(original.end(), {pic.pixels[i + 2], pic.pixels[i + 1], pic.pixels[i]});
    const auto run = support::RunTool({"cjpeg", "-dct", "int", "-sample", "1x1", "-quality", "75", (dir / "in.ppm").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Decoded ref = Djpeg(std::vector<std::uint8_t>(run.out.begin(), run.out.end()), dir.path().string());
    const Decoded ours = Djpeg(Encode(pic, 1, [](JpgEncSettings& s) {
                                   Sampling(s, 1, 1);
                                   s.quality = 75;
                                   s.transformMode = 0;
                                   s.optimalTables = 1;
                               }).bytes,
                               dir.path().string());
    const double refPsnr = Psnr(original, ref.pixels), ourPsnr = Psnr(original, ours.pixels);
    EXPECT_NEAR(ourPsnr, refPsnr, 0.2);
}

// Comments reach the file in order and read back with the reference reader.
TEST(EncReference, CommentsReadBackWithReferenceReader) {
    ASSERT_TRUE(support::RequireTool("rdjpgcom"));
    support::TempDir dir;
    const Picture pic = MakePicture(8, 8, 1);
    JpgPictureDesc desc;
    desc.width = 8;
    desc.height = 8;
    desc.colourModel = 0;
    EncodeResult r;
    JpgEncHandle enc = nullptr;
    ASSERT_EQ(JpgEncCreate(&enc, &r, [](void* ctx, const std::uint8_t* b, std::int32_t n) {
        auto* out = static_cast<EncodeResult*>(ctx);
        out->bytes.insert(out->bytes.end(), b, b + n);
        return n;
    }, &desc), 1035);
    ASSERT_EQ(JpgEncAddComment(enc, "first note", 10), 1035);
    ASSERT_EQ(JpgEncAddComment(enc, "draft", 5), 1035);
    ASSERT_EQ(JpgEncSetComment(enc, "second note", 11), 1035);
    const std::uint8_t* rows[8];
    for (int i = 0; i < 8; ++i) rows[i] = pic.Row(i);
    ASSERT_EQ(JpgEncWriteRows(enc, rows), 1035);
    ASSERT_EQ(JpgEncDestroy(enc), 1035);
    support::WriteFileBytes(dir / "c.jpg", r.bytes);
    const auto run = support::RunTool({"rdjpgcom", (dir / "c.jpg").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "first note\nsecond note\n");
}
