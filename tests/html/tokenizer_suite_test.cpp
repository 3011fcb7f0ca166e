// The html5lib tokenizer suite: every .test file, each case in each of its
// initial content states, tokens compared after merging adjacent characters.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/file.h"
#include "base/utf.h"
#include "html/tokenizer.h"
#include "support/testdata.h"

namespace {

using nlohmann::json;

// Records tokens in the suite's JSON form.
class RecordingSink final : public html::TokenSink {
 public:
  // Tells the tokenizer whether it stands in foreign content; tokenize() passes true only for the
  // CDATA state.
  explicit RecordingSink(bool foreign) : foreign_(foreign) {}
  // Each entry is itself an array whose element 0 names the kind of token, which is what
  // characters() and merge_characters() look at.
  json tokens = json::array();

  void process_text(std::string_view text) override { characters(text); }
  void dispatch_start_tag(html::TagToken& t) override {
    json attrs = json::object();
    // A JSON object keeps its keys sorted, so the order in which the tokenizer reports attributes
    // cannot make a comparison fail.
    for (const auto& a : t.attrs) attrs[a.name] = a.value;
    json token = {"StartTag", std::string(t.name), attrs};
    // The fourth element is present only when true: <br/> gives ["StartTag","br",{},true] and <br>
    // stops after the attributes.
    if (t.self_closing) token.push_back(true);
    tokens.push_back(token);
  }
  void dispatch_end_tag(std::string_view name, html::TagId) override {
    // Because tokens is an array, the braced pair is appended as a two-element array and not as a
    // key with its value.
    tokens.push_back({"EndTag", std::string(name)});
  }
  void process_comment(std::string_view data) override { tokens.push_back({"Comment", std::string(data)}); }
  void process_doctype(const html::DoctypeToken& d) override {
    // An absent name or identifier is recorded as null, which keeps it distinct from one that is
    // present but empty.
    auto opt = [](const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); };
    // The last element says that the DOCTYPE is correct, hence the negation of force_quirks.
    tokens.push_back({"DOCTYPE", opt(d.name), opt(d.public_id), opt(d.system_id), !d.force_quirks});
  }
  void process_eof() override {}
  bool in_foreign() const override { return foreign_; }

 private:
  // Text may arrive in several calls, so it is added to a Character token that is still last: "a"
  // then "b" gives one ["Character","ab"]. Any other token in between starts a new one.
  void characters(std::string_view text) {
    if (!tokens.empty() && tokens.back()[0] == "Character")
      tokens.back()[1] = tokens.back()[1].get<std::string>() + std::string(text);
    else
      tokens.push_back({"Character", std::string(text)});
  }
  bool foreign_;
};

// Undoes the suite's second level of \uXXXX escaping; a lone surrogate,
// which UTF-8 text cannot hold, becomes U+FFFD.
std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // An escape takes six characters. With fewer left, the backslash is copied as it stands and
    // the rest follows one character at a time.
    if (s.compare(i, 2, "\\u") != 0 || i + 6 > s.size()) {
      out.push_back(s[i]);
      continue;
    }
    char32_t c = static_cast<char32_t>(std::stoul(s.substr(i + 2, 4), nullptr, 16));
    // Leaves i on the last hex digit, so the loop's own increment moves past the escape; the
    // lookahead below counts from i + 1 for the same reason.
    i += 5;
    if (c >= 0xD800 && c <= 0xDBFF && s.compare(i + 1, 2, "\\u") == 0) {
      char32_t low = static_cast<char32_t>(std::stoul(s.substr(i + 3, 4), nullptr, 16));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Joins the two halves of a pair: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        // The second escape is consumed only when it completes a pair. Otherwise the loop decodes
        // it next as a character of its own.
        i += 6;
      }
    }
    base::append_utf8(out, c);
  }
  return out;
}

// Works on its own copy. Strings are decoded in place, and in attribute objects only the values
// are rewritten, so no key changes during the walk; nulls and booleans pass through.
json unescape_tokens(json tokens) {
  for (json& t : tokens)
    for (json& part : t) {
      if (part.is_string()) part = unescape(part.get<std::string>());
      if (part.is_object())
        for (auto& [k, v] : part.items()) v = unescape(v.get<std::string>());
    }
  return tokens;
}

// Gives the expected list the same shape as RecordingSink's output, which never holds two
// Character tokens in a row.
json merge_characters(const json& tokens) {
  json out = json::array();
  for (const json& t : tokens) {
    if (t[0] == "Character" && !out.empty() && out.back()[0] == "Character")
      out.back()[1] = out.back()[1].get<std::string>() + t[1].get<std::string>();
    else
      out.push_back(t);
  }
  return out;
}

json tokenize(const std::string& input, const std::string& state, const std::string& last_start_tag) {
  bool cdata = state == "CDATA section state";
  // A CDATA section is read whole from its opening, in foreign content.
  std::string text = html::normalise_newlines_and_nul(cdata ? "<![CDATA[" + input : input);
  RecordingSink sink(cdata);
  html::Tokenizer tokenizer(text, sink);
  // A state matched by none of these tests, such as "Data state" or the CDATA one, leaves the
  // tokenizer in the state it was constructed with.
  if (state == "PLAINTEXT state") tokenizer.state = html::ContentState::Plaintext;
  if (state == "RCDATA state") tokenizer.state = html::ContentState::Rcdata;
  if (state == "RAWTEXT state") tokenizer.state = html::ContentState::Rawtext;
  if (state == "Script data state") tokenizer.state = html::ContentState::ScriptData;
  // HTML ends RCDATA, RAWTEXT and script text only at an end tag named like the last start tag. No
  // start tag has been read here, so the case supplies the name, and it must be in place before
  // run().
  tokenizer.end_tag_name = last_start_tag;
  tokenizer.run();
  return sink.tokens;
}

TEST(Html5libTokenizer, EveryCase) {
  LARKSPAN_SUITE_DIR(dir, "html5lib/tokenizer");
  testsupport::Tally tally(
      "html5lib tokenizer",
      testsupport::load_expected_differences(testsupport::source_path("tests/html/tokenizer_expected.txt")));
  for (const auto& file : testsupport::suite_files(dir, ".test")) {
    // A file that cannot be read counts as an empty object. The lookup below then yields null,
    // which iterates as empty, so the file adds no cases.
    json suite = json::parse(base::read_file(file.string()).value_or("{}"));
    const json& tests = suite.contains("tests") ? suite["tests"] : suite["xmlViolationTests"];
    size_t index = 0;
    for (const json& t : tests) {
      // Cases count from 1 within a file, so the third case's id looks like "name.test:3:Data
      // state". Inserting or dropping a case shifts the ids of those after it.
      ++index;
      bool double_escaped = t.value("doubleEscaped", false);
      std::string input = t["input"].get<std::string>();
      json expected = t["output"];
      // Input and expected output are escaped together, so both must be decoded before they can be
      // compared.
      if (double_escaped) {
        input = unescape(input);
        expected = unescape_tokens(expected);
      }
      expected = merge_characters(expected);
      std::vector<std::string> states = t.value("initialStates", std::vector<std::string>{"Data state"});
      for (const std::string& state : states) {
        json got = tokenize(input, state, t.value("lastStartTag", std::string()));
        std::string id = file.filename().string() + ":" + std::to_string(index) + ":" + state;
        tally.record(id, got == expected,
                     t["description"].get<std::string>() + "\nexpected: " + expected.dump() + "\ngot:      " + got.dump());
      }
    }
  }
  EXPECT_EQ(tally.failed(), 0u);
}

}  // namespace
