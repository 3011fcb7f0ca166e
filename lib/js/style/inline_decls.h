// The declarations of an element's style attribute as element.style keeps
// them: each a name, its value as written and a priority, split from the
// text by the script object model's own rules (not the cascade's parser:
// values stay as the page wrote them), each name once.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace js::style {

struct InlineDecl {
  std::string name;
  std::string value;
  bool important = false;
};

// Lowers a property name that holds characters outside ASCII, as the
// script's toLowerCase does (ASCII names are lowered here).
using LowerName = std::function<std::string(std::string_view)>;

// Trims the white space of script strings (Unicode spaces and line
// terminators) from both ends of UTF-8 text.
std::string_view trim_script_space(std::string_view text);
// A property name in its compared form: custom properties as written,
// others lowered.
std::string compared_name(std::string_view name, const LowerName& lower);
// The declarations of a declaration text; a later one of a name replaces
// an earlier one and moves to the end.
std::vector<InlineDecl> parse_inline_decls(std::string_view text, const LowerName& lower);
// "name: value;" or "name: value !important;".
void append_decl_text(const InlineDecl& decl, std::string& out);
// The declarations' texts joined by single spaces.
std::string serialize_inline_decls(const std::vector<InlineDecl>& list);
// Whether the declaration's text, written among others, reads back as this
// one declaration alone, both by the splitting here and by the style
// sheet tokenizer of the cascade: no semicolon, quote, parenthesis, block,
// comment or escape of it runs on into the next declaration, and the
// value is neither empty nor, unless important, ends in a priority of
// its own. The name and the value are trimmed, as a parse leaves them.
bool stands_alone(const InlineDecl& decl);

// The declarations of one element.style over its element's style attribute:
// parsed again only when the attribute is no longer the text they were read
// from or last wrote.
class InlineDecls {
 public:
  // Follows the attribute's current text (none without the attribute).
  void follow(std::optional<std::string_view> attribute, const LowerName& lower);
  const std::vector<InlineDecl>& list() const { return list_; }
  const InlineDecl* find(std::string_view name) const;
  // The declaration a name reads: its own, or a shorthand's made of its
  // longhands; none when there is neither.
  std::optional<InlineDecl> value(std::string_view name) const;
  // The text the declarations serialize to ("" for none).
  std::string text() const;
  // Sets one declaration (a new name goes last; a shorthand sets its
  // longhands) and answers whether it did: a declaration that does not
  // stand alone, or that the cascade's parser refuses, is refused, leaving
  // the list as it was. The text to write is then text().
  bool set(std::string_view name, std::string_view value, bool important);
  // Removes a declaration (a shorthand: its longhands), answering its value
  // (none when the name has none); the text to write is then text().
  std::optional<std::string> remove(std::string_view name);
  // Replaces the declarations by those of `text`; the text to write is then
  // text(). Every write keeps only the declarations that stand alone.
  void replace(std::string_view css_text, const LowerName& lower);
  // Takes a list of declarations read already (a rule's), as if it had
  // written them.
  void assign(std::vector<InlineDecl> list);
  // The attribute text the declarations stand for: text() after a write
  // ("" for none), none while they follow an absent attribute.
  const std::optional<std::string>& source() const { return source_; }

 private:
  int index_of(std::string_view name) const;
  // Puts a read declaration in place of the one of its name, or last.
  void place(InlineDecl decl);
  void wrote();

  std::vector<InlineDecl> list_;
  // The attribute text the list was read from or written as.
  std::optional<std::string> source_;
  // Whether source_ is the list's serialization (the list wrote it).
  bool written_ = true;
};

}  // namespace js::style
