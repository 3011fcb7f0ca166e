/*
 * Works out and changes what the user did to form controls, held in the page's form state: a map
 * from node id to the text typed, "on" or "off", or the text of the option shown. Where a control
 * has no entry, the markup's attributes decide, so erasing an entry brings the markup's state
 * back. Presses write that state; checkbox and radio presses also note the change for restyling,
 * while the select functions write without noting it. Submission, list boxes, resets and the
 * saving and restoring of states read the same map. The last part resolves links, forms and
 * fragments to URLs or nodes.
 */
#include "page/forms.h"

#include <algorithm>
#include <map>
#include <span>

#include "base/utf.h"
#include "net/ascii.h"
#include "net/headers.h"
#include "page/page.h"
#include "page/queries.h"

namespace page {
namespace {

// A page given back the states of its controls styles again whole.
void restyle_choices(Page& page) {
  // A page not yet rendered, or one whose render is in use just now, is left as it is.
  if (page.render && !page.render->is_borrowed()) page.render->borrow_mut()->style_dirty = true;
}

// Checkboxes, radio buttons and other controls whose state the user
// changed, or whose change was put back: each is noted as a change of
// state, and the page restyles what their form-state pseudo-classes reach
// (:checked, :valid, ...) and paints them anew. The controls whose flags are
// given (bits of dom::Document::ControlFlag) take them first.
void note_states(Page& page, std::span<const dom::NodeId> controls, uint8_t flags = 0) {
  // Taking a mutable borrow while another borrow is held is not allowed, so the flags and notes
  // are skipped in this case.
  if (page.document->is_borrowed()) {
    // (Not while the tree is read: the page then styles again whole.)
    if (page.render && !page.render->is_borrowed()) page.render->borrow_mut()->style_dirty = true;
    return;
  }
  {
    // The block ends the document's mutable borrow before the render is borrowed.
    auto doc = page.document->borrow_mut();
    for (dom::NodeId control : controls) {
      // The shift is cut to eight bits, so 128 moves on to 0 and ends the loop. With flags 5 the
      // bits 1 and 4 are set and the rest stay untouched.
      for (uint8_t bit = 1; bit != 0; bit <<= 1) {
        if (flags & bit) doc->set_control_flag(control, static_cast<dom::Document::ControlFlag>(bit), true);
      }
      doc->changes.note(dom::ChangeLog::Kind::State, control);
    }
  }
  if (!page.render || page.render->is_borrowed()) return;
  auto render = page.render->borrow_mut();
  // A whole restyle that is already due covers these controls too, so the smaller one is asked for
  // only without it.
  if (!render->style_dirty) render->restyle_pending = true;
}

// The other radio buttons of the group of `control` named `group`: those of
// that name with the same form owner (none for all of them).
std::vector<dom::NodeId> other_buttons(const dom::Document& doc, dom::NodeId control, std::string_view group) {
  std::vector<dom::NodeId> out;
  const std::optional<dom::NodeId> owner = form_owner(doc, control);
  for (dom::NodeId member : radio_group_members_in(doc, group)) {
    // Owners are compared as optionals, so two buttons that both lack a form count as one group.
    // The control itself is left out.
    if (member != control && form_owner(doc, member) == owner) out.push_back(member);
  }
  return out;
}

}  // namespace

// Wraps the one control as a span of length one; the flags reach the document before the change is
// noted.
void note_user_change(Page& page, dom::NodeId control, uint8_t flags) {
  note_states(page, std::span(&control, 1), flags);
}

namespace {

// The value a select submits: the option its state names by the text shown,
// else the last option marked selected, else the first option.
std::optional<std::string> select_value(const dom::Document& doc, dom::NodeId select, const FormState& state) {
  struct Option {
    std::string value, label;
    bool selected;
  };
  std::vector<Option> options;
  for (auto id = doc.next_in_tree_order(select, select); id; id = doc.next_in_tree_order(*id, select)) {
    const dom::ElementData* e = doc.element(*id);
    if (!e || e->name != "option") continue;
    auto value = attr_value(e->attrs, "value");
    // White space is collapsed just as select_options does it, since the stored state holds that
    // collapsed text and is compared with it below.
    std::string label = collapse_white_space(doc.text_content(*id));
    // An option without a value attribute submits its text; an empty value attribute still counts
    // as a value.
    options.push_back({value ? std::string(*value) : label, label, attr_value(e->attrs, "selected").has_value()});
  }
  if (options.empty()) return std::nullopt;
  // A stored text that matches none of the options falls through to the markup's choice. Among
  // options with equal texts the first one wins.
  if (auto entry = state.find(select); entry != state.end()) {
    for (const Option& o : options) {
      if (o.label == entry->second) return o.value;
    }
  }
  // Walked from the back so that the last "selected" wins: with options A, B selected, C selected,
  // the value is that of C.
  for (auto o = options.rbegin(); o != options.rend(); ++o) {
    if (o->selected) return o->value;
  }
  return options.front().value;
}

// `text` with every lone CR and lone LF made a CRLF, the line break form
// submission sends; a CRLF stays as it is.
std::string crlf_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += "\r\n";
      // Skips the LF of a pair already written as CRLF. "a\rb\r\nc" becomes "a\r\nb\r\nc", with
      // the pair in the middle not doubled.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') i++;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The (name, value) pair an element of the form contributes, if any.
std::optional<std::string> field_value(const dom::Document& doc, dom::NodeId id, const dom::ElementData& e,
                                       const FormState& state, dom::NodeId activated) {
  // A result of none leaves the element out of the submission, while an empty string still sends
  // its name with an empty value. `activated` is the node the submission started from.
  auto entry = state.find(id);
  auto stored = [&]() -> std::optional<std::string> {
    if (entry == state.end()) return std::nullopt;
    return entry->second;
  };
  if (e.name == "input") {
    auto type_attr = attr_value(e.attrs, "type");
    // A missing type means a text field, and the lowering makes "CHECKBOX" match the names below.
    std::string type = type_attr ? net::ascii_lowered(*type_attr) : "text";
    if (type == "file" || type == "image" || type == "reset" || type == "button") return std::nullopt;
    if (type == "submit") {
      // Of several submit buttons only the one activated adds its pair, so the receiver can tell
      // which it was.
      if (id != activated) return std::nullopt;
      return std::string(attr_value(e.attrs, "value").value_or("Submit"));
    }
    if (type == "checkbox" || type == "radio") {
      // A stored "off" must beat the checked attribute, otherwise a box the user cleared would
      // still be sent.
      bool checked = entry != state.end() ? entry->second == "on" : attr_value(e.attrs, "checked").has_value();
      if (!checked) return std::nullopt;
      return std::string(attr_value(e.attrs, "value").value_or("on"));
    }
    // The typed text wins even when it is empty: a field the user cleared sends "" and not its
    // value attribute.
    return stored().value_or(value_or_empty(e.attrs));
  }
  if (e.name == "button") {
    if (id != activated) return std::nullopt;
    return std::string(attr_value(e.attrs, "value").value_or(""));
  }
  // A select with no children at all contributes nothing, and select_value gives none when the
  // children hold no option.
  if (e.name == "select" && doc.node(id).first_child) return select_value(doc, id, state);
  if (e.name == "textarea") return stored().value_or(doc.text_content(id));
  return std::nullopt;
}

}  // namespace

// Stored state is answered before the document is looked at. For a checkbox that is "on" or "off",
// and for a select the text shown, not the value it would submit.
std::string control_value(const Page& page, dom::NodeId element) {
  if (auto typed = page.form_state->find(element); typed != page.form_state->end()) return typed->second;
  auto doc = page.document->borrow();
  const dom::ElementData* e = doc->element(element);
  if (!e) return {};
  if (e->name == "textarea") return doc->text_content(element);
  return value_or_empty(e->attrs);
}

bool takes_text(const Page& page, dom::NodeId element) {
  auto doc = page.document->borrow();
  // The id is checked against the node count first, since it is used to look up an element next.
  if (element >= doc->nodes.size()) return false;
  const dom::ElementData* e = doc->element(element);
  if (!e) return false;
  if (e->name == "textarea") return true;
  if (e->name != "input") return false;
  static constexpr std::string_view kText[] = {"text", "search", "password", "email", "url", "tel", "number"};
  std::string type = net::lower_ascii(e->get_attribute("type").value_or("text"));
  for (std::string_view t : kText) {
    if (type == t) return true;
  }
  // An unknown type is a text field.
  static constexpr std::string_view kOther[] = {"hidden", "checkbox", "radio", "submit", "reset", "button",
                                                "image", "file", "range", "color", "date", "month", "week",
                                                "time", "datetime-local"};
  // Only the names listed here are refused, so a new kind of input that is no text field has to be
  // added to this list.
  for (std::string_view t : kOther) {
    if (type == t) return false;
  }
  return true;
}

// Climbs from the pressed node to the nearest element that settles the press. A link met first
// ends the search with none, so the link keeps the press even inside a label.
std::optional<dom::NodeId> control_for_press(const dom::Document& doc, dom::NodeId node) {
  auto is_field = [](std::string_view name) { return name == "input" || name == "select" || name == "textarea"; };
  for (std::optional<dom::NodeId> at = node; at; at = doc.node(*at).parent) {
    const dom::ElementData* e = doc.element(*at);
    if (!e) continue;
    if (e->name == "a") return std::nullopt;
    if (is_field(e->name) || e->name == "button") return at;
    if (e->name != "label") continue;
    // A "for" that names no element in the document does not end the search: the fields inside the
    // label are tried next.
    if (auto id = attr_value(e->attrs, "for")) {
      if (auto target = doc.get_element_by_id(*id)) return target;
    }
    // Takes the first field inside the label in tree order. Buttons do not count here, and a label
    // without a field lets the climb go on to its ancestors.
    for (auto d = doc.next_in_tree_order(*at, *at); d; d = doc.next_in_tree_order(*d, *at)) {
      const dom::ElementData* f = doc.element(*d);
      if (f && is_field(f->name)) return d;
    }
  }
  return std::nullopt;
}

std::optional<ControlFacts> control_facts(const dom::Document& doc, dom::NodeId control) {
  const dom::ElementData* e = doc.element(control);
  if (!e) return std::nullopt;
  auto type = attr_value(e->attrs, "type");
  // A button without a type is a submit button, and other elements without one read as "text". The
  // disabled and checked attributes count by being present, whatever their value.
  return ControlFacts{e->name, net::ascii_lowered(type.value_or(e->name == "button" ? "submit" : "text")),
                      std::string(attr_value(e->attrs, "name").value_or("")),
                      attr_value(e->attrs, "disabled").has_value(), attr_value(e->attrs, "checked").has_value()};
}

void toggle_checkbox(FormState& state, dom::NodeId control, bool checked_attribute) {
  auto stored = state.find(control);
  // Without an entry the attribute is the present state and is flipped: a box marked checked goes
  // to "off" on its first press, and the stored "off" goes to "on" on the next.
  bool on = stored == state.end() ? !checked_attribute : stored->second != "on";
  state[control] = on ? "on" : "off";
}

void check_radio(Page& page, dom::NodeId control, std::string_view group) {
  // The others get an explicit "off" instead of losing their entries, because one with a checked
  // attribute would otherwise count as checked again.
  for (dom::NodeId member : other_buttons(*page.document->borrow(), control, group)) page.form_state.edit()[member] = "off";
  page.form_state.edit()[control] = "on";
}

// Applies a press to a checkbox or radio button and returns the entries as they were, in the form
// undo_choice takes. None means that the control is disabled or of another kind, and then nothing
// is changed.
std::optional<PressedChoice> press_choice(Page& page, dom::NodeId control) {
  auto facts = control_facts(*page.document->borrow(), control);
  if (!facts || facts->disabled || facts->name != "input") return std::nullopt;
  if (facts->type != "checkbox" && facts->type != "radio") return std::nullopt;
  FormState& state = page.form_state.edit();
  auto stored = [&state](dom::NodeId id) -> std::optional<std::string> {
    auto at = state.find(id);
    return at == state.end() ? std::nullopt : std::optional<std::string>(at->second);
  };
  PressedChoice pressed;
  if (facts->type == "checkbox") {
    // Recorded before the toggle overwrites it; an absent entry is recorded as no value.
    pressed.before.emplace_back(control, stored(control));
    toggle_checkbox(state, control, facts->checked);
    pressed.changed = true;
    note_states(page, std::span(&control, 1));
    return pressed;
  }
  auto own = stored(control);
  // Pressing a radio button that is already on reports no change, though the group's states are
  // still written and noted.
  pressed.changed = own ? *own != "on" : !facts->checked;
  std::vector<dom::NodeId> others = other_buttons(*page.document->borrow(), control, facts->group);
  // All earlier states have to be read before check_radio, which overwrites the entry of each
  // button in the group.
  for (dom::NodeId member : others) pressed.before.emplace_back(member, stored(member));
  pressed.before.emplace_back(control, std::move(own));
  check_radio(page, control, facts->group);
  others.push_back(control);
  note_states(page, others);
  return pressed;
}

// Puts back the entries press_choice recorded. No value means there was no entry, so it is erased
// and the attribute decides again; writing "off" would hide a checked attribute.
void undo_choice(Page& page, const ChoiceUndo& before) {
  std::vector<dom::NodeId> controls;
  for (const auto& [id, value] : before) {
    if (value) {
      page.form_state.edit()[id] = *value;
    } else {
      page.form_state.edit().erase(id);
    }
    controls.push_back(id);
  }
  note_states(page, controls);
}

namespace {

// A select's options in tree order: their ids and the texts they show.
struct SelectOptions {
  // The two vectors run in parallel: the text at an index belongs to the id at that index.
  std::vector<dom::NodeId> ids;
  std::vector<std::string> texts;
};

SelectOptions select_options(const dom::Document& doc, dom::NodeId control) {
  SelectOptions o;
  // The walk covers the whole subtree, so options inside an optgroup are found as well.
  for (auto id = doc.next_in_tree_order(control, control); id; id = doc.next_in_tree_order(*id, control)) {
    if (!doc.node(*id).data.is_element_named("option")) continue;
    o.ids.push_back(*id);
    o.texts.push_back(collapse_white_space(doc.text_content(*id)));
  }
  return o;
}

// The option the user moved the select to, when there is one.
std::optional<size_t> chosen_option(const Page& page, dom::NodeId control, const SelectOptions& o) {
  auto stored = page.form_state->find(control);
  if (stored == page.form_state->end()) return std::nullopt;
  // The state holds a text, not an index, so of options with equal texts the first is taken. None
  // is returned when no option shows that text.
  auto at = std::find(o.texts.begin(), o.texts.end(), stored->second);
  if (at == o.texts.end()) return std::nullopt;
  return size_t(at - o.texts.begin());
}

// Stores the option at index `k`, which must be below the number of options; the callers return
// early on an empty list.
void choose_option(Page& page, const dom::Document& doc, dom::NodeId control, const SelectOptions& o, size_t k) {
  page.form_state.edit()[control] = o.texts[k];
  // A multiple select keeps each option's selectedness as the option's
  // state: the option moved to is then the one selected.
  const dom::ElementData* e = doc.element(control);
  if (!e || !attr_value(e->attrs, "multiple")) return;
  for (size_t i = 0; i < o.ids.size(); ++i) page.form_state.edit()[o.ids[i]] = i == k ? "on" : "off";
}

}  // namespace

void advance_select(Page& page, dom::NodeId control) {
  auto doc = page.document->borrow();
  SelectOptions o = select_options(*doc, control);
  if (o.texts.empty()) return;
  size_t next = o.texts.size() > 1 ? 1 : 0;
  // The step wraps round: with three options and the last one stored, (2 + 1) % 3 gives the first.
  // With no stored choice the second option is taken, or the only one.
  if (auto at = chosen_option(page, control, o)) next = (*at + 1) % o.texts.size();
  choose_option(page, *doc, control, o, next);
}

bool step_select(Page& page, dom::NodeId control, int steps) {
  auto doc = page.document->borrow();
  SelectOptions o = select_options(*doc, control);
  if (o.texts.empty()) return false;
  size_t now = 0;
  if (auto at = chosen_option(page, control, o)) {
    now = *at;
  } else {
    // There is no break, so the last option marked "selected" gives the starting place, and 0
    // stays when none is marked.
    for (size_t i = 0; i < o.ids.size(); ++i) {
      const dom::ElementData* e = doc->element(o.ids[i]);
      if (e && attr_value(e->attrs, "selected")) now = i;
    }
  }
  int64_t last = int64_t(o.texts.size()) - 1;
  // Stops at the ends instead of wrapping. With five options at index 3, ten steps down give 13,
  // clamped to 4; one step up from 0 gives -1, clamped to 0, and counts as no change. The signed
  // type is what lets the sum go below zero.
  size_t next = size_t(std::clamp<int64_t>(int64_t(now) + steps, 0, last));
  if (next == now) return false;
  choose_option(page, *doc, control, o, next);
  return true;
}

namespace {

// An option is disabled by its own attribute or that of the group it is in.
bool option_disabled(const dom::Document& doc, dom::NodeId option) {
  const dom::ElementData* e = doc.element(option);
  // An id that is no element counts as disabled, so it cannot be chosen.
  if (!e || attr_value(e->attrs, "disabled")) return true;
  auto parent = doc.node(option).parent;
  // Only the direct parent is looked at for the group.
  const dom::ElementData* up = parent ? doc.element(*parent) : nullptr;
  return up && up->name == "optgroup" && attr_value(up->attrs, "disabled");
}

// Whether an option of a multiple select is selected: its own state, else
// its "selected" attribute.
bool own_selectedness(const Page& page, const dom::Document& doc, dom::NodeId option) {
  if (auto it = page.form_state->find(option); it != page.form_state->end()) return it->second == "on";
  const dom::ElementData* e = doc.element(option);
  return e && attr_value(e->attrs, "selected");
}

}  // namespace

// Applies a press in a list box and tells whether the selection was written. With a multiple
// select the new selection is built in full beside the old one, and stored only if they differ.
bool press_list_box(Page& page, dom::NodeId control, dom::NodeId option, bool toggle, bool extend) {
  auto doc = page.document->borrow();
  SelectOptions o = select_options(*doc, control);
  auto at = std::find(o.ids.begin(), o.ids.end(), option);
  // An option of another select or a disabled one is refused before any of the page's list box
  // fields change.
  if (at == o.ids.end() || option_disabled(*doc, option)) return false;
  size_t k = size_t(at - o.ids.begin());
  // The active option and the toggling mode are set even when the press then turns out to change
  // nothing.
  page.list_box_active = option;
  page.list_box_toggling = toggle;
  const dom::ElementData* e = doc->element(control);
  if (!e || !attr_value(e->attrs, "multiple")) {
    if (page.form_state->contains(control) && chosen_option(page, control, o) == k) return false;
    choose_option(page, *doc, control, o, k);
    return true;
  }
  std::vector<bool> before(o.ids.size()), after(o.ids.size(), false);
  for (size_t i = 0; i < o.ids.size(); ++i) before[i] = own_selectedness(page, *doc, o.ids[i]);
  // The anchor belongs to the page, not to one select. When it lies in another list it is not
  // found here, and an extending press then acts as a plain one.
  auto anchor = page.list_box_anchor ? std::find(o.ids.begin(), o.ids.end(), *page.list_box_anchor) : o.ids.end();
  if (toggle) {
    // Toggling starts from the old selection and flips one option; the other two cases start with
    // nothing selected. It goes before extending when both are asked for.
    after = before;
    after[k] = !after[k];
  } else if (extend && anchor != o.ids.end()) {
    // The range runs both ways from the anchor. With the anchor at 4 and a press at 1 it covers 1
    // to 4, and if 2 is disabled the selection is 1, 3 and 4.
    size_t from = std::min(k, size_t(anchor - o.ids.begin())), to = std::max(k, size_t(anchor - o.ids.begin()));
    for (size_t i = from; i <= to; ++i) after[i] = !option_disabled(*doc, o.ids[i]);
  } else {
    after[k] = true;
  }
  // An extending press leaves the anchor in place, so the next one measures from the same option:
  // from anchor 2, extending to 5 and then to 0 ends with 0 to 2 selected.
  if (!extend || anchor == o.ids.end()) page.list_box_anchor = option;
  if (after == before) return false;
  std::string shown;
  for (size_t i = 0; i < o.ids.size(); ++i) {
    // Each option gets an explicit state, so the "selected" attributes no longer count for this
    // list.
    page.form_state.edit()[o.ids[i]] = after[i] ? "on" : "off";
    if (after[i] && shown.empty()) shown = o.texts[i];
  }
  // The select's own entry is the first non-empty text among the selected options, or an empty
  // string when there is none.
  page.form_state.edit()[control] = shown;
  return true;
}

ListOptions list_options(const Page& page, dom::NodeId control) {
  auto doc = page.document->borrow();
  SelectOptions o = select_options(*doc, control);
  ListOptions list;
  const dom::ElementData* e = doc->element(control);
  list.multiple = e && attr_value(e->attrs, "multiple");
  // A single select has the option its state names selected, else its
  // last one marked "selected".
  std::optional<size_t> single = list.multiple ? std::nullopt : chosen_option(page, control, o);
  // Runs only for a single select without an entry. Once the user has chosen, the attributes are
  // not consulted, even if the stored text matches no option.
  for (size_t i = 0; i < o.ids.size() && !list.multiple && !page.form_state->contains(control); ++i) {
    const dom::ElementData* option = doc->element(o.ids[i]);
    if (option && attr_value(option->attrs, "selected")) single = i;
  }
  for (size_t i = 0; i < o.ids.size(); ++i) {
    list.ids.push_back(o.ids[i]);
    // The text is moved out here, so chosen_option, which searches these texts, has to run before
    // this loop.
    list.labels.push_back(std::move(o.texts[i]));
    list.selected.push_back(list.multiple ? own_selectedness(page, *doc, o.ids[i]) : single == i);
    list.disabled.push_back(option_disabled(*doc, o.ids[i]));
  }
  return list;
}

// Expects a list in the shape list_options returns, with its vectors equally long and only the
// selection altered. An unchanged selection writes nothing and gives false.
bool set_list_selection(Page& page, dom::NodeId control, const ListOptions& list) {
  if (list_options(page, control).selected == list.selected) return false;
  std::string shown;
  for (size_t i = 0; i < list.ids.size(); ++i) {
    page.form_state.edit()[list.ids[i]] = list.selected[i] ? "on" : "off";
    if (list.selected[i] && shown.empty()) shown = list.labels[i];
  }
  page.form_state.edit()[control] = shown;
  return true;
}

namespace {

// A control's place for the kept states: tag, lower-cased type and name.
struct ControlKey {
  std::string tag, type, name;
  // The ordering lets the key serve in the maps that count and look up controls.
  auto operator<=>(const ControlKey&) const = default;
};

// The key of an element whose state may be kept; none for a password, a
// file, or a field that it or its form asks not to autocomplete.
std::optional<ControlKey> keepable(const dom::Document& doc, dom::NodeId id, const dom::ElementData& e) {
  if (e.name != "input" && e.name != "textarea" && e.name != "select" && e.name != "option") return std::nullopt;
  // A missing type stays empty here, so an input without a type and one with type "text" have
  // different keys and are counted apart.
  std::string type = net::ascii_lowered(attr_value(e.attrs, "type").value_or(""));
  if (e.name == "input" && (type == "password" || type == "file")) return std::nullopt;
  auto no_autocomplete = [](const dom::ElementData* el) {
    return el && net::ascii_lowered(attr_value(el->attrs, "autocomplete").value_or("")) == "off";
  };
  if (no_autocomplete(&e)) return std::nullopt;
  // The owner may be a form elsewhere in the tree, named by the control's "form" attribute.
  if (auto form = form_owner(doc, id); form && no_autocomplete(doc.element(*form))) return std::nullopt;
  return ControlKey{e.name, type, std::string(attr_value(e.attrs, "name").value_or(""))};
}

// Calls `each(id, key, ordinal)` for the keepable elements in tree order,
// `ordinal` counting the earlier ones of the same key.
template <typename F>
void walk_keepable(const dom::Document& doc, F each) {
  std::map<ControlKey, size_t> seen;
  for (std::optional<dom::NodeId> id = dom::NodeId(0); id; id = doc.next_in_tree_order(*id, 0)) {
    const dom::ElementData* e = doc.element(*id);
    if (!e) continue;
    auto key = keepable(doc, *id, *e);
    if (!key) continue;
    size_t& count = seen[*key];
    // Passes the count before raising it: two inputs of the same type named "q" get 0 and 1.
    // Elements are counted whether or not they have a state, which keeps the ordinals the same on
    // saving and restoring.
    each(*id, *key, count++);
  }
}

}  // namespace

std::vector<SavedControl> save_form_state(const Page& page) {
  std::vector<SavedControl> saved;
  if (page.form_state->empty()) return saved;
  auto doc = page.document->borrow();
  walk_keepable(*doc, [&](dom::NodeId id, const ControlKey& key, size_t ordinal) {
    auto state = page.form_state->find(id);
    // Node ids are not saved; the key and ordinal find the control again in a document whose ids
    // may differ.
    if (state != page.form_state->end()) saved.push_back({key.tag, key.type, key.name, ordinal, state->second});
  });
  return saved;
}

bool restore_form_state(Page& page, const std::vector<SavedControl>& saved) {
  if (saved.empty()) return false;
  std::map<std::pair<ControlKey, size_t>, const std::string*> kept;
  // The map points at the strings in `saved`, which outlives it. If two entries share a key and
  // ordinal, the first is kept.
  for (const SavedControl& s : saved) kept.emplace(std::pair{ControlKey{s.tag, s.type, s.name}, s.ordinal}, &s.value);
  bool given = false;
  {
    auto doc = page.document->borrow();
    walk_keepable(*doc, [&](dom::NodeId id, const ControlKey& key, size_t ordinal) {
      auto at = kept.find({key, ordinal});
      // A control with no saved match keeps the state it has.
      if (at == kept.end()) return;
      page.form_state.edit()[id] = *at->second;
      given = true;
    });
  }
  if (given) restyle_choices(page);
  return given;
}

std::optional<dom::NodeId> form_owner(const dom::Document& doc, dom::NodeId control) {
  const dom::ElementData* e = doc.element(control);
  if (!e) return std::nullopt;
  if (auto named = attr_value(e->attrs, "form")) {
    // A "form" attribute decides alone: if it names no form, the control has no owner, even when
    // it stands inside one.
    auto form = doc.get_element_by_id(*named);
    if (form && doc.node(*form).data.is_element_named("form")) return form;
    return std::nullopt;
  }
  // Starts at the parent, so a form element is not its own owner.
  std::optional<dom::NodeId> at = doc.node(control).parent;
  while (at && !doc.node(*at).data.is_element_named("form")) at = doc.node(*at).parent;
  return at;
}

void reset_form_controls(Page& page, dom::NodeId form) {
  std::vector<dom::NodeId> controls;
  {
    auto doc = page.document->borrow();
    for (auto id = doc->next_in_tree_order(0, 0); id; id = doc->next_in_tree_order(*id, 0)) {
      // Collects only nodes that have an entry. Options of a multiple select have entries of their
      // own and are found through the same ancestors.
      if (page.form_state->contains(*id) && form_owner(*doc, *id) == form) controls.push_back(*id);
    }
  }
  for (dom::NodeId id : controls) page.form_state.edit().erase(id);
  // The user's changes are forgotten: :user-invalid waits for new ones.
  if (!page.document->is_borrowed()) {
    // This borrow has to end before note_states, which would otherwise find the document borrowed
    // and fall back to a whole restyle.
    auto doc = page.document->borrow_mut();
    for (dom::NodeId id : controls) doc->set_control_flag(id, dom::Document::kUserValidity, false);
  }
  note_states(page, controls);
}

namespace {

bool has_link_type(const dom::ElementData& e, std::string_view type) {
  // The attribute is a list parted by white space and compared word by word: "nofollow NoReferrer"
  // holds "noreferrer", while "noreferrer2" does not.
  auto rel = attr_value(e.attrs, "rel");
  if (!rel) return false;
  std::string_view rest = *rel;
  while (!rest.empty()) {
    size_t start = rest.find_first_not_of(" \t\n\f\r");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    // The last word has no space after it; the minimum turns "not found" into the length of the
    // rest.
    size_t end = std::min(rest.find_first_of(" \t\n\f\r"), rest.size());
    if (net::equals_ignoring_ascii_case(rest.substr(0, end), type)) return true;
    rest.remove_prefix(end);
  }
  return false;
}

}  // namespace

net::ReferrerPolicy link_referrer_policy(const dom::Document& doc, dom::NodeId element) {
  const dom::ElementData* e = doc.element(element);
  if (!e) return net::ReferrerPolicy::Empty;
  // The "noreferrer" link type wins over the referrerpolicy attribute, whatever that says. A value
  // that does not parse counts as no policy given.
  if (has_link_type(*e, "noreferrer")) return net::ReferrerPolicy::NoReferrer;
  auto value = attr_value(e->attrs, "referrerpolicy");
  return value ? net::parse_referrer_policy(*value).value_or(net::ReferrerPolicy::Empty) : net::ReferrerPolicy::Empty;
}

std::optional<LinkTarget> link_target(const Page& page, dom::NodeId element) {
  auto doc = page.document->borrow();
  const dom::ElementData* e = doc->element(element);
  auto href = e ? attr_value(e->attrs, "href") : std::nullopt;
  if (!href) return std::nullopt;
  std::string_view trimmed = net::trim_white_space(*href);
  if (net::ascii_lowered(trimmed).starts_with("javascript:")) return std::nullopt;
  auto target = attr_value(e->attrs, "target");
  // The first base element's target is used only when the link has no target attribute; an empty
  // one on the link still counts as its own.
  if (auto base = doc->first_element_named("base"); !target && base) {
    target = attr_value(doc->element(*base)->attrs, "target");
  }
  auto url = page.base_url.join(trimmed);
  // The parser drops tabs and line breaks inside a URL, so "java\tscript:"
  // only shows its scheme once parsed.
  if (!url || url->scheme == "javascript") return std::nullopt;
  return LinkTarget{std::move(*url), std::string(target.value_or(""))};
}

std::string value_or_empty(const std::vector<dom::Attribute>& attrs) {
  return std::string(attr_value(attrs, "value").value_or(""));
}

// Builds the request for the form that `node` is or stands in; none means there is no such form or
// its action does not parse. Passing a submit button as `node` makes its own pair part of the
// data.
std::optional<FormSubmission> form_submission(const dom::Document& doc, const net::Url& url,
                                              const net::Url& base_url, const FormState& state,
                                              dom::NodeId node) {
  std::optional<dom::NodeId> form = node;
  while (form && !doc.node(*form).data.is_element_named("form")) form = doc.node(*form).parent;
  if (!form) return std::nullopt;
  const dom::ElementData& f = *doc.element(*form);
  std::string_view action = attr_value(f.attrs, "action").value_or("");
  auto method = attr_value(f.attrs, "method");
  bool is_post = method && net::equals_ignoring_ascii_case(*method, "post");

  std::string encoded;
  for (auto id = doc.next_in_tree_order(*form, *form); id; id = doc.next_in_tree_order(*id, *form)) {
    const dom::ElementData* e = doc.element(*id);
    if (!e) continue;
    auto name = attr_value(e->attrs, "name");
    // Controls without a name, or with a disabled attribute of their own, are not sent.
    if (!name || name->empty() || attr_value(e->attrs, "disabled")) continue;
    auto value = field_value(doc, *id, *e, state, node);
    if (!value) continue;
    if (!encoded.empty()) encoded += '&';
    // Line breaks are made CRLF before encoding, since afterwards they would no longer stand as
    // plain characters.
    encoded += net::url::form_urlencode(crlf_lines(*name)) + "=" + net::url::form_urlencode(crlf_lines(*value));
  }

  // An empty action submits to the document's own URL, not to the base URL, which a base element
  // may have changed.
  std::optional<net::Url> target = action.empty() ? std::optional<net::Url>(url) : base_url.join(action);
  if (!target) return std::nullopt;
  target->fragment.reset();
  if (is_post) return FormSubmission{std::move(*target), true, std::move(encoded)};
  // The fields replace the whole query: an action of "/s?x=1" with a field q of 2 goes to
  // "/s?q=2". A post leaves the action's query alone and carries the fields as its body.
  target->query = std::move(encoded);
  return FormSubmission{std::move(*target), false, std::nullopt};
}

std::optional<dom::NodeId> fragment_target(const dom::Document& doc, std::string_view fragment) {
  std::string id = base::sanitize_utf8(net::url::percent_decode(fragment, false));
  // An id wins over a named anchor, even when the anchor comes earlier in the tree.
  if (auto by_id = doc.get_element_by_id(id)) return by_id;
  for (auto node = doc.next_in_tree_order(0, 0); node; node = doc.next_in_tree_order(*node, 0)) {
    const dom::ElementData* e = doc.element(*node);
    // An anchor without a name attribute never matches, not even an empty fragment.
    if (e && e->name == "a" && attr_value(e->attrs, "name") == id) return node;
  }
  return std::nullopt;
}

std::string url_resolver_closure(const net::Url& base, std::string_view reference) {
  // A reference that cannot be joined gives an empty string here; call url_resolver_closure2 to
  // tell that failure apart.
  return url_resolver_closure2(base, reference).value_or("");
}

std::optional<std::string> url_resolver_closure2(const net::Url& base, std::string_view reference) {
  auto joined = base.join(reference);
  if (!joined) return std::nullopt;
  return joined->serialize();
}

}  // namespace page
