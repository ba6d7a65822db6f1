#include "script/launch_values.h"

#include "platform/pack_index.h"

namespace {

std::string gDataFolder;
bool gScreenSaver = false;
bool gPreview = false;

}  // namespace

std::string LaunchDataFolder() { return gDataFolder.empty() ? std::string(ProgramFolder()) : gDataFolder; }

void SetLaunchDataFolder(const std::string& folder) { gDataFolder = folder; }

bool LaunchIsScreenSaver() { return gScreenSaver; }

void SetLaunchScreenSaver(bool screenSaver) { gScreenSaver = screenSaver; }

bool LaunchIsPreview() { return gPreview; }

void SetLaunchPreview(bool preview) { gPreview = preview; }
