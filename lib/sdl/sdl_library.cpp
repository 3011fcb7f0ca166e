/*
 * Loads SDL2 on first use and routes the program's SDL calls into it. A call enters one of the
 * extern "C" functions at the end, which fetches the shared table through api() and calls the
 * pointer of the same name. The load is tried once per process, and its outcome, good or bad,
 * serves every later call. load_failure() goes through that same load, so a caller can learn
 * whether SDL is there before making an SDL call. One macro list produces both the table's slots
 * and their lookups, while the forwarders are written by hand and must be kept in step with it.
 */
#include "sdl/sdl_library.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include "base/shared_library.h"

// The window and the sound output call SDL through its ordinary declarations;
// this file defines each of those functions as a forwarder into a table that
// dlopen and dlsym fill, so the program imports neither SDL nor the desktop,
// sound and input libraries SDL brings, and pays for loading them only when a
// window opens or sound plays.

static_assert(SDL_MAJOR_VERSION == 2, "the soname below is SDL2's");

namespace sdl {
namespace {

// The open call, the failure text and soname() share this one constant, so the name reported is
// the name that was tried.
constexpr const char* kSoname = "libSDL2-2.0.so.0";

// Every entry point the program uses.
#define LARKSPAN_SDL_FUNCTIONS(X)                                                                               \
  X(SDL_CaptureMouse) X(SDL_CloseAudioDevice) X(SDL_ConvertPixels)                                              \
  X(SDL_CreateRenderer) X(SDL_CreateSystemCursor) X(SDL_CreateTexture) X(SDL_CreateWindow)                      \
  X(SDL_DestroyRenderer) X(SDL_DestroyTexture) X(SDL_DestroyWindow) X(SDL_FillRect) X(SDL_FreeCursor)           \
  X(SDL_GetClipboardText) X(SDL_GetCurrentVideoDriver) X(SDL_GetDisplayDPI) X(SDL_GetError)                     \
  X(SDL_GetModState) X(SDL_GetRendererOutputSize) X(SDL_GetWindowDisplayIndex) X(SDL_GetWindowFlags)            \
  X(SDL_GetWindowSize) X(SDL_GetWindowSizeInPixels) X(SDL_GetWindowSurface) X(SDL_GetWindowWMInfo)              \
  X(SDL_HasClipboardText) X(SDL_Init) X(SDL_InitSubSystem) X(SDL_LockSurface) X(SDL_LockTexture)                \
  X(SDL_MapRGB) X(SDL_OpenAudioDevice) X(SDL_PauseAudioDevice) X(SDL_PollEvent) X(SDL_PushEvent)                \
  X(SDL_RaiseWindow) X(SDL_RegisterEvents) X(SDL_RenderClear) X(SDL_RenderCopy)                                \
  X(SDL_RenderPresent) X(SDL_RestoreWindow) X(SDL_SetClipboardText) X(SDL_SetCursor) X(SDL_SetHint)             \
  X(SDL_SetRenderDrawColor) X(SDL_SetWindowFullscreen) X(SDL_SetWindowInputFocus) X(SDL_SetWindowSize)          \
  X(SDL_SetWindowTitle) X(SDL_ShowMessageBox) X(SDL_ShowSimpleMessageBox) X(SDL_ShowWindow) X(SDL_StartTextInput)                     \
  X(SDL_UnlockSurface) X(SDL_UnlockTexture) X(SDL_UpdateWindowSurface) X(SDL_UpdateWindowSurfaceRects)          \
  X(SDL_WaitEventTimeout) X(SDL_free)

// One pointer per listed function, null until load() fills it. A forwarder whose function is not
// in the list fails to compile, because the table has no such member. A listed function without a
// forwarder compiles, but calling it elsewhere leaves an unresolved symbol at link time.
struct Table {
// The slot takes its type from SDL's own declaration, so the two cannot drift apart. The leading
// :: is needed because the member bears the function's name: X(SDL_Init) becomes
// decltype(&::SDL_Init) SDL_Init = nullptr.
#define LARKSPAN_SDL_SLOT(name) decltype(&::name) name = nullptr;
  LARKSPAN_SDL_FUNCTIONS(LARKSPAN_SDL_SLOT)
#undef LARKSPAN_SDL_SLOT
};

using Loaded = base::LoadedLibrary<Table>;

// Opens the library and looks up the entry points in the list's order; the
// first missing one names the failure.
Loaded load() {
  Loaded out;
  // The handle is not kept after the lookups. The pointers in the table are valid only while the
  // library stays mapped, so nothing may close it.
  void* handle = base::open_library(kSoname, "LARKSPAN_SDL_LIBRARY_DIR");
  if (!handle) {
    // Leaves with every slot still null; the text reads "libSDL2-2.0.so.0 not found".
    out.failure = std::string(kSoname) + " not found";
    return out;
  }
// #name turns the identifier into the string to look up, so the slot and the symbol cannot be
// mismatched. The return inside the macro leaves load() itself, so slots after a failed lookup
// stay null.
#define LARKSPAN_SDL_LOOKUP(name) \
  if (!base::bind(out, handle, #name, out.table.name)) return out;
  LARKSPAN_SDL_FUNCTIONS(LARKSPAN_SDL_LOOKUP)
#undef LARKSPAN_SDL_LOOKUP
  return out;
}

// The function-local static runs load() on the first call, and the language makes other threads
// arriving meanwhile wait for it to finish. A failure is kept as well: a library installed later
// is not noticed until the program restarts.
const Loaded& loaded() {
  static const Loaded value = load();
  return value;
}

// Hands the load result on together with the name "SDL", which is why no forwarder checks for a
// failed load itself.
const Table& api() { return base::table_of(loaded(), "SDL"); }

}  // namespace

// Triggers the load if nothing has yet. The reference points into the static result, so it stays
// valid after the call.
const std::optional<std::string>& load_failure() { return loaded().failure; }

// Returns the constant without loading anything.
const char* soname() { return kSoname; }

}  // namespace sdl

using sdl::api;

extern "C" {

// The member access picks the table's pointer, not this function, so the call does not recurse. C
// linkage makes the definition the very symbol SDL's header declares, and a differing parameter
// list is a compile error.
int SDL_CaptureMouse(SDL_bool enabled) { return api().SDL_CaptureMouse(enabled); }
void SDL_CloseAudioDevice(SDL_AudioDeviceID dev) { api().SDL_CloseAudioDevice(dev); }
int SDL_ConvertPixels(int width, int height, Uint32 src_format, const void* src, int src_pitch, Uint32 dst_format,
                      void* dst, int dst_pitch) {
  return api().SDL_ConvertPixels(width, height, src_format, src, src_pitch, dst_format, dst, dst_pitch);
}
SDL_Renderer* SDL_CreateRenderer(SDL_Window* window, int index, Uint32 flags) {
  return api().SDL_CreateRenderer(window, index, flags);
}
SDL_Cursor* SDL_CreateSystemCursor(SDL_SystemCursor id) { return api().SDL_CreateSystemCursor(id); }
SDL_Texture* SDL_CreateTexture(SDL_Renderer* renderer, Uint32 format, int access, int w, int h) {
  return api().SDL_CreateTexture(renderer, format, access, w, h);
}
SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
  return api().SDL_CreateWindow(title, x, y, w, h, flags);
}
void SDL_DestroyRenderer(SDL_Renderer* renderer) { api().SDL_DestroyRenderer(renderer); }
void SDL_DestroyTexture(SDL_Texture* texture) { api().SDL_DestroyTexture(texture); }
void SDL_DestroyWindow(SDL_Window* window) { api().SDL_DestroyWindow(window); }
int SDL_FillRect(SDL_Surface* dst, const SDL_Rect* rect, Uint32 color) { return api().SDL_FillRect(dst, rect, color); }
void SDL_FreeCursor(SDL_Cursor* cursor) { api().SDL_FreeCursor(cursor); }
// The string belongs to the caller and must go back through SDL_free, since SDL allocated it.
char* SDL_GetClipboardText(void) { return api().SDL_GetClipboardText(); }
const char* SDL_GetCurrentVideoDriver(void) { return api().SDL_GetCurrentVideoDriver(); }
int SDL_GetDisplayDPI(int displayIndex, float* ddpi, float* hdpi, float* vdpi) {
  return api().SDL_GetDisplayDPI(displayIndex, ddpi, hdpi, vdpi);
}
// Reports errors SDL itself recorded; a library that could not be loaded is described by
// load_failure() instead.
const char* SDL_GetError(void) { return api().SDL_GetError(); }
SDL_Keymod SDL_GetModState(void) { return api().SDL_GetModState(); }
int SDL_GetRendererOutputSize(SDL_Renderer* renderer, int* w, int* h) {
  return api().SDL_GetRendererOutputSize(renderer, w, h);
}
int SDL_GetWindowDisplayIndex(SDL_Window* window) { return api().SDL_GetWindowDisplayIndex(window); }
Uint32 SDL_GetWindowFlags(SDL_Window* window) { return api().SDL_GetWindowFlags(window); }
void SDL_GetWindowSize(SDL_Window* window, int* w, int* h) { api().SDL_GetWindowSize(window, w, h); }
// A later addition to SDL2. A library too old to export it fails the whole load, not just this
// call, because every listed name is required.
void SDL_GetWindowSizeInPixels(SDL_Window* window, int* w, int* h) { api().SDL_GetWindowSizeInPixels(window, w, h); }
// The surface belongs to the window: callers must not free it, and must fetch it again after a
// resize.
SDL_Surface* SDL_GetWindowSurface(SDL_Window* window) { return api().SDL_GetWindowSurface(window); }
// The caller has to fill info->version first, as set_x11_title does with SDL_VERSION, or SDL
// refuses the request.
SDL_bool SDL_GetWindowWMInfo(SDL_Window* window, SDL_SysWMinfo* info) {
  return api().SDL_GetWindowWMInfo(window, info);
}
SDL_bool SDL_HasClipboardText(void) { return api().SDL_HasClipboardText(); }
int SDL_Init(Uint32 flags) { return api().SDL_Init(flags); }
int SDL_InitSubSystem(Uint32 flags) { return api().SDL_InitSubSystem(flags); }
int SDL_LockSurface(SDL_Surface* surface) { return api().SDL_LockSurface(surface); }
int SDL_LockTexture(SDL_Texture* texture, const SDL_Rect* rect, void** pixels, int* pitch) {
  return api().SDL_LockTexture(texture, rect, pixels, pitch);
}
Uint32 SDL_MapRGB(const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b) {
  return api().SDL_MapRGB(format, r, g, b);
}
// Returns 0 on failure. A newly opened device is paused and stays silent until
// SDL_PauseAudioDevice is called with 0.
SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                      SDL_AudioSpec* obtained, int allowed_changes) {
  return api().SDL_OpenAudioDevice(device, iscapture, desired, obtained, allowed_changes);
}
void SDL_PauseAudioDevice(SDL_AudioDeviceID dev, int pause_on) { api().SDL_PauseAudioDevice(dev, pause_on); }
int SDL_PollEvent(SDL_Event* event) { return api().SDL_PollEvent(event); }
// SDL copies the event into its queue and allows this from any thread, so the caller's event may
// be a local variable.
int SDL_PushEvent(SDL_Event* event) { return api().SDL_PushEvent(event); }
void SDL_RaiseWindow(SDL_Window* window) { api().SDL_RaiseWindow(window); }
Uint32 SDL_RegisterEvents(int numevents) { return api().SDL_RegisterEvents(numevents); }
int SDL_RenderClear(SDL_Renderer* renderer) { return api().SDL_RenderClear(renderer); }
int SDL_RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* srcrect, const SDL_Rect* dstrect) {
  return api().SDL_RenderCopy(renderer, texture, srcrect, dstrect);
}
void SDL_RenderPresent(SDL_Renderer* renderer) { api().SDL_RenderPresent(renderer); }
void SDL_RestoreWindow(SDL_Window* window) { api().SDL_RestoreWindow(window); }
int SDL_SetClipboardText(const char* text) { return api().SDL_SetClipboardText(text); }
void SDL_SetCursor(SDL_Cursor* cursor) { api().SDL_SetCursor(cursor); }
SDL_bool SDL_SetHint(const char* name, const char* value) { return api().SDL_SetHint(name, value); }
int SDL_SetRenderDrawColor(SDL_Renderer* renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return api().SDL_SetRenderDrawColor(renderer, r, g, b, a);
}
int SDL_SetWindowFullscreen(SDL_Window* window, Uint32 flags) { return api().SDL_SetWindowFullscreen(window, flags); }
int SDL_SetWindowInputFocus(SDL_Window* window) { return api().SDL_SetWindowInputFocus(window); }
void SDL_SetWindowSize(SDL_Window* window, int w, int h) { api().SDL_SetWindowSize(window, w, h); }
void SDL_SetWindowTitle(SDL_Window* window, const char* title) { api().SDL_SetWindowTitle(window, title); }
int SDL_ShowMessageBox(const SDL_MessageBoxData* data, int* button) { return api().SDL_ShowMessageBox(data, button); }
int SDL_ShowSimpleMessageBox(Uint32 flags, const char* title, const char* message, SDL_Window* window) {
  return api().SDL_ShowSimpleMessageBox(flags, title, message, window);
}
void SDL_ShowWindow(SDL_Window* window) { api().SDL_ShowWindow(window); }
void SDL_StartTextInput(void) { api().SDL_StartTextInput(); }
void SDL_UnlockSurface(SDL_Surface* surface) { api().SDL_UnlockSurface(surface); }
void SDL_UnlockTexture(SDL_Texture* texture) { api().SDL_UnlockTexture(texture); }
int SDL_UpdateWindowSurface(SDL_Window* window) { return api().SDL_UpdateWindowSurface(window); }
int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int numrects) {
  return api().SDL_UpdateWindowSurfaceRects(window, rects, numrects);
}
// The timeout is in milliseconds, and 0 comes back when it passes without an event.
int SDL_WaitEventTimeout(SDL_Event* event, int timeout) { return api().SDL_WaitEventTimeout(event, timeout); }
// Must be the loaded library's own function, as memory SDL allocated may not come from the
// program's allocator.
void SDL_free(void* mem) { api().SDL_free(mem); }

}  // extern "C"
