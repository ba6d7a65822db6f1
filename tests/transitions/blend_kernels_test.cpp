// The cross-fade's kernel members against their scalar forms: the wide
// members against the per-pixel wide mix, the plain members against the two
// weight tables, the portable pair against its own mix; for every width from
// 0 to 70, every misalignment of the target from 0 to 7 bytes, frames whose
// last row ends just before an unreadable page, with and without clip
// segments, under every forced processor profile.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/devices/window_surface.h"
#include "support/cpu_profiles.h"
#include "support/guard_page.h"
#include "transitions/base/span_kernels.h"
#include "transitions/span/blend_fade.h"
#include "transitions/span/blend_kernels.h"

namespace {

constexpr std::int32_t kShifts32[3] = {0, 8, 16}, kWidths32[3] = {8, 8, 8};
constexpr std::int32_t kShifts565[3] = {0, 5, 11}, kWidths565[3] = {5, 6, 5};
constexpr int kRows = 3;
constexpr BYTE kUntouched = 0xEE;

// Frames of w x kRows words in guarded buffers: the last row ends at the
// guard page. 16-bit plain frames hold channels reduced to 5-6-5.
struct Frames {
    Frames(int w, unsigned seed, bool reduced)
        : from(std::size_t(w) * kRows * 4 + 4), to(std::size_t(w) * kRows * 4 + 4) {
        for (int i = 0; i < w * kRows; ++i) {
            DWORD a = DWORD(i + 1) * 2654435761u ^ seed, b = DWORD(i + 7) * 40503u + seed * 977u;
            if (reduced) a &= 0x001F3F1F, b &= 0x001F3F1F;
            std::memcpy(From() + i, &a, 4);
            std::memcpy(To() + i, &b, 4);
        }
    }
    // One word of slack at the front keeps the rows' ends at the guard.
    DWORD* From() const { return reinterpret_cast<DWORD*>(from.data() + 4); }
    DWORD* To() const { return reinterpret_cast<DWORD*>(to.data() + 4); }
    mutable test::GuardedBytes from, to;
};

enum class Model { Wide, Plain, Portable };

// The word a pixel gets (16-bit values packed) under the model.
DWORD Expected(Model m, DWORD a, DWORD b, DWORD f, int bits) {
    const std::int32_t* shifts = bits == 16 ? kShifts565 : kShifts32;
    const std::int32_t* widths = bits == 16 ? kWidths565 : kWidths32;
    DWORD v = 0;
    for (int s = 0; s < 32; s += 8) {
        const DWORD x = (a >> s) & 0xFF, y = (b >> s) & 0xFF;
        DWORD byte = 0;
        switch (m) {
            case Model::Wide: byte = (x * f + y * (256 - f)) >> 8; break;
            case Model::Plain: byte = ((x * f) >> 8) + ((y * (256 - f)) >> 8); break;
            case Model::Portable:
                byte = DWORD(std::int32_t(x) + ((std::int32_t(y) - std::int32_t(x)) * std::int32_t(256 - f) >> 8));
                break;
        }
        v |= (byte & 0xFF) << s;
    }
    if (bits != 16) return v;
    if (m == Model::Wide) return SpanPackWide(v, shifts, widths);
    DWORD packed = 0;
    for (int c = 0; c < 3; ++c) packed += ((v >> (8 * c)) & 0xFF) << shifts[c];
    return packed;
}

// Row 1 hidden, row 2 two spans (one reaching past the width).
struct Clip {
    explicit Clip(int w) {
        segments.data = data;
        segments.rows = rows;
        data[0] = 2, data[1] = 1, data[2] = w / 3 + 1, data[3] = w / 2 + 2, data[4] = w + 5;
    }
    bool Drawn(int x, int y) const {
        if (y == 0) return true;
        if (y == 1) return false;
        return (x >= data[1] && x < data[2]) || (x >= data[3] && x < data[4]);
    }
    std::int32_t data[5];
    std::int32_t rows[kRows] = {kClipRowVisible, kClipRowHidden, kClipRowList};
    ClipSegments segments;
};

// "" when running `call` draws every pixel as the model says and touches
// nothing else, for the width, misalignment, depth and clip.
template <class Call>
std::string Check(Model m, int w, int misalign, int bits, bool clipped, DWORD f, Call call) {
    const int bytes = bits / 8;
    const Frames frames(w, unsigned(w * 31 + misalign), bits == 16 && m != Model::Wide);
    const Clip clip(w);
    const LONG pitch = LONG(w * bytes + 5);
    std::vector<BYTE> screen(std::size_t(pitch) * kRows + 16, kUntouched);
    BYTE* target = screen.data() + misalign;
    BlendJob job;
    job.fromWeight = std::int32_t(f);
    job.from = frames.From();
    job.to = frames.To();
    job.pitch = w * 4;
    job.target = PixelRef{target, 0};
    job.targetPitch = pitch;
    job.width = w;
    job.height = kRows;
    job.bitsPerPixel = bits;
    job.shifts = bits == 16 ? kShifts565 : kShifts32;
    job.widths = bits == 16 ? kWidths565 : kWidths32;
    job.clip = clipped ? &clip.segments : nullptr;
    BlendWeightTables tables;
    job.tables = &tables;
    call(job);
    for (std::size_t i = 0; i < screen.size(); ++i) {
        const std::ptrdiff_t at = std::ptrdiff_t(i) - misalign;
        const int y = at >= 0 ? int(at / pitch) : -1, x = y >= 0 ? int((at % pitch) / bytes) : -1;
        const int byte = y >= 0 ? int((at % pitch) % bytes) : 0;
        const bool pixel = y >= 0 && y < kRows && x < w && (!clipped || clip.Drawn(x, y));
        BYTE want = kUntouched;
        if (pixel) {
            const DWORD v = Expected(m, frames.From()[y * w + x], frames.To()[y * w + x], f, bits);
            want = BYTE(v >> (8 * byte));
        }
        if (screen[i] != want)
            return "byte " + std::to_string(byte) + " of pixel (" + std::to_string(x) + "," + std::to_string(y) + ")";
    }
    return "";
}

struct Member {
    const char* name;
    BlendKernelFn fn;
    Model model;
    bool clip;
};

const Member kMembers[] = {
    {"mmx", KrnBlendMmx, Model::Wide, false},          {"amd", KrnBlendAmd, Model::Wide, false},
    {"sse", KrnBlendSse, Model::Wide, false},          {"mmx clip", KrnBlendMmxClip, Model::Wide, true},
    {"amd clip", KrnBlendAmdClip, Model::Wide, true},  {"sse clip", KrnBlendSseClip, Model::Wide, true},
    {"plain", KrnBlend, Model::Plain, false},          {"plain clip", KrnBlendClip, Model::Plain, true},
    {"portable", BlendPortable, Model::Portable, false}, {"portable clip", BlendPortableClip, Model::Portable, true},
};

TEST(BlendMembers, EachEqualsItsScalarFormAtEveryWidthAndAlignment) {
    for (const Member& member : kMembers)
        for (int bits : {32, 24, 16})
            for (int w = 0; w <= 70; ++w)
                for (int misalign = 0; misalign < 8; ++misalign) {
                    const DWORD f = DWORD(w * 37 + misalign * 5) % 257;
                    const std::string r = Check(member.model, w, misalign, bits, member.clip, f, member.fn);
                    ASSERT_EQ(r, "") << member.name << " " << bits << " bits, width " << w << ", misaligned "
                                     << misalign << ", f " << f;
                }
}

// SpanBlendFrames chooses the member of the profile: the wide mix with MMX,
// the tables without, clipped or not.
TEST(BlendMembers, EveryProfileBlendsAsItsMember) {
    for (const test::CpuProfile& profile : test::CpuProfiles()) {
        test::UseCpuProfile(profile);
        const bool mmx = profile.leaf1Edx & test::kCpuEdxMmx;
        for (int bits : {32, 24, 16})
            for (bool clipped : {false, true})
                for (int w : {0, 1, 5, 8, 13, 64, 70}) {
                    const std::string r = Check(mmx ? Model::Wide : Model::Plain, w, w % 8, bits, clipped, 77,
                                                [&](const BlendJob& j) {
                                                    SpanBlendFrames(j.fromWeight, 0, 1, j.from, j.pitch, j.to,
                                                                    j.pitch, j.target, j.targetPitch, j.width,
                                                                    j.height, mmx, j.bitsPerPixel, j.shifts,
                                                                    j.widths, j.clip, j.tables);
                                                });
                    EXPECT_EQ(r, "") << profile.name << " " << bits << " bits, width " << w
                                     << (clipped ? " clipped" : "");
                }
    }
    test::UseRealCpu();
}

}  // namespace
