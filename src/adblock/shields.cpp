/*
 * Decides whether a page's request goes to an advertising or tracking host, and collects the CSS
 * selectors for such page elements. load fills a ShieldsState from the built-in lists and, given a
 * data directory, from a filter file and a list of switched-off sites. blocks_url then asks
 * is_active_for and looks up the request's host and its parent domains. switched_off_sites is read
 * under a shared lock, whereas the host set is read without one and so must not change while
 * requests are being checked.
 */
#include "adblock/shields.h"

#include <mutex>

#include "base/file.h"
#include "base/utf.h"
#include "net/headers.h"
#include "net/site.h"

namespace shields {
namespace {

// Advertising, tracking and consent-banner services.
constexpr std::string_view kBuiltInHosts = R"(
doubleclick.net googlesyndication.com googleadservices.com google-analytics.com googletagmanager.com
googletagservices.com adservice.google.com pagead2.googlesyndication.com adnxs.com adsrvr.org
advertising.com amazon-adsystem.com criteo.com criteo.net outbrain.com taboola.com scorecardresearch.com
quantserve.com quantcount.com moatads.com rubiconproject.com pubmatic.com openx.net casalemedia.com
indexww.com adform.net smartadserver.com yieldmo.com sharethrough.com teads.tv 33across.com lijit.com
sovrn.com contextweb.com bidswitch.net spotxchange.com spotx.tv springserve.com media.net
adsafeprotected.com doubleverify.com serving-sys.com sizmek.com flashtalking.com adroll.com
perfectaudience.com revcontent.com mgid.com zergnet.com content.ad adblade.com infolinks.com chitika.com
propellerads.com popads.net popcash.net exoclick.com juicyads.com trafficjunky.net adcash.com
hilltopads.net clickadu.com mathtag.com bluekai.com krxd.net demdex.net omtrdc.net everesttech.net
exelator.com eyeota.net lotame.com crwdcntrl.net agkn.com rlcdn.com tapad.com adsymptotic.com
bounceexchange.com hotjar.com mouseflow.com fullstory.com crazyegg.com luckyorange.com inspectlet.com
clicktale.net sessioncam.com mixpanel.com segment.io segment.com amplitude.com heap.io kissmetrics.com
chartbeat.com chartbeat.net parsely.com newrelic.com nr-data.net optimizely.com branch.io appsflyer.com
adjust.com kochava.com app-measurement.com facebook.net connect.facebook.net pixel.facebook.com
ads.linkedin.com px.ads.linkedin.com snap.licdn.com analytics.twitter.com ads-twitter.com
static.ads-twitter.com ads.pinterest.com ct.pinterest.com analytics.tiktok.com ads.tiktok.com bat.bing.com
ads.yahoo.com analytics.yahoo.com yieldmanager.com adtechus.com atdmt.com atwola.com adition.com
adspirit.de yandexadexchange.net mc.yandex.ru an.yandex.ru adriver.ru top-fwz1.mail.ru counter.yadro.ru
tns-counter.ru hit.gemius.pl gemius.pl adocean.pl onetrust.com cookielaw.org cookiebot.com consensu.org
quantcast.com trustarc.com evidon.com ghostery.net statcounter.com histats.com clicky.com getclicky.com
woopra.com addthis.com addtoany.com sharethis.com disqusads.com zemanta.com nativo.com triplelift.com
gumgum.com undertone.com conversantmedia.com yieldlab.net smaato.net inmobi.com mopub.com
unityads.unity3d.com
)";

// One comma-separated selector list, which load stores as a single entry.
constexpr std::string_view kBuiltInSelectors = R"(
.adsbygoogle, ins.adsbygoogle, [id^="div-gpt-ad"], [id^="google_ads_"], [id^="ad-slot"], .ad-container,
.ad-wrapper, .ad-banner, .ad-slot, .ad-unit, .advert, .advertisement, .ads-container, .sponsored-content,
.taboola, #taboola-below-article-thumbnails, .OUTBRAIN, .ob-widget, [class^="ad-"][class$="-container"],
#cookie-banner, .cookie-banner, #onetrust-banner-sdk, #onetrust-consent-sdk, .cc-window,
#CybotCookiebotDialog, .fc-consent-root, amp-ad, amp-embed
)";

// Lines split at LF, a CR before the LF dropped, each trimmed of white space.
template <class F>
void for_each_line(std::string_view text, F&& f) {
  // A final LF does not produce an extra empty line, but empty lines in between are passed on:
  // "a\n\nb\n" calls f with "a", "" and "b".
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(net::trim_white_space(line));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// ASCII only, so a wildcard or a slash ends the host part in host_rule.
bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.';
}

// "||host" or "||host^options": the host, or none for any other form.
std::optional<std::string> host_rule(std::string_view rest) {
  size_t n = 0;
  while (n < rest.size() && is_host_char(rest[n])) ++n;
  if (n == 0) return std::nullopt;
  // After the host only the end or a '^' may follow, with no '/' behind it, since a rule for one
  // path must not block the whole host. "ads.example.com^$script" gives "ads.example.com", while
  // "example.com/ads" and "ads*.example.com" give none.
  if (n < rest.size() && (rest[n] != '^' || rest.find('/', n + 1) != std::string_view::npos)) {
    return std::nullopt;
  }
  // Lowered because blocks_url looks hosts up by exact match.
  return net::ascii_lowered(rest.substr(0, n));
}

std::optional<std::string> read_text(const std::filesystem::path& path) {
  auto text = base::read_file(path.string());
  // Sanitising leaves valid UTF-8 unchanged, so a difference reveals invalid bytes. The caller
  // cannot tell this from an unreadable file: both give none.
  if (!text || base::sanitize_utf8(*text) != *text) return std::nullopt;  // not UTF-8: skipped
  return *text;
}

}  // namespace

// Expects a line already trimmed. A rule in a form not handled here is ignored without notice.
void apply_filter_line(ShieldsState& state, std::string_view line) {
  if (line.empty() || line[0] == '[' || line[0] == '!' || line.size() == 1) return;
  if (line.starts_with("@@")) return;  // exceptions are not supported
  // Only selectors for all sites start this way; "example.com##.banner" matches neither form and
  // adds nothing.
  if (line.starts_with("##")) {
    std::string_view selector = line.substr(2);
    // A selector containing one of these is dropped whole: "##div:has-text(Ad)" adds nothing.
    for (std::string_view unsupported : {":-abp", ":has-text", ":style"}) {
      if (selector.find(unsupported) != std::string_view::npos) return;
    }
    state.cosmetic_selectors.emplace_back(selector);
    return;
  }
  if (line.starts_with("||")) {
    if (auto host = host_rule(line.substr(2))) state.blocked_hosts.insert(*host);
  }
}

// The copy shares no containers with the original, so changing one leaves the other alone. The
// blocked count and the switch-off file path are not carried over.
std::shared_ptr<ShieldsState> private_copy(const ShieldsState& state) {
  auto copy = std::make_shared<ShieldsState>();
  copy->cosmetic_selectors = state.cosmetic_selectors;
  copy->blocked_hosts = state.blocked_hosts;
  {
    // Only the source needs locking: nobody else can see the copy yet. The scope ends the lock as
    // soon as the set is copied.
    std::shared_lock lock(state.switched_off_mutex);
    copy->switched_off_sites = state.switched_off_sites;
  }
  copy->enabled = state.enabled;
  return copy;
}

std::shared_ptr<ShieldsState> load(const std::optional<std::filesystem::path>& data_dir) {
  auto state = std::make_shared<ShieldsState>();
  std::string_view hosts = kBuiltInHosts;
  while (!hosts.empty()) {
    size_t start = hosts.find_first_not_of(" \t\r\n");
    // Only white space is left, as after the last host of the list.
    if (start == std::string_view::npos) break;
    size_t end = hosts.find_first_of(" \t\r\n", start);
    state->blocked_hosts.emplace(hosts.substr(start, end - start));
    // A host that runs to the end of the text empties the view and so ends the loop.
    hosts.remove_prefix(end == std::string_view::npos ? hosts.size() : end);
  }
  state->cosmetic_selectors.emplace_back(net::trim_white_space(kBuiltInSelectors));
  if (data_dir) {
    if (auto text = read_text(*data_dir / "filters.txt")) {
      for_each_line(*text, [&](std::string_view line) { apply_filter_line(*state, line); });
    }
    // Set before the read and kept even when the file cannot be read, so the state knows the path
    // either way.
    state->switch_off_file = *data_dir / "shields-down.txt";
    if (auto text = read_text(*state->switch_off_file)) {
      for_each_line(*text, [&](std::string_view line) {
        if (!line.empty()) state->switched_off_sites.emplace(line);
      });
    }
  }
  return state;
}

// The global switch overrules the per-site set; the site must match an entry exactly.
bool is_active_for(const ShieldsState& state, std::string_view site) {
  if (!state.enabled) return false;
  std::shared_lock lock(state.switched_off_mutex);
  return !state.switched_off_sites.contains(std::string(site));
}

bool blocks_url(ShieldsState& state, const net::Url& url, std::string_view site) {
  if (url.scheme != "http" && url.scheme != "https") return false;
  if (!is_active_for(state, site)) return false;
  if (net::registrable_domain(url.host) == site) return false;  // first party
  std::string_view candidate = url.host;
  // Drops one leading label per turn. With "example.com" in the set, "a.ads.example.com" misses,
  // "ads.example.com" misses and "example.com" hits. Cutting at dots keeps "notexample.com" from
  // matching.
  for (;;) {
    if (state.blocked_hosts.contains(std::string(candidate))) {
      state.blocked_count.fetch_add(1);
      return true;
    }
    size_t dot = candidate.find('.');
    if (dot == std::string_view::npos) return false;
    candidate.remove_prefix(dot + 1);
  }
}

}  // namespace shields
