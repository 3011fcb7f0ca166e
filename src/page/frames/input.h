// Input inside child frames: presses, pointer moves, wheel steps, keys and
// typed text go to the frame under the pointer or holding the focus, at any
// depth, and end in the control, link and form operations of that frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "js/ui_event.h"
#include "page/frames/frame.h"

namespace page::frames {

// ---- events for a page's scripts ----

using UiEventKind = js::UiEventKind;
using Modifiers = js::UiModifiers;
// An event for a page's realm; mouse events carry the button, modifiers and
// the point in that page's viewport, key events the modifiers, key and code.
using UiEvent = js::UiEvent;

// Whether scripts of the page receive events; a page whose realm was left
// for later gets it now, so that events reach it as they always would.
bool has_script_realm(Page& page);
// Delivers the event to `target` (node 0: the document); true when a handler
// prevented its default action.
bool dispatch_input_event(Page& page, dom::NodeId target, const UiEvent& event);

// A "copy", "cut" or "paste" (`kind`) the user asked for, at `target`
// before its default action; a paste carries the clipboard's text. The
// answer says whether a handler cancelled the default action and, for a
// copy or cut, the text it set to go to the clipboard instead.
struct ClipboardOutcome {
  bool cancelled = false;
  std::optional<std::string> text;
};
ClipboardOutcome clipboard_event(Page& page, dom::NodeId target, UiEventKind kind,
                                 std::optional<std::string> pasted = std::nullopt);

// ---- presses ----

// The pointer word of a press, one byte each from the low end: ctrl, shift,
// alt, meta, then the button.
struct Pointer {
  Modifiers modifiers;
  uint8_t button = 0;
};
Pointer decode_pointer(uint64_t word);
uint64_t encode_pointer(const Pointer& pointer);

// The child frame under a viewport point of the page, and the point in that
// frame's own viewport.
struct FrameHit {
  FrameHandle frame;
  float x = 0, y = 0;
};
std::optional<FrameHit> frame_at_point(Page& page, float x, float y);

// Handles a press inside a child frame at any depth; false when the point is
// in no frame and the caller handles the press on the page itself.
bool activate_element(Page& page, float x, float y, uint64_t pointer);

// Queues a navigation of the frame with that name, for a top-level link
// whose target names a frame; false when there is no such frame.
bool navigate_named_frame(std::string_view name, const net::Url& url, PageState& state);

// ---- pointer moves, wheel, keys and text ----

struct FrameHover {
  bool not_in_frame = true;
  std::optional<net::Url> link;  // the link under the pointer, for the status line
  bool over_text = false;
  uint8_t cursor = 0;  // 2 over a link
};
// Each page on the way hovers what is under the point (a frame's page its
// element under it, the pages around it their frame's element); `events`:
// the page under the point hears "mousemove".
FrameHover mouse_move(Page& page, float x, float y, bool events = true);
// Forgets the hovered link and element of every frame of the page at every depth.
void clear_hover(Page& page);
// The frames of the page at every depth hold no element :active (the
// primary button was released).
void clear_active(Page& page);
// Scrolls the innermost scroll container under the point that can move, else
// the frame's viewport; false when nothing inside a frame moved.
bool wheel_scroll(Page& page, float x, float y, float dx, float dy);
// A key press or typed text for the focused child frame; false when no child
// frame holds the focus. A focused text field of the frame gets the plain
// edits: text added at its end, Backspace removing the last character.
bool key_to_focused(Page& page, std::string_view key, std::string_view code, Modifiers modifiers);
bool type_into_focused(Page& page, std::string_view text);
// Where a key or text for the focused child frame went. With full editing
// a key on the frame's focused text field that its "keydown" handlers did
// not cancel (every key but Tab, Escape and an Enter that submits), and any
// text for it, is left to the caller, who edits the field as it edits the
// page's own (innermost_focused_frame finds it): EditField.
enum class Routed { NotInFrame, Done, EditField };
Routed route_key(Page& page, std::string_view key, std::string_view code, Modifiers modifiers, bool full_editing);
Routed route_text(Page& page, std::string_view text, bool full_editing);

// The innermost child frame holding the keyboard focus, at any depth, and
// its page, which the handle keeps; none when no child frame holds it.
struct FocusedFrame {
  FrameHandle frame;
  Page* page = nullptr;
};
std::optional<FocusedFrame> innermost_focused_frame(Page& page);
// The innermost child frame under a point of the page's viewport, the
// point in that frame's viewport, and the control pressed there, if any.
struct FramePoint {
  FrameHandle frame;
  Page* page = nullptr;
  float x = 0, y = 0;
  std::optional<dom::NodeId> control;
};
std::optional<FramePoint> innermost_frame_point(Page& page, float x, float y);

// ---- controls and forms of a frame ----

// An edit the user makes to a text control, as its "beforeinput" and
// "input" events name it: the kind ("insertText", "insertFromPaste",
// "insertLineBreak", "deleteContentBackward", …) and the text inserted.
struct TextEdit {
  std::string input_type = "insertText";
  std::optional<std::string> data;
};
// Asks the page's scripts before the edit is made: true when a
// "beforeinput" handler cancelled it.
bool edit_cancelled(Page& page, dom::NodeId element, const TextEdit& edit);
// Stores what the user typed as the control's state, which its scripts
// read as its value (its "value" attribute stays its default); a page with
// scripts gets an "input" event naming the edit.
void set_control_value(Page& page, dom::NodeId element, std::string value, const TextEdit& edit = {});
// A value the user gave a range or number input by dragging or stepping it:
// stored as its state; its scripts hear "input", and "change" too when the
// value is `committed` (a key, not a drag still going on).
void value_stepped(Page& page, dom::NodeId control, std::string value, bool committed);
// Tells the page's scripts of a choice the user made on a checkbox, radio
// or select: "input", then "change", at the control.
void choice_made(Page& page, dom::NodeId control);
// Enter in a text field commits what the user typed: its scripts hear
// "change" when they edited it to a new value.
void commit_field(Page& page, dom::NodeId field);
// A reset button pressed: its form's controls show their defaults again,
// unless the page's "reset" handler cancels.
void reset_form(Page& page, dom::NodeId button);
// Submits the form at or above the submitter onto `queue`, unless a submit
// handler prevents it.
void submit_form(Page& page, dom::NodeId submitter, const render::RequestQueue& queue);

}  // namespace page::frames
