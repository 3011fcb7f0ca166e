// Referrer policies: parsing their tokens and the Referer a request sends.
#include "net/referrer.h"

#include <array>
#include <utility>

#include "net/ascii.h"
#include "net/client.h"

namespace net {
namespace {

// Searched by name when parsing and by value when naming, so each policy needs exactly one row.
// The empty name makes an empty token parse as Empty rather than as an unknown one.
constexpr std::array<std::pair<std::string_view, ReferrerPolicy>, 9> kPolicies = {{
    {"", ReferrerPolicy::Empty},
    {"no-referrer", ReferrerPolicy::NoReferrer},
    {"no-referrer-when-downgrade", ReferrerPolicy::NoReferrerWhenDowngrade},
    {"same-origin", ReferrerPolicy::SameOrigin},
    {"origin", ReferrerPolicy::Origin},
    {"strict-origin", ReferrerPolicy::StrictOrigin},
    {"origin-when-cross-origin", ReferrerPolicy::OriginWhenCrossOrigin},
    {"strict-origin-when-cross-origin", ReferrerPolicy::StrictOriginWhenCrossOrigin},
    {"unsafe-url", ReferrerPolicy::UnsafeUrl},
}};

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Counts wss with https, so an https page opening a wss: URL is no downgrade, while ws: is one.
bool is_tls_scheme(std::string_view scheme) { return scheme == "https" || scheme == "wss"; }

// An https page asking for a plain http URL.
bool is_downgrade(const Url& referrer, const Url& target) {
  return is_tls_scheme(referrer.scheme) && !is_tls_scheme(target.scheme);
}

}  // namespace

std::optional<ReferrerPolicy> parse_referrer_policy(std::string_view token) {
  for (const auto& [name, policy] : kPolicies) {
    if (equals_ignoring_ascii_case(token, name)) return policy;
  }
  return std::nullopt;
}

// Unknown tokens are passed over and so are empty ones, which would otherwise parse as Empty and
// wipe out an earlier policy. For "origin, , foo" the first token sets Origin, the blank and "foo"
// change nothing, and Origin is returned.
ReferrerPolicy referrer_policy_from_header(std::string_view value) {
  ReferrerPolicy out = ReferrerPolicy::Empty;
  while (true) {
    size_t comma = value.find(',');
    // Without a comma the count is npos, so substr takes all that remains and the last token needs
    // no separate path.
    std::string_view token = trim(value.substr(0, comma));
    if (auto policy = parse_referrer_policy(token); policy && *policy != ReferrerPolicy::Empty) out = *policy;
    if (comma == std::string_view::npos) return out;
    value.remove_prefix(comma + 1);
  }
}

ReferrerPolicy referrer_policy_from_headers(const Headers& headers) {
  std::string joined;
  for (const auto& [name, value] : headers) {
    // Fields are joined in order, so a policy in a later field wins over one in an earlier field.
    if (equals_ignoring_ascii_case(name, "referrer-policy")) joined += (joined.empty() ? "" : ",") + value;
  }
  return referrer_policy_from_header(joined);
}

std::string_view referrer_policy_name(ReferrerPolicy policy) {
  for (const auto& [name, p] : kPolicies) {
    if (p == policy) return name;
  }
  // Reached only by a value outside the enum, since every enumerator has a row in the table.
  return "";
}

std::optional<std::string> referer_for(ReferrerPolicy policy, const Url& referrer, const Url& target) {
  // about:, data: and the like send none; so does a blob: URL, whose
  // origin is that of the page that made it but which is a local URL.
  if (!referrer.origin_string() || referrer.scheme == "blob") return std::nullopt;
  // Works on a copy because the referrer belongs to the caller.
  auto full = [&] {
    Url copy = referrer;
    copy.username.clear();
    copy.password.clear();
    copy.fragment.reset();
    return std::optional<std::string>(copy.serialize());
  };
  auto origin = [&] { return std::optional<std::string>(origin_text(referrer) + "/"); };
  // Compares scheme, host and port, so http and https on one host are different origins.
  const bool same = origin_text(referrer) == origin_text(target);
  const bool downgrade = is_downgrade(referrer, target);
  switch (policy) {
    case ReferrerPolicy::NoReferrer:
      return std::nullopt;
    case ReferrerPolicy::NoReferrerWhenDowngrade:
      return downgrade ? std::nullopt : full();
    case ReferrerPolicy::SameOrigin:
      return same ? full() : std::nullopt;
    case ReferrerPolicy::Origin:
      return origin();
    case ReferrerPolicy::StrictOrigin:
      return downgrade ? std::nullopt : origin();
    case ReferrerPolicy::OriginWhenCrossOrigin:
      return same ? full() : origin();
    case ReferrerPolicy::UnsafeUrl:
      return full();
    case ReferrerPolicy::Empty:
    case ReferrerPolicy::StrictOriginWhenCrossOrigin:
      break;
  }
  if (same) return full();
  return downgrade ? std::nullopt : origin();
}

}  // namespace net
