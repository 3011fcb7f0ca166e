// Committing a loaded document: the page, its style state and the records it
// shares with its script host and its frames.
#include <atomic>

#include "base/utf.h"
#include "js/control_check.h"
#include "js/engine.h"
#include "js/frames.h"
#include "net/ascii.h"
#include "net/client.h"
#include "net/ip_host.h"
#include "page/jobs.h"
#include "net/site.h"
#include "page/frames/frame.h"
#include "page/sandbox.h"
#include "page/page.h"

namespace page {

namespace {

std::string_view trim_white(std::string_view s) {
  auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
  while (!s.empty() && white(s.front())) s.remove_prefix(1);
  while (!s.empty() && white(s.back())) s.remove_suffix(1);
  return s;
}

// Splits on Unicode white space.
bool has_token(std::string_view list, std::string_view token) {
  size_t start = 0, i = 0;
  while (i < list.size()) {
    size_t at = i;
    if (base::is_unicode_white_space(base::next_utf8(list, i))) {
      if (list.substr(start, at - start) == token) return true;
      start = i;
    }
  }
  return list.substr(start) == token;
}

std::shared_ptr<const css::Stylesheet> sheet_of(std::string_view css) {
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  return std::make_shared<const css::Stylesheet>(css::parse_stylesheet(css, keep));
}

bool scripting_on(const net::Url& url, const std::optional<PageServices>& services,
                  const std::optional<FrameContext>& frame) {
  if (!services) return false;
  const std::string& s = url.scheme;
  if (!frame) return s == "http" || s == "https" || s == "file";
  // A frame document runs in a realm beside its parent's, so it needs the
  // browsing context the parent's realm gave it, or will give it.
  return (frame->context.has_value() && frame->context->table != nullptr) || frame->context_later;
}

// The origin a frame realm is given: the one the frame code chose (opaque
// "null" in a sandbox without allow-same-origin and for data: documents,
// a blob: document's creator's), whatever else holds; an about: document
// has its parent's; a local file its parent may not read, or one framed by
// a document that is itself a stranger to the page, is opaque too;
// otherwise its URL's.
std::optional<std::string> frame_realm_origin(const net::Url& url, const FrameContext& frame,
                                              js::RealmStack& table) {
  if (frame.origin) return frame.origin;
  if (url.scheme != "about" && url.scheme != "file") return std::nullopt;
  auto parent = js::frames::parent_of(table, frame.context->id);
  auto realm = parent ? js::frames::lookup(table, *parent) : nullptr;
  if (url.scheme == "about") return realm ? std::optional(realm->origin) : std::nullopt;
  if (!realm || realm->origin.starts_with("null") || !net::local_read_allowed(realm->url, url)) return "null";
  return std::nullopt;
}

// An about:srcdoc or about:blank frame document takes from the document
// above it the base URL it resolves against when it has no base element
// (else the one the page was committed with), and, when it is of that
// document's origin, the URL that stands for the origin in its requests.
void take_creators_urls(js::RealmState& realm, const Page& page, const FrameContext& frame, js::RealmStack& table) {
  auto parent = js::frames::parent_of(table, frame.context->id);
  auto above = parent ? js::frames::lookup(table, *parent) : nullptr;
  realm.fallback_base = above ? above->document_base() : page.base_url;
  if (above && above->origin == realm.origin && js::frames::script_origin(realm.origin) != "null") {
    realm.creator_url = above->origin_url();
  }
}

// The partition a frame document of origin `own` keeps its storage in: the
// top-level page's site, and whether the document or any frame between it
// and the top-level page is of another site. An opaque top-level page is a
// site of its own that no other page shares.
js::StoragePartition storage_partition(const FrameContext& frame, std::string_view own) {
  js::StoragePartition partition;
  std::optional<std::string> top =
      frame.ancestors.empty() ? std::nullopt : net::origin_site(frame.ancestors.back().text);
  if (!top) {
    if (frame.tree && frame.tree->opaque_site.empty()) {
      static std::atomic<uint64_t> opaque_sites{0};
      frame.tree->opaque_site = "null#" + std::to_string(++opaque_sites);
    }
    partition.top_site = frame.tree ? frame.tree->opaque_site : std::string("null");
    partition.cross_site = true;
    return partition;
  }
  partition.top_site = *top;
  partition.cross_site = net::origin_site(own) != top;
  for (size_t i = 0; i + 1 < frame.ancestors.size() && !partition.cross_site; ++i) {
    partition.cross_site = net::origin_site(frame.ancestors[i].text) != top;
  }
  return partition;
}

base::Result<std::shared_ptr<js::ScriptEngine>> start_engine(const Page& page, const PageServices& services,
                                                             const std::optional<FrameContext>& frame) {
  if (!services.script_host) return base::fail("no script host for this page");
  base::Result<std::unique_ptr<js::ScriptEngine>> engine = base::fail("");
  if (frame) {
    auto table = std::static_pointer_cast<js::RealmStack>(frame->context->table);
    std::optional<std::string> origin = frame_realm_origin(page.url, *frame, *table);
    js::StoragePartition partition =
        storage_partition(*frame, origin ? *origin : EmbedderOrigin::of_url(page.url).text);
    // Below an opaque top-level page nothing a frame stores outlives the page.
    auto folder = partition.top_site.starts_with("null") ? std::nullopt : services.storage_folder;
    engine = js::ScriptEngine::new_frame_realm(table, frame->context->id, page.document, page.url,
                                               services.script_host(page), std::move(folder), std::move(origin),
                                               frame->scripts_disabled, std::move(partition));
    if (engine) {
      js::RealmState& realm = (*engine)->realm();
      realm.sandboxed = frame->sandbox.sandboxed;
      realm.top_navigation_allowed = frame->sandbox.allow_top_navigation;
      realm.top_navigation_needs_activation = frame->sandbox.top_navigation_needs_activation;
      if (page.url.scheme == "about") take_creators_urls(realm, page, *frame, *table);
    }
  } else {
    const bool opaque = page.origin == "null";
    engine = js::ScriptEngine::create(page.document, page.url, services.script_host(page),
                                      opaque ? std::nullopt : services.storage_folder, js::ScriptLimits{}, opaque);
    if (engine) (*engine)->share_session_storage(services.session_storage);
  }
  if (!engine) return base::fail(engine.error());
  // The pictures the page's scripts make and the document's images are held
  // under one budget, the one the page's frames share; their canvases under
  // another the frame tree shares.
  (*engine)->realm().image_budget = page.image_budget;
  (*engine)->realm().canvas_budget = page.canvas_budget;
  return std::shared_ptr<js::ScriptEngine>(std::move(*engine));
}

bool is_handler_attribute(std::string_view name) {
  return name.size() > 2 && (name[0] == 'o' || name[0] == 'O') && (name[1] == 'n' || name[1] == 'N');
}

bool is_javascript_url(std::string_view value) {
  std::string_view v = trim_white(value);
  return v.size() >= 11 && net::ascii_lowered(v.substr(0, 11)) == "javascript:";
}

}  // namespace

// Whether a committed document needs its realm at once: it has scripts,
// event-handler attributes or javascript: URLs anywhere (template contents
// included), or media elements, which load and play through the realm; a
// frame document also for frames of its own, which take their browsing
// context from it. A top-level page's frames wait for its realm.
bool needs_realm_at_commit(const LoadOutcome& outcome, bool in_frame) {
  if (!outcome.scripts.empty() || !outcome.import_map_texts.empty() || !outcome.module_sources.empty()) return true;
  for (const dom::Node& node : outcome.document.nodes) {
    const dom::ElementData* e = node.data.element();
    if (!e) continue;
    const std::string& n = e->name;
    if (n == "script" || n == "frame" || n == "object" || n == "embed" || n == "video" || n == "audio") return true;
    if (n == "iframe" && in_frame) return true;
    for (const dom::Attribute& a : e->attrs) {
      if (is_handler_attribute(a.name) || is_javascript_url(a.value)) return true;
    }
  }
  return false;
}

namespace {

// Gives the frame of the tree bound to browsing context `id` the realm its
// document was committed without; nothing when no free frame has that context.
void realize_context(FrameTree& tree, uint32_t id) {
  std::vector<FrameHandle> live;
  for (const WeakFrameHandle& weak : tree.frames) {
    if (auto handle = weak.lock()) live.push_back(std::move(handle));
  }
  for (const FrameHandle& handle : live) {
    if (handle->is_borrowed()) continue;
    auto frame = handle->borrow_mut();
    if (!frame->context || frame->context->id != id) continue;
    frame->page.ensure_realm();
    return;
  }
}

// The tree a top-level page shares with all its frames, from its services.
std::shared_ptr<FrameTree> new_frame_tree(const std::string& site, const PageServices& services,
                                          render::RequestQueue top_requests) {
  auto tree = std::make_shared<FrameTree>();
  tree->site = site;
  tree->storage_dir = services.storage_folder;
  tree->client = services.client;
  tree->pool = services.pool;
  tree->request_log = services.net_log;
  tree->text = services.text;
  tree->shields = services.shields;
  tree->waker = services.waker;
  tree->device_scale = services.device_scale;
  tree->results = std::make_shared<FrameResultQueue>();
  tree->top_requests = std::move(top_requests);
  tree->script_host = services.script_host;
  return tree;
}

}  // namespace

std::string cosmetic_css(const std::vector<std::string>& selectors) {
  std::string out;
  for (const std::string& list : selectors) {
    size_t start = 0;
    for (;;) {
      size_t comma = list.find(',', start);
      std::string piece(trim_white(std::string_view(list).substr(start, comma - start)));
      if (!piece.empty()) {
        for (char& c : piece) {
          if (c == '\n') c = ' ';
        }
        out += piece + " { display: none !important }\n";
      }
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return out;
}

std::optional<net::Url> choose_favicon(const dom::Document& document, const net::Url& base_url) {
  if (base_url.scheme != "http" && base_url.scheme != "https") return std::nullopt;
  for (auto id = document.node(0).first_child; id; id = document.next_in_tree_order(*id, 0)) {
    const dom::ElementData* e = document.element(*id);
    if (!e || e->name != "link") continue;
    auto rel = e->get_attribute("rel");
    if (!rel || !has_token(net::lower_ascii(*rel), "icon")) continue;
    auto href = e->get_attribute("href");
    if (href && href->ends_with(".svg")) continue;
    if (auto url = base_url.join(href.value_or(""))) return url;
  }
  return base_url.join("/favicon.ico");
}

bool crosses_sites(const std::vector<EmbedderOrigin>& chain) {
  if (chain.size() < 2) return false;
  const std::optional<std::string> top = net::origin_site(chain.back().text);
  return std::any_of(chain.begin(), chain.end() - 1,
                     [&](const EmbedderOrigin& o) { return !top || net::origin_site(o.text) != top; });
}

EmbedderOrigin EmbedderOrigin::of_url(const net::Url& url) {
  // A blob: URL is of the origin of the URL it carries inside.
  if (url.scheme == "blob") {
    auto inner = net::Url::parse(url.path);
    return inner && url.origin_string() ? of_url(*inner) : EmbedderOrigin{"null", ""};
  }
  // An address in its canonical text: a frame at http://127.1/ is of its
  // parent http://127.0.0.1/'s origin.
  std::string host = net::ip_host::comparable(url.host);
  std::string text = url.scheme + "://" + host;
  if (url.port) text += ":" + std::to_string(*url.port);
  return EmbedderOrigin{std::move(text), std::move(host)};
}

Page Page::commit_document(LoadOutcome outcome, shields::ShieldsState& shields,
                           std::optional<PageServices> services, std::optional<FrameContext> frame) {
  std::string site = net::registrable_domain(outcome.url.host);
  std::vector<render::SheetHandle> extra;
  if (shields::is_active_for(shields, site) && outcome.url.scheme != "about") {
    std::string css = cosmetic_css(shields.cosmetic_selectors);
    if (!css.empty()) extra.push_back(sheet_of(css));
  }
  // A top-level page its own policy sandboxes is sandboxed as a frame with
  // those tokens would be; a frame's policy narrows the frame's flags
  // before the frame code commits it.
  const SandboxFlags own_sandbox = frame ? SandboxFlags{} : document_sandbox({}, outcome.content_security.get());
  bool scripting = scripting_on(outcome.url, services, frame) && !(own_sandbox.sandboxed && !own_sandbox.allow_scripts);
  // Without a script host the engine cannot start: the page says so at once.
  bool realm_now = scripting && (!services->script_host || needs_realm_at_commit(outcome, frame.has_value()));
  // A frame without its browsing context cannot start a realm: the parent's
  // comes first (a frame document that needs one at once made it so).
  if (frame && !frame->context) realm_now = false;
  // A document parsed as one that runs scripts holds its noscript content
  // as text, which is never shown.
  bool hides_noscript = (scripting && !(frame && frame->scripts_disabled)) || outcome.scripting;
  if (hides_noscript) extra.push_back(sheet_of("noscript { display: none !important }"));

  Page page;
  page.url = outcome.url;
  page.base_url = outcome.base_url;
  page.referrer_policy = outcome.referrer_policy;
  page.content_security = outcome.content_security;
  if (outcome.csp_later) page.csp_later = outcome.csp_later;
  if (frame) page.origin = frame->origin;
  if (own_sandbox.sandboxed && !own_sandbox.allow_same_origin) page.origin = "null";
  page.title = outcome.document.title();
  page.favicon = choose_favicon(outcome.document, outcome.base_url);
  page.certificate_refused = outcome.certificate_refused;

  render::SheetCache cache;
  auto host = base::make_rc<base::Cell<render::HostSnapshot>>();
  const std::string origin = page.origin.value_or(net::origin_text(page.url));
  std::vector<std::string> failed;
  for (SheetEntry& entry : outcome.stylesheets) {
    if (entry.failure) {
      failed.push_back(entry.key.substr(4));
      note_failed_sheet(*host->borrow_mut(), failed.back(), *entry.failure);
      continue;
    }
    if (entry.key.starts_with("url:")) {
      note_linked_sheet(*host->borrow_mut(), entry.key.substr(4), entry, origin, page.url);
    } else {
      note_imported_sheets(*host->borrow_mut(), entry, origin, page.url);
    }
    cache[entry.key] = std::move(entry.sheets);
  }
  if (services) {
    auto h = host->borrow_mut();
    h->viewport_width = services->viewport.first;
    h->viewport_height = services->viewport.second;
    h->device_scale = services->device_scale;
  }
  page.document = base::make_rc<base::Cell<dom::Document>>(std::move(outcome.document));
  // Its selectors read the states of the page's form controls (:checked).
  page.document->borrow_mut()->control_states = page.form_state.shared();
  // And what their constraints give (:valid, :invalid, :in-range, ...).
  page.document->borrow_mut()->control_check = js::control_check();
  page.render = base::make_rc<base::Cell<render::RenderState>>(page.document, outcome.base_url, std::move(cache),
                                                               std::move(extra), outcome.url.serialize());
  page.render->borrow_mut()->noscript_sheets_off = hides_noscript;
  // A link whose sheet failed in the load is not fetched again.
  for (std::string& name : failed) page.render->borrow_mut()->requested_sheet_urls.insert(std::move(name));
  page.render->borrow_mut()->sheet_policy = {outcome.content_security, outcome.url, {},
                                              std::move(outcome.csp_refusals)};
  if (scripting) {
    auto state = page.render->borrow_mut();
    state->snapshot = host;
    if (services) state->initial_viewport = services->viewport;
  }
  page.host_state = host;
  page.requests = base::make_rc<base::Cell<std::vector<render::HostRequest>>>();

  std::shared_ptr<FrameTree> tree;
  if (frame) {
    tree = frame->tree;
  } else if (services) {
    tree = new_frame_tree(site, *services, page.requests);
  }
  if (tree) {
    page.image_budget = tree->images;
    page.canvas_budget = tree->canvases;
  }
  // A top-level page's realm lets its frames' realms be made when reached.
  std::shared_ptr<FrameTree> top_tree = frame ? nullptr : tree;
  PageState state;
  state.url = outcome.url;
  state.base_url = outcome.base_url;
  state.referrer_policy = outcome.referrer_policy;
  state.content_security = outcome.content_security;
  state.csp_later = page.csp_later;
  state.document = page.document;
  state.tree = std::move(tree);
  state.origin = EmbedderOrigin::of_url(outcome.url);
  if (frame) {
    state.depth = frame->depth;
    state.sandbox = frame->sandbox;
    state.ancestors = frame->ancestors;
    if (frame->origin == "null") {
      state.origin = EmbedderOrigin{"null", ""};
    } else if (outcome.url.scheme == "about" && !frame->ancestors.empty()) {
      state.origin = frame->ancestors.front();
    }
  } else {
    state.sandbox = own_sandbox;
    if (page.origin == "null") state.origin = EmbedderOrigin{"null", ""};
  }
  page.page_state = base::make_rc<base::Cell<PageState>>(std::move(state));

  page.timing = std::move(outcome.timing);
  page.pending_fragment = outcome.url.fragment;
  page.body = std::move(outcome.body);
  page.scripting = scripting;
  if (scripting && !realm_now) {
    // Nothing in the document can reach a realm yet: it is made when first
    // needed, for a frame also when another realm reaches into its window.
    if (!frame && page.page_state->borrow()->tree) page.page_state->borrow_mut()->contexts_later = true;
    page.defer_realm(DeferredRealm{std::move(*services), std::move(frame), hides_noscript, std::move(top_tree)});
  } else if (scripting) {
    // A frame sandboxed without scripts keeps its realm (its parent may
    // reach it) but runs none of its scripts.
    if (frame && frame->scripts_disabled) outcome.scripts.clear();
    page.start_realm(*services, frame,
                     ScriptStart{std::move(outcome.scripts), std::move(outcome.import_map_texts),
                                 std::move(outcome.module_sources)},
                     hides_noscript, top_tree);
  }
  return page;
}

void Page::start_realm(const PageServices& services, const std::optional<FrameContext>& frame, ScriptStart start,
                       bool hides_noscript, const std::shared_ptr<FrameTree>& tree) {
  // The script engine starts with the page's host. Without one the page stays
  // usable, says why it runs no scripts, and shows its noscript content.
  auto started = start_engine(*this, services, frame);
  if (!started) {
    console.push_back({std::string(kEngineFailed) + started.error(), 2});
    if (hides_noscript) {
      auto state = render->borrow_mut();
      state->extra_sheets.pop_back();
      state->noscript_sheets_off = false;
      state->style_dirty = true;
    }
    return;
  }
  if (tree) {
    // The frames of the tree share this realm's table; one whose document
    // had no use for a realm gets it when another realm reaches into it.
    std::weak_ptr<FrameTree> weak = tree;
    (*started)->realm().stack->realize = [weak](uint32_t id) {
      if (auto t = weak.lock()) realize_context(*t, id);
    };
  }
  start_scripts(std::move(*started), std::move(start));
}

bool Page::ensure_realm() {
  if (engine) return true;
  if (!deferred_realm) return false;
  // A frame whose parent has no realm yet has no browsing context either.
  if (deferred_realm->frame && !deferred_realm->frame->context) return false;
  DeferredRealm later = std::move(*deferred_realm);
  deferred_realm.reset();
  images_wait_since.reset();
  start_realm(later.services, later.frame, ScriptStart{}, later.hides_noscript, later.tree);
  if (engine && page_state && page_state->borrow()->contexts_later) adopt_frame_contexts();
  return engine != nullptr;
}

void Page::adopt_frame_contexts() {
  std::vector<FrameHandle> frames;
  {
    auto state = page_state->borrow_mut();
    state->contexts_later = false;
    frames = state->frames;
  }
  for (const FrameHandle& handle : frames) {
    if (!handle->is_borrowed()) give_frame_context(*this, *handle->borrow_mut());
  }
  // The window counts and names its frames from here on, as it would have
  // after its first task.
  engine->call_hook_int("touch", 0);
}

std::optional<BrowsingContext> child_context(Page& page, dom::NodeId element) {
  if (!page.engine) return std::nullopt;
  js::RealmState& realm = page.engine->realm();
  js::RealmStack& table = *realm.stack;
  if (auto known = js::frames::find_child(table, realm.id, element)) return BrowsingContext{realm.stack, *known};
  std::string name;
  {
    auto doc = page.document->borrow();
    if (const dom::ElementData* e = doc->element(element)) name = e->get_attribute("name").value_or("");
  }
  return BrowsingContext{realm.stack, js::frames::add_child(table, realm.id, element, std::move(name))};
}

void give_frame_context(Page& parent, ChildFrame& frame) {
  if (frame.context || !parent.engine) return;
  frame.context = child_context(parent, frame.element);
  if (frame.context) frame.page.adopt_context(*frame.context);
}

void Page::adopt_context(const BrowsingContext& context) {
  if (!deferred_realm || !deferred_realm->frame || deferred_realm->frame->context) return;
  deferred_realm->frame->context = context;
  deferred_realm->frame->context_later = false;
}

}  // namespace page
