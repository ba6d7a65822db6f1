// The window statements and what they share with "size".
#pragma once

#include "script/script_params.h"

// Sets each given one of left, top, right, bottom, width, height, visible,
// maximize and resize on the object named by the record, in that order.
void UiApplySize(const ScriptParams& p);
