// A host for script tests: answers like a host without a page, counts wakes,
// and serves synchronous fetches from a table of URL texts.
#pragma once

#include <chrono>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/rc.h"
#include "html/html.h"
#include "js/engine.h"
#include "js/exec.h"
#include "js/native.h"

namespace js_test {

// The Content-Type a web server would give a file by its name's ending:
// scripts, JSON and style sheets; nothing for the others.
inline net::Headers served_type(const net::Url& url) {
  const std::string& path = url.path;
  auto ends = [&](std::string_view tail) { return path.size() >= tail.size() && path.ends_with(tail); };
  if (ends(".js") || ends(".mjs")) return {{"Content-Type", "text/javascript"}};
  if (ends(".json")) return {{"Content-Type", "application/json"}};
  if (ends(".css")) return {{"Content-Type", "text/css"}};
  return {};
}

class FakeHost : public js::Host {
 public:
  std::map<std::string, std::pair<uint16_t, std::string>> files;  // URL -> (status, body)
  // URL -> the answer's header fields, in place of the type its name gives.
  std::map<std::string, net::Headers> headers;
  net::Headers headers_for(const net::Url& url) const {
    auto it = headers.find(url.serialize());
    return it == headers.end() ? served_type(url) : it->second;
  }
  int wakes = 0;
  int sync_fetches = 0;
  std::optional<bool> pending_images = false;
  std::chrono::milliseconds fetch_delay{0};
  std::chrono::milliseconds last_timeout{0};

  // Asynchronous fetches stay unanswered unless asked: then the table
  // answers them at once, a missing URL with status 404.
  bool answer_fetches = false;
  std::vector<std::string> fetched;
  void fetch(net::Request request, js::FetchDone done) override {
    fetched.push_back(request.url.serialize());
    if (!answer_fetches) return;
    net::Response r;
    r.url = request.url;
    auto it = files.find(request.url.serialize());
    r.status = it == files.end() ? 404 : it->second.first;
    r.headers = headers_for(request.url);
    std::string body = it == files.end() ? "" : it->second.second;
    r.body = std::make_shared<const net::Bytes>(body.begin(), body.end());
    done(std::move(r));
  }
  base::Result<net::Response> fetch_sync(net::Request request, std::chrono::milliseconds timeout) override {
    ++sync_fetches;
    last_timeout = timeout;
    if (fetch_delay > timeout) {
      std::this_thread::sleep_for(timeout);
      return base::fail("timed out");
    }
    std::this_thread::sleep_for(fetch_delay);
    auto it = files.find(request.url.serialize());
    if (it == files.end()) return base::fail("no such file");
    net::Response r;
    r.url = request.url;
    r.status = it->second.first;
    r.headers = headers_for(request.url);
    r.body = std::make_shared<const net::Bytes>(it->second.second.begin(), it->second.second.end());
    return r;
  }
  std::vector<std::pair<std::string, bool>> navigations;  // URL, replace
  void navigate(const net::Url& url, bool replace, const net::Url&, net::ReferrerPolicy) override { navigations.emplace_back(url.serialize(), replace); }
  std::optional<js::LayoutRect> element_rect(dom::NodeId) override { return std::nullopt; }
  std::pair<float, float> viewport_size() override { return {0, 0}; }
  std::pair<float, float> scroll_position() override { return {0, 0}; }
  void scroll_to(float, float) override {}
  void wake() override { ++wakes; }
  void alert(std::string_view) override {}
  int prints = 0;
  void print() override { ++prints; }
  css::SharedStyle computed_style(dom::NodeId) override { return nullptr; }
  std::optional<js::Waker> waker() override { return std::nullopt; }
  struct Submission {
    std::string url;
    bool post = false;
    std::optional<std::vector<uint8_t>> body;
    std::string type;
  };
  std::vector<Submission> submissions;
  void submit(const net::Url& url, bool post, std::optional<std::vector<uint8_t>> body,
              std::string_view type) override {
    submissions.push_back({url.serialize(), post, std::move(body), std::string(type)});
  }
  std::vector<std::optional<dom::NodeId>> focus_changes;
  void focus_changed(std::optional<dom::NodeId> id) override { focus_changes.push_back(id); }
  std::map<std::string, bool> sheet_states, image_states, images_fetching;
  std::vector<int32_t> history_steps;
  std::vector<std::string> url_changes;
  void history_go(int32_t delta) override { history_steps.push_back(delta); }
  void url_changed(const net::Url& url) override { url_changes.push_back(url.serialize()); }
  bool open_window(const net::Url&) override { return false; }
  float device_pixel_ratio() override { return 1; }
  bool prefers_dark() override { return false; }
  // document.cookie goes to a jar of the host's own.
  net::CookieJar cookie_jar;
  void set_cookie(const net::Url& url, std::string_view text) override { cookie_jar.set_cookie(url, text, true); }
  std::string cookies(const net::Url& url) override { return cookie_jar.cookie_header(url, false).value_or(""); }
  std::optional<net::Url> referrer() override { return std::nullopt; }
  // Pictures the page has loaded, by URL text.
  std::map<std::string, std::shared_ptr<const image::Image>> images;
  std::shared_ptr<const image::Image> image_for_url(const net::Url& url) override {
    auto it = images.find(url.serialize());
    return it == images.end() ? nullptr : it->second;
  }
  // Pictures of another origin whose server shared them with the page (CORS).
  std::set<std::string> shared_images;
  bool image_shared(const net::Url& url) override { return shared_images.contains(url.serialize()); }
  uint64_t layout_generation() override { return 0; }
  static std::optional<bool> state_of(const std::map<std::string, bool>& states, const net::Url& url) {
    auto it = states.find(url.serialize());
    return it == states.end() ? std::nullopt : std::optional<bool>(it->second);
  }
  std::optional<bool> stylesheet_state(const net::Url& url, std::string_view integrity,
                                       const std::optional<std::string>&) override {
    sheet_integrities.push_back(std::string(integrity));
    return state_of(sheet_states, url);
  }
  std::vector<std::string> sheet_integrities;  // as asked, in order
  // The sheets @import rules loaded, by the absolute URL asked for: their
  // texts, or none for one of another origin.
  std::map<std::string, std::optional<LinkedSheetText>> imported_sheets;
  std::optional<LinkedSheetText> imported_sheet_text(const net::Url& url) override {
    auto it = imported_sheets.find(url.serialize());
    if (it == imported_sheets.end()) return std::nullopt;
    return it->second ? it->second : LinkedSheetText{};
  }
  std::optional<bool> image_state(const net::Url& url) override { return state_of(image_states, url); }
  std::optional<bool> image_fetching(const net::Url& url) override { return state_of(images_fetching, url); }
  std::optional<bool> images_pending() override { return pending_images; }
  void flush_layout(uint64_t, bool) override {}
  // The elements at every point inside the viewport, topmost first.
  std::vector<dom::NodeId> hits;
  std::optional<dom::NodeId> element_at(float x, float y) override {
    return elements_at(x, y).empty() ? std::nullopt : std::optional(hits.front());
  }
  std::vector<dom::NodeId> elements_at(float x, float y) override {
    return x >= 0 && y >= 0 && x < 800 && y < 600 ? hits : std::vector<dom::NodeId>{};
  }
  std::optional<base::RcCell<css::AnimationStore>> timing_record() override { return std::nullopt; }
  bool iframe_context(dom::NodeId, std::shared_ptr<void>, uint32_t) override { return false; }
  bool frame_load_now(dom::NodeId) override { return false; }
  // Media resources, when a test gives them.
  std::function<base::Result<media::PlayerSource>(const net::Url&)> media;
  void open_media(const net::Url& url, uint8_t, net::CorsMode, std::shared_ptr<std::atomic<bool>>,
                  std::shared_ptr<std::atomic<bool>>,
                  js::MediaOpenDone done) override {
    done(media ? media(url) : base::fail("media is not supported here"));
  }
  void set_media_frame(int32_t, std::optional<std::pair<uint32_t, uint32_t>>) override {}
  // Permission states by name, and whether requests and notifications are taken.
  std::map<std::string, std::string, std::less<>> permission_states;
  bool take_requests = false;
  std::vector<std::pair<uint32_t, std::string>> permission_requests;
  std::vector<js::NotificationRequest> notifications;
  std::vector<uint32_t> closed_notifications;
  std::vector<bool> fullscreen_calls;
  std::string permission_state(std::string_view name) override {
    auto it = permission_states.find(name);
    return it == permission_states.end() ? "prompt" : it->second;
  }
  bool request_permission(uint32_t id, std::string_view name) override {
    permission_requests.emplace_back(id, std::string(name));
    return take_requests;
  }
  bool show_notification(js::NotificationRequest request) override {
    notifications.push_back(std::move(request));
    return take_requests;
  }
  void close_notification(uint32_t id) override { closed_notifications.push_back(id); }
  void set_fullscreen(bool on) override { fullscreen_calls.push_back(on); }
  std::vector<std::pair<uint32_t, std::string>> clipboard_writes;
  bool write_clipboard(uint32_t id, std::string text) override {
    clipboard_writes.emplace_back(id, std::move(text));
    return take_requests;
  }
};

// An engine over a parsed page at `url`.
struct Page {
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  base::RcCell<dom::Document> document;
  std::unique_ptr<js::ScriptEngine> engine;

  explicit Page(std::string_view html = "<!doctype html><html><head></head><body></body></html>",
                std::string_view url = "https://example.test/page.html", js::ScriptLimits limits = {}) {
    document = base::make_rc<base::Cell<dom::Document>>(html::parse_document(html));
    auto e = js::ScriptEngine::create(document, *net::Url::parse(url), host, std::nullopt, limits);
    if (!e) throw std::runtime_error(e.error());
    engine = std::move(*e);
  }
  // Evaluates and answers "Ok(...)" or "Err(...)" for compact expectations.
  std::string eval(std::string_view code) {
    auto r = engine->eval(code);
    return r ? *r : "Err: " + r.error();
  }
  std::vector<std::string> log() {
    std::vector<std::string> out;
    for (auto& line : engine->realm().take_log()) out.push_back(std::to_string(line.level) + " " + line.text);
    return out;
  }
  void run(std::string_view code) {
    js::Entered entered(engine->realm());
    js::Armed armed(engine->realm());
    js::exec::run_classic(engine->realm(), code, "https://example.test/page.html", std::nullopt, true);
  }
  // Counts the set-ups of built-in modules made on first use in the global
  // `setUps`.
  void count_module_set_ups() {
    JSContext* ctx = engine->realm().context;
    js::Entered entered(engine->realm());
    js::Value natives(ctx, JS_DupValue(ctx, engine->realm().natives));
    js::Value set_up(ctx, JS_GetPropertyStr(ctx, natives.get(), "setUpModule"));
    const char* wrap = "(f => { globalThis.setUps = 0; return (a, b) => { setUps++; return f(a, b); }; })";
    js::Value wrapper(ctx, JS_Eval(ctx, wrap, std::strlen(wrap), "<test>", JS_EVAL_TYPE_GLOBAL));
    JSValueConst args[] = {set_up.get()};
    JS_SetPropertyStr(ctx, natives.get(), "setUpModule", JS_Call(ctx, wrapper.get(), JS_UNDEFINED, 1, args));
  }
  // Where the bytes of the ArrayBuffer in global `name` live; null when detached.
  const void* buffer_bytes(const char* name) {
    JSContext* ctx = engine->realm().context;
    js::Value global(ctx, JS_GetGlobalObject(ctx));
    js::Value buffer(ctx, JS_GetPropertyStr(ctx, global.get(), name));
    size_t size = 0;
    const void* bytes = JS_GetArrayBuffer(ctx, &size, buffer.get());
    if (!bytes) JS_FreeValue(ctx, JS_GetException(ctx));
    return bytes;
  }
};

// A script and the text `Page::eval` must answer for it.
struct EvalCase {
  const char* code;
  const char* want;
};

// Evaluates the cases in order on one page, naming the script of a mismatch.
inline void expect_all(Page& p, std::initializer_list<EvalCase> cases) {
  for (const EvalCase& c : cases) EXPECT_EQ(p.eval(c.code), c.want) << c.code;
}

// Runs `code` in a block of its own (which sets `out` once it is done), then
// pumps the page until `out` changes or `limit` passes, and answers `out`.
inline std::string wait_for(Page& p, std::string_view code,
                            std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  p.run("var out = '(pending)'; {" + std::string(code) + "}");
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    p.engine->pump(false);
    if (p.eval("String(out)") != "(pending)") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return p.eval("String(out)");
}

// A page whose scripts also see the DOM and host natives as the global N, for
// tests of the natives themselves.
struct NativePage : Page {
  explicit NativePage(std::string_view html) : Page(html) {
    JSContext* ctx = engine->realm().context;
    js::Value n(ctx, JS_NewObject(ctx));
    EXPECT_TRUE(js::register_natives(ctx, n.get(), js::dom_and_host_natives()));
    js::Value global(ctx, JS_GetGlobalObject(ctx));
    JS_SetPropertyStr(ctx, global.get(), "N", n.release());
  }
};

}  // namespace js_test
