// Saved passwords: the encrypted store "passwords.bin", its key file "passwords.key", and the per-run token of the passwords page.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace passwords {

inline constexpr size_t kMaxLogins = 50000;
inline constexpr size_t kMaxFieldBytes = 16384;
inline constexpr size_t kKeySize = 32;

// One saved login; the password's bytes are zeroed whenever it is released or replaced.
struct SavedLogin {
  std::string site;  // origin text, "https://..." or "http://..."
  std::string username;
  std::string password;
  uint64_t id = 0;  // handle for this run only, never written
  uint64_t created = 0;
  uint64_t last_used = 0;

  SavedLogin() = default;
  SavedLogin(const SavedLogin&) = default;
  SavedLogin(SavedLogin&&) noexcept = default;
  SavedLogin& operator=(const SavedLogin&);
  SavedLogin& operator=(SavedLogin&&) noexcept;
  ~SavedLogin();
  void set_password(std::string_view text);
};

using Login = SavedLogin;

// The 32 key bytes, zeroed when released.
struct Key {
  std::array<uint8_t, kKeySize> bytes{};
  Key() = default;
  Key(const Key&) = default;
  Key& operator=(const Key&) = default;
  ~Key();
};

struct PasswordStore {
  std::vector<SavedLogin> entries;  // file order; new logins are appended
  std::optional<std::string> folder;  // the profile folder
  std::optional<std::string> notice;  // the last message for the user about the file
  uint64_t next_id = 0;
  bool loaded = false;
  bool notice_pending = false;  // the shell shows the notice once and clears this
  bool read_failed = false;     // the file could not be read: saving is refused
  // 32 lower-case hex digits: the passwords page acts only on requests carrying it.
  std::string token;

  // The unloaded store of a run with a fresh token.
  static PasswordStore unloaded(std::optional<std::string> dir);

  // Reads the file the first time; problems end as an empty list and a notice,
  // the unreadable file kept aside under a ".bad" name.
  void load();
  // Writes the entries encrypted; the failure text, or nothing on success.
  std::optional<std::string> save();
  // The logins whose site equals `site` byte for byte, in store order.
  std::vector<SavedLogin*> logins_for_site(std::string_view site);
  // Sets the login's last use to now and saves; an unknown id does nothing.
  void mark_used(uint64_t id);
  SavedLogin* find(uint64_t id);
};

// The login list as the store file holds it, before encryption.
std::string serialize_logins(const std::vector<SavedLogin>& logins);
// The logins of a decrypted list, ids from `next_id` + 1; the error text of a bad list.
base::Result<std::vector<SavedLogin>> parse_logins(std::string_view plain, uint64_t& next_id);

// ---- the key file "passwords.key" and the file writer ----

// Makes a new key and writes "passwords.key" into `folder`.
base::Result<Key> create_key(const std::string& folder);
// The key of "passwords.key": none when the file does not exist, else the key or why it is unusable.
base::Result<std::optional<Key>> load_key(const std::string& folder);
// The key file's bytes: "LKKY", version 1, scheme 2, then the protected key.
base::Result<std::string> wrap_key(const Key& key);
// Writes `bytes` to `target` through "<name>.tmp", flushed and renamed over it; owner-only.
base::Result<void> write_file(const std::string& target, std::string_view bytes);

// Unix seconds now (0 before 1970).
uint64_t unix_now();

// 16 random bytes as 32 lower-case hex digits, first byte first.
std::string make_token();

}  // namespace passwords
