// The filtered kinds against ImageMagick's resize with the same filters.
#include <gtest/gtest.h>

#include <cmath>

#include "display/resample/resampler.h"
#include "rsmp_testing.h"
#include "support/support.h"

using rsmptest::Image;

namespace {

using support::kConvert;

struct Filter {
    std::int32_t kind;
    const char* name;
    double support;
};

// ImageMagick centres output i on source position (i + 0.5) / scale - 0.5.
// The filtered stages centre it on i / scale + x0, so their rectangle starts
// at 0.5 / scale - 0.5; the interpolating ones sample x0 + i / scale - 0.5, so
// theirs starts at 0.5 / scale. Both keep the source's length.
Image ScaleAligned(std::int32_t kind, const Image& src, std::int32_t w, std::int32_t h) {
    const double sx = double(w) / src.width, sy = double(h) / src.height;
    const double shift = kind >= RsmpHermite ? 0.5 : 0.0;
    const double x0 = 0.5 / sx - shift, y0 = 0.5 / sy - shift;
    Resampler* r = RsmpCreateUniform(kind);
    EXPECT_EQ(RsmpSetupRect(r, src.width, src.height, x0, y0, x0 + src.width, y0 + src.height, w, h, 3, 3,
                            nullptr, nullptr, 0, nullptr),
              0);
    Image out = rsmptest::Run(r, src, w, h, 3);
    RsmpClose(r);
    RsmpFree(r);
    return out;
}

// True when output i's filter window lies inside the source, where
// ImageMagick does not renormalise over a cut window.
bool Interior(std::int32_t i, std::int32_t src, std::int32_t dest, double support) {
    const double scale = double(dest) / src;
    const double centre = (i + 0.5) / scale - 0.5, width = support / scale;
    return centre - width >= 0 && centre + width <= src - 1;
}

}  // namespace

TEST(ResamplerMagick, FilteredKindsMatchImageMagickInside) {
    ASSERT_TRUE(support::RequireTool(kConvert));
    const Filter filters[] = {{RsmpHermite, "Hermite", 1.0},  {RsmpBox, "Box", 0.5},
                              {RsmpTriangle, "Triangle", 1.0}, {RsmpBell, "Quadratic", 1.5},
                              {RsmpBSpline, "Spline", 2.0},   {RsmpLanczos3, "Lanczos", 3.0},
                              {RsmpMitchell, "Mitchell", 2.0}};
    struct Size { std::int32_t sw, sh, dw, dh; };
    // Odd destination sizes prime to the source sizes: no source pixel lies
    // exactly on the box filter's edge, where the two conventions differ.
    const Size sizes[] = {{97, 61, 41, 25}, {150, 44, 61, 17}};
    support::TempDir dir;
    for (const Size& s : sizes) {
        const Image src = rsmptest::Smooth(s.sw, s.sh, 11);
        rsmptest::WritePpm(dir / "in.ppm", src);
        for (const Filter& f : filters) {
            const std::string geometry = std::to_string(s.dw) + "x" + std::to_string(s.dh) + "!";
            const support::ToolRun run = support::RunTool(
                {kConvert, (dir / "in.ppm").string(), "-filter", f.name, "-resize", geometry, "-depth", "8",
                 (dir / "out.ppm").string()});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const Image want = rsmptest::ReadPpm(dir / "out.ppm");
            const Image got = ScaleAligned(f.kind, src, s.dw, s.dh);
            int compared = 0, worst = 0;
            for (std::int32_t y = 0; y < s.dh; ++y) {
                if (!Interior(y, s.sh, s.dh, f.support)) continue;
                for (std::int32_t x = 0; x < s.dw; ++x) {
                    if (!Interior(x, s.sw, s.dw, f.support)) continue;
                    for (int k = 0; k < 3; ++k) {
                        const int d = std::abs(got.At(x, y)[k] - want.At(x, y)[k]);
                        worst = std::max(worst, d);
                        EXPECT_LE(d, 2) << f.name << " " << s.sw << "x" << s.sh << " at " << x << "," << y
                                        << " channel " << k;
                    }
                    ++compared;
                }
            }
            EXPECT_GT(compared, 100) << f.name;
            RecordProperty(std::string(f.name) + "_worst_" + std::to_string(s.sw), worst);
        }
    }
}

TEST(ResamplerMagick, InterpolatingKindsMatchImageMagickInside) {
    // Enlarging: linear is ImageMagick's triangle filter, cubic its B-spline
    // ("Spline"), whose weights sum to one there.
    ASSERT_TRUE(support::RequireTool(kConvert));
    const Filter filters[] = {{RsmpLinear, "Triangle", 1.0}, {RsmpCubic, "Spline", 2.0}};
    support::TempDir dir;
    const Image src = rsmptest::Smooth(37, 23, 12);
    rsmptest::WritePpm(dir / "in.ppm", src);
    for (const Filter& f : filters) {
        const support::ToolRun run = support::RunTool({kConvert, (dir / "in.ppm").string(), "-filter", f.name,
                                                       "-resize", "101x67!", "-depth", "8", (dir / "out.ppm").string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Image want = rsmptest::ReadPpm(dir / "out.ppm");
        const Image got = ScaleAligned(f.kind, src, 101, 67);
        int worst = 0;
        for (std::int32_t y = 6; y < 67 - 6; ++y) {
            for (std::int32_t x = 6; x < 101 - 6; ++x) {
                for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(got.At(x, y)[k] - want.At(x, y)[k]));
            }
        }
        EXPECT_LE(worst, 2) << f.name;
        RecordProperty(std::string(f.name) + "_worst", worst);
    }
}
