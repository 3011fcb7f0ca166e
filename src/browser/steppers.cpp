// Range and number inputs the user operates: a range's thumb dragged or its
// track pressed, and the arrow keys that step either or a select.
#include <climits>
#include <cmath>

#include "browser/browser.h"
#include "browser/list_box.h"
#include "browser/page_input.h"
#include "page/forms.h"
#include "page/frames/input.h"
#include "page/page.h"
#include "page/steps.h"

namespace browser {
namespace {

// The bounds of an enabled range or number input; none for anything else.
std::optional<page::StepBounds> bounds_of(const page::Page& p, dom::NodeId control) {
  auto doc = p.document->borrow();
  const dom::ElementData* e = doc->element(control);
  auto facts = page::control_facts(*doc, control);
  if (!e || !facts || facts->disabled) return std::nullopt;
  return page::step_bounds(*e);
}

// The value a range at the pointer's page x shows: the thumb, 16 px wide,
// centres on the point, between the track's ends.
std::string range_value_under(const page::Page& p, dom::NodeId control, const page::StepBounds& b, float page_x) {
  render::ElementRects rects;
  {
    auto state = p.render->borrow();
    if (state->box_tree) render::collect_element_rects(*state->box_tree, *p.document->borrow(), render::styles_of(*state), rects);
  }
  std::optional<render::ElementRect> at = rects.find(control);
  if (!at) return page::number_text(page::range_value(b, page::control_value(p, control)));
  float travel = std::fmax(at->width - 16, 1.0f);
  return page::range_value_at(b, (page_x - at->x - 8) / travel);
}

}  // namespace

bool Browser::begin_range_drag(float x, dom::NodeId node) {
  Tab* tab = active();
  if (!tab || !tab->page) return false;
  page::Page& p = *tab->page;
  auto control = page::control_for_press(*p.document->borrow(), node);
  if (!control || control != node) return false;
  auto b = bounds_of(p, *control);
  if (!b || !b->range) return false;
  std::string now = page::number_text(page::range_value(*b, page::control_value(p, *control)));
  range_drag = RangeDrag{tab->page, *control, now};
  p.focus = *control;
  page_field.set_text("");
  range_drag_to(x);
  return true;
}

void Browser::range_drag_to(float x) {
  Tab* tab = active();
  if (!range_drag || !tab || tab->page != range_drag->page) return;
  page::Page& p = *tab->page;
  dom::NodeId control = range_drag->control;
  auto b = bounds_of(p, control);
  if (!b) return;
  std::string value = range_value_under(p, control, *b, page::window_to_page(*this, x, pointer[1]).doc_x);
  if (value == page::number_text(page::range_value(*b, page::control_value(p, control)))) return;
  page::frames::value_stepped(p, control, std::move(value), false);
  pump_page_requests(active_tab);
  needs_redraw = true;
}

void Browser::end_range_drag() {
  std::optional<RangeDrag> drag = std::exchange(range_drag, std::nullopt);
  Tab* tab = active();
  if (!drag || !tab || tab->page != drag->page) return;
  page::Page& p = *tab->page;
  if (page::control_value(p, drag->control) == drag->at_press) return;
  page::frames::commit_field(p, drag->control);
  pump_page_requests(active_tab);
  needs_redraw = true;
}

bool Browser::step_control_key(platform::Key key) {
  using K = platform::Key;
  Tab* tab = active();
  if (!tab || !tab->page || !tab->page->focus) return false;
  std::shared_ptr<page::Page> kept = tab->page;
  page::Page& p = *kept;
  dom::NodeId control = *p.focus;
  if (auto facts = page::control_facts(*p.document->borrow(), control); facts && facts->name == "select") {
    // Up and Down move a closed select to the option before or after,
    // Home and End to the first and the last.
    int steps = key.tag == K::Up ? -1 : key.tag == K::Down ? 1 : key.tag == K::Home ? INT_MIN / 2
              : key.tag == K::End ? INT_MAX / 2 : 0;
    if (steps == 0 || facts->disabled) return false;
    if (page::step_select(p, control, steps)) {
      show_list_box_option(p, control);
      if (page::frames::has_script_realm(p)) {
        page::frames::choice_made(p, control);
        pump_page_requests(active_tab);
      }
    }
    needs_redraw = true;
    return true;
  }
  auto b = bounds_of(p, control);
  if (!b) return false;
  int steps = key.tag == K::Up ? 1 : key.tag == K::Down ? -1 : 0;
  // A range also steps across, and goes to its ends with Home and End.
  if (b->range && key.tag == K::Right) steps = 1;
  if (b->range && key.tag == K::Left) steps = -1;
  std::string now = page::control_value(p, control);
  std::optional<std::string> value;
  if (b->range && (key.tag == K::Home || key.tag == K::End)) {
    value = page::range_value_at(*b, key.tag == K::Home ? 0.0 : 1.0);
    if (*value == page::number_text(page::range_value(*b, now))) value.reset();
  } else if (steps != 0) {
    value = page::stepped_value(*b, now, steps);
  } else {
    return false;
  }
  if (value) {
    page::frames::value_stepped(p, control, std::move(*value), true);
    pump_page_requests(active_tab);
    if (active() == tab && tab->page == kept && !b->range) sync_page_field();
  }
  caret_on = true;
  caret_reset_at = Clock::now();
  needs_redraw = true;
  return true;
}

}  // namespace browser
