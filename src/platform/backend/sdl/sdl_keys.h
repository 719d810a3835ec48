// SDL key codes to the platform's virtual keys.
#pragma once

#include <SDL2/SDL.h>

namespace vexa::platform {

unsigned VirtualKeyFromSdl(SDL_Keycode key);

}  // namespace vexa::platform
