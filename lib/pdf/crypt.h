// The standard security handler for documents that open without a user
// password: RC4 (40 to 128 bits), AES-128 and AES-256 (revisions 2 to 6).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/object.h"

namespace pdf {

class Crypt {
 public:
  enum class Method : uint8_t { None, RC4, AES128, AES256 };

  // The handler of `encrypt` opened with the empty user password; none when
  // the dictionary asks for something else or the password is not empty.
  static std::optional<Crypt> open(const Document& doc, const Dict& encrypt, std::string_view id0);

  void decrypt_string(Ref ref, std::string& data) const;
  void decrypt_stream(Ref ref, std::vector<uint8_t>& data) const;
  bool encrypts_metadata() const { return encrypt_metadata_; }

  // Exposed for tests: the RC4/AES-128 file key of the empty password.
  const std::vector<uint8_t>& file_key() const { return key_; }

 private:
  void apply(Ref ref, Method m, uint8_t* data, size_t& size) const;
  std::vector<uint8_t> key_;
  Method strings_ = Method::None, streams_ = Method::None;
  bool encrypt_metadata_ = true;
};

}  // namespace pdf
