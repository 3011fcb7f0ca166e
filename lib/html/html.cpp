#include "html/html.h"

#include <string>
#include <vector>

#include "html/tokenizer.h"
#include "html/tree_builder.h"

namespace html {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool needs_normalising(std::string_view text) {
  return text.find('\r') != std::string_view::npos || text.find('\0') != std::string_view::npos;
}

std::optional<bool> shadow_root_mode(const dom::ElementData& e) {
  auto mode = e.get_attribute("shadowrootmode");
  if (!mode) mode = e.get_attribute("shadowroot");
  if (!mode || mode->size() > 6) return std::nullopt;
  std::string m;
  for (char c : *mode) m.push_back(lower(c));
  if (m == "closed") return true;
  if (m == "open") return false;
  return std::nullopt;
}

bool has_declarative_template(const dom::Document& doc) {
  if (doc.template_elements_created() == 0) return false;
  for (const dom::Node& n : doc.nodes) {
    const dom::ElementData* e = n.data.element();
    if (e && e->name == "template" &&
        (dom::has_attribute(e->attrs, "shadowrootmode") || dom::has_attribute(e->attrs, "shadowroot")))
      return true;
  }
  return false;
}

bool inside_template_contents(const dom::Document& doc, dom::NodeId host) {
  for (std::optional<dom::NodeId> at = host; at; at = doc.nodes[*at].parent)
    if (doc.nodes[*at].data.is_element_named("template")) return true;
  return false;
}

void attach_declarative_shadow_roots(dom::Document& doc) {
  if (!has_declarative_template(doc)) return;
  std::vector<ShadowRootTemplates::Found> found;
  ShadowRootTemplates walk(doc, 0);
  while (auto t = walk.next()) found.push_back(*t);
  for (const auto& [tmpl, closed] : found) {
    auto host = doc.nodes[tmpl].parent;
    if (!host || !doc.nodes[*host].data.is_element()) continue;
    if (doc.shadow_root_of(*host)) continue;
    if (inside_template_contents(doc, *host)) continue;
    dom::NodeId root = std::get<dom::NodeId>(doc.attach_shadow(*host, closed));
    doc.nodes[root].data.shadow_root()->declarative = true;
    while (auto c = doc.nodes[tmpl].first_child) doc.append_child(root, *c);
    doc.detach(tmpl);
  }
}

struct FragmentContext {
  std::string_view wrapper;
  std::vector<std::string_view> path;
};

// A cell context needs no wrapper: markup inside a cell is body content, where
// the table-part tags (a nested td, tr, table end tag ...) are ignored. Behind
// a real cell wrapper such a tag would close the wrapper's cell instead and
// carry the rest of the markup outside the context, where it was lost.
FragmentContext fragment_context(std::string_view name) {
  if (name == "table") return {"<table>", {"table"}};
  if (name == "tbody" || name == "thead" || name == "tfoot") return {"<table><tbody>", {"table", "tbody"}};
  if (name == "tr") return {"<table><tbody><tr>", {"table", "tbody", "tr"}};
  if (name == "colgroup") return {"<table><colgroup>", {"table", "colgroup"}};
  if (name == "select") return {"<select>", {"select"}};
  if (name == "template") return {"<template>", {"template"}};
  return {};
}

// The wrapper of an SVG or MathML context: the markup is parsed inside a
// real svg or math element, as foreign content, or inside the integration
// point the context is (SVG's foreignObject, desc and title, MathML's text
// elements), where it is HTML again.
FragmentContext foreign_context(std::string_view name, Namespace ns) {
  if (ns == Namespace::Svg) {
    if (name == "foreignobject") return {"<svg><foreignObject>", {"svg", "foreignobject"}};
    if (name == "desc") return {"<svg><desc>", {"svg", "desc"}};
    if (name == "title") return {"<svg><title>", {"svg", "title"}};
    return {"<svg>", {"svg"}};
  }
  static constexpr std::string_view kMathText[][2] = {{"mi", "<math><mi>"}, {"mo", "<math><mo>"},
                                                      {"mn", "<math><mn>"}, {"ms", "<math><ms>"},
                                                      {"mtext", "<math><mtext>"},
                                                      {"annotation-xml", "<math><annotation-xml>"}};
  for (const auto& [element, wrapper] : kMathText)
    if (name == element) return {wrapper, {"math", element}};
  return {"<math>", {"math"}};
}

// Appends to `taken` what follows `at` up to the end of `body`: the next
// siblings of `at` and of each element between it and `body`, in document
// order. Markup that leaves a foreign wrapper (an HTML tag breaking out of
// SVG, a stray </svg>) goes on after it in the body and is still part of
// the fragment.
void take_following(const dom::Document& temp, dom::NodeId at, dom::NodeId body, std::vector<dom::NodeId>& taken) {
  for (dom::NodeId n = at; n != body;) {
    for (auto c = temp.nodes[n].next_sibling; c; c = temp.nodes[*c].next_sibling) taken.push_back(*c);
    auto parent = temp.nodes[n].parent;
    if (!parent) return;
    n = *parent;
  }
}

// Parses `markup` behind the wrapper of `ctx` and keeps what lands in the
// wrapper's innermost element, with, when `with_following`, what the markup
// carried out of the wrapper behind it.
dom::Document parse_wrapped(const FragmentContext& ctx, std::string_view markup, bool with_following,
                            bool scripting) {
  std::string text = "<!DOCTYPE html><body>";
  text.append(ctx.wrapper);
  text.append(markup);
  dom::Document temp = parse_into_document(text, scripting);
  auto body = temp.body();
  if (!body) return {};
  dom::NodeId at = *body;
  std::vector<dom::NodeId> taken;
  // Markup a table context does not take in (text, a b element) is moved out
  // in front of the wrapper's table, as it would be in front of a real table:
  // it belongs to the fragment, ahead of what the context holds.
  if (!ctx.path.empty() && ctx.path.front() == "table") {
    for (auto c = temp.nodes[at].first_child; c && !temp.nodes[*c].data.is_element_named("table");
         c = temp.nodes[*c].next_sibling) {
      taken.push_back(*c);
    }
  }
  for (std::string_view step : ctx.path) {
    std::optional<dom::NodeId> next;
    for (auto c = temp.nodes[at].first_child; c; c = temp.nodes[*c].next_sibling)
      if (temp.nodes[*c].data.is_element_named(step)) {
        next = c;
        break;
      }
    if (!next) break;
    at = *next;
  }
  for (auto c = temp.nodes[at].first_child; c; c = temp.nodes[*c].next_sibling) taken.push_back(*c);
  if (with_following) take_following(temp, at, *body, taken);
  // The parse becomes the fragment: the document node keeps only the nodes
  // taken, moved up in their order, and the rest of the parse stays in the
  // arena out of its reach, which spares copying every node of the markup.
  while (auto c = temp.nodes[0].first_child) temp.detach(*c);
  for (dom::NodeId c : taken) {
    temp.detach(c);
    // Text on both sides of the wrapper's end is one text of the fragment.
    auto last = temp.nodes[0].last_child;
    dom::TextData* before = last ? temp.nodes[*last].data.text() : nullptr;
    const dom::TextData* text = temp.nodes[c].data.text();
    if (before && text) {
      before->text += text->text;
      continue;
    }
    temp.append_child(0, c);
  }
  return temp;
}

}  // namespace

namespace {

dom::Document parse_noting_scripts(std::string_view text, ScriptStarts* starts, bool scripting) {
  std::string normalised;
  if (needs_normalising(text)) {
    normalised = normalise_newlines_and_nul(text);
    text = normalised;
  }
  TreeBuilder builder;
  builder.scripting = scripting;
  builder.document.nodes.reserve(builder.document.nodes.size() + text.size() / 24);
  Tokenizer tokenizer(text, builder);
  builder.tokenizer = &tokenizer;
  tokenizer.run();
  if (starts) {
    // Each list's offsets come in input order: the lines are counted on
    // from the last offset of either.
    size_t at = 0;
    TextStart here;
    auto advance = [&](size_t offset) {
      for (; at < offset && at < text.size(); ++at) {
        if (text[at] == '\n') {
          ++here.line;
          here.column = 0;
        } else if ((static_cast<unsigned char>(text[at]) & 0xc0) != 0x80) {
          ++here.column;
        }
      }
      return here;
    };
    const auto& scripts = builder.script_starts;
    const auto& handlers = builder.handler_tags;
    size_t i = 0, j = 0;
    while (i < scripts.size() || j < handlers.size()) {
      if (j == handlers.size() || (i < scripts.size() && scripts[i].second <= handlers[j].second)) {
        (*starts)[scripts[i].first] = advance(scripts[i].second);
        ++i;
      } else {
        TextStart end = advance(handlers[j].second);
        builder.document.handler_origins[handlers[j].first] = {end.line, end.column};
        ++j;
      }
    }
  }
  return std::move(builder.document);
}

}  // namespace

dom::Document parse_into_document(std::string_view text, bool scripting) {
  return parse_noting_scripts(text, nullptr, scripting);
}

dom::Document parse_document(std::string_view text, bool scripting) {
  dom::Document doc = parse_into_document(text, scripting);
  attach_declarative_shadow_roots(doc);
  return doc;
}

dom::Document parse_document(std::string_view text, ScriptStarts& starts, bool scripting) {
  dom::Document doc = parse_noting_scripts(text, &starts, scripting);
  attach_declarative_shadow_roots(doc);
  return doc;
}

dom::Document parse_fragment(std::string_view context, std::string_view markup, Namespace ns, bool scripting) {
  std::string name;
  for (char c : context) name.push_back(lower(c));
  if (ns != Namespace::Html) return parse_wrapped(foreign_context(name, ns), markup, true, scripting);
  dom::Document result;
  // Text-only contexts. Title and textarea content is RCDATA: references are
  // decoded and newlines normalised as the tokenizer would inside those
  // elements (no end tag ends it here); the others take the markup as it is.
  if (name == "title" || name == "textarea") {
    std::string text;
    std::string normalised = normalise_newlines_and_nul(markup);
    decode_refs_in(normalised, 0, normalised.size(), false, text);
    if (!text.empty()) result.append_text(0, text);
    return result;
  }
  if (name == "style" || name == "script" || name == "xmp" || name == "iframe" || name == "noembed" ||
      name == "noframes" || name == "plaintext" || (scripting && name == "noscript")) {
    if (!markup.empty()) result.append_text(0, markup);
    return result;
  }
  // In the context of the root element the markup makes the head and body
  // itself: parsed as a whole document, the fragment is the html element's
  // children (a body wrapper would drop them and keep only their contents).
  if (name == "html") {
    dom::Document temp = parse_into_document("<!DOCTYPE html>" + std::string(markup), scripting);
    // Comments the document would keep beside the root element belong to
    // the fragment too, in their place.
    for (auto top = temp.nodes[0].first_child; top; top = temp.nodes[*top].next_sibling) {
      if (temp.nodes[*top].data.doctype()) continue;
      if (!temp.nodes[*top].data.is_element_named("html")) {
        result.append_child(0, result.import_subtree(temp, *top));
        continue;
      }
      for (auto c = temp.nodes[*top].first_child; c; c = temp.nodes[*c].next_sibling)
        result.append_child(0, result.import_subtree(temp, *c));
    }
    return result;
  }
  return parse_wrapped(fragment_context(name), markup, false, scripting);
}

WrittenInHead parse_written_in_head(std::string_view markup, bool scripting) {
  std::string text = "<head>";
  text += needs_normalising(markup) ? normalise_newlines_and_nul(markup) : std::string(markup);
  TreeBuilder builder;
  builder.scripting = scripting;
  Tokenizer tokenizer(text, builder);
  builder.tokenizer = &tokenizer;
  tokenizer.run();
  WrittenInHead out;
  out.goes_on = builder.past_head;
  dom::Document& temp = builder.document;
  std::optional<dom::NodeId> root = temp.document_element(), head, body = temp.body();
  for (dom::NodeLink c = root ? temp.nodes[*root].first_child : dom::NodeLink(); c && !head;
       c = temp.nodes[*c].next_sibling) {
    if (temp.nodes[*c].data.is_element_named("head")) head = *c;
  }
  std::vector<dom::NodeId> taken;
  if (head) {
    for (auto c = temp.nodes[*head].first_child; c; c = temp.nodes[*c].next_sibling) taken.push_back(*c);
  }
  out.in_head = taken.size();
  if (out.goes_on && body) {
    for (auto c = temp.nodes[*body].first_child; c; c = temp.nodes[*c].next_sibling) taken.push_back(*c);
    out.body_attrs = temp.nodes[*body].data.element()->attrs;
  }
  // As for a fragment: node 0 keeps only the nodes taken.
  while (auto c = temp.nodes[0].first_child) temp.detach(*c);
  for (dom::NodeId c : taken) {
    temp.detach(c);
    temp.append_child(0, c);
  }
  out.nodes = std::move(temp);
  return out;
}

ShadowRootTemplates::ShadowRootTemplates(const dom::Document& doc, dom::NodeId root)
    : doc_(&doc), root_(root), next_(doc.node(root).first_child) {}

std::optional<ShadowRootTemplates::Found> ShadowRootTemplates::next() {
  while (next_) {
    dom::NodeId n = *next_;
    next_ = doc_->next_in_tree_order(n, root_);
    const dom::ElementData* e = doc_->nodes[n].data.element();
    if (!e || e->name != "template") continue;
    if (auto closed = shadow_root_mode(*e)) return Found{n, *closed};
  }
  return std::nullopt;
}

}  // namespace html
