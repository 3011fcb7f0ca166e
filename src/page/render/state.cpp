/*
 * Keeps what the render passes share: a process-wide dark-mode flag, the keys and names that tell
 * style sheets apart, style map access and the change journal. The style map functions agree on
 * one pseudo code: 0 is the node itself, 1 the before map, other values the after map. Journal
 * positions count from base, which grows by whatever is dropped, so base plus index never names
 * two different entries.
 */
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>

#include "css/ua.h"
#include "net/cors.h"
#include "net/headers.h"
#include "net/integrity.h"
#include "page/render/render.h"

namespace render {

namespace {
std::atomic<bool> g_prefers_dark{false};

// Needs b from 1 to 63: with 0 the right shift would be by 64 bits, which is undefined.
uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// SipHash-1-3 with both keys zero.
uint64_t siphash13(std::string_view data) {
  uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL;
  uint64_t v2 = 0x6c7967656e657261ULL, v3 = 0x7465646279746573ULL;
  auto round = [&] {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  };
  size_t n = data.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t m = 0;
    // Both branches read the bytes as a little-endian word, so a text hashes alike on either kind
    // of machine.
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&m, data.data() + i, 8);
    } else {
      for (int k = 0; k < 8; ++k) m |= uint64_t(uint8_t(data[i + k])) << (8 * k);
    }
    v3 ^= m;
    round();
    v0 ^= m;
  }
  // The final word is mixed in even for empty input. With 11 bytes, bytes 8 to 10 fill its low
  // three bytes and the top byte holds 11.
  uint64_t last = uint64_t(n & 0xff) << 56;
  for (size_t k = 0; i + k < n; ++k) last |= uint64_t(uint8_t(data[i + k])) << (8 * k);
  v3 ^= last;
  round();
  v0 ^= last;
  v2 ^= 0xff;
  round(); round(); round();
  return v0 ^ v1 ^ v2 ^ v3;
}
}  // namespace

void set_prefers_dark(bool dark) { g_prefers_dark.store(dark, std::memory_order_relaxed); }
bool prefers_dark() { return g_prefers_dark.load(std::memory_order_relaxed); }

std::string inline_sheet_key(std::string_view text) {
  std::string data(text);
  data += '\xFF';
  // Room for the 16 hex digits of 64 bits and the terminator; leading zeros are not printed, so
  // keys vary in length.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(siphash13(data)));
  return std::string("inline:") + hex;
}

LinkSheet link_sheet_of(const dom::ElementData& link, net::Url url) {
  auto integrity = link.get_attribute("integrity");
  auto cross_origin = link.get_attribute("crossorigin");
  auto policy = link.get_attribute("referrerpolicy");
  // An absent crossorigin stays nullopt, distinct from an empty one, while an absent and an
  // unparsable referrerpolicy both become Empty.
  return {std::move(url), integrity ? std::string(*integrity) : std::string(),
          cross_origin ? std::optional<std::string>(std::string(*cross_origin)) : std::nullopt,
          policy ? net::parse_referrer_policy(*policy).value_or(net::ReferrerPolicy::Empty) : net::ReferrerPolicy::Empty};
}

std::string link_sheet_name(std::string_view url, std::string_view integrity,
                            const std::optional<std::string>& cross_origin) {
  std::string name(url);
  const bool digests = net::has_integrity_digests(integrity);
  const net::CorsMode mode = net::cors_mode_of_attribute(cross_origin);
  // A plain link is named by its URL alone. Otherwise the mode joins the name, so a.css fetched
  // anonymously without digests becomes "a.css anonymous "; the None case below is reached only
  // with digests.
  if (!digests && mode == net::CorsMode::None) return name;
  switch (mode) {
    case net::CorsMode::None: name += " no-cors "; break;
    case net::CorsMode::Anonymous: name += " anonymous "; break;
    case net::CorsMode::Credentials: name += " use-credentials "; break;
  }
  if (digests) name += net::trim_white_space(integrity);
  return name;
}

css::UrlResolver url_resolver(const net::Url& base) {
  // Captures a copy of the base, so the resolver may outlive the caller's URL; text that does not
  // join gives an empty string.
  return [base](std::string_view text) {
    auto joined = base.join(text);
    return joined ? joined->serialize() : std::string();
  };
}

RenderState::RenderState(SharedDocument document_, net::Url base_url_, SheetCache sheet_cache_,
                         std::vector<SheetHandle> extra_sheets_, std::string label_)
    : base_url(std::move(base_url_)),
      extra_sheets(std::move(extra_sheets_)),
      label(std::move(label_)),
      document(std::move(document_)),
      sheet_cache(std::move(sheet_cache_)),
      animations(base::make_rc<base::Cell<css::AnimationStore>>()) {
  style_set.ua_sheet = css::ua_stylesheet();
}

RenderState::~RenderState() { boxes_replaced(); }

css::SharedStyle style_map_get(const StyleMap& map, dom::NodeId node, uint8_t pseudo) {
  if (pseudo == 0) return node < map.styles.size() ? map.styles[node] : nullptr;
  const auto& side = pseudo == 1 ? map.before : map.after;
  if (side.empty()) return nullptr;
  auto it = side.find(node);
  return it == side.end() ? nullptr : it->second;
}

void style_map_replace(StyleMap& map, const dom::Document& document, dom::NodeId node, uint8_t pseudo,
                       const css::SharedStyle& old, const css::SharedStyle& next) {
  if (pseudo != 0) {
    (pseudo == 1 ? map.before : map.after)[node] = next;
    return;
  }
  if (node < map.styles.size()) map.styles[node] = next;
  for (auto c = document.node(node).first_child; c; c = document.node(*c).next_sibling) {
    // Children holding the very same style object as the node follow it, one level down. Without
    // the check on old, a null old would match every unstyled child.
    if (old && *c < map.styles.size() && map.styles[*c] == old) map.styles[*c] = next;
  }
}

void journal_changes(ChangeJournal& journal, const dom::ChangeLog& log, bool complete) {
  // A journal no copy caught up with in this long is dropped whole.
  constexpr size_t kMaxJournal = size_t(1) << 16;
  // Checked before appending, so one log may carry the journal past the limit until the next call.
  // With base 100 and 70000 entries, base becomes 70100.
  if (journal.nodes.size() > kMaxJournal) {
    journal.base += journal.nodes.size();
    journal.nodes.clear();
  }
  if (!complete || log.overflow) {
    // One gap entry stands for the whole log, whose entries are not recorded.
    journal.nodes.push_back(ChangeJournal::kGap);
    return;
  }
  for (const dom::ChangeLog::Entry& e : log.entries) {
    using Kind = dom::ChangeLog::Kind;
    if (e.kind == Kind::Attribute || e.kind == Kind::Children || e.kind == Kind::Removed || e.kind == Kind::Text)
      journal.nodes.push_back(e.node);
  }
}

}  // namespace render
