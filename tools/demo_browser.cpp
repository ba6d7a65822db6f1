#include "demo_browser.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo_media.h"
#include "show_builder.h"

namespace fs = std::filesystem;

namespace demo {

namespace {

// The layout, in the client area of 720 x 480: the thumbnail list on the
// left (200 wide, one cell of 180 x 40 a row), the viewer right of it
// (520 x 400), the buttons Prev, Next, Zoom and Save below the viewer (130 x
// 40 each) and the name of the chosen picture under them (520 x 40).
//
// Nothing fills the file-data cache, so the cells get no pictures: each one
// shows its file's name; the chosen cell's function also writes the name
// into the label.
const char* kScript =
    "The picture browser over the folder \"pictures\".\n"
    "begin init\n"
    "string name=noFilesText text=\"No pictures in the folder\"\n"
    "window name=mainWindow text=\"Kalidor browser\" close=exit visible=0\n"
    "thumbArea name=thumbArea parent=mainWindow left=0 top=0 width=200 height=480 thumbsizex=180 thumbsizey=40 "
    "innerColor=#202028 normalstate=cellName overstate=cellChosen downstate=cellName seldownstate=cellChosen\n"
    "viewer name=viewer parent=mainWindow left=200 top=0 width=520 height=400 innerColor=#101010\n"
    "string name=face text=bPrev\n"
    "string name=faceOver text=bPrevOver\n"
    "string name=caption text=Prev\n"
    "makeButton\n"
    "button name=prev parent=mainWindow left=200 top=400 width=130 height=40 normalstate=bPrev "
    "overstate=bPrevOver trigger=goPrev\n"
    "string name=face text=bNext\n"
    "string name=faceOver text=bNextOver\n"
    "string name=caption text=Next\n"
    "makeButton\n"
    "button name=next parent=mainWindow left=330 top=400 width=130 height=40 normalstate=bNext "
    "overstate=bNextOver trigger=goNext\n"
    "string name=face text=bZoom\n"
    "string name=faceOver text=bZoomOver\n"
    "string name=caption text=Zoom\n"
    "makeButton\n"
    "button name=zoom parent=mainWindow left=460 top=400 width=130 height=40 normalstate=bZoom "
    "overstate=bZoomOver trigger=zoomIn\n"
    "string name=face text=bSave\n"
    "string name=faceOver text=bSaveOver\n"
    "string name=caption text=Save\n"
    "makeButton\n"
    "button name=save parent=mainWindow left=590 top=400 width=130 height=40 normalstate=bSave "
    "overstate=bSaveOver trigger=savePicture\n"
    "string name=tFileName text=\"Choose a picture\"\n"
    "showName\n"
    "readFiles name=pictures/\n"
    "show name=mainWindow\n"
    "end\n"
    "\n"
    "The pictures $face and $faceOver of a button, with the text of $caption.\n"
    "begin makeButton\n"
    "bitmap name=$face width=130 height=40\n"
    "rect name=$face innerColor=#404050\n"
    "text name=$face text=$caption innerColor=#FFFFFF textHeight=18\n"
    "bitmap name=$faceOver width=130 height=40\n"
    "rect name=$faceOver innerColor=#5A70B0\n"
    "text name=$faceOver text=$caption innerColor=#FFFFFF textHeight=18\n"
    "end\n"
    "\n"
    "begin cellName\n"
    "rect name=thumb innerColor=#303040\n"
    "text name=thumb text=$tFileName innerColor=#E0E0E0 textHeight=15 left=8\n"
    "end\n"
    "\n"
    "begin cellChosen\n"
    "rect name=thumb innerColor=#3060C0\n"
    "text name=thumb text=$tFileName innerColor=#FFFFFF textHeight=15 left=8 bold=1\n"
    "showName\n"
    "end\n"
    "\n"
    "The label under the buttons shows $tFileName.\n"
    "begin showName\n"
    "bitmap name=label width=520 height=40\n"
    "rect name=label innerColor=#202028\n"
    "text name=label text=$tFileName innerColor=#FFFFFF textHeight=22\n"
    "static name=nameLabel parent=mainWindow left=200 top=440 width=520 height=40 innerBit=label\n"
    "end\n"
    "\n"
    "begin goPrev\n"
    "viewPrev\n"
    "end\n"
    "\n"
    "begin goNext\n"
    "viewNext\n"
    "end\n"
    "\n"
    "begin zoomIn\n"
    "setViewer zoomAdd=500\n"
    "end\n"
    "\n"
    "begin savePicture\n"
    "save parent=mainWindow key=90\n"
    "end\n"
    "\n"
    "begin saveError\n"
    "messagebox parent=mainWindow name=Kalidor text=\"The picture could not be saved.\"\n"
    "end\n";

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

void BuildBrowser(const fs::path& folder) {
    const fs::path pictures = folder / "pictures";
    fs::create_directories(pictures);
    const struct {
        const char* name;
        Picture picture;
    } files[] = {
        {"dawn.jpg", DrawLandscape(640, 480, 6)},
        {"dusk.jpg", DrawLandscape(800, 450, 18)},
        {"night.jpg", DrawLandscape(1600, 1200, 23)},
        {"rings.jpg", DrawRings(320, 240)},
        {"stripes.jpg", DrawStripes(360, 480)},
        {"\xE5\x86\x99\xE7\x9C\x9F \xE4\xB8\x80.jpg", DrawLandscape(480, 360, 14)},  // "写真 一.jpg"
    };
    for (const auto& f : files) WriteBytes(pictures / fs::path(reinterpret_cast<const char8_t*>(f.name)), EncodeJpeg(f.picture));

    std::ofstream script(folder / "browser.scr", std::ios::binary | std::ios::trunc);
    script << kScript;
    if (!script) throw std::runtime_error("cannot write " + (folder / "browser.scr").string());

    showbuilder::Show show;
    show.title = "Kalidor browser";
    show.windowWidth = kBrowserWidth;
    show.windowHeight = kBrowserHeight;
    show.noMenu = 1;
    showbuilder::SaveShow((folder / "").string(), 0, show);
}

}  // namespace demo
