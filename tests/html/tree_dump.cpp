/*
 * Walks a document in tree order and writes each node as an indented line, giving every element a
 * namespace on the way. The walk hands namespace_of() the parent element and the parent's
 * namespace, and the result selects the tag prefix, the spelling of attribute names and the
 * namespace context of the children. A wrong answer for one element therefore carries on into its
 * subtree. Output gathers in one string that dump_tree() returns.
 */
#include "tree_dump.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace htmltest {

namespace {

enum class Ns { Html, Svg, MathMl };

bool equal_ci(std::string_view a, std::string_view b) {
  // Sizes are compared first because this form of std::equal reads as many characters from b as a
  // has. The casts matter too: std::tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The namespace of an element named `name` whose parent element is `parent`
// (null at the top) in namespace `parent_ns`.
Ns namespace_of(std::string_view name, const dom::ElementData* parent, Ns parent_ns) {
  // An svg or math element at the top or under an HTML parent opens its own namespace; under a
  // foreign parent the rules below decide.
  if (name == "svg" && (!parent || parent_ns == Ns::Html)) return Ns::Svg;
  if (name == "math" && (!parent || parent_ns == Ns::Html)) return Ns::MathMl;
  if (!parent) return Ns::Html;
  switch (parent_ns) {
    case Ns::Html: return Ns::Html;
    case Ns::Svg:
      // Inside these three SVG elements content is HTML again, so a div below desc is HTML while a
      // div below g stays SVG. Names are compared in lower case, the form the tree stores.
      if (parent->name == "foreignobject" || parent->name == "desc" || parent->name == "title")
        return name == "svg" ? Ns::Svg : name == "math" ? Ns::MathMl : Ns::Html;
      return Ns::Svg;
    case Ns::MathMl: {
      std::string_view p = parent->name;
      if (p == "mi" || p == "mo" || p == "mn" || p == "ms" || p == "mtext") {
        // These two stay MathML even inside the text elements, where other names return to HTML.
        if (name == "mglyph" || name == "malignmark") return Ns::MathMl;
        return name == "svg" ? Ns::Svg : name == "math" ? Ns::MathMl : Ns::Html;
      }
      if (p == "annotation-xml") {
        if (name == "svg") return Ns::Svg;
        // The encoding attribute matters only for children other than svg. Without one of the two
        // HTML types, the child stays MathML.
        auto enc = parent->get_attribute("encoding");
        if (enc && (equal_ci(*enc, "text/html") || equal_ci(*enc, "application/xhtml+xml")))
          return name == "math" ? Ns::MathMl : Ns::Html;
      }
      return Ns::MathMl;
    }
  }
  return Ns::Html;
}

// Attribute names the suite prints with a namespace prefix on foreign elements.
std::string attribute_name(std::string_view name, Ns ns) {
  // On HTML elements the name is printed as written, so xlink:href keeps its colon there.
  if (ns == Ns::Html) return std::string(name);
  static constexpr std::pair<std::string_view, std::string_view> kAdjusted[] = {
      {"xlink:actuate", "xlink actuate"}, {"xlink:arcrole", "xlink arcrole"}, {"xlink:href", "xlink href"},
      {"xlink:role", "xlink role"},       {"xlink:show", "xlink show"},       {"xlink:title", "xlink title"},
      {"xlink:type", "xlink type"},       {"xml:lang", "xml lang"},           {"xml:space", "xml space"},
      {"xmlns", "xmlns xmlns"},           {"xmlns:xlink", "xmlns xlink"},
  };
  // Only the listed names change: "xlink:href" becomes "xlink href", while an unlisted one such as
  // "xlink:foo" stays as it is.
  for (const auto& [from, to] : kAdjusted)
    if (name == from) return std::string(to);
  return std::string(name);
}

struct Printer {
  const dom::Document& doc;
  std::string out;

  void line(int depth, std::string_view text) {
    out += "| ";
    // Two spaces per level after the bar, so depth 2 gives "| " and four spaces.
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += text;
    out += '\n';
  }

  // Iterative pre-order walk: deep trees must not exhaust the stack.
  void children(dom::NodeId root, int depth, Ns ns) {
    // One level of the walk: next is the sibling to print next, and the other fields hold for all
    // siblings of that level.
    struct Frame {
      std::optional<dom::NodeId> next;
      int depth;
      Ns ns;
      const dom::ElementData* parent;
    };
    // The parent is null when root is not an element, which namespace_of() treats as the top of
    // the tree.
    std::vector<Frame> stack{{doc.node(root).first_child, depth, ns, doc.node(root).data.element()}};
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (!f.next) {
        stack.pop_back();
        continue;
      }
      dom::NodeId id = *f.next;
      // Moves on to the sibling before any child frame is pushed. The push may reallocate the
      // stack and leave f dangling, so f must not be used after it.
      f.next = doc.node(id).next_sibling;
      const int d = f.depth;
      const dom::NodeData& data = doc.node(id).data;
      if (const dom::ElementData* e = data.element()) {
        Ns own = namespace_of(e->name, f.parent, f.ns);
        std::string tag = "<";
        if (own == Ns::Svg) tag += "svg ";
        if (own == Ns::MathMl) tag += "math ";
        tag += e->name + ">";
        line(d, tag);
        std::vector<std::pair<std::string, std::string>> attrs;
        for (const dom::Attribute& a : e->attrs) attrs.emplace_back(attribute_name(a.name, own), a.value);
        // Sorted after renaming, so the order follows the printed names and not the order in the
        // source.
        std::sort(attrs.begin(), attrs.end());
        for (const auto& [n, v] : attrs) line(d + 1, n + "=\"" + v + "\"");
        int child_depth = d + 1;
        // Only an HTML template gets the extra "content" line, with its children one level deeper;
        // a template element inside svg is printed like any other.
        if (own == Ns::Html && e->name == "template") {
          line(d + 1, "content");
          child_depth = d + 2;
        }
        // An element without children gets a frame too, which the next pass pops at once.
        stack.push_back({doc.node(id).first_child, child_depth, own, e});
      } else if (const dom::TextData* t = data.text()) {
        line(d, "\"" + t->text + "\"");
      } else if (const dom::CommentData* c = data.comment()) {
        line(d, "<!-- " + c->text + " -->");
      } else if (const dom::DoctypeData* dt = data.doctype()) {
        line(d, "<!DOCTYPE " + dt->name + ">");
      }
    }
  }
};

}  // namespace

std::string dump_tree(const dom::Document& doc, dom::NodeId root) {
  Printer p{doc, {}};
  // Starts in HTML at depth 0; root itself is not printed, only what lies below it.
  p.children(root, 0, Ns::Html);
  return p.out;
}

}  // namespace htmltest
