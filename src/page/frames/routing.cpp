// Pointer moves, wheel steps, keys and typed text routed into child frames.
#include <cmath>

#include "page/forms.h"
#include "page/frames/input_detail.h"
#include "page/pointer_state.h"
#include "page/scroll.h"

namespace page::frames {

namespace {

using detail::hit_page;
using detail::mark_frames_changed;

// kPageStep is a share of the viewport height: 600 high gives a step of 528. kToEnd is meant to
// overshoot and be clamped by step(). Changes up to kMoved count as no movement.
constexpr float kKeyStep = 48, kPageStep = 0.88f, kToEnd = 1e9f, kMoved = 0.01f;

bool moved(float from, float to) { return std::fabs(to - from) > kMoved; }

// The offset after a step, kept between `least` and `most`.
float step(float at, float delta, float least, float most) { return std::fmin(most, std::fmax(least, at + delta)); }
// With a least offset of 0: at 580, a step of 48 with most 600 gives 628, cut to 600.
float step(float at, float delta, float most) { return step(at, delta, 0.0f, most); }

// The frame holding the keyboard focus among the page's own frames.
FrameHandle focused_frame_of(const Page& page) {
  auto state = page.page_state->borrow();
  if (!state->focused_frame) return nullptr;
  for (const FrameHandle& frame : state->frames) {
    if (frame->borrow()->element == *state->focused_frame) return frame;
  }
  // A focused element that has no frame in the list gives the same answer as no focus.
  return nullptr;
}

// A wheel step for the scroll containers under the point, innermost first.
bool scroll_containers(Page& page, float x, float y, float dx, float dy) {
  // The ranges are gathered in an inner scope, so the borrow of the render state ends before
  // offsets are changed.
  std::vector<ScrollRange> ranges;
  {
    auto render = page.render->borrow();
    if (render->box_tree) {
      layout::StickyShifts sticky = render::sticky_shifts(*render, page.scroll_x, page.scroll_y, page.element_scroll);
      ranges = scroll_containers_at(*render->box_tree, x + page.scroll_x, y + page.scroll_y, x, y, page.element_scroll,
                                    &sticky);
    }
  }
  // The list has the outermost container first, so it is walked backwards to offer the step to the
  // innermost.
  for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
    // Looking before indexing keeps a container that was never scrolled from gaining an entry just
    // by being asked.
    auto [cx, cy] = page.element_scroll.contains(range->element) ? page.element_scroll[range->element]
                                                                  : std::pair<float, float>{0, 0};
    auto [nx, ny] = range->stepped(cx, cy, dx, dy);
    // A container already at its end does not move, and the step goes on to the next one outwards.
    if (moved(cx, nx) || moved(cy, ny)) {
      page.element_scroll[range->element] = {nx, ny};
      return true;
    }
  }
  return false;
}

// A wheel step for the frame's viewport.
bool scroll_viewport(ChildFrame& frame, float dx, float dy) {
  Page& page = frame.page;
  float height = page.render->borrow()->content_size.first;
  // The horizontal range need not start at 0, so both of its ends are asked for; the vertical one
  // starts at 0.
  auto [least_x, most_x] = page.render->borrow()->horizontal_span(frame.viewport_width);
  float x = page.scroll_x, y = page.scroll_y;
  page.scroll_x = step(x, dx, least_x, most_x);
  // A page shorter than its viewport has a range of 0: 400 high in 600 gives -200, raised to 0.
  page.scroll_y = step(y, dy, std::fmax(0.0f, height - frame.viewport_height));
  // The comparison uses the clamped offsets, so a viewport at its edge reports false and the
  // enclosing frame gets the step.
  if (!moved(x, page.scroll_x) && !moved(y, page.scroll_y)) return false;
  // The frame's scripts hear it now rather than at its next frame.
  page.run_scroll_steps();
  return true;
}

// What a key scrolls a frame without a focused control, vertically only.
std::optional<float> key_scroll(std::string_view key, bool shift, float height) {
  // The result is a distance, not a position; the caller adds it to the offset and clamps it.
  if (key == " ") return (shift ? -kPageStep : kPageStep) * height;
  if (key == "PageDown") return kPageStep * height;
  if (key == "PageUp") return -kPageStep * height;
  if (key == "ArrowDown") return kKeyStep;
  if (key == "ArrowUp") return -kKeyStep;
  if (key == "End") return kToEnd;
  if (key == "Home") return -kToEnd;
  return std::nullopt;
}

// The value without its last character (a whole UTF-8 sequence).
std::string without_last_character(std::string value) {
  while (!value.empty() && (uint8_t(value.back()) & 0xc0) == 0x80) value.pop_back();
  // The continuation bytes are gone by now, so this removes the lead byte or a plain ASCII
  // character. For "é" (C3 A9) the loop drops A9 and this drops C3. An empty value stays empty.
  if (!value.empty()) value.pop_back();
  return value;
}

// A key for the frame page's focused control.
void key_to_control(ChildFrame& frame, dom::NodeId control, std::string_view key) {
  Page& page = frame.page;
  if (key == "Tab" || key == "Escape") {
    page.focus.reset();
  } else if (key == "Enter") {
    if (page.document->borrow()->node(control).data.is_element_named("textarea")) {
      set_control_value(page, control, control_value(page, control) + "\n");
    } else {
      // The submission is left in frame.requests and is not carried out here.
      submit_form(page, control, frame.requests);
    }
  } else if (key == "Backspace") {
    // There is no caret on this path: edits happen at the end of the value.
    set_control_value(page, control, without_last_character(control_value(page, control)));
  }
}

// The node a key event goes to: the focused element, else the body, else the document.
dom::NodeId key_target(const Page& page) {
  if (page.focus) return *page.focus;
  return page.document->borrow()->body().value_or(0);
}

}  // namespace

// Recurses to the deepest frame under the point, with the point translated into that frame's page
// at each level. `events` controls only the script event; hover state is updated either way.
FrameHover mouse_move(Page& page, float x, float y, bool events) {
  auto hit = frame_at_point(page, x, y);
  if (!hit) {
    // The pointer is over none of this page's frames, so hover left over from earlier moves is
    // cleared all the way down.
    clear_hover(page);
    return {};
  }
  auto frame = hit->frame->borrow_mut();
  // The frame's element is hovered in the outer page even when the pointer is in a deeper frame.
  set_pointer_state(page, css::PointerState::Hover, frame->element);
  FrameHover inner = mouse_move(frame->page, hit->x, hit->y, events);
  if (!inner.not_in_frame) {
    // A deeper frame answered, so a link of this frame is no longer the hovered one.
    frame->hovered_link.reset();
    return inner;
  }
  Page& frame_page = frame->page;
  layout::HitResult over;
  {
    auto render = frame_page.render->borrow();
    if (!render->box_tree) return {};
    over = hit_page(frame_page, *render->box_tree, hit->x, hit->y);
  }
  // Moves within the same node change nothing here, so they do not mark the frames as changed.
  if (set_pointer_state(frame_page, css::PointerState::Hover, over.node)) mark_frames_changed(page);
  if (events && over.node && has_script_realm(frame_page)) {
    UiEvent move = detail::plain_event(UiEventKind::MouseMove);
    move.x = hit->x;
    move.y = hit->y;
    dispatch_input_event(frame_page, *over.node, move);
  }
  // Over a link the cursor code is 2, whatever cursor the hit itself reports.
  FrameHover out{.not_in_frame = false, .link = std::nullopt, .over_text = over.over_text != 0,
                 .cursor = uint8_t(over.link ? 2 : over.cursor)};
  if (over.link) {
    if (auto target = link_target(frame_page, *over.link)) out.link = std::move(target->url);
  }
  if (frame->hovered_link != over.link) {
    frame->hovered_link = over.link;
    mark_frames_changed(page);
  }
  return out;
}

// Clears the frames below `page`, not the page's own hover. A frame borrowed at this moment is
// skipped together with the frames inside it.
void clear_hover(Page& page) {
  auto state = page.page_state->borrow();
  for (const FrameHandle& handle : state->frames) {
    if (handle->is_borrowed()) continue;
    auto frame = handle->borrow_mut();
    // The exchange stands before the tree check so that the link is dropped even when there is no
    // tree to notify.
    if (std::exchange(frame->hovered_link, std::nullopt) && state->tree) state->tree->frames_changed = true;
    if (set_pointer_state(frame->page, css::PointerState::Hover, std::nullopt) && state->tree) {
      state->tree->frames_changed = true;
    }
    clear_hover(frame->page);
  }
}

// Walks the frames as clear_hover does, but for the pressed state, and leaves hovered links alone.
void clear_active(Page& page) {
  auto state = page.page_state->borrow();
  for (const FrameHandle& handle : state->frames) {
    if (handle->is_borrowed()) continue;
    auto frame = handle->borrow_mut();
    if (set_pointer_state(frame->page, css::PointerState::Active, std::nullopt) && state->tree) {
      state->tree->frames_changed = true;
    }
    clear_active(frame->page);
  }
}

// The deepest frame gets the step first. If nothing in it moves, the recursion returns false and
// the frame around it tries its own containers, then its viewport. False at the top means the step
// was not used by a frame.
bool wheel_scroll(Page& page, float x, float y, float dx, float dy) {
  auto hit = frame_at_point(page, x, y);
  if (!hit) return false;
  auto frame = hit->frame->borrow_mut();
  if (wheel_scroll(frame->page, hit->x, hit->y, dx, dy)) return true;
  if (!scroll_containers(frame->page, hit->x, hit->y, dx, dy) && !scroll_viewport(*frame, dx, dy)) return false;
  mark_frames_changed(page);
  return true;
}

namespace {

// Whether the browser edits the focused control of a frame page for this
// key: every key on a field that takes text but Tab, Escape and an Enter
// that submits.
bool edited_by_browser(const Page& page, dom::NodeId control, std::string_view key) {
  if (key == "Tab" || key == "Escape" || !takes_text(page, control)) return false;
  // Enter in a textarea is an edit, a line break; in another text field it is left to
  // key_to_control, which submits the form.
  return key != "Enter" || page.document->borrow()->node(control).data.is_element_named("textarea");
}

}  // namespace

// The innermost focused frame handles the key, and its answer is passed up unchanged. NotInFrame
// means that `page` has no focused frame and must deal with the key itself.
Routed route_key(Page& page, std::string_view key, std::string_view code, Modifiers modifiers, bool full_editing) {
  FrameHandle handle = focused_frame_of(page);
  if (!handle) return Routed::NotInFrame;
  auto frame = handle->borrow_mut();
  Page& frame_page = frame->page;
  if (Routed inner = route_key(frame_page, key, code, modifiers, full_editing); inner != Routed::NotInFrame) {
    return inner;
  }
  // Escape does not count as user activation; other keys do, and it is noted before the script
  // hears the key.
  if (key != "Escape") detail::note_activation(frame_page);
  if (has_script_realm(frame_page)) {
    UiEvent down = detail::plain_event(UiEventKind::KeyDown);
    down.modifiers = modifiers;
    down.key = key;
    down.code = code;
    // A true result ends the key here, with no scrolling or editing.
    if (dispatch_input_event(frame_page, key_target(frame_page), down)) return Routed::Done;
  }
  mark_frames_changed(page);
  // Focus is read only after the event was sent, since a key handler may have moved or removed it.
  if (frame_page.focus) {
    // EditField hands the edit to the caller, so the value must not be changed here as well.
    if (full_editing && edited_by_browser(frame_page, *frame_page.focus, key)) return Routed::EditField;
    key_to_control(*frame, *frame_page.focus, key);
  } else if (auto delta = key_scroll(key, modifiers.shift, frame->viewport_height)) {
    float height = frame_page.render->borrow()->content_size.first;
    // End adds 1e9 and is clamped: a page 2000 high in a viewport of 600 ends at 1400. Home ends
    // at 0 in the same way.
    frame_page.scroll_y = step(frame_page.scroll_y, *delta, std::fmax(0.0f, height - frame->viewport_height));
  }
  // Also the answer for a key that had no effect, so the outer page does not act on a key meant
  // for the frame.
  return Routed::Done;
}

// With full editing off, EditField is never returned and key_to_control makes the edits itself.
bool key_to_focused(Page& page, std::string_view key, std::string_view code, Modifiers modifiers) {
  return route_key(page, key, code, modifiers, false) != Routed::NotInFrame;
}

// Follows the same path as route_key but sends no script event. Text for a frame without a focused
// control is swallowed: the answer is still Done.
Routed route_text(Page& page, std::string_view text, bool full_editing) {
  FrameHandle handle = focused_frame_of(page);
  if (!handle) return Routed::NotInFrame;
  auto frame = handle->borrow_mut();
  Page& frame_page = frame->page;
  if (Routed inner = route_text(frame_page, text, full_editing); inner != Routed::NotInFrame) return inner;
  if (frame_page.focus) {
    mark_frames_changed(page);
    if (full_editing && takes_text(frame_page, *frame_page.focus)) return Routed::EditField;
    set_control_value(frame_page, *frame_page.focus, control_value(frame_page, *frame_page.focus) + std::string(text));
  }
  return Routed::Done;
}

bool type_into_focused(Page& page, std::string_view text) { return route_text(page, text, false) != Routed::NotInFrame; }

// The handle is returned along with the page pointer because the page lives inside the frame and
// is valid only as long as the frame is.
std::optional<FocusedFrame> innermost_focused_frame(Page& page) {
  FrameHandle handle = focused_frame_of(page);
  if (!handle || handle->is_borrowed()) return std::nullopt;
  Page* inner = &handle->borrow_mut()->page;
  // An empty answer from below makes this frame the innermost one.
  if (auto deeper = innermost_focused_frame(*inner)) return deeper;
  return FocusedFrame{handle, inner};
}

std::optional<FramePoint> innermost_frame_point(Page& page, float x, float y) {
  auto hit = frame_at_point(page, x, y);
  if (!hit || hit->frame->is_borrowed()) return std::nullopt;
  Page* inner = &hit->frame->borrow_mut()->page;
  // The hit's coordinates are already relative to the inner page, so they are the ones to pass
  // down.
  if (auto deeper = innermost_frame_point(*inner, hit->x, hit->y)) return deeper;
  FramePoint point{hit->frame, inner, hit->x, hit->y, std::nullopt};
  auto render = inner->render->borrow();
  // Without a box tree there is nothing to hit-test; the point is still returned, with no control.
  if (!render->box_tree) return point;
  layout::HitResult over = hit_page(*inner, *render->box_tree, hit->x, hit->y);
  if (over.node) point.control = control_for_press(*inner->document->borrow(), *over.node);
  return point;
}

}  // namespace page::frames
