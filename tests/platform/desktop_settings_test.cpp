// The desktop's colour scheme read from a dconf database file: the keys a real
// database holds, broken files, and the same answers as gsettings.
#include "platform/desktop_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/file.h"
#include "platform/process.h"
#include "support/testdata.h"

namespace {

namespace fs = std::filesystem;

// Written by dconf itself (see data/README.md).
std::string database() {
  auto bytes = base::read_file(testsupport::source_path("tests/platform/data/dconf-user").string());
  EXPECT_TRUE(bytes) << "the fixture";
  return bytes ? *bytes : std::string();
}

TEST(DconfDatabase, KeysAnswerTheirStrings) {
  const std::string db = database();
  struct Case {
    const char* key;
    std::optional<std::string> value;
  } cases[] = {
      {"/org/gnome/desktop/interface/color-scheme", "prefer-dark"},
      {"/org/gnome/desktop/interface/gtk-theme", "Adwaita-dark"},
      {"/org/gnome/desktop/wm/preferences/button-layout", "close:"},
      {"/org/gnome/desktop/interface/font-name", std::nullopt},  // not set
      {"/org/gnome/desktop/interface/", std::nullopt},           // a folder, not a value
      {"/org/gnome/desktop/interface/color-schem", std::nullopt},
      {"org/gnome/desktop/interface/color-scheme", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::dconf_string(db, c.key), c.value) << c.key;
}

// Cut or damaged files answer nothing rather than a wrong value, never read
// outside the bytes and never loop: a file cut before the value ends, a
// damaged key segment or value type, the other byte order.
TEST(DconfDatabase, BrokenFilesAnswerNothing) {
  const std::string db = database();
  const char* key = "/org/gnome/desktop/interface/color-scheme";
  const size_t value_end = db.find("prefer-dark") + std::string_view("prefer-dark").size() + 3;
  const size_t segment = db.find("color-scheme"), type = value_end - 1;
  ASSERT_NE(db.find("prefer-dark"), std::string::npos);
  ASSERT_EQ(db[type], 's');
  for (size_t n = 0; n < db.size(); ++n) {
    auto answer = platform::dconf_string(db.substr(0, n), key);
    if (n < value_end) EXPECT_EQ(answer, std::nullopt) << n;
    if (answer) EXPECT_EQ(*answer, "prefer-dark") << n;
  }
  for (size_t at = 0; at < db.size(); ++at) {
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      std::string bad = db;
      bad[at] = char(uint8_t(bad[at]) ^ flip);
      auto answer = platform::dconf_string(bad, key);
      if ((at >= segment && at < segment + 12) || at == type) EXPECT_EQ(answer, std::nullopt) << at;
    }
  }
  std::string other_order = db;
  other_order.replace(0, 8, "raVGtnai");
  EXPECT_EQ(platform::dconf_string(other_order, key), std::nullopt);
}

// The desktop's answer comes from the user's database where only it and the
// schema's default decide, as gsettings answers when it is installed.
TEST(DconfDatabase, TheDesktopAnswerIsTheUsersDatabase) {
  char tmpl[] = "/tmp/larkspan-dconf-XXXXXX";
  fs::path dir = ::mkdtemp(tmpl);
  const char* old = std::getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  bool gsettings = platform::run_capture({"gsettings", "--version"}).has_value();
  // No database: the schema's default.
  EXPECT_EQ(platform::desktop_color_scheme(), "default");
  if (gsettings) EXPECT_EQ(platform::run_capture({"gsettings", "get", "org.gnome.desktop.interface", "color-scheme"}),
                           "'default'\n");
  fs::create_directories(dir / "dconf");
  fs::copy_file(testsupport::source_path("tests/platform/data/dconf-user"), dir / "dconf/user");
  EXPECT_EQ(platform::desktop_color_scheme(), "prefer-dark");
  if (gsettings) EXPECT_EQ(platform::run_capture({"gsettings", "get", "org.gnome.desktop.interface", "color-scheme"}),
                           "'prefer-dark'\n");
  if (old) {
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  fs::remove_all(dir);
}

}  // namespace
