// A browser over a private profile folder for one test, and helpers that
// commit pages to its tabs without a network.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browser/browser.h"
#include "page/page.h"
#include "support/servers.h"

namespace fixture {

namespace fs = std::filesystem;

// A private APPDATA for one test; the previous value comes back afterwards.
struct Profile {
  fs::path root;
  std::optional<std::string> old;
  Profile() {
    char tmpl[] = "/tmp/larkspan-browser-XXXXXX";
    root = ::mkdtemp(tmpl);
    if (const char* v = std::getenv("APPDATA")) old = v;
    ::setenv("APPDATA", root.c_str(), 1);
    fs::create_directories(dir());
  }
  ~Profile() {
    if (old) ::setenv("APPDATA", old->c_str(), 1); else ::unsetenv("APPDATA");
    fs::remove_all(root);
  }
  fs::path dir() const { return root / "larkspan"; }
  void write(const char* name, std::string_view text) const {
    std::ofstream(dir() / name, std::ios::binary) << text;
  }
};

// Environment variables set for one test; the old values come back afterwards.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (auto& [name, value] : old_) value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
  }
  void set(const std::string& name, const std::string& value) {
    const char* v = std::getenv(name.c_str());
    old_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> old_;
};

// Private profile, user key and downloads folders for one test.
class Folders {
 public:
  Folders() {
    env_.set("APPDATA", (dir_.path() / "appdata").string());
    env_.set("LOCALAPPDATA", (dir_.path() / "local").string());
    env_.set("LARKSPAN_DOWNLOAD_DIR", downloads().string());
    fs::create_directories(dir_.path() / "appdata" / "larkspan");
    fs::create_directories(downloads());
  }
  fs::path file(const char* name) const { return dir_.path() / "appdata" / "larkspan" / name; }
  fs::path downloads() const { return dir_.path() / "dl"; }
  fs::path download(const char* name) const { return downloads() / name; }
  const fs::path& root() const { return dir_.path(); }

 private:
  nettest::TempDir dir_;
  ScopedEnv env_;
};

// Applies the browser's results until `done` holds, for at most 10 s.
inline bool pump_until(browser::Browser& b, const std::function<bool()>& done) {
  using namespace std::chrono_literals;
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (auto m = b.results->recv_timeout(20ms)) b.apply_outcome(std::move(*m));
  }
  return true;
}

inline std::unique_ptr<browser::Browser> make_browser(int width = 200, int height = 100) {
  auto b = browser::Browser::create(width, height, 1.0f);
  if (!b) ADD_FAILURE() << b.error();
  return std::move(*b);
}

inline net::Url url(std::string_view text) { return *net::Url::parse(text); }

// The document result of the tab's navigation in flight.
inline page::BrowserMessage loaded(const browser::Tab& tab, std::string_view address, std::string body = "<p>x") {
  auto outcome = std::make_unique<page::LoadOutcome>(page::LoadOutcome::from_html(url(address), body, {}));
  outcome->body = std::make_shared<const net::Bytes>(body.begin(), body.end());
  return page::NavigationMessage{std::move(outcome), tab.id, tab.nav_generation};
}

// Navigates tab `i` and applies its result at once.
inline void visit(browser::Browser& b, size_t i, std::string_view address, std::string body = "<p>x") {
  b.navigate(i, url(address), std::nullopt, browser::NavMode::NewEntry);
  b.apply_outcome(loaded(b.tabs[i], address, std::move(body)));
}

}  // namespace fixture
