// Builds the demo package into a folder: an intro and three shows, their
// pictures and music packed into "media.dat" with its index "ix", the menu
// definition "menudef" with its background and music, the script "demo.scr"
// that makes the main window and the viewer and starts the show, and
// "manifest.txt", the package's version and the time each slide is due.
//
//   make_demo <folder> [--no-menu] [lame]
//   make_demo <folder> --browser
//   make_demo --version
//
// The folder is the program folder and the current directory of a run: the
// show files and the script lie there, and the media are found in the
// package by their plain names. After the intro the set opens on its menu
// page; with --no-menu the set has no menu: it plays every show once and
// ends. `lame` (default "lame") turns one track into MP3. --browser builds
// the picture browser package instead (tools/demo_browser.h). --version prints
// the version the manifest holds, so a folder built by an older tool can be
// told apart.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo_browser.h"
#include "demo_media.h"
#include "menu_builder.h"
#include "pack_fixture.h"
#include "show_builder.h"

namespace fs = std::filesystem;
using showbuilder::Caption;
using showbuilder::Cue;
using showbuilder::Show;
using showbuilder::Slide;

namespace {

// Changes whenever the package's content changes.
constexpr int kVersion = 4;

// The shows' window: most of a common screen; the player fits it into a
// smaller one.
constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 768;
// The menu music: a tone at 22,050 Hz mono, which the player adapts to its
// 44,100 Hz stereo output.
constexpr int kMenuRate = 22050;
constexpr double kMenuToneHz = 330;

// Windows colour values (0x00BBGGRR).
constexpr std::int32_t Rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The track as MP3, made by lame from a WAVE file in a scratch folder.
std::vector<std::uint8_t> Mp3Bytes(const demo::Pcm& pcm, const std::string& lame, const fs::path& scratch) {
    const fs::path wave = scratch / "track.wav";
    const fs::path mp3 = scratch / "track.mp3";
    WriteBytes(wave, demo::WaveBytes(pcm));
    const std::string command = "'" + lame + "' --quiet -b 128 '" + wave.string() + "' '" + mp3.string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("lame failed: " + command);
    std::vector<std::uint8_t> bytes = ReadFile(mp3);
    fs::remove(wave);
    fs::remove(mp3);
    return bytes;
}

Caption MakeCaption(const std::string& text, int x, int y, std::int32_t colour, int align) {
    Caption c;
    c.x = x;
    c.y = y;
    c.text = text;
    c.colour = colour;
    c.align = align;
    c.font.height = -1400;  // in 1/20000 of the slide height
    c.font.weight = 700;
    c.font.faceName = "Arial";
    return c;
}

Caption Shadowed(Caption c) {
    c.shadowOn = 1;
    c.shadowOpacity = 200;
    return c;
}

Caption Outlined(Caption c, std::int32_t colour) {
    c.outlineOn = 1;
    c.outlineColour = colour;
    return c;
}

Slide MakeSlide(const std::string& picture, int fit, int durationMs, int transitionId, int transitionMs) {
    Slide s;
    s.pictureOn = 1;
    s.pictureName = picture;
    s.fit = fit;
    s.duration = durationMs;
    s.transitionId = transitionId;
    s.transitionMs = transitionMs;
    s.background.colour = Rgb(16, 16, 24);
    return s;
}

Cue TrackCue(const std::string& file, double seconds, int fadeIn, int fadeOut) {
    Cue c;
    c.fileName = file;
    c.volume = 90;
    c.fadeIn = fadeIn;
    c.fadeOut = fadeOut;
    c.fileSeconds = seconds;
    return c;
}

// A slide sound that ducks the soundtrack by the show's duck settings.
Cue ChimeCue(double seconds) {
    Cue c;
    c.fileName = "chime.wav";
    c.volume = 100;
    c.useShowDuck = 1;
    c.fileSeconds = seconds;
    return c;
}

Show MakeShow(const std::string& title, int lastShow, bool menu) {
    Show s;
    s.title = title;
    s.soundOn = 1;
    s.windowWidth = kWindowWidth;
    s.windowHeight = kWindowHeight;
    s.lastShowNumber = lastShow;
    s.noMenu = menu ? 0 : 1;
    s.trackVolume = 100;
    s.duckPercent = 35;
    s.duckFadeDown = 150;
    s.duckFadeUp = 400;
    s.slideVolume = 100;
    s.defaultBackground.colour = Rgb(0, 0, 0);
    return s;
}

struct Demo {
    Show intro;
    std::vector<Show> shows;
};

Demo BuildShows(bool menu, double trackA, double trackB, double trackC, double chime) {
    Demo d;
    d.intro = MakeShow("Kalidor", 2, menu);
    d.intro.cues.push_back(TrackCue("theme.wav", trackA, 0, 600));
    {
        Slide title = MakeSlide("dawn.jpg", 2, 1500, 174, 600);  // out piece by piece (ssPuzzle)
        title.captions.push_back(Shadowed(MakeCaption("Kalidor", 5000, 4200, Rgb(255, 255, 255), 2)));
        d.intro.slides.push_back(title);
        Slide sub = MakeSlide("rings.jpg", 1, 1500, 171, 500);
        sub.captions.push_back(Outlined(MakeCaption("a slideshow player", 5000, 8600, Rgb(255, 230, 120), 2), Rgb(0, 0, 0)));
        d.intro.slides.push_back(sub);
    }

    Show a = MakeShow("Landscapes", 2, menu);
    if (menu) a.menuMusic = "menu.wav";
    a.cues.push_back(TrackCue("valley.wav", trackB, 400, 800));
    {
        Slide s0 = MakeSlide("noon.jpg", 1, 1600, 155, 700);  // fit inside; out by ssStarIn ("star2" mask)
        s0.captions.push_back(Shadowed(MakeCaption("Noon", 500, 1200, Rgb(255, 255, 255), 0)));
        s0.sound = ChimeCue(chime);
        a.slides.push_back(s0);
        Slide s1 = MakeSlide("dusk.jpg", 2, 1600, 173, 700);  // fill
        s1.captions.push_back(Outlined(MakeCaption("Dusk", 9500, 8800, Rgb(255, 200, 80), 1), Rgb(40, 0, 0)));
        a.slides.push_back(s1);
        Slide s2 = MakeSlide("noon.jpg", 1, 1600, 10, 700);  // zoomed in, off centre
        s2.zoom = 16000;
        s2.offsetX = 1500;
        s2.offsetY = -1000;
        s2.captions.push_back(MakeCaption("A closer look", 5000, 9000, Rgb(255, 255, 255), 2));
        a.slides.push_back(s2);
    }
    d.shows.push_back(a);

    Show b = MakeShow("Patterns", 2, menu);
    b.cues.push_back(TrackCue("patterns.mp3", trackC, 300, 600));
    b.defaultBackground.pictureOn = 1;
    b.defaultBackground.pictureName = "tile.jpg";
    b.defaultBackground.fit = 0;  // tiled
    {
        Slide s0 = MakeSlide("stripes.jpg", 4, 1600, 224, 700);  // inside the margins, tiled background
        s0.useShowBackground = 1;
        s0.background.border = 1;
        s0.captions.push_back(Shadowed(Outlined(MakeCaption("Stripes", 5000, 800, Rgb(255, 255, 255), 2), Rgb(0, 0, 60))));
        b.slides.push_back(s0);
        Slide s1 = MakeSlide("rings.jpg", 0, 1600, 177, 700);  // native size; pushed in
        s1.useShowBackground = 1;
        s1.sound = ChimeCue(chime);
        b.slides.push_back(s1);
        Slide s2 = MakeSlide("stripes.jpg", 3, 1600, 171, 600);  // stretched
        s2.background.colour = Rgb(90, 20, 20);
        s2.captions.push_back(MakeCaption("Stretched", 5000, 5000, Rgb(20, 20, 20), 2));
        b.slides.push_back(s2);
    }
    b.marginX = 8;
    b.marginY = 8;
    d.shows.push_back(b);

    Show c = MakeShow("Night", 2, menu);
    c.cues.push_back(TrackCue("theme.wav", trackA, 500, 1000));
    {
        Slide s0 = MakeSlide("night.jpg", 2, 1600, 160, 700);  // out by ssSwirlIn ("swirl" mask)
        s0.captions.push_back(Shadowed(MakeCaption("Night falls", 5000, 8500, Rgb(200, 220, 255), 2)));
        s0.sound = ChimeCue(chime);
        c.slides.push_back(s0);
        Slide s1 = MakeSlide("dawn.jpg", 1, 1600, 172, 800);
        s1.captions.push_back(Outlined(MakeCaption("The end", 5000, 5000, Rgb(255, 255, 255), 2), Rgb(0, 0, 0)));
        c.slides.push_back(s1);
    }
    d.shows.push_back(c);
    return d;
}

// A label's area: left, right, top, bottom.
struct Box {
    std::int16_t left, right, top, bottom;
};

menubuilder::Item Label(const Box& box, const std::string& format, std::uint16_t flags,
                        std::int8_t maxFontHeight, std::int32_t colour) {
    menubuilder::Item item;
    item.textLeft = box.left;
    item.textCentreX = std::int16_t((box.left + box.right) / 2);
    item.textRight = box.right;
    item.textTop = box.top;
    item.textCentreY = std::int16_t((box.top + box.bottom) / 2);
    item.textBottom = box.bottom;
    item.labelFormat = format;
    item.flags = flags;
    item.maxFontHeight = maxFontHeight;
    item.textColour = colour;
    item.fontFace = "Arial";
    return item;
}

// The menu page, laid out for 640 x 480: the title, a row of the three
// shows (thumbnail over a boxed label), and "Loop All" and "Play All" below.
// The labels use the four label formats, and between them every style flag.
menubuilder::Menu DemoMenu() {
    using menubuilder::Item;
    constexpr std::uint16_t kBold = 1, kItalic = 2, kShadow = 4, kOutline = 8, kBox = 16;
    constexpr std::uint16_t kLeft = 0 << 5, kCentreX = 1 << 5, kRight = 2 << 5, kCentreY = 1 << 7;
    menubuilder::Menu m;
    m.titleText = "Kalidor demo";
    m.backgroundName = "menu.jpg";
    m.designWidth = 640;
    m.designHeight = 480;
    m.thumbShadow = 1;
    m.titleItem = Label({40, 600, 24, 84}, "", kBold | kShadow | kCentreX | kCentreY, 48, Rgb(255, 255, 255));
    const char* formats[] = {"%n. %t", "%n) %t", "%n: %t"};
    const std::uint16_t styles[] = {kShadow | kCentreX, kOutline | kBold | kLeft, kItalic | kShadow | kRight};
    for (int k = 0; k < 3; ++k) {
        const auto left = std::int16_t(40 + 200 * k), right = std::int16_t(200 + 200 * k);
        Item item = Label({left, right, 248, 280}, formats[k], std::uint16_t(kBox | kCentreY | styles[k]), 22,
                          Rgb(255, 255, 255));
        item.thumbLeft = left;
        item.thumbTop = 120;
        item.thumbRight = right;
        item.thumbBottom = 240;
        item.boxAlpha = 150;
        item.boxColour = Rgb(10, 10, 40);
        item.outlineColour = Rgb(0, 0, 0);
        m.items.push_back(item);
    }
    Item loopAll = Label({60, 300, 360, 408}, "%n %t", kBold | kShadow | kBox | kCentreX | kCentreY, 30,
                         Rgb(200, 230, 255));
    loopAll.boxAlpha = 110;
    loopAll.boxColour = Rgb(0, 20, 60);
    Item playAll = Label({340, 580, 360, 408}, "%n %t", kBold | kOutline | kBox | kCentreX | kCentreY, 30,
                         Rgb(255, 230, 120));
    playAll.boxAlpha = 110;
    playAll.boxColour = Rgb(60, 20, 0);
    playAll.outlineColour = Rgb(0, 0, 0);
    m.fixedItems[1][0] = loopAll;
    m.fixedItems[1][1] = playAll;
    return m;
}

// The due times of one show's slides, from the moment its slide clock is
// reset: slide k at 100 + d_0 + ... + d_(k-1) + t_0 + ... + t_(k-2), the
// black end picture at 100 + every duration + t_0 + ... + t_(n-2), and the
// end after its transition, t_(n-1) later.
void AppendManifest(std::ostringstream& out, int number, const Show& show) {
    std::int64_t durations = 0, transitions = 0;
    std::int32_t fromId = 1, fromMs = 0;  // slide 0 comes in by "ssNone" (1), at once
    for (std::size_t k = 0; k <= show.slides.size(); ++k) {
        const bool end = k == show.slides.size();
        out << "slide " << number << ' ' << k << ' ' << (100 + durations + transitions) << ' '
            << (end ? std::string("-") : show.slides[k].pictureName) << ' ' << fromId << ' ' << fromMs << '\n';
        if (end) break;
        durations += show.slides[k].duration;
        if (k > 0) transitions += fromMs;
        fromId = show.slides[k].transitionId;
        fromMs = show.slides[k].transitionMs;
    }
    out << "end " << number << ' ' << (100 + durations + transitions + fromMs) << '\n';
}

const char* kScript =
    "Makes the main window with the viewer filling it, and starts the show.\n"
    "begin init\n"
    "window name=mainWindow text=\"Kalidor demo\" resize=1 close=exit size=fitViewer visible=0\n"
    "bitmap name=blank width=4 height=3\n"
    "viewer name=viewer parent=mainWindow source=blank\n"
    "fitViewer\n"
    "show name=mainWindow\n"
    "end\n"
    "\n"
    "begin fitViewer\n"
    "size name=viewer left=0 top=0 width=mainWindow.width height=mainWindow.height\n"
    "end\n"
    "\n"
    "begin postInit\n"
    "setViewer ssActive=1\n"
    "end\n";

void Build(const fs::path& folder, bool menu, const std::string& lame) {
    fs::create_directories(folder);
    const demo::Pcm theme = demo::SynthMusic(44100, 2, 8.0, 1);
    const demo::Pcm valley = demo::SynthMusic(22050, 1, 8.0, 2);
    const demo::Pcm patterns = demo::SynthMusic(44100, 2, 8.0, 3);
    const demo::Pcm chime = demo::SynthChime(22050, 1, 0.8);
    const Demo d = BuildShows(menu, theme.Seconds(), valley.Seconds(), patterns.Seconds(), chime.Seconds());

    std::vector<packfixture::Member> media = {
        {"dawn.jpg", demo::EncodeJpeg(demo::DrawLandscape(640, 480, 6)), 0},
        {"noon.jpg", demo::EncodeJpeg(demo::DrawLandscape(640, 480, 12)), 0},
        {"dusk.jpg", demo::EncodeJpeg(demo::DrawLandscape(800, 450, 18)), 0},
        {"night.jpg", demo::EncodeJpeg(demo::DrawLandscape(640, 480, 23)), 0},
        {"rings.jpg", demo::EncodeJpeg(demo::DrawRings(320, 240)), 0},
        {"stripes.jpg", demo::EncodeJpeg(demo::DrawStripes(360, 480)), 0},
        {"tile.jpg", demo::EncodeJpeg(demo::DrawTile(48)), 0},
        // Masks of the mask-picture transitions: the empty mask folder of show 0
        // makes their names the plain member names.
        {"swirl", demo::EncodeJpeg(demo::DrawSwirlMask(320, 240), true), 0},
        {"star2", demo::EncodeJpeg(demo::DrawStarMask(320, 240), true), 0},
        {"theme.wav", demo::WaveBytes(theme), 0},
        {"valley.wav", demo::WaveBytes(valley), 0},
        {"patterns.mp3", Mp3Bytes(patterns, lame, folder), 0},
        {"chime.wav", demo::WaveBytes(chime), 0},
    };
    if (menu) {
        media.push_back({"menu.jpg", demo::EncodeJpeg(demo::DrawLandscape(400, 300, 20)), 0});
        media.push_back({"menu.wav", demo::WaveBytes(demo::SynthTone(kMenuRate, 1, 4.0, kMenuToneHz, 2)), 0});
    }
    packfixture::WritePack(folder / "media.dat", folder / "ix", media);

    const std::string prefix = (folder / "").string();
    showbuilder::SaveShow(prefix, -1, d.intro);
    for (std::size_t n = 0; n < d.shows.size(); ++n) showbuilder::SaveShow(prefix, int(n), d.shows[n]);

    if (menu)
        menubuilder::SaveMenu(prefix, DemoMenu());
    else
        fs::remove(folder / "menudef");
    WriteFile(folder / "demo.scr", kScript);

    std::ostringstream manifest;
    manifest << "version " << kVersion << "\n"
             << "menu " << (menu ? 1 : 0) << "\n"
             << "# slide <show> <index> <due ms from the show's slide clock> <picture> <transition in> <its ms>\n"
                "# end <show> <ms>; show -1 is the intro, played first, then "
             << (menu ? "the menu page" : "shows 0 to " + std::to_string(d.shows.size() - 1)) << "\n";
    AppendManifest(manifest, -1, d.intro);
    for (std::size_t n = 0; n < d.shows.size(); ++n) AppendManifest(manifest, int(n), d.shows[n]);
    WriteFile(folder / "manifest.txt", manifest.str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("%d\n", kVersion);
        return 0;
    }
    if (argc == 3 && std::string(argv[2]) == "--browser") {
        try {
            demo::BuildBrowser(argv[1]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "make_demo: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    const bool menu = !(argc > 2 && std::string(argv[2]) == "--no-menu");
    const int lameAt = menu ? 2 : 3;
    if (argc < 2 || argc > lameAt + 1) {
        std::fprintf(stderr, "usage: make_demo <folder> [--no-menu] [lame] | make_demo <folder> --browser | make_demo --version\n");
        return 2;
    }
    try {
        Build(argv[1], menu, argc > lameAt ? argv[lameAt] : "lame");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
