// Control values, form submission, named-frame navigation and event delivery
// for frame input.
#include <chrono>

#include "js/engine.h"
#include "page/activation.h"
#include "page/forms.h"
#include "page/frames/input_detail.h"
#include "page/render/svg_hit.h"

namespace page::frames {

namespace detail {

// The borrow ends with the return expression; the shared_ptr handed back keeps the tree alive for
// the caller after that.
std::shared_ptr<FrameTree> tree_of(const Page& page) {
  if (!page.page_state) return nullptr;
  return page.page_state->borrow()->tree;
}

layout::HitResult hit_page(const Page& page, const layout::LayoutBox& root, float x, float y) {
  layout::HitResult hit;
  auto state = page.render->borrow();
  // Sticky shifts depend on the current scroll offsets, so they are worked out anew for each hit
  // test.
  layout::StickyShifts sticky = render::sticky_shifts(*state, page.scroll_x, page.scroll_y, page.element_scroll);
  std::shared_ptr<FrameTree> tree = tree_of(page);
  // The SVG tester gets a raw text pointer, null without a tree; the local `tree` keeps what it
  // points to alive until the test is done.
  render::SvgContentHit svg(*state, tree ? tree->text.get() : nullptr);
  // The point goes in twice, in document and in viewport coordinates: with scroll_y 300, a press
  // at y 20 is tested at 320 and at 20.
  layout::hit_test(root, x + page.scroll_x, y + page.scroll_y, x, y, false, page.element_scroll, hit, &sticky, &svg);
  return hit;
}

void mark_frames_changed(const Page& page) {
  if (auto tree = tree_of(page)) tree->frames_changed = true;
}

UiEvent plain_event(UiEventKind kind) {
  UiEvent event;
  event.kind = kind;
  return event;
}

void note_activation(Page& page) {
  if (page.host_state) note_user_activation(*page.host_state->borrow_mut(), std::chrono::steady_clock::now());
}

}  // namespace detail

bool has_script_realm(Page& page) { return page.ensure_realm(); }

// The page takes what the handlers changed (mutations, title, console lines)
// at once, so the default action that follows sees it.
bool dispatch_input_event(Page& page, dom::NodeId target, const UiEvent& event) {
  if (!page.engine) return false;
  // Handlers may run any script, so this copy keeps the engine alive until its next timer has been
  // read, even if page.engine changes meanwhile.
  std::shared_ptr<js::ScriptEngine> engine = page.engine;
  bool prevented = engine->ui_event(target, event);
  page.sync_script_effects();
  // A handler may have set or cleared timers, so the page's due time is taken again after each
  // event.
  page.note_script_due(engine->next_timer_due());
  return prevented;
}

ClipboardOutcome clipboard_event(Page& page, dom::NodeId target, UiEventKind kind, std::optional<std::string> pasted) {
  if (!has_script_realm(page) || !page.engine) return {};
  // Held across the dispatch so that the clipboard text is taken from the same engine that ran the
  // handlers.
  std::shared_ptr<js::ScriptEngine> engine = page.engine;
  UiEvent event = detail::plain_event(kind);
  event.data = std::move(pasted);
  ClipboardOutcome outcome;
  outcome.cancelled = dispatch_input_event(page, target, event);
  outcome.text = engine->take_clipboard_write();
  return outcome;
}

Pointer decode_pointer(uint64_t word) {
  // Shift with button 2 is the word 0x200000100: byte 1 is 1, byte 4 is 2. Any nonzero modifier
  // byte counts as held, and bytes 5 to 7 are ignored.
  auto byte = [&](int i) { return uint8_t(word >> (8 * i)); };
  return {{byte(0) != 0, byte(1) != 0, byte(2) != 0, byte(3) != 0}, byte(4)};
}

uint64_t encode_pointer(const Pointer& p) {
  const Modifiers& m = p.modifiers;
  // Each part is widened to 64 bits before its shift; the button, promoted only to int, could not
  // be shifted by 32.
  return uint64_t{m.ctrl} | uint64_t{m.shift} << 8 | uint64_t{m.alt} << 16 | uint64_t{m.meta} << 24 |
         uint64_t{p.button} << 32;
}

namespace {

UiEvent edit_event(UiEventKind kind, const TextEdit& edit) {
  UiEvent event = detail::plain_event(kind);
  event.input_type = edit.input_type;
  event.data = edit.data;
  return event;
}

}  // namespace

bool edit_cancelled(Page& page, dom::NodeId element, const TextEdit& edit) {
  // Without a realm no handler can object, so the edit goes ahead.
  if (!has_script_realm(page)) return false;
  return dispatch_input_event(page, element, edit_event(UiEventKind::BeforeInput, edit));
}

void set_control_value(Page& page, dom::NodeId element, std::string value, const TextEdit& edit) {
  // The value attribute keeps the default that form.reset() restores.
  page.form_state.edit()[element] = std::move(value);
  // The value is stored and the change noted before the realm check, so pages without scripts get
  // both, and an "input" handler runs after the new value is in place.
  note_user_change(page, element, dom::Document::kUserEdited);
  if (!has_script_realm(page)) return;
  dispatch_input_event(page, element, edit_event(UiEventKind::Input, edit));
}

void value_stepped(Page& page, dom::NodeId control, std::string value, bool committed) {
  page.form_state.edit()[control] = std::move(value);
  // A drag in progress passes no flag and fires "input" alone; a committed step marks the control
  // for validity display and fires "change" as well.
  note_user_change(page, control, committed ? dom::Document::kUserValidity : 0);
  if (!has_script_realm(page)) return;
  dispatch_input_event(page, control, detail::plain_event(UiEventKind::Input));
  if (committed) dispatch_input_event(page, control, detail::plain_event(UiEventKind::Change));
}

void choice_made(Page& page, dom::NodeId control) {
  note_user_change(page, control, dom::Document::kUserValidity);
  if (!has_script_realm(page)) return;
  dispatch_input_event(page, control, detail::plain_event(UiEventKind::Input));
  dispatch_input_event(page, control, detail::plain_event(UiEventKind::Change));
}

void commit_field(Page& page, dom::NodeId field) {
  note_user_change(page, field, dom::Document::kUserValidity);
  if (has_script_realm(page)) dispatch_input_event(page, field, detail::plain_event(UiEventKind::Change));
}

void reset_form(Page& page, dom::NodeId button) {
  // The page's own form.reset() hears the "reset" handlers first.
  if (has_script_realm(page)) {
    // With a realm the reset is left to the event's handling, whose result is not needed here;
    // resetting the controls below as well would override a handler that cancelled.
    dispatch_input_event(page, button, detail::plain_event(UiEventKind::Reset));
    return;
  }
  // The document borrow ends once the owner is found, before the controls are reset. A button
  // without a form does nothing.
  if (auto form = form_owner(*page.document->borrow(), button)) reset_form_controls(page, *form);
}

void submit_form(Page& page, dom::NodeId submitter, const render::RequestQueue& queue) {
  // Trying to submit shows which of the form's controls are invalid
  // (:user-invalid), as a change by the user does.
  std::vector<dom::NodeId> controls;
  // The ids are gathered first and marked after this block, when the document borrow held by `doc`
  // has ended.
  if (auto doc = page.document->borrow(); auto form = form_owner(*doc, submitter)) {
    // The walk covers the whole document and compares owners, so it does not rely on a control
    // lying inside the form's subtree.
    for (auto id = doc->next_in_tree_order(0, 0); id; id = doc->next_in_tree_order(*id, 0)) {
      const dom::ElementData* e = doc->element(*id);
      if (e && (e->name == "input" || e->name == "select" || e->name == "textarea") && form_owner(*doc, *id) == form)
        controls.push_back(*id);
    }
  }
  for (dom::NodeId id : controls) note_user_change(page, id, dom::Document::kUserValidity);
  // The submission is built only after this dispatch, so it carries values the handlers changed.
  // The controls stay marked even when a handler cancels.
  if (has_script_realm(page) && dispatch_input_event(page, submitter, detail::plain_event(UiEventKind::Submit))) return;
  std::optional<FormSubmission> submission =
      form_submission(*page.document->borrow(), page.url, page.base_url, *page.form_state, submitter);
  if (!submission || page.refuses_form_action(submission->url)) return;
  std::optional<std::vector<uint8_t>> body;
  // A missing body stays absent, which differs from a body that is present but empty.
  if (submission->body) body.emplace(submission->body->begin(), submission->body->end());
  queue->borrow_mut()->push_back({render::HostRequest::Submit{std::move(submission->url),
                                                              "application/x-www-form-urlencoded",
                                                              std::move(body), submission->is_post, page.url}});
}

bool navigate_named_frame(std::string_view name, const net::Url& url, PageState& state) {
  if (!state.tree) return false;
  FrameHandle frame = find_by_name(*state.tree, name);
  if (!frame) return false;
  // True means the request was queued, not that anything loaded; the frame acts on it when its
  // requests are processed.
  frame->borrow()->requests->borrow_mut()->push_back({render::HostRequest::Navigate{url}});
  return true;
}

}  // namespace page::frames
