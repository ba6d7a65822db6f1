// The demo package's media, made by the project itself: pictures drawn
// procedurally and written by the program's JPEG encoder (no subsampling),
// and music synthesised into 16-bit PCM WAVE files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

// A 24-bit picture, rows top first, blue-green-red.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgr;
    void Set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b);
};

// The pictures of the demo, each a scene of its own.
Picture DrawLandscape(int width, int height, int hour);  // sky, sun and hills; hour 0..23
Picture DrawRings(int width, int height);                // concentric coloured rings
Picture DrawStripes(int width, int height);              // diagonal stripes
Picture DrawTile(int size);                              // a small checkered tile for tiling
// Grey masks of the mask-picture transitions (dark parts appear first).
Picture DrawSwirlMask(int width, int height);            // arms winding out of the centre
Picture DrawStarMask(int width, int height);             // a five-pointed star growing from the centre

// The picture as a JPEG stream: 4:4:4, optimised tables, quality 90; with
// `grey` one component, the picture's green channel.
std::vector<std::uint8_t> EncodeJpeg(const Picture& picture, bool grey = false);

// Interleaved 16-bit samples.
struct Pcm {
    int rate = 44100;
    int channels = 2;
    std::vector<std::int16_t> samples;
    double Seconds() const { return double(samples.size()) / channels / rate; }
};

// A melody of `seconds` over a bass line, its notes from `seed`.
Pcm SynthMusic(int rate, int channels, double seconds, int seed);
// A short bell chime for slide sounds.
Pcm SynthChime(int rate, int channels, double seconds);
// A soft steady tone of `hz` (with a little of its octave) that swells and
// ebbs `swells` times: it loops without a seam when hz x seconds is whole.
Pcm SynthTone(int rate, int channels, double seconds, double hz, int swells);

// A RIFF WAVE file of the samples (PCM, 16 bits).
std::vector<std::uint8_t> WaveBytes(const Pcm& pcm);

}  // namespace demo
