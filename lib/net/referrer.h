// Referrer policies: parsing their tokens and the Referer a request sends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/headers.h"
#include "net/url.h"

namespace net {

// Empty leaves the choice to whoever builds the request further up (an
// element's attribute defers to its document); sent as it is, it acts as
// StrictOriginWhenCrossOrigin.
enum class ReferrerPolicy : uint8_t {
  Empty,
  NoReferrer,
  NoReferrerWhenDowngrade,
  SameOrigin,
  Origin,
  StrictOrigin,
  OriginWhenCrossOrigin,
  StrictOriginWhenCrossOrigin,
  UnsafeUrl,
};

// One token ("no-referrer", "origin", ...), ASCII case-insensitive; nullopt
// when it names no policy. "" gives Empty.
std::optional<ReferrerPolicy> parse_referrer_policy(std::string_view token);
// A Referrer-Policy field value: the last token of the comma list that names
// a policy; Empty when none does.
ReferrerPolicy referrer_policy_from_header(std::string_view value);
// The policy the Referrer-Policy fields of `headers` name together, as one
// comma list; Empty when none names one.
ReferrerPolicy referrer_policy_from_headers(const Headers& headers);
// The token of a policy, "" for Empty.
std::string_view referrer_policy_name(ReferrerPolicy policy);
// `preferred` unless Empty, else `fallback`.
inline ReferrerPolicy referrer_policy_or(ReferrerPolicy preferred, ReferrerPolicy fallback) {
  return preferred == ReferrerPolicy::Empty ? fallback : preferred;
}

// The Referer a request to `target` sends for `referrer` under `policy`:
// the whole URL, its origin and "/", or nothing. Never with userinfo or a
// fragment.
std::optional<std::string> referer_for(ReferrerPolicy policy, const Url& referrer, const Url& target);

}  // namespace net
