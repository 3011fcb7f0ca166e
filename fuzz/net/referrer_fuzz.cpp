// Referrer-Policy header values, then the Referer each policy sends between
// two URLs. Input lines: the header value, the referrer URL, the target URL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/referrer.h"
#include "net/url.h"

namespace {

std::string_view next_line(std::string_view& rest) {
  size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return line;
}

constexpr net::ReferrerPolicy kAll[] = {
    net::ReferrerPolicy::Empty,       net::ReferrerPolicy::NoReferrer,
    net::ReferrerPolicy::NoReferrerWhenDowngrade, net::ReferrerPolicy::SameOrigin,
    net::ReferrerPolicy::Origin,      net::ReferrerPolicy::StrictOrigin,
    net::ReferrerPolicy::OriginWhenCrossOrigin,   net::ReferrerPolicy::StrictOriginWhenCrossOrigin,
    net::ReferrerPolicy::UnsafeUrl,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string value(next_line(rest));
  const std::string_view from_text = next_line(rest), to_text = next_line(rest);

  const net::ReferrerPolicy policy = net::referrer_policy_from_header(value);
  if (net::parse_referrer_policy(net::referrer_policy_name(policy)) != policy) std::abort();
  // An unknown token after the list changes nothing; a known one wins.
  if (net::referrer_policy_from_header(value + ", x-unknown") != policy) std::abort();
  if (net::referrer_policy_from_header(value + ",origin") != net::ReferrerPolicy::Origin) std::abort();
  // Several fields read as one list.
  const net::Headers headers{{"Referrer-Policy", value}, {"referrer-policy", "bogus"}, {"Other", "no-referrer"}};
  if (net::referrer_policy_from_headers(headers) != policy) std::abort();

  static const net::Url page = *net::Url::parse("https://u:p@site.test/dir/page.html?q#frag");
  const net::Url from = net::Url::parse(from_text).value_or(page);
  const net::Url to = page.join(to_text).value_or(page);
  for (net::ReferrerPolicy p : kAll) {
    auto referer = net::referer_for(p, from, to);
    if (p == net::ReferrerPolicy::NoReferrer && referer) std::abort();
    if (!referer) continue;
    // A header value: no line breaks, no fragment, no credentials.
    if (referer->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) std::abort();
    auto sent = net::Url::parse(*referer);
    if (!sent || sent->fragment || !sent->username.empty() || !sent->password.empty()) std::abort();
    if (sent->origin_string() != from.origin_string()) std::abort();
  }
  return 0;
}
