// The browser package of the demo tool: a folder of pictures made by the
// project, a script that lays out a picture browser over it, and the show
// file that gives the main window its size.
#pragma once

#include <filesystem>

namespace demo {

// The browser's client area; the layout of browser.scr is drawn in it.
inline constexpr int kBrowserWidth = 720;
inline constexpr int kBrowserHeight = 480;

// Builds the package into the folder: "pictures/" (JPEG files of several
// sizes, one named outside Windows-1252), "browser.scr" and "kalid0".
void BuildBrowser(const std::filesystem::path& folder);

}  // namespace demo
