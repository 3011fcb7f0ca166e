#include "wpt_js/wpt_runner.h"

#include <sstream>
#include <thread>

#include "base/file.h"
#include "html/html.h"
#include "js/engine.h"
#include "js/styled_host.h"
#include "support/testdata.h"

namespace wpt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read(const fs::path& p) { return base::read_file(p.string()).value_or(""); }

// A script a test names: the harness and its report hook by their wpt paths,
// anything else from the data folder ("/x" from its root, "x" beside the test).
std::string script_text(const fs::path& root, const fs::path& file, std::string_view src) {
  if (src == "/resources/testharness.js") return read(root / "resources" / "testharness.js");
  if (src == "/resources/testharnessreport.js") {
    return read(testsupport::source_path("tests/wpt_js/report.js"));
  }
  std::string path(src.substr(0, src.find_first_of("?#")));
  if (path.starts_with("/")) return read(root / path.substr(1));
  return read(file.parent_path() / path);
}

// "// META: script=..." lines of an .any.js file, in order.
std::vector<std::string> meta_scripts(const std::string& source) {
  std::vector<std::string> out;
  std::istringstream in(source);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("// META:")) {
      if (!line.empty() && !line.starts_with("//")) break;
      continue;
    }
    auto at = line.find("script=");
    if (at != std::string::npos) out.push_back(line.substr(at + 7));
  }
  return out;
}

js::ScriptSource classic(std::string text, std::optional<dom::NodeId> element = std::nullopt) {
  return js::ScriptSource{std::move(text), std::nullopt, element, false, false};
}

FileOutcome collect(js::ScriptEngine& engine) {
  FileOutcome out;
  for (js::LogLine& line : engine.realm().take_log()) {
    std::vector<std::string> f;
    std::istringstream in(line.text);
    std::string piece;
    while (std::getline(in, piece, '\t')) f.push_back(piece);
    if (f.size() >= 3 && f[0] == "wpt-result") {
      out.subtests.push_back({f[2], std::stoi(f[1]), f.size() > 3 ? f[3] : ""});
    } else if (line.level == 3 && out.first_error.empty()) {
      out.first_error = line.text.substr(0, 300);
    } else if (f.size() >= 2 && f[0] == "wpt-done") {
      out.completed = true;
      out.harness = std::stoi(f[1]);
      out.harness_message = f.size() > 2 ? f[2] : "";
    }
  }
  return out;
}

}  // namespace

FileOutcome run_file(const fs::path& root, const fs::path& file, std::chrono::milliseconds budget) {
  std::string rel = fs::relative(file, root).generic_string();
  bool any = rel.ends_with(".any.js");
  std::string page_path = any ? rel.substr(0, rel.size() - 3) + ".html" : rel;
  std::string source = read(file);

  js::ReadyScripts scripts;
  std::string markup = "<!doctype html><html><head><title>" + rel + "</title></head><body></body></html>";
  if (!any) markup = source;
  auto document = base::make_rc<base::Cell<dom::Document>>(html::parse_document(markup));
  if (any) {
    scripts.parser.push_back(classic(script_text(root, file, "/resources/testharness.js")));
    scripts.parser.push_back(classic(script_text(root, file, "/resources/testharnessreport.js")));
    for (const std::string& src : meta_scripts(source)) scripts.parser.push_back(classic(script_text(root, file, src)));
    scripts.parser.push_back(classic(source));
  } else {
    auto doc = document->borrow();
    for (auto n = doc->node(0).first_child; n; n = doc->next_in_tree_order(*n, 0)) {
      const dom::ElementData* e = doc->element(*n);
      if (!e || e->name != "script") continue;
      auto type = e->get_attribute("type");
      if (type && !type->empty() && *type != "text/javascript" && *type != "application/javascript") continue;
      auto src = e->get_attribute("src");
      scripts.parser.push_back(classic(src ? script_text(root, file, *src) : doc->text_content(*n), *n));
    }
  }

  // The page is styled (user-agent sheet, style elements and attributes), so
  // computed styles and rendered text answer as they would on a page.
  auto host = std::make_shared<js_test::StyledHost>(document);
  auto url = *net::Url::parse("https://web-platform.test/" + page_path);
  auto engine = js::ScriptEngine::create(document, url, host, std::nullopt, js::ScriptLimits{});
  if (!engine) {
    FileOutcome failed;
    failed.harness = 1;
    failed.harness_message = "realm: " + engine.error();
    return failed;
  }
  FileOutcome outcome;
  auto merge = [&outcome](FileOutcome part) {
    for (Subtest& s : part.subtests) outcome.subtests.push_back(std::move(s));
    if (outcome.first_error.empty()) outcome.first_error = part.first_error;
    if (part.completed) {
      outcome.completed = true;
      outcome.harness = part.harness;
      outcome.harness_message = part.harness_message;
    }
  };
  (*engine)->set_ready_state(scripts, url.serialize());
  (*engine)->flush_images();
  merge(collect(**engine));
  auto start = js::Clock::now();
  while (!outcome.completed && js::Clock::now() - start < budget) {
    auto due = (*engine)->pump((*engine)->wants_frame());
    merge(collect(**engine));
    if (!outcome.completed) std::this_thread::sleep_for(due ? std::min<std::chrono::nanoseconds>(*due, 4ms) : 4ms);
  }
  return outcome;
}

}  // namespace wpt
