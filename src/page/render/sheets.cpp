// Collecting a document's author style sheets in cascade order.
#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "page/render/render.h"

namespace render {

namespace {

struct SheetSource {
  bool link = false;
  std::string key_or_url;  // the inline key, or the link's sheet name
  std::string text;        // inline CSS text
  std::optional<std::string> media;
  std::optional<LinkSheet> request;  // what a link asks for
  // A link's sheet as a script wrote it, in place of the text it loaded,
  // and the URL that answered the link.
  std::optional<std::string> edited;
  std::string answered_at;
};

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

bool has_token(std::string_view list, std::string_view token) {
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && is_ascii_space(list[i])) ++i;
    size_t start = i;
    while (i < list.size() && !is_ascii_space(list[i])) ++i;
    if (list.substr(start, i - start) == token) return true;
  }
  return false;
}

std::optional<std::string> attr(const dom::ElementData& e, std::string_view name) {
  auto v = e.get_attribute(name);
  return v ? std::optional<std::string>(std::string(*v)) : std::nullopt;
}

void collect_style(const dom::Document& doc, dom::NodeId id, const dom::ElementData& e, bool screen,
                   std::vector<SheetSource>& out) {
  auto media = attr(e, "media");
  std::string m = media ? ascii_lower(*media) : "all";
  if (screen && m.find("print") != std::string::npos && m.find("screen") == std::string::npos &&
      m.find("all") == std::string::npos) {
    return;
  }
  out.push_back({false, {}, doc.text_content(id), std::move(media), std::nullopt});
}

void collect_link(const dom::Document& doc, dom::NodeId id, const dom::ElementData& e, const net::Url& base,
                  bool screen, std::vector<SheetSource>& out) {
  auto rel = e.get_attribute("rel");
  std::string tokens = rel ? ascii_lower(*rel) : std::string();
  if (!has_token(tokens, "stylesheet") || has_token(tokens, "alternate")) return;
  // A disabled link is neither requested nor applied until a script takes
  // the attribute away (theme switchers ship their other themes so).
  if (e.get_attribute("disabled")) return;
  auto media = attr(e, "media");
  if (screen && media && trim(*media) == "print") return;
  auto href = e.get_attribute("href");
  if (!href) return;
  auto url = base.join(*href);
  if (!url) return;
  auto edited = doc.link_sheets.find(id);
  std::optional<std::string> text;
  std::string answered_at;
  if (edited != doc.link_sheets.end() && edited->second.url == url->serialize()) {
    text = edited->second.text;
    answered_at = edited->second.answered_at;
  }
  LinkSheet request = link_sheet_of(e, std::move(*url));
  std::string name = link_sheet_name(request);
  out.push_back(
      {true, std::move(name), {}, std::move(media), std::move(request), std::move(text), std::move(answered_at)});
}

bool in_noscript(const dom::Document& doc, dom::NodeId id) {
  for (auto at = doc.node(id).parent; at; at = doc.node(*at).parent)
    if (doc.node(*at).data.is_element_named("noscript")) return true;
  return false;
}

// Whether the policy lets the sheet of the source just collected for the
// element apply; a refused one is never requested and its refusal is told
// once for each text or URL the element has.
bool policy_allows(RenderState::SheetPolicy& policy, const dom::ElementData& e, dom::NodeId id,
                   const SheetSource& s) {
  const std::string& key = s.link ? s.key_or_url : s.text;
  auto [at, fresh] = policy.verdicts.try_emplace(id);
  if (!fresh && at->second.first == key) return at->second.second;
  auto nonce = e.get_attribute("nonce");
  std::optional<net::Url> url;
  if (s.request) url = s.request->url;
  auto refused = net::csp::refused_sheet(*policy.policies, policy.self, nonce.value_or(""), url, s.text, id);
  at->second = {key, !refused};
  if (refused) policy.refusals.push_back(std::move(*refused));
  return !refused;
}

std::vector<SheetSource> sources(const dom::Document& doc, const net::Url& base, bool screen, bool noscript_off,
                                 RenderState::SheetPolicy& policy) {
  std::vector<SheetSource> out;
  // The document's counts of the style and link elements it made bound how
  // many the tree holds, so the walk ends at the last one: most pages have
  // all of theirs in the head.
  uint64_t left = doc.elements_created_named("style") + doc.elements_created_named("link");
  for (auto id = doc.node(0).first_child; id && left; id = doc.next_in_tree_order(*id, 0)) {
    const dom::ElementData* e = doc.element(*id);
    if (!e || (e->name != "style" && e->name != "link")) continue;
    --left;
    if (doc.in_template(*id) || (noscript_off && in_noscript(doc, *id))) continue;
    if (doc.sheets_off.contains(*id)) continue;
    const size_t before = out.size();
    if (e->name == "style") {
      collect_style(doc, *id, *e, screen, out);
    } else {
      collect_link(doc, *id, *e, base, screen, out);
    }
    if (policy.policies && out.size() > before && !policy_allows(policy, *e, *id, out.back())) out.pop_back();
  }
  for (std::string& text : doc.adopted_sheet_texts(0)) {
    out.push_back({false, {}, std::move(text), std::nullopt, std::nullopt});
  }
  return out;
}

// The inline sources' keys, each hashed only when its text is not the one
// its place in the order had at the last update.
void key_inline_sources(std::vector<SheetSource>& found, std::vector<InlineSheetSlot>& slots) {
  size_t k = 0;
  for (SheetSource& s : found) {
    if (s.link) {
      // An edited link sheet is keyed by its text and its URL, which its
      // url()s resolve against.
      if (s.edited) s.text = "edited:" + inline_sheet_key(*s.edited) + " " + s.answered_at;
      continue;
    }
    if (k == slots.size()) slots.emplace_back();
    InlineSheetSlot& slot = slots[k++];
    if (slot.key.empty() || slot.text != s.text) {
      slot.key = inline_sheet_key(s.text);
      slot.text = s.text;
    }
    s.key_or_url = slot.key;
  }
  slots.resize(k);
}

// An edited link sheet's signature also says which of the sheets its
// changed @imports wait for have come.
std::string signature(const SheetSource& s, const RenderState& state) {
  std::string media = s.media.value_or("");
  if (!s.link) return s.key_or_url + "@" + media;
  if (!state.sheet_cache.contains("url:" + s.key_or_url)) return "missing:" + s.key_or_url;
  if (!s.edited) return "url:" + s.key_or_url + "@" + media;
  std::string out = s.text + "@" + media;
  if (auto wait = state.edited_imports.find(s.text); wait != state.edited_imports.end()) {
    for (const std::string& name : wait->second) out += state.sheet_cache.contains("url:" + name) ? '+' : '-';
  }
  return out;
}

bool same_condition(const css::MediaCondition& a, const css::MediaCondition& b);
bool same_value(const css::MediaValue& a, const css::MediaValue& b) {
  return a.kind == b.kind && a.number == b.number && a.ident == b.ident;
}
bool same_feature(const css::MediaFeature& a, const css::MediaFeature& b) {
  return a.name == b.name && std::ranges::equal(a.comparisons, b.comparisons, [](const auto& x, const auto& y) {
           return x.op == y.op && same_value(x.value, y.value);
         });
}
bool same_condition(const css::MediaCondition& a, const css::MediaCondition& b) {
  return a.kind == b.kind && same_feature(a.feature, b.feature) && std::ranges::equal(a.children, b.children, same_condition);
}
bool same_query(const css::MediaQuery& a, const css::MediaQuery& b) {
  return a.negated == b.negated && a.media_type == b.media_type && a.condition.has_value() == b.condition.has_value() &&
         (!a.condition || same_condition(*a.condition, *b.condition));
}
// Whether a script's edit left a sheet's @import rules as they were.
bool same_imports(const std::vector<css::ImportRule>& a, const std::vector<css::ImportRule>& b) {
  return std::ranges::equal(a, b, [](const css::ImportRule& x, const css::ImportRule& y) {
    return x.url == y.url && x.layered == y.layered && x.layer == y.layer &&
           std::ranges::equal(x.media.queries, y.media.queries, same_query);
  });
}

// The sheets of an edited link sheet's @imports where the edit changed
// them: each import's sheet as a link of its URL loads it (fetched once,
// late), under the import's media list and layer. The names of those still
// to come go to `waiting`.
void add_edited_imports(RenderState& state, const css::Stylesheet& own, const net::Url& base,
                        const std::optional<std::string>* media, std::vector<std::string>& waiting,
                        std::vector<std::pair<SheetHandle, const std::optional<std::string>*>>& entries) {
  for (const css::ImportRule& rule : own.imports) {
    auto url = net::Url::parse(rule.url);
    if (!url) url = base.join(rule.url);
    if (!url) continue;
    LinkSheet link{*url, {}, std::nullopt};
    std::string name = link_sheet_name(link);
    auto hit = state.sheet_cache.find("url:" + name);
    if (hit == state.sheet_cache.end()) {
      if (state.requested_sheet_urls.insert(name).second) state.pending_sheet_urls.push_back(std::move(link));
      waiting.push_back(std::move(name));
      continue;
    }
    for (const SheetHandle& sheet : hit->second) {
      entries.emplace_back(std::make_shared<const css::Stylesheet>(css::place_imported_sheet(*sheet, rule)), media);
    }
    waiting.push_back(std::move(name));
  }
}

std::optional<css::MediaQueryList> media_condition(const std::optional<std::string>& media) {
  if (!media) return std::nullopt;
  std::string_view t = trim(*media);
  if (t.empty() || ascii_lower(t) == "all") return std::nullopt;
  return css::parse_media_list(t);
}

// Every text a style element or constructed sheet ever had stays in the
// cache otherwise: a sheet edited and read a thousand times would keep a
// thousand parsed copies of itself.
// The texts parsed here that no source has now go.
void drop_unused_inline_sheets(RenderState& state, const std::vector<SheetSource>& found) {
  std::unordered_set<std::string_view> used;
  for (const SheetSource& s : found) {
    if (!s.link) used.insert(s.key_or_url);
    if (s.edited) used.insert(s.text);
  }
  std::erase_if(state.parsed_inline_keys, [&](const std::string& key) {
    if (used.contains(key)) return false;
    state.sheet_cache.erase(key);
    state.edited_imports.erase(key);
    return true;
  });
}

}  // namespace

void collect_sheets(RenderState& state) {
  std::vector<SheetSource> found;
  {
    auto doc = state.document->borrow();
    found = sources(*doc, state.base_url, state.media_kind == kScreen, state.noscript_sheets_off, state.sheet_policy);
  }
  key_inline_sources(found, state.inline_sheet_slots);
  std::vector<std::string> signatures;
  signatures.reserve(found.size());
  for (const SheetSource& s : found) signatures.push_back(signature(s, state));
  if (state.sheet_signatures == signatures) {
    state.style_dirty = false;
    return;
  }

  std::vector<std::pair<SheetHandle, const std::optional<std::string>*>> entries;
  const css::UrlResolver resolver = url_resolver(state.base_url);
  if (std::string base = state.base_url.serialize(); base != state.sheet_pieces_base) {
    state.sheet_pieces = {};
    for (InlineSheetSlot& slot : state.inline_sheet_slots) slot.split = {};
    state.sheet_pieces_base = std::move(base);
  }
  bool parsed = false;
  size_t inline_at = 0;
  for (const SheetSource& s : found) {
    if (s.link) {
      auto hit = state.sheet_cache.find("url:" + s.key_or_url);
      if (hit == state.sheet_cache.end()) {
        if (state.requested_sheet_urls.insert(s.key_or_url).second) state.pending_sheet_urls.push_back(*s.request);
        continue;
      }
      if (!s.edited) {
        for (const SheetHandle& sheet : hit->second) entries.emplace_back(sheet, &s.media);
        continue;
      }
      // The sheets it imported as loaded while its @imports are those it
      // loaded with, then its own as the script left it.
      const std::vector<SheetHandle>& loaded = hit->second;
      const net::Url link = net::Url::parse(s.answered_at).value_or(state.base_url);
      auto own = state.sheet_cache.find(s.text);
      if (own == state.sheet_cache.end()) {
        auto sheet = std::make_shared<const css::Stylesheet>(css::parse_stylesheet(*s.edited, url_resolver(link)));
        own = state.sheet_cache.emplace(s.text, std::vector<SheetHandle>{sheet}).first;
        state.parsed_inline_keys.insert(s.text);
        parsed = true;
      }
      const css::Stylesheet& edited = *own->second.front();
      if (loaded.empty() || same_imports(edited.imports, loaded.back()->imports)) {
        for (size_t k = 0; k + 1 < loaded.size(); ++k) entries.emplace_back(loaded[k], &s.media);
      } else {
        std::vector<std::string> waiting;
        add_edited_imports(state, edited, link, &s.media, waiting, entries);
        state.edited_imports[s.text] = std::move(waiting);
      }
      entries.emplace_back(own->second.front(), &s.media);
      continue;
    }
    css::PieceSplit& split = state.inline_sheet_slots[inline_at++].split;
    auto hit = state.sheet_cache.find(s.key_or_url);
    if (hit == state.sheet_cache.end()) {
      auto sheet = std::make_shared<const css::Stylesheet>(
          css::parse_stylesheet_in_pieces(s.text, resolver, state.sheet_pieces, &split));
      hit = state.sheet_cache.emplace(s.key_or_url, std::vector<SheetHandle>{sheet}).first;
      state.parsed_inline_keys.insert(s.key_or_url);
      parsed = true;
    }
    for (const SheetHandle& sheet : hit->second) entries.emplace_back(sheet, &s.media);
  }
  if (parsed) {
    state.sheet_pieces.sweep();
    drop_unused_inline_sheets(state, found);
  }
  static const std::optional<std::string> kNoMedia;
  for (const SheetHandle& sheet : state.extra_sheets) entries.emplace_back(sheet, &kNoMedia);

  css::StyleSet& set = state.style_set;
  set.author_sheets.clear();
  set.author_media.clear();
  for (auto& [sheet, media] : entries) {
    set.author_sheets.push_back(sheet);
    set.author_media.push_back(media_condition(*media));
  }
  set.invalidate();
  state.sheet_signatures = std::move(signatures);
  state.style_dirty = false;
}

}  // namespace render
