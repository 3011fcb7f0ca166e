// The saved-password store as the browser starts it: not loaded yet, with the per-run token of its page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace passwords {

struct Login {
  std::string site;
  std::string username;
  std::string password;
  uint64_t id = 0;
  uint64_t created = 0;
  uint64_t last_used = 0;
};

struct PasswordStore {
  bool loaded = false;
  std::vector<Login> logins;
  uint64_t last_id = 0;
  std::optional<std::string> dir;  // the profile folder
  // 32 lower-case hex digits: the passwords page acts only on requests carrying it.
  std::string token;
  std::optional<std::string> notice;
  bool notice_shown = false;

  // The unloaded store of a run with a fresh token.
  static PasswordStore unloaded(std::optional<std::string> dir);
};

// 16 random bytes as 32 lower-case hex digits, first byte first.
std::string make_token();

}  // namespace passwords
