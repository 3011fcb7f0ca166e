/*
 * Turns document text into a flat list of nodes in one forward pass. read_markup runs a Reader,
 * whose step looks at the character at pos_ and hands the piece to a handler; the handler moves
 * pos_ past it, and a false result ends the loop with the nodes built so far. The stack open_
 * links new elements and text to their parent, while entities found in a declaration's bracketed
 * subset fill the table that later text and attribute values are decoded with. The limits on
 * nodes, nesting and entity expansion hold for the whole document.
 */
#include "svg/xml.h"

#include <optional>
#include <unordered_map>

#include "base/utf.h"
#include "svg/geom.h"

namespace svg {

namespace xml {

namespace {

constexpr size_t kMaxReference = 64;  // "&" to ";" inclusive

int digit_value(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The character of a "#..." reference name, when it names a scalar value.
std::optional<char32_t> numeric_reference(std::string_view name) {
  if (!name.starts_with('#')) return std::nullopt;
  name.remove_prefix(1);
  bool hex = !name.empty() && (name[0] == 'x' || name[0] == 'X');
  if (hex) name.remove_prefix(1);
  // One leading '+' is accepted, so "#+65" and "#x+41" both give 'A'; a name with no digits left
  // after it is refused.
  if (name.starts_with('+')) name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  uint32_t code = 0;
  for (char c : name) {
    int d = digit_value(c, hex);
    if (d < 0) return std::nullopt;
    code = code * (hex ? 16 : 10) + uint32_t(d);
    // Tested after each digit, so code is at most 0x10FFFF before the next multiplication and
    // cannot overflow 32 bits, however many digits follow.
    if (code > 0x10FFFF) return std::nullopt;
  }
  if (code >= 0xD800 && code <= 0xDFFF) return std::nullopt;
  return char32_t(code);
}

std::optional<std::string_view> predefined(std::string_view name) {
  if (name == "lt") return "<";
  if (name == "gt") return ">";
  if (name == "amp") return "&";
  if (name == "quot") return "\"";
  if (name == "apos") return "'";
  return std::nullopt;
}

}  // namespace

// Copies the text between references and puts replacements straight into the output, where they
// are not scanned again. When the table has no x, "1 &lt; 2 &x; 3" becomes "1 < 2 &x; 3".
std::string decode_references(std::string_view text, const EntityTable& table, size_t& budget) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t amp = text.find('&', pos);
    if (amp == std::string_view::npos) break;
    out.append(text.substr(pos, amp - pos));
    // Moved before the checks below, so that a reference that cannot be replaced gives just its
    // '&' and the scan resumes right behind it. In "&a&lt;" the name "a&lt" is unknown, yet the
    // "&lt;" is still found.
    pos = amp + 1;
    size_t semi = text.substr(amp, kMaxReference).find(';');
    if (semi == std::string_view::npos) {
      out += '&';
      continue;
    }
    std::string_view name = text.substr(amp + 1, semi - 1);
    // Predefined names and character references are tried before the table, so a declaration
    // cannot change what "&lt;" means, and they cost no budget.
    if (auto p = predefined(name)) {
      out.append(*p);
    } else if (auto c = numeric_reference(name)) {
      base::append_utf8(out, *c);
    } else if (auto it = table.find(std::string(name));
               it != table.end() && it->second.size() <= budget) {
      budget -= it->second.size();
      out.append(it->second);
    } else {
      out += '&';
      continue;
    }
    pos = amp + semi + 1;
  }
  out.append(text.substr(pos));
  return out;
}

bool keeps_text(const std::vector<XmlNode>& nodes, const std::vector<NodeId>& open) {
  if (open.empty()) return false;
  const std::string& top = nodes[open.back()].name;
  if (top != "a" && top != "text" && top != "tspan" && top != "textPath") return false;
  for (NodeId id : open) {
    if (nodes[id].name == "text") return true;
  }
  return false;
}

bool append_text(std::vector<XmlNode>& nodes, NodeId parent, std::string_view text) {
  XmlNode& p = nodes[parent];
  if (!p.children.empty() && nodes[p.children.back()].name == "#text") {
    std::string& t = nodes[p.children.back()].text;
    // The size is tested before the append, so one piece can carry the node past the limit. Later
    // pieces are dropped, still with a true result, so that the reading goes on.
    if (t.size() <= kMaxTextNodeBytes) t.append(text);
    return true;
  }
  if (nodes.size() >= kMaxNodes) return false;
  NodeId id = NodeId(nodes.size());
  nodes.push_back(XmlNode{"#text", {}, {}, std::string(text), parent});
  // The reference p may dangle once push_back has grown the list, so the parent is looked up again
  // by its id.
  nodes[parent].children.push_back(id);
  return true;
}

}  // namespace xml

const std::string* find_attribute(const Attributes& attributes, std::string_view name) {
  for (const auto& [n, v] : attributes) {
    if (n == name) return &v;
  }
  return nullptr;
}

namespace {

constexpr size_t kMaxEntityValue = 99999;
constexpr size_t kMaxEntities = 1000;

bool is_tag_space(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Lets "svg:rect" and "rect" name the same element. Start and end tags both pass through here, so
// their names still match; other prefixes stay part of the name.
std::string_view strip_svg_prefix(std::string_view name) {
  if (name.size() >= 4 && name.starts_with("svg:")) name.remove_prefix(4);
  return name;
}

class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {
    // The document node stays at the bottom of open_ for the whole reading, so open_.back() can be
    // used at any time.
    out_.nodes.push_back(XmlNode{});
    open_.push_back(0);
  }

  Markup run() {
    if (s_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    // A handler that returns true has moved pos_ forward, which is what brings this loop to an
    // end.
    while (pos_ < s_.size() && step()) {
    }
    return std::move(out_);
  }

 private:
  // One piece of markup or character data; false stops the reading.
  bool step() {
    if (s_[pos_] != '<') {
      size_t end = s_.find('<', pos_);
      if (end == std::string_view::npos) end = s_.size();
      std::string_view data = s_.substr(pos_, end - pos_);
      pos_ = end;
      return character_data(data, true);
    }
    std::string_view rest = s_.substr(pos_);
    // The two longer "<!" forms are tested before the general one, which would otherwise take them
    // as declarations.
    if (rest.starts_with("<!--")) return comment();
    if (rest.starts_with("<![CDATA[")) return cdata();
    if (rest.starts_with("<!")) return declaration();
    if (rest.starts_with("<?")) return skip_past("?>", pos_ + 2);
    if (rest.starts_with("</")) return end_tag();
    return start_tag();
  }

  bool skip_past(std::string_view marker, size_t from) {
    size_t at = s_.find(marker, from);
    if (at == std::string_view::npos) return false;
    pos_ = at + marker.size();
    return true;
  }

  bool comment() { return skip_past("-->", pos_ + 4); }

  // An unterminated section takes the rest of the text. Its characters are passed on unexpanded,
  // so "&lt;" stays four characters.
  bool cdata() {
    size_t start = pos_ + 9;
    size_t end = s_.find("]]>", start);
    std::string_view data = s_.substr(start, (end == std::string_view::npos ? s_.size() : end) - start);
    pos_ = end == std::string_view::npos ? s_.size() : end + 3;
    return character_data(data, false);
  }

  // Finds the '>' that ends the declaration, passing over those in quotes or square brackets: in
  // <!DOCTYPE svg [<!ENTITY a "x">]> the first '>' is at depth 1 and the second one ends it. The
  // bracketed part is read as soon as its bracket closes, and without an ending '>' the whole
  // reading stops.
  bool declaration() {
    size_t i = pos_ + 2;
    char quote = 0;
    int depth = 0;
    size_t subset_start = std::string_view::npos;
    for (; i < s_.size(); ++i) {
      char c = s_[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        if (depth++ == 0) subset_start = i + 1;
      } else if (c == ']') {
        if (--depth == 0 && subset_start != std::string_view::npos) {
          entity_declarations(s_.substr(subset_start, i - subset_start));
          subset_start = std::string_view::npos;
          quote = 0;
          depth = 0;
        }
      } else if (c == '>' && depth <= 0) {
        pos_ = i + 1;
        return true;
      }
    }
    return false;
  }

  void entity_declarations(std::string_view subset) {
    size_t from = 0;
    while (true) {
      size_t key = subset.find("<!ENTITY", from);
      if (key == std::string_view::npos) return;
      from = key + 8;
      size_t i = base::skip_unicode_white_space(subset, from);
      if (i >= subset.size()) return;
      size_t name_end = i;
      while (name_end < subset.size()) {
        size_t next = name_end;
        if (base::is_unicode_white_space(base::next_utf8(subset, next))) break;
        name_end = next;
      }
      std::string name(subset.substr(i, name_end - i));
      i = base::skip_unicode_white_space(subset, name_end);
      if (i >= subset.size()) return;
      char quote = subset[i];
      // Without a quote after the name this is a parameter or external entity, such as one with
      // SYSTEM, and it is passed over.
      if (quote != '"' && quote != '\'') continue;
      size_t close = subset.find(quote, i + 1);
      if (close == std::string_view::npos) return;
      std::string_view value = subset.substr(i + 1, close - i - 1);
      if (value.size() > kMaxEntityValue || out_.entities.size() >= kMaxEntities) continue;
      size_t no_budget = 0;
      // With an empty table and no budget, character references and predefined names are resolved
      // now, while a reference to another entity stays as text. Values therefore cannot build on
      // each other and grow.
      out_.entities[name] = xml::decode_references(value, {}, no_budget);
    }
  }

  bool end_tag() {
    size_t close = s_.find('>', pos_ + 2);
    size_t end = close == std::string_view::npos ? s_.size() : close;
    std::string_view name = strip_svg_prefix(trim(s_.substr(pos_ + 2, end - pos_ - 2)));
    pos_ = close == std::string_view::npos ? s_.size() : close + 1;
    // Inside a dropped element names are not compared: the end tag just undoes one counted start
    // tag.
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    // Searches outwards from the innermost open element and closes the match with everything
    // inside it: with svg, g and path open, "</g>" leaves svg. Without a match the stack stays as
    // it is.
    for (size_t i = open_.size(); i-- > 1;) {
      if (out_.nodes[open_[i]].name == name) {
        open_.resize(i);
        break;
      }
    }
    return true;
  }

  bool character_data(std::string_view data, bool expand) {
    if (skip_depth_ > 0 || data.empty()) return true;
    XmlNode& top = out_.nodes[open_.back()];
    bool style = top.name == "style";
    // Text that will not be kept is turned away before decoding, so it uses none of the entity
    // budget.
    if (!style && !xml::keeps_text(out_.nodes, open_)) return true;
    std::string text = expand ? xml::decode_references(data, out_.entities, budget_) : std::string(data);
    if (style) {
      top.text += text;
      return true;
    }
    return xml::append_text(out_.nodes, open_.back(), text);
  }

  bool start_tag() {
    size_t i = pos_ + 1;
    size_t name_end = i;
    while (name_end < s_.size() && !is_tag_space(s_[name_end]) && s_[name_end] != '/' &&
           s_[name_end] != '>') {
      ++name_end;
    }
    if (name_end == i) {
      pos_ = i;  // a lone "<" is dropped; what follows reads on
      return true;
    }
    XmlNode node;
    node.name = std::string(strip_svg_prefix(s_.substr(i, name_end - i)));
    node.offset = pos_;
    // Runs even for an element that is dropped below, since this call is what moves pos_ past the
    // tag.
    bool self_closing = attributes(name_end, node.attributes);
    // open_ also holds the document node, so 256 elements may be open before a start tag is
    // dropped. From there "<g><path/></g>" takes skip_depth_ to 1, leaves it there and returns it
    // to 0, and the reading goes on in the kept element.
    if (skip_depth_ > 0 || open_.size() > kMaxOpenElements) {
      if (!self_closing) ++skip_depth_;
      return true;
    }
    if (out_.nodes.size() >= kMaxNodes) return false;
    NodeId id = NodeId(out_.nodes.size());
    node.parent = open_.back();
    out_.nodes[node.parent].children.push_back(id);
    out_.nodes.push_back(std::move(node));
    if (!self_closing) open_.push_back(id);
    return true;
  }

  // The value of the tag's attribute named `name`, if it has one. Past a
  // few attributes the names are looked up in `index` (made on first need,
  // then kept up by the caller), so that a tag with thousands of attributes
  // does not compare each name with all before it.
  static std::string* same_named(Attributes& attrs, std::unordered_map<std::string, size_t>& index,
                                 const std::string& name) {
    constexpr size_t kCompared = 32;
    if (attrs.size() <= kCompared) {
      for (auto& [n, v] : attrs)
        if (n == name) return &v;
      return nullptr;
    }
    // Built when 33 attributes are stored. The index holds positions, not pointers, because attrs
    // moves its entries when it grows; the pointer returned from here is good until the next
    // attribute is added.
    if (index.empty())
      for (size_t k = 0; k < attrs.size(); ++k) index.emplace(attrs[k].first, k);
    auto it = index.find(name);
    return it == index.end() ? nullptr : &attrs[it->second].second;
  }

  // Reads attributes from `i` to the end of the tag; true for "/>".
  bool attributes(size_t i, Attributes& attrs) {
    std::unordered_map<std::string, size_t> index;
    while (true) {
      while (i < s_.size() && is_tag_space(s_[i])) ++i;
      if (i >= s_.size()) {
        pos_ = i;
        return false;
      }
      if (s_[i] == '/') {
        if (i + 1 < s_.size() && s_[i + 1] == '>') {
          pos_ = i + 2;
          return true;
        }
        ++i;
        continue;
      }
      if (s_[i] == '>') {
        pos_ = i + 1;
        return false;
      }
      size_t name_start = i;
      while (i < s_.size() && !is_tag_space(s_[i]) && s_[i] != '/' && s_[i] != '=' && s_[i] != '>') ++i;
      std::string_view written = s_.substr(name_start, i - name_start);
      while (i < s_.size() && is_tag_space(s_[i])) ++i;
      std::string_view raw;
      if (i < s_.size() && s_[i] == '=') {
        ++i;
        while (i < s_.size() && is_tag_space(s_[i])) ++i;
        if (i < s_.size() && (s_[i] == '"' || s_[i] == '\'')) {
          size_t close = s_.find(s_[i], i + 1);
          size_t end = close == std::string_view::npos ? s_.size() : close;
          raw = s_.substr(i + 1, end - i - 1);
          i = close == std::string_view::npos ? s_.size() : close + 1;
        } else {
          // An unquoted value runs to white space or '>', so a '/' within it belongs to the value.
          size_t start = i;
          while (i < s_.size() && !is_tag_space(s_[i]) && s_[i] != '>') ++i;
          raw = s_.substr(start, i - start);
        }
      }
      std::string name(written == "xlink:href" ? "href" : written);
      std::string value = xml::decode_references(raw, out_.entities, budget_);
      // The first of several equal names wins, except that a plain href replaces the stored value:
      // xlink:href="#a" and href="#b" give "#b" in either order.
      if (std::string* same = same_named(attrs, index, name)) {
        if (written == "href") *same = std::move(value);
        continue;
      }
      attrs.emplace_back(std::move(name), std::move(value));
      if (!index.empty()) index.emplace(attrs.back().first, attrs.size() - 1);
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
  Markup out_;
  std::vector<NodeId> open_;
  uint64_t skip_depth_ = 0;
  // One allowance for all text and attribute values, so many small references count together.
  size_t budget_ = kEntityExpansionBudget;
};

}  // namespace

Markup read_markup(std::string_view text) { return Reader(text).run(); }

}  // namespace svg
