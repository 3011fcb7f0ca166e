// Committing documents into child frames: the frame page with its origin,
// sandbox and services, and the embedding policy a document sets for itself.
#include "base/fatal.h"
#include "js/engine.h"
#include "net/csp.h"
#include "net/site.h"
#include "page/frames/frame.h"
#include "page/sandbox.h"

namespace page::frames {
namespace {

// The host a frame-ancestors source names: no scheme, port or path.
std::string_view source_host(std::string_view source) {
  while (!source.empty() && source.back() == '/') source.remove_suffix(1);
  if (size_t scheme = source.find("://"); scheme != std::string_view::npos) source.remove_prefix(scheme + 3);
  return source.substr(0, source.find(':'));
}

bool source_allows(std::string_view source, const EmbedderOrigin& frame, const EmbedderOrigin& ancestor,
                   const std::string& tree_site) {
  if (source == "'self'") return frame.text == ancestor.text;
  if (source == "'none'") return false;
  if (source == "*") return true;
  std::string_view host = source_host(source);
  if (host.starts_with("*.")) {
    std::string_view rest = host.substr(2);
    std::string_view h = ancestor.host;
    return h == rest || (h.size() > rest.size() && h.ends_with(rest) && h[h.size() - rest.size() - 1] == '.');
  }
  if (host.empty()) return net::same_site(net::registrable_domain(ancestor.host), tree_site);
  return host == ancestor.host;
}

// Whether one policy piece refuses embedding under one ancestor.
bool piece_refuses(std::string_view piece, const EmbedderOrigin& frame, const EmbedderOrigin& ancestor,
                   const std::string& tree_site) {
  if (piece == "xfo deny") return true;
  if (piece == "xfo sameorigin") return frame.text != ancestor.text;
  if (!piece.starts_with("fa ")) return false;
  for (std::string_view source : net::csp::split_white(piece.substr(3))) {
    if (source_allows(source, frame, ancestor, tree_site)) return false;
  }
  return true;
}

// Services of a frame page: the tree's, with the frame's own viewport.
PageServices frame_services(const PageState& parent, const SandboxFlags& sandbox, float width, float height) {
  const FrameTree& tree = *parent.tree;
  PageServices s;
  if (!sandbox.sandboxed || sandbox.allow_same_origin) s.storage_folder = tree.storage_dir;
  s.referrer = frame_referrer(parent);
  s.client = tree.client;
  s.pool = tree.pool;
  s.net_log = tree.request_log;
  s.text = tree.text;
  s.shields = tree.shields;
  s.waker = tree.waker;
  s.viewport = {width, height};
  s.device_scale = tree.device_scale;
  s.script_host = tree.script_host;
  return s;
}

std::optional<std::string> origin_override(const LoadOutcome& outcome, const SandboxFlags& sandbox) {
  if (sandbox.sandboxed && !sandbox.allow_same_origin) return "null";
  if (outcome.url.scheme == "data" || outcome.opaque_origin) return "null";
  // A blob: document is of the origin that made the blob.
  if (outcome.url.scheme == "blob") return outcome.url.origin_string().value_or("null");
  // An about: document in a scripted parent takes the origin its parent's
  // realm holds (the realm is made at commit); without one it has none.
  return std::nullopt;
}

}  // namespace

bool embedding_allowed(std::string_view policy, const EmbedderOrigin& frame,
                       const std::vector<EmbedderOrigin>& ancestors, const std::string& tree_site) {
  while (!policy.empty()) {
    size_t semi = policy.find(';');
    std::string_view piece = policy.substr(0, semi);
    for (const EmbedderOrigin& ancestor : ancestors) {
      if (piece_refuses(piece, frame, ancestor, tree_site)) return false;
    }
    policy = semi == std::string_view::npos ? std::string_view() : policy.substr(semi + 1);
  }
  return true;
}

Page commit_frame_document(const PageState& parent, LoadOutcome outcome, const std::optional<BrowsingContext>& context,
                           const SandboxFlags& sandbox, float viewport_width, float viewport_height) {
  if (!parent.tree) base::fatal("frames need a tree");
  // An about:blank or srcdoc document is its parent's: it takes the parent's
  // policy ('self' still the parent's origin).
  if (outcome.url.scheme == "about" && !outcome.content_security) {
    outcome.content_security = net::csp::inherited(parent.content_security, parent.url);
  }
  FrameContext frame;
  frame.origin = origin_override(outcome, sandbox);
  if (outcome.url.scheme == "about" && !outcome.document.first_element_named("base")) {
    outcome.base_url = parent.base_url;
  }
  frame.scripts_disabled = sandbox.sandboxed && !sandbox.allow_scripts;
  frame.tree = parent.tree;
  frame.context = context;
  frame.context_later = !context && parent.contexts_later;
  frame.depth = parent.depth + 1;
  frame.sandbox = sandbox;
  frame.ancestors.reserve(parent.ancestors.size() + 1);
  frame.ancestors.push_back(parent.origin);
  frame.ancestors.insert(frame.ancestors.end(), parent.ancestors.begin(), parent.ancestors.end());
  PageServices services = frame_services(parent, sandbox, viewport_width, viewport_height);
  return Page::commit_document(std::move(outcome), *parent.tree->shields, std::move(services), std::move(frame));
}

void commit_frame_load(Page& parent, ChildFrame& frame, LoadOutcome outcome) {
  // A document that needs its realm at once makes the parent's first, and
  // takes its browsing context from it.
  bool waits = !frame.context && parent.page_state->borrow()->contexts_later;
  if (waits && needs_realm_at_commit(outcome, true) && parent.ensure_realm()) {
    give_frame_context(parent, frame);
    parent.engine->call_hook_int("touch", 0);  // the parent's window counts this frame too
  }
  auto state = parent.page_state->borrow();
  if (!state->tree) return;
  FrameTree& tree = *state->tree;
  frame.loading = false;
  for (pool::NetLogEntry& entry : outcome.net_log) log_request(tree, std::move(entry));
  for (ConsoleLine& line : outcome.console) parent.console.push_back(std::move(line));
  // An answer saved as a file leaves the frame's document as it was: no
  // new document, so no load event either. The browser saves it unless the
  // frame's sandbox forbids downloads.
  if (outcome.download) {
    frame.load_event_pending = false;
    if (auto refused = download_refusal(frame.sandbox)) {
      parent.console.push_back({std::move(*refused), kWarning});
    } else if (tree.top_requests) {
      auto saved = std::make_shared<PendingDownload>(std::move(*outcome.download));
      tree.top_requests->borrow_mut()->push_back({render::HostRequest::Download{saved->url, std::nullopt, saved}});
    }
    return;
  }

  if (outcome.frame_policy) {
    std::vector<EmbedderOrigin> ancestors{state->origin};
    ancestors.insert(ancestors.end(), state->ancestors.begin(), state->ancestors.end());
    if (!embedding_allowed(*outcome.frame_policy, EmbedderOrigin::of_url(outcome.url), ancestors, tree.site)) {
      parent.console.push_back({"Refused to display '" + outcome.url.serialize() +
                                    "' in a frame: it set 'X-Frame-Options' or 'frame-ancestors' to forbid it.",
                                kWarning});
      frame.page = commit_frame_document(*state, refused_document(state->base_url), frame.context, frame.sandbox,
                                         frame.viewport_width, frame.viewport_height);
      tree.frames_changed = true;
      return;
    }
  }
  net::Url final_url = outcome.url;
  if (final_url.scheme == "http" || final_url.scheme == "https") {
    frame.sandbox = document_sandbox(frame.sandbox, outcome.content_security.get());
  }
  frame.page = commit_frame_document(*state, std::move(outcome), frame.context, frame.sandbox, frame.viewport_width,
                                     frame.viewport_height);
  if (frame.history_index < frame.history.size()) {
    net::Url& current = frame.history[frame.history_index];
    if (current.scheme != "about" || final_url.scheme == "about") current = final_url;
  }
  tree.frames_changed = true;
}

}  // namespace page::frames
