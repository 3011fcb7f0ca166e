#include "net/cookies.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include "base/file.h"
#include "base/utf.h"
#include "net/headers.h"
#include "net/ip_host.h"
#include "net/site.h"
#include "net/url.h"

namespace net {
namespace {

constexpr uint64_t kLatestExpiry = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
// A cookie whose name and value together pass this is refused, and an
// attribute value longer than kMaxAttributeValue is ignored, as other
// browsers do: a server could otherwise make every later request carry
// megabytes of Cookie text and grow the jar (and its file) without bound.
constexpr size_t kMaxNameAndValue = 4096;
constexpr size_t kMaxAttributeValue = 1024;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An optional "+" (or "-" when `signed_ok`) then at least one digit. The value
// saturates at the largest u64; `negative` tells the sign.
bool parse_decimal(std::string_view text, bool signed_ok, uint64_t& value, bool& negative) {
  negative = false;
  if (!text.empty() && (text[0] == '+' || (signed_ok && text[0] == '-'))) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    if (!is_digit(c)) return false;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
  }
  return true;
}

std::optional<uint64_t> parse_unsigned(std::string_view text) {
  uint64_t value;
  bool negative;
  if (!parse_decimal(text, false, value, negative)) return std::nullopt;
  return value;
}

// Control characters other than TAB would let a cookie split the Cookie header
// it is later written into; such names and values are refused.
bool has_control_character(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return (c < 0x20 && c != '\t') || c == 0x7F;
  });
}

// True when `host` equals `domain` or is a subdomain of it.
bool domain_matches(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

bool path_matches(std::string_view request_path, std::string_view cookie_path) {
  if (!request_path.starts_with(cookie_path)) return false;
  return request_path.size() == cookie_path.size() || cookie_path.ends_with('/') ||
         request_path[cookie_path.size()] == '/';
}

std::string default_path(std::string_view url_path) {
  size_t slash = url_path.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return "/";
  return std::string(url_path.substr(0, slash));
}

bool same_key(const Cookie& a, const Cookie& b) {
  return a.name == b.name && a.domain == b.domain && a.path == b.path;
}

bool is_expired(const Cookie& c, uint64_t now) { return c.expires && now >= *c.expires; }

struct Attribute {
  std::string name;  // lower case
  std::string_view value;
};

Attribute split_attribute(std::string_view piece) {
  size_t eq = piece.find('=');
  if (eq == std::string_view::npos) return {ascii_lowered(trim_white_space(piece)), {}};
  return {ascii_lowered(trim_white_space(piece.substr(0, eq))), trim_white_space(piece.substr(eq + 1))};
}

// Applies a Domain attribute; false when it refuses the whole cookie.
bool apply_domain(std::string_view value, const Url& url, Cookie& cookie) {
  while (value.starts_with('.')) value.remove_prefix(1);
  if (value.empty()) return true;
  // The attribute names a host as a URL's host is written, so it is mapped
  // the same way ("BÜCHER.example" names xn--bcher-kva.example) and refuses
  // the cookie where a URL would refuse the host. Escapes are refused, as
  // in Chromium: "%2e" must not stand for a dot.
  if (value.find('%') != std::string_view::npos) return false;
  auto mapped = url::special_host(value);
  if (!mapped) return false;
  std::string_view name = *mapped;
  while (name.starts_with('.')) name.remove_prefix(1);  // a dot IDNA mapped, such as U+3002
  if (name.empty()) return true;
  std::string domain = ip_host::comparable(name);
  const std::string host = ip_host::comparable(url.host);
  if (domain.find('.') == std::string::npos || !domain_matches(host, domain)) return false;
  // An address has no parent domains: the trailing labels of 192.168.0.1
  // name other hosts (10.0.0.1 ends in "0.1" too), so only the address
  // itself may be named, and the cookie stays host-only.
  if (is_address(host)) return domain == host;
  if (is_public_suffix(domain)) {
    // A public suffix is shared by unrelated sites: only the suffix's own host
    // may name it, and then the cookie stays host-only.
    return domain == host;
  }
  cookie.domain = std::move(domain);
  cookie.host_only = false;
  return true;
}

// The expiry for a Max-Age, saturated at the largest signed 64-bit time.
uint64_t max_age_expiry(uint64_t seconds, bool negative, uint64_t now) {
  if (negative || seconds == 0) return 0;
  return seconds > kLatestExpiry - now ? kLatestExpiry : now + seconds;
}

// What the attributes read so far said beyond the cookie's own fields.
struct AttributesSeen {
  bool max_age = false;
  bool path = false;  // a Path attribute gave the path
};

// Applies one attribute of a cookie text; false when it refuses the whole cookie.
bool apply_attribute(std::string_view piece, const Url& url, uint64_t now, Cookie& cookie, AttributesSeen& seen) {
  Attribute attr = split_attribute(piece);
  if (attr.value.size() > kMaxAttributeValue) return true;
  if (attr.name == "path") {
    if (attr.value.starts_with('/')) cookie.path = std::string(attr.value);
    seen.path = attr.value.starts_with('/');
  } else if (attr.name == "domain") {
    return apply_domain(attr.value, url, cookie);
  } else if (attr.name == "secure") {
    cookie.secure = true;
  } else if (attr.name == "httponly") {
    cookie.http_only = true;
  } else if (attr.name == "samesite") {
    cookie.same_site = SameSite::parse(attr.value);
  } else if (attr.name == "max-age") {
    uint64_t seconds;
    bool negative;
    if (parse_decimal(attr.value, true, seconds, negative) &&
        seconds <= (negative ? kLatestExpiry + 1 : kLatestExpiry)) {
      cookie.expires = max_age_expiry(seconds, negative, now);
      seen.max_age = true;
    }
  } else if (attr.name == "expires" && !seen.max_age) {
    cookie.expires = cookies::parse_cookie_date(attr.value);
  }
  return true;
}

// Servers trust what a name prefix (in any case) promises about how its
// cookie was set: "__Secure-" that it was Secure over https (or from a
// loopback host, which no one on the network can reach), "__Host-"
// moreover that no Domain widened it and that it covers the whole host,
// which it names as "Path=/" (a default path of "/" is not enough, as in
// Chromium). A plain page or a sibling host could otherwise plant one.
bool keeps_prefix_promise(const Cookie& cookie, const AttributesSeen& seen) {
  auto named = [&](std::string_view prefix) { return ascii_lowered(cookie.name.substr(0, prefix.size())) == prefix; };
  if (named("__secure-") && !cookie.secure) return false;
  if (named("__host-") && (!cookie.secure || !cookie.host_only || !seen.path || cookie.path != "/")) return false;
  return true;
}

// Parses one cookie text into `cookie`; false when nothing may be stored.
bool parse_cookie(std::string_view text, const Url& url, uint64_t now, Cookie& cookie) {
  size_t semicolon = text.find(';');
  std::string_view pair = text.substr(0, semicolon);
  size_t eq = pair.find('=');
  if (eq == std::string_view::npos) return false;
  std::string_view name = trim_white_space(pair.substr(0, eq));
  std::string_view value = trim_white_space(pair.substr(eq + 1));
  while (value.starts_with('"')) value.remove_prefix(1);
  while (value.ends_with('"')) value.remove_suffix(1);
  if (name.empty() || name.size() + value.size() > kMaxNameAndValue) return false;
  if (has_control_character(name) || has_control_character(value)) return false;
  cookie.name = std::string(name);
  cookie.value = std::string(value);
  // An address is kept in its canonical text, so that the cookies set by
  // http://127.1/ go back to http://127.0.0.1/ and the other way round.
  cookie.domain = ip_host::comparable(url.host);
  cookie.path = default_path(url.path);

  AttributesSeen seen;
  while (semicolon != std::string_view::npos) {
    text.remove_prefix(semicolon + 1);
    semicolon = text.find(';');
    std::string_view piece = trim_white_space(text.substr(0, semicolon));
    if (!piece.empty() && !apply_attribute(piece, url, now, cookie, seen)) return false;
  }
  if (cookie.secure && !is_potentially_trustworthy(url)) return false;
  // A cookie offered to every site must at least travel encrypted.
  if (cookie.same_site.kind == SameSite::None && !cookie.secure) return false;
  return keeps_prefix_promise(cookie, seen);
}

}  // namespace

SameSite SameSite::parse(std::string_view text) {
  std::string lower = ascii_lowered(text);
  if (lower == "strict") return {Strict};
  if (lower == "lax") return {Lax};
  if (lower == "none") return {None};
  return {Unset};
}

CookieJar::CookieJar(CookieJar&& other) noexcept
    : file_(std::move(other.file_)), cookies_(std::move(other.cookies_)), dirty_(other.dirty_.load()) {}

CookieJar::CookieJar(std::string file, std::vector<Cookie> cookies)
    : file_(std::move(file)), cookies_(std::move(cookies)) {}

void CookieJar::set_cookie(const Url& url, std::string_view text, bool from_script, SameSiteContext context) {
  Cookie cookie;
  if (!parse_cookie(text, url, cookies::now_seconds(), cookie)) return;
  if (cookie.http_only && from_script) return;
  if (context == SameSiteContext::CrossSite && cookie.same_site.kind != SameSite::None) return;
  store(std::move(cookie), url, from_script);
}

void CookieJar::store(Cookie cookie, const Url& url, bool from_script) {
  const uint64_t now = cookies::now_seconds();
  std::lock_guard lock(mutex_);
  for (const Cookie& old : cookies_) {
    if (from_script && old.http_only && same_key(old, cookie)) return;
    // A page reached in the clear may not overwrite, shadow or delete a
    // Secure cookie of the same name that covers its domain and path.
    if (!is_potentially_trustworthy(url) && old.secure && old.name == cookie.name &&
        (domain_matches(old.domain, cookie.domain) || domain_matches(cookie.domain, old.domain)) &&
        path_matches(cookie.path, old.path)) {
      return;
    }
  }
  bool persistent_changed = false;
  std::erase_if(cookies_, [&](const Cookie& old) {
    if (!same_key(old, cookie)) return false;
    persistent_changed = persistent_changed || old.expires.has_value();
    return true;
  });
  if (!is_expired(cookie, now)) {
    const std::string site = registrable_domain(cookie.domain);
    auto of_site = [&](const Cookie& c) { return domain_matches(c.domain, site); };
    auto victim = cookies_.end();
    if (static_cast<size_t>(std::count_if(cookies_.begin(), cookies_.end(), of_site)) >= kMaxCookiesPerSite) {
      victim = std::find_if(cookies_.begin(), cookies_.end(), of_site);
    } else if (cookies_.size() >= kMaxCookies) {
      victim = cookies_.begin();
    }
    if (victim != cookies_.end()) {
      persistent_changed = persistent_changed || victim->expires.has_value();
      cookies_.erase(victim);
    }
    persistent_changed = persistent_changed || cookie.expires.has_value();
    cookies_.push_back(std::move(cookie));
  }
  if (persistent_changed) dirty_ = true;
}

void CookieJar::remove_expired_locked(uint64_t now) {
  std::erase_if(cookies_, [now](const Cookie& c) { return is_expired(c, now); });
}

namespace {

bool same_site_allows(const Cookie& c, SameSiteContext context) {
  switch (context) {
    case SameSiteContext::SameSite: return true;
    case SameSiteContext::CrossSiteTopLevelSafe: return c.same_site.kind != SameSite::Strict;
    case SameSiteContext::CrossSite: return c.same_site.kind == SameSite::None;
  }
  return false;
}

}  // namespace

std::optional<std::string> CookieJar::cookie_header(const Url& url, bool include_http_only, SameSiteContext context) {
  const uint64_t now = cookies::now_seconds();
  std::lock_guard lock(mutex_);
  remove_expired_locked(now);
  std::vector<const Cookie*> selected;
  const std::string host = ip_host::comparable(url.host);
  for (const Cookie& c : cookies_) {
    bool domain_ok = c.host_only ? host == c.domain : domain_matches(host, c.domain);
    if (domain_ok && path_matches(url.path, c.path) && (!c.secure || is_potentially_trustworthy(url)) &&
        (!c.http_only || include_http_only) && same_site_allows(c, context)) {
      selected.push_back(&c);
    }
  }
  if (selected.empty()) return std::nullopt;
  std::stable_sort(selected.begin(), selected.end(),
                   [](const Cookie* a, const Cookie* b) { return a->path.size() > b->path.size(); });
  std::string out;
  for (const Cookie* c : selected) {
    if (!out.empty()) out += "; ";
    out += c->name + "=" + c->value;
  }
  return out;
}

void CookieJar::clear() {
  std::lock_guard lock(mutex_);
  cookies_.clear();
  dirty_ = true;
}

size_t CookieJar::remove_site(std::string_view site) {
  std::lock_guard lock(mutex_);
  size_t removed = std::erase_if(cookies_, [site](const Cookie& c) { return domain_matches(c.domain, site); });
  if (removed > 0) dirty_ = true;
  return removed;
}

std::vector<std::pair<std::string, size_t>> CookieJar::sites() {
  const uint64_t now = cookies::now_seconds();
  std::lock_guard lock(mutex_);
  remove_expired_locked(now);
  std::map<std::string, size_t> counts;
  for (const Cookie& c : cookies_) ++counts[c.domain];
  return {counts.begin(), counts.end()};
}

std::vector<Cookie> CookieJar::cookies() const {
  std::lock_guard lock(mutex_);
  return cookies_;
}

// The cookie file: a header line, then one line of nine TAB-separated fields
// per persistent cookie.

namespace {

constexpr std::string_view kFileHeader = "# larkspan-cookies 1";
constexpr size_t kMaxFileBytes = size_t(64) << 20;

std::string file_line(const Cookie& c) {
  static constexpr std::string_view kSameSite[] = {"strict", "lax", "none"};
  auto flag = [](bool b) { return b ? "1\t" : "0\t"; };
  std::string line = cookies::escape_field(c.domain) + "\t" + flag(c.host_only);
  line += cookies::escape_field(c.path) + "\t" + flag(c.secure) + flag(c.http_only);
  if (c.same_site.kind != SameSite::Unset) line += kSameSite[c.same_site.kind];
  line += "\t" + std::to_string(c.expires.value_or(0)) + "\t" + cookies::escape_field(c.name) + "\t" +
          cookies::escape_field(c.value) + "\n";
  return line;
}

std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

std::optional<bool> parse_flag(std::string_view field) {
  if (field == "1") return true;
  if (field == "0") return false;
  return std::nullopt;
}

// An optional "+" then digits, within 64 bits.
std::optional<uint64_t> parse_expiry(std::string_view field) {
  if (field.starts_with('+')) field.remove_prefix(1);
  if (field.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : field) {
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (!is_digit(c) || value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// One cookie line, or nullopt when any field is unusable or the cookie expired.
std::optional<Cookie> parse_file_line(std::string_view line, uint64_t now) {
  std::vector<std::string_view> f = split_fields(line);
  if (f.size() != 9) return std::nullopt;
  auto domain = cookies::unescape_field(f[0]);
  auto host_only = parse_flag(f[1]);
  auto path = cookies::unescape_field(f[2]);
  auto secure = parse_flag(f[3]);
  auto http_only = parse_flag(f[4]);
  SameSite same_site = SameSite::parse(f[5]);
  auto expires = parse_expiry(f[6]);
  auto name = cookies::unescape_field(f[7]);
  auto value = cookies::unescape_field(f[8]);
  if (!domain || !host_only || !path || !secure || !http_only || !expires || !name || !value) {
    return std::nullopt;
  }
  if ((!f[5].empty() && same_site.kind == SameSite::Unset) || domain->empty() || name->empty() ||
      !path->starts_with('/') || has_control_character(*name) || has_control_character(*value) ||
      now >= *expires) {
    return std::nullopt;
  }
  return Cookie{*expires, std::move(*name), std::move(*value), ascii_lowered(*domain), std::move(*path),
                *host_only, *secure, *http_only, same_site};
}

// The cookies of a file's text in file order; a later line replaces an earlier
// one of the same name, domain and path, and only the last kMaxCookies stay,
// at most kMaxCookiesPerSite of them for one site.
std::vector<Cookie> parse_file(std::string_view text, uint64_t now) {
  std::vector<Cookie> read;
  bool header = true;
  while (!text.empty()) {
    size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (header) {
      while (!line.empty() && std::string_view(" \t\r\n\v\f").find(line.back()) != std::string_view::npos) {
        line.remove_suffix(1);
      }
      if (line != kFileHeader) return {};
      header = false;
    } else if (auto cookie = parse_file_line(line, now)) {
      read.push_back(std::move(*cookie));
    }
  }
  // Walking backwards finds each key's last line; those lines stay, in order.
  std::vector<bool> keep(read.size(), false);
  std::set<std::tuple<std::string_view, std::string_view, std::string_view>> seen;
  std::map<std::string, size_t> per_site;
  size_t kept_count = 0;
  for (size_t i = read.size(); i-- > 0 && kept_count < CookieJar::kMaxCookies;) {
    if (!seen.emplace(read[i].name, read[i].domain, read[i].path).second) continue;
    if (per_site[registrable_domain(read[i].domain)]++ >= CookieJar::kMaxCookiesPerSite) continue;
    keep[i] = true;
    ++kept_count;
  }
  std::vector<Cookie> kept;
  kept.reserve(kept_count);
  for (size_t i = 0; i < read.size(); ++i) {
    if (keep[i]) kept.push_back(std::move(read[i]));
  }
  return kept;
}

}  // namespace

CookieJar CookieJar::load(const std::string& path) {
  struct stat st;
  std::string text;
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= kMaxFileBytes) {
    if (auto data = base::read_file(path, kMaxFileBytes); data && base::is_valid_utf8(*data)) text = std::move(*data);
  }
  return CookieJar(path, parse_file(text, cookies::now_seconds()));
}

base::Result<void> CookieJar::save() {
  if (!file_) return {};
  std::lock_guard save_guard(save_lock_);
  std::string text(kFileHeader);
  text += '\n';
  {
    std::lock_guard lock(mutex_);
    if (!dirty_.exchange(false)) return {};
    const uint64_t now = cookies::now_seconds();
    std::vector<std::string> lines;
    for (const Cookie& c : cookies_) {
      if (c.expires && *c.expires > now) lines.push_back(file_line(c));
    }
    // The newest lines that fit in a file load reads; the oldest go first.
    size_t first = lines.size();
    for (size_t bytes = text.size(); first > 0 && bytes + lines[first - 1].size() <= kMaxFileBytes; --first) {
      bytes += lines[first - 1].size();
    }
    for (size_t i = first; i < lines.size(); ++i) text += lines[i];
  }
  size_t slash = file_->rfind('/');
  base::Result<void> written =
      slash == std::string::npos || slash == 0 ? base::Result<void>() : base::make_private_folders(file_->substr(0, slash));
  if (written) {
    std::string tmp = *file_ + ".tmp-" + std::to_string(::getpid());
    ::unlink(tmp.c_str());
    written = base::write_file_atomic(*file_, text, tmp, 0600);
  }
  if (!written) dirty_ = true;
  return written;
}

namespace cookies {

uint64_t now_seconds() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds < 0 ? 0 : static_cast<uint64_t>(seconds);
}

namespace {

using Wide = __int128;

// Days from 1970-01-01 to the first day of `month` (1-12) of `year`, proleptic
// Gregorian calendar.
Wide days_to_month_start(Wide year, int month) {
  year -= month <= 2;
  Wide era = (year >= 0 ? year : year - 399) / 400;
  Wide year_of_era = year - era * 400;
  Wide day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
  Wide day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

int month_of(std::string_view token) {
  static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
  if (token.size() < 3) return 0;
  std::string prefix = ascii_lowered(token.substr(0, 3));
  for (int i = 0; i < 12; ++i) {
    if (prefix == kMonths[i]) return i + 1;
  }
  return 0;
}

// "h:m:s" in seconds when exactly three of the ":"-separated pieces are numbers.
std::optional<Wide> parse_time(std::string_view token) {
  std::vector<uint64_t> numbers;
  size_t start = 0;
  for (;;) {
    size_t colon = token.find(':', start);
    if (auto n = parse_unsigned(token.substr(start, colon - start))) numbers.push_back(*n);
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (numbers.size() != 3) return std::nullopt;
  return Wide(numbers[0]) * 3600 + Wide(numbers[1]) * 60 + Wide(numbers[2]);
}

}  // namespace

std::optional<uint64_t> parse_cookie_date(std::string_view text) {
  std::optional<Wide> time;
  std::optional<uint64_t> day, year;
  int month = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(" ,-", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view token = text.substr(start, end - start);
    start = end + 1;
    if (token.empty()) continue;
    if (!time && token.find(':') != std::string_view::npos) {
      time = parse_time(token);
      continue;
    }
    if (auto number = parse_unsigned(token)) {
      if (!day && token.size() <= 2 && *number <= 31) {
        day = number;
      } else if (!year) {
        year = *number <= 69 ? *number + 2000 : (*number <= 99 ? *number + 1900 : *number);
      }
    } else if (month == 0) {
      month = month_of(token);
    }
  }
  if (!day || month == 0 || !year) return std::nullopt;
  Wide seconds = (days_to_month_start(*year, month) + Wide(*day) - 1) * 86400 + time.value_or(0);
  if (seconds < 0) return 0;
  return seconds > Wide(kLatestExpiry) ? kLatestExpiry : static_cast<uint64_t>(seconds);
}

std::string escape_field(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c <= 0x7E && c != '%') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::optional<std::string> unescape_field(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size() || hex(text[i + 1]) < 0 || hex(text[i + 2]) < 0) return std::nullopt;
    out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
    i += 2;
  }
  if (!base::is_valid_utf8(out)) return std::nullopt;
  return out;
}

}  // namespace cookies
}  // namespace net
