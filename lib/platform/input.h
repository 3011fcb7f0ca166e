// Window input as the browser sees it: keys, modifiers, mouse buttons, cursor shapes and queued window events.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The key of a key event: a tag with a character for Char (27), the
// system's key code for Other (28), and for a modifier key pressed by itself
// (Shift, Control, Alt, Meta) 0 on the left of the keyboard, 1 on the right.
struct Key {
  enum Tag : uint32_t {
    Escape = 0, Enter = 1, Tab = 2, Backspace = 3, Delete = 4, Insert = 5, Left = 6, Right = 7, Up = 8,
    Down = 9, Home = 10, End = 11, PageUp = 12, PageDown = 13, F1 = 14, F12 = 25, Space = 26, Char = 27,
    Other = 28, Shift = 29, Control = 30, Alt = 31, Meta = 32
  };
  uint32_t tag = Other;
  uint32_t payload = 0;

  static Key character(char32_t c) { return {Char, uint32_t(c)}; }
  static Key f(int n) { return {uint32_t(F1 + n - 1), 0}; }
  bool is(char32_t c) const { return tag == Char && payload == uint32_t(c); }
  bool operator==(const Key&) const = default;
};

// Ctrl (bit 0), Shift (bit 8), Alt (bit 16) and the logo key (bit 24).
struct Modifiers {
  bool ctrl = false, shift = false, alt = false, meta = false;
  // Ctrl or the logo key: every shortcut named with Ctrl fires with either.
  bool command() const { return ctrl || meta; }
  uint32_t bits() const { return uint32_t(ctrl) | uint32_t(shift) << 8 | uint32_t(alt) << 16 | uint32_t(meta) << 24; }
  bool operator==(const Modifiers&) const = default;
};

enum class MouseButton : uint8_t { Left = 0, Middle = 1, Right = 2, Back = 3, Forward = 4 };

enum class CursorShape : uint8_t { Arrow = 0, Hand = 1, Text = 2 };

enum class EventKind : uint8_t {
  Quit = 0, Resize = 1, Paint = 2, MouseMove = 3, MouseDown = 4, MouseUp = 5, Wheel = 6, MouseLeave = 7,
  KeyDown = 8, KeyUp = 9, Text = 10, Focus = 11, ScaleChanged = 12, Wake = 13, NotificationClick = 14
};

// One queued window event; each kind reads only its own fields.
struct InputEvent {
  EventKind kind = EventKind::Wake;
  uint32_t width = 0, height = 0;      // Resize
  float x = 0, y = 0;                  // pointer events, window pixels
  float dx = 0, dy = 0;                // Wheel: pixels to scroll, positive dy scrolls down
  MouseButton button = MouseButton::Left;
  uint32_t clicks = 1;                 // MouseDown
  Modifiers modifiers;                 // buttons, wheel and keys
  Key key;                             // KeyDown, KeyUp
  bool repeat = false;                 // KeyDown
  bool focused = false;                // Focus
  float scale = 1;                     // ScaleChanged
  uint32_t id = 0;                     // NotificationClick
  std::string text;                    // Text: UTF-8 without control characters

  bool operator==(const InputEvent&) const = default;
};

// Removes the C0 controls, DEL and the C1 controls from typed UTF-8 text.
std::string input_text_filter(std::string_view text);

// The click count of a press: one more than the last press's when the same
// button comes back within the double-click time and tolerance of the first
// press of the series, else 1.
struct ClickCounter {
  uint32_t count = 0;
  float anchor_x = 0, anchor_y = 0;
  int last_button = -1;
  uint32_t last_time = 0;
  uint32_t press(MouseButton button, float x, float y, uint32_t time_ms, float scale);
};

}  // namespace platform
