/*
 * Seals and opens data with Nettle's AES-GCM and keeps the per-user key that dpapi_protect uses.
 * gcm_seal and gcm_open build a Cipher for the key size, let start absorb nonce and additional
 * data into a Gcm, then process the text and take the tag, in that order. dpapi_protect adds key
 * handling on top: user_key loads or creates the key file, and the nonce travels in front of the
 * sealed bytes. Key schedules and GCM state are wiped by their destructors, key buffers by
 * explicit calls.
 */
#include "platform/secrets.h"

#include <nettle/aes.h>
#include <nettle/gcm.h>
#include <nettle/memops.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <variant>

#include "base/file.h"

namespace platform {
namespace {

constexpr size_t kUserKeySize = 32;
constexpr size_t kUserNonceSize = 12;
// Mixed into every protected blob, so a blob sealed for something else never opens here.
constexpr std::string_view kEntropy = "larkspan data protection 1";

// One AES key schedule of the size the key asks for.
struct Cipher {
  std::variant<aes128_ctx, aes192_ctx, aes256_ctx> ctx;
  nettle_cipher_func* encrypt = nullptr;

  // The variant's active member and `encrypt` are set together and must always agree, since Nettle
  // gets the schedule as an untyped pointer. Key sizes other than 16, 24 and 32 bytes give none.
  static std::optional<Cipher> make(std::span<const uint8_t> key) {
    Cipher c;
    switch (key.size()) {
      case 16:
        c.ctx.emplace<aes128_ctx>();
        aes128_set_encrypt_key(&std::get<aes128_ctx>(c.ctx), key.data());
        c.encrypt = reinterpret_cast<nettle_cipher_func*>(aes128_encrypt);
        return c;
      case 24:
        c.ctx.emplace<aes192_ctx>();
        aes192_set_encrypt_key(&std::get<aes192_ctx>(c.ctx), key.data());
        c.encrypt = reinterpret_cast<nettle_cipher_func*>(aes192_encrypt);
        return c;
      case 32:
        c.ctx.emplace<aes256_ctx>();
        aes256_set_encrypt_key(&std::get<aes256_ctx>(c.ctx), key.data());
        c.encrypt = reinterpret_cast<nettle_cipher_func*>(aes256_encrypt);
        return c;
      default: return std::nullopt;
    }
  }
  // The address of the active key schedule inside this object, valid only while the Cipher stays
  // where it is.
  const void* schedule() const {
    return std::visit([](const auto& c) -> const void* { return &c; }, ctx);
  }
  ~Cipher() {
    std::visit([](auto& c) { wipe(std::span(reinterpret_cast<uint8_t*>(&c), sizeof c)); }, ctx);
  }
};

// The GCM state over a key schedule, with the nonce and the additional data absorbed.
struct Gcm {
  gcm_key key{};
  gcm_ctx ctx{};
  ~Gcm() {
    wipe(std::span(reinterpret_cast<uint8_t*>(&key), sizeof key));
    wipe(std::span(reinterpret_cast<uint8_t*>(&ctx), sizeof ctx));
  }
};

// The hash key comes first, then the nonce, then the additional data; GCM takes all additional
// data before the first byte of text.
void start(Gcm& g, const Cipher& c, std::span<const uint8_t> nonce, std::span<const uint8_t> aad) {
  gcm_set_key(&g.key, c.schedule(), c.encrypt);
  gcm_set_iv(&g.ctx, &g.key, nonce.size(), nonce.data());
  gcm_update(&g.ctx, &g.key, aad.size(), aad.data());
}

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The per-user key: read from its file, or made and written when the file is missing.
base::Result<SecretBytes> user_key(bool create) {
  std::string path = user_key_path();
  // Whether the file exists is asked before reading it: another process may
  // make it at any moment, and a read that failed just before that must not be
  // taken for an unreadable key.
  struct stat st{};
  // Only a definite "no such file" leads on to making a key. Any other stat failure goes to the
  // read and is reported, so an existing key isn't mistaken for a missing one.
  if (::stat(path.c_str(), &st) == 0 || errno != ENOENT) {
    auto text = base::read_file(path, 4096);
    if (!text) return base::fail("can't read " + path + ": " + text.error());
    SecretBytes key(text->begin(), text->end());
    // The text that was read holds a second copy of the key, so it is wiped as soon as the bytes
    // are copied.
    wipe(*text);
    if (key.size() != kUserKeySize) {
      wipe_release(key);
      return base::fail("the user key file " + path + " is damaged");
    }
    return key;
  }
  // Opening data never makes a key: a new random one could not open anything sealed earlier.
  if (!create) return base::fail("the user key file " + path + " is missing");
  std::string folder = path.substr(0, path.rfind('/'));
  if (auto made = base::make_private_folders(folder); !made) return base::fail(made.error());
  SecretBytes key(kUserKeySize);
  if (!system_random(key)) return base::fail("the system random number generator failed");
  auto written = base::create_file_atomic(path, {reinterpret_cast<const char*>(key.data()), key.size()}, 0600);
  // A false value without an error means the file was already there. Our key is then discarded,
  // and the second call passes false, so it can't come back here again.
  if (!written || !*written) {
    wipe_release(key);
    if (!written) return base::fail(written.error());
    // Another process made the key first: everyone uses that one.
    return user_key(false);
  }
  return key;
}

}  // namespace

void wipe(std::span<uint8_t> bytes) {
  if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
}

void wipe(std::string& text) {
  // Growing to the full capacity doesn't reallocate, and it brings bytes left over from a longer
  // earlier value into the range that is zeroed.
  text.resize(text.capacity());
  if (!text.empty()) explicit_bzero(text.data(), text.size());
  text.clear();
}

void wipe_release(SecretBytes& bytes) {
  if (bytes.capacity() > 0) explicit_bzero(bytes.data(), bytes.capacity());
  // Swapping with an empty vector frees the memory, which clear() would keep.
  SecretBytes().swap(bytes);
}

base::Result<SecretBytes> gcm_seal(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                                   std::span<const uint8_t> aad, std::span<const uint8_t> plaintext) {
  auto cipher = Cipher::make(key);
  if (!cipher) return base::fail("bad key");
  if (nonce.empty()) return base::fail("bad nonce");
  Gcm g;
  start(g, *cipher, nonce, aad);
  // One buffer holds ciphertext and tag: 5 bytes of plaintext give 5 + 16 = 21.
  SecretBytes out(plaintext.size() + kGcmTagSize);
  gcm_encrypt(&g.ctx, &g.key, cipher->schedule(), cipher->encrypt, plaintext.size(), out.data(), plaintext.data());
  gcm_digest(&g.ctx, &g.key, cipher->schedule(), cipher->encrypt, kGcmTagSize, out.data() + plaintext.size());
  return out;
}

base::Result<SecretBytes> gcm_open(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                                   std::span<const uint8_t> aad, std::span<const uint8_t> sealed) {
  auto cipher = Cipher::make(key);
  if (!cipher) return base::fail("bad key");
  if (nonce.empty()) return base::fail("bad nonce");
  if (sealed.size() < kGcmTagSize) return base::fail("authentication failed");
  // The last 16 bytes are the tag, so a sealed value of exactly 16 bytes opens to empty plaintext.
  size_t n = sealed.size() - kGcmTagSize;
  Gcm g;
  start(g, *cipher, nonce, aad);
  SecretBytes out(n);
  gcm_decrypt(&g.ctx, &g.key, cipher->schedule(), cipher->encrypt, n, out.data(), sealed.data());
  uint8_t tag[kGcmTagSize];
  gcm_digest(&g.ctx, &g.key, cipher->schedule(), cipher->encrypt, kGcmTagSize, tag);
  // memeql_sec takes the same time wherever the tags differ, so timing doesn't tell how much of a
  // forged tag was right.
  bool same = memeql_sec(tag, sealed.data() + n, kGcmTagSize);
  wipe(tag);
  if (!same) {
    // The text was decrypted before the tag could be checked; it is wiped so that unauthenticated
    // plaintext never reaches the caller.
    wipe_release(out);
    return base::fail("authentication failed");
  }
  return out;
}

bool system_random(std::span<uint8_t> out) {
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so it is called
  // until `out` is full; an empty `out` succeeds at once.
  while (got < out.size()) {
    ssize_t n = ::getrandom(out.data() + got, out.size() - got, 0);
    if (n > 0) {
      got += size_t(n);
    } else if (!(n < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

std::string user_key_path() {
  std::string base;
  if (const char* local = env("LOCALAPPDATA")) {
    base = local;
  } else if (const char* xdg = env("XDG_DATA_HOME")) {
    base = xdg;
  } else if (const char* home = env("HOME")) {
    base = std::string(home) + "/.local/share";
  } else {
    base = ".";
  }
  return base + "/larkspan-secrets/user.key";
}

// A protected blob: 12-byte nonce, then the data sealed under the user key with the entropy text as additional data.
base::Result<SecretBytes> dpapi_protect(bool protect, std::span<const uint8_t> data) {
  auto key = user_key(protect);
  if (!key) return base::fail(key.error());
  base::Result<SecretBytes> out = base::fail("");
  if (protect) {
    uint8_t nonce[kUserNonceSize];
    // Each blob needs a fresh nonce: using one twice under the same key breaks GCM's secrecy and
    // its authentication.
    if (!system_random(nonce)) {
      wipe_release(*key);
      return base::fail("the system random number generator failed");
    }
    out = gcm_seal(*key, nonce, bytes_of(kEntropy), data);
    // With the nonce in front, 5 bytes of data become 12 + 5 + 16 = 33. Unprotecting therefore
    // refuses anything under 28 bytes.
    if (out) out->insert(out->begin(), nonce, nonce + kUserNonceSize);
  } else if (data.size() < kUserNonceSize + kGcmTagSize) {
    out = base::fail("the protected data is too short");
  } else {
    out = gcm_open(*key, data.first(kUserNonceSize), bytes_of(kEntropy), data.subspan(kUserNonceSize));
    if (!out) out = base::fail("the protected data was made for another user or is damaged");
  }
  wipe_release(*key);
  return out;
}

}  // namespace platform
