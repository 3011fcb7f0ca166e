/*
 * Turns the saved logins into one encrypted file and back, and holds the list in memory in
 * between. Reading goes from the file's bytes through open_file, which authenticates and decrypts
 * them, to parse_logins; saving runs the other way, through serialize_logins, the sealing and
 * write_file. The file is read on first use: logins_for_site and mark_used trigger that read,
 * while find and save don't, so load() has to come before a change or a save. A file that can't be
 * opened is renamed rather than overwritten, and if the rename fails too, read_failed blocks later
 * saves.
 */
#include "browser/passwords.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/utf.h"
#include "platform/secrets.h"

namespace passwords {
namespace {

// The file is 4 bytes of magic, 1 of version, a 12-byte nonce, then from byte 17 the sealed list
// with its 16-byte tag.
constexpr std::string_view kMagic = "LKPW";
constexpr uint8_t kVersion = 1;
constexpr size_t kHeaderSize = 5;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

std::span<const uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Lowest byte first on every machine: 258 becomes the bytes 2, 1, 0, 0. ListReader::le reads the
// same order.
void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
}
void put_u64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(char(v >> (8 * i)));
}

// A read position over the decrypted list.
struct ListReader {
  std::string_view data;
  size_t pos = 0;

  // Callers check before each advance, so pos never passes the end and the subtraction can't wrap,
  // whereas pos + n could for a huge n.
  bool has(size_t n) const { return data.size() - pos >= n; }
  // The caller checks has(n) first. The cast to uint8_t keeps a byte such as 0xE9 from being
  // sign-extended over the higher bytes.
  uint64_t le(size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint64_t(uint8_t(data[pos + i])) << (8 * i);
    pos += n;
    return v;
  }
  base::Result<std::string> text() {
    if (!has(4)) return base::fail("truncated list");
    uint64_t length = le(4);
    if (length > kMaxFieldBytes) return base::fail("field too long");
    if (!has(length)) return base::fail("truncated list");
    std::string_view bytes = data.substr(pos, length);
    pos += length;
    if (!base::is_valid_utf8(bytes)) return base::fail("invalid text");
    return std::string(bytes);
  }
};

// Only ENOENT counts as missing: after another error, such as a denied folder, the file may well
// exist and must not pass for an absent one.
bool file_missing(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// Moves a file aside to "<name>.bad" ("<name>.bad.2", ... when older kept copies
// exist: none is ever replaced); the kept file name, or none when it could not be moved.
std::optional<std::string> keep_aside(const std::string& path) {
  for (int n = 1; n < 1000; ++n) {
    std::string kept = path + ".bad" + (n == 1 ? "" : "." + std::to_string(n));
    // RENAME_NOREPLACE makes the existence check and the move one step, so a copy that appears in
    // between isn't overwritten. EEXIST leads to the next number; another error ends the search.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) {
      return kept.substr(kept.rfind('/') + 1);
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// The decrypted list of the file's bytes, or the reason it cannot be opened.
base::Result<platform::SecretBytes> open_file(std::string_view file, const Key& key) {
  // The shortest file accepted has 5 + 12 + 16 = 33 bytes. The check also keeps the fixed offsets
  // below inside the file.
  if (file.size() <= kHeaderSize + kNonceSize + kTagSize - 1) return base::fail("the file is too short");
  if (!file.starts_with(kMagic)) return base::fail("it isn't a Larkspan passwords file");
  if (uint8_t(file[4]) != kVersion) return base::fail("unknown file version " + std::to_string(uint8_t(file[4])));
  // The header is passed in for authentication too, so it must be the same five bytes that save()
  // sealed with.
  auto plain = platform::gcm_open(key.bytes, as_bytes(file.substr(kHeaderSize, kNonceSize)),
                                  as_bytes(file.substr(0, kHeaderSize)), as_bytes(file.substr(kHeaderSize + kNonceSize)));
  if (!plain && plain.error() == "bad key") return base::fail("bad key");
  if (!plain) return base::fail("it failed authentication (wrong key, or the file was changed or damaged)");
  return plain;
}

// The key a save seals with: the key file's, or a new one when there is none
// (or when it is unusable and no store file depends on it).
base::Result<Key> key_for_save(const std::string& folder) {
  auto loaded = load_key(folder);
  if (loaded && *loaded) return **loaded;
  if (!loaded) {
    // create_key never replaces a key file, so an unusable one has to be moved away first. That
    // happens only while passwords.bin is absent; otherwise the error goes back to save().
    if (!file_missing(folder + "/passwords.bin")) return base::fail(loaded.error());
    keep_aside(folder + "/passwords.key");
  }
  return create_key(folder);
}

}  // namespace

SavedLogin& SavedLogin::operator=(const SavedLogin& other) {
  if (this != &other) {
    site = other.site;
    username = other.username;
    set_password(other.password);
    id = other.id;
    created = other.created;
    last_used = other.last_used;
  }
  return *this;
}

SavedLogin& SavedLogin::operator=(SavedLogin&& other) noexcept {
  if (this != &other) {
    // Zeroed before the move, because afterwards the old buffer may already be freed or handed to
    // the other string.
    platform::wipe(password);
    site = std::move(other.site);
    username = std::move(other.username);
    password = std::move(other.password);
    id = other.id;
    created = other.created;
    last_used = other.last_used;
  }
  return *this;
}

SavedLogin::~SavedLogin() { platform::wipe(password); }

// The text must not point into this login's own password, whose bytes are zeroed before the copy
// is made.
void SavedLogin::set_password(std::string_view text) {
  platform::wipe(password);
  password.assign(text);
}

uint64_t unix_now() {
  using namespace std::chrono;
  auto s = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  return s < 0 ? 0 : uint64_t(s);
}

std::string make_token() {
  uint8_t bytes[16];
  if (!platform::system_random(bytes)) {
    // Without the kernel's source the page's actions stay unreachable: no link can guess this.
    return std::string(32, 'x');
  }
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (uint8_t b : bytes) {
    // High half first: the byte 0xA7 becomes "a7".
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 15]);
  }
  return token;
}

PasswordStore PasswordStore::unloaded(std::optional<std::string> dir) {
  PasswordStore store;
  store.folder = std::move(dir);
  store.token = make_token();
  return store;
}

std::string serialize_logins(const std::vector<SavedLogin>& logins) {
  size_t size = 4;
  // 28 is three 4-byte lengths plus two 8-byte times. A 17-byte site, a 3-byte user name and a
  // 4-byte password take 52 bytes, 56 with the count. Reserving it all up front keeps the string
  // from growing, which would leave freed buffers with passwords in them.
  for (const SavedLogin& l : logins) size += 28 + l.site.size() + l.username.size() + l.password.size();
  std::string out;
  out.reserve(size);
  put_u32(out, uint32_t(logins.size()));
  for (const SavedLogin& l : logins) {
    for (const std::string* field : {&l.site, &l.username, &l.password}) {
      put_u32(out, uint32_t(field->size()));
      out += *field;
    }
    put_u64(out, l.created);
    put_u64(out, l.last_used);
  }
  return out;
}

base::Result<std::vector<SavedLogin>> parse_logins(std::string_view plain, uint64_t& next_id) {
  ListReader r{plain};
  if (!r.has(4)) return base::fail("truncated list");
  uint64_t count = r.le(4);
  if (count > kMaxLogins) return base::fail("too many entries");
  std::vector<SavedLogin> out;
  // Counted in a local and written back only at the end, so a bad list leaves next_id unchanged.
  // From 0, three logins get the ids 1, 2 and 3.
  uint64_t id = next_id;
  for (uint64_t i = 0; i < count; ++i) {
    SavedLogin l;
    for (std::string* field : {&l.site, &l.username, &l.password}) {
      auto text = r.text();
      if (!text) return base::fail(text.error());
      *field = std::move(*text);
    }
    if (!r.has(16)) return base::fail("truncated list");
    l.created = r.le(8);
    l.last_used = r.le(8);
    if (!l.site.starts_with("https://") && !l.site.starts_with("http://")) return base::fail("bad origin");
    l.id = ++id;
    out.push_back(std::move(l));
  }
  // Leftover bytes mean the count and the entries disagree, so the whole list is refused.
  if (r.pos != plain.size()) return base::fail("trailing data");
  next_id = id;
  return out;
}

void PasswordStore::load() {
  if (loaded) return;
  // Set before the attempt, so a failed load isn't repeated by the next call.
  loaded = true;
  if (!folder) return;
  std::string path = *folder + "/passwords.bin";
  auto file = base::read_file(path, size_t(4) << 30);
  if (!file) {
    if (file_missing(path)) return;
    read_failed = true;
    notice = "Saved passwords couldn't be read (" + file.error() +
             "). New passwords won't be saved until this is fixed.";
    notice_pending = true;
    return;
  }
  auto key = load_key(*folder);
  bool bad_key = !key;
  std::string error;
  if (!key) {
    error = key.error();
  } else if (!*key) {
    error = "the key file passwords.key is missing";
  } else if (auto plain = open_file(*file, **key); !plain) {
    error = plain.error();
  } else {
    std::string_view list(reinterpret_cast<const char*>(plain->data()), plain->size());
    uint64_t id = next_id;
    auto logins = parse_logins(list, id);
    platform::wipe_release(*plain);
    if (logins) {
      entries = std::move(*logins);
      next_id = id;
    } else {
      error = logins.error();
    }
  }
  platform::wipe(*file);
  if (error.empty()) return;
  auto kept = keep_aside(path);
  if (!kept) read_failed = true;
  // This covers a key file that load_key refused, not a missing one. Once it is moved away, the
  // next save can make a new key.
  if (bad_key) keep_aside(*folder + "/passwords.key");
  notice = "Saved passwords couldn't be opened: " + error +
           (kept ? ". The file was kept as " + *kept + " and the list starts empty."
                 : ". The file couldn't be moved aside, so new passwords won't be saved until this is fixed.");
  notice_pending = true;
}

std::optional<std::string> PasswordStore::save() {
  if (read_failed) return "the passwords file couldn't be read, so it won't be overwritten";
  if (!folder) return "there's no settings folder to save to";
  auto key = key_for_save(*folder);
  if (!key) return key.error();
  std::string plain = serialize_logins(entries);
  // Each save draws a new nonce, since GCM breaks down when one repeats under the same key. It is
  // stored unencrypted because opening needs it.
  uint8_t nonce[kNonceSize];
  if (!platform::system_random(nonce)) {
    platform::wipe(plain);
    return "the system random number generator failed";
  }
  std::string header(kMagic);
  header.push_back(char(kVersion));
  auto sealed = platform::gcm_seal(key->bytes, nonce, as_bytes(header), as_bytes(plain));
  platform::wipe(plain);
  if (!sealed) return sealed.error() == "bad key" ? "bad key" : "encryption failed";
  std::string out = header;
  out.append(reinterpret_cast<const char*>(nonce), kNonceSize);
  out.append(reinterpret_cast<const char*>(sealed->data()), sealed->size());
  platform::wipe_release(*sealed);
  auto written = write_file(*folder + "/passwords.bin", out);
  if (!written) return written.error();
  return std::nullopt;
}

// The pointers lead into entries and hold only until a login is added or removed.
std::vector<SavedLogin*> PasswordStore::logins_for_site(std::string_view site) {
  load();
  std::vector<SavedLogin*> out;
  for (SavedLogin& l : entries) {
    if (l.site == site) out.push_back(&l);
  }
  return out;
}

SavedLogin* PasswordStore::find(uint64_t id) {
  for (SavedLogin& l : entries) {
    if (l.id == id) return &l;
  }
  return nullptr;
}

void PasswordStore::mark_used(uint64_t id) {
  load();
  SavedLogin* l = find(id);
  if (!l) return;
  l->last_used = unix_now();
  (void)save();
}

}  // namespace passwords
