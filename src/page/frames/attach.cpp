// The attach pass: child frames follow the iframe elements of their page
// (and the embed and object elements showing a PDF),
// within the limits of 32 frames per tree and 4 levels of nesting.
#include <algorithm>
#include <unordered_map>

#include "js/engine.h"
#include "js/frames.h"
#include "net/headers.h"
#include "page/frames/frame.h"
#include "page/pdfview.h"

namespace page::frames {
namespace {

// A copy of what the walk found, so frames can be made and loaded after the document's borrow has
// ended.
struct FoundFrame {
  dom::NodeId element;
  FrameSource source;
};

// Every connected iframe outside template contents, and every embed or
// object element showing a PDF, in shadow-including order. A document that
// never made such an element is not walked.
std::vector<FoundFrame> find_iframes(const dom::Document& doc, const net::Url& base_url) {
  std::vector<FoundFrame> found;
  if (doc.iframe_elements_created() == 0) return found;
  dom::ShadowIncludingDescendants walk(doc, 0);
  while (auto id = walk.next()) {
    const dom::ElementData* e = doc.element(*id);
    if (!e || !(e->name == "iframe" || pdfview::embeds_pdf(*e)) || doc.in_template(*id)) continue;
    found.push_back({*id, frame_source(doc, *id, base_url)});
  }
  return found;
}

FrameNavigation navigation_for(const FrameSource& source) {
  if (auto* url = std::get_if<net::Url>(&source)) return UrlLoad{*url, std::nullopt, false};
  if (auto* srcdoc = std::get_if<Srcdoc>(&source)) return *srcdoc;
  // A javascript source would also come out as a blank load, so both callers handle that kind
  // before they ask for a navigation.
  return BlankLoad{};
}

FrameHandle frame_for(const PageState& state, dom::NodeId element) {
  for (const FrameHandle& f : state.frames) {
    // The element is read from the cell, not from the frame inside it, so the lookup works while
    // the frame is in use.
    if (f->element == element) return f;
  }
  return nullptr;
}

bool listed(const std::vector<FoundFrame>& found, dom::NodeId element) {
  return std::any_of(found.begin(), found.end(), [&](const FoundFrame& x) { return x.element == element; });
}

// Takes out the frames whose element is gone; dropping them takes them out
// of the tree's count too.
std::vector<FrameHandle> take_removed(PageState& state, const std::vector<FoundFrame>& found) {
  std::vector<FrameHandle> removed;
  std::erase_if(state.frames, [&](const FrameHandle& f) {
    if (listed(found, f->element)) return false;
    // Handed to the caller instead of being dropped here, where the page state is still borrowed.
    removed.push_back(f);
    return true;
  });
  if (state.focused_frame && !listed(found, *state.focused_frame)) state.focused_frame.reset();
  if (!removed.empty()) state.tree->frames_changed = true;
  return removed;
}

bool is_lazy(const dom::ElementData& e) {
  auto loading = e.get_attribute("loading");
  return loading && net::equals_ignoring_ascii_case(*loading, "lazy");
}

std::string limit_notice() {
  return "<iframe> not loaded: at most " + std::to_string(kMaxFrames) + " frames per page, nested at most " +
         std::to_string(kMaxDepth) + " deep";
}

// Frames dropped with their elements leave the realm's table too.
void forget_contexts(const std::vector<FrameHandle>& removed) {
  for (const FrameHandle& f : removed) {
    // A frame in use cannot be read, so its table entry stays.
    if (f->is_borrowed()) continue;
    auto frame = f->borrow();
    if (frame->context && frame->context->table) {
      js::frames::remove(*std::static_pointer_cast<js::RealmStack>(frame->context->table), frame->context->id);
    }
  }
}

}  // namespace

// Works in two steps: the first walks the document and takes out frames without an element, the
// second makes new frames and reloads those whose source changed. It handles the given page only
// and does not go down into child frames.
void attach_frames(Page& page) {
  if (!page.page_state || page.page_state->is_borrowed()) return;
  uint64_t marker = page.document_mutations;
  std::vector<FoundFrame> found;
  std::vector<FrameHandle> removed;
  {
    auto state = page.page_state->borrow_mut();
    // The marker is the document's mutation count at the last pass; an equal count means there is
    // nothing to do. It is read before the walk, so a mutation made during the pass leaves the two
    // unequal and attach_due asks for another.
    if (!state->tree || state->attach_marker == marker) return;
    state->attach_marker = marker;
    found = find_iframes(*page.document->borrow(), state->base_url);
    removed = take_removed(*state, found);
  }
  // Runs between the two borrows of the page state, so the removed frames and their pages are let
  // go while this function holds none.
  forget_contexts(removed);
  removed.clear();
  auto state = page.page_state->borrow_mut();
  for (FoundFrame& f : found) {
    FrameHandle kept = frame_for(*state, f.element);
    if (!kept) {
      create_frame(*state, f.element, child_context(page, f.element));
    } else if (!kept->is_borrowed()) {
      auto frame = kept->borrow_mut();
      // Without this test any mutation of the document, even a changed text elsewhere, would
      // reload every frame.
      if (frame->source == f.source) continue;
      frame->source = f.source;
      // A javascript source does not replace the frame's document here; it is only noted as due.
      if (auto* code = std::get_if<JavascriptSource>(&f.source)) {
        frame->javascript_due = code->url;
        continue;
      }
      load_frame(*state, *frame, navigation_for(f.source), false);
    }
  }
  // create_frame has no page to write to, so it leaves its messages on the state and they reach
  // the console here.
  for (ConsoleLine& line : state->notices) page.console.push_back(std::move(line));
  state->notices.clear();
}

bool attach_due(const Page& page) {
  if (!page.page_state || page.page_state->is_borrowed()) return false;
  auto state = page.page_state->borrow();
  if (!state->tree) return false;
  if (state->attach_marker != page.document_mutations) return true;
  for (const FrameHandle& f : state->frames) {
    // Frames in use are passed over, so a pass due inside one is not reported.
    if (!f->is_borrowed() && attach_due(f->borrow()->page)) return true;
  }
  return false;
}

// Tells whether some frame of this page still has a load to come: one not yet made, or one whose
// load event is pending. It looks at the page's own frames, not at those nested in them.
bool loads_owed(const PageState& state) {
  if (!state.tree || !state.document) return false;
  // A document being changed cannot be walked, so the answer is the cautious one.
  if (state.document->is_borrowed_mut()) return true;
  for (const FoundFrame& found : find_iframes(*state.document->borrow(), state.base_url)) {
    FrameHandle frame = frame_for(state, found.element);
    if (!frame) {
      // An iframe beyond the limits will get no frame, so it must not count as owed; otherwise the
      // answer would stay true for as long as the limit holds.
      if (state.depth < kMaxDepth && state.tree->frames_created < kMaxFrames) return true;
      continue;
    }
    if (frame->is_borrowed()) return true;
    auto f = frame->borrow();
    // A lazy frame waiting to come near the viewport holds nothing up.
    if (f->load_event_pending && !f->deferred) return true;
  }
  return false;
}

// The result says whether the element has a frame, so calling it again for the same element is
// harmless and answers true.
bool create_frame(PageState& state, dom::NodeId element, std::optional<BrowsingContext> context) {
  if (!state.tree) return false;
  if (frame_for(state, element)) return true;
  FrameTree& tree = *state.tree;
  // With a depth limit of 4, pages at depths 0 to 3 may hold frames and one at depth 4 may not.
  // The notice is given once per tree, however many iframes are refused.
  if (state.depth >= kMaxDepth || tree.frames_created >= kMaxFrames) {
    if (!tree.limit_reported) {
      tree.limit_reported = true;
      state.notices.push_back({limit_notice(), kInfo});
    }
    // The context was made before the limit was known; no frame will own it, so its realm is taken
    // out of the table again.
    if (context && context->table) {
      js::frames::remove(*std::static_pointer_cast<js::RealmStack>(context->table), context->id);
    }
    return false;
  }
  SandboxFlags sandbox;
  std::string name;
  bool lazy = false;
  FrameSource source;
  {
    auto doc = state.document->borrow();
    const dom::ElementData* e = doc->element(element);
    if (!e) return false;
    sandbox = sandbox_flags(*doc, element, state.sandbox);
    name = e->get_attribute("name").value_or("");
    lazy = is_lazy(*e);
    source = frame_source(*doc, element, state.base_url);
  }

  auto cell = std::make_shared<FrameCell>(element);
  {
    auto frame = cell->borrow_mut();
    // Each frame starts with a blank document, so it has a page before anything loads. 300 by 150
    // is the usual default size of an iframe and holds until place_frames knows the real one. The
    // context is still needed here, so it is moved into the frame only afterwards.
    frame->page = commit_frame_document(state, blank_document(state.base_url), context, sandbox, 300, 150);
    frame->counted = FrameCount(state.tree);
    frame->frame_id = tree.next_frame_id++;
    frame->element = element;
    frame->name = std::move(name);
    frame->context = std::move(context);
    frame->history = {*net::Url::parse("about:blank")};
    frame->source = source;
    frame->sandbox = sandbox;
    frame->requests = base::make_rc<base::Cell<std::vector<render::HostRequest>>>();
    if (auto* code = std::get_if<JavascriptSource>(&source)) {
      frame->javascript_due = code->url;
    } else if (std::holds_alternative<net::Url>(source) && lazy) {
      // Only a URL can wait for the viewport; a srcdoc document loads at once even when the
      // element is marked lazy.
      frame->deferred = navigation_for(source);
    } else if (!shows_nothing(source)) {
      load_frame(state, *frame, navigation_for(source), false);
    }
  }
  // The tree lists the frame weakly, for lookups by name, while the page state's list owns it. The
  // handle is moved in the second step, so the order matters.
  tree.frames.push_back(cell);
  state.frames.push_back(std::move(cell));
  tree.frames_changed = true;
  return true;
}

void place_frames(Page& page) {
  if (!page.page_state || page.page_state->is_borrowed() || !page.render) return;
  auto state = page.page_state->borrow_mut();
  if (!state->tree) return;
  float viewport_height = 0;
  {
    auto render = page.render->borrow();
    if (render->last_layout_viewport) viewport_height = render->last_layout_viewport->second;
  }
  for (const FrameHandle& handle : state->frames) {
    if (handle->is_borrowed()) continue;
    auto frame = handle->borrow_mut();
    auto rect = state->iframe_rects.find(frame->element);
    // Without a rectangle from layout the frame keeps its earlier box and size, and a deferred
    // load goes on waiting.
    if (rect == state->iframe_rects.end()) continue;
    const render::ElementRect& r = rect->second;
    frame->layout_box = FrameBox{r.x, r.y, r.width, r.height};
    frame->viewport_width = r.width;
    frame->viewport_height = r.height;
    // True when the frame overlaps the viewport widened by the margin above and below; the
    // horizontal position does not count. At scroll 1000 with a viewport 800 high, the top must be
    // above 1800 plus the margin and the bottom below 1000 minus the margin.
    bool near = r.y < page.scroll_y + viewport_height + kLazyMargin && r.y + r.height > page.scroll_y - kLazyMargin;
    if (frame->deferred && near) {
      // Moved to a local first, since load_frame is given the very frame that stores it.
      FrameNavigation navigation = std::move(*frame->deferred);
      load_frame(*state, *frame, std::move(navigation), false);
    }
  }
}

}  // namespace page::frames
