// Servicing child frames on the UI thread: their finished loads, the style
// sheets and fonts they ask for, the requests they raise, and whether any of
// them is still loading.
#include <cmath>
#include <unordered_map>

#include "base/overload.h"
#include "js/engine.h"
#include "net/cors.h"
#include "net/site.h"
#include "page/frames/frame.h"
#include "page/loader.h"
#include "page/sandbox.h"
#include "text/context.h"

namespace page::frames {
namespace {

using Clock = std::chrono::steady_clock;
using ResultsById = std::unordered_map<uint64_t, std::vector<FrameResult>>;

// What a frame's subresource job needs to report and deliver.
struct FrameJobTarget {
  // Jobs run on pool threads, so they hold shared pointers and copies here and never touch a
  // ChildFrame or its Page, which belong to the UI thread.
  std::shared_ptr<net::NetClient> client;
  std::shared_ptr<shields::ShieldsState> shields;
  std::shared_ptr<NetLogSink> request_log;
  std::shared_ptr<FrameResultQueue> results;
  std::shared_ptr<pool::UiWaker> waker;
  std::string site;
  uint64_t frame_id = 0;
  // The frame's load_generation when the job was made. apply_results compares it with the frame's
  // current one: a sheet asked for in load 3 that arrives during load 4 is dropped.
  uint64_t generation = 0;
  std::shared_ptr<ImageBudget> images;

  // The log sink may be null, in which case the entry is dropped.
  void log(pool::NetLogEntry entry) const {
    if (request_log) request_log->call(std::move(entry));
  }
  // The push comes before the wake, so that the UI thread finds the result in the queue when the
  // wake makes it look.
  void deliver(FrameResult::Payload payload) const {
    results->push(FrameResult{frame_id, generation, std::move(payload)});
    pool::wake(waker);
  }
};

// Must be called on the UI thread, when the job is queued: it is here that the result is tied to
// the load that asked for it.
FrameJobTarget job_target(const FrameTree& tree, const ChildFrame& frame) {
  return FrameJobTarget{tree.client, tree.shields, tree.request_log, tree.results,         tree.waker,
                        tree.site,   frame.frame_id, frame.load_generation, tree.images};
}

// Fetches one style sheet of a frame's page with its imports.
pool::Job frame_sheet_job(FrameJobTarget target, render::LinkSheet link, net::Url page_url,
                          net::ReferrerPolicy policy, bool quirks, std::shared_ptr<const net::csp::Policies> policies,
                          std::shared_ptr<net::csp::RefusalQueue> refusals, bool opaque_origin, bool third_party) {
  return [t = std::move(target), link = std::move(link), page_url = std::move(page_url), policy, quirks,
          policies = std::move(policies), refusals = std::move(refusals), opaque_origin, third_party] {
    // The sheet starts out missing, with Status as the reason; the fetch below is handed the
    // address of `failure` so that it can set a more exact one. store_sheet reads the reason only
    // when there is no sheet.
    FrameSheet out{link.url, render::link_sheet_name(link), std::nullopt, SheetFailure::Status};
    std::vector<pool::NetLogEntry> log;
    loader::LoadContext ctx{t.client, t.shields, page_url, page_url, t.site, policy, quirks, policies, refusals,
                            opaque_origin, third_party};
    out.sheet = loader::fetch_sheet_with_imports(ctx, link, log, &out.failure);
    // One link can give several log entries, as its imports are fetched along with it, but just
    // one FrameSheet is delivered for them all.
    for (pool::NetLogEntry& e : log) t.log(std::move(e));
    t.deliver(std::move(out));
  };
}

// Fetches one web font for a frame's page.
pool::Job frame_font_job(FrameJobTarget target, FontRequest font) {
  return [t = std::move(target), font = std::move(font)]() mutable {
    auto start = Clock::now();
    const SubresourceRequest& r = font.request;
    // The result starts as the file-access refusal and is replaced only if a later branch applies.
    // A mixed content refusal is tested first, then the file-access rule, and only a request that
    // passes both reaches the network.
    base::Result<net::Response> result = base::fail(std::string(loader::kFileRefused));
    auto mixed = loader::mixed_content_url(r.page_url, r.url, net::mixed::Kind::Font, nullptr);
    if (!mixed) {
      result = base::fail(mixed.error());
    } else if (loader::allows_request(r.page_url, r.url)) {
      net::Request request = subresource_request(r, net::kFont, true);
      request.first_party_site = t.site;
      result = net::fetch(*t.client, std::move(request));
      // Sharing can be judged only from the answer, so this check follows the fetch. A font not
      // shared with the page becomes a failure, and its bytes are never passed on.
      if (result && cors_refuses(r, *result)) result = base::fail(std::string(kFontNotShared));
    }
    FrameFont out{std::move(font), pool::NetLogEntry::from_fetch(r.url.serialize(), "font", start, result),
                  std::nullopt};
    // Only a 2xx answer yields bytes. The body of a 404, for instance, is left out, and store_font
    // then records the font as failed.
    if (result && result->status >= 200 && result->status <= 299) out.bytes = *result->body;
    t.deliver(std::move(out));
  };
}

// Fetches and decodes one image of a frame's page.
pool::Job frame_image_job(FrameJobTarget target, SubresourceRequest request, std::optional<net::Url> referrer) {
  return [t = std::move(target), r = std::move(request), referrer = std::move(referrer)] {
    auto start = Clock::now();
    // A page of a PDF is drawn right here on the worker, without a network request, so the
    // referrer, CORS and decoding steps below do not apply to it.
    if (r.url.scheme == "pdf-page") {
      DecodedImage page = pdf_page_image(r, start);
      t.log(std::move(page.entry));
      t.deliver(FrameImage{r.request_key, std::move(page.image), std::nullopt, nullptr, false, false});
      return;
    }
    net::Request request = subresource_request(r, net::kImage, false);
    request.referrer = referrer;
    auto result = image_answer(*t.client, r, std::move(request));
    // A CORS answer the server does not share with the page is no picture at all.
    if (result && cors_refuses(r, *result)) result = base::fail(std::string(kCorsRefused));
    // A failed result goes through the decoder too, since that is where the log entry comes from.
    // The frame then gets a FrameImage with a null image, which store_image reports as a failure.
    DecodedImage decoded =
        decode_page_image(r.url.serialize(), r.page_url, start, result, t.images.get(), r.opaque_origin);
    t.log(std::move(decoded.entry));
    t.deliver(FrameImage{r.request_key, std::move(decoded.image), decoded.natural_size, std::move(decoded.svg),
                         decoded.shared, decoded.foreign});
  };
}

// Starts the image loads a frame's page asked for at its last update, at most
// 400 at a time; the rest are counted as settled without a fetch, as a tab's
// page does past its per-paint limit.
void load_frame_images(FrameTree& tree, ChildFrame& frame) {
  Page& page = frame.page;
  // The list is emptied as it is taken, so that the next tick does not start the same loads again.
  std::vector<std::string> urls = std::exchange(page.pending_image_urls, {});
  if (urls.empty()) return;
  // The shields judge a request against the site of the frame's own page, while the jobs carry
  // tree.site as the first party.
  std::string site = net::registrable_domain(page.url.host);
  auto http = [](const net::Url& u) { return u.scheme == "http" || u.scheme == "https"; };
  // A page whose own address is not http or https, such as about:srcdoc, sends its base URL as the
  // referrer if that one is; otherwise there is none.
  std::optional<net::Url> referrer;
  if (http(page.url)) referrer = page.url;
  else if (http(page.base_url)) referrer = page.base_url;
  std::vector<ImageSettled> settled;
  // Both maps are copied, so no borrow of the render state is held during the loop. `referrers`
  // points into `by_url`, which therefore has to outlive it.
  const auto by_url = page.render->borrow()->referrer_images;
  const auto cors = page.render->borrow()->cors_images;
  const ImageReferrers referrers{page.referrer_policy, &by_url, page.opaque_origin()};
  for (size_t i = 0; i < urls.size(); ++i) {
    // With 450 addresses, indexes 0 to 399 go on to be loaded and the last 50 are reported as
    // loaded at once, so that the page's load does not wait for them.
    if (i >= kImagesPerPaint) {
      settled.emplace_back(urls[i], true);
      continue;
    }
    auto url = net::Url::parse(urls[i]);
    if (!url) {
      settled.emplace_back(urls[i], false);
      continue;
    }
    // Other schemes, such as data or blob, are not put to the shields. A blocked image is logged
    // and settles as failed, so the page still hears an answer for it.
    if (http(*url) && tree.shields && shields::blocks_url(*tree.shields, *url, site)) {
      log_request(tree, pool::NetLogEntry::blocked(urls[i], "image"));
      settled.emplace_back(urls[i], false);
      continue;
    }
    // The CORS, referrer and blob lookups use the address text as the page listed it, not the
    // serialized form of the parsed URL, which may differ.
    auto mode = cors.find(urls[i]);
    SubresourceRequest request{*url, urls[i], page.url, tree.site,
                               mode == cors.end() ? net::CorsMode::None : mode->second, referrers.of(urls[i]),
                               page.hop_check("img-src", "image", *url), referrers.opaque_origin};
    request.third_party = page.third_party();
    // A blob's bytes are moved out of the page's map and travel with the request, since the worker
    // may not read the page.
    if (auto blob = page.blob_images.extract(urls[i])) request.preloaded = std::move(blob.mapped());
    tree.pool->submit(frame_image_job(job_target(tree, frame), std::move(request), referrer));
  }
  // Only the images decided here are reported now. Those handed to the pool are reported one by
  // one by store_image.
  page.queue_image_events(settled);
}

void store_image(FrameTree& tree, ChildFrame& frame, FrameImage image) {
  // Read before the image is moved away below; afterwards the pointer would be null whatever had
  // been decoded.
  bool ok = image.image != nullptr;
  frame.page.store_decoded_image(image.request_key, std::move(image.image), image.natural_size, std::move(image.svg),
                                 image.shared, image.foreign);
  // The event is queued after the image is stored, so a handler that runs for it finds the picture
  // in place.
  frame.page.queue_image_events({{image.request_key, ok}});
  tree.frames_changed = true;
}

// Queues the fetch of the fonts the frame's text or scripts need that no
// frame of the tree asked for yet; a frame asking for one fetched already
// hears how that went.
void request_fonts(FrameTree& tree, ChildFrame& frame) {
  for (FontRequest& font : frame.page.take_due_fonts()) {
    font.request.third_party = frame.page.third_party();
    std::string url = font.request.url.serialize();
    // The insert both tests and marks: only the first frame to name a URL starts a fetch. If the
    // URL is known but has no outcome yet, the fetch is still under way and nothing is reported
    // here; store_font passes the outcome on to waiting frames.
    if (tree.requested_fonts.insert(url).second) {
      tree.pool->submit(frame_font_job(job_target(tree, frame), std::move(font)));
    } else if (auto done = tree.font_outcomes.find(url); done != tree.font_outcomes.end()) {
      frame.page.font_settled(url, done->second);
    }
  }
}

void store_sheet(FrameTree& tree, ChildFrame& frame, FrameSheet sheet) {
  const std::string& key = sheet.name;
  // The event is recorded for failed sheets as well, so it has to come before the early return.
  frame.page.sheet_events.push_back(sheet.url.serialize());
  if (!sheet.sheet) {
    if (frame.page.host_state) note_failed_sheet(*frame.page.host_state->borrow_mut(), key, sheet.failure);
    return;
  }
  if (frame.page.host_state) {
    // This reads the sheet's contents, so it must stay ahead of the move into the cache below.
    note_linked_sheet(*frame.page.host_state->borrow_mut(), key, *sheet.sheet,
                      frame.page.origin.value_or(net::origin_text(frame.page.url)), frame.page.url);
  }
  auto state = frame.page.render->borrow_mut();
  state->sheet_cache["url:" + key] = std::move(sheet.sheet->sheets);
  // Marks the page for restyling. process_frame_requests sees the flag later in the same tick and
  // reports the tree as changed.
  state->style_dirty = true;
}

void store_font(FrameTree& tree, ChildFrame& frame, FrameFont font) {
  bool added = false;
  // Without bytes `added` stays false and the entry keeps the outcome of its fetch. Only bytes
  // that arrived but held no usable face turn the entry into a format failure.
  if (font.bytes && tree.text) {
    added = add_web_font_faces(*tree.text, std::move(*font.bytes), font.font.faces);
    if (added) frame.page.render->borrow_mut()->style_dirty = true;
    else font.entry.outcome = pool::NetFailed{"font format not supported"};
  }
  std::string url = font.font.request.url.serialize();
  // Kept for the life of the tree, failures included: request_fonts answers later frames from here
  // instead of fetching again.
  tree.font_outcomes[url] = added;
  // Every frame of the tree waiting for the face hears of it.
  frame.page.font_settled(url, added);
  for (const WeakFrameHandle& weak : tree.frames) {
    FrameHandle other = weak.lock();
    if (other && !other->is_borrowed()) other->borrow_mut()->page.font_settled(url, added);
  }
  log_request(tree, std::move(font.entry));
}

// Applies the results that belong to one frame's current load.
void apply_results(Page& parent, FrameTree& tree, ChildFrame& frame, std::vector<FrameResult>& results) {
  // Results are applied in the order they arrived, since tick_frames keeps that order when it
  // groups them by frame.
  for (FrameResult& r : results) {
    if (r.load_generation != frame.load_generation) continue;  // an older load's
    std::visit(base::Overload{[&](std::unique_ptr<LoadOutcome>& outcome) {
                            if (!outcome) return;
                            commit_frame_load(parent, frame, std::move(*outcome));
                          },
                          [&](FrameSheet& sheet) { store_sheet(tree, frame, std::move(sheet)); },
                          [&](FrameFont& font) { store_font(tree, frame, std::move(font)); },
                          [&](FrameImage& image) { store_image(tree, frame, std::move(image)); }},
               r.payload);
  }
}

// Whether a frame's page still waits for the frames inside it. A page with
// a realm holds its window's load back for them (and so its frame's load);
// one without waits here, for as long as a load waits for its pictures.
bool inner_frames_owed(ChildFrame& frame) {
  if (frame.page.engine || !frame.page.page_state || frame.page.page_state->is_borrowed_mut() ||
      !loads_owed(*frame.page.page_state->borrow())) {
    // Once nothing is owed the clock is cleared, so that a later wait gets the full time again.
    frame.inner_wait_since.reset();
    return false;
  }
  auto now = std::chrono::steady_clock::now();
  if (!frame.inner_wait_since) frame.inner_wait_since = now;
  // The wait ends when the script time limit has passed, even if inner loads are still owed; the
  // iframe's load event then goes ahead. One inner frame that never finishes cannot hold it back
  // forever.
  return now - *frame.inner_wait_since <= js::ScriptLimits{}.script_time_limit;
}

// Runs a frame's javascript: source in its document when that document is
// of the parent's origin (an opaque one is no one's): the initial
// about:blank, or a page of that origin the frame went on to. Another
// origin's document is left as it is, its scripts untouched.
void run_javascript_source(const EmbedderOrigin& parent, ChildFrame& frame) {
  // The source is taken and cleared before any check, so it is tried once: if the frame is loading
  // or of another origin, it is dropped rather than kept for a later tick.
  std::string url = std::move(*frame.javascript_due);
  frame.javascript_due.reset();
  if (frame.loading || !frame.page.page_state || frame.page.page_state->is_borrowed_mut()) return;
  // Two opaque origins both read "null" yet are not the same origin, so equal text alone would not
  // be enough.
  if (parent.text == "null" || frame.page.page_state->borrow()->origin.text != parent.text) return;
  if (!frame.page.ensure_realm()) return;
  // A local share keeps the engine alive while its script runs, even if that script makes the page
  // let go of it.
  std::shared_ptr<js::ScriptEngine> engine = frame.page.engine;
  engine->run_javascript_source(url);
  frame.page.sync_script_effects();
  frame.page.note_script_due(engine->next_timer_due());
}

// Moves console lines up, then the results, requests and frames of each
// child frame of `page`, depth first.
void service_page(Page& page, ResultsById& results) {
  attach_frames(page);
  place_frames(page);
  std::vector<FrameHandle> frames;
  std::shared_ptr<FrameTree> tree;
  EmbedderOrigin origin;
  {
    // Copied out so that the borrow ends before any child is serviced. The loop runs over this
    // copy, and a frame attached meanwhile waits for the next tick.
    auto state = page.page_state->borrow();
    frames = state->frames;
    tree = state->tree;
    origin = state->origin;
  }
  if (!tree) return;
  for (const FrameHandle& handle : frames) {
    if (handle->is_borrowed()) continue;
    std::optional<dom::NodeId> loaded;
    {
      auto frame = handle->borrow_mut();
      // Applied before the recursion, so that a document committed now has its own frames attached
      // and serviced in this same tick. The erase leaves the map with results for frames still to
      // come.
      if (auto mine = results.find(frame->frame_id); mine != results.end()) {
        apply_results(page, *tree, *frame, mine->second);
        results.erase(mine);
      }
      service_page(frame->page, results);
      if (frame->javascript_due) run_javascript_source(origin, *frame);
      load_frame_images(*tree, *frame);
      // Scripts run before the load check below, so that the check sees what they have just
      // started.
      if (frame->page.engine) frame->page.run_scripts_tick(true);
      // The iframe's load event is owed once the frame has nothing left to
      // load, its own window's load included; the parent's realm fires it.
      if (!frame->loading && !frame->deferred && frame->load_event_pending && frame->page.load_settled() &&
          !inner_frames_owed(*frame)) {
        // Cleared before the event is fired, so it fires at most once per pending load. Without a
        // parent realm nobody hears it, but it still counts as done.
        frame->load_event_pending = false;
        loaded = frame->element;
      }
    }
    // The parent's handlers run with the frame free, so that they may reach
    // into its window (and make its realm).
    if (loaded && page.engine) {
      page.tell_policy_refusals();  // a refused frame's violation comes before its load
      page.engine->call_hook_int("frameLoad", static_cast<int32_t>(*loaded));
      page.sync_script_effects();
    }
    // Tested again because the load handlers that just ran may have left the frame in use.
    if (handle->is_borrowed()) continue;
    // The child's own frames were serviced above, so their console lines are already in its
    // console and move up another level here. A line from any depth reaches the top page in one
    // tick.
    process_frame_requests(page, *handle->borrow_mut());
  }
}

void start_sheet_fetches(FrameTree& tree, ChildFrame& frame) {
  std::vector<render::LinkSheet> links = std::exchange(frame.page.render->borrow_mut()->pending_sheet_urls, {});
  std::string site = net::registrable_domain(frame.page.url.host);
  const bool quirks = frame.page.document->borrow()->quirks;
  for (render::LinkSheet& link : links) {
    const net::Url& url = link.url;
    bool http = url.scheme == "http" || url.scheme == "https";
    if (http && tree.shields && shields::blocks_url(*tree.shields, url, site)) {
      log_request(tree, pool::NetLogEntry::blocked(url.serialize(), "stylesheet"));
      continue;
    }
    tree.pool->submit(frame_sheet_job(job_target(tree, frame), std::move(link), frame.page.url,
                                      frame.page.referrer_policy, quirks, frame.page.content_security,
                                      frame.page.csp_later, frame.page.opaque_origin(), frame.page.third_party()));
  }
}

void warn(Page& page, std::string text) { page.console.push_back({std::move(text), kWarning}); }

// A frame is never granted a permission, a notification or full screen:
// its realm hears the refusal at once.
void refuse_feature(Page& page, const render::FeatureRequest& request) {
  if (!page.engine) return;
  std::shared_ptr<js::ScriptEngine> engine = page.engine;
  using F = render::FeatureRequest;
  if (auto* p = std::get_if<F::RequestPermission>(&request.value)) {
    engine->host_event("permission", int32_t(p->request_id), "denied");
  } else if (auto* n = std::get_if<F::ShowNotification>(&request.value)) {
    engine->host_event("notification", int32_t(n->spec.id), "error");
  } else if (auto* w = std::get_if<F::WriteClipboard>(&request.value)) {
    engine->host_event("permission", int32_t(w->request_id), "denied");
  } else if (auto* f = std::get_if<F::SetFullscreen>(&request.value); f && f->on) {
    // Only a request to enter full screen is answered. Leaving it, like any other feature request,
    // falls through to the plain return.
    engine->host_event("fullscreen-exit", 0, "");
  } else {
    return;
  }
  page.sync_script_effects();
  page.note_script_due(engine->next_timer_due());
}

void go_in_history(const PageState& state, ChildFrame& frame, int32_t delta) {
  // Computed in 64 bits, so that no delta can overflow. At index 2 of 3 entries, -1 goes to index
  // 1, while +1 gives 3 and is ignored; a step out of range is not cut down to the nearest entry.
  int64_t index = int64_t(frame.history_index) + delta;
  if (delta == 0 || index < 0 || index >= int64_t(frame.history.size())) return;
  frame.history_index = uint64_t(index);
  const net::Url& entry = frame.history[frame.history_index];
  FrameNavigation navigation = UrlLoad{entry, std::nullopt, false};
  // An about:srcdoc entry holds no markup, so the document is taken from the frame's source again.
  // If the source is no longer a srcdoc, a blank page is loaded.
  if (entry.scheme == "about" && entry.path == "srcdoc") {
    if (auto* srcdoc = std::get_if<Srcdoc>(&frame.source)) {
      navigation = *srcdoc;
    } else {
      navigation = BlankLoad{};
    }
  }
  load_frame(state, frame, std::move(navigation), true);
}

void carry_out(Page& page, const PageState& state, ChildFrame& frame, render::HostRequest& request) {
  FrameTree& tree = *state.tree;
  using R = render::HostRequest;
  std::visit(
      base::Overload{
          [&](R::Navigate& r) { navigate_frame(state, frame, r.target, false, std::nullopt, {}, r.initiator); },
          [&](R::Submit& r) {
            if (frame.sandbox.sandboxed && !frame.sandbox.allow_forms) {
              return warn(page, "Blocked form submission to '" + r.action.serialize() +
                                    "' because the form's frame is sandboxed and the 'allow-forms' permission is "
                                    "not set.");
            }
            navigate_frame(state, frame, r.action, r.is_post, std::move(r.body), std::move(r.enctype), r.initiator);
          },
          [&](R::ScrollTo& r) {
            // Not left of the page's range, which runs below 0 for a page
            // whose content runs leftward.
            float least = frame.page.render->borrow()->horizontal_span(frame.viewport_width).first;
            // NaN is tested apart because fmax would answer `least`, which can be negative. With
            // least -300, x = -500 gives -300 and NaN gives 0. The upper end is held by
            // PageHost::scroll_to before it queues the request, once the page is laid out.
            frame.page.scroll_x = std::isnan(r.x) ? 0.0f : std::fmax(r.x, least);
            frame.page.scroll_y = std::isnan(r.y) ? 0.0f : std::fmax(r.y, 0.0f);
            tree.frames_changed = true;
          },
          [&](R::Alert& r) {
            if (auto refused = modal_refusal(frame.sandbox, "alert")) return warn(page, std::move(*refused));
            // A frame's alert opens no dialog; it becomes an info line in the parent's console.
            page.console.push_back({"alert: " + r.message, kInfo});
          },
          [&](R::HistoryGo& r) { go_in_history(state, frame, r.delta); },
          [&](R::UrlChanged& r) {
            // The current entry is rewritten in place, with no new one added. The test covers a
            // frame whose history is still empty.
            if (frame.history_index < frame.history.size()) frame.history[frame.history_index] = r.url;
            frame.page.url = r.url;
          },
          [&](R::OpenWindow& r) {
            if (frame.sandbox.sandboxed && !frame.sandbox.allow_popups) {
              return warn(page, "Blocked opening '" + r.target.serialize() +
                                    "' in a new window because the request was made in a sandboxed frame whose "
                                    "'allow-popups' permission is not set.");
            }
            // The window keeps the frame's sandbox unless that lets it escape.
            r.sandbox = popup_sandbox(frame.sandbox);
            // `r` lives inside `request`, so the sandbox has to be set before the whole request is
            // moved to the tab's queue.
            if (tree.top_requests) tree.top_requests->borrow_mut()->push_back(std::move(request));
          },
          [&](R::Print&) {
            if (auto refused = modal_refusal(frame.sandbox, "print")) return warn(page, std::move(*refused));
            if (tree.top_requests) tree.top_requests->borrow_mut()->push_back(std::move(request));
          },
          [&](R::Download&) {
            if (auto refused = download_refusal(frame.sandbox)) return warn(page, std::move(*refused));
            if (tree.top_requests) tree.top_requests->borrow_mut()->push_back(std::move(request));
          },
          [&](render::FeatureRequest& r) { refuse_feature(frame.page, r); }},
      request.value);
}

std::vector<render::HostRequest> take_requests(const render::RequestQueue& queue) {
  if (!queue) return {};
  return std::exchange(*queue->borrow_mut(), {});
}

}  // namespace

void process_frame_requests(Page& page, ChildFrame& frame) {
  for (ConsoleLine& line : frame.page.console) page.console.push_back(std::move(line));
  frame.page.console.clear();
  // This borrow lasts until the last request is carried out, so nothing called from here may
  // borrow the parent's page state mutably.
  auto state = page.page_state->borrow();
  if (!state->tree) return;
  FrameTree& tree = *state->tree;
  if (frame.page.render->borrow()->style_dirty || frame.page.render->borrow()->restyle_pending ||
      std::exchange(frame.page.needs_repaint, false)) {
    tree.frames_changed = true;
  }
  start_sheet_fetches(tree, frame);
  request_fonts(tree, frame);
  // Both queues are emptied before anything is carried out, the page's requests ahead of the
  // frame's. A request queued meanwhile waits for the next tick.
  std::vector<render::HostRequest> requests = take_requests(frame.page.requests);
  for (render::HostRequest& r : take_requests(frame.requests)) requests.push_back(std::move(r));
  for (render::HostRequest& r : requests) carry_out(page, *state, frame, r);
}

void navigate_frame(const PageState& state, ChildFrame& frame, const net::Url& url, bool post,
                    std::optional<std::vector<uint8_t>> body, std::string body_type,
                    std::optional<net::Url> initiator) {
  if (url.scheme == "javascript") return;
  auto without_fragment = [](net::Url u) {
    u.fragment.reset();
    return u;
  };
  // Only a GET to the same address with a fragment stays in the document: from /a#x, /a#y just
  // scrolls, while /b#y loads. So does /a, since a URL without a fragment always loads.
  if (post || !url.fragment || without_fragment(url) != without_fragment(frame.page.url)) {
    return load_frame(state, frame, UrlLoad{url, std::move(body), post, std::move(body_type), std::move(initiator)},
                      false);
  }
  Page& p = frame.page;
  p.find_fragment_target(*url.fragment);
  float height = p.render->borrow()->content_size.first;
  // Holds the scroll within the content. With 1000 px of content in a 600 px viewport, 700 becomes
  // 400; if the content is shorter than the viewport, the inner fmax makes the limit 0.
  p.scroll_y = std::fmax(std::fmin(p.scroll_y, std::fmax(0.0f, height - frame.viewport_height)), 0.0f);
  p.url = url;
  record_history(frame, url, false);
  if (state.tree) state.tree->frames_changed = true;
}

bool any_frame_busy(const Page& page) {
  // A page state or a frame that is in use is passed over and does not count as busy.
  if (!page.page_state || page.page_state->is_borrowed()) return false;
  auto state = page.page_state->borrow();
  for (const FrameHandle& handle : state->frames) {
    if (handle->is_borrowed()) continue;
    auto frame = handle->borrow();
    if (frame->loading || any_frame_busy(frame->page)) return true;
  }
  return false;
}

bool tick_frames(Page& page) {
  std::shared_ptr<FrameTree> tree;
  if (page.page_state && !page.page_state->is_borrowed()) tree = page.page_state->borrow()->tree;
  if (!tree) return false;
  ResultsById results;
  // Drains the queue once for the whole tree. Results no frame claims, such as those of a frame
  // removed since, are dropped with this map at the end of the tick.
  for (FrameResult& r : tree->results->take()) results[r.frame_id].push_back(std::move(r));
  service_page(page, results);
  // Reports whether anything changed and resets the flag, so each change is answered for once.
  return std::exchange(tree->frames_changed, false);
}

}  // namespace page::frames
