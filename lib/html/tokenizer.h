// The HTML tokenizer: reads normalised HTML text a whole tag, comment or text
// run at a time and hands each token at once to its sink (the tree builder).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dom/dom.h"
#include "html/tag_id.h"

namespace html {

enum class ContentState : uint8_t { Data, Rcdata, Rawtext, ScriptData, Plaintext };

struct TagToken {
  // Lower-cased; the input itself or a buffer of the tokenizer's, valid
  // while the token is handed on.
  std::string_view name;
  std::vector<dom::Attribute> attrs;  // source order, names unique
  bool self_closing = false;
  TagId tag = 0;
};

struct DoctypeToken {
  std::optional<std::string> name;
  std::optional<std::string> public_id;
  std::optional<std::string> system_id;
  bool force_quirks = false;
};

// What the tokenizer hands its tokens to.
class TokenSink {
 public:
  virtual ~TokenSink() = default;
  virtual void process_text(std::string_view text) = 0;
  // The sink may take the token's attribute list (it is made at its size for
  // each tag); the other buffers are reused.
  virtual void dispatch_start_tag(TagToken& token) = 0;
  virtual void dispatch_end_tag(std::string_view name, TagId tag) = 0;
  virtual void process_comment(std::string_view data) = 0;
  virtual void process_doctype(const DoctypeToken& doctype) = 0;
  virtual void process_eof() = 0;
  // Whether the current node is foreign content (CDATA sections are text then).
  virtual bool in_foreign() const = 0;
};

class Tokenizer {
 public:
  Tokenizer(std::string_view input, TokenSink& sink);

  // Scans the whole input, handing every token to the sink, then end of file.
  void run();
  // Where reading goes on in the input: while a start tag is handed on,
  // right after its ">".
  size_t offset() const { return pos_; }

  // Written by the tree builder.
  ContentState state = ContentState::Data;
  std::string end_tag_name;  // the name whose end tag ends a raw text run; empty: none does
  bool skip_newline = false;  // drop one LF at the start of the next text run

 private:
  enum class Pending : uint8_t { None, StartTag, EndTag, Comment, Doctype, Eof };

  void step();
  void scan_data();
  void scan_raw_text(bool decode);
  void scan_script_data();
  bool tag_open(size_t letter, bool end_tag);
  // The extents in the input of an attribute a tag keeps.
  struct AttrSpan {
    size_t name_start = 0;
    size_t name_end = 0;
    size_t value_start = 0;
    size_t value_end = 0;
    bool upper = false;  // the name holds an ASCII capital
    bool refs = false;   // the value holds a '&'
  };
  struct AttributeFrom;
  bool read_attributes(bool end_tag);
  bool scan_attributes(bool end_tag);
  bool has_span_named(const AttrSpan& span);
  std::string span_key(const AttrSpan& span) const;
  void make_attributes();
  void comment_at(size_t start);
  void bogus_comment(size_t start);
  void doctype_at(size_t start);
  bool end_tag_follows(size_t at, std::string_view name) const;
  void emit(Pending token);
  void deliver(Pending token);
  void deliver_text();
  // The text run waiting for delivery: while it is a stretch of the input as
  // it stands it is kept as that stretch and handed on without a copy; a
  // decoded reference (or a stretch that does not follow on) moves it into
  // text_.
  bool has_text() const { return run_start_ != run_end_ || !text_.empty(); }
  void add_input(size_t from, size_t to);
  std::string& text_buffer();

  std::string_view input_;
  size_t pos_ = 0;
  TokenSink& sink_;
  std::string text_;
  size_t run_start_ = 0;
  size_t run_end_ = 0;
  TagToken tag_;
  std::vector<AttrSpan> spans_;  // the tag's attributes while it is scanned
  // The lower-cased names of spans_ once the tag has many attributes, so
  // that a tag with thousands of them does not compare each new name with
  // every one before it.
  std::unordered_set<std::string> span_names_;
  std::string name_buffer_;  // a tag name that had capitals, lower-cased
  std::string comment_;
  DoctypeToken doctype_;
  Pending pending_ = Pending::None;
};

// The input as the tokenizer expects it: CR LF and lone CR become LF, NUL
// becomes U+FFFD.
std::string normalise_newlines_and_nul(std::string_view text);

// Character references.

struct NamedRef {
  std::string_view name;         // without "&"; legacy names have no ";"
  std::string_view replacement;  // UTF-8
};
// Sorted by name as unsigned bytes.
extern const std::span<const NamedRef> NAMED_REFS;

// The replacement of the reference named exactly `name`, or none.
std::optional<std::string_view> lookup_named_ref(std::string_view name);

// Decodes the reference whose "&" is at `amp`, reading nothing at or past
// `limit`; appends the decoded text (or a lone "&") to `out` and returns the
// position where reading continues.
size_t decode_char_ref(std::string_view input, size_t amp, size_t limit, bool attribute, std::string& out);

// Appends input[start, end) to `out`, decoding every reference in it.
void decode_refs_in(std::string_view input, size_t start, size_t end, bool attribute, std::string& out);

}  // namespace html
