// Form submission, control activation, fragment targets and URL resolvers
// over a page's document.
#pragma once
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "css/parser.h"
#include "dom/dom.h"
#include "net/referrer.h"
#include "net/url.h"

namespace page {

class Page;

struct FormSubmission {
  net::Url url;
  bool is_post = false;
  std::optional<std::string> body;  // POST only
};

// The values a user has entered, by element (checkboxes and radios hold "on"
// when checked).
using FormState = std::unordered_map<dom::NodeId, std::string>;

// What activating `node` submits: the enclosing form's fields, encoded as
// application/x-www-form-urlencoded; none without a form or a resolvable action.
std::optional<FormSubmission> form_submission(const dom::Document& doc, const net::Url& url,
                                              const net::Url& base_url, const FormState& state,
                                              dom::NodeId node);

// The element a URL fragment names: the first element with that id, else the
// first "a" element with that name.
std::optional<dom::NodeId> fragment_target(const dom::Document& doc, std::string_view fragment);

// The current value of a control: what the user typed into it, else a
// textarea's text or any other element's "value" attribute.
std::string control_value(const Page& page, dom::NodeId element);

// Whether the page's element takes typed text: a textarea, or an input of
// a text-like type (text, search, password, email, url, tel, number…).
bool takes_text(const Page& page, dom::NodeId element);

// The control a primary press on `node` activates: the node or its nearest
// ancestor that is an input, select, button or textarea, or what a label on
// the way names by its "for" attribute, else holds; none inside a link.
std::optional<dom::NodeId> control_for_press(const dom::Document& doc, dom::NodeId node);

// What activating a control goes by. The type is ASCII-lower-cased; without
// one it is "submit" for a button and "text" for anything else.
struct ControlFacts {
  std::string name, type, group;  // group: the "name" attribute
  bool disabled = false, checked = false;
};
std::optional<ControlFacts> control_facts(const dom::Document& doc, dom::NodeId control);

// A pressed checkbox: its stored value flips between "on" and "off"; without
// one it starts from its "checked" attribute.
void toggle_checkbox(FormState& state, dom::NodeId control, bool checked_attribute);
// A pressed radio button: "off" for every radio of its group, then "on" for it.
void check_radio(Page& page, dom::NodeId control, std::string_view group);
// The stored states of some controls as they were (none: no stored state).
using ChoiceUndo = std::vector<std::pair<dom::NodeId, std::optional<std::string>>>;
struct PressedChoice {
  ChoiceUndo before;     // what a cancelled click puts back
  bool changed = false;  // false for the radio already chosen
};
// A press on a checkbox or radio takes effect before the page's click
// handlers run, so they read the new state: the box flips, the radio is
// chosen in its group. None for any other control or a disabled one.
std::optional<PressedChoice> press_choice(Page& page, dom::NodeId control);
// Puts the states a cancelled click changed back.
void undo_choice(Page& page, const ChoiceUndo& before);
// A pressed select moves to its next option, wrapping; with no stored value
// it moves to the second (the first when there is only one).
void advance_select(Page& page, dom::NodeId control);
// The arrow keys on a select: `steps` options on (back when negative),
// stopping at the first and the last; false when it stays where it was.
bool step_select(Page& page, dom::NodeId control, int steps);
// A press on the option of a list box (a multiple select, or one shown
// with more than one row): a single one chooses it; a multiple one chooses
// it alone, or with `toggle` (Ctrl) flips it, or with `extend` (Shift)
// chooses the options from the last one pressed to it. Disabled options
// are never chosen. False when no state changed.
bool press_list_box(Page& page, dom::NodeId control, dom::NodeId option, bool toggle, bool extend);
// A select's options in tree order with their labels, whether each is
// selected (by its state, else by its "selected" attribute; in a single
// select only the chosen one) and whether each is disabled.
struct ListOptions {
  std::vector<dom::NodeId> ids;
  std::vector<std::string> labels;
  std::vector<bool> selected, disabled;
  bool multiple = false;
};
ListOptions list_options(const Page& page, dom::NodeId control);
// Gives the options of a multiple select the selectedness `list` holds;
// false when none changed.
bool set_list_selection(Page& page, dom::NodeId control, const ListOptions& list);
// The states the user gave a page's controls, kept with its history entry
// after the page is left: each under the control's tag, type and name and
// its place among the controls alike, which a fresh parse of the same
// document gives again. Passwords, files and fields asking for no
// autocompletion are never kept.
struct SavedControl {
  std::string tag, type, name;
  size_t ordinal = 0;
  std::string value;
};
std::vector<SavedControl> save_form_state(const Page& page);
// Gives the controls of a page loaded again the states kept for them;
// true when one was given.
bool restore_form_state(Page& page, const std::vector<SavedControl>& saved);
// The form a control belongs to: the form its "form" attribute names by id,
// else the nearest form around it; none outside any form.
std::optional<dom::NodeId> form_owner(const dom::Document& doc, dom::NodeId control);
// The user changed the state of `control` (typed into it, committed a
// change, tried to submit its form): it takes the flags given (bits of
// dom::Document::ControlFlag) and the page restyles what its state reaches.
void note_user_change(Page& page, dom::NodeId control, uint8_t flags);
// Every control of the form shows its defaults again: the states the user
// gave its controls (those inside it and those naming it) are dropped.
void reset_form_controls(Page& page, dom::NodeId form);

// The referrer policy an a or area element asks for: none with a
// "noreferrer" link type, else its referrerpolicy attribute; Empty leaves it
// to the document.
net::ReferrerPolicy link_referrer_policy(const dom::Document& doc, dom::NodeId element);

struct LinkTarget {
  net::Url url;
  std::string target;  // the link's, else the first base element's, else empty
};

// Where a link element leads. None without an href, when the href does not
// resolve against the page's base URL, and for javascript: URLs in any letter
// case: links never run script.
std::optional<LinkTarget> link_target(const Page& page, dom::NodeId element);

std::string value_or_empty(const std::vector<dom::Attribute>& attrs);

// Joins a reference against `base`: the serialised URL, or "" when it does not join.
std::string url_resolver_closure(const net::Url& base, std::string_view reference);
std::optional<std::string> url_resolver_closure2(const net::Url& base, std::string_view reference);

}  // namespace page
