// The start-up values the script language and the window types read: the
// data file's folder, and whether the program runs as a screen saver or as a
// screen-saver preview. Start-up sets them; until then there is no data file
// and neither mode.
#pragma once

#include <string>

// The folder of the data file named on the command line, ending with a path
// separator; the program's folder (ProgramFolder) when none was named.
std::string LaunchDataFolder();
// Sets the data file's folder as given (it should end with a separator); an
// empty text means no data file was named.
void SetLaunchDataFolder(const std::string& folder);

bool LaunchIsScreenSaver();
void SetLaunchScreenSaver(bool screenSaver);
bool LaunchIsPreview();
void SetLaunchPreview(bool preview);
