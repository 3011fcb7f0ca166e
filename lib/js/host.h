// The host interface: the operations through which a realm's scripts reach the
// browser. The script library defines it; the page and the worker implement it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/rc.h"
#include "base/result.h"
#include "css/anim_store.h"
#include "css/computed_style.h"
#include "js/clone.h"
#include "dom/dom.h"
#include "js/response/body_stream.h"
#include "js/style/computed_value.h"
#include "js/text_selection.h"
#include "media/player.h"
#include "net/client.h"
#include "net/cors.h"
#include "net/url.h"

namespace image {
struct Image;
}

namespace js {

struct NotificationRequest {
  uint32_t id = 0;
  std::string title, body, icon, tag;
  uint8_t flags = 0;  // bit 1 silent, bit 2 requireInteraction
};

// A one-shot completion, callable on any thread.
using FetchDone = std::move_only_function<void(base::Result<net::Response>)>;
using MediaOpenDone = std::move_only_function<void(base::Result<media::PlayerSource>)>;
// Wakes the realm's thread so that its pump runs; may be kept by other threads.
using Waker = std::function<void()>;

// What an element's box scrolls over, whether it is a scroll container,
// and the border widths the box was laid out with (top, right, bottom,
// left): in a table whose borders collapse, the halves its cells and the
// table took, not the widths their styles set.
struct ScrollSize {
  float width = 0, height = 0;
  bool scrolls = false;
  std::array<float, 4> border{};
};

// A window in another tab as a document's scripts know it: never there,
// there, or closed since.
enum class WindowState : uint8_t { None, Open, Closed };
// What a script may do to such a window (CloseSelf: to its own).
enum class WindowVerb : uint8_t { Close, CloseSelf, Focus, Navigate, DropOpener };

class Host {
 public:
  virtual ~Host() = default;
  virtual void fetch(net::Request request, FetchDone done) = 0;
  // A fetch whose body streams: `head` gets the response without its body
  // once its head is in (or the failure), and the body flows into `body` as
  // it arrives. A host that cannot stream hands over the whole answer.
  virtual void fetch_stream(net::Request request, std::shared_ptr<BodyStream> body, FetchDone head) {
    fetch(std::move(request), [body = std::move(body), head = std::move(head)](
                                  base::Result<net::Response> result) mutable {
      if (result) {
        const auto& bytes = *result->body;
        if (!bytes.empty()) body->push(bytes.data(), bytes.size());
        result->body = std::make_shared<const net::Bytes>();
      }
      body->finish(result ? std::nullopt : std::optional<std::string>(result.error()));
      head(std::move(result));
    });
  }
  // Blocks the calling thread for at most `timeout`; a fetch still running
  // then fails with "timed out" and its late answer is dropped.
  virtual base::Result<net::Response> fetch_sync(net::Request request, std::chrono::milliseconds timeout) = 0;
  // `initiator` is the document URL of the script that asked, which may be
  // another window's; `policy` a followed link's own referrer policy.
  virtual void navigate(const net::Url& url, bool replace, const net::Url& initiator, net::ReferrerPolicy policy) = 0;
  // Whether the user clicked or pressed a key in the page just now (a
  // transient activation, not used up by asking).
  virtual bool user_activated() { return false; }
  virtual std::optional<LayoutRect> element_rect(dom::NodeId node) = 0;
  // The rectangles of the element's fragments (one per line part of an
  // inline element); a host without them gives the element's rectangle.
  virtual std::vector<LayoutRect> element_fragment_rects(dom::NodeId node) {
    std::optional<LayoutRect> r = element_rect(node);
    return r ? std::vector<LayoutRect>{*r} : std::vector<LayoutRect>{};
  }
  // The element's rectangle and those of its fragments as the page draws
  // them: each carried through the transforms of the element and of the
  // boxes around it to its bounding box. A host without transforms gives
  // element_rect and element_fragment_rects.
  virtual std::optional<LayoutRect> element_client_rect(dom::NodeId node) { return element_rect(node); }
  virtual std::vector<LayoutRect> element_client_rects(dom::NodeId node) { return element_fragment_rects(node); }
  // The used edges of the element's own box and the size of its containing
  // block, as last laid out; none for an element without a box of its own.
  virtual std::optional<UsedBox> element_used_box(dom::NodeId) { return std::nullopt; }
  // The rectangles of the characters [start, end) of a text node (UTF-16
  // offsets) as the page draws them: one per line fragment the range
  // reaches, a caret of no width for a collapsed range; with `carets`, the
  // caret before each offset 0 to the text's length. None without laid-out text.
  virtual std::vector<LayoutRect> text_range_rects(dom::NodeId, uint32_t, uint32_t, bool) { return {}; }
  // How far the scroll offsets of the scroll containers around the element
  // move it (element_rect has them taken off).
  virtual std::pair<float, float> element_scrolled_by(dom::NodeId) { return {0, 0}; }
  virtual std::pair<float, float> viewport_size() = 0;
  virtual std::pair<float, float> scroll_position() = 0;
  virtual void scroll_to(float x, float y) = 0;
  // The scroll offsets of a scroll container other than the page's; zeros
  // for any other element.
  virtual std::pair<float, float> element_scroll(dom::NodeId) { return {0, 0}; }
  // Moves a scroll container's content to the offsets, held to its scroll
  // range; does nothing for an element whose box does not scroll.
  virtual void scroll_element(dom::NodeId, float, float) {}
  // The width and height of what an element's box scrolls over or would
  // (its padding box grown to its content), and whether it is a scroll
  // container; none for an element without a box.
  virtual std::optional<ScrollSize> element_scroll_size(dom::NodeId) { return std::nullopt; }
  // The width and height the page's content reaches, overflow included;
  // none before the page is laid out.
  virtual std::optional<std::pair<float, float>> document_scroll_size() { return std::nullopt; }
  virtual void wake() = 0;
  virtual void alert(std::string_view text) = 0;
  virtual void print() = 0;
  virtual css::SharedStyle computed_style(dom::NodeId node) = 0;
  // The style of an element in the document that computed_style leaves
  // without one (inside a display: none subtree), worked out as the
  // rendering would have had it been shown; `mutations` is the realm's change
  // counter, under which a host may keep it. Null for an element that is not
  // connected, and from a host that does not style on demand.
  virtual css::SharedStyle unrendered_style(dom::NodeId, uint64_t /*mutations*/) { return nullptr; }
  // The style of an element's ::before (1) or ::after (2) content; null
  // where no rule gives it content.
  virtual css::SharedStyle pseudo_style(dom::NodeId, uint8_t /*pseudo*/) { return nullptr; }
  virtual std::optional<Waker> waker() = 0;
  virtual void submit(const net::Url& url, bool is_post, std::optional<std::vector<uint8_t>> body,
                      std::string_view enctype) = 0;
  virtual void history_go(int32_t delta) = 0;
  virtual void url_changed(const net::Url& url) = 0;
  virtual bool confirm(std::string_view) { return false; }
  virtual std::optional<std::string> prompt(std::string_view, std::string_view) { return std::nullopt; }
  virtual bool open_window(const net::Url& url) = 0;
  // Saves the file of `url` (a link with a download attribute the script
  // clicked) under the name the link suggests; false when the browser
  // will not.
  virtual bool download(const net::Url&, std::optional<std::string> /*name*/) { return false; }
  // ---- windows in other tabs ----
  // Handle 0 is the tab that opened this one; window.open gives the others.
  // Opens a tab for `url` after a user activation, under `name`; answers the
  // handle of its window, 0 when it opens without an opener, none when it
  // does not open.
  virtual std::optional<uint32_t> open_popup(const net::Url&, std::string_view, bool) { return std::nullopt; }
  virtual WindowState window_state(uint32_t) { return WindowState::None; }
  // The name this tab was opened under.
  virtual std::string opened_name() { return {}; }
  // Sends a message to the window of the handle; it is dropped there unless
  // the recipient's origin is `target_origin` (none: any).
  virtual void window_post(uint32_t, clone::CloneRecord, std::string /*origin*/,
                           std::optional<std::string> /*target_origin*/) {}
  virtual void window_act(uint32_t, WindowVerb, const net::Url*, bool /*replace*/) {}
  virtual float device_pixel_ratio() = 0;
  virtual bool prefers_dark() = 0;
  virtual void focus_changed(std::optional<dom::NodeId>) {}
  // The state a form control was given apart from its attributes (a text
  // control's value, "on" or "off" for a checkbox or radio, the chosen
  // option's text for a select); none while it shows its defaults. A host
  // that shows no controls keeps them here.
  virtual std::optional<std::string> control_state(dom::NodeId node) {
    auto at = control_states_->find(node);
    return at == control_states_->end() ? std::nullopt : std::optional<std::string>(at->second);
  }
  // Sets that state; none restores the defaults.
  virtual void set_control_state(dom::NodeId node, std::optional<std::string> state) {
    ++control_edits_;
    if (state) {
      (*control_states_)[node] = std::move(*state);
    } else {
      control_states_->erase(node);
    }
  }
  // A count of changes to those states that moves at least with every
  // change made apart from the script (the user's typing and choices), so
  // that answers read from the states know when to be made again.
  virtual uint64_t control_edits() { return control_edits_; }
  // Where those states are kept, for the selectors of the document to read.
  virtual std::shared_ptr<const std::unordered_map<dom::NodeId, std::string>> control_states() {
    return control_states_;
  }
  // The selection of a text control, shared with the browser's editing of
  // it; none puts the caret at the end of the value.
  virtual std::optional<TextSelection> control_selection(dom::NodeId node) {
    auto at = control_selections_.find(node);
    return at == control_selections_.end() ? std::nullopt : std::optional<TextSelection>(at->second);
  }
  virtual void set_control_selection(dom::NodeId node, std::optional<TextSelection> selection) {
    if (selection) {
      control_selections_[node] = *selection;
    } else {
      control_selections_.erase(node);
    }
  }
  // document.cookie: an assignment goes to the browser's cookie jar, which
  // keeps or refuses it by its rules; a read is the jar's text for `url`
  // without HttpOnly cookies ("" when there is none or the page may not read).
  virtual void set_cookie(const net::Url& url, std::string_view text) = 0;
  virtual std::string cookies(const net::Url& url) = 0;
  virtual std::optional<net::Url> referrer() = 0;
  virtual std::shared_ptr<const image::Image> image_for_url(const net::Url& url) = 0;
  // Whether the server of that image lets the page read it (same origin, or
  // through Access-Control-Allow-Origin).
  virtual bool image_shared(const net::Url&) { return false; }
  // Whether that image's answer came from another origin than the page's, or
  // through one on its redirects, whatever origin the URL itself is of.
  virtual bool image_foreign(const net::Url&) { return false; }
  virtual uint64_t layout_generation() = 0;
  // Three-valued states: true loaded, false failed, none unknown.
  // A link's sheet is known by its URL with the link's integrity metadata
  // and crossorigin attribute: these decide whether the answer is used.
  virtual std::optional<bool> stylesheet_state(const net::Url& url, std::string_view integrity,
                                               const std::optional<std::string>& cross_origin) = 0;
  // The text of the linked sheet a link (known as above) loaded from `url`,
  // when the page may read its rules, and the URL that answered it: none
  // while it is not loaded (or failed to), `readable` false when its answer
  // came from or through another origin.
  struct LinkedSheetText {
    bool readable = false;
    std::string text;
    std::string answered_at;
  };
  virtual std::optional<LinkedSheetText> linked_sheet_text(const net::Url&, std::string_view,
                                                           const std::optional<std::string>&) {
    return std::nullopt;
  }
  // The same for the sheet an @import rule loaded from `url` (absolute, as
  // the rule asked for it).
  virtual std::optional<LinkedSheetText> imported_sheet_text(const net::Url&) { return std::nullopt; }
  // The faces of the document's @font-face rules in force, in rule order,
  // with the descriptors as the rules give them and the fetch state of the
  // source each would load.
  struct CssFontFace {
    enum class Status : uint8_t { Unloaded, Loading, Loaded, Error };
    std::string family, style, weight, unicode_range, display;
    std::string source;  // the URL fetched for it; empty when it has none
    Status status = Status::Unloaded;
  };
  virtual std::vector<CssFontFace> css_font_faces() { return {}; }
  // Asks the page to fetch the source of a face of css_font_faces now.
  virtual void load_css_font(const std::string& /*source*/) {}
  // Whether the link (known as above) failed because its answer is not what
  // its integrity metadata vouches for: it then has no sheet at all.
  virtual bool stylesheet_unvouched(const net::Url&, std::string_view, const std::optional<std::string>&) {
    return false;
  }
  virtual std::optional<bool> image_state(const net::Url& url) = 0;
  virtual std::optional<bool> image_fetching(const net::Url& url) = 0;
  virtual std::optional<bool> images_pending() = 0;
  virtual void flush_layout(uint64_t dirty_counter, bool force) = 0;
  // Brings at least the computed styles up to date, for reads that need no
  // geometry; a host that cannot do less runs the whole layout flush.
  virtual void flush_style(uint64_t dirty_counter, bool force) { flush_layout(dirty_counter, force); }
  virtual std::optional<dom::NodeId> element_at(float x, float y) = 0;
  virtual std::vector<dom::NodeId> elements_at(float x, float y) = 0;
  virtual std::optional<base::RcCell<css::AnimationStore>> timing_record() = 0;
  // The frame table belongs to the script engine; the host passes it through.
  virtual bool iframe_context(dom::NodeId iframe, std::shared_ptr<void> frame_table, uint32_t context_id) = 0;
  virtual bool frame_load_now(dom::NodeId iframe) = 0;
  // Whether a frame of the document still owes its load event: the
  // window's load waits for it as for the document's pictures.
  virtual bool frames_loading() { return false; }
  // Serves a media element's network resource (`destination` net::kAudio or
  // net::kVideo): `done` gets the bytes to play (read by range) or the
  // reason there are none, on any thread. `closed` is
  // set once the element no longer wants them. Without CORS (`cors` None)
  // the host sets `foreign` once an answer for them came from another origin
  // than the page's, or through one on its redirects; with CORS an answer the
  // server does not share with the page fails the load, and one it shares
  // leaves the frames readable.
  virtual void open_media(const net::Url& url, uint8_t destination, net::CorsMode cors, std::shared_ptr<std::atomic<bool>> closed,
                          std::shared_ptr<std::atomic<bool>> foreign, MediaOpenDone done) = 0;
  virtual void set_media_frame(int32_t player, std::optional<std::pair<uint32_t, uint32_t>> size) = 0;
  // Whether media with sound may play before the user activated the page.
  // Never for pages the user browses; a test runner that, like the suite
  // runners of other browsers, turns the autoplay rule off answers true.
  virtual bool autoplay_without_activation() { return false; }
  virtual std::string permission_state(std::string_view name) = 0;
  virtual bool request_permission(uint32_t request_id, std::string_view name) = 0;
  virtual bool show_notification(NotificationRequest request) = 0;
  virtual void close_notification(uint32_t id) = 0;
  virtual void set_fullscreen(bool entering) = 0;
  // Asks to put `text` on the clipboard; the answer comes later as the
  // permission `request_id` granted or denied. False when nobody will answer.
  virtual bool write_clipboard(uint32_t /*request_id*/, std::string /*text*/) { return false; }

 private:
  std::shared_ptr<std::unordered_map<dom::NodeId, std::string>> control_states_ =
      std::make_shared<std::unordered_map<dom::NodeId, std::string>>();
  uint64_t control_edits_ = 0;
  TextSelections control_selections_;
};

}  // namespace js
