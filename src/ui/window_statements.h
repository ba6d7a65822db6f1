// The window statements and the attribute steps they share.
#pragma once

#include "host/base.h"
#include "script/script_params.h"

// Registers the "button", "static" and "window" types with their classes and
// installs their statements; -1 when a type cannot be registered.
int UiRegisterWindowTypes();

// Registers the "thumbArea" type and installs its statements ("thumbArea",
// "readFiles", "rolls", "nextRoll", "prevRoll"); -1 when it cannot register.
int UiRegisterThumbArea();

// The first step of giving a new window its object: the object of the name
// that it replaces is destroyed. False when the new window went along with
// it (it was made inside that object's window, and its own destruction
// freed its record); then no object may be made for it.
bool UiReplaceObject(const char* name, HWND window);

// Sets each given one of left, top, right, bottom, width, height, visible,
// maximize and resize on the object named by the record, in that order.
void UiApplySize(const ScriptParams& p);
// The picture and layout fields of a static, thumbnail area or viewer: path,
// innerColor, innerBit, source, thumbsizex, thumbsizey, horz (0 when unset),
// imageWidth, imageHeight.
void UiApplyPictureFields(const ScriptParams& p);
// The functions of a button or thumbnail area and its first `stateCount`
// state pictures (or functions), each given one serving for the later ones
// the object does not have yet.
void UiApplyButtonFields(const ScriptParams& p, int stateCount);
