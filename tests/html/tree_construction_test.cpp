// The html5lib tree-construction suite: every .dat file, documents and
// fragments, compared in the suite's indented tree form.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/file.h"
#include "html/html.h"
#include "support/testdata.h"
#include "tree_dump.h"

namespace {

// One case of a .dat file. Without a fragment_context the data is parsed as a whole document.
struct TreeCase {
  std::string id;
  std::string data;
  std::optional<std::string> fragment_context;
  bool script_on = false;
  std::string expected;
};

// A final newline adds no empty line at the end, while blank lines in between are kept as empty
// strings.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Joins lines from up to but not including to, with no newline after the last; an empty range
// gives an empty string.
std::string join(const std::vector<std::string>& lines, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    if (i > from) out += '\n';
    out += lines[i];
  }
  return out;
}

// The tree keeps only a DOCTYPE's name, and element names of foreign content
// in lower case; the expected lines are brought to that form.
std::string normalise_expected(const std::vector<std::string>& lines, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    std::string line = lines[i];
    auto doctype = line.find("<!DOCTYPE ");
    if (line.starts_with("| ") && doctype != std::string::npos && line.ends_with(">")) {
      // The search starts after the ten characters of "<!DOCTYPE ", so it finds the space behind
      // the name: <!DOCTYPE html "a" "b"> is cut to <!DOCTYPE html>. Without identifiers there is
      // no such space and the line stays whole.
      auto space = line.find(' ', doctype + 10);
      if (space != std::string::npos) line = line.substr(0, space) + ">";
    }
    for (std::string_view prefix : {"<svg ", "<math "}) {
      auto at = line.find(prefix);
      // The prefix must be the first thing after the indentation, which keeps quoted text that
      // merely contains "<svg " from being lower-cased. <svg foreignObject> becomes <svg
      // foreignobject>.
      if (line.starts_with("| ") && at != std::string::npos && line.ends_with(">") &&
          line.find_first_not_of(' ', 2) == at)
        for (size_t k = at + prefix.size(); k < line.size(); ++k) line[k] = static_cast<char>(std::tolower(line[k]));
    }
    // Every line ends in a newline, the last one too, as in the output of dump_tree().
    out += line + '\n';
  }
  return out;
}

std::vector<TreeCase> read_cases(const std::filesystem::path& dir, const std::filesystem::path& file) {
  std::string text = base::read_file(file.string()).value_or("");
  std::vector<std::string> lines = split_lines(text);
  std::vector<TreeCase> cases;
  std::string name = std::filesystem::relative(file, dir).generic_string();
  // The loop has no increment of its own: each pass either skips a line or reads one case and
  // leaves i on the next "#data" or at the end.
  for (size_t i = 0; i < lines.size();) {
    if (lines[i] != "#data") {
      ++i;
      continue;
    }
    TreeCase c;
    // Numbered from 1 in file order, and counted before the case is added.
    c.id = name + ":" + std::to_string(cases.size() + 1);
    size_t start = ++i;
    while (i < lines.size() && !lines[i].starts_with("#errors")) ++i;
    // The newline before "#errors" belongs to the file format, so it is not part of the input;
    // join() leaves it out.
    c.data = join(lines, start, i);
    while (i < lines.size() && lines[i] != "#document") {
      // The context element stands on the line after the marker.
      if (lines[i] == "#document-fragment" && i + 1 < lines.size()) c.fragment_context = lines[i + 1];
      if (lines[i] == "#script-on") c.script_on = true;
      ++i;
    }
    size_t doc_start = ++i;
    while (i < lines.size() && lines[i] != "#data") ++i;
    // Blank lines that separate cases are trimmed from the end only, since a blank line further up
    // can belong to a text node.
    size_t doc_end = i;
    while (doc_end > doc_start && lines[doc_end - 1].empty()) --doc_end;
    c.expected = normalise_expected(lines, doc_start, doc_end);
    cases.push_back(std::move(c));
  }
  return cases;
}

std::string parse_case(const TreeCase& c) {
  if (c.fragment_context) {
    std::string context = *c.fragment_context;
    html::Namespace ns = html::Namespace::Html;
    // A context such as "svg path" carries its namespace before the space. The part after it is
    // the element name, and any prefix other than "svg " is taken as MathML.
    if (auto space = context.find(' '); space != std::string::npos) {
      ns = context.starts_with("svg ") ? html::Namespace::Svg : html::Namespace::MathMl;
      context = context.substr(space + 1);
    }
    return htmltest::dump_tree(html::parse_fragment(context, c.data, ns, c.script_on));
  }
  return htmltest::dump_tree(html::parse_document(c.data, c.script_on));
}

TEST(Html5libTreeConstruction, EveryCase) {
  LARKSPAN_SUITE_DIR(dir, "html5lib/tree-construction");
  testsupport::Tally tally(
      "html5lib tree-construction",
      testsupport::load_expected_differences(testsupport::source_path("tests/html/tree_construction_expected.txt")));
  for (const auto& file : testsupport::suite_files(dir, ".dat")) {
    for (const TreeCase& c : read_cases(dir, file)) {
      std::string got = parse_case(c);
      // The expected tree already ends in a newline, so "got:" starts on its own line.
      tally.record(c.id, got == c.expected,
                   "input:\n" + c.data + "\nexpected:\n" + c.expected + "got:\n" + got);
    }
  }
  EXPECT_EQ(tally.failed(), 0u);
}

}  // namespace
