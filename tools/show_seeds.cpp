// Writes the fixed seed shows of the show reader's fuzz target into a folder:
// an empty show, one with soundtrack cues, slides, captions and long texts.
//   show_seeds <folder>
#include <cstdio>
#include <string>

#include "show_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: show_seeds <folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    showbuilder::Show empty;
    showbuilder::SaveShow(folder, 0, empty);

    showbuilder::Show full;
    full.title = "seed";
    full.bannerText = "banner";
    for (int i = 0; i < 3; ++i) full.cues.emplace_back().fileName = "track" + std::to_string(i) + ".mp3";
    for (int s = 0; s < 3; ++s) {
        showbuilder::Slide& slide = full.slides.emplace_back();
        slide.pictureOn = 1;
        slide.pictureName = "slide" + std::to_string(s) + ".jpg";
        slide.sound.fileName = s == 1 ? "sound.wav" : "";
        for (int c = 0; c < s + 1; ++c) {
            showbuilder::Caption& caption = slide.captions.emplace_back();
            caption.text = std::string(std::size_t(3 + 40 * c), char('a' + c));
            caption.textNul = c != 1;
        }
    }
    showbuilder::SaveShow(folder, 1, full);

    showbuilder::Show long_texts;
    long_texts.title = std::string(600, 't');
    long_texts.maskFolder = std::string(300, 'm');
    long_texts.slides.emplace_back().captions.emplace_back().text = std::string(1000, 'x');
    showbuilder::SaveShow(folder, 2, long_texts);
    return 0;
}
