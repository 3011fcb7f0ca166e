// The browser's one desktop window: events, presentation, full screen, cursors, clipboard, title and the cross-thread wake-up.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "platform/input.h"

namespace platform {

class Window {
 public:
  // Opens a window whose client area is `width` × `height` CSS px times the
  // display's device scale. Fails with "CreateWindowExW failed" style
  // messages naming what the desktop refused.
  static base::Result<std::unique_ptr<Window>> create(std::string_view title, uint32_t width, uint32_t height);
  // Disarms the wake-up, then closes the window.
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Device pixels per CSS pixel, at least 1.
  float scale() const { return scale_; }
  std::pair<uint32_t, uint32_t> client_size() const { return {width_, height_}; }

  // Returns the queued events as soon as there are any, waiting at most
  // `budget` (without one, until an event arrives). An empty result means the
  // budget ran out.
  std::vector<InputEvent> wait(std::optional<std::chrono::nanoseconds> budget);

  // Shows a frame of 0x00RRGGBB pixels 1:1 from the top-left corner; the
  // client area outside it takes the colour of its bottom-right pixel.
  void present(const uint32_t* pixels, uint32_t width, uint32_t height);
  void toggle_fullscreen(bool on);
  void set_cursor(CursorShape shape);
  void set_title(std::string_view title);
  // Brings the window to the front of the desktop with the keyboard focus,
  // restoring it when it was minimised.
  void raise();
  // Plain text of the clipboard with CR LF read as LF; none when it holds no text.
  std::optional<std::string> clipboard_get_text();
  void clipboard_set_text(std::string_view text);

  // A callable any thread may use to end the wait with a Wake event; it does
  // nothing once the window is gone.
  std::function<void()> waker() const;
  // The id a desktop notification click comes back with (a NotificationClick event).
  std::function<void(uint32_t)> notification_clicked() const;

  struct State;

 private:
  Window() = default;
  void translate(const void* sdl_event);
  void queue(InputEvent event);
  void update_scale();
  float pixel_ratio() const;
  bool resize_texture(uint32_t width, uint32_t height);
  void show_texture();
  // Copies a frame into the window's framebuffer and shows the rows that
  // changed; false when the framebuffer cannot take it.
  bool present_direct(const uint32_t* pixels, uint32_t width, uint32_t height, uint32_t margin);

  std::unique_ptr<State> state_;
  std::vector<InputEvent> queue_;
  float scale_ = 1;
  uint32_t width_ = 0, height_ = 0;
  uint32_t frame_width_ = 0, frame_height_ = 0;
  uint32_t margin_colour_ = 0xFFFFFF;
  uint32_t pressed_ = 0;  // bit per held mouse button
  ClickCounter clicks_;
  CursorShape cursor_ = CursorShape::Arrow;
  std::string title_;
};

// The fatal-error box: a modal message with the caption "Larkspan"; nothing
// when no desktop is reachable.
void error_box(std::string_view text);
// The information box, same caption; a text holding NUL shows nothing.
void show_message(std::string_view text);
// A question box, same caption, with one button per label in the order
// given; Return presses `return_button` and Escape `escape_button`. The
// index of the button pressed, or none when no box could be shown.
std::optional<size_t> choice_box(std::string_view text, const std::vector<std::string>& labels,
                                 size_t return_button, size_t escape_button);

}  // namespace platform
