// Site permissions, the permission prompt's answers, notifications and page
// fullscreen on the browser side, from a page's request to the events its
// scripts receive.
#include "browser/features.h"
#include "browser/page_features.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "base/file.h"
#include "browser/permission_table.h"
#include "js/engine.h"
#include "page/page.h"

namespace {

namespace fs = std::filesystem;
using features::PromptChoice;
using permissions::PermissionKind;
using R = render::FeatureRequest;

// A private profile folder for one test, and the environment put back afterwards.
struct Profile {
  fs::path root;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  Profile() {
    char tmpl[] = "/tmp/larkspan-features-XXXXXX";
    root = ::mkdtemp(tmpl);
    set("APPDATA", root.string());
    set("LARKSPAN_NOTIFY", std::nullopt);
    fs::create_directories(dir());
  }
  ~Profile() {
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else ::unsetenv(it->first.c_str());
    }
    fs::remove_all(root);
  }
  void set(const std::string& name, std::optional<std::string> value) {
    const char* old = std::getenv(name.c_str());
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
  fs::path dir() const { return root / "larkspan"; }
  std::string permissions_file() const { return base::read_file((dir() / "permissions.tsv").string(), 1 << 20).value_or(""); }
};

std::unique_ptr<browser::Browser> make_browser() {
  auto b = browser::Browser::create(800, 600, 1.0f);
  if (!b) ADD_FAILURE() << b.error();
  return std::move(*b);
}

net::Url url(std::string_view text) { return *net::Url::parse(text); }

// Opens a tab showing `body` at `address` (scripts run) and answers its index.
size_t open(browser::Browser& b, std::string_view address, std::string body = "<p>x", bool is_private = false) {
  size_t i = b.open_tab(std::nullopt, true, is_private);
  b.navigate(i, url(address), std::nullopt, browser::NavMode::NewEntry);
  auto outcome = std::make_unique<page::LoadOutcome>(page::LoadOutcome::from_html(url(address), body, {}));
  outcome->body = std::make_shared<const net::Bytes>(body.begin(), body.end());
  b.apply_outcome(page::NavigationMessage{std::move(outcome), b.tabs[i].id, b.tabs[i].nav_generation});
  return i;
}

std::string events(browser::Browser& b) {
  std::string out;
  for (const browser::HostEvent& e : std::exchange(b.pending_host_events, {})) {
    out += std::string(out.empty() ? "" : "|") + e.kind + " " + std::to_string(e.integer) + " " + e.payload;
  }
  return out;
}

void ask(browser::Browser& b, size_t tab, std::string names, uint32_t id) {
  features::handle_request(b, tab, R{R::RequestPermission{std::move(names), id}});
}

void store(std::string key, PermissionKind kind, permissions::Decision d) {
  browser::permission_table().borrow_mut()->decisions[{std::move(key), kind}] = d;
}

// The page's console lines, those the tab took over first.
std::vector<std::string> console_of(const browser::Tab& tab) {
  std::vector<std::string> out;
  for (const auto& line : tab.console) out.push_back(line.text);
  for (const auto& line : tab.page->console) out.push_back(line.text);
  return out;
}

}  // namespace

TEST(SitePermissions, RequestsAnsweredFromStoredDecisions) {
  Profile p;
  auto b = make_browser();
  size_t t = open(*b, "https://a.test/page");
  store("https://a.test", PermissionKind::Camera, permissions::Decision::Block);
  store("https://a.test", PermissionKind::Notifications, permissions::Decision::Allow);
  store("https://a.test", PermissionKind::ClipboardRead, permissions::Decision::Allow);
  struct Case {
    const char* names;
    const char* want;
  };
  const Case cases[] = {
      {"camera", "permission 1 denied"},
      {"bogus, camera", "permission 1 denied"},
      {"push", "permission 1 granted"},
      {"notifications,camera", "permission 1 denied"},
      {"clipboard-read", "clipboard 1 |permission 1 granted"},
      {"geolocation", ""},
  };
  for (const Case& c : cases) {
    ask(*b, t, c.names, 1);
    EXPECT_EQ(events(*b), c.want) << c.names;
  }
  // Only the unanswerable geolocation request opened a prompt.
  ASSERT_EQ(b->prompts.size(), 1u);
  EXPECT_EQ(b->prompts[0].site_label, "a.test");
  // Nothing is ever asked for a private tab's notifications, an about: page or a site on another port.
  size_t priv = open(*b, "https://a.test/page", "<p>x", true);
  ask(*b, priv, "notifications", 4);
  size_t blank = open(*b, "about:blank");
  ask(*b, blank, "geolocation", 5);
  EXPECT_EQ(events(*b), "permission 4 denied|permission 5 denied");
  size_t port = open(*b, "https://a.test:8443/");
  ask(*b, port, "camera", 6);
  EXPECT_EQ(events(*b), "");
  EXPECT_EQ(b->prompts.back().site_label, "a.test:8443");
}

TEST(SitePermissions, LocalFilesHaveAKeyEach) {
  Profile p;
  auto b = make_browser();
  size_t one = open(*b, "file:///tmp/one.html");
  store("file:///tmp/one.html", PermissionKind::Geolocation, permissions::Decision::Allow);
  ask(*b, one, "geolocation", 1);
  EXPECT_EQ(events(*b), "permission 1 granted");
  size_t two = open(*b, "file:///tmp/two.html");
  ask(*b, two, "geolocation", 2);
  EXPECT_EQ(events(*b), "");
  ASSERT_EQ(b->prompts.size(), 1u);
  EXPECT_EQ(b->prompts[0].site_label, "This file");
}

TEST(PermissionPrompt, AnswersStoreDecisionsAndTellEveryPageOfTheSite) {
  Profile p;
  auto b = make_browser();
  size_t other = open(*b, "https://a.test/other");
  size_t t = open(*b, "https://a.test/page");
  ask(*b, t, "camera,microphone", 1);
  ask(*b, t, "camera,microphone", 2);
  ask(*b, t, "notifications", 3);
  ASSERT_EQ(b->prompts.size(), 2u);
  EXPECT_EQ(b->prompts[0].waiting, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(features::shown_prompt(*b), 0u);
  // Allow on a camera prompt stores block: the browser has no camera.
  features::answer_prompt(*b, 0, PromptChoice::Allow);
  EXPECT_EQ(events(*b), "permission 1 denied|permission 2 denied|permission-change 0 |permission-change 0 ");
  EXPECT_EQ(b->status_text, "Camera and Microphone blocked for a.test");
  EXPECT_EQ(p.permissions_file(), "https://a.test\tcamera\tblock\nhttps://a.test\tmicrophone\tblock\n");
  // Dismissing stores nothing and answers "prompt".
  features::answer_prompt(*b, 0, PromptChoice::Dismiss);
  EXPECT_EQ(events(*b), "permission 3 prompt");
  ask(*b, t, "notifications", 4);
  features::answer_prompt(*b, 0, PromptChoice::Allow);
  EXPECT_EQ(events(*b), "permission 4 granted|permission-change 0 |permission-change 0 ");
  EXPECT_EQ(b->status_text, "Notifications allowed for a.test");
  EXPECT_NE(p.permissions_file().find("https://a.test\tnotifications\tallow\n"), std::string::npos);
  // An answer for a prompt index outside the queue does nothing.
  features::answer_prompt(*b, 5, PromptChoice::Block);
  EXPECT_EQ(events(*b), "");
  (void)other;
}

TEST(PermissionPrompt, PromptsOfClosedOrNavigatedTabsLeaveTheQueue) {
  Profile p;
  auto b = make_browser();
  size_t a = open(*b, "https://a.test/");
  size_t c = open(*b, "https://c.test/");
  ask(*b, a, "geolocation", 1);
  ask(*b, c, "geolocation", 2);
  // Only the active tab's prompt shows.
  EXPECT_EQ(features::shown_prompt(*b), 1u);
  b->activate_tab(a);
  EXPECT_EQ(features::shown_prompt(*b), 0u);
  b->navigate(a, url("https://a.test/next"), std::nullopt, browser::NavMode::NewEntry);
  b->close_tab(1);
  features::tick(*b);
  EXPECT_TRUE(b->prompts.empty());
}

// A prompt's buttons take presses only once it has been on screen for a
// while: the second click of a double-click that asked cannot answer it.
TEST(PermissionPrompt, ButtonsIgnorePressesJustAfterThePromptAppears) {
  Profile p;
  auto b = make_browser();
  size_t a = open(*b, "https://a.test/");
  size_t c = open(*b, "https://c.test/");
  ask(*b, c, "geolocation", 1);
  auto allow = [&] {
    auto l = features::prompt_layout(*b);
    const auto& r = l->buttons[1].rect;  // close first, then Allow
    EXPECT_EQ(l->buttons[1].kind, features::OverlayKind::Allow);
    return std::pair{r.x + r.width / 2, r.y + r.height / 2};
  };
  auto t0 = std::chrono::steady_clock::now();
  // Never drawn yet: a press is taken by the prompt and answers nothing.
  EXPECT_FALSE(features::prompt_takes_input(*b, t0 + std::chrono::hours(1)));
  auto [x, y] = allow();
  EXPECT_TRUE(features::overlay_press(*b, x, y));
  EXPECT_EQ(b->prompts.size(), 1u);
  features::note_prompt_drawn(*b, t0);
  features::note_prompt_drawn(*b, t0 + std::chrono::milliseconds(300));  // the same prompt keeps its start
  EXPECT_FALSE(features::prompt_takes_input(*b, t0 + std::chrono::milliseconds(499)));
  EXPECT_TRUE(features::prompt_takes_input(*b, t0 + std::chrono::milliseconds(500)));
  // Shown again after another tab was drawn: the delay starts over.
  b->activate_tab(a);
  features::note_prompt_drawn(*b, t0 + std::chrono::seconds(1));
  EXPECT_FALSE(b->prompt_seen);
  b->activate_tab(c);
  features::note_prompt_drawn(*b, t0 + std::chrono::seconds(2));
  EXPECT_FALSE(features::prompt_takes_input(*b, t0 + std::chrono::milliseconds(2400)));
  EXPECT_TRUE(features::prompt_takes_input(*b, t0 + std::chrono::milliseconds(2500)));
  // A new prompt in the same place starts its own delay.
  features::answer_prompt(*b, 0, PromptChoice::Dismiss);
  ask(*b, c, "notifications", 2);
  EXPECT_FALSE(features::prompt_takes_input(*b, t0 + std::chrono::seconds(3)));
  features::note_prompt_drawn(*b, t0 + std::chrono::seconds(3));
  EXPECT_FALSE(features::prompt_takes_input(*b, t0 + std::chrono::milliseconds(3100)));
  // Once the delay is over, a real press answers (the clock is the real one here).
  b->prompt_seen->since = std::chrono::steady_clock::now() - features::kPromptInputDelay;
  auto [x2, y2] = allow();
  EXPECT_TRUE(features::overlay_press(*b, x2, y2));
  EXPECT_TRUE(b->prompts.empty());
  EXPECT_EQ(b->status_text, "Notifications allowed for c.test");
}

TEST(PermissionPrompt, PageScriptsReceiveTheAnswer) {
  Profile p;
  auto b = make_browser();
  size_t t = open(*b, "https://a.test/");
  page::Page& page = *b->tabs[t].page;
  // The page has no scripts of its own: the realm is made for the script below.
  ASSERT_TRUE(page.ensure_realm());
  ASSERT_TRUE(page.engine->eval("navigator.geolocation.getCurrentPosition(() => {}, e => console.log('geo', e.code));"
                                "navigator.permissions.query({name: 'geolocation'}).then(s => {"
                                "  s.onchange = () => console.log('state', s.state) }); 0"));
  b->pump_page_requests(t);
  ASSERT_EQ(b->prompts.size(), 1u);
  features::answer_prompt(*b, 0, PromptChoice::Allow);
  features::tick(*b);
  page.run_scripts_tick(false);
  EXPECT_EQ(console_of(b->tabs[t]), (std::vector<std::string>{"state granted", "geo 2"}));
}

TEST(Notifications, ShownAsToastsWithoutAWindow) {
  Profile p;
  auto b = make_browser();
  size_t t = open(*b, "https://a.test/");
  size_t u = open(*b, "https://u.test/");
  auto show = [&](size_t tab, uint32_t id, std::string tag) {
    features::handle_request(*b, tab, R{R::ShowNotification{{"T", "B", "", std::move(tag), id, false, false}}});
  };
  show(u, 1, "");
  EXPECT_EQ(events(*b), "notification 1 error");
  store("https://a.test", PermissionKind::Notifications, permissions::Decision::Allow);
  show(t, 1, "x");
  show(t, 2, "x");
  show(t, 3, "");
  EXPECT_EQ(events(*b), "notification 1 show|notification 2 show|notification 3 show");
  ASSERT_EQ(b->notifications.size(), 2u);
  EXPECT_TRUE(b->notifications[0].toast);
  EXPECT_EQ(b->notifications[0].id, 2u);
  EXPECT_EQ(b->notifications[0].site, "a.test");
  // A click activates the tab and delivers click then close; the page's own close sends nothing.
  b->activate_tab(u);
  notifications::dispatch_click(*b, b->notifications[0].key);
  EXPECT_EQ(b->active_tab, t);
  EXPECT_EQ(events(*b), "notification 2 click|notification 2 close");
  features::handle_request(*b, t, R{R::CloseNotification{3}});
  EXPECT_TRUE(b->notifications.empty());
  EXPECT_EQ(events(*b), "");
  // The 65th evicts the oldest without an event; four toasts show, newest at the bottom.
  for (uint32_t i = 10; i < 75; ++i) show(t, i, "");
  events(*b);
  ASSERT_EQ(b->notifications.size(), 64u);
  EXPECT_EQ(b->notifications.front().id, 11u);
  auto rects = notifications::toast_rects(*b);
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_EQ(rects[0].key, b->notifications.back().key);
  EXPECT_GT(rects[0].rect.y, rects[1].rect.y);
  EXPECT_FLOAT_EQ(rects[0].rect.y - rects[1].rect.y, 86.0f);
}

TEST(Notifications, ToastsExpireUnlessTheyRequireInteraction) {
  Profile p;
  auto b = make_browser();
  size_t t = open(*b, "https://a.test/");
  store("https://a.test", PermissionKind::Notifications, permissions::Decision::Allow);
  features::handle_request(*b, t, R{R::ShowNotification{{"T", "", "", "", 1, false, false}}});
  features::handle_request(*b, t, R{R::ShowNotification{{"T", "", "", "", 2, false, true}}});
  events(*b);
  for (auto& n : b->notifications) n.created -= std::chrono::seconds(9);
  b->tabs[t].page.reset();  // the events stay queued rather than reaching a page
  features::tick(*b);
  ASSERT_EQ(b->notifications.size(), 1u);
  EXPECT_EQ(b->notifications[0].id, 2u);
}

TEST(Notifications, DesktopTextIsQuotedAndEscaped) {
  EXPECT_EQ(notifications::gvariant_string("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(notifications::escape_markup("<b>Tom & Jerry</b>"), "&lt;b&gt;Tom &amp; Jerry&lt;/b&gt;");
  EXPECT_EQ(notifications::message_text("body", "a.test"), "body\na.test");
  EXPECT_EQ(notifications::message_text("", "a.test"), "a.test");
  EXPECT_EQ(notifications::message_text("body", ""), "body");
}

namespace {

// Runs the notifier thread's job with only `programs` (name -> shell script
// body) on PATH; answers the result code and what the programs logged.
std::pair<int, std::string> notify_with(const std::map<std::string, std::string>& programs, std::string title) {
  Profile p;
  fs::path bin = p.root / "bin";
  fs::create_directories(bin);
  for (const auto& [name, body] : programs) {
    fs::path file = bin / name;
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    ::chmod(file.c_str(), 0755);
  }
  p.set("PATH", bin.string());
  p.set("LOG", (p.root / "log").string());
  auto inbox = std::make_shared<features::NotifierInbox>();
  notifications::run_desktop_notification({inbox, std::move(title), "<i>body</i>", "a.test", 7, nullptr});
  EXPECT_EQ(inbox->results.size(), 1u);
  EXPECT_EQ(inbox->results.empty() ? 0 : inbox->results[0].key, 7u);
  std::string log = base::read_file((p.root / "log").string(), 1 << 16).value_or("");
  return {inbox->results.empty() ? -1 : inbox->results[0].code, log};
}

}  // namespace

TEST(Notifications, NotifierProgramsAndResultCodes) {
  const std::string record = "for a in \"$@\"; do printf '[%s]' \"$a\" >> \"$LOG\"; done; echo >> \"$LOG\"";
  auto [clicked, args] = notify_with({{"notify-send", record + "\necho default"}}, "T");
  EXPECT_EQ(clicked, 0);
  EXPECT_EQ(args, "[--app-name=Larkspan][--action=default=Open][--wait][--][T][&lt;i&gt;body&lt;/i&gt;\na.test]\n");
  EXPECT_EQ(notify_with({{"notify-send", "echo"}}, "T").first, 1);
  // An older notify-send without actions: the second form, no feedback.
  auto [old, old_args] = notify_with({{"notify-send", record + "\ncase \"$2\" in --action*) exit 1;; esac"}}, "T");
  EXPECT_EQ(old, 2);
  EXPECT_NE(old_args.find("\n[--app-name=Larkspan][--][T]"), std::string::npos);
  auto [bus, bus_args] = notify_with({{"gdbus", record}}, "say \"hi\" \\o/");
  EXPECT_EQ(bus, 2);
  EXPECT_NE(bus_args.find("[Larkspan][0][][\"say \\\"hi\\\" \\\\o/\"]"), std::string::npos);
  EXPECT_EQ(notify_with({}, "T").first, 3);
}

TEST(PageFullscreen, ActiveTabOwnsItOthersAreRefused) {
  Profile p;
  auto b = make_browser();
  size_t back = open(*b, "https://a.test/");
  size_t front = open(*b, "https://b.test/");
  features::handle_request(*b, back, R{R::SetFullscreen{true}});
  EXPECT_EQ(events(*b), "fullscreen-exit 0 ");
  EXPECT_FALSE(b->page_fullscreen);
  features::handle_request(*b, front, R{R::SetFullscreen{true}});
  ASSERT_TRUE(b->page_fullscreen);
  EXPECT_TRUE(b->window_shows_fullscreen);
  EXPECT_TRUE(b->fullscreen_hint_until.has_value());
  fullscreen::exit(*b);
  EXPECT_EQ(events(*b), "fullscreen-exit 0 ");
  EXPECT_FALSE(b->window_shows_fullscreen);
  // With the user's own full screen the window stays full screen throughout.
  b->window_fullscreen = true;
  features::handle_request(*b, front, R{R::SetFullscreen{true}});
  features::handle_request(*b, front, R{R::SetFullscreen{false}});
  EXPECT_FALSE(b->page_fullscreen);
  EXPECT_TRUE(b->window_shows_fullscreen);
  EXPECT_EQ(events(*b), "");
}
