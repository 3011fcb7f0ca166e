// The window on SDL2: on X11 frames are copied into the window's own
// framebuffer and only their changed rows are shown; elsewhere they go
// through a renderer and a streaming texture. SDL events become InputEvents.
#include "platform/window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "base/utf.h"
#include "platform/frame_rows.h"
#include "platform/x11_title.h"
#include "sdl/sdl_library.h"

namespace platform {

// What other threads share with the window: the wake-up event type and
// whether the window still exists to receive it.
struct WakeTarget {
  std::mutex mutex;
  bool armed = false;
  uint32_t wake_type = 0;
  uint32_t click_type = 0;
  // The lock is held across the push, so the destructor can't finish disarming while an event is
  // on its way. Answers false once the window is gone or when SDL doesn't take the event.
  bool push(uint32_t type, uint32_t code) {
    std::lock_guard lock(mutex);
    if (!armed) return false;
    SDL_Event e{};
    e.type = type;
    e.user.code = int32_t(code);
    return SDL_PushEvent(&e) == 1;
  }
};

struct Window::State {
  SDL_Window* window = nullptr;
  // None on X11, where frames go straight to the window's framebuffer.
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  uint32_t texture_width = 0, texture_height = 0;
  SDL_Cursor* cursors[3] = {nullptr, nullptr, nullptr};
  // Shared with the callbacks that waker and notification_clicked hand out, which may outlive the
  // window and then find it disarmed.
  std::shared_ptr<WakeTarget> wake = std::make_shared<WakeTarget>();
  bool leave_armed = false;  // the pointer is inside the client area
  int windowed_w = 0, windowed_h = 0;  // the window's size before full screen
};

namespace {

std::string sdl_error(std::string_view what) { return std::string(what) + " failed: " + SDL_GetError(); }

}  // namespace

// The size of the window's client area in pixels.
void drawable_size(const Window::State& s, int& w, int& h) {
  if (s.renderer) {
    SDL_GetRendererOutputSize(s.renderer, &w, &h);
  } else {
    SDL_GetWindowSizeInPixels(s.window, &w, &h);
  }
}

namespace {

// Runs once per process, on the first call, and remembers the outcome: after a failure later calls
// return false without trying again. The hints are set before SDL_Init so that they hold from the
// start.
bool sdl_started() {
  static bool ok = [] {
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The window's framebuffer is shared memory with the X server, not a
    // texture of a (often software) OpenGL renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
  }();
  return ok;
}

// Turns SDL's modifier mask into flags; left and right keys count alike because the KMOD masks
// cover both sides.
Modifiers modifiers_of(uint16_t mod) {
  Modifiers m;
  m.ctrl = (mod & KMOD_CTRL) != 0;
  m.shift = (mod & KMOD_SHIFT) != 0;
  m.alt = (mod & KMOD_ALT) != 0;
  m.meta = (mod & KMOD_GUI) != 0;
  // AltGr types characters; it is neither Ctrl nor Alt.
  if (mod & KMOD_MODE) m.ctrl = m.alt = false;
  return m;
}

Modifiers current_modifiers() { return modifiers_of(uint16_t(SDL_GetModState())); }

char32_t lower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  return c;
}

// Maps an SDL key to the browser's key. Named keys come first, then the F keys and keypad digits
// as ranges, then layout characters; whatever remains becomes Other with its scancode.
Key key_of(const SDL_Keysym& sym) {
  SDL_Keycode k = sym.sym;
  switch (k) {
    case SDLK_ESCAPE: return {Key::Escape, 0};
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER: return {Key::Enter, 0};
    case SDLK_TAB: return {Key::Tab, 0};
    case SDLK_BACKSPACE: return {Key::Backspace, 0};
    case SDLK_DELETE: return {Key::Delete, 0};
    case SDLK_INSERT: return {Key::Insert, 0};
    case SDLK_LEFT: return {Key::Left, 0};
    case SDLK_RIGHT: return {Key::Right, 0};
    case SDLK_UP: return {Key::Up, 0};
    case SDLK_DOWN: return {Key::Down, 0};
    case SDLK_HOME: return {Key::Home, 0};
    case SDLK_END: return {Key::End, 0};
    case SDLK_PAGEUP: return {Key::PageUp, 0};
    case SDLK_PAGEDOWN: return {Key::PageDown, 0};
    case SDLK_SPACE: return {Key::Space, 0};
    case SDLK_LSHIFT: return {Key::Shift, 0};
    case SDLK_RSHIFT: return {Key::Shift, 1};
    case SDLK_LCTRL: return {Key::Control, 0};
    case SDLK_RCTRL: return {Key::Control, 1};
    case SDLK_LALT: return {Key::Alt, 0};
    case SDLK_RALT: return {Key::Alt, 1};
    case SDLK_LGUI: return {Key::Meta, 0};
    case SDLK_RGUI: return {Key::Meta, 1};
    case SDLK_KP_MULTIPLY: return Key::character('*');
    case SDLK_KP_PLUS: return Key::character('+');
    case SDLK_KP_MINUS: return Key::character('-');
    case SDLK_KP_PERIOD: return Key::character('.');
    case SDLK_KP_DIVIDE: return Key::character('/');
    default: break;
  }
  // SDL numbers F1 to F12 in sequence: F5 is 4 past F1, so Key::f(5) gives tag 14 + 5 - 1 = 18.
  if (k >= SDLK_F1 && k <= SDLK_F12) return Key::f(int(k - SDLK_F1) + 1);
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return Key::character(U'1' + char32_t(k - SDLK_KP_1));
  // SDL places keypad 0 after keypad 9, so the range above can't cover it.
  if (k == SDLK_KP_0) return Key::character('0');
  // Keys of the layout that type a character arrive as that character.
  if ((k & SDLK_SCANCODE_MASK) == 0 && k >= 0x21 && k != 0x7F && k <= 0x10FFFF && !(k >= 0xD800 && k <= 0xDFFF)) {
    // Letters are stored in lower case whatever Shift does, so a shortcut compares with one form;
    // Shift is found in the modifiers. Only A to Z are folded.
    return Key::character(lower(char32_t(k)));
  }
  return {Key::Other, uint32_t(sym.scancode)};
}

// A button SDL reports beyond the five known ones counts as Left.
MouseButton button_of(uint8_t b) {
  switch (b) {
    case SDL_BUTTON_MIDDLE: return MouseButton::Middle;
    case SDL_BUTTON_RIGHT: return MouseButton::Right;
    case SDL_BUTTON_X1: return MouseButton::Back;
    case SDL_BUTTON_X2: return MouseButton::Forward;
    default: return MouseButton::Left;
  }
}

constexpr int kIdleSliceMs = 1000;

// Lines of text per wheel notch, and pixels per line before scaling.
constexpr float kWheelLines = 3, kLinePixels = 16;

}  // namespace

// Builds the window hidden, measures the scale, sizes it and only then shows it. An early return
// destroys the half-built Window, whose destructor skips the parts that are still null.
base::Result<std::unique_ptr<Window>> Window::create(std::string_view title, uint32_t width, uint32_t height) {
  if (const auto& failure = sdl::load_failure()) return base::fail("opening the display failed: " + *failure);
  if (!sdl_started()) return base::fail(sdl_error("opening the display"));
  // Only a desktop display shows a window; SDL's stand-in drivers draw nowhere.
  std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (driver != "x11" && driver != "wayland") {
    return base::fail("opening the display failed: no X11 or Wayland display (DISPLAY, WAYLAND_DISPLAY)");
  }
  std::unique_ptr<Window> w(new Window());
  w->state_ = std::make_unique<State>();
  State& s = *w->state_;
  // SDL hands out two consecutive event types and returns the first, hence the + 1 for clicks.
  uint32_t types = SDL_RegisterEvents(2);
  if (types == uint32_t(-1)) return base::fail(sdl_error("SDL_RegisterEvents"));
  s.wake->wake_type = types;
  s.wake->click_type = types + 1;

  std::string name(title);
  s.window = SDL_CreateWindow(name.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, int(width), int(height),
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!s.window) return base::fail(sdl_error("creating the window"));
  if (driver != "x11") {
    s.renderer = SDL_CreateRenderer(s.window, -1, 0);
    // Where no default renderer can be made, SDL's software renderer is tried before giving up.
    if (!s.renderer) s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
    if (!s.renderer) return base::fail(sdl_error("creating the window's renderer"));
  }
  w->update_scale();
  // The client area is the CSS size times the device scale.
  auto scaled = [&](uint32_t v) {
    double px = std::round(double(v) * w->scale_);
    return int(std::clamp(px, 1.0, double(INT32_MAX)));
  };
  int draw_w = 0, draw_h = 0, win_w = 0, win_h = 0;
  SDL_GetWindowSize(s.window, &win_w, &win_h);
  drawable_size(s, draw_w, draw_h);
  // SDL takes window sizes in its own units, which may span several pixels. With 800 units over
  // 1600 pixels the scale and the ratio are both 2, so a width of 800 becomes 1600 / 2 = 800
  // units. With a scale of 1.5 from the DPI and equal sizes, the ratio is 1 and 800 becomes 1200.
  double ratio = win_w > 0 && draw_w > win_w ? double(draw_w) / win_w : 1.0;
  SDL_SetWindowSize(s.window, int(scaled(width) / ratio), int(scaled(height) / ratio));
  SDL_ShowWindow(s.window);
  // Measured again after showing, because the desktop may give the window another size than the
  // one asked for.
  drawable_size(s, draw_w, draw_h);
  if (draw_w > 0 && draw_h > 0) {
    w->width_ = uint32_t(draw_w);
    w->height_ = uint32_t(draw_h);
  }
  s.cursors[0] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  s.cursors[1] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
  s.cursors[2] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_IBEAM);
  SDL_StartTextInput();
  {
    // Armed last, so that other threads can post only to a finished window.
    std::lock_guard lock(s.wake->mutex);
    s.wake->armed = true;
  }
  return w;
}

Window::~Window() {
  if (!state_) return;
  State& s = *state_;
  {
    // No thread posts to a window that is going.
    std::lock_guard lock(s.wake->mutex);
    s.wake->armed = false;
  }
  for (SDL_Cursor* c : s.cursors) {
    if (c) SDL_FreeCursor(c);
  }
  // The texture belongs to the renderer and the renderer to the window, so they go in that order.
  if (s.texture) SDL_DestroyTexture(s.texture);
  if (s.renderer) SDL_DestroyRenderer(s.renderer);
  if (s.window) SDL_DestroyWindow(s.window);
}

// Finds the device scale: the pixels per window unit when the drawable is larger than the window,
// else the display's DPI over 96, so 144 DPI gives 1.5. The result never falls below 1, which is
// also used when neither source answers.
void Window::update_scale() {
  State& s = *state_;
  float scale = 1.0f;
  int win_w = 0, win_h = 0, draw_w = 0, draw_h = 0;
  SDL_GetWindowSize(s.window, &win_w, &win_h);
  drawable_size(s, draw_w, draw_h);
  if (win_w > 0 && draw_w > win_w) {
    scale = float(draw_w) / float(win_w);
  } else {
    float hdpi = 0;
    int display = SDL_GetWindowDisplayIndex(s.window);
    if (display >= 0 && SDL_GetDisplayDPI(display, nullptr, &hdpi, nullptr) == 0 && std::isfinite(hdpi)) {
      scale = hdpi / 96.0f;
    }
  }
  scale_ = std::fmax(scale, 1.0f);
}

// Adds an event while merging those that needn't pile up. Resize replaces the one waiting and
// moves to the back; a Paint or Wake equal to one already queued is dropped; other kinds keep
// every event in order.
void Window::queue(InputEvent event) {
  switch (event.kind) {
    case EventKind::Resize:
      // At most one resize waits, carrying the newest size.
      for (auto it = queue_.rbegin(); it != queue_.rend(); ++it) {
        if (it->kind == EventKind::Resize) {
          // A reverse iterator's base() points one past its element, so the base of the next one
          // is the forward iterator to the element itself.
          queue_.erase(std::next(it).base());
          break;
        }
      }
      break;
    case EventKind::Paint:
    case EventKind::Wake:
      if (std::find(queue_.begin(), queue_.end(), event) != queue_.end()) return;
      break;
    default: break;
  }
  queue_.push_back(std::move(event));
}

// Turns one SDL event into zero, one or, for a diagonal wheel, two queued events. It also keeps
// the window's own record of size, scale and pressed buttons current, so each SDL event should
// pass through here once.
void Window::translate(const void* raw) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
  State& s = *state_;
  InputEvent ev;
  // The custom types are handed out at run time and so can't be case labels; they are checked
  // before the switch.
  if (e.type == s.wake->wake_type) {
    ev.kind = EventKind::Wake;
    return queue(ev);
  }
  if (e.type == s.wake->click_type) {
    ev.kind = EventKind::NotificationClick;
    ev.id = uint32_t(e.user.code);
    return queue(ev);
  }
  switch (e.type) {
    case SDL_QUIT:
      ev.kind = EventKind::Quit;
      return queue(ev);
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: ev.kind = EventKind::Quit; return queue(ev);
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
          int w = 0, h = 0;
          drawable_size(s, w, h);
          // A size already recorded makes no event. This also drops SDL's report of a change that
          // toggle_fullscreen has queued itself.
          if (w <= 0 || h <= 0 || (uint32_t(w) == width_ && uint32_t(h) == height_)) return;
          if (SDL_GetWindowFlags(s.window) & SDL_WINDOW_MINIMIZED) return;
          width_ = uint32_t(w);
          height_ = uint32_t(h);
          ev.kind = EventKind::Resize;
          ev.width = width_;
          ev.height = height_;
          return queue(ev);
        }
        case SDL_WINDOWEVENT_EXPOSED:
          // The last frame is shown again at once, so the exposed area isn't left blank until the
          // browser answers the Paint event with a new one.
          show_texture();
          ev.kind = EventKind::Paint;
          return queue(ev);
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
          ev.kind = EventKind::Focus;
          ev.focused = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
          return queue(ev);
        case SDL_WINDOWEVENT_ENTER: s.leave_armed = true; return;
        case SDL_WINDOWEVENT_LEAVE:
          s.leave_armed = false;
          ev.kind = EventKind::MouseLeave;
          return queue(ev);
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        case SDL_WINDOWEVENT_MOVED: {
          float old = scale_;
          // Moving to another display can change the scale; tiny float differences are ignored so
          // that ordinary moves don't set off a new layout.
          update_scale();
          if (std::fabs(scale_ - old) <= 1.1920929e-7f) return;
          ev.kind = EventKind::ScaleChanged;
          ev.scale = scale_;
          return queue(ev);
        }
        default: return;
      }
    case SDL_MOUSEMOTION:
      s.leave_armed = true;
      ev.kind = EventKind::MouseMove;
      // SDL reports the pointer in window units while the browser works in pixels: x = 100 at a
      // ratio of 2 becomes 200.
      ev.x = float(e.motion.x) * pixel_ratio();
      ev.y = float(e.motion.y) * pixel_ratio();
      return queue(ev);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      ev.button = button_of(e.button.button);
      ev.x = float(e.button.x) * pixel_ratio();
      ev.y = float(e.button.y) * pixel_ratio();
      ev.modifiers = current_modifiers();
      uint32_t bit = 1u << uint8_t(ev.button);
      if (e.type == SDL_MOUSEBUTTONDOWN) {
        ev.kind = EventKind::MouseDown;
        // Position and scale are both in pixels here, as the counter's tolerance expects: at scale
        // 1.5 it allows 2 × 1.5 = 3 pixels either way.
        ev.clicks = clicks_.press(ev.button, ev.x, ev.y, e.button.timestamp, scale_);
        // The mouse is captured from the first button down to the last one up, so a drag keeps
        // sending events outside the window. Left then Right makes pressed_ 1, then 5; releasing
        // Left leaves 4 and the capture stays until Right goes up.
        if (pressed_ == 0) SDL_CaptureMouse(SDL_TRUE);
        pressed_ |= bit;
      } else {
        ev.kind = EventKind::MouseUp;
        pressed_ &= ~bit;
        if (pressed_ == 0) SDL_CaptureMouse(SDL_FALSE);
      }
      return queue(ev);
    }
    case SDL_MOUSEWHEEL: {
      float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      // One notch at scale 1.5 is 3 × 16 × 1.5 = 72 pixels. SDL counts a turn away from the user
      // as positive, while a positive dy scrolls down, so the vertical part is negated below.
      float step = kWheelLines * kLinePixels * scale_ * flip;
      ev.kind = EventKind::Wheel;
      ev.modifiers = current_modifiers();
      if (e.wheel.preciseY != 0) {
        ev.dy = -e.wheel.preciseY * step;
        queue(ev);
      }
      if (e.wheel.preciseX != 0) {
        // The same event is used again for the sideways part, so the vertical amount must be
        // cleared or it would scroll twice.
        ev.dy = 0;
        ev.dx = e.wheel.preciseX * step;
        queue(ev);
      }
      return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      ev.kind = e.type == SDL_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp;
      ev.repeat = e.key.repeat != 0;
      // Key events carry the modifiers that held when they were made; mouse and wheel events carry
      // none, so those ask for the current state.
      ev.modifiers = modifiers_of(e.key.keysym.mod);
      ev.key = key_of(e.key.keysym);
      return queue(ev);
    case SDL_TEXTINPUT: {
      Modifiers m = current_modifiers();
      // Control combinations are commands, not typing.
      if (m.ctrl && !m.alt) return;
      ev.kind = EventKind::Text;
      ev.text = input_text_filter(e.text.text);
      // Input made up only of control characters is empty after filtering and sends nothing.
      if (!ev.text.empty()) queue(ev);
      return;
    }
    default: return;
  }
}

// Pixels per window unit, measured on every call so it follows size and display changes; 1 when
// either width is unknown. Unlike scale_, it leaves out the display's DPI.
float Window::pixel_ratio() const {
  int win_w = 0, win_h = 0, draw_w = 0, draw_h = 0;
  SDL_GetWindowSize(state_->window, &win_w, &win_h);
  drawable_size(*state_, draw_w, draw_h);
  return win_w > 0 && draw_w > 0 ? float(draw_w) / float(win_w) : 1.0f;
}

// Returns as soon as at least one event is queued, or with an empty list once the budget runs out.
// No budget waits without end; a zero budget only collects what is already there. Events queued
// outside translate, such as by toggle_fullscreen, are returned too.
std::vector<InputEvent> Window::wait(std::optional<std::chrono::nanoseconds> budget) {
  using Clock = std::chrono::steady_clock;
  auto deadline = budget ? Clock::now() + *budget : Clock::time_point::max();
  SDL_Event e;
  for (;;) {
    while (SDL_PollEvent(&e)) translate(&e);
    if (!queue_.empty()) break;
    auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) break;
    // A quit asked for by a signal is only noticed when the queue is pumped,
    // and the signal does not end a wait: no wait lasts longer than a slice.
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
    // Rounded up, since rounding down would turn the last part of a millisecond into waits of 0
    // and a busy loop: 1500 µs gives 2 ms.
    int ms = int(std::min<int64_t>((us + 999) / 1000, kIdleSliceMs));
    if (SDL_WaitEventTimeout(&e, ms)) translate(&e);
  }
  return std::exchange(queue_, {});
}

// Makes the streaming texture fit the frame, keeping it when the size is unchanged. On failure the
// stored size is 0 and the texture null, so the next frame tries again.
bool Window::resize_texture(uint32_t width, uint32_t height) {
  State& s = *state_;
  if (s.texture && s.texture_width == width && s.texture_height == height) return true;
  if (s.texture) SDL_DestroyTexture(s.texture);
  s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, int(width),
                                int(height));
  s.texture_width = s.texture ? width : 0;
  s.texture_height = s.texture ? height : 0;
  return s.texture != nullptr;
}

// Shows the last presented frame without new pixels. With a renderer, the window is cleared to the
// margin colour and the frame drawn unscaled from the top-left corner, so a window larger than the
// frame shows margin at its right and bottom.
void Window::show_texture() {
  State& s = *state_;
  if (!s.renderer) {
    // The framebuffer still holds the last frame.
    if (SDL_GetWindowSurface(s.window)) SDL_UpdateWindowSurface(s.window);
    return;
  }
  uint32_t c = margin_colour_;
  SDL_SetRenderDrawColor(s.renderer, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255);
  SDL_RenderClear(s.renderer);
  if (s.texture && frame_width_ > 0 && frame_height_ > 0) {
    SDL_Rect r{0, 0, int(frame_width_), int(frame_height_)};
    SDL_RenderCopy(s.renderer, s.texture, &r, &r);
  }
  SDL_RenderPresent(s.renderer);
}

namespace {

// Whether the framebuffer takes 0x00RRGGBB pixels as they are.
bool takes_xrgb(const SDL_Surface& surface) {
  uint32_t f = surface.format->format;
  return f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888;
}

}  // namespace

// Puts a frame into the window's framebuffer and shows the changed rows. False means the buffer
// could not be had, locked or, on the converting path, shown; present then keeps its record of the
// previous frame.
bool Window::present_direct(const uint32_t* pixels, uint32_t width, uint32_t height, uint32_t margin) {
  State& s = *state_;
  // Asked for on every frame, because SDL replaces the surface when the window's size changes and
  // an old pointer would be invalid.
  SDL_Surface* surface = SDL_GetWindowSurface(s.window);
  if (!surface || surface->w <= 0 || surface->h <= 0) return false;
  if (!takes_xrgb(*surface)) {
    // Another pixel format (a 16-bit display): the whole frame is converted.
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, uint8_t(margin >> 16), uint8_t(margin >> 8),
                                             uint8_t(margin)));
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    // The smaller of frame and surface on each side, so the conversion neither reads past the
    // frame nor writes past the surface.
    int w = std::min(int(width), surface->w), h = std::min(int(height), surface->h);
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, pixels, int(width) * 4, surface->format->format,
                      surface->pixels, surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return SDL_UpdateWindowSurface(s.window) == 0;
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  PixelBuffer buffer{static_cast<uint8_t*>(surface->pixels), uint32_t(surface->w), uint32_t(surface->h),
                     surface->pitch};
  std::vector<RowRun> runs = copy_changed_rows(pixels, width, height, buffer, margin);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  std::vector<SDL_Rect> rects;
  rects.reserve(runs.size());
  // A run [10, 14) becomes a full-width rectangle at y = 10 with height 4.
  for (const RowRun& run : runs) rects.push_back({0, int(run.first), surface->w, int(run.end - run.first)});
  // An unchanged frame leaves no rectangles and sends nothing to the display, yet still counts as
  // presented.
  if (!rects.empty()) SDL_UpdateWindowSurfaceRects(s.window, rects.data(), int(rects.size()));
  return true;
}

void Window::present(const uint32_t* pixels, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return;
  // The frame's bottom-right pixel colours the area the frame doesn't cover: for 800 × 600 that is
  // index 479999. The mask clears the top byte, as the framebuffer rows are compared as whole
  // 32-bit values.
  uint32_t margin = pixels[size_t(width) * height - 1] & 0xFFFFFF;
  if (!state_->renderer) {
    if (present_direct(pixels, width, height, margin)) {
      frame_width_ = width;
      frame_height_ = height;
      margin_colour_ = margin;
    }
    return;
  }
  if (!resize_texture(width, height)) return;
  State& s = *state_;
  void* dst = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(s.texture, nullptr, &dst, &pitch) != 0) return;
  size_t row = size_t(width) * 4;
  for (uint32_t y = 0; y < height; ++y) {
    // Copied row by row because the texture's pitch may be larger than the frame's width × 4
    // bytes.
    std::memcpy(static_cast<uint8_t*>(dst) + size_t(y) * size_t(pitch), pixels + size_t(y) * width, row);
  }
  SDL_UnlockTexture(s.texture);
  // Set before show_texture, which takes the frame's size and margin colour from these fields.
  frame_width_ = width;
  frame_height_ = height;
  margin_colour_ = margin;
  show_texture();
}

void Window::toggle_fullscreen(bool on) {
  State& s = *state_;
  bool was_on = (SDL_GetWindowFlags(s.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  // The size is saved only on the way into full screen; a repeated `on` would otherwise overwrite
  // it with the screen's size.
  if (on && !was_on) SDL_GetWindowSize(s.window, &s.windowed_w, &s.windowed_h);
  SDL_SetWindowFullscreen(s.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  if (on || !was_on || s.windowed_w <= 0 || s.windowed_h <= 0) return;
  // Without a window manager nothing answers the change of state, and SDL
  // keeps the screen's size for the window: it gets its own size back, and
  // the browser lays out for the client area there is.
  SDL_SetWindowSize(s.window, s.windowed_w, s.windowed_h);
  int w = 0, h = 0;
  drawable_size(s, w, h);
  if (w <= 0 || h <= 0 || (uint32_t(w) == width_ && uint32_t(h) == height_)) return;
  // Recorded here as well as in translate, so the queued Resize and the window's own size agree at
  // once.
  width_ = uint32_t(w);
  height_ = uint32_t(h);
  InputEvent ev;
  ev.kind = EventKind::Resize;
  ev.width = width_;
  ev.height = height_;
  queue(ev);
}

void Window::set_cursor(CursorShape shape) {
  cursor_ = shape;
  // A cursor the system couldn't create is null, and the one showing then stays.
  if (SDL_Cursor* c = state_->cursors[uint8_t(shape)]) SDL_SetCursor(c);
}

void Window::set_title(std::string_view title) {
  std::string text = base::sanitize_utf8(title);
  // A NUL would end the C string the desktop gets.
  std::erase(text, '\0');
  // The frame painter names the title on every frame: only a change reaches the desktop.
  if (text == title_) return;
  title_ = text;
  SDL_SetWindowTitle(state_->window, text.c_str());
  set_x11_title(state_->window, text);
}

void Window::raise() {
  SDL_Window* w = state_->window;
  // A minimised window is restored first, since showing and raising alone need not bring it back.
  if (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(w);
  SDL_ShowWindow(w);
  SDL_RaiseWindow(w);
  // A window manager gives the raised window the focus; without one the
  // window takes it itself.
  SDL_SetWindowInputFocus(w);
}

// Returns the clipboard as valid UTF-8 with CRLF turned into LF; a lone CR stays, so "a\r\nb\rc"
// becomes "a\nb\rc". None when there is no text.
std::optional<std::string> Window::clipboard_get_text() {
  if (!SDL_HasClipboardText()) return std::nullopt;
  char* raw = SDL_GetClipboardText();
  if (!raw) return std::nullopt;
  std::string text = base::sanitize_utf8(raw);
  // SDL allocated the text, so it must go back through SDL_free once it has been copied.
  SDL_free(raw);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

void Window::clipboard_set_text(std::string_view text) {
  // Line ends stay as the desktop writes them: a lone LF.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // SDL takes a C string, so a NUL left in would cut off everything after it.
    if (text[i] == '\0') continue;
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  SDL_SetClipboardText(out.c_str());
}

// The callback holds the shared target and not the window, so it may be called from any thread,
// even after the window is destroyed, when it does nothing. The event it posts also ends a
// sleeping wait.
std::function<void()> Window::waker() const {
  return [target = state_->wake] { target->push(target->wake_type, 0); };
}

// Fits show_notification's `clicked`, which runs on the notification's thread: the id crosses in
// the event's code field and comes out of wait as a NotificationClick.
std::function<void(uint32_t)> Window::notification_clicked() const {
  return [target = state_->wake](uint32_t id) { target->push(target->click_type, id); };
}

void error_box(std::string_view text) {
  if (sdl::load_failure()) return;
  std::string t(text);
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Larkspan", t.c_str(), nullptr);
}

void show_message(std::string_view text) {
  // Text with a NUL would be shown cut short, so no box appears at all.
  if (text.find('\0') != std::string_view::npos || sdl::load_failure()) return;
  std::string t(text);
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "Larkspan", t.c_str(), nullptr);
}

// Shows a box with one button per label, left to right, and returns the index of the one pressed.
// None when the text holds a NUL, there are no labels, the box can't be shown or it is closed
// without a button. An index outside the labels for return_button or escape_button leaves that key
// without a default.
std::optional<size_t> choice_box(std::string_view text, const std::vector<std::string>& labels,
                                 size_t return_button, size_t escape_button) {
  if (text.find('\0') != std::string_view::npos || labels.empty() || sdl::load_failure()) return std::nullopt;
  std::string t(text);
  std::vector<SDL_MessageBoxButtonData> buttons;
  for (size_t i = 0; i < labels.size(); ++i) {
    Uint32 flags = (i == return_button ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0) |
                   (i == escape_button ? SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT : 0);
    // The button's id is its index, which is what comes back in `pressed`. The label pointers lead
    // into `labels`, which must stay unchanged until the box closes.
    buttons.push_back({flags, int(i), labels[i].c_str()});
  }
  SDL_MessageBoxData data{SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
                          nullptr,
                          "Larkspan",
                          t.c_str(),
                          int(buttons.size()),
                          buttons.data(),
                          nullptr};
  // Starts at -1, so a box that reports no button reads as no choice and not as the first label.
  int pressed = -1;
  if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0 || size_t(pressed) >= labels.size()) {
    return std::nullopt;
  }
  return size_t(pressed);
}

}  // namespace platform
