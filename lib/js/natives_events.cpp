// Host natives behind focus, form submission and the load events of style
// sheets and images: each hands a request to the page host or answers one of
// its load states.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "js/control_check.h"
#include "js/natives_dom.h"
#include "net/ascii.h"

namespace js {

using namespace std::string_view_literals;

namespace {

// A load state of the host as true, false or undefined (no state, or a URL
// that does not parse).
template <std::optional<bool> (Host::*State)(const net::Url&)>
JSValue load_state(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  auto url = net::Url::parse(*text);
  if (!url || !realm.host) return JS_UNDEFINED;
  std::optional<bool> state = ((*realm.host).*State)(*url);
  return state ? JS_NewBool(ctx, *state) : JS_UNDEFINED;
}

// A request body: a string goes as its UTF-8 text, a Uint8Array as its bytes
// (a multipart body carries file bytes that must not be re-encoded).
std::optional<std::optional<std::vector<uint8_t>>> body_arg(JSContext* ctx, JSValueConst v) {
  if (JS_IsUndefined(v) || JS_IsNull(v)) return std::optional<std::vector<uint8_t>>{};
  if (JS_IsString(v)) {
    size_t len = 0;
    const char* s = JS_ToCStringLen(ctx, &len, v);
    if (!s) return std::nullopt;
    std::vector<uint8_t> bytes(s, s + len);
    JS_FreeCString(ctx, s);
    return bytes;
  }
  size_t offset = 0, length = 0, per_element = 0;
  JSValue buffer = JS_GetTypedArrayBuffer(ctx, v, &offset, &length, &per_element);
  if (JS_IsException(buffer)) return std::nullopt;
  size_t size = 0;
  uint8_t* data = JS_GetArrayBuffer(ctx, &size, buffer);
  JS_FreeValue(ctx, buffer);
  if (per_element != 1 || !data || offset > size || length > size - offset) {
    JS_ThrowTypeError(ctx, "Error converting from js: the body is not a string or a Uint8Array");
    return std::nullopt;
  }
  return std::vector<uint8_t>(data + offset, data + offset + length);
}

}  // namespace

JSValue n_focus_changed(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_int(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  // Only an id that names a node of the document is passed on.
  bool named = *id >= 0 && in_range(*realm.document->borrow(), static_cast<dom::NodeId>(*id));
  std::optional<dom::NodeId> focused = named ? std::optional<dom::NodeId>(static_cast<dom::NodeId>(*id)) : std::nullopt;
  // Selectors see the focus at once (:focus); the page takes it after the script.
  realm.document->borrow_mut()->focused_element = focused;
  realm.focus_moved = focused;
  if (realm.host) realm.host->focus_changed(focused);
  return JS_UNDEFINED;
}

JSValue n_submit(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 4)) return JS_EXCEPTION;
  auto action = arg_string(ctx, argc, argv, 0);
  if (!action) return JS_EXCEPTION;
  auto method = arg_string(ctx, argc, argv, 1);
  if (!method) return JS_EXCEPTION;
  auto body = body_arg(ctx, argv[2]);
  if (!body) return JS_EXCEPTION;
  auto type = arg_string(ctx, argc, argv, 3);
  if (!type) return JS_EXCEPTION;
  auto url = realm.document_base().join(well_formed(*action));
  if (!url || !realm.host) return JS_UNDEFINED;
  realm.host->submit(*url, net::lower_ascii(*method) == "post", std::move(*body), *type);
  return JS_UNDEFINED;
}

bool link_sheet_args(JSContext* ctx, int argc, JSValueConst* argv, std::string& integrity,
                     std::optional<std::string>& cross_origin) {
  if (argc > 1 && !JS_IsUndefined(argv[1])) {
    auto given = arg_string(ctx, argc, argv, 1);
    if (!given) return false;
    integrity = std::move(*given);
  }
  if (argc > 2 && !JS_IsUndefined(argv[2])) {
    cross_origin = arg_string(ctx, argc, argv, 2);
    if (!cross_origin) return false;
  }
  return true;
}

// sheetState(url, integrity, crossorigin): a link's sheet state, the link
// known by its URL and its two attributes (undefined when absent): true
// loaded, false failed, null failed for its integrity metadata (the link has
// no sheet), undefined unknown.
JSValue n_sheet_state(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  std::string integrity;
  std::optional<std::string> cross_origin;
  if (!link_sheet_args(ctx, argc, argv, integrity, cross_origin)) return JS_EXCEPTION;
  auto url = net::Url::parse(*text);
  if (!url || !realm.host) return JS_UNDEFINED;
  std::optional<bool> state = realm.host->stylesheet_state(*url, integrity, cross_origin);
  if (state == false && realm.host->stylesheet_unvouched(*url, integrity, cross_origin)) return JS_NULL;
  return state ? JS_NewBool(ctx, *state) : JS_UNDEFINED;
}

JSValue n_img_state(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return load_state<&Host::image_state>(ctx, realm, argc, argv);
}

JSValue n_img_fetching(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  return load_state<&Host::image_fetching>(ctx, realm, argc, argv);
}

std::optional<std::string> control_state(RealmState& realm, dom::NodeId node) {
  if (realm.host) return realm.host->control_state(node);
  if (auto at = realm.control_states.find(node); at != realm.control_states.end()) return at->second;
  return std::nullopt;
}

namespace {

// Whether `text` is a number as a number field keeps it: a plain decimal,
// with an exponent or not, whose value is finite. None when that is left
// to the script: a value too large or too small for a double.
std::optional<bool> number_text(std::string_view text) {
  if (!plain_decimal(text)) return false;
  double n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return true;
}

// Whether `text` holds a line break, or with `blanks` any ASCII white space.
bool has_breaks(std::string_view text, bool blanks) {
  for (char c : text) {
    if (c == '\n' || c == '\r') return true;
    if (blanks && (c == '\t' || c == '\f' || c == ' ')) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> plain_control_value(RealmState& realm, dom::NodeId node) {
  auto held = realm.document->borrow();
  const dom::Document& doc = *held;
  const dom::ElementData* e = in_range(doc, node) ? doc.element(node) : nullptr;
  if (!e) return std::nullopt;
  if (e->name == "textarea"sv) {
    if (auto state = control_state(realm, node)) return state;
    return doc.text_content(node, &realm.template_contents);
  }
  if (e->name != "input"sv) return std::nullopt;
  auto type_attr = e->get_attribute("type");
  const std::string type = type_attr ? net::lower_ascii(*type_attr) : std::string("text");
  auto attr = e->get_attribute("value");
  if (type == "hidden"sv || type == "submit"sv || type == "image"sv || type == "reset"sv || type == "button"sv) {
    return attr ? std::string(*attr) : std::string();
  }
  if (type == "checkbox"sv || type == "radio"sv) return attr ? std::string(*attr) : std::string("on");
  if (type == "file"sv) return std::string();
  // The types below keep their value as the control's state, else follow
  // the attribute; the text is answered only where it is clean already.
  const bool texts = type == "text"sv || type == "search"sv || type == "tel"sv || type == "password"sv;
  const bool trimmed = type == "email"sv || type == "url"sv;
  const bool number = type == "number"sv;
  // Any other name is no type: such an input is a text field.
  const bool known = texts || trimmed || number || type == "range"sv || type == "color"sv || type == "date"sv ||
                     type == "month"sv || type == "week"sv || type == "time"sv || type == "datetime-local"sv;
  if (!texts && !trimmed && !number && known) return std::nullopt;
  std::optional<std::string> state = control_state(realm, node);
  std::string text = state ? std::move(*state) : attr ? std::string(*attr) : std::string();
  if (number) {
    std::optional<bool> clean = number_text(text);
    if (!clean) return std::nullopt;
    return *clean ? text : std::string();
  }
  // Line breaks go from every field; white space from the ends of an
  // address (each of a multiple field) or a URL.
  if (has_breaks(text, trimmed)) return std::nullopt;
  return text;
}


void set_control_state(RealmState& realm, dom::NodeId node, std::optional<std::string> state) {
  auto doc = realm.document->borrow_mut();
  const bool changed = control_state(realm, node) != state;
  // The script gave the value last: the length bounds no longer hold it.
  doc->set_control_flag(node, dom::Document::kUserEdited, false);
  if (realm.host) {
    realm.host->set_control_state(node, std::move(state));
  } else if (state) {
    realm.control_states[node] = std::move(*state);
  } else {
    realm.control_states.erase(node);
  }
  // The page paints the control anew. Its state is read by painting and by
  // the form-state pseudo-classes (:checked, :valid, ...), which restyle
  // the control and what its state reaches.
  if (changed) doc->changes.note(dom::ChangeLog::Kind::State, node);
  content_changed(realm, *doc);
}

namespace {

JSValue n_control_state(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_int(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  if (*id < 0 || !in_range(*realm.document->borrow(), static_cast<dom::NodeId>(*id))) return JS_UNDEFINED;
  std::optional<std::string> state = control_state(realm, static_cast<dom::NodeId>(*id));
  return state ? new_string(ctx, *state) : JS_UNDEFINED;
}

JSValue n_set_control_state(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_int(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  std::optional<std::string> state;
  if (argc > 1 && !JS_IsUndefined(argv[1])) {
    state = arg_string(ctx, argc, argv, 1);
    if (!state) return JS_EXCEPTION;
  }
  if (*id < 0 || !in_range(*realm.document->borrow(), static_cast<dom::NodeId>(*id))) return JS_UNDEFINED;
  set_control_state(realm, static_cast<dom::NodeId>(*id), std::move(state));
  return JS_UNDEFINED;
}

std::optional<TextSelection> control_selection(RealmState& realm, dom::NodeId node) {
  if (realm.host) return realm.host->control_selection(node);
  if (auto at = realm.control_selections.find(node); at != realm.control_selections.end()) return at->second;
  return std::nullopt;
}

void set_control_selection(RealmState& realm, dom::NodeId node, std::optional<TextSelection> selection) {
  if (realm.host) return realm.host->set_control_selection(node, selection);
  if (selection) {
    realm.control_selections[node] = *selection;
  } else {
    realm.control_selections.erase(node);
  }
}

// ctlSel(id, part): the start (part 0), end (1) or direction (2: 0 none,
// 1 forward, 2 backward) of the text control's selection; -1 without one.
JSValue n_control_selection(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_int(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto part = arg_int(ctx, argc, argv, 1);
  if (!part) return JS_EXCEPTION;
  if (*id < 0 || !in_range(*realm.document->borrow(), static_cast<dom::NodeId>(*id))) return JS_NewInt32(ctx, -1);
  auto selection = control_selection(realm, static_cast<dom::NodeId>(*id));
  if (!selection) return JS_NewInt32(ctx, -1);
  if (*part == 2) return JS_NewInt32(ctx, selection->direction);
  return JS_NewUint32(ctx, *part == 0 ? selection->start : selection->end);
}

// setCtlSel(id, start, end, direction): sets the selection, start no
// greater than end; without a start, drops it (the caret goes to the end).
JSValue n_set_control_selection(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_int(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  std::optional<TextSelection> selection;
  if (argc > 1 && !JS_IsUndefined(argv[1])) {
    uint32_t start = 0, end = 0, direction = 0;
    if (JS_ToUint32(ctx, &start, argv[1]) || JS_ToUint32(ctx, &end, argc > 2 ? argv[2] : JS_UNDEFINED) ||
        JS_ToUint32(ctx, &direction, argc > 3 ? argv[3] : JS_UNDEFINED)) {
      return JS_EXCEPTION;
    }
    selection = TextSelection{std::min(start, end), end, direction == 1   ? TextSelection::Forward
                                                         : direction == 2 ? TextSelection::Backward
                                                                          : TextSelection::None};
  }
  if (*id < 0 || !in_range(*realm.document->borrow(), static_cast<dom::NodeId>(*id))) return JS_UNDEFINED;
  set_control_selection(realm, static_cast<dom::NodeId>(*id), selection);
  return JS_UNDEFINED;
}

// writePlainValue(id, text): a script's write of `text` as the value of
// the input `id` where its type's clean-up leaves the text as it is and
// the value it had is one plain_control_value answers: the state is set
// (when it differs) and the answer is 1 when the value changed, else 0;
// -1 for every other case, which the script's setter answers.
JSValue n_write_plain_value(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_int(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto text = arg_string(ctx, argc, argv, 1);
  if (!text) return JS_EXCEPTION;
  const auto node = static_cast<dom::NodeId>(*id);
  {
    auto doc = realm.document->borrow();
    const dom::ElementData* e = *id >= 0 && in_range(*doc, node) ? doc->element(node) : nullptr;
    if (!e || e->name != "input"sv) return JS_NewInt32(ctx, -1);
    auto type_attr = e->get_attribute("type");
    const std::string type = type_attr ? net::lower_ascii(*type_attr) : std::string("text");
    const bool trimmed = type == "email"sv || type == "url"sv;
    if (type == "number"sv) {
      std::optional<bool> clean = number_text(*text);
      if (!clean || !*clean) return JS_NewInt32(ctx, -1);
    } else if (!trimmed && type != "text"sv && type != "search"sv && type != "tel"sv && type != "password"sv) {
      return JS_NewInt32(ctx, -1);
    } else if (has_breaks(*text, trimmed)) {
      return JS_NewInt32(ctx, -1);
    }
  }
  std::optional<std::string> before = plain_control_value(realm, node);
  if (!before) return JS_NewInt32(ctx, -1);
  if (control_state(realm, node) != *text) set_control_state(realm, node, *text);
  return JS_NewInt32(ctx, *before != *text ? 1 : 0);
}

}  // namespace

// setCtlFlag(id, flag, on): sets or clears a flag of the control `id` the
// tree does not hold (1 a custom validity message, 8 indeterminate; the
// bits of dom::Document::ControlFlag); the control restyles when it moved.
JSValue n_set_control_flag(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_int(ctx, argc, argv, 0);
  auto flag = arg_int(ctx, argc, argv, 1);
  if (!id || !flag) return JS_EXCEPTION;
  const bool on = argc > 2 && JS_ToBool(ctx, argv[2]) > 0;
  if (*flag != dom::Document::kCustomError && *flag != dom::Document::kIndeterminate &&
      *flag != dom::Document::kUserValidity) {
    return JS_ThrowRangeError(ctx, "setCtlFlag: no such flag");
  }
  auto doc = realm.document->borrow_mut();
  if (*id < 0 || !in_range(*doc, static_cast<dom::NodeId>(*id))) return JS_UNDEFINED;
  const auto node = static_cast<dom::NodeId>(*id);
  if (doc->set_control_flag(node, static_cast<dom::Document::ControlFlag>(*flag), on)) {
    doc->changes.note(dom::ChangeLog::Kind::State, node);
    content_changed(realm, *doc);
  }
  return JS_UNDEFINED;
}

namespace {

// Whether `id` belongs to no form: no form ancestor (a template's contents
// are apart), and no "form" attribute naming a form of the document.
bool formless(const dom::Document& doc, dom::NodeId id, const dom::ElementData& e) {
  if (auto named = e.get_attribute("form")) {
    if (named->empty()) return true;
    dom::NodeId root = id;
    while (auto p = doc.node(root).parent) root = *p;
    if (root != 0) return true;
    auto f = doc.get_element_by_id(*named);
    return !f || !doc.node(*f).data.is_element_named("form");
  }
  for (auto p = doc.node(id).parent; p; p = doc.node(*p).parent) {
    if (doc.node(*p).data.is_element_named("form")) return false;
    if (doc.node(*p).data.is_element_named("template")) return true;
  }
  return true;
}

}  // namespace

// uncheckGroup(id, form, name): the other radio buttons of the group of
// the radio button `id` (those named `name` whose form owner is `form`, or
// that have none when `form` is -1) turn unchecked, as checking `id` does.
// The group is read from the form's controls or the tree's named elements,
// lists the realm keeps: only its checked button changes.
JSValue n_uncheck_group(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  auto form = arg_int(ctx, argc, argv, 1);
  auto name = arg_string(ctx, argc, argv, 2);
  if (!id || !form || !name) return JS_EXCEPTION;
  std::vector<dom::NodeId> checked;
  {
    auto doc = realm.document->borrow();
    if (!in_range(*doc, *id) || name->empty()) return JS_UNDEFINED;
    if (*form >= 0 && !in_range(*doc, static_cast<dom::NodeId>(*form))) return JS_UNDEFINED;
    dom::NodeId root = *id;
    while (auto p = doc->node(root).parent) root = *p;
    const std::vector<dom::NodeId>& named =
        *form >= 0 ? named_controls(realm, *doc, static_cast<dom::NodeId>(*form), *name)
                   : found_elements(realm, *doc, 2, root, *name);
    for (dom::NodeId k : named) {
      const dom::ElementData* e = doc->element(k);
      if (k == *id || !e || e->name != "input"sv || e->get_attribute("name") != *name) continue;
      auto type = e->get_attribute("type");
      if (!type || net::lower_ascii(*type) != "radio"sv) continue;
      if (*form < 0 && !formless(*doc, k, *e)) continue;
      std::optional<std::string> state = control_state(realm, k);
      if (state ? *state == "on"sv : e->get_attribute("checked").has_value()) checked.push_back(k);
    }
  }
  for (dom::NodeId k : checked) set_control_state(realm, k, std::string("off"));
  return JS_UNDEFINED;
}

std::span<const NativeSpec> form_control_natives() {
  static constexpr auto kTable = std::to_array<NativeSpec>({
      JS_NATIVE("ctlState", n_control_state),
      JS_NATIVE("setCtlState", n_set_control_state),
      JS_NATIVE("setCtlFlag", n_set_control_flag),
      JS_NATIVE("uncheckGroup", n_uncheck_group),
      JS_NATIVE("writePlainValue", n_write_plain_value),
      JS_NATIVE("ctlSel", n_control_selection),
      JS_NATIVE("setCtlSel", n_set_control_selection),
  });
  return kTable;
}

}  // namespace js
