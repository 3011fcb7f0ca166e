// The cookie jar: storing Set-Cookie and document.cookie assignments, building
// Cookie texts, and keeping persistent cookies in the profile's cookie file.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace net {

struct Url;

struct SameSite {
  enum Kind : uint8_t { Strict = 0, Lax = 1, None = 2, Unset = 255 };
  Kind kind = Unset;

  // "strict", "lax" or "none" in any ASCII case; anything else is unset.
  static SameSite parse(std::string_view text);
  bool operator==(const SameSite&) const = default;
};

// How a request stands to the site of the cookies it may carry. A request
// from another site (by its initiator or any hop of its redirects) carries
// SameSite=Strict cookies never, Lax ones (and those without the attribute,
// which count as Lax) only on a top-level navigation with a safe method.
enum class SameSiteContext : uint8_t { SameSite, CrossSiteTopLevelSafe, CrossSite };

struct Cookie {
  std::optional<uint64_t> expires;  // Unix seconds; absent for a session cookie
  std::string name;                 // never empty
  std::string value;
  std::string domain;  // lower case; the request host for a host-only cookie
  std::string path;    // begins with "/"
  bool host_only = true;
  bool secure = false;
  bool http_only = false;
  SameSite same_site;

  bool operator==(const Cookie&) const = default;
};

class CookieJar {
 public:
  // A site (registrable domain) holding kMaxCookiesPerSite loses its own
  // oldest cookie to a new one, so one site cannot push out the others; the
  // whole jar past kMaxCookies loses its oldest. A name and value of more
  // than 4096 bytes together are refused; a save writes the newest cookies
  // that fit in a file load reads.
  static constexpr size_t kMaxCookies = 5000;
  static constexpr size_t kMaxCookiesPerSite = 180;

  // A jar that is never saved (a private tab's).
  CookieJar() = default;
  // Moves the cookies and the file of a jar that is not shared yet.
  CookieJar(CookieJar&& other) noexcept;

  // The jar bound to the cookie file at `path`, filled from it. Never fails: an
  // unusable file gives an empty jar and an unusable line is skipped.
  static CookieJar load(const std::string& path);

  // Writes the persistent unexpired cookies to the file when they changed since
  // the last save. On failure the jar stays changed, so the next save retries.
  base::Result<void> save();

  // Stores, replaces or deletes a cookie from one Set-Cookie value (`from_script`
  // false) or one document.cookie assignment (true). Refused cookies are
  // dropped; so is a cookie of SameSite other than None set where `context`
  // is CrossSite (it could never be sent back there).
  void set_cookie(const Url& url, std::string_view text, bool from_script,
                  SameSiteContext context = SameSiteContext::SameSite);

  // The Cookie text for a request to `url`, longest paths first; nullopt when no
  // cookie matches. HttpOnly cookies only with `include_http_only`; SameSite
  // cookies only as `context` lets them go.
  std::optional<std::string> cookie_header(const Url& url, bool include_http_only,
                                           SameSiteContext context = SameSiteContext::SameSite);

  // Removes every cookie and marks the jar changed.
  void clear();

  // Removes the cookies of `site` and its subdomains (domain equal to the site
  // or ending in "." and the site); marks the jar changed. Returns how many.
  size_t remove_site(std::string_view site);

  // (domain, number of unexpired cookies), in byte order of the domain.
  std::vector<std::pair<std::string, size_t>> sites();

  // A copy of the cookies in jar order (oldest first).
  std::vector<Cookie> cookies() const;

  // True when the persistent content changed since the last successful save.
  bool dirty() const { return dirty_.load(); }

 private:
  CookieJar(std::string file, std::vector<Cookie> cookies);
  void store(Cookie cookie, const Url& url, bool from_script);
  void remove_expired_locked(uint64_t now);

  std::optional<std::string> file_;
  mutable std::mutex mutex_;  // guards cookies_
  std::vector<Cookie> cookies_;
  std::mutex save_lock_;  // taken before mutex_, never after it
  std::atomic<bool> dirty_{false};
};

namespace cookies {

// Unix seconds of a cookie date such as "Wed, 21 Oct 2015 07:28:00 GMT"; nullopt
// without a day, a month and a year.
std::optional<uint64_t> parse_cookie_date(std::string_view text);

// The cookie file's field escaping: bytes 0x20-0x7E other than "%" as they are,
// every other byte as "%" and two upper-case hex digits.
std::string escape_field(std::string_view text);
// The reverse; nullopt for a bad escape or a result that is not UTF-8.
std::optional<std::string> unescape_field(std::string_view text);

// The current time in whole Unix seconds (0 before 1970).
uint64_t now_seconds();

}  // namespace cookies
}  // namespace net
