// The rendering pipeline of one document: its style sheets, computed styles,
// box tree and the bookkeeping that decides how much must run again when the
// document, its sheets, its images or the viewport change.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/rc.h"
#include "css/anim_store.h"
#include "css/cascade.h"
#include "layout/box_index.h"
#include "layout/layout.h"
#include "net/cors.h"
#include "net/csp.h"
#include "net/url.h"
#include "page/render/sheet_key.h"
#include "page/render/snapshot.h"
#include "page/render/web_fonts.h"

namespace render {

using SheetHandle = std::shared_ptr<const css::Stylesheet>;
using SheetCache = std::unordered_map<std::string, std::vector<SheetHandle>>;
using SharedDocument = base::RcCell<dom::Document>;
using SharedAnimationStore = base::RcCell<css::AnimationStore>;
// The properties each animated element or pseudo-element had animated at the
// last animation restyle or style pass.
using AnimatedProperties =
    std::unordered_map<css::AnimationTarget, std::vector<css::AnimatableProperty>, css::AnimationTargetHash>;

// The computed styles of a document: node styles by NodeId (text nodes share
// their parent's object), ::before and ::after styles by element.
using StyleMap = css::DocumentStyles;

// Pseudo-element codes: 0 the element, 1 ::before, anything else ::after.
css::SharedStyle style_map_get(const StyleMap& map, dom::NodeId node, uint8_t pseudo);
// Stores `next` for the pair; for the element itself also in every direct
// child whose entry is the very object `old`.
void style_map_replace(StyleMap& map, const dom::Document& document, dom::NodeId node, uint8_t pseudo,
                       const css::SharedStyle& old, const css::SharedStyle& next);

// Media kinds: 2 screen, 1 print with backgrounds, 0 print without them.
inline constexpr uint8_t kScreen = 2, kPrintBackgrounds = 1, kPrintPlain = 0;

// What restyles that brought only the styles up to date leave for the box
// tree, gathered until the next rendering update builds it: the elements
// whose styles changed, each with the style its boxes hold (the one before
// the first of those restyles); the elements whose boxes change whatever
// their styles do; the subtrees that left the document; the nodes whose
// boxes cannot be kept (`reached`: a change touched them or a node inside
// them; `below`: any box inside them may differ).
struct BoxWork {
  bool layout = false;
  std::vector<dom::NodeId> changed, rebuild, removed;
  std::unordered_map<dom::NodeId, css::SharedStyle> held;
  std::unordered_set<dom::NodeId> had_pseudo;  // changed elements that had a ::before or ::after style
  std::unordered_set<dom::NodeId> reached, below;
};

// An inline sheet's place in the cascade order at the last update: the
// text it had there and that text's cache key, and the split of the text
// it was last parsed from there (an edit parses only what changed).
struct InlineSheetSlot {
  std::string text, key;
  css::PieceSplit split;
};

// Styles worked out on demand for elements the passes leave without one
// (inside a display: none subtree), for the scripts that read them. They hold
// while the document, the styles by node, the sheet index and the focus stay
// as they were when they were made (`key`).
struct UnrenderedStyles {
  struct Key {
    uint64_t mutations = 0, styles_version = 0, style_generation = 0, tree_version = 0;
    const css::StyleIndex* index = nullptr;
    std::optional<dom::NodeId> focused;
    bool operator==(const Key&) const = default;
  };
  Key key;
  std::unordered_map<dom::NodeId, css::SharedStyle> styles;
  css::UnrenderedBuffers buffers;
  uint64_t cascades = 0;  // the chains styled, over the state's life
};

struct InlineSvgHits;
struct ForeignLayouts;

// The nodes the document's change log named (attributes, child lists, texts)
// as restyles took it in, for what keeps a copy of part of the tree in step
// (the inline svg drawings of hit tests): a copy that looked at the journal
// up to a place needs to look again only at the nodes after it. kGap stands
// where changes may have come that the log did not name.
struct ChangeJournal {
  static constexpr dom::NodeId kGap = ~dom::NodeId(0);
  std::vector<dom::NodeId> nodes;
  uint64_t base = 0;  // the entries dropped from the front
  uint64_t end() const { return base + nodes.size(); }
};
// Adds what `log` names to the journal before the log is cleared; with
// `complete` false, or a log that overflowed, a gap.
void journal_changes(ChangeJournal& journal, const dom::ChangeLog& log, bool complete);

struct RenderState {
  RenderState(SharedDocument document, net::Url base_url, SheetCache sheet_cache, std::vector<SheetHandle> extra_sheets,
              std::string label);
  RenderState(const RenderState&) = delete;
  RenderState& operator=(const RenderState&) = delete;
  ~RenderState();
  // Marks the boxes as about to be replaced or dropped: rectangle maps that
  // read them stop doing so until they are collected again.
  void boxes_replaced() {
    *live_layout_pass = 0;
    box_index.reset();
    box_lookups = 0;
  }

  net::Url base_url;
  css::StyleSet style_set;
  std::vector<std::string> wanted_images;
  std::vector<SheetHandle> extra_sheets;
  // Scripts run in this document, so the style and link elements inside a
  // noscript element give no sheets: that content stands for a page without
  // scripts.
  bool noscript_sheets_off = false;
  // The links whose sheets the cache lacks, to be fetched; each asked once
  // (requested_sheet_urls holds their names).
  std::vector<LinkSheet> pending_sheet_urls;
  // The document's Content-Security-Policy as its style and link elements
  // meet it: each element's verdict on the text or URL it last had, and the
  // refusals the page has yet to tell its scripts and console.
  struct SheetPolicy {
    std::shared_ptr<const net::csp::Policies> policies;
    net::Url self;
    std::unordered_map<dom::NodeId, std::pair<std::string, bool>> verdicts;
    std::vector<net::csp::Refusal> refusals;
  };
  SheetPolicy sheet_policy;
  std::string label;
  std::vector<dom::NodeId> animated_restyled;
  std::optional<std::vector<std::string>> sheet_signatures;
  std::optional<StyleMap> styles;
  std::optional<layout::LayoutBox> box_tree;
  // The sticky boxes of `box_tree` as its last layout left them, found when
  // first asked for after the tree, its layout or the styles changed.
  struct StickyCache {
    const void* tree = nullptr;
    uint64_t layout = 0, styles = 0;
    std::vector<layout::StickyBox> boxes;
    std::unordered_map<dom::NodeId, size_t> by_node;  // the first box of each sticky element
    // The shifts without element scroll offsets at the page scroll position
    // last asked for by sticky_shift, for the many reads of one script.
    std::optional<std::pair<float, float>> shifts_at;
    layout::StickyShifts shifts;
  };
  mutable std::optional<StickyCache> sticky;
  // The boxes of `box_tree` by node, found when asked for again after a
  // first lookup and dropped with the boxes (when they are built again or
  // laid out), and the lookups since then.
  mutable std::optional<layout::BoxIndex> box_index;
  mutable uint32_t box_lookups = 0;
  // The inline svg elements as hit tests last read them (svg_hit.h).
  mutable std::shared_ptr<InlineSvgHits> svg_hits;
  // The HTML content of foreignObject elements as last laid out (svg_foreign.h).
  mutable std::shared_ptr<ForeignLayouts> foreign_layouts;
  std::chrono::nanoseconds flush_layout_time{0};
  SharedDocument document;
  std::unordered_map<std::string, std::pair<uint32_t, uint32_t>> image_sizes;
  std::unordered_set<std::string> seen_images;
  std::unordered_set<std::string> failed_images;  // see image_failed
  // The wanted images an element asks for with CORS, by URL, and how.
  std::unordered_map<std::string, net::CorsMode> cors_images;
  // Those an element asks for with a referrer policy of its own.
  std::unordered_map<std::string, net::ReferrerPolicy> referrer_images;
  SheetCache sheet_cache;
  // The parsed pieces of the inline sheets' texts, read against the base URL
  // `sheet_pieces_base`: an edited sheet parses only the pieces it changed.
  css::SheetPieces sheet_pieces;
  std::string sheet_pieces_base;
  // Per place in the order of the inline sheets: its last text and key, and
  // the split of the text it was last parsed from.
  std::vector<InlineSheetSlot> inline_sheet_slots;
  // The keys of the inline sheets the rendering update parsed into
  // sheet_cache itself (the loader's, which may carry imported sheets, are
  // not among them).
  std::unordered_set<std::string> parsed_inline_keys;
  std::unordered_set<std::string> requested_sheet_urls;
  // The faces of the document's @font-face rules that its text or scripts
  // asked for, and their fetches.
  WebFontLoads web_fonts;
  // By edited link sheet (its key in the cache): the names of the sheets
  // of the @imports its edit changed, which it takes from the cache.
  std::unordered_map<std::string, std::vector<std::string>> edited_imports;
  SharedAnimationStore animations;  // the document's timeline; shared with the script realm
  AnimatedProperties animated_properties;
  std::optional<css::ContainerSizes> container_sizes;
  UnrenderedStyles unrendered;
  uint64_t layout_generation = 0;
  uint64_t style_generation = 0;
  // The style passes over the whole document so far: each web face that
  // arrives forces one, so text laid out before one may have changed.
  uint64_t style_passes = 0;
  ChangeJournal changes;
  // Moves on with every change to the styles by node (each pass, restyle,
  // animated style and release of nodes); the snapshot's copy of them was
  // last made whole or brought up to date at `snapshot_styles_version`.
  uint64_t styles_version = 0;
  uint64_t snapshot_styles_version = UINT64_MAX;
  uint64_t script_mutations_seen = 0;
  SharedSnapshot snapshot;  // null until the page gives it one
  std::pair<float, float> initial_viewport{0, 0};
  uint64_t animation_generation_seen = 0;  // the store's change counter at the last restyle
  std::optional<std::pair<float, float>> last_style_viewport;
  // What the styles measure ex, ch, ic and cap in: the page's text engine,
  // made by the first style pass.
  std::unique_ptr<layout::TextFontMetrics> font_metrics;
  std::optional<std::pair<float, float>> last_layout_viewport;
  // The height and the width the page scrolls over: the width runs from
  // the viewport's left edge rightward, or from its right edge leftward on
  // a page whose content runs leftward.
  std::pair<float, float> content_size{0, 0};
  // The viewport's direction is right-to-left (the body's direction, the
  // root's where there is no body, as in Chromium): content that spills out
  // to the left is what the page scrolls to, and its horizontal offsets run
  // from -(width - viewport width) to 0, 0 showing the right edge.
  bool scrolls_leftward = false;
  // The least and greatest horizontal offsets of the page in a viewport
  // `view` wide, whose scroll width is `width`.
  std::pair<float, float> horizontal_span(float width, float view) const {
    float over = std::fmax(width - view, 0.0f);
    return scrolls_leftward ? std::pair{-over, 0.0f} : std::pair{0.0f, over};
  }
  std::pair<float, float> horizontal_span(float view) const { return horizontal_span(content_size.second, view); }
  // The overflow codes of the viewport along x and y (hidden 1 and clip 2
  // keep the user from scrolling that way; scripts still may scroll hidden).
  std::pair<uint8_t, uint8_t> viewport_overflow{0, 0};
  bool user_scrolls(bool across) const {
    uint8_t code = across ? viewport_overflow.first : viewport_overflow.second;
    return code != 1 && code != 2;
  }
  // The laid-out size (height, width) the user may scroll over: the
  // viewport's own size along an axis the user may not scroll.
  std::pair<float, float> user_scroll_size(std::pair<float, float> viewport) const {
    return {user_scrolls(false) ? content_size.first : viewport.first,
            user_scrolls(true) ? content_size.second : viewport.second};
  }
  bool layout_dirty = true;
  // Since the last layout only the boxes marked dirty changed (the restyle
  // rebuilt them in place): the next layout may keep the geometry of the rest.
  bool layout_reusable = false;
  uint64_t boxes_kept = 0;  // boxes whose geometry the last layout kept
  // Containers that took the boxes of children appended to them into
  // their own box rather than building it again, over the state's life.
  uint64_t appended_into = 0;
  uint64_t layout_pass = 0;  // the pass of the last layout
  // The pass the boxes were last laid out by while they stand; shared with
  // the rectangle maps that read the boxes (0 while they may be replaced).
  std::shared_ptr<uint64_t> live_layout_pass = std::make_shared<uint64_t>(0);
  bool layout_kept = false;  // the last layout could keep geometry
  // The measuring of intrinsic widths layout passes belong to since the
  // last that kept no geometry (0: none yet).
  uint32_t widths_epoch = 0;
  // Elements whose boxes the restyle built again, and subtrees that left
  // the document, since the last layout; the snapshot's rectangles take them
  // after it (ElementRects::rebuilt).
  std::vector<dom::NodeId> rects_rebuilt;
  // A layout found the snapshot borrowed: its rectangles cannot follow the
  // changes they missed and are collected afresh.
  bool rects_missed = false;
  bool style_dirty = true;
  // Script changes the document's change log describes are waiting for a restyle.
  bool restyle_pending = false;
  // The styles are current but the box tree is not: a script's style read
  // restyled without building boxes (see update_styles).
  std::optional<BoxWork> box_work;
  uint64_t changes_described_seen = 0;  // the change log's count at the last look
  // What the selectors of `reach_index` at `reach_edition` can reach, worked
  // out once per index rather than at every restyle, and extended by the
  // entries an edit in place added. Watched, not held: an index nothing
  // else holds is edited in place after a sheet change (and its edition
  // bumped); one let go cannot be taken for a new one at its address.
  std::weak_ptr<const css::StyleIndex> reach_index;
  uint64_t reach_edition = 0;
  size_t reach_entries = 0;  // the index's entries the reach holds
  css::SelectorReach reach;
  // A mark by node the restyle uses to pass over repeated log entries;
  // all zero between restyles.
  std::vector<uint16_t> entry_marks;
  bool repaint_needed = false;
  // Counts the repaints asked for, which the flag above forgets once taken.
  uint64_t repaints_asked = 0;
  uint8_t media_kind = kScreen;
  // Why the boxes were dropped for good (building or laying them out ran
  // out of memory): the state renders nothing from then on.
  std::optional<std::string> failure;
};
using SharedRenderState = base::RcCell<RenderState>;

// Asks for a repaint of what changed without a layout (a patched style, a new picture).
inline void ask_repaint(RenderState& state) {
  state.repaint_needed = true;
  ++state.repaints_asked;
}

// Brings the state up to date for a viewport in CSS px. True when a layout
// ran (the box tree, layout_generation and the snapshot are new). An
// allocation failure on the way drops the boxes (see drop_boxes) instead of
// leaving the call: true then too, as the boxes changed.
bool update_rendering(RenderState& state, text::TextContext& text, float width, float height,
                      std::optional<uint64_t> mutations);
// Drops the box tree, the styles and what the snapshot holds of them, and
// records `why` as the state's failure, so that no pass runs again: for a
// document whose boxes could not be built, laid out or painted in the memory
// there is. The page then shows nothing of it.
void drop_boxes(RenderState& state, std::string why);

// Brings only the styles (and the snapshot's copy of them) up to date, for a
// script that reads a computed value that needs no geometry: the boxes the
// restyle would build wait in `box_work` for the next update_rendering.
// False when that cannot give the styles update_rendering would (a full
// restyle is due, the viewport changed, animations run or container queries
// make styles depend on the layout); the caller then runs update_rendering.
bool update_styles(RenderState& state, float width, float height);
// Whether the animation store changed since the animation restyle last
// looked (a seek, cancel or new animation a script made since).
bool animations_changed(RenderState& state);

// Takes in the script realm's change counter: changes the document's change
// log describes in full wait for a restyle of what they reach, any other
// change makes the next update restyle everything.
void note_script_mutations(RenderState& state, uint64_t counter);

// The document's fullscreen element when it counts: connected (the walk up
// parents, and from shadow roots to their hosts, reaches the document node)
// and not the root element.
std::optional<dom::NodeId> fullscreen_element(const dom::Document& doc);

// The browser-wide dark colour scheme flag, published from the theme setting;
// media queries and scripts read it.
void set_prefers_dark(bool dark);
bool prefers_dark();

// The style of an element in the document that the styles by node leave
// without one, as the passes would give it had no ancestor of it been
// display: none; kept until the document (`mutations`: the script realm's
// change counter), the styles or the sheets change. The element's own style
// when it has one; null when the state has no styles, is borrowed, or the
// element is not connected.
css::SharedStyle unrendered_style(RenderState& state, dom::NodeId node, uint64_t mutations);
// The style a script reads for a pseudo-element of a styled element (1
// ::before, 2 ::after, 4 ::marker) that the styles keep none for: one
// without content, or a marker.
css::SharedStyle script_pseudo_style(RenderState& state, dom::NodeId node, uint8_t pseudo);

// ---- the passes ----

// Collects the document's style and link elements and adopted sheets, and
// rebuilds the author sheet list when they changed. Clears style_dirty.
void collect_sheets(RenderState& state);

// The page's font measure for ex, ch, ic and cap, over `text`.
const css::FontMetrics* page_font_metrics(RenderState& state, text::TextContext& text);
// The media environment of the page's styles at a viewport size, with the
// font measure of the last style pass (or of `text`, which makes it).
css::MediaEnv style_environment(RenderState& state, float width, float height, text::TextContext* text = nullptr);

// Computes every style and rebuilds the box tree; returns "style {}, boxes {}".
std::string style_pass(RenderState& state, text::TextContext& text, const css::MediaEnv& env,
                       const StyleMap* previous);
// With `kept`, the boxes there stand for their elements where their styles
// are still those of the elements (see layout::BuildContext::kept); the
// images of `failed_images` show what stands in for their pictures.
std::optional<layout::LayoutBox> build_box_tree(const dom::Document& document, const StyleMap& styles,
                                                text::TextContext& text, const net::Url& base_url,
                                                std::unordered_map<dom::NodeId, layout::LayoutBox>* kept = nullptr,
                                                const std::unordered_set<std::string>* failed_images = nullptr);

// Replaces a style that paints a background by a copy without it; the cache
// keeps one copy per source style.
using StripCache = std::unordered_map<const css::ComputedStyle*, css::SharedStyle>;
void strip_print_backgrounds(StripCache& cache, css::SharedStyle& slot);

// Restyles only the animated elements after the animation store changed and
// patches, rebuilds or asks for layout as the changed properties need. True
// when a full restyle is needed instead.
bool animation_restyle(RenderState& state, text::TextContext& text);
// Before a full restyle: puts the values now on screen into the styles of the
// elements animated at the last restyle, so that transitions start from them.
void resample_animated_styles(RenderState& state);

// Lays the box tree out at the viewport. With `reuse`, boxes that are not
// dirty and are laid out as before keep their geometry.
void layout_pass(RenderState& state, text::TextContext& text, float width, float height, bool reuse = false);
// The natural size of the picture at `url` became known or changed: the
// boxes that show it and those holding them lay out again; the next layout
// keeps the geometry of the others when no other change asked for more.
void image_size_changed(RenderState& state, const std::string& url);
// The picture at `url` failed to load: the images naming it are built
// again, showing their alt text or the broken-image sign.
void image_failed(RenderState& state, const std::string& url);

// Restyles what the logged changes reach, then brings the box tree up to
// those styles and any left in `box_work`. Patched: the new styles only
// repaint and are in the box tree; Layout: the box tree was rebuilt for a
// layout; Full: nothing was changed, a full restyle must run. `restyled`,
// when given, gets the roots of the subtrees outside of which no node's
// style changed (as restyle_styles gives them).
enum class RestyleOutcome : uint8_t { Full, Layout, Patched };
RestyleOutcome restyle_changes(RenderState& state, text::TextContext& text, const css::MediaEnv& env,
                               std::vector<dom::NodeId>* restyled = nullptr);
// The first half of restyle_changes: only the styles, the box work added to
// `box_work`. False when a full restyle must run; nothing was changed then.
// `restyled`, when given, gets the roots of the subtrees outside of which no
// node's style changed.
bool restyle_styles(RenderState& state, const css::MediaEnv& env, std::vector<dom::NodeId>* restyled = nullptr);
// The second half: builds the boxes `box_work` asks for and clears it.
RestyleOutcome restyle_boxes(RenderState& state, text::TextContext& text);
// The restyle after a change of the viewport's size alone since the styles
// were computed (`before` the environment then, `env` now): the changes the
// log describes restyle first, under `before`; then the elements that rules
// whose media queries answer otherwise now may match (by the names of their
// subjects) and those with a value computed from the viewport's size, each
// with its subtree as far as its change carries. The boxes wait in
// `box_work`. False when a full restyle must run.
bool restyle_viewport(RenderState& state, const css::MediaEnv& before, const css::MediaEnv& env,
                      std::vector<dom::NodeId>* restyled = nullptr);

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
};
// Places the absolutely and fixed-positioned boxes; subtrees that layout
// pass `pass` found without any are passed over.
void place_positioned_boxes(layout::LayoutBox& box, const Rect& containing, const Rect& viewport, uint64_t pass = 0);
void note_image_url(std::unordered_set<std::string>& seen, std::vector<std::string>& wanted, const std::string& url);

// The rectangle of every element with a box, in page CSS px; an element
// without a box of its own (an inline element, a shadow host whose content
// lies in its shadow tree) gets the union of the text and boxes inside it.
// An element that `styles` (the computed styles by node) give display:
// contents, a slot among them, gets none: what it holds widens the elements
// around it.
void collect_element_rects(const layout::LayoutBox& root, const dom::Document& doc,
                           std::span<const css::SharedStyle> styles, ElementRects& rects);
// The computed styles of the state's document by node; none before its first style pass.
inline std::span<const css::SharedStyle> styles_of(const RenderState& state) {
  if (!state.styles) return {};
  return state.styles->styles;
}
// The same for the map that follows the box tree, collected after layout
// pass `since`, where the layouts after it kept the geometry of every box
// but those they laid out and the boxes of the subtrees at `rebuilt` were
// built again: the subtrees kept in place keep their rectangles. With
// `since` 0, collects them all. Marks each box it looks at as seen.
void update_element_rects(const layout::LayoutBox& root, const dom::Document& doc,
                          std::span<const css::SharedStyle> styles, uint64_t since,
                          const std::vector<dom::NodeId>& rebuilt, ElementRects& rects);
// Brings the snapshot's rectangles up to the last layout when they are due
// (a layout ran since they were collected); readers call it first. Leaves
// them as they are while the snapshot is borrowed or the document is being changed.
void collect_due_rects(const RenderState& state);
// The rectangle of one element as collect_due_rects would leave it, while
// the rectangles are due and the element's own box is its rectangle, found
// without collecting the others; nullopt when that is not known so.
std::optional<ElementRect> due_element_rect(const RenderState& state, dom::NodeId id);
// Whether the element or one of its rendered ancestors is position: fixed:
// its box is then laid out against the viewport and keeps its place there
// as the page scrolls. False while the document is being changed.
bool in_fixed_subtree(const RenderState& state, dom::NodeId id);
// One of what carries an element's rectangles from where layout put them
// to where the page draws them: the transform of an element (the element
// itself or one around it), or the scroll offsets of a scroll container
// around it.
struct ClientStep {
  dom::NodeId node = 0;
  bool transform = false;
  std::pair<float, float> scroll{0, 0};
  // For a transform, the rendered parent, whose perspective it is seen in.
  std::optional<dom::NodeId> parent;
};
// Those steps up the element's rendered ancestors, innermost first, when a
// transform is among them; none otherwise (the rectangles then move by the
// scroll offsets alone), and none while the document is being changed.
std::vector<ClientStep> client_steps(const RenderState& state, dom::NodeId id, const layout::ScrollOffsets& offsets);
// The index of the state's box tree for a lookup of an element's box. Null
// without a tree, and for the first lookup since the boxes last changed: a
// single read (as after each change a script makes) walks the tree at less
// cost than building the index; the next one builds it.
const layout::BoxIndex* box_index(const RenderState& state);
// The sticky boxes of the state's box tree (none without one).
const RenderState::StickyCache& sticky_boxes(const RenderState& state);
// The shifts of the sticky boxes with the page scrolled to (scroll_x,
// scroll_y) in the viewport of the last layout and the element scroll
// offsets; empty on a page without a sticky box that moves.
layout::StickyShifts sticky_shifts(const RenderState& state, float scroll_x, float scroll_y,
                                   const layout::ScrollOffsets& offsets);
// How far the sticky boxes of the element and its rendered ancestors move
// its rectangle at that scroll position (without element scroll offsets).
// Zeros while the document is being changed.
std::pair<float, float> sticky_shift(const RenderState& state, dom::NodeId id, float scroll_x, float scroll_y);
// The rectangles of an element's fragments, in `rects` collected from the
// box tree as it is: the element's own box, or for an element without one
// the part of each line it holds and the anonymous block around each block
// inside it; none for an element without a rectangle.
std::vector<ElementRect> fragment_rects(const dom::Document& doc, const ElementRects& rects, dom::NodeId id);
// The same for the state's snapshot, brought up to date first; the union of
// them alone when the snapshot's map does not follow the live boxes.
std::vector<ElementRect> element_client_rects(const RenderState& state, dom::NodeId id);
// The rectangles of the characters [start, end) of a text node (offsets in
// UTF-16 code units, white space that collapsed away counting for nothing):
// one per line fragment of the node the range reaches, from the glyph
// positions there; a collapsed range gives a caret, a rectangle of no width.
// With `carets`, instead the caret before each offset 0 to the text's length.
// None for a node without laid-out text, or while the boxes are not current.
std::vector<ElementRect> text_range_rects(const RenderState& state, dom::NodeId id, uint32_t start, uint32_t end,
                                          bool carets);

}  // namespace render
