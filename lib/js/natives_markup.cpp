// Markup natives: the HTML serialiser behind innerHTML and outerHTML, the
// parse natives that turn markup into detached documents, fragments and
// element children, the XML parser's entry, and document.write. Markup is
// always parsed into a scratch document first and then copied into the
// realm's document, so the live tree never sees a half-parsed state.
#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "html/html.h"
#include "js/natives_dom.h"
#include "js/xml/xml.h"

using namespace std::string_view_literals;

namespace js {

// Parsed fragments by context name, namespace, scripting flag and markup
// ("context\0" ns flag markup). A parse depends on nothing else, so a kept
// tree is what parsing again would give.
struct FragmentCache {
  std::unordered_map<std::string, std::shared_ptr<const dom::Document>> parsed;
};

namespace {

// Markup longer than this is parsed each time: pages set short templates
// again and again, and long texts would only fill the cache.
constexpr size_t kFragmentCacheMarkupMax = 4096;
constexpr size_t kFragmentCacheMax = 64;

// The parse of `markup` in `context` (an element name in the namespace
// `ns`) for a document whose scripting flag is `scripting`, kept for the
// next time the same text is parsed in the same context.
std::shared_ptr<const dom::Document> parsed_fragment(RealmState& realm, const std::string& context,
                                                     const std::string& markup, html::Namespace ns,
                                                     bool scripting) {
  if (markup.size() > kFragmentCacheMarkupMax) {
    return std::make_shared<const dom::Document>(html::parse_fragment(context, markup, ns, scripting));
  }
  if (!realm.fragments) realm.fragments = std::make_shared<FragmentCache>();
  auto& parsed = realm.fragments->parsed;
  std::string key;
  key.reserve(context.size() + 2 + markup.size());
  key.append(context).push_back('\0');
  key.push_back(static_cast<char>('0' + static_cast<int>(ns)));
  key.push_back(scripting ? '1' : '0');
  key.append(markup);
  if (auto it = parsed.find(key); it != parsed.end()) return it->second;
  auto doc = std::make_shared<const dom::Document>(html::parse_fragment(context, markup, ns, scripting));
  if (parsed.size() >= kFragmentCacheMax) parsed.clear();
  parsed.emplace(std::move(key), doc);
  return doc;
}

// The namespace of an element by the numbers element_space gives (1 SVG,
// 3 MathML), HTML for any other.
html::Namespace space_namespace(int space) {
  return space == 1 ? html::Namespace::Svg : space == 3 ? html::Namespace::MathMl : html::Namespace::Html;
}

using dom::NodeId;

// The scripting flag of the document `id` is in: the realm's for its own
// document, off for the documents a script made (DOMParser,
// createHTMLDocument), which run no scripts.
bool scripting_for(const RealmState& realm, const dom::Document& doc, NodeId id) {
  if (!realm.scripting) return false;
  while (const dom::NodeLink parent = doc.node(id).parent) id = *parent;
  return !doc.node(id).data.is_element_named("#document");
}

constexpr std::array<std::string_view, 18> kVoid = {"area",  "base",  "basefont", "bgsound", "br",    "col",
                                                    "embed", "frame", "hr",       "img",     "input", "keygen",
                                                    "link",  "meta",  "param",    "source",  "track", "wbr"};
constexpr std::array<std::string_view, 8> kRawText = {"iframe",    "noembed", "noframes", "noscript",
                                                      "plaintext", "script",  "style",    "xmp"};

bool one_of(std::string_view name, std::span<const std::string_view> names) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

bool is_container(std::string_view name) { return name == "#document" || name == "#fragment"; }

bool raw_text_element(const dom::Document& doc, std::optional<NodeId> id) {
  const dom::ElementData* e = id ? doc.element(*id) : nullptr;
  return e && one_of(e->name, kRawText);
}

void escape_text(std::string_view s, std::string& out) {
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '\xC2' && i + 1 < s.size() && s[i + 1] == '\xA0') {
      out += "&nbsp;";
      ++i;
    } else {
      out += c;
    }
  }
}

void escape_attribute(std::string_view s, std::string& out) {
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '&') {
      out += "&amp;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '\xC2' && i + 1 < s.size() && s[i + 1] == '\xA0') {
      out += "&nbsp;";
      ++i;
    } else {
      out += c;
    }
  }
}

struct Entry {
  NodeId node;
  bool closing;
  bool raw;
};

// Pushes the children of `id` so that they pop in child order.
void push_children(const dom::Document& doc, NodeId id, bool raw, std::vector<Entry>& stack) {
  size_t first = stack.size();
  for (auto c = doc.node(id).first_child; c; c = doc.node(*c).next_sibling) stack.push_back({*c, false, raw});
  std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
}

void write_start_tag(NodeId id, const dom::ElementData& e, const WrittenAttrNames* names, std::string& out) {
  out += '<';
  out += e.name;
  std::string key;
  for (const dom::Attribute& a : e.attrs) {
    out += ' ';
    if (names) {
      key = std::to_string(id) + '\0' + a.name;
      auto it = names->find(key);
      out += it == names->end() ? a.name : it->second;
    } else {
      out += a.name;
    }
    out += "=\"";
    escape_attribute(a.value, out);
    out += '"';
  }
  out += '>';
}

// The context element name the fragment parser uses for content under `id`.
std::string context_name(const dom::Document& doc, NodeId id) {
  const dom::ElementData* e = doc.element(id);
  if (!e || e->name.starts_with('#')) return "body";
  return e->name;
}

// Marks every script element of the subtrees of `roots` (shadow trees
// included) as never to start.
void suppress_scripts(RealmState& realm, const dom::Document& doc, const std::vector<NodeId>& roots) {
  for (NodeId root : roots) {
    if (doc.node(root).data.is_element_named("script")) realm.started_scripts.insert(root);
    dom::ShadowIncludingDescendants walk(doc, root);
    while (auto n = walk.next())
      if (doc.node(*n).data.is_element_named("script")) realm.started_scripts.insert(*n);
  }
}

// Copies the top-level nodes of `scratch` into the realm's document and
// answers the copies' ids. With `suppress`, every script element of the
// copies (shadow trees included) is marked as never to start. A scratch
// document the caller drops afterwards (not a kept parse) gives its nodes'
// payloads up to the copies instead of having them copied.
std::vector<NodeId> import_scratch(RealmState& realm, dom::Document& doc, const dom::Document& scratch, bool suppress) {
  std::vector<NodeId> roots;
  for (auto c = scratch.node(0).first_child; c; c = scratch.node(*c).next_sibling)
    roots.push_back(doc.import_subtree(scratch, *c));
  if (suppress) suppress_scripts(realm, doc, roots);
  return roots;
}

std::vector<NodeId> import_scratch(RealmState& realm, dom::Document& doc, dom::Document&& scratch, bool suppress) {
  std::vector<NodeId> roots;
  for (auto c = scratch.node(0).first_child; c; c = scratch.node(*c).next_sibling)
    roots.push_back(doc.take_subtree(scratch, *c));
  if (suppress) suppress_scripts(realm, doc, roots);
  return roots;
}

// The script elements of `root`'s subtree (root and shadow trees included)
// that have not started, in walk order.
void runnable_scripts(const RealmState& realm, const dom::Document& doc, NodeId root, std::vector<NodeId>& out) {
  auto consider = [&](NodeId n) {
    if (doc.node(n).data.is_element_named("script") && !realm.started_scripts.contains(n)) out.push_back(n);
  };
  consider(root);
  dom::ShadowIncludingDescendants walk(doc, root);
  while (auto n = walk.next()) consider(*n);
}

// Markup a parser-run script writes is parsed where the parser stands: the
// event handler attributes of its elements count their lines from there.
void note_handler_origins(dom::Document& doc, NodeId root, dom::Document::TextPosition at) {
  auto consider = [&](NodeId n) {
    const dom::ElementData* e = doc.node(n).data.element();
    if (!e) return;
    for (const dom::Attribute& a : e->attrs) {
      if (a.name.size() > 2 && (a.name[0] | 0x20) == 'o' && (a.name[1] | 0x20) == 'n') {
        doc.handler_origins[n] = at;
        return;
      }
    }
  };
  consider(root);
  dom::ShadowIncludingDescendants walk(doc, root);
  while (auto n = walk.next()) consider(*n);
}

JSValue id_array(JSContext* ctx, const std::vector<NodeId>& ids) {
  JSValue list = JS_NewArray(ctx);
  for (uint32_t i = 0; i < ids.size(); ++i) JS_SetPropertyUint32(ctx, list, i, node_value(ids[i]));
  return list;
}

// Parses into a new detached container element ("#document" or "#fragment")
// whose scripts never start.
template <typename Scratch>
JSValue contain(JSContext* ctx, RealmState& realm, Scratch&& scratch, std::string_view container) {
  auto doc = realm.document->borrow_mut();
  NodeId holder = doc->create_element(container, {});
  for (NodeId root : import_scratch(realm, *doc, std::forward<Scratch>(scratch), true)) doc->append_child(holder, root);
  return JS_NewUint32(ctx, holder);
}

}  // namespace

// The node whose children are the content of `id`: a template's content
// fragment when it has one, else the node itself.
NodeId content_holder(const dom::Document& doc, NodeId id, const TemplateContents* contents) {
  if (!contents || !doc.node(id).data.is_element_named("template")) return id;
  auto it = contents->find(id);
  return it == contents->end() || it->second >= doc.nodes.size() ? id : it->second;
}

void serialize_html(const dom::Document& doc, NodeId node, bool raw, std::string& out,
                    const TemplateContents* contents, const WrittenAttrNames* names) {
  std::vector<Entry> stack{{node, false, raw}};
  while (!stack.empty()) {
    Entry top = stack.back();
    stack.pop_back();
    const dom::NodeData& d = doc.node(top.node).data;
    switch (d.kind()) {
      case dom::NodeKind::Document:
      case dom::NodeKind::ShadowRoot:
        push_children(doc, top.node, false, stack);
        break;
      case dom::NodeKind::Doctype:
        out += "<!DOCTYPE ";
        out += d.doctype()->name;
        out += '>';
        break;
      case dom::NodeKind::Comment:
        out += "<!--";
        out += d.comment()->text;
        out += "-->";
        break;
      case dom::NodeKind::Text:
        if (top.raw) {
          out += d.text()->text;
        } else {
          escape_text(d.text()->text, out);
        }
        break;
      case dom::NodeKind::Element: {
        const dom::ElementData& e = *d.element();
        if (top.closing) {
          if (!is_container(e.name)) {
            out += "</";
            out += e.name;
            out += '>';
          }
          break;
        }
        if (is_container(e.name)) {
          stack.push_back({top.node, true, false});
          push_children(doc, top.node, false, stack);
          break;
        }
        write_start_tag(top.node, e, names, out);
        if (one_of(e.name, kVoid)) break;
        stack.push_back({top.node, true, top.raw});
        push_children(doc, content_holder(doc, top.node, contents), one_of(e.name, kRawText), stack);
        break;
      }
    }
  }
}

// The names of argument `i` ("id NUL stored NUL written NUL" for each),
// empty without one.
std::optional<WrittenAttrNames> arg_written_names(JSContext* ctx, int argc, JSValueConst* argv, int i) {
  WrittenAttrNames names;
  if (i >= argc || JS_IsUndefined(argv[i])) return names;
  auto text = arg_string(ctx, argc, argv, i);
  if (!text) return std::nullopt;
  std::string_view rest = *text;
  auto field = [&rest] {
    size_t end = std::min(rest.find('\0'), rest.size());
    std::string_view f = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    return f;
  };
  while (!rest.empty()) {
    std::string_view id = field(), stored = field(), written = field();
    names[std::string(id) + '\0' + std::string(stored)] = std::string(written);
  }
  return names;
}

JSValue n_inner(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto names = arg_written_names(ctx, argc, argv, 1);
  if (!names) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  std::string out;
  if (in_range(*doc, *id)) {
    bool raw = raw_text_element(*doc, *id);
    for (auto c = doc->node(*id).first_child; c; c = doc->node(*c).next_sibling) {
      serialize_html(*doc, *c, raw, out, &realm.template_contents, names->empty() ? nullptr : &*names);
    }
  }
  return new_string(ctx, out);
}

JSValue n_outer(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto names = arg_written_names(ctx, argc, argv, 1);
  if (!names) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  std::string out;
  if (in_range(*doc, *id)) {
    serialize_html(*doc, *id, raw_text_element(*doc, doc->node(*id).parent), out, &realm.template_contents,
                   names->empty() ? nullptr : &*names);
  }
  return new_string(ctx, out);
}

// Records the fragment that holds a template element's content.
JSValue n_template_content(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto element = arg_node(ctx, argc, argv, 0);
  if (!element) return JS_EXCEPTION;
  auto fragment = arg_node(ctx, argc, argv, 1);
  if (!fragment) return JS_EXCEPTION;
  auto doc = realm.document->borrow();
  if (in_range(*doc, *element) && in_range(*doc, *fragment)) realm.template_contents[*element] = *fragment;
  return JS_UNDEFINED;
}

size_t fragment_cache_size(const RealmState& realm) {
  return realm.fragments ? realm.fragments->parsed.size() : 0;
}

JSValue n_set_inner(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto markup = arg_string(ctx, argc, argv, 1);
  if (!markup) return JS_EXCEPTION;
  // A script may say the element is an SVG or MathML one (1 or 3) where the
  // tree does not show it: one it made outside any svg element.
  int space = argc > 2 && JS_VALUE_GET_TAG(argv[2]) == JS_TAG_INT ? JS_VALUE_GET_INT(argv[2]) : 0;
  std::string context;
  bool scripting = false;
  {
    auto doc = realm.document->borrow();
    if (!in_range(*doc, *id)) return JS_UNDEFINED;
    context = context_name(*doc, *id);
    // A template's content is parsed as the template's own children are.
    if (context == "body" && doc->node(*id).data.is_element_named("#fragment")) {
      for (const auto& [element, fragment] : realm.template_contents)
        if (fragment == *id) context = "template";
    }
    if (space == 0) space = element_space(*doc, *id);
    scripting = scripting_for(realm, *doc, *id);
  }
  std::shared_ptr<const dom::Document> scratch =
      parsed_fragment(realm, context, *markup, space_namespace(space), scripting);
  auto doc = realm.document->borrow_mut();
  doc->detach_children_noted(*id);
  for (NodeId root : import_scratch(realm, *doc, *scratch, true)) doc->append_child(*id, root);
  doc->changes.note(dom::ChangeLog::Kind::Children, *id);
  tree_changed(realm, *doc);
  return JS_UNDEFINED;
}

JSValue n_parse_frag(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto context = arg_string(ctx, argc, argv, 0);
  if (!context) return JS_EXCEPTION;
  auto markup = arg_string(ctx, argc, argv, 1);
  if (!markup) return JS_EXCEPTION;
  // The context's namespace: 1 SVG, 3 MathML, HTML when left out.
  const int space = argc > 2 && JS_VALUE_GET_TAG(argv[2]) == JS_TAG_INT ? JS_VALUE_GET_INT(argv[2]) : 0;
  return contain(ctx, realm, *parsed_fragment(realm, *context, *markup, space_namespace(space), realm.scripting),
                 "#fragment");
}

JSValue n_parse_doc(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto markup = arg_string(ctx, argc, argv, 0);
  if (!markup) return JS_EXCEPTION;
  return contain(ctx, realm, html::parse_document(*markup), "#document");
}

JSValue n_parse_xml(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto text = arg_string(ctx, argc, argv, 0);
  if (!text) return JS_EXCEPTION;
  auto doc = realm.document->borrow_mut();
  // A second argument false: the markup's prefixes may be bound around the
  // place it goes (innerHTML and the like), so they are not checked here.
  const bool check_prefixes = argc < 2 || JS_ToBool(ctx, argv[1]) != 0;
  return JS_NewUint32(ctx, xml::parse_xml(*doc, *text, check_prefixes));
}

// xmlEscape(text, inAttribute): the text as XML markup reads it back: &, <
// and > escaped, and in an attribute value also the double quote and the
// tab, line feed and carriage return (which a reader would normalise to
// spaces). Answers the same string when nothing needs escaping.
JSValue n_xml_escape(JSContext* ctx, RealmState&, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  size_t size = 0;
  const char* s = JS_ToCStringLen(ctx, &size, argv[0]);
  if (!s) return JS_EXCEPTION;
  const bool attribute = JS_ToBool(ctx, argv[1]) > 0;
  std::string_view text(s, size);
  const std::string_view specials = attribute ? "&<>\"\t\n\r"sv : "&<>"sv;
  JSValue out;
  if (text.find_first_of(specials) == std::string_view::npos && JS_IsString(argv[0])) {
    out = JS_DupValue(ctx, argv[0]);
  } else {
    std::string escaped;
    escaped.reserve(text.size() + 16);
    for (char c : text) {
      switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += attribute ? "&quot;" : "\""; break;
        case '\t': escaped += attribute ? "&#9;" : "\t"; break;
        case '\n': escaped += attribute ? "&#10;" : "\n"; break;
        case '\r': escaped += attribute ? "&#13;" : "\r"; break;
        default: escaped += c;
      }
    }
    out = new_string(ctx, escaped);
  }
  JS_FreeCString(ctx, s);
  return out;
}

namespace {

// Whether `parent` is the head element of the document's root element.
bool is_document_head(const dom::Document& doc, NodeId parent) {
  const dom::NodeLink up = doc.node(parent).parent;
  return doc.node(parent).data.is_element_named("head") && up && doc.document_element() == *up &&
         doc.node(*up).data.is_element_named("html");
}

// The body a parser that goes on past the head opens now, in `root`: the
// one it made later, held while the scripts before it run and linked now,
// with the attributes the written body tag gave it; or the one already in
// the document; or a new one. The rest of the head's markup and what stood
// between the head and the body go into it, after what was written.
NodeId open_body(RealmState& realm, dom::Document& doc, NodeId root, NodeId head,
                 const std::vector<dom::Attribute>& attrs) {
  std::optional<NodeId> body = doc.body();
  if (!body) {
    for (NodeId id = head + 1; id < doc.nodes.size() && !body; ++id) {
      const dom::Node& n = doc.node(id);
      if (!n.parent && n.data.is_element_named("body") && realm.parsed_later.holds(id)) body = id;
    }
    if (!body) body = doc.create_element("body", {});
    // The written tag's attributes come first; the page's own body tag
    // adds those it lacks.
    dom::ElementData& e = *doc.node(*body).data.element();
    std::vector<dom::Attribute> merged = attrs;
    for (dom::Attribute& a : e.attrs) {
      if (!dom::has_attribute(merged, a.name)) merged.push_back(std::move(a));
    }
    e.attrs = std::move(merged);
    e.refresh_id_and_classes();
    doc.append_child(root, *body);
    doc.changes.note(dom::ChangeLog::Kind::Children, root);
  }
  realm.parsed_later.move_held(head, *body, std::numeric_limits<NodeId>::max());
  realm.parsed_later.move_held(root, *body, *body);
  return *body;
}

}  // namespace

JSValue n_doc_write(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto markup = arg_string(ctx, argc, argv, 0);
  if (!markup) return JS_EXCEPTION;
  auto at = arg_node(ctx, argc, argv, 1);
  if (!at) return JS_EXCEPTION;
  NodeId parent = 0;
  std::string context;
  html::Namespace ns = html::Namespace::Html;
  bool scripting = false, in_head = false;
  {
    auto doc = realm.document->borrow();
    if (!in_range(*doc, *at) || !doc->node(*at).parent) return JS_NewArray(ctx);
    parent = *doc->node(*at).parent;
    context = context_name(*doc, parent);
    ns = space_namespace(element_space(*doc, parent));
    scripting = scripting_for(realm, *doc, parent);
    in_head = is_document_head(*doc, parent);
  }
  // Each call parses its markup alone: a tag split across writes stays
  // split. Written in the head, it goes through the tree builder from there,
  // which may go on into the body.
  html::WrittenInHead written;
  if (in_head) {
    written = html::parse_written_in_head(*markup, scripting);
  } else {
    written.nodes = html::parse_fragment(context, *markup, ns, scripting);
  }
  std::vector<NodeId> result{*at};
  {
    auto doc = realm.document->borrow_mut();
    std::optional<NodeId> before = doc->node(*at).next_sibling;
    std::vector<NodeId> roots = import_scratch(realm, *doc, std::move(written.nodes), false);
    const size_t here = in_head ? written.in_head : roots.size();
    for (size_t i = 0; i < roots.size(); ++i) {
      if (i < here) {
        doc->insert_before(parent, roots[i], before);
      } else {
        if (i == here) parent = open_body(realm, *doc, *doc->node(parent).parent, parent, written.body_attrs);
        doc->append_child(parent, roots[i]);
      }
      result[0] = roots[i];
      runnable_scripts(realm, *doc, roots[i], result);
      if (realm.parser_position) note_handler_origins(*doc, roots[i], *realm.parser_position);
    }
    if (written.goes_on && here == roots.size()) {
      // Nothing for the body yet: the next write goes on where it opens.
      NodeId body = open_body(realm, *doc, *doc->node(parent).parent, parent, written.body_attrs);
      result[0] = doc->create_text("");
      doc->append_child(body, result[0]);
    }
    if (written.goes_on) doc->changes.note(dom::ChangeLog::Kind::Children, parent);
  }
  for (size_t i = 1; i < result.size(); ++i) realm.started_scripts.insert(result[i]);
  tree_changed(realm);
  return id_array(ctx, result);
}

JSValue n_doc_replace(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto markup = arg_string(ctx, argc, argv, 0);
  if (!markup) return JS_EXCEPTION;
  dom::Document scratch = html::parse_document(*markup, realm.scripting);
  std::vector<NodeId> scripts;
  {
    auto doc = realm.document->borrow_mut();
    while (auto c = doc->node(0).first_child) doc->detach(*c);
    doc->quirks = scratch.quirks;
    for (NodeId root : import_scratch(realm, *doc, std::move(scratch), false)) {
      doc->append_child(0, root);
      runnable_scripts(realm, *doc, root, scripts);
    }
  }
  for (NodeId s : scripts) realm.started_scripts.insert(s);
  tree_changed(realm);
  return id_array(ctx, scripts);
}

}  // namespace js
