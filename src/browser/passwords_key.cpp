// The key of the password store, protected for the current user in "passwords.key", and the replacing file writer.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/file.h"
#include "browser/passwords.h"
#include "platform/secrets.h"

namespace passwords {
namespace {

constexpr std::string_view kKeyMagic = "LKKY";
constexpr uint8_t kKeyVersion = 1;
constexpr uint8_t kUserProtection = 2;

std::string key_path(const std::string& folder) { return folder + "/passwords.key"; }

std::span<const uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

Key::~Key() { platform::wipe(bytes); }

base::Result<std::string> wrap_key(const Key& key) {
  auto blob = platform::dpapi_protect(true, key.bytes);
  if (!blob) return base::fail(blob.error());
  std::string out(kKeyMagic);
  out.push_back(char(kKeyVersion));
  out.push_back(char(kUserProtection));
  out.append(reinterpret_cast<const char*>(blob->data()), blob->size());
  platform::wipe_release(*blob);
  return out;
}

base::Result<void> write_file(const std::string& target, std::string_view bytes) {
  std::string name = target.substr(target.rfind('/') + 1);
  std::string tmp = target + ".tmp";
  ::unlink(tmp.c_str());  // a leftover of an interrupted write
  auto written = base::write_file_atomic(target, bytes, tmp, 0600);
  if (!written) return base::fail("couldn't write " + name + ": " + written.error());
  return {};
}

base::Result<Key> create_key(const std::string& folder) {
  Key key;
  if (!platform::system_random(key.bytes)) return base::fail("the system random number generator failed");
  auto file = wrap_key(key);
  if (!file) return base::fail(file.error());
  // Never replaces a key: passwords saved under it would be lost for good.
  auto written = base::create_file_atomic(key_path(folder), *file, 0600);
  platform::wipe(*file);
  if (!written) return base::fail("couldn't write passwords.key: " + written.error());
  if (*written) return key;
  // Another browser made the key first: use that one.
  auto loaded = load_key(folder);
  if (!loaded) return base::fail(loaded.error());
  if (!*loaded) return base::fail("couldn't write passwords.key: it vanished while being made");
  return std::move(**loaded);
}

base::Result<std::optional<Key>> load_key(const std::string& folder) {
  std::string path = key_path(folder);
  // Asked before reading, so a key another browser makes meanwhile is read whole or not seen at all.
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return std::optional<Key>();
  auto text = base::read_file(path, 1 << 20);
  if (!text) return base::fail("couldn't read the key (" + text.error() + ")");
  base::Result<std::optional<Key>> out = base::fail("the key file isn't valid");
  if (text->size() < 6 || !text->starts_with(kKeyMagic) || uint8_t((*text)[4]) != kKeyVersion) {
    // stays "the key file isn't valid"
  } else if (uint8_t((*text)[5]) != kUserProtection) {
    out = base::fail("the key file was made on another system");
  } else if (auto plain = platform::dpapi_protect(false, as_bytes(std::string_view(*text).substr(6))); !plain) {
    out = base::fail("the key couldn't be unlocked (" + plain.error() + ")");
  } else {
    if (plain->size() != kKeySize) {
      out = base::fail("the key has the wrong size");
    } else {
      Key key;
      std::memcpy(key.bytes.data(), plain->data(), kKeySize);
      out = std::optional<Key>(key);
    }
    platform::wipe_release(*plain);
  }
  platform::wipe(*text);
  return out;
}

}  // namespace passwords
