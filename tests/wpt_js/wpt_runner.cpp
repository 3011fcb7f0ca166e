#include "wpt_js/wpt_runner.h"

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "base/file.h"
#include "html/html.h"
#include "js/engine.h"
#include "js/styled_host.h"
#include "js/webgl_registry.h"
#include "net/client.h"
#include "net/headers.h"
#include "net/url.h"
#include "support/testdata.h"

namespace wpt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read(const fs::path& p) { return base::read_file(p.string()).value_or(""); }

// A script a test names: the harness and its report hook by their wpt paths,
// a data: URL from itself, anything else from the data folder ("/x" from its
// root, "x" beside the test).
std::string script_text(const fs::path& root, const fs::path& file, std::string_view src) {
  // A data: URL carries its script in itself, as a browser reads it.
  if (src.starts_with("data:")) {
    auto url = net::Url::parse(src);
    if (!url) return "";
    net::Request request;
    request.url = *url;
    auto answer = net::fetch_local(request);
    if (!answer || !*answer) return "";
    return std::string((*answer)->body->begin(), (*answer)->body->end());
  }
  if (src == "/resources/testharness.js") return read(root / "resources" / "testharness.js");
  if (src == "/resources/testharnessreport.js") {
    return read(testsupport::source_path("tests/wpt_js/report.js"));
  }
  std::string path(src.substr(0, src.find_first_of("?#")));
  if (path.starts_with("/")) return read(root / path.substr(1));
  return read(file.parent_path() / path);
}

// "// META: script=..." lines of an .any.js or .window.js file, in order.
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

// A JavaScript string literal of a text (file names and error types only).
std::string js_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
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

// A host that answers the page's fetches from the data folder, as the test
// server would for its own origin: files by path, 404 for anything missing,
// and a network failure for other origins.
class FolderHost : public js_test::StyledHost {
 public:
  FolderHost(base::RcCell<dom::Document> document, fs::path root)
      : StyledHost(std::move(document)), root_(std::move(root)) {}
  void fetch(net::Request request, js::FetchDone done) override { done(answer(request)); }
  // The page's animation store, which the realm's frames tick.
  std::optional<base::RcCell<css::AnimationStore>> timing_record() override { return animations_; }
  base::Result<net::Response> fetch_sync(net::Request request, std::chrono::milliseconds) override {
    return answer(request);
  }
  // As the suite's own runners start browsers, media may play with sound
  // before any user activation (tests of that rule grant one through the
  // test driver, which this runner does not drive).
  bool autoplay_without_activation() override { return true; }
  // Media elements read their files whole from the folder.
  void open_media(const net::Url& url, uint8_t, net::CorsMode, std::shared_ptr<std::atomic<bool>>,
                  std::shared_ptr<std::atomic<bool>>,
                  js::MediaOpenDone done) override {
    net::Request request;
    request.url = url;
    auto r = answer(request);
    if (!r) return done(base::fail(r.error()));
    if (r->status != 200) return done(base::fail("HTTP " + std::to_string(r->status)));
    std::shared_ptr<const net::Bytes> body = r->body;
    done(media::BytesSource{[body](uint64_t pos, std::span<uint8_t> buf) -> std::expected<size_t, media::ReadError> {
                              size_t start = static_cast<size_t>(std::min<uint64_t>(pos, body->size()));
                              size_t n = std::min(buf.size(), body->size() - start);
                              std::copy_n(body->begin() + static_cast<std::ptrdiff_t>(start), n, buf.begin());
                              return n;
                            },
                            body->size(), false});
  }

 private:
  base::Result<net::Response> answer(const net::Request& request) {
    if (request.url.scheme == "data") return *net::fetch_local(request);
    if (request.url.scheme != "https" || request.url.host != "web-platform.test") return base::fail("not served");
    net::Response r;
    r.url = request.url;
    fs::path path = (root_ / request.url.path.substr(1)).lexically_normal();
    std::string text;
    r.status = 404;
    if (path.string().starts_with(root_.string()) && fs::is_regular_file(path)) {
      if (auto bytes = base::read_file(path.string())) {
        r.status = 200;
        text = std::move(*bytes);
      }
    } else if (auto wrapper = worker_wrapper(path); !wrapper.empty()) {
      r.status = 200;
      text = std::move(wrapper);
    }
    // Scripts, JSON and sheets carry their types, as the suite's server
    // gives them, and a file's own "NAME.headers" adds its fields; other
    // files go untyped, sniffed as before.
    if (r.status == 200) {
      r.headers = js_test::served_type(request.url);
      for (auto& field : headers_file(path)) r.headers.push_back(std::move(field));
      for (auto& field : piped_headers(request.url)) r.headers.push_back(std::move(field));
    }
    r.body = std::make_shared<const net::Bytes>(text.begin(), text.end());
    return r;
  }
  // The fields a URL's "pipe=header(Name, Value)" query asks the suite's
  // server to add (several pipes are joined by "|").
  static net::Headers piped_headers(const net::Url& url) {
    net::Headers out;
    if (!url.query) return out;
    size_t at = url.query->find("pipe=");
    if (at == std::string::npos) return out;
    std::string pipes = net::url::percent_decode(url.query->substr(at + 5, url.query->find('&', at) - at - 5), false);
    for (size_t start = 0; (start = pipes.find("header(", start)) != std::string::npos;) {
      size_t comma = pipes.find(',', start), close = pipes.find(')', start);
      if (comma == std::string::npos || close == std::string::npos || comma > close) break;
      out.emplace_back(std::string(net::trim_white_space(pipes.substr(start + 7, comma - start - 7))),
                       std::string(net::trim_white_space(pipes.substr(comma + 1, close - comma - 1))));
      start = close;
    }
    return out;
  }
  // The "Name: value" lines of the file's companion NAME.headers, which the
  // suite's server sends with it.
  static net::Headers headers_file(const fs::path& path) {
    net::Headers out;
    auto text = base::read_file(path.string() + ".headers");
    if (!text) return out;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      out.emplace_back(std::string(net::trim_white_space(line.substr(0, colon))),
                       std::string(net::trim_white_space(line.substr(colon + 1))));
    }
    return out;
  }
  // The test server's wrapper around x.any.js for a dedicated worker, asked
  // for as x.any.worker.js: the harness, the META scripts, the test, done().
  std::string worker_wrapper(const fs::path& path) const {
    std::string name = path.string();
    if (!name.ends_with(".any.worker.js")) return "";
    fs::path test = name.substr(0, name.size() - std::string_view(".worker.js").size()) + ".js";
    if (!fs::is_regular_file(test)) return "";
    std::string out =
        "self.GLOBAL = { isWindow: () => false, isWorker: () => true, isShadowRealm: () => false };\n"
        "importScripts(\"/resources/testharness.js\");\n";
    for (const std::string& src : meta_scripts(read(test))) out += "importScripts(" + js_string(src) + ");\n";
    out += "importScripts(" + js_string("/" + fs::relative(test, root_).generic_string()) + ");\ndone();\n";
    return out;
  }
  fs::path root_;
  base::RcCell<css::AnimationStore> animations_ = base::make_rc<base::Cell<css::AnimationStore>>();
};

bool inbox_empty(js::ScriptEngine& engine) {
  js::NetInbox& inbox = *engine.realm().net_inbox;
  std::lock_guard lock(inbox.mutex);
  return inbox.items.empty();
}

// Whether the node is in the document: its parents, and the hosts of the
// shadow roots on the way, lead to the document node.
bool in_document(const dom::Document& document, dom::NodeId node) {
  if (node >= document.nodes.size()) return false;
  dom::NodeId at = node;
  for (size_t steps = 0; steps <= document.nodes.size(); ++steps) {
    const dom::Node& n = document.node(at);
    if (n.parent) {
      at = *n.parent;
    } else if (const dom::ShadowRootData* root = n.data.shadow_root()) {
      at = root->host;
    } else {
      return at == 0;
    }
  }
  return false;
}

// What the browser's presentation does to drawing buffers after a frame:
// a canvas of the document drawn since the last frame is shown, and its
// drawing buffer starts the next frame cleared unless the page asked to
// preserve it. Canvases outside the document are not shown and keep theirs.
void present_webgl(js::ScriptEngine& engine) {
  js::RealmState& realm = engine.realm();
  if (!realm.webgl || !realm.document) return;
  for (auto& [id, entry] : realm.webgl->contexts) {
    webgl::WebGlContext& c = *entry.context;
    if (c.is_lost() || !entry.canvas || !c.dirty) continue;
    if (!in_document(*realm.document->borrow(), *entry.canvas) || !c.make_current()) continue;
    c.dirty = false;
    // A shown frame ends the frame of the context, as in the browser: query
    // results ended before it become available.
    c.advance_frame();
    if (c.attributes.preserve_drawing_buffer) continue;
    c.clear_drawing_buffer();
    c.rebind_framebuffers();
  }
}

// Runs ready scripts in a page realm until the report hook says the run is
// done or the budget is spent.
FileOutcome run_page(const fs::path& root, base::Rc<base::Cell<dom::Document>> document, const std::string& page_path,
                     const js::ReadyScripts& scripts, std::chrono::milliseconds budget,
                     js::ScriptLimits limits = {}) {
  // The page is styled (user-agent sheet, style elements and attributes), so
  // computed styles and rendered text answer as they would on a page; its
  // fetches are answered from the data folder.
  auto host = std::make_shared<FolderHost>(document, root);
  auto url = *net::Url::parse("https://web-platform.test/" + page_path);
  auto engine = js::ScriptEngine::create(document, url, host, std::nullopt, limits);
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
  // A page with no timer, frame, message, fetch answer, busy worker or media
  // element at work pending can never move again (the harness's own timeout is off): after a
  // short quiet spell the run ends instead of waiting out the budget.
  std::optional<js::Clock::time_point> quiet_since;
  while (!outcome.completed && js::Clock::now() - start < budget) {
    bool answers_waiting = !inbox_empty(**engine);
    bool frame = (*engine)->wants_frame();
    auto due = (*engine)->pump(frame);
    if (frame) present_webgl(**engine);
    merge(collect(**engine));
    if (outcome.completed) break;
    bool quiet = !answers_waiting && !due && !(*engine)->wants_frame() && !(*engine)->has_messages() &&
                 inbox_empty(**engine) && !(*engine)->workers_busy() &&
                 !(*engine)->media_busy();
    if (!quiet) {
      quiet_since.reset();
    } else if (!quiet_since) {
      quiet_since = js::Clock::now();
    } else if (js::Clock::now() - *quiet_since > 20ms) {
      break;
    }
    std::this_thread::sleep_for(due ? std::min<std::chrono::nanoseconds>(*due, 4ms) : 4ms);
  }
  return outcome;
}

// The value of a front-matter key: "key: [a, b]" or "key:" then "- a" lines.
std::vector<std::string> front_list(const std::string& meta, const std::string& key) {
  std::vector<std::string> out;
  std::istringstream in(meta);
  std::string line;
  bool in_list = false;
  auto trim = [](std::string v) {
    auto a = v.find_first_not_of(" \t"), b = v.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : v.substr(a, b - a + 1);
  };
  while (std::getline(in, line)) {
    if (in_list) {
      std::string t = trim(line);
      if (t.starts_with("- ")) {
        out.push_back(trim(t.substr(2)));
        continue;
      }
      in_list = false;
    }
    if (!line.starts_with(key + ":")) continue;
    std::string rest = trim(line.substr(key.size() + 1));
    if (rest.empty()) {
      in_list = true;
    } else if (rest.front() == '[') {
      std::istringstream items(rest.substr(1, rest.find(']') - 1));
      std::string item;
      while (std::getline(items, item, ',')) {
        if (!trim(item).empty()) out.push_back(trim(item));
      }
    } else {
      out.push_back(rest);
    }
  }
  return out;
}

// The error type a negative test expects ("negative:" then "  type: X").
std::string negative_type(const std::string& meta) {
  auto at = meta.find("\nnegative:");
  if (at == std::string::npos) return "";
  auto type = meta.find("type:", at);
  if (type == std::string::npos) return "";
  auto end = meta.find('\n', type);
  std::string v = meta.substr(type + 5, end - type - 5);
  v.erase(0, v.find_first_not_of(' '));
  v.erase(v.find_last_not_of(" \r") + 1);
  return v;
}

// `<meta name=timeout content=long>` in a page, `// META: timeout=long` in a script test.
bool declares_long_timeout(const std::string& source, bool script_test) {
  if (script_test) return source.find("// META: timeout=long") != std::string::npos;
  return source.find("name=timeout content=long") != std::string::npos ||
         source.find("name=\"timeout\" content=\"long\"") != std::string::npos;
}

// The "// META: variant=?N-M" lines of a script test, when every variant it
// lists is such a range of its subtests (common/subset-tests.js); else none.
std::vector<std::string> subset_variants(const std::string& source) {
  static const std::regex line(R"(// META: variant=(\S*))");
  static const std::regex range(R"(\?\d+-(\d+|last))");
  std::vector<std::string> out;
  for (std::sregex_iterator it(source.begin(), source.end(), line), end; it != end; ++it) {
    std::string v = (*it)[1];
    if (!std::regex_match(v, range)) return {};
    out.push_back(v);
  }
  return out;
}

// The classic scripts of a page, in document order, as the parser runs them.
void add_page_scripts(const fs::path& root, const fs::path& file, const dom::Document& doc, js::ReadyScripts& scripts) {
  for (auto n = doc.node(0).first_child; n; n = doc.next_in_tree_order(*n, 0)) {
    const dom::ElementData* e = doc.element(*n);
    if (!e || e->name != "script") continue;
    auto type = e->get_attribute("type");
    if (type && !type->empty() && *type != "text/javascript" && *type != "application/javascript") continue;
    auto src = e->get_attribute("src");
    scripts.parser.push_back(classic(src ? script_text(root, file, *src) : doc.text_content(*n), *n));
  }
}

// One page of the file; `query` is the page's search part ("" or a variant).
FileOutcome run_file_page(const fs::path& root, const fs::path& file, std::chrono::milliseconds budget,
                          const std::string& source, const std::string& query) {
  std::string rel = fs::relative(file, root).generic_string();
  // A script-only test (.any.js, .window.js) runs in a page of its own.
  bool any = rel.ends_with(".any.js") || rel.ends_with(".window.js");
  std::string page_path = (any ? rel.substr(0, rel.size() - 3) + ".html" : rel) + query;

  js::ReadyScripts scripts;
  std::string markup = "<!doctype html><html><head><title>" + rel + "</title></head><body></body></html>";
  if (!any) markup = source;
  auto document = base::make_rc<base::Cell<dom::Document>>(html::parse_document(markup));
  if (any) {
    // The page the wpt server wraps around a script-only test first says which
    // kind of global runs it.
    scripts.parser.push_back(classic("self.GLOBAL = { isWindow: () => true, isWorker: () => false, "
                                     "isShadowRealm: () => false };"));
    scripts.parser.push_back(classic(script_text(root, file, "/resources/testharness.js")));
    scripts.parser.push_back(classic(script_text(root, file, "/resources/testharnessreport.js")));
    for (const std::string& src : meta_scripts(source)) scripts.parser.push_back(classic(script_text(root, file, src)));
    scripts.parser.push_back(classic(source));
  } else {
    add_page_scripts(root, file, *document->borrow(), scripts);
  }
  // A test that declares a long timeout (its loops are long on purpose) gets
  // four times the wait and the script time limit, as the suite's own runner
  // gives it a longer timeout.
  js::ScriptLimits limits;
  if (declares_long_timeout(source, any)) {
    budget *= 4;
    limits.script_time_limit *= 4;
  }
  return run_page(root, document, page_path, scripts, budget, limits);
}

}  // namespace

FileOutcome run_file(const fs::path& root, const fs::path& file, std::chrono::milliseconds budget) {
  const std::string source = read(file);
  // A script test split into ranges of its subtests runs as the suite runs
  // it, one page per range, each with its own wait and script time; the
  // outcome holds every range's subtests and the worst harness status.
  const std::vector<std::string> variants =
      file.string().ends_with(".js") ? subset_variants(source) : std::vector<std::string>{};
  if (variants.empty()) return run_file_page(root, file, budget, source, "");
  FileOutcome all;
  all.harness = 0;
  all.completed = true;
  std::set<std::string> seen;  // subtests outside the ranges run in every page: counted once
  for (const std::string& v : variants) {
    FileOutcome one = run_file_page(root, file, budget, source, v);
    for (Subtest& t : one.subtests) {
      if (seen.insert(t.name).second) all.subtests.push_back(std::move(t));
    }
    if (one.harness > all.harness) {
      all.harness = one.harness;
      all.harness_message = one.harness_message;
    }
    all.completed = all.completed && one.completed;
    if (all.first_error.empty()) all.first_error = one.first_error;
  }
  return all;
}

FileOutcome run_webgl_cts(const fs::path& root, const fs::path& file, std::chrono::milliseconds budget) {
  std::string rel = fs::relative(file, root).generic_string();
  auto document = base::make_rc<base::Cell<dom::Document>>(html::parse_document(read(file)));
  js::ReadyScripts scripts;
  // The suite's harness reports to the page's parent window when that has a
  // webglTestHarness; the top window is its own parent, so the report hook
  // stands there and writes each result to the console.
  scripts.parser.push_back(classic(read(testsupport::source_path("tests/wpt_js/webgl_cts_report.js"))));
  add_page_scripts(root, file, *document->borrow(), scripts);
  return run_page(root, document, rel, scripts, budget);
}

Globals script_globals(const std::string& source) {
  std::istringstream in(source);
  std::string line;
  std::optional<Globals> named;
  while (std::getline(in, line)) {
    if (!line.starts_with("//")) break;
    std::string meta = line.substr(2);
    meta.erase(0, meta.find_first_not_of(' '));
    if (!meta.starts_with("META:")) continue;
    auto at = meta.find("global=");
    if (at == std::string::npos) continue;
    if (!named) named = Globals{false, false};
    std::istringstream list(meta.substr(at + 7));
    std::string g;
    while (std::getline(list, g, ',')) {
      g.erase(g.find_last_not_of(" \r") + 1);
      g.erase(0, g.find_first_not_of(' '));
      if (g == "window") named->window = true;
      if (g == "worker" || g == "dedicatedworker" || g == "dedicatedworker-module") named->dedicated_worker = true;
    }
  }
  return named.value_or(Globals{});
}

std::string worker_variant_id(const std::string& rel) {
  if (rel.ends_with(".any.js")) return rel.substr(0, rel.size() - 3) + ".worker.html";
  return rel.substr(0, rel.size() - 3) + ".html";
}

FileOutcome run_in_worker(const fs::path& root, const fs::path& file, std::chrono::milliseconds budget) {
  std::string rel = fs::relative(file, root).generic_string();
  std::string page_path = worker_variant_id(rel);
  std::string script = file.filename().string();
  if (rel.ends_with(".any.js")) script = script.substr(0, script.size() - 3) + ".worker.js";
  std::string markup = "<!doctype html><html><head><title>" + page_path + "</title></head><body></body></html>";
  auto document = base::make_rc<base::Cell<dom::Document>>(html::parse_document(markup));
  js::ReadyScripts scripts;
  scripts.parser.push_back(classic(script_text(root, file, "/resources/testharness.js")));
  scripts.parser.push_back(classic(script_text(root, file, "/resources/testharnessreport.js")));
  scripts.parser.push_back(classic("fetch_tests_from_worker(new Worker(" + js_string(script) + "));"));
  js::ScriptLimits limits;
  if (declares_long_timeout(read(file), true)) {
    budget *= 4;
    limits.script_time_limit *= 4;
  }
  return run_page(root, document, page_path, scripts, budget, limits);
}

FileOutcome run_test262(const fs::path& root, const fs::path& file, std::chrono::milliseconds budget,
                        const fs::path& harness) {
  const fs::path harness_dir = harness.empty() ? root / "harness" : harness;
  std::string rel = fs::relative(file, root).generic_string();
  std::string source = read(file);
  std::string meta;
  auto open = source.find("/*---"), close = source.find("---*/");
  if (open != std::string::npos && close != std::string::npos) meta = source.substr(open + 5, close - open - 5);
  std::vector<std::string> flags = front_list(meta, "flags");
  auto has_flag = [&flags](const char* f) { return std::find(flags.begin(), flags.end(), f) != flags.end(); };
  bool async = has_flag("async");
  std::string negative = negative_type(meta);

  std::string markup = "<!doctype html><html><head><title>" + rel + "</title></head><body></body></html>";
  auto document = base::make_rc<base::Cell<dom::Document>>(html::parse_document(markup));
  js::ReadyScripts scripts;
  // The report hook first, so it sees every error; then the harness files.
  std::string hook = read(testsupport::source_path("tests/wpt_js/test262_report.js"));
  scripts.parser.push_back(classic("var __t262 = { name: " + js_string(rel) + ", negative: " + js_string(negative) +
                                   " };\n" + hook));
  if (!has_flag("raw")) {
    scripts.parser.push_back(classic(read(harness_dir / "assert.js")));
    scripts.parser.push_back(classic(read(harness_dir / "sta.js")));
    if (async) scripts.parser.push_back(classic(read(harness_dir / "doneprintHandle.js")));
    for (const std::string& inc : front_list(meta, "includes")) {
      scripts.parser.push_back(classic(read(harness_dir / inc)));
    }
  }
  scripts.parser.push_back(classic((has_flag("onlyStrict") ? "\"use strict\";\n" : "") + source));
  if (!async) scripts.parser.push_back(classic("__t262.finish();"));
  return run_page(root, document, rel, scripts, budget);
}

}  // namespace wpt
