/*
 * Splits a WebAssembly test script into its top-level forms and runs wast2json on it repeatedly,
 * blanking out what the converter rejects until the rest converts. The forms are found once; after
 * that the text is overwritten with spaces but nothing moves, so their byte offsets and line
 * numbers stay valid in later rounds. An error that names a line costs one module field, or one
 * form with its dependents. A failure that names no line leads to a single pass that tries each
 * module alone.
 */
#include "wasm/wast.h"

#include <cstdio>
#include <fstream>
#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

namespace wasmtest {

std::vector<Form> split_forms(const std::string& s) {
  std::vector<Form> forms;
  int line = 1, depth = 0;
  Form cur;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\n') { ++line; continue; }
    if (c == ';' && i + 1 < s.size() && s[i + 1] == ';') {
      while (i < s.size() && s[i] != '\n') ++i;
      // Steps back so that the loop's own increment lands on the newline, which is then counted.
      --i;
      continue;
    }
    if (c == '(' && i + 1 < s.size() && s[i + 1] == ';') {
      // Block comments nest in this format, so the first ;) need not be the closing one.
      int nest = 1;
      i += 2;
      while (i < s.size() && nest > 0) {
        if (s[i] == '\n') ++line;
        if (s[i] == '(' && i + 1 < s.size() && s[i + 1] == ';') { ++nest; ++i; }
        else if (s[i] == ';' && i + 1 < s.size() && s[i + 1] == ')') { --nest; ++i; }
        ++i;
      }
      --i;
      continue;
    }
    if (c == '"') {
      for (++i; i < s.size() && s[i] != '"'; ++i) {
        if (s[i] == '\\') ++i;
        else if (s[i] == '\n') ++line;
      }
      continue;
    }
    if (c == '(') {
      if (depth == 0) {
        cur = Form{i, i, line, {}};
        size_t j = i + 1;
        while (j < s.size() && (std::isalnum(uint8_t(s[j])) || s[j] == '_')) cur.head += s[j++];
      }
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) {
        cur.end = i + 1;
        forms.push_back(cur);
      }
    }
  }
  return forms;
}

namespace {

// An empty result means exit status 0, whatever the command printed, so a silent failure has to
// return some text.
std::string run_capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "cannot run: " + cmd;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  if (rc == 0) return {};
  return out.empty() ? "failed" : out;
}

void blank(std::string& text, size_t begin, size_t end) {
  for (size_t i = begin; i < end; ++i)
    if (text[i] != '\n') text[i] = ' ';
}

}  // namespace

bool convert(const std::filesystem::path& wast, const std::filesystem::path& out_dir,
             std::filesystem::path& json, std::vector<int>& dropped, std::set<int>& altered, std::string& error) {
  std::ifstream in(wast, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  std::filesystem::create_directories(out_dir);
  std::string stem = wast.stem().string();
  std::filesystem::path filtered = out_dir / (stem + ".wast");
  json = out_dir / (stem + ".json");
  std::vector<Form> forms = split_forms(text);
  std::vector<bool> removed(forms.size(), false);
  static const std::regex kError(":([0-9]+):[0-9]+: error");
  int crash_round = 0;
  for (int round = 0; round < 2000; ++round) {
    // This also holds for a script without forms, which yields an empty command list without
    // running the converter.
    if (std::all_of(removed.begin(), removed.end(), [](bool r) { return r; })) {
      std::ofstream o(json);
      o << "{\"commands\": []}";
      return true;
    }
    {
      std::ofstream o(filtered, std::ios::binary);
      o << text;
    }
    std::string err = run_capture("wast2json --enable-extended-const '" + filtered.string() + "' -o '" + json.string() + "' 2>&1");
    if (err.empty()) return true;
    std::smatch m;
    if (!std::regex_search(err, m, kError)) {
      // The converter stopped without naming a line: drop each module, with
      // the commands up to the next one, that stops it when converted alone.
      if (crash_round++) {
        error = err;
        return false;
      }
      for (size_t c = 0; c < forms.size();) {
        size_t e = c + 1;
        while (e < forms.size() && forms[e].head != "module") ++e;
        // Same length and same newlines as the full text, so the forms can be copied to their own
        // offsets.
        std::string alone(text.size(), ' ');
        for (size_t i = 0; i < text.size(); ++i)
          if (text[i] == '\n') alone[i] = '\n';
        for (size_t i = c; i < e; ++i)
          if (!removed[i]) std::copy(text.begin() + forms[i].begin, text.begin() + forms[i].end, alone.begin() + forms[i].begin);
        {
          std::ofstream o(filtered, std::ios::binary);
          o << alone;
        }
        std::string one = run_capture("wast2json --enable-extended-const '" + filtered.string() + "' -o '" + json.string() + "' 2>&1");
        // A group that fails with a line number is kept here, because the later rounds can handle
        // it more finely.
        if (!one.empty() && !std::regex_search(one, m, kError)) {
          for (size_t i = c; i < e; ++i) {
            if (removed[i]) continue;
            removed[i] = true;
            dropped.push_back(forms[i].line);
            blank(text, forms[i].begin, forms[i].end);
          }
        }
        c = e;
      }
      continue;
    }
    int bad = std::stoi(m[1]);
    size_t k = 0;
    while (k < forms.size() && !(forms[k].line <= bad && (k + 1 == forms.size() || forms[k + 1].line > bad))) ++k;
    // An error inside a form already blanked would repeat in each round, so it ends the
    // conversion.
    if (k == forms.size() || removed[k]) {
      error = err;
      return false;
    }
    auto drop = [&](size_t i) {
      removed[i] = true;
      dropped.push_back(forms[i].line);
      blank(text, forms[i].begin, forms[i].end);
    };
    if (forms[k].head == "module" && forms[k].line != bad) {
      // Drop only the field of the module that holds the fault, when there is one.
      const Form& f = forms[k];
      size_t open = f.begin + 1;
      std::vector<Form> fields = split_forms(text.substr(open, f.end - 1 - open));
      int base_line = f.line;
      bool done = false;
      for (size_t j = 0; j < fields.size() && !done; ++j) {
        int first = base_line + fields[j].line - 1;
        int last = first + int(std::count(text.begin() + open + fields[j].begin, text.begin() + open + fields[j].end, '\n'));
        if (bad >= first && bad <= last) {
          blank(text, open + fields[j].begin, open + fields[j].end);
          dropped.push_back(first);
          altered.insert(f.line);
          done = true;
        }
      }
      if (done) continue;
    }
    drop(k);
    if (forms[k].head == "module") {
      // These commands act on an instance made earlier, which is gone with its module. Forms such
      // as assert_invalid bring their own module and stay.
      static const std::set<std::string> kDependent = {"assert_return", "assert_trap", "assert_exhaustion",
                                                       "invoke", "get", "register"};
      for (size_t j = k + 1; j < forms.size() && forms[j].head != "module"; ++j)
        if (!removed[j] && kDependent.count(forms[j].head)) drop(j);
    }
  }
  error = "too many unreadable forms";
  return false;
}

}  // namespace wasmtest
