/*
 * Turns a parsed HTML document into Markdown with a small front matter header. page_markdown picks
 * a root element, write_children walks it and hands block elements to write_block, while inline
 * content gathers in a buffer through write_inline until flush_paragraph writes it out. Output is
 * built by appending to one string, and ensure_blank_line keeps the blocks apart. Blockquotes and
 * list items are first written into strings of their own, so that their lines can be prefixed or
 * indented. A depth counter is passed down the recursion and bounds it, and MarkdownContext
 * carries the document, page URL, styled test and strict flag to the functions that walk the tree.
 */
#include "markdown/markdown.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "base/utf.h"

namespace markdown {

using dom::NodeId;

namespace {

// Content nested deeper than this is dropped silently, which bounds the recursion between
// write_children, write_block and write_list.
constexpr unsigned kBlockDepthLimit = 80;
// Measured on the same counter as the block limit. Inline content under a block at depth 80 starts
// at 81, so it still has forty levels before write_inline gives up.
constexpr unsigned kInlineDepthLimit = 120;

// Decides where a paragraph ends. Names without a branch of their own in write_block, such as
// "div", are simply walked through. The array size must match the number of names, because a spare
// slot would hold an empty name.
constexpr std::array<std::string_view, 40> kBlockNames = {
    "address", "article", "aside",  "blockquote", "body",  "center", "dd",     "details", "div",   "dl",
    "dt",      "fieldset", "figcaption", "figure", "footer", "h1",    "h2",     "h3",      "h4",    "h5",
    "h6",      "header",  "hgroup", "hr",         "li",    "main",   "nav",    "ol",      "p",     "pre",
    "section", "summary", "table",  "tbody",      "td",    "tfoot",  "th",     "thead",   "tr",    "ul"};

// An element named here is dropped together with everything inside it, see is_skipped.
constexpr std::array<std::string_view, 20> kSkippedNames = {
    "svg",    "map",    "math",   "head",   "form",     "style",    "embed",  "video",  "audio",    "input",
    "script", "iframe", "object", "canvas", "button",   "select",   "dialog", "noscript", "template", "textarea"};

bool is_block_name(std::string_view name) {
  return std::find(kBlockNames.begin(), kBlockNames.end(), name) != kBlockNames.end();
}

bool is_block_element(const dom::Document& doc, NodeId node) {
  const dom::ElementData* e = doc.element(node);
  return e && is_block_name(e->name);
}

// Length in bytes of the Unicode white space character at `pos`, or 0.
size_t space_at(std::string_view s, size_t pos) {
  size_t next = pos;
  char32_t c = base::next_utf8(s, next);
  return base::is_unicode_white_space(c) ? next - pos : 0;
}

// Needs end > 0, since end - 1 would wrap otherwise. On return, start is the first byte of the
// character that was examined, whether or not it is white space.
bool is_space_before(std::string_view s, size_t end, size_t& start) {
  // Steps back over one UTF-8 character ending at `end`.
  size_t p = end - 1;
  while (p > 0 && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80) --p;
  start = p;
  // The decoded length must reach exactly to end. A space followed by a stray continuation byte
  // decodes to 1 byte while end - p is 2, so it does not count as white space.
  return space_at(s, p) == end - p;
}

// Returns a view into s, so the string behind it must outlive the result.
std::string_view trim(std::string_view s) {
  size_t b = 0;
  while (b < s.size()) {
    size_t n = space_at(s, b);
    if (n == 0) break;
    b += n;
  }
  size_t e = s.size();
  while (e > b) {
    size_t start;
    if (!is_space_before(s, e, start)) break;
    e = start;
  }
  return s.substr(b, e - b);
}

std::string_view trim_end(std::string_view s) {
  size_t e = s.size();
  while (e > 0) {
    size_t start;
    if (!is_space_before(s, e, start)) break;
    e = start;
  }
  return s.substr(0, e);
}

// The text's words (split on white space, empty pieces dropped) joined by
// single spaces.
std::string collapse(std::string_view s) {
  std::string out;
  bool gap = false;
  for (size_t pos = 0; pos < s.size();) {
    size_t n = space_at(s, pos);
    if (n) {
      gap = true;
      pos += n;
      continue;
    }
    // The space is written only when another character follows, so leading and trailing white
    // space vanish: "  a \n b " becomes "a b".
    if (gap && !out.empty()) out += ' ';
    gap = false;
    size_t start = pos;
    base::next_utf8(s, pos);
    out.append(s.substr(start, pos - start));
  }
  return out;
}

// An empty string counts as a gap, so nothing starts with a separating space.
bool ends_with_gap(std::string_view s) { return s.empty() || s.back() == ' ' || s.back() == '\n'; }

void strip_trailing_blanks(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

// Returns views into text, which must stay alive while they are used. Empty input yields one empty
// line, and a trailing newline yields a last empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) return lines;
    start = nl + 1;
  }
}

// Where a backslash keeps a line of plain text from starting a block of its own:
// before a heading's "#" run ("# "), a list item's marker ("- ", "+ ", "1. ",
// "1) "), or the first character of a thematic break or heading underline
// ("---", "=="). Quote, emphasis and fence characters are escaped everywhere.
std::optional<size_t> block_marker(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  size_t at = line.find_first_not_of(' ');
  // Blank lines have no marker, and CommonMark allows at most three spaces of indentation before
  // one.
  if (at == std::string_view::npos || at > 3) return std::nullopt;
  std::string_view rest = line.substr(at);
  // find_first_not_of gives npos when the whole rest matches, and the min turns that into the
  // length of rest.
  auto run_of = [&rest](std::string_view chars) { return std::min(rest.find_first_not_of(chars), rest.size()); };
  auto ends_marker = [&rest](size_t n) { return n == rest.size() || rest[n] == ' ' || rest[n] == '\t'; };
  const char c = rest[0];
  // "### x" has a run of 3 followed by a space and is escaped. "#tag" and a run of seven are not
  // headings and stay as they are.
  if (c == '#' && run_of("#") <= 6 && ends_marker(run_of("#"))) return at;
  if ((c == '-' || c == '+') && ends_marker(1)) return at;
  // The whole line must consist of the character and blanks, so "---" matches and "--x" does not.
  if ((c == '-' && run_of("- \t") == rest.size()) || (c == '=' && run_of("= \t") == rest.size())) return at;
  size_t digits = run_of("0123456789");
  // CommonMark reads at most nine digits as a list number.
  if (digits >= 1 && digits <= 9 && digits < rest.size() && (rest[digits] == '.' || rest[digits] == ')') &&
      ends_marker(digits + 1)) {
    // The backslash goes before the "." or ")", because Markdown does not treat a backslash before
    // a digit as an escape. "12. x" becomes "12\. x".
    return at + digits;
  }
  return std::nullopt;
}

// Inline text with block_marker escaped on every line.
std::string escape_line_starts(std::string_view text) {
  std::string out;
  for (size_t start = 0; start < text.size();) {
    // The end lies just past the newline, so each line keeps its own. Without a newline, the min
    // picks the last byte and the line runs to the end of the text.
    size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
    std::string_view line = text.substr(start, end - start);
    if (auto at = block_marker(line)) {
      out.append(line.substr(0, *at)).append("\\").append(line.substr(*at));
    } else {
      out += line;
    }
    start = end;
  }
  return out;
}

size_t longest_backtick_run(std::string_view s) {
  size_t best = 0, run = 0;
  for (char c : s) {
    run = c == '`' ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

// from_chars accepts a minus but no plus, hence the stripping. The whole string must be used up,
// so "12px" gives no value, and neither does a number that overflows.
std::optional<int64_t> parse_signed(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s == "-") return std::nullopt;
  int64_t v = 0;
  auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (err != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// A cell's column span: 1 unless the attribute is a plain decimal number,
// then that number between 1 and 50.
uint32_t column_span(const dom::ElementData& cell) {
  auto value = cell.get_attribute("colspan");
  if (!value) return 1;
  std::string_view v = *value;
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  // Checking for digits first also rules out a minus sign and an empty value.
  if (v.empty() || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) return 1;
  uint64_t n = 0;
  auto [end, err] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (err != std::errc() || end != v.data() + v.size()) return 1;
  return n == 0 ? 1 : uint32_t(std::min<uint64_t>(n, 50));
}

std::string replace_all(std::string_view s, char from, std::string_view to) {
  std::string out;
  for (char c : s) {
    if (c == from) out += to;
    else out += c;
  }
  return out;
}

// A return inside the callback only moves on to the next child; it does not leave the calling
// function.
template <typename Fn>
void for_each_child(const dom::Document& doc, NodeId node, Fn fn) {
  for (auto c = doc.node(node).first_child; c; c = doc.node(*c).next_sibling) fn(*c);
}

// The first element named `name` in document order that is rendered and, when
// `need_text`, has some text.
std::optional<NodeId> first_styled(const MarkdownContext& cx, std::string_view name, bool need_text) {
  const dom::Document& doc = cx.document;
  for (auto n = doc.next_in_tree_order(0, 0); n; n = doc.next_in_tree_order(*n, 0)) {
    if (!doc.node(*n).data.is_element_named(name) || !cx.styled(*n)) continue;
    if (need_text && collapse(doc.text_content(*n)).empty()) continue;
    return n;
  }
  return std::nullopt;
}

// Markdown tables need a header row, so the first row with any text takes that place, whether its
// cells are "th" or "td".
void write_table(const MarkdownContext& cx, NodeId table, std::string& output, unsigned depth) {
  const dom::Document& doc = cx.document;
  std::vector<std::vector<std::string>> rows;
  size_t columns = 0;
  for (NodeId row : table_rows(doc, table)) {
    if (is_skipped(cx, row)) continue;
    std::vector<std::string> cells;
    bool has_text = false;
    for_each_child(doc, row, [&](NodeId c) {
      const dom::ElementData* e = doc.element(c);
      if (!e || (e->name != "td" && e->name != "th")) return;
      // escape leaves the pipe alone, so it is escaped here; a bare one would start a new cell.
      std::string text = replace_all(replace_all(inline_text(cx, c, depth + 1), '|', "\\|"), '\n', " ");
      has_text |= !trim(text).empty();
      cells.push_back(std::move(text));
      // Adds empty cells for the rest of the span, so later cells stay in their column. A span of
      // 3 adds two. column_span returns at least 1, so this never removes the cell just added.
      cells.resize(cells.size() + column_span(*e) - 1);
    });
    // Rows without text are dropped before they can widen the table.
    if (!has_text) continue;
    columns = std::max(columns, cells.size());
    rows.push_back(std::move(cells));
  }
  if (rows.empty()) return;
  ensure_blank_line(output);
  output += table_row(columns, rows[0]);
  output += "\n|";
  for (size_t i = 0; i < columns; ++i) output += " --- |";
  for (size_t i = 1; i < rows.size(); ++i) output += "\n" + table_row(columns, rows[i]);
  ensure_blank_line(output);
}

void write_code_block(const MarkdownContext& cx, NodeId pre, std::string& output) {
  const dom::Document& doc = cx.document;
  // The text is kept raw, with no escaping or collapsing, since Markdown takes fenced code
  // literally. The trim below only tests for blankness.
  std::string code = doc.text_content(pre);
  while (!code.empty() && code.back() == '\n') code.pop_back();
  if (trim(code).empty()) return;
  std::optional<std::string> language = code_language(*doc.element(pre));
  if (!language) {
    // The class on the "pre" itself wins. Otherwise the first direct "code" child decides, and the
    // search stops there even if it names no language.
    for (auto c = doc.node(pre).first_child; c && !language; c = doc.node(*c).next_sibling) {
      if (doc.node(*c).data.is_element_named("code")) {
        language = code_language(*doc.element(*c));
        break;
      }
    }
  }
  // One backtick longer than any run in the code, so no line inside can close the block. Code with
  // a run of three gets a fence of four.
  std::string fence(std::max<size_t>(longest_backtick_run(code) + 1, 3), '`');
  ensure_blank_line(output);
  output += fence + language.value_or("") + "\n" + code + "\n" + fence;
  ensure_blank_line(output);
}

// A term starts after a blank line, while its definitions follow on the next lines, each with a
// leading colon.
void write_definitions(const MarkdownContext& cx, NodeId list, std::string& output, unsigned depth) {
  const dom::Document& doc = cx.document;
  for_each_child(doc, list, [&](NodeId c) {
    const dom::ElementData* e = doc.element(c);
    if (!e || (e->name != "dt" && e->name != "dd")) return;
    std::string text = inline_text(cx, c, depth);
    if (text.empty()) return;
    if (e->name == "dt") {
      ensure_blank_line(output);
      output += "**" + text + "**\n";
    } else {
      output += ": " + text + "\n";
    }
  });
  ensure_blank_line(output);
}

// Returns the item's own text. Child lists are only collected in nested, in document order, for
// write_list to write below that text with deeper indentation.
std::string list_item_text(const MarkdownContext& cx, NodeId item, unsigned depth, std::vector<NodeId>& nested) {
  const dom::Document& doc = cx.document;
  std::string text, buffer;
  for_each_child(doc, item, [&](NodeId c) {
    if (is_skipped(cx, c)) return;
    const dom::ElementData* e = doc.element(c);
    if (e && (e->name == "ul" || e->name == "ol")) {
      nested.push_back(c);
    } else if (e && is_block_name(e->name)) {
      std::string block;
      write_block(cx, c, block, depth + 1);
      // The block was written into an empty string with blank lines after it. tidy removes them,
      // so a single newline joins the parts of the item.
      block = tidy(block);
      if (block.empty()) return;
      // Only the loose inline text is escaped. The block's own text may start with real markers
      // such as "# ", which must survive.
      if (!trim(buffer).empty()) text += escape_line_starts(trim(buffer)) + "\n";
      buffer.clear();
      text += block + "\n";
    } else {
      write_inline(cx, c, buffer, depth + 1);
    }
  });
  text += escape_line_starts(trim(buffer));
  return std::string(trim(text));
}

}  // namespace

// Short rows are padded to the full width: one cell "a" in two columns gives "| a |  |".
std::string table_row(size_t columns, std::span<const std::string> cells) {
  std::string row = "|";
  for (size_t i = 0; i < columns; ++i) {
    row += ' ';
    if (i < cells.size()) row += cells[i];
    row += " |";
  }
  return row;
}

// Gives no blank line at the very start and never stacks a second one, so writers can call it both
// before and after a block. "a" and "a\n" both become "a\n\n".
void ensure_blank_line(std::string& output) {
  if (output.empty()) return;
  // Blanks after the last newline would hide an existing blank line from the check below.
  strip_trailing_blanks(output);
  if (output.empty() || output.ends_with("\n\n")) return;
  output += output.back() == '\n' ? "\n" : "\n\n";
}

// Pending text is cleared even when it was only white space, so the caller can go on using the
// same buffer.
void flush_paragraph(std::string& pending, std::string& output) {
  std::string_view text = trim(pending);
  if (!text.empty()) {
    ensure_blank_line(output);
    output += escape_line_starts(text);
    ensure_blank_line(output);
  }
  pending.clear();
}

// Covers characters that mean something anywhere in a line. Markers that count only at a line
// start are left to escape_line_starts, and pipes to write_table.
std::string escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("*<>[\\]_`").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// Collapses the text but keeps one space at an edge that had white space, so "foo " and "bar" join
// as "foo bar", while "foo" and "bar" join as "foobar".
void append_run(std::string& buffer, std::string_view text) {
  if (text.empty()) return;
  std::string words = collapse(text);
  if (space_at(text, 0) && !buffer.empty() && !ends_with_gap(buffer)) buffer += ' ';
  buffer += words;
  size_t last;
  // For text that is all white space, the line above has already added the one space needed, hence
  // the check on words.
  if (!words.empty() && is_space_before(text, text.size(), last)) buffer += ' ';
}

// Text nodes are never skipped. Callers that walk children test this before writing, and
// write_inline tests it again for the elements it reaches by its own recursion.
bool is_skipped(const MarkdownContext& cx, NodeId node) {
  const dom::ElementData* e = cx.document.element(node);
  if (!e) return false;
  if (std::find(kSkippedNames.begin(), kSkippedNames.end(), e->name) != kSkippedNames.end()) return true;
  // Strict mode is on when the whole body is converted; these elements are then left out.
  if (cx.strict && (e->name == "nav" || e->name == "aside" || e->name == "header" || e->name == "footer")) return true;
  if (!cx.styled(node)) return true;
  if (dom::has_attribute(e->attrs, "hidden")) return true;
  // A missing attribute compares unequal to "true", so it needs no check of its own.
  return e->get_attribute("aria-hidden") == "true";
}

void write_children(const MarkdownContext& cx, NodeId node, std::string& output, unsigned depth) {
  if (depth > kBlockDepthLimit) return;
  const dom::Document& doc = cx.document;
  std::string buffer;
  for_each_child(doc, node, [&](NodeId c) {
    const dom::NodeData& data = doc.node(c).data;
    if (!(data.is_text() || data.is_element()) || is_skipped(cx, c)) return;
    if (data.is_element() && is_block_name(data.element()->name)) {
      // The inline text collected so far must go out first, or it would land after the block.
      flush_paragraph(buffer, output);
      write_block(cx, c, output, depth + 1);
    } else {
      // A block element inside an inline one also goes this way and is flattened into the text.
      write_inline(cx, c, buffer, depth + 1);
    }
  });
  // Writes the inline text that follows the last block.
  flush_paragraph(buffer, output);
}

// The final collapse turns every line break into a space, so the result is a single line, as
// headings, table cells and emphasis need. Its edges carry no white space either.
std::string inline_text(const MarkdownContext& cx, NodeId element, unsigned depth) {
  const dom::Document& doc = cx.document;
  std::string buffer;
  for_each_child(doc, element, [&](NodeId c) {
    if (is_skipped(cx, c)) return;
    if (is_block_element(doc, c)) buffer += ' ';
    write_inline(cx, c, buffer, depth + 1);
  });
  return collapse(buffer);
}

// Markdown emphasis needs its markers directly against the text, which inline_text ensures by
// trimming. Empty text writes nothing, because bare markers would show up as literal characters or
// as a rule.
void write_wrapped(const MarkdownContext& cx, NodeId element, std::string& buffer, unsigned depth,
                   std::string_view marker) {
  std::string text = inline_text(cx, element, depth);
  if (!text.empty()) append_run(buffer, std::string(marker) + text + std::string(marker));
}

void write_inline(const MarkdownContext& cx, NodeId node, std::string& buffer, unsigned depth) {
  if (depth > kInlineDepthLimit) return;
  const dom::Document& doc = cx.document;
  const dom::NodeData& data = doc.node(node).data;
  if (const dom::TextData* t = data.text()) return append_run(buffer, escape(t->text));
  const dom::ElementData* e = data.element();
  if (!e || is_skipped(cx, node)) return;
  const std::string& name = e->name;
  if (name == "a") {
    std::string text = inline_text(cx, node, depth);
    auto href = e->get_attribute("href");
    auto url = href ? link_url(cx.page_url, *href) : std::nullopt;
    // Without a usable URL the link is reduced to its text, and without text nothing is added.
    append_run(buffer, url && !text.empty() ? "[" + text + "](" + *url + ")" : text);
  } else if (name == "img") {
    auto src = e->get_attribute("src");
    auto url = src ? link_url(cx.page_url, *src) : std::nullopt;
    if (!url) return;
    std::string alt(e->get_attribute("alt").value_or(""));
    // Square brackets in the description could end it early.
    std::erase_if(alt, [](char c) { return c == '[' || c == ']'; });
    buffer += "![" + alt + "](" + *url + ")";
  } else if (name == "br") {
    // Appended directly, because append_run would collapse the newline into a space.
    buffer += "  \n";
  } else if (name == "b" || name == "strong") {
    write_wrapped(cx, node, buffer, depth, "**");
  } else if (name == "i" || name == "em" || name == "cite") {
    write_wrapped(cx, node, buffer, depth, "*");
  } else if (name == "s" || name == "del" || name == "strike") {
    write_wrapped(cx, node, buffer, depth, "~~");
  } else if (name == "code" || name == "kbd" || name == "samp" || name == "tt") {
    // Uses the raw text instead of inline_text, since backslash escapes would show literally
    // inside a code span.
    std::string code = collapse(doc.text_content(node));
    if (code.empty()) return;
    // The fence is longer than any backtick run inside, so the span cannot end early.
    std::string fence(longest_backtick_run(code) + 1, '`');
    // A backtick at either edge would merge with the fence. Markdown strips one space from each
    // side again when it renders the span.
    std::string pad = code.front() == '`' || code.back() == '`' ? " " : "";
    append_run(buffer, fence + pad + code + pad + fence);
  } else {
    const bool block = is_block_name(name);
    // List items in inline text, for example in a table cell, are joined with commas: items "a"
    // and "b" become "a, b". The blank that the previous item left is removed first.
    if (name == "li" && follows_list_item(doc, node)) {
      strip_trailing_blanks(buffer);
      buffer += ", ";
    } else if (block && !ends_with_gap(buffer)) {
      buffer += ' ';
    }
    for_each_child(doc, node, [&](NodeId c) { write_inline(cx, c, buffer, depth + 1); });
    if (block && (buffer.empty() || !ends_with_gap(buffer))) buffer += ' ';
  }
}

// Looks at the nearest element sibling before the node; text in between is ignored.
bool follows_list_item(const dom::Document& document, NodeId node) {
  auto parent = document.node(node).parent;
  if (!parent) return false;
  const dom::ElementData* last = nullptr;
  for (auto c = document.node(*parent).first_child; c && *c != node; c = document.node(*c).next_sibling) {
    if (const dom::ElementData* e = document.element(*c)) last = e;
  }
  return last && last->name == "li";
}

// Resolves the value against the page URL, so relative links become absolute.
std::optional<std::string> link_url(const net::Url& page_url, std::string_view value) {
  std::string_view v = trim(value);
  if (v.empty()) return std::nullopt;
  auto joined = page_url.join(v);
  // Judged by the parsed scheme, so "JavaScript:" or "java\tscript:" cannot
  // slip through as a link.
  if (!joined || joined->scheme == "javascript" || joined->scheme == "data") return std::nullopt;
  std::string out;
  // In the written link a ")" would end the target early and a space would break it, so both are
  // percent-encoded: "A_(b)" becomes "A_(b%29".
  for (char c : joined->serialize()) {
    if (c == ' ') out += "%20";
    else if (c == ')') out += "%29";
    else out += c;
  }
  return out;
}

// Class "hljs language-C++" yields "c++".
std::optional<std::string> code_language(const dom::ElementData& element) {
  auto cls = element.get_attribute("class");
  if (!cls) return std::nullopt;
  std::string_view rest = *cls;
  while (!rest.empty()) {
    size_t b = rest.find_first_not_of(" \t\n\f\r");
    if (b == std::string_view::npos) break;
    rest.remove_prefix(b);
    size_t e = rest.find_first_of(" \t\n\f\r");
    std::string_view token = rest.substr(0, e);
    // With no white space left, the token is the whole rest, and removing it ends the loop.
    rest.remove_prefix(token.size());
    std::string_view candidate;
    for (std::string_view prefix : {"language-", "lang-", "highlight-source-"}) {
      if (token.starts_with(prefix)) {
        candidate = token.substr(prefix.size());
        break;
      }
    }
    auto ok = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
             c == '#' || c == '_';
    };
    // An unsuitable token does not stop the search; the next class is tried. The allowed
    // characters exclude backticks and white space, so the name stays a single word after the
    // fence.
    if (candidate.empty() || !std::all_of(candidate.begin(), candidate.end(), ok)) continue;
    std::string language(candidate);
    for (char& c : language) {
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return language;
  }
  return std::nullopt;
}

// "a\n\nb" becomes "> a", ">" and "> b". The bare ">" keeps an empty line inside the quote, which
// would otherwise fall apart into two.
std::vector<std::string> quote_lines(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view line : split_lines(text)) out.push_back(line.empty() ? ">" : "> " + std::string(line));
  return out;
}

// Runs of empty lines shrink to one, so "a\n\n\n\nb" becomes "a\n\nb". The last trim removes empty
// lines at both ends.
std::string tidy(std::string_view text) {
  std::string out;
  bool previous_empty = false;
  for (std::string_view line : split_lines(text)) {
    line = trim_end(line);
    if (!line.empty()) {
      out.append(line);
      out += '\n';
      previous_empty = false;
    } else if (!previous_empty) {
      out += '\n';
      previous_empty = true;
    }
  }
  return std::string(trim(out));
}

std::vector<NodeId> table_rows(const dom::Document& document, NodeId table) {
  std::vector<NodeId> rows;
  for (auto n = document.next_in_tree_order(table, table); n; n = document.next_in_tree_order(*n, table)) {
    if (!document.node(*n).data.is_element_named("tr")) continue;
    // Climbs to the nearest table above the row. Rows of a table nested in a cell stop at that
    // inner table and are left out here; their text arrives through the cell's inline text.
    auto up = document.node(*n).parent;
    while (up && *up != table && !document.node(*up).data.is_element_named("table")) up = document.node(*up).parent;
    if (up && *up == table) rows.push_back(*n);
  }
  return rows;
}

void write_list(const MarkdownContext& cx, NodeId list, std::string& output, unsigned depth, unsigned level) {
  // Lists nest through this function rather than write_children, so it keeps
  // the same depth limit.
  if (depth > kBlockDepthLimit) return;
  const dom::Document& doc = cx.document;
  const dom::ElementData& element = *doc.element(list);
  const bool ordered = element.name == "ol";
  int64_t number = 1;
  // A missing or unreadable start value counts as 1.
  if (auto start = element.get_attribute("start")) number = parse_signed(trim(*start)).value_or(1);
  std::string indent;
  for (unsigned i = 0; i < level; ++i) indent += "   ";
  // Only the outermost list is set off by blank lines; nested ones stay attached to their item.
  if (level == 0) ensure_blank_line(output);
  for_each_child(doc, list, [&](NodeId item) {
    if (!doc.node(item).data.is_element_named("li") || is_skipped(cx, item)) return;
    std::string marker = "- ";
    if (ordered) {
      marker = std::to_string(number) + ". ";
      // Stays at the largest value, because signed overflow is undefined.
      if (number < std::numeric_limits<int64_t>::max()) ++number;
    }
    std::vector<NodeId> nested;
    std::string text = list_item_text(cx, item, depth, nested);
    // Further lines of an item align with its text, so after "10. " they are indented by four
    // spaces on top of the list's own indent.
    std::string continuation(marker.size(), ' ');
    output += indent + marker;
    bool first = true;
    for (std::string_view line : split_lines(text)) {
      if (!first) {
        output += '\n';
        // Empty lines get no indentation, which would only be trailing blanks.
        if (!line.empty()) output += indent + continuation + std::string(line);
      } else {
        output += line;
      }
      first = false;
    }
    output += '\n';
    // Runs after the item's text and its newline, so each nested list starts on a line of its own.
    for (NodeId n : nested) write_list(cx, n, output, depth + 1, level + 1);
  });
  if (level == 0) ensure_blank_line(output);
}

// The node must be an element, as its name is read without a check. Callers have already matched
// that name against kBlockNames.
void write_block(const MarkdownContext& cx, NodeId element, std::string& output, unsigned depth) {
  const std::string& name = cx.document.element(element)->name;
  // "hr" also has two letters and starts with "h", but fails the digit test and reaches its own
  // branch.
  if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
    std::string text = inline_text(cx, element, depth);
    if (text.empty()) return;
    ensure_blank_line(output);
    output += std::string(size_t(name[1] - '0'), '#') + " " + text;
    ensure_blank_line(output);
  } else if (name == "hr") {
    ensure_blank_line(output);
    output += "---";
    ensure_blank_line(output);
  } else if (name == "ul" || name == "ol") {
    write_list(cx, element, output, depth, 0);
  } else if (name == "dl") {
    write_definitions(cx, element, output, depth);
  } else if (name == "pre") {
    write_code_block(cx, element, output);
  } else if (name == "table") {
    write_table(cx, element, output, depth);
  } else if (name == "blockquote") {
    std::string inner;
    // Passes depth unchanged, because write_children adds one for each child and the level would
    // otherwise count twice. A quote within a quote comes back already prefixed, giving "> > a".
    write_children(cx, element, inner, depth);
    std::string quoted = tidy(inner);
    if (quoted.empty()) return;
    ensure_blank_line(output);
    std::vector<std::string> lines = quote_lines(quoted);
    for (size_t i = 0; i < lines.size(); ++i) output += (i ? "\n" : "") + lines[i];
    ensure_blank_line(output);
  } else {
    write_children(cx, element, output, depth);
  }
}

// The given article wins as root, then the first rendered "main", then the body. An empty title
// falls back to the host name.
PageMarkdown page_markdown(const dom::Document& document, const net::Url& page_url,
                           std::function<bool(NodeId)> styled, std::optional<NodeId> article,
                           std::string_view today) {
  MarkdownContext cx{document, page_url, std::move(styled), false};
  std::optional<NodeId> root = article;
  if (!root) root = first_styled(cx, "main", false);
  if (!root) {
    root = document.body();
    // Set only for the body fallback, so an article or "main" keeps its own headers, footers and
    // asides.
    cx.strict = root.has_value();
  }
  std::string title = document.title().value_or("");
  if (title.empty()) title = page_url.host;

  std::string body;
  if (root) write_children(cx, *root, body, 0);
  body = tidy(body);

  // Backslashes and double quotes must be escaped inside a double-quoted YAML string.
  std::string quoted_title;
  for (char c : title) {
    if (c == '\\') quoted_title += "\\\\";
    else if (c == '"') quoted_title += "\\\"";
    else quoted_title += c;
  }
  std::string out = "---\ntitle: \"" + quoted_title + "\"\nsource: " + page_url.serialize() + "\nsaved: " +
                    std::string(today) + "\n---\n\n";
  // Adds a top heading only when the body does not open with one. "## x" does not match, so it
  // gets one too, taken from the first rendered "h1" with text or else from the title.
  if (!body.starts_with("# ")) {
    auto h1 = first_styled(cx, "h1", true);
    out += "# " + escape(h1 ? collapse(document.text_content(*h1)) : title) + "\n\n";
  }
  out += body + "\n";
  // title is moved only here, after its last use in the output above.
  return PageMarkdown{page_url, std::move(title), std::move(out)};
}

std::string today_utc() {
  // system_clock counts from the Unix epoch in UTC, so flooring to days gives the UTC date
  // whatever the local time zone.
  auto days = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  std::chrono::year_month_day ymd(days);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
  return text;
}

}  // namespace markdown
