#include "demo_media.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "codec/jpg_enc.h"
#include "codec/jpg_result.h"

namespace demo {

namespace {

constexpr double kPi = 3.14159265358979323846;

std::uint8_t Clamp8(double v) { return std::uint8_t(std::clamp(v, 0.0, 255.0)); }

Picture Blank(int width, int height) {
    Picture p;
    p.width = width;
    p.height = height;
    p.bgr.assign(std::size_t(width) * std::size_t(height) * 3, 0);
    return p;
}

std::int32_t Append(void* context, const std::uint8_t* buffer, std::int32_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    out->insert(out->end(), buffer, buffer + length);
    return length;
}

void Check(std::int32_t result, const char* what) {
    if (result != JpgCode::Ok) throw std::runtime_error(std::string("JPEG encoder: ") + what);
}

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

double NoteHz(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// A plucked tone: a few harmonics under a decaying envelope with a soft attack.
double Pluck(double t, double hz, double length) {
    if (t < 0 || t >= length) return 0;
    const double attack = std::min(1.0, t / 0.01);
    const double decay = std::exp(-3.0 * t / length);
    const double w = 2 * kPi * hz * t;
    return attack * decay * (std::sin(w) + 0.35 * std::sin(2 * w) + 0.15 * std::sin(3 * w));
}

}  // namespace

void Picture::Set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::uint8_t* px = &bgr[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
    px[0] = b;
    px[1] = g;
    px[2] = r;
}

Picture DrawLandscape(int width, int height, int hour) {
    Picture p = Blank(width, height);
    const double day = std::sin(kPi * std::clamp(hour - 5, 0, 14) / 14.0);  // 0 night .. 1 noon
    const double sunX = width * (0.15 + 0.7 * (hour % 24) / 23.0);
    const double sunY = height * (0.65 - 0.45 * day);
    const double sunR = height * 0.08;
    for (int y = 0; y < height; ++y) {
        const double v = double(y) / height;
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            const double hill1 = 0.62 + 0.08 * std::sin(u * 7.0 + hour);
            const double hill2 = 0.75 + 0.05 * std::sin(u * 13.0 + 2.0 * hour + 1.0);
            double r, g, b;
            if (v > hill2) {
                r = 40 + 30 * day; g = 90 + 80 * day; b = 30;
                g += 20 * std::sin(x * 0.3) * std::sin(y * 0.25);
            } else if (v > hill1) {
                r = 70 + 40 * day; g = 120 + 60 * day; b = 50 + 20 * day;
            } else {
                const double d = std::hypot(x - sunX, y - sunY);
                r = 30 + 200 * day * (1 - v) + 120 * (1 - day) * v;
                g = 40 + 160 * day * (1 - v) + 40 * v;
                b = 90 + 150 * day;
                if (d < sunR) { r = 255; g = 230 - 80 * (1 - day); b = 120 * day; }
                else if (d < 2.5 * sunR) { const double glow = 1 - (d - sunR) / (1.5 * sunR); r += 80 * glow; g += 50 * glow; }
            }
            p.Set(x, y, Clamp8(r), Clamp8(g), Clamp8(b));
        }
    }
    return p;
}

Picture DrawRings(int width, int height) {
    Picture p = Blank(width, height);
    const double cx = width / 2.0, cy = height / 2.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double d = std::hypot(x - cx, y - cy) / 24.0;
            p.Set(x, y, Clamp8(128 + 127 * std::sin(d)), Clamp8(128 + 127 * std::sin(d + 2.1)),
                  Clamp8(128 + 127 * std::sin(d + 4.2)));
        }
    return p;
}

Picture DrawStripes(int width, int height) {
    Picture p = Blank(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int band = ((x + y) / 40) % 4;
            static constexpr std::uint8_t kColours[4][3] = {{230, 80, 60}, {250, 200, 70}, {60, 160, 210}, {245, 245, 235}};
            p.Set(x, y, kColours[band][0], kColours[band][1], kColours[band][2]);
        }
    return p;
}

Picture DrawTile(int size) {
    Picture p = Blank(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool dark = ((x * 2 / size) + (y * 2 / size)) % 2 == 0;
            p.Set(x, y, dark ? 40 : 70, dark ? 50 : 90, dark ? 90 : 140);
        }
    return p;
}

namespace {

// A grey picture of level(dx, dy, reach) (0 black to 1 white, clamped) at
// each pixel's offset from the centre; reach is the centre's distance to a corner.
template <class Level>
Picture GreyField(int width, int height, Level level) {
    Picture p = Blank(width, height);
    const double cx = width / 2.0, cy = height / 2.0, reach = std::hypot(cx, cy);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto g = std::uint8_t(std::clamp(level(x - cx, y - cy, reach), 0.0, 1.0) * 255);
            p.Set(x, y, g, g, g);
        }
    return p;
}

}  // namespace

Picture DrawSwirlMask(int width, int height) {
    return GreyField(width, height, [](double dx, double dy, double reach) {
        const double r = std::hypot(dx, dy) / reach, turn = std::atan2(dy, dx) / (2 * kPi) + 0.5;
        return std::fmod(turn * 3 + r * 2, 1.0) * 0.5 + r * 0.5;
    });
}

Picture DrawStarMask(int width, int height) {
    return GreyField(width, height, [](double dx, double dy, double reach) {
        const double rim = 0.55 + 0.45 * std::cos(5 * std::atan2(dx, -dy));  // a point straight up
        return std::hypot(dx, dy) / (reach * (0.4 + 0.6 * rim));
    });
}

std::vector<std::uint8_t> EncodeJpeg(const Picture& picture, bool grey) {
    std::vector<std::uint8_t> out;
    JpgPictureDesc desc;
    desc.width = picture.width;
    desc.height = picture.height;
    desc.colourModel = grey ? JpgEncGrey : JpgEncYcbcr;
    JpgEncHandle encoder = nullptr;
    Check(JpgEncCreate(&encoder, &out, &Append, &desc), "create");
    JpgEncSettings settings;
    Check(JpgEncGetDefaults(encoder, &settings), "defaults");
    settings.optimalTables = 1;
    settings.progressive = 0;
    settings.quality = 90;
    settings.transformMode = 0;
    for (int i = 0; i < 3; ++i) settings.hSampling[i] = settings.vSampling[i] = 1;
    Check(JpgEncSetSettings(encoder, &settings), "settings");
    std::int32_t info[2] = {};
    Check(JpgEncGetInfo(encoder, info), "info");
    const int band = info[0];
    std::vector<std::uint8_t> rows(std::size_t(band) * std::size_t(info[1]), 0);
    std::vector<const std::uint8_t*> table(static_cast<std::size_t>(band), nullptr);
    const std::size_t rowBytes = std::size_t(picture.width) * 3;
    for (int y = 0; y < picture.height; y += band) {
        for (int i = 0; i < band; ++i) {
            std::uint8_t* row = rows.data() + std::size_t(i) * std::size_t(info[1]);
            const std::uint8_t* source = picture.bgr.data() + std::size_t(std::min(y + i, picture.height - 1)) * rowBytes;
            if (grey) {
                for (int x = 0; x < picture.width; ++x) row[x] = source[3 * x + 1];
            } else {
                std::copy_n(source, rowBytes, row);
            }
            table[std::size_t(i)] = row;
        }
        Check(JpgEncWriteRows(encoder, table.data()), "rows");
    }
    Check(JpgEncDestroy(encoder), "finish");
    return out;
}

Pcm SynthMusic(int rate, int channels, double seconds, int seed) {
    static constexpr int kScale[8] = {0, 2, 4, 7, 9, 12, 14, 16};  // a pentatonic run
    Pcm pcm{rate, channels, {}};
    const auto frames = std::size_t(seconds * rate);
    pcm.samples.assign(frames * std::size_t(channels), 0);
    const double beat = 0.25;
    std::uint32_t state = std::uint32_t(seed) * 2654435761u + 1;
    std::vector<int> melody;
    for (int i = 0; i < int(seconds / beat) + 1; ++i) {
        state = state * 1103515245u + 12345u;
        melody.push_back(kScale[(state >> 16) % 8] - 9 + 3 * seed);
    }
    for (std::size_t f = 0; f < frames; ++f) {
        const double t = double(f) / rate;
        const int n = int(t / beat);
        const double lead = Pluck(t - n * beat, NoteHz(melody[std::size_t(n)]), 0.6);
        const int bar = int(t / (8 * beat));
        const double bassT = t - bar * 8 * beat;
        const double bass = Pluck(bassT, NoteHz(-24 + (bar % 2 ? 5 : 0) + 3 * seed), 2.0);
        const double fade = std::min({1.0, t / 0.05, (seconds - t) / 0.05});
        for (int c = 0; c < channels; ++c) {
            const double pan = channels == 1 ? 1.0 : (c == 0 ? 0.8 : 1.2);
            const double v = fade * (0.28 * lead * pan + 0.3 * bass * (2.0 - pan));
            pcm.samples[f * std::size_t(channels) + std::size_t(c)] = std::int16_t(std::clamp(v, -1.0, 1.0) * 32000);
        }
    }
    return pcm;
}

Pcm SynthChime(int rate, int channels, double seconds) {
    Pcm pcm{rate, channels, {}};
    const auto frames = std::size_t(seconds * rate);
    pcm.samples.assign(frames * std::size_t(channels), 0);
    for (std::size_t f = 0; f < frames; ++f) {
        const double t = double(f) / rate;
        const double v = std::exp(-4.0 * t / seconds) * std::min(1.0, t / 0.005) *
                         (0.5 * std::sin(2 * kPi * 1318.5 * t) + 0.3 * std::sin(2 * kPi * 1975.5 * t) +
                          0.2 * std::sin(2 * kPi * 2637.0 * t));
        for (int c = 0; c < channels; ++c) pcm.samples[f * std::size_t(channels) + std::size_t(c)] = std::int16_t(v * 30000);
    }
    return pcm;
}

Pcm SynthTone(int rate, int channels, double seconds, double hz, int swells) {
    Pcm pcm{rate, channels, {}};
    const auto frames = std::size_t(seconds * rate);
    pcm.samples.assign(frames * std::size_t(channels), 0);
    for (std::size_t f = 0; f < frames; ++f) {
        const double t = double(f) / rate;
        const double swell = 0.7 + 0.3 * std::sin(2 * kPi * swells * t / seconds);
        const double v = 0.4 * swell * (std::sin(2 * kPi * hz * t) + 0.25 * std::sin(4 * kPi * hz * t));
        for (int c = 0; c < channels; ++c) pcm.samples[f * std::size_t(channels) + std::size_t(c)] = std::int16_t(v * 32000);
    }
    return pcm;
}

std::vector<std::uint8_t> WaveBytes(const Pcm& pcm) {
    const auto dataBytes = std::uint32_t(pcm.samples.size() * 2);
    std::vector<std::uint8_t> out{'R', 'I', 'F', 'F'};
    PutLe(out, 36 + dataBytes, 4);
    for (char c : std::string("WAVEfmt ")) out.push_back(std::uint8_t(c));
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);  // PCM
    PutLe(out, std::uint32_t(pcm.channels), 2);
    PutLe(out, std::uint32_t(pcm.rate), 4);
    PutLe(out, std::uint32_t(pcm.rate * pcm.channels * 2), 4);
    PutLe(out, std::uint32_t(pcm.channels * 2), 2);
    PutLe(out, 16, 2);
    for (char c : std::string("data")) out.push_back(std::uint8_t(c));
    PutLe(out, dataBytes, 4);
    for (std::int16_t s : pcm.samples) PutLe(out, std::uint16_t(s), 2);
    return out;
}

}  // namespace demo
