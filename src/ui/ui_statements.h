// The script statements that work on pictures, windows and the world
// outside: installed into the script language's statement table.
#pragma once

// Installs every statement handler of this module.
void UiRegisterStatements();

// Groups of statements, each installed by its own unit.
void UiRegisterPictureStatements();
void UiRegisterTextStatement();
void UiRegisterObjectStatements();
void UiRegisterOutsideStatements();

// Opens the url in the user's browser ("%loaderpath%" at its start stands for
// the data file's folder). Only when mode is unset (-32768) is the browser
// tried; when it is not, or the url is an option (begins with '-'), or the
// start fails, the script function "noBrowser" runs instead.
void ScriptOpenUrl(const char* url, int mode);
