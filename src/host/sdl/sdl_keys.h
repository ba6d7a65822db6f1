// The platform's virtual-key code of an SDL key, 0 for keys it has no code for.
#pragma once

#include <SDL2/SDL.h>

#include "host/base.h"

namespace host {

UINT VirtualKeyFromSdl(SDL_Keycode key);

}  // namespace host
