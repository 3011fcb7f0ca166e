// Starting a frame load: about:blank at once, srcdoc markup and network
// documents on the worker pool, their results coming back as FrameResults.
#include "base/fatal.h"
#include "js/frames.h"
#include "net/headers.h"
#include "net/site.h"
#include "page/frames/frame.h"
#include "page/load.h"
#include "page/loader.h"

namespace page::frames {
namespace {

net::Url constant_url(std::string_view text) {
  auto url = net::Url::parse(text);
  if (!url) base::fatal("bad constant URL");
  return *url;
}

bool is_http(const net::Url& url) { return url.scheme == "http" || url.scheme == "https"; }

constexpr std::string_view kBlobRefused = "a blob: URL can only be shown by a document of the origin that made it";
constexpr std::string_view kBlobMissing = "no blob is registered under this URL (it was revoked)";

// What every frame job needs to hand its result back.
struct Delivery {
  std::shared_ptr<FrameResultQueue> results;
  std::shared_ptr<pool::UiWaker> waker;
  uint64_t frame_id = 0;
  uint64_t generation = 0;

  void send(std::unique_ptr<LoadOutcome> outcome) const {
    results->push(FrameResult{frame_id, generation, std::move(outcome)});
    pool::wake(waker);
  }
};

Delivery delivery_for(const FrameTree& tree, const ChildFrame& frame) {
  return Delivery{tree.results, tree.waker, frame.frame_id, frame.load_generation};
}

// The frame's sandbox gives its documents an opaque origin.
bool sandboxes_origin(const ChildFrame& frame) {
  return frame.sandbox.sandboxed && !frame.sandbox.allow_same_origin;
}

// Whether the frame's documents will run scripts, as known before one is
// fetched: its sandbox allows them, the tree has a script host, and the
// frame has a browsing context or gets one with its parent's realm.
bool runs_scripts_in_frame(const PageState& parent, const ChildFrame& frame) {
  if (frame.sandbox.sandboxed && !frame.sandbox.allow_scripts) return false;
  if (!parent.tree || !parent.tree->script_host) return false;
  return (frame.context && frame.context->table) || parent.contexts_later;
}

// Whether a frame of `parent`'s chain, `parent` itself included, is of
// another site than the top-level page: what the frame navigates to is then
// a third party's.
bool below_another_site(const PageState& parent) {
  std::vector<EmbedderOrigin> chain{parent.origin};
  chain.insert(chain.end(), parent.ancestors.begin(), parent.ancestors.end());
  return crosses_sites(chain);
}

struct SrcdocInputs {
  std::string text;
  net::Url parent_url;  // decides whether the markup's sheets may read file: URLs
  net::Url parent_base;
  std::string site;
  std::shared_ptr<net::NetClient> client;
  std::shared_ptr<shields::ShieldsState> shields;
  std::shared_ptr<const net::csp::Policies> content_security;  // the parent's, 'self' still the parent
  bool opaque_origin = false;  // the frame's sandbox makes the document's origin opaque
  bool third_party = false;  // see below_another_site
  bool scripting = false;    // see runs_scripts_in_frame
};

// Parses srcdoc markup and fetches its sheets and scripts, on a pool thread.
pool::Job srcdoc_job(SrcdocInputs in, Delivery out) {
  return [in = std::move(in), out = std::move(out)]() mutable {
    auto outcome = std::make_unique<LoadOutcome>();
    outcome->url = constant_url("about:srcdoc");
    html::ScriptStarts script_starts;
    auto [document, base] = parse_document(in.text, in.parent_base, &script_starts, in.scripting);
    // An srcdoc document is never in quirks mode, with or without a doctype.
    document.quirks = false;
    document.limited_quirks = false;
    outcome->document = std::move(document);
    outcome->scripting = in.scripting;
    outcome->base_url = std::move(base);
    loader::LoadContext ctx{in.client, in.shields, in.parent_url, outcome->base_url, in.site};
    ctx.content_security = in.content_security;
    ctx.csp_later = std::make_shared<net::csp::RefusalQueue>();
    ctx.opaque_origin = in.opaque_origin;
    ctx.third_party = in.third_party;
    outcome->content_security = in.content_security;
    outcome->csp_later = ctx.csp_later;
    if (in.content_security) outcome->csp_refusals = refuse_style_attributes(outcome->document, *in.content_security);
    outcome->stylesheets = loader::collect_stylesheets(ctx, outcome->document, outcome->net_log);
    loader::ScriptSet scripts = loader::collect_scripts(ctx, outcome->document, outcome->net_log, &script_starts);
    loader::mixed_content_notes(outcome->net_log, outcome->console);
    outcome->scripts = std::move(scripts.scripts);
    outcome->module_sources = std::move(scripts.module_sources);
    outcome->import_map_texts = std::move(scripts.import_map_texts);
    out.send(std::move(outcome));
  };
}

// Fetches a frame's document (or reads the bytes it already has), on a pool
// thread. A load that breaks still answers, so the frame never stays busy.
pool::Job navigation_job_frame(std::shared_ptr<net::NetClient> client, std::shared_ptr<shields::ShieldsState> shields,
                               net::Request request, Delivery out,
                               std::shared_ptr<const net::csp::Policies> initiator, bool sandboxed_origin,
                               bool scripting, std::optional<Preloaded> preloaded = std::nullopt) {
  return [client = std::move(client), shields = std::move(shields), request = std::move(request),
          out = std::move(out), initiator = std::move(initiator), sandboxed_origin, scripting,
          preloaded = std::move(preloaded)]() mutable {
    net::Url url = request.url;
    std::unique_ptr<LoadOutcome> outcome;
    try {
      outcome = std::make_unique<LoadOutcome>(load_document(client, shields, std::move(request),
                                                            std::move(preloaded), initiator, sandboxed_origin,
                                                            nullptr, scripting));
    } catch (const std::exception& e) {
      outcome = std::make_unique<LoadOutcome>(LoadOutcome::from_html(url, "", {}));
      outcome->console.push_back({"Failed to load " + url.serialize() + ": " + e.what(), 2});
    }
    out.send(std::move(outcome));
  };
}

void show_blank(const PageState& parent, ChildFrame& frame, bool replace, bool refused = false) {
  frame.loading = false;
  LoadOutcome empty = refused ? refused_document(parent.base_url) : blank_document(parent.base_url);
  frame.page = commit_frame_document(parent, std::move(empty), frame.context, frame.sandbox, frame.viewport_width,
                                     frame.viewport_height);
  record_history(frame, constant_url("about:blank"), replace);
  parent.tree->frames_changed = true;
}

void start_srcdoc(const PageState& parent, ChildFrame& frame, std::string text, bool replace) {
  FrameTree& tree = *parent.tree;
  frame.loading = true;
  SrcdocInputs in{std::move(text), parent.url,   parent.base_url, tree.site,
                  tree.client,     tree.shields, net::csp::inherited(parent.content_security, parent.url),
                  sandboxes_origin(frame), below_another_site(parent), runs_scripts_in_frame(parent, frame)};
  tree.pool->submit_urgent(srcdoc_job(std::move(in), delivery_for(tree, frame)));
  if (!replace) record_history(frame, constant_url("about:srcdoc"), false);
}

// A request the frame may not make: logged, never sent; the frame keeps its page.
void refuse(FrameTree& tree, ChildFrame& frame, pool::NetLogEntry entry) {
  log_request(tree, std::move(entry));
  frame.loading = false;
}

// What the mixed-content rules call a frame's load: an <object> or <embed>
// showing a document loads a plugin resource.
net::mixed::Kind frame_kind(const PageState& state, dom::NodeId element) {
  if (state.document && !state.document->is_borrowed_mut()) {
    const auto doc = state.document->borrow();
    const dom::ElementData* e = element < doc->nodes.size() ? doc->element(element) : nullptr;
    if (e && (e->name == "object" || e->name == "embed")) return net::mixed::Kind::Plugin;
  }
  return net::mixed::Kind::Frame;
}

// The parent's policy decides which URLs its frames (frame-src) and its
// objects and embeds (object-src) may show. A refused one is never
// requested; the frame shows an empty error document.
bool is_plugin(const PageState& parent, const ChildFrame& frame) {
  return frame_kind(parent, frame.element) == net::mixed::Kind::Plugin;
}

bool refused_by_policy(const PageState& parent, ChildFrame& frame, const net::Url& url, bool replace) {
  if (!parent.content_security) return false;
  bool plugin = is_plugin(parent, frame);
  auto v = net::csp::check_url(*parent.content_security, plugin ? "object-src" : "frame-src", url, parent.url);
  // A PDF an object or embed shows is framed as well, as in Chromium, whose
  // viewer is a frame: frame-src governs it too.
  if (!v && plugin) {
    v = net::csp::check_url(*parent.content_security, "frame-src", url, parent.url);
    plugin = false;
  }
  if (!v) return false;
  const char* what = plugin ? "plugin" : "frame";
  if (parent.csp_later) {
    parent.csp_later->push(net::csp::refusal(*v, net::csp::refused_load_message(*v, what, url.serialize()),
                                             net::csp::blocked_name(what, url)));
  }
  show_blank(parent, frame, replace, true);
  // A refused iframe still loads (its empty error document); an object or embed
  // does not, as in Chromium.
  if (is_plugin(parent, frame)) frame.load_event_pending = false;
  return true;
}

// The blob a blob: URL names (its fragment aside), from the store of the
// origin that made it; none without a realm table to look in (the parent
// has run no script).
std::optional<Preloaded> registered_document(const ChildFrame& frame, net::Url url, const std::string& origin) {
  if (!frame.context || !frame.context->table) return std::nullopt;
  auto& table = *std::static_pointer_cast<js::RealmStack>(frame.context->table);
  url.fragment.reset();
  js::worker::BlobData found = js::frames::registered_blob(table, origin, url.serialize());
  if (!found.blob) return std::nullopt;
  net::ContentType type = net::content_type({{"content-type", found.blob->second}});
  return Preloaded{std::make_shared<const net::Bytes>(std::move(found.blob->first)), std::move(type.essence),
                   std::move(type.charset)};
}

// A blob: document is read from its creator's store, never the network.
// Only a document of the origin that made it may show it in a frame: any
// other is refused, and the frame keeps its page and fires no load. A URL
// the store no longer holds (revoked) shows an empty error document.
void start_blob(const PageState& parent, ChildFrame& frame, const net::Url& url, bool replace) {
  FrameTree& tree = *parent.tree;
  std::string url_text = url.serialize();
  std::optional<std::string> origin = url.origin_string();
  if (!origin || *origin != parent.origin.text) {
    frame.page.console.push_back({"Not allowed to load local resource: " + url_text, 2});
    frame.load_event_pending = false;
    return refuse(tree, frame, pool::NetLogEntry::from_fetch(url_text, kSubdocument, std::chrono::steady_clock::now(),
                                                             base::fail(std::string(kBlobRefused))));
  }
  if (refused_by_policy(parent, frame, url, replace)) return;
  std::optional<Preloaded> document = registered_document(frame, url, *origin);
  if (!document) {
    log_request(tree, pool::NetLogEntry::from_fetch(url_text, kSubdocument, std::chrono::steady_clock::now(),
                                                    base::fail(std::string(kBlobMissing))));
    show_blank(parent, frame, replace, true);
    return;
  }
  frame.loading = true;
  net::Request request;
  request.url = url;
  request.first_party_site = tree.site;
  request.third_party = below_another_site(parent);
  tree.pool->submit_urgent(navigation_job_frame(tree.client, tree.shields, std::move(request),
                                                delivery_for(tree, frame),
                                                net::csp::inherited(parent.content_security, parent.url),
                                                sandboxes_origin(frame), runs_scripts_in_frame(parent, frame),
                                                std::move(document)));
  record_history(frame, url, replace);
}

void start_url(const PageState& parent, ChildFrame& frame, UrlLoad load, bool replace) {
  if (load.url.scheme == "blob") return start_blob(parent, frame, load.url, replace);
  FrameTree& tree = *parent.tree;
  std::string url_text = load.url.serialize();
  // Only a local page may show local files in its frames.
  if (!loader::allows_request(parent.url, load.url)) {
    return refuse(tree, frame,
                  pool::NetLogEntry::from_fetch(url_text, kSubdocument, std::chrono::steady_clock::now(),
                                                base::fail(std::string(loader::kFileRefused))));
  }
  if (auto blocked = loader::mixed_block(parent.url, load.url, frame_kind(parent, frame.element), kSubdocument)) {
    return refuse(tree, frame, std::move(*blocked));
  }
  if (is_http(parent.url) && tree.shields &&
      shields::blocks_url(*tree.shields, load.url, net::registrable_domain(parent.url.host))) {
    return refuse(tree, frame, pool::NetLogEntry::blocked(url_text, kSubdocument));
  }
  if (refused_by_policy(parent, frame, load.url, replace)) return;
  frame.loading = true;
  NavigationRequest nav;
  nav.url = load.url;
  if (load.body) {
    nav.form_body = FormBody{std::string(load.body->begin(), load.body->end())};
    if (!load.body_type.empty()) nav.form_body->type = load.body_type;
  }
  if (load.initiator) {
    // The frame's own document asked: an srcdoc or about:blank one tells
    // the URL of the document it belongs to, as its own requests do.
    nav.initiator_origin = load.initiator->origin_string().value_or("null");
    if (is_http(*load.initiator)) nav.referrer = *load.initiator;
    if (frame.page.page_state && !frame.page.page_state->is_borrowed_mut()) {
      const auto own = frame.page.page_state->borrow();
      if (!nav.referrer) nav.referrer = frame_referrer(*own);
      nav.initiator_origin = own->origin.text;
    }
    nav.referrer_policy = frame.page.referrer_policy;
  } else {
    nav.referrer = frame_referrer(parent);
    nav.referrer_policy = frame_referrer_policy(parent, frame.element);
    nav.initiator_origin = parent.origin.text;
  }
  nav.is_post = load.post;
  net::Request request = document_request(nav);
  request.first_party_site = tree.site;
  request.third_party = below_another_site(parent);
  bool plugin = is_plugin(parent, frame);
  request.before_redirect = net::csp::redirect_check(parent.content_security, plugin ? "object-src" : "frame-src",
                                                     parent.url, plugin ? "plugin" : "frame", load.url,
                                                     parent.csp_later);
  tree.pool->submit_urgent(navigation_job_frame(tree.client, tree.shields, std::move(request), delivery_for(tree, frame),
                                                net::csp::inherited(parent.content_security, parent.url),
                                                sandboxes_origin(frame), runs_scripts_in_frame(parent, frame)));
  record_history(frame, load.url, replace);
}

}  // namespace

void log_request(const FrameTree& tree, pool::NetLogEntry entry) {
  if (tree.request_log) tree.request_log->call(std::move(entry));
}

void load_frame(const PageState& parent, ChildFrame& frame, FrameNavigation navigation, bool replace) {
  if (!parent.tree) return;
  // The sandbox attribute is read when a navigation starts: a change to it
  // holds from the frame's next document on.
  if (parent.document && !parent.document->is_borrowed_mut()) {
    const auto doc = parent.document->borrow();
    if (frame.element < doc->nodes.size() && doc->element(frame.element)) {
      frame.sandbox = sandbox_flags(*doc, frame.element, parent.sandbox);
    }
  }
  ++frame.load_generation;
  frame.deferred.reset();
  frame.load_event_pending = true;
  if (auto* srcdoc = std::get_if<Srcdoc>(&navigation)) return start_srcdoc(parent, frame, std::move(srcdoc->text), replace);
  auto* load = std::get_if<UrlLoad>(&navigation);
  if (!load || load->url.scheme == "about") return show_blank(parent, frame, replace);
  start_url(parent, frame, std::move(*load), replace);
}

LoadOutcome blank_document(const net::Url& base_url) {
  LoadOutcome outcome =
      LoadOutcome::from_html(constant_url("about:blank"), "<html><head></head><body></body></html>", {});
  outcome.base_url = base_url;
  return outcome;
}

LoadOutcome refused_document(const net::Url& base_url) {
  LoadOutcome outcome = blank_document(base_url);
  outcome.opaque_origin = true;
  return outcome;
}

net::ReferrerPolicy frame_referrer_policy(const PageState& state, dom::NodeId element) {
  net::ReferrerPolicy own = net::ReferrerPolicy::Empty;
  if (state.document && !state.document->is_borrowed_mut()) {
    const auto doc = state.document->borrow();
    if (const dom::ElementData* e = element < doc->nodes.size() ? doc->element(element) : nullptr) {
      if (auto value = e->get_attribute("referrerpolicy")) {
        own = net::parse_referrer_policy(*value).value_or(net::ReferrerPolicy::Empty);
      }
    }
  }
  return net::referrer_policy_or(own, state.referrer_policy);
}

std::optional<net::Url> frame_referrer(const PageState& state) {
  if (is_http(state.url)) return state.url;
  if (is_http(state.base_url)) return state.base_url;
  return std::nullopt;
}

}  // namespace page::frames
