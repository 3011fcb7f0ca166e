// The search of the passwords page over saved logins.
#pragma once

#include <span>
#include <string_view>

#include "browser/passwords.h"

namespace passwords {

// Walks the logins forwards, handing out those whose site or user name holds
// the query (already lower-cased).
class LoginFilter {
 public:
  LoginFilter(std::span<const Login> logins, std::string_view query) : logins_(logins), query_(query) {}
  const Login* next();

 private:
  std::span<const Login> logins_;
  std::string_view query_;
  size_t at_ = 0;
};

}  // namespace passwords
