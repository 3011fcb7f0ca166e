// What the browser hands a realm when the user acts on its document: a mouse
// action, a key, a focus change, a scroll, a resize or a history change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace js {

enum class UiEventKind : uint8_t {
  Click = 0, DblClick = 1, MouseMove = 2, MouseDown = 3, MouseUp = 4, Input = 5, Change = 6, Submit = 7,
  Focus = 8, Blur = 9, KeyDown = 10, KeyUp = 11, Scroll = 12, Resize = 13, HashChange = 14, PopState = 15,
  BeforeInput = 16, Reset = 17, Select = 18, Copy = 19, Cut = 20, Paste = 21,
  SelectionChange = 22
};

struct UiModifiers {
  bool ctrl = false, shift = false, alt = false, meta = false;
};

// Mouse kinds carry the button (0 primary, 1 middle, 2 secondary), the
// modifiers and the point in client coordinates; key kinds the modifiers,
// key and code; "hashchange" the old and the new URL; "beforeinput" and
// "input" the kind of edit ("insertText" when empty) and the text it
// inserts, none for a deletion. "change" at a text field commits what the
// user typed: it fires only when they edited it to a new value since it
// took the focus or last heard "change". "select" tells a text control that
// the user selected text in it, "selectionchange" that they moved its caret
// or selection. "paste" carries the clipboard's text.
struct UiEvent {
  UiEventKind kind = UiEventKind::Click;
  uint8_t button = 0;
  UiModifiers modifiers;
  float x = 0, y = 0;
  std::string key, code;
  std::string old_url, new_url;
  std::string input_type;
  std::optional<std::string> data;
};

// The kind's name as scripts see it ("click", "keydown", …).
const char* ui_event_kind_text(UiEventKind kind);

}  // namespace js
