// A browser over a private profile folder for one test, and helpers that
// commit pages to its tabs without a network.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "browser/browser.h"
#include "page/page.h"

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

inline std::unique_ptr<browser::Browser> make_browser() {
  auto b = browser::Browser::create(200, 100, 1.0f);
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
