// Stored coefficient blocks in place of pixel rows: the same coefficients give
// the same file, in every coding mode.
#include <gtest/gtest.h>

#include "codec/jpg_enc.h"
#include "codec/jpg_enc_convert.h"
#include "codec/jpg_enc_dct.h"
#include "codec/jpg_enc_geometry.h"
#include "codec/jpg_enc_quant.h"
#include "enc_helpers.h"
#include "support/support.h"

using namespace jpgenc;

using namespace enc_test;

namespace {

// Component samples of a picture, edges repeated to whole blocks.
std::vector<std::vector<std::uint8_t>> Planes(const Picture& pic, std::int32_t bw, std::int32_t bh) {
    const std::int32_t comps = pic.bpp == 1 ? 1 : 3;
    std::vector<std::vector<std::uint8_t>> planes(static_cast<std::size_t>(comps),
                                                  std::vector<std::uint8_t>(static_cast<std::size_t>(64 * bw * bh)));
    for (std::int32_t y = 0; y < 8 * bh; ++y)
        for (std::int32_t x = 0; x < 8 * bw; ++x) {
            const std::uint8_t* p = pic.Row(std::min(y, pic.height - 1)) + std::min(x, pic.width - 1) * pic.bpp;
            const auto at = static_cast<std::size_t>(y * 8 * bw + x);
            if (comps == 1) {
                planes[0][at] = p[0];
                continue;
            }
            const YccSums s = PixelSums(p);
            planes[0][at] = YOf(s);
            planes[1][at] = static_cast<std::uint8_t>(s.cb >> 15);
            planes[2][at] = static_cast<std::uint8_t>(s.cr >> 15);
        }
    return planes;
}

// One StoredBlock record of a quantised block.
std::vector<std::uint8_t> Stored(const CoefBlock coef) {
    std::vector<std::uint8_t> b = {static_cast<std::uint8_t>(coef[0] & 0xFF), static_cast<std::uint8_t>((coef[0] >> 8) & 0xFF), 0};
    for (int k = 1; k < 64; ++k) {
        if (coef[k] == 0) continue;
        b.insert(b.end(), {static_cast<std::uint8_t>(k + 1), static_cast<std::uint8_t>(coef[k] & 0xFF),
                           static_cast<std::uint8_t>((coef[k] >> 8) & 0xFF)});
        ++b[2];
    }
    return b;
}

// Encodes the picture's coefficients as stored blocks; `unit` is the grey
// sampling factor (MCUs of unit x unit blocks, bands of unit block rows).
EncodeResult EncodePlanes(const Picture& pic, std::int32_t model, const Tweak& tweak, std::int32_t unit = 1) {
    const std::int32_t bw = (pic.width + 8 * unit - 1) / (8 * unit) * unit;
    const std::int32_t bh = (pic.height + 8 * unit - 1) / (8 * unit) * unit;
    const auto planes = Planes(pic, bw, bh);
    JpgEncSettings s{};
    s.quality = 75;
    const std::int32_t ones[4] = {1, 1, 1, 1};
    EncComponentList comps;
    comps.Build(model, ones, ones);
    QuantTables tables;
    tables.BuildTables(s, model, comps);
    // blocks[component][block row][block column]
    std::vector<std::vector<std::vector<std::uint8_t>>> blocks(planes.size());
    for (std::size_t c = 0; c < planes.size(); ++c) {
        Quantisers q;
        BuildQuantisers(tables.TableOf(comps.Item(static_cast<std::int32_t>(c)).quantSlot), 0, &q);
        for (std::int32_t by = 0; by < bh; ++by)
            for (std::int32_t bx = 0; bx < bw; ++bx) {
                WorkBlock w;
                CoefBlock coef;
                FdctAccurate(planes[c].data() + (by * 8 * 8 * bw + bx * 8), 8 * bw, w);
                QuantiseZigzag(w, coef, q);
                blocks[c].push_back(Stored(coef));
            }
    }
    EncodeResult r;
    JpgPictureDesc d;
    d.width = pic.width;
    d.height = pic.height;
    d.colourModel = model;
    JpgEncHandle enc = nullptr;
    EXPECT_EQ(JpgEncCreate(&enc, &r, [](void* ctx, const std::uint8_t* b, std::int32_t n) {
        auto* out = static_cast<EncodeResult*>(ctx);
        out->bytes.insert(out->bytes.end(), b, b + n);
        return n;
    }, &d), 1035);
    JpgEncSettings settings;
    JpgEncGetDefaults(enc, &settings);
    Sampling(settings, unit, unit);
    tweak(settings);
    settings.inputMode = 1;
    JpgEncSetSettings(enc, &settings);
    r.result = 1035;
    for (std::int32_t by = 0; by < bh && r.result == 1035; by += unit) {
        std::vector<std::vector<const std::uint8_t*>> tables(planes.size());
        std::vector<JpgStoredBlockTable> band;
        for (std::size_t c = 0; c < planes.size(); ++c) {
            for (std::int32_t y = by; y < by + unit; ++y)
                for (std::int32_t bx = 0; bx < bw; ++bx) tables[c].push_back(blocks[c][static_cast<std::size_t>(y * bw + bx)].data());
            band.push_back(tables[c].data());
        }
        r.result = JpgEncWritePlanes(enc, band.data());
    }
    const std::int32_t destroyed = JpgEncDestroy(enc);
    if (r.result == 1035) r.result = destroyed;
    return r;
}

}  // namespace

TEST(EncPlanes, StoredBlocksGiveTheFileOfThePixels) {
    struct Case {
        const char* name;
        std::int32_t optimal, progressive, separate;
    };
    const Case cases[] = {{"one pass", 0, 0, 0}, {"two pass", 1, 0, 0}, {"separate", 0, 0, 1},
                          {"progressive", 0, 1, 0}, {"progressive two pass", 1, 1, 0}};
    for (std::int32_t model : {0, 1}) {
        const Picture pic = MakePicture(20, 12, model == 0 ? 1 : 3, 9);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (model ? " colour" : " grey"));
            const Tweak t = [&](JpgEncSettings& s) {
                Sampling(s, 1, 1);
                s.optimalTables = c.optimal;
                s.progressive = c.progressive;
                s.separateScans = c.separate;
                s.transformMode = 0;
            };
            const EncodeResult rows = Encode(pic, model, t);
            const EncodeResult planes = EncodePlanes(pic, model, t);
            ASSERT_EQ(rows.result, 1035);
            ASSERT_EQ(planes.result, 1035);
            EXPECT_EQ(planes.bytes, rows.bytes);
        }
    }
}

// A grey picture sampled 2x2 (possible only with stored blocks) is coded
// block by block like a 1x1 one and decodes to the same pixels.
TEST(EncPlanes, GreySampled2x2DecodesLike1x1) {
    support::TempDir dir;
    const Picture pic = MakePicture(37, 21, 1, 4);
    for (std::int32_t progressive : {0, 1}) {
        SCOPED_TRACE(progressive);
        const Tweak t = [&](JpgEncSettings& s) { s.progressive = progressive; };
        const EncodeResult plain = EncodePlanes(pic, 0, t, 1);
        const EncodeResult sampled = EncodePlanes(pic, 0, t, 2);
        ASSERT_EQ(plain.result, 1035);
        ASSERT_EQ(sampled.result, 1035);
        const Decoded a = Djpeg(plain.bytes, dir.path().string());
        const Decoded b = Djpeg(sampled.bytes, dir.path().string());
        EXPECT_EQ(b.warnings, "");
        EXPECT_EQ(b.pixels, a.pixels);
    }
}

TEST(EncPlanes, BrokenStoredBlockFailsTheBand) {
    const std::uint8_t bad[] = {0, 0, 1, 1, 5, 0};  // position 1 belongs to the DC
    const std::uint8_t* table[1] = {bad};
    const JpgStoredBlockTable band[1] = {table};
    EncodeResult r;
    JpgPictureDesc d;
    d.width = 8;
    d.height = 8;
    d.colourModel = 0;
    JpgEncHandle enc = nullptr;
    ASSERT_EQ(JpgEncCreate(&enc, &r, [](void*, const std::uint8_t*, std::int32_t n) { return n; }, &d), 1035);
    JpgEncSettings s;
    JpgEncGetDefaults(enc, &s);
    s.inputMode = 1;
    JpgEncSetSettings(enc, &s);
    EXPECT_EQ(JpgEncWritePlanes(enc, band), 1024);
    JpgEncDestroy(enc);
}
