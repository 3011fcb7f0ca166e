// Loads SDL2 by name on first use, once per process, behind the SDL calls the window and the sound output make.
#pragma once

#include <optional>
#include <string>

namespace sdl {

// None once the library and every entry point the program calls were found;
// otherwise the reason loading stopped, such as "libSDL2-2.0.so.0 not found"
// or "SDL_CreateWindow not found". Loads on the first call; later calls
// answer the same. Every caller asks this before its first SDL call.
// LARKSPAN_SDL_LIBRARY_DIR, when set, names the folder the library is opened
// from instead of the system's search path.
const std::optional<std::string>& load_failure();

// The library's file name, with the major version the program was built against.
const char* soname();

}  // namespace sdl
