// Presses inside child frames: finding the frame under the pointer, events,
// controls, and links with their targets and the frame's sandbox.
#include "net/headers.h"
#include "page/forms.h"
#include "page/frames/input_detail.h"
#include "page/pointer_state.h"
#include "page/queries.h"
#include "page/sandbox.h"

namespace page::frames {

namespace {

using detail::hit_page;

constexpr uint8_t kPrimary = 0, kMiddle = 1;

// ---- controls ----

void focus(Page& page, dom::NodeId control) {
  // The focus moves before the event goes out, so a handler already finds the new control focused.
  page.focus = control;
  if (has_script_realm(page)) dispatch_input_event(page, control, detail::plain_event(UiEventKind::Focus));
}

// Sorts by tag name first and then by type. Submissions go to the frame's own request queue, not
// to the containing page's. A disabled control does nothing.
void activate_control(Page& page, ChildFrame& frame, dom::NodeId control) {
  auto facts = control_facts(*page.document->borrow(), control);
  if (!facts || facts->disabled) return;
  const ControlFacts& c = *facts;
  if (c.name == "button") {
    if (c.type == "submit") submit_form(page, control, frame.requests);
    if (c.type == "reset") reset_form(page, control);
  } else if (c.name == "select") {
    advance_select(page, control);
    choice_made(page, control);
  } else if (c.name != "input") {
    focus(page, control);
  } else if (c.type == "submit" || c.type == "image") {
    submit_form(page, control, frame.requests);
  } else if (c.type == "checkbox" || c.type == "radio") {
    // Reached when the page has no script realm. With one, press_in_frame has already made the
    // choice ahead of the click and returns before coming here, so a box does not flip twice.
    auto pressed = press_choice(page, control);
    if (pressed && pressed->changed) choice_made(page, control);
  } else if (c.type == "reset") {
    reset_form(page, control);
  } else if (c.type != "file" && c.type != "button" && c.type != "hidden") {
    // Any input type not named above ends here, an unknown one included, and takes the focus like
    // a text field. File, button and hidden inputs get neither an action nor the focus.
    focus(page, control);
  }
}

// ---- links ----

std::optional<std::string> origin_of(const Page& page) {
  // An explicit origin wins over the URL, and "null" counts as none. Without one only http and
  // https pages have an origin, so two about: pages never pass as same-origin.
  if (page.origin) return *page.origin == "null" ? std::nullopt : page.origin;
  if (page.url.scheme != "http" && page.url.scheme != "https") return std::nullopt;
  return page.url.origin_string();
}

bool is_descendant(const Page& page, const FrameHandle& wanted) {
  for (const FrameHandle& child : page.page_state->borrow()->frames) {
    if (child == wanted) return true;
    // A child in use can still be the wanted frame itself, but what lies below it is not searched.
    if (!child->is_borrowed() && is_descendant(child->borrow()->page, wanted)) return true;
  }
  return false;
}

// A frame may navigate its own descendants; one that is not sandboxed also
// frames of its own origin. (The frames on the path of the press are in use
// and never found.)
bool may_navigate(const ChildFrame& source, const FrameHandle& target) {
  if (is_descendant(source.page, target)) return true;
  if (source.sandbox.sandboxed) return false;
  auto own = origin_of(source.page);
  // Borrowing the target relies on the caller having skipped frames in use. A target without an
  // origin compares unequal to any string.
  return own && *own == origin_of(target->borrow()->page);
}

// Names are matched exactly, letter case included, in the order the tree lists its frames. A match
// the source may not navigate does not end the search, so a later frame of the same name can still
// be taken. Null makes follow_link open a new window.
FrameHandle find_navigable_by_name(FrameTree& tree, std::string_view name, const ChildFrame& source) {
  for (const WeakFrameHandle& weak : tree.frames) {
    FrameHandle frame = weak.lock();
    if (!frame || frame->is_borrowed() || frame->borrow()->name != name) continue;
    if (may_navigate(source, frame)) return frame;
  }
  return nullptr;
}

// A console warning on the page that contains the frame.
void warn(Page& page, std::string text) { page.console.push_back({std::move(text), kWarning}); }

void push(const render::RequestQueue& queue, render::HostRequest request) {
  queue->borrow_mut()->push_back(std::move(request));
}

// Opens a new window for the frame unless its sandbox forbids popups.
void open_window(Page& parent, const ChildFrame& frame, FrameTree& tree, const net::Url& url) {
  if (frame.sandbox.sandboxed && !frame.sandbox.allow_popups) {
    warn(parent, "Blocked opening '" + url.serialize() + "' in a new window: the frame is sandboxed without "
                 "'allow-popups'.");
    return;
  }
  // The request goes to the top page's queue and carries the flags popup_sandbox derives from the
  // frame's own.
  push(tree.top_requests, {render::HostRequest::OpenWindow{url, 0, "", popup_sandbox(frame.sandbox)}});
}

void navigate_top(Page& parent, const ChildFrame& frame, const render::RequestQueue& queue, const net::Url& url) {
  if (frame.sandbox.sandboxed && !frame.sandbox.allow_top_navigation) {
    warn(parent, "Unsafe attempt to navigate the top window to '" + url.serialize() +
                     "' from a sandboxed frame without 'allow-top-navigation'.");
    return;
  }
  push(queue, {render::HostRequest::Navigate{url, false, frame.page.url}});
}

// A sandboxed frame never navigates its parent, except the top-level page
// when it may navigate the top.
void navigate_parent(Page& parent, const ChildFrame& frame, const net::Url& url) {
  // Depth 0 is the top-level page, where 'allow-top-navigation' decides. Deeper down that flag
  // does not help: a sandboxed frame whose parent has depth 1 is refused even with it.
  bool parent_is_top = parent.page_state->borrow()->depth == 0;
  if (parent_is_top) return navigate_top(parent, frame, parent.requests, url);
  if (frame.sandbox.sandboxed) {
    warn(parent, "Unsafe attempt to navigate the parent frame to '" + url.serialize() + "' from a sandboxed frame.");
    return;
  }
  push(parent.requests, {render::HostRequest::Navigate{url, false, frame.page.url}});
}

void follow_link(Page& parent, ChildFrame& frame, FrameTree& tree, dom::NodeId link, const Pointer& pointer) {
  auto resolved = link_target(frame.page, link);
  if (!resolved) return;
  const net::Url& url = resolved->url;
  bool new_window = pointer.modifiers.ctrl || pointer.modifiers.meta || pointer.button == kMiddle;
  // Ctrl, Meta or the middle button overrides the link's own target. Lower-casing serves the
  // keywords, so "_TOP" works as "_top"; the search by frame name below uses the original
  // spelling.
  std::string target = new_window ? "_blank" : net::ascii_lowered(resolved->target);
  if (target.empty() || target == "_self") {
    push(frame.requests, {render::HostRequest::Navigate{url, false, frame.page.url}});
  } else if (target == "_parent") {
    navigate_parent(parent, frame, url);
  } else if (target == "_top") {
    navigate_top(parent, frame, tree.top_requests, url);
  } else if (target == "_blank") {
    open_window(parent, frame, tree, url);
  } else if (FrameHandle named = find_navigable_by_name(tree, resolved->target, frame)) {
    push(named->borrow()->requests, {render::HostRequest::Navigate{url, false, frame.page.url}});
  } else {
    // A name that matches no navigable frame ends as a new window, so the sandbox's popup rule
    // applies to it as well.
    open_window(parent, frame, tree, url);
  }
}

UiEvent mouse_event(UiEventKind kind, const Pointer& pointer, float x, float y) {
  UiEvent event = detail::plain_event(kind);
  event.button = pointer.button;
  event.modifiers = pointer.modifiers;
  event.x = x;
  event.y = y;
  return event;
}

// The press belongs to the frame's own document.
void press_in_frame(Page& parent, ChildFrame& frame, FrameTree& tree, float x, float y, const Pointer& pointer) {
  Page& page = frame.page;
  layout::HitResult hit;
  {
    // The hit is copied out and the borrow ends with this block, so none is held on the render
    // state while the handlers below run. A page without a box tree ignores the press.
    auto render = page.render->borrow();
    if (!render->box_tree) return;
    hit = hit_page(page, *render->box_tree, x, y);
  }
  tree.frames_changed = true;
  detail::note_activation(page);
  // The primary button holds what it pressed :active until its release.
  if (pointer.button == kPrimary) set_pointer_state(page, css::PointerState::Active, hit.node);
  std::optional<dom::NodeId> control;
  // Chosen before any handler runs, so a handler that rearranges the document does not change
  // which control the press activates. Other buttons activate no control but can still follow a
  // link.
  if (pointer.button == kPrimary && hit.node) control = control_for_press(*page.document->borrow(), *hit.node);
  // A checkbox or radio changes before the click handlers run; a cancelled click puts it back.
  std::optional<PressedChoice> pressed;
  if (has_script_realm(page) && hit.node) {
    // Both events are sent on the press, and their results are ignored; only a cancelled click
    // stops what follows.
    dispatch_input_event(page, *hit.node, mouse_event(UiEventKind::MouseDown, pointer, x, y));
    dispatch_input_event(page, *hit.node, mouse_event(UiEventKind::MouseUp, pointer, x, y));
    if (control) pressed = press_choice(page, *control);
    if (pointer.button == kPrimary &&
        dispatch_input_event(page, *hit.node, mouse_event(UiEventKind::Click, pointer, x, y))) {
      // Restores every state the press changed, which for a radio covers the others of its group.
      if (pressed) undo_choice(page, pressed->before);
      return;
    }
  }
  // Set only when the choice was made ahead of the click. Returning here keeps activate_control
  // from making it again, and a radio that was already chosen reports no change.
  if (pressed) {
    if (pressed->changed) choice_made(page, *control);
    return;
  }
  if (control) return activate_control(page, frame, *control);
  // A press that activates no control drops the page's focus, whether or not it follows a link.
  page.focus.reset();
  if (hit.link) follow_link(parent, frame, tree, *hit.link, pointer);
}

}  // namespace

std::optional<FrameHit> frame_at_point(Page& page, float x, float y) {
  auto state = page.page_state->borrow();
  if (state->frames.empty()) return std::nullopt;
  auto render = page.render->borrow();
  if (!render->box_tree) return std::nullopt;
  layout::HitResult hit = hit_page(page, *render->box_tree, x, y);
  if (!hit.node) return std::nullopt;
  for (const FrameHandle& handle : state->frames) {
    auto frame = handle->borrow();
    if (frame->element != *hit.node) continue;
    float left = 0, top = 0;
    // The painted box is already relative to the visible page, while the layout box is in document
    // coordinates and needs the scroll taken off. With a layout y of 900 and a scroll of 600 the
    // frame's top is at 300, so a press at 350 lands at 50 inside it.
    if (frame->painted_box) {
      left = frame->painted_box->x;
      top = frame->painted_box->y;
    } else if (frame->layout_box) {
      left = frame->layout_box->x - page.scroll_x;
      top = frame->layout_box->y - page.scroll_y;
    } else {
      return std::nullopt;
    }
    float lx = x - left, ly = y - top;
    // The right and bottom edges are outside: a frame 300 wide takes 0 up to, but not including,
    // 300.
    if (lx < 0 || ly < 0 || lx >= frame->viewport_width || ly >= frame->viewport_height) return std::nullopt;
    return FrameHit{handle, lx, ly};
  }
  return std::nullopt;
}

// Works inwards: each level finds the frame under the point and calls itself with the point in
// that frame's coordinates. The innermost frame's own call finds no further frame and answers
// false, and its caller then runs the press there. False to the outside caller means that no child
// frame took the press.
bool activate_element(Page& page, float x, float y, uint64_t word) {
  auto hit = frame_at_point(page, x, y);
  if (!hit) {
    // The press is outside this page's child frames, so none of them keeps the focus.
    if (!page.page_state->is_borrowed()) page.page_state->borrow_mut()->focused_frame.reset();
    return false;
  }
  std::shared_ptr<FrameTree> tree;
  {
    // This borrow must end before the press is carried out, as may_navigate and navigate_parent
    // borrow the same state again. The copied pointer keeps the tree alive meanwhile.
    auto state = page.page_state->borrow_mut();
    if (!state->tree) return false;
    tree = state->tree;
    state->focused_frame = hit->frame->borrow()->element;
  }
  page.focus.reset();
  // Held until the press is over, handlers included. Code that tests is_borrowed therefore passes
  // this frame over.
  auto frame = hit->frame->borrow_mut();
  // The frame's element is :active in this page while the press inside it is held.
  if (decode_pointer(word).button == kPrimary) set_pointer_state(page, css::PointerState::Active, frame->element);
  if (activate_element(frame->page, hit->x, hit->y, word)) return true;
  press_in_frame(page, *frame, *tree, hit->x, hit->y, decode_pointer(word));
  return true;
}

}  // namespace page::frames
