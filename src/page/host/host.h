// The page's implementation of the script host (js/host.h): queries answer
// from the page's snapshot and render state, network work goes to the worker
// pool, and everything that changes the browser is queued for after the
// script returns.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "js/host.h"
#include "page/page.h"
#include "settings/permissions.h"

namespace host {

using js::FetchDone;
using js::Host;

class PageHost final : public Host {
 public:
  struct Fields {
    net::Url document_url;
    std::string top_level_site;
    std::optional<net::Url> referrer;
    std::shared_ptr<net::NetClient> client;
    std::shared_ptr<pool::WorkerPool> pool;
    render::SharedSnapshot snapshot;
    render::RequestQueue requests;
    std::shared_ptr<page::NetLogSink> request_log;
    render::SharedRenderState render;
    std::shared_ptr<text::TextContext> text;
    std::shared_ptr<shields::ShieldsState> shields;
    render::SharedAnimationStore animations;
    // The browser's live table: a decision taken later counts at once.
    std::shared_ptr<const base::Cell<permissions::PermissionTable>> permissions;
    std::shared_ptr<pool::UiWaker> waker;
    base::RcCell<page::PageState> page_state;  // its child frames
    // The page's form control states.
    std::shared_ptr<std::unordered_map<dom::NodeId, std::string>> form_values;
    // The count of the page's own changes to them.
    std::shared_ptr<const uint64_t> form_edits;
    // Its text controls' selections.
    std::shared_ptr<js::TextSelections> form_selections;
    // The document's: a script's request that asks for none takes it.
    net::ReferrerPolicy referrer_policy = net::ReferrerPolicy::Empty;
    // The windows the document opened and the tab's opener (none in frames).
    std::shared_ptr<page::DocumentWindows> windows;
    std::shared_ptr<page::TabOpener> opener;
    // The document's origin is opaque: its scripts' requests go as "null"'s.
    bool opaque_origin = false;
    // A frame between the document and the top-level page is of another
    // site: the document is a third party's, which reads and sets no cookies.
    bool cross_site_ancestor = false;
    // So is the document itself: its requests send and keep no cookies.
    bool third_party = false;
  };
  explicit PageHost(Fields fields) : f_(std::move(fields)) {}

  // The host of a committed page. Its requests and cookies count for the
  // top-level page's site: the one given, else that of the page's frame tree
  // (a child frame's top-level page), else the page's own.
  static std::shared_ptr<PageHost> for_page(const page::Page& page, const page::PageServices& services,
                                            std::shared_ptr<const base::Cell<permissions::PermissionTable>> permissions,
                                            std::optional<std::string> top_level_site = std::nullopt);

  void fetch(net::Request request, FetchDone done) override;
  void fetch_stream(net::Request request, std::shared_ptr<js::BodyStream> body, FetchDone head) override;
  base::Result<net::Response> fetch_sync(net::Request request, std::chrono::milliseconds timeout) override;
  void navigate(const net::Url& url, bool replace, const net::Url& initiator, net::ReferrerPolicy policy) override;
  bool user_activated() override;
  std::optional<std::string> control_state(dom::NodeId node) override;
  void set_control_state(dom::NodeId node, std::optional<std::string> state) override;
  std::optional<js::TextSelection> control_selection(dom::NodeId node) override;
  void set_control_selection(dom::NodeId node, std::optional<js::TextSelection> selection) override;
  uint64_t control_edits() override { return f_.form_edits ? *f_.form_edits : 0; }
  std::shared_ptr<const std::unordered_map<dom::NodeId, std::string>> control_states() override {
    return f_.form_values;
  }
  std::optional<js::LayoutRect> element_rect(dom::NodeId node) override;
  std::optional<js::UsedBox> element_used_box(dom::NodeId node) override;
  std::vector<js::LayoutRect> element_fragment_rects(dom::NodeId node) override;
  std::optional<js::LayoutRect> element_client_rect(dom::NodeId node) override;
  std::vector<js::LayoutRect> element_client_rects(dom::NodeId node) override;
  std::vector<js::LayoutRect> text_range_rects(dom::NodeId node, uint32_t start, uint32_t end, bool carets) override;
  std::pair<float, float> element_scrolled_by(dom::NodeId node) override;
  std::pair<float, float> viewport_size() override;
  std::pair<float, float> scroll_position() override;
  void scroll_to(float x, float y) override;
  std::pair<float, float> element_scroll(dom::NodeId node) override;
  void scroll_element(dom::NodeId node, float x, float y) override;
  std::optional<js::ScrollSize> element_scroll_size(dom::NodeId node) override;
  std::optional<std::pair<float, float>> document_scroll_size() override;
  void wake() override;
  void alert(std::string_view text) override;
  void print() override;
  css::SharedStyle computed_style(dom::NodeId node) override;
  css::SharedStyle unrendered_style(dom::NodeId node, uint64_t mutations) override;
  css::SharedStyle pseudo_style(dom::NodeId node, uint8_t pseudo) override;
  std::optional<js::Waker> waker() override;
  void submit(const net::Url& url, bool is_post, std::optional<std::vector<uint8_t>> body,
              std::string_view enctype) override;
  void history_go(int32_t delta) override;
  void url_changed(const net::Url& url) override;
  bool open_window(const net::Url& url) override;
  bool download(const net::Url& url, std::optional<std::string> name) override;
  std::optional<uint32_t> open_popup(const net::Url& url, std::string_view name, bool opener) override;
  js::WindowState window_state(uint32_t handle) override;
  std::string opened_name() override;
  void window_post(uint32_t handle, js::clone::CloneRecord data, std::string origin,
                   std::optional<std::string> target_origin) override;
  void window_act(uint32_t handle, js::WindowVerb verb, const net::Url* url, bool replace) override;
  float device_pixel_ratio() override;
  bool prefers_dark() override;
  void set_cookie(const net::Url& url, std::string_view text) override;
  std::string cookies(const net::Url& url) override;
  std::optional<net::Url> referrer() override;
  std::shared_ptr<const image::Image> image_for_url(const net::Url& url) override;
  bool image_shared(const net::Url& url) override;
  bool image_foreign(const net::Url& url) override;
  std::optional<LinkedSheetText> linked_sheet_text(const net::Url& url, std::string_view integrity,
                                                   const std::optional<std::string>& cross_origin) override;
  std::optional<LinkedSheetText> imported_sheet_text(const net::Url& url) override;
  uint64_t layout_generation() override;
  std::optional<bool> stylesheet_state(const net::Url& url, std::string_view integrity,
                                       const std::optional<std::string>& cross_origin) override;
  std::vector<CssFontFace> css_font_faces() override;
  void load_css_font(const std::string& source) override;
  bool stylesheet_unvouched(const net::Url& url, std::string_view integrity,
                            const std::optional<std::string>& cross_origin) override;
  std::optional<bool> image_state(const net::Url& url) override;
  std::optional<bool> image_fetching(const net::Url& url) override;
  std::optional<bool> images_pending() override;
  void flush_layout(uint64_t document_generation, bool force) override;
  void flush_style(uint64_t document_generation, bool force) override;
  std::optional<dom::NodeId> element_at(float x, float y) override;
  std::vector<dom::NodeId> elements_at(float x, float y) override;
  std::optional<render::SharedAnimationStore> timing_record() override;
  bool iframe_context(dom::NodeId iframe, std::shared_ptr<void> frame_table, uint32_t context_id) override;
  bool frame_load_now(dom::NodeId iframe) override;
  bool frames_loading() override;
  void open_media(const net::Url& url, uint8_t destination, net::CorsMode cors, std::shared_ptr<std::atomic<bool>> closed,
                  std::shared_ptr<std::atomic<bool>> foreign, js::MediaOpenDone done) override;
  void set_media_frame(int32_t player, std::optional<std::pair<uint32_t, uint32_t>> size) override;
  std::string permission_state(std::string_view names) override;
  bool request_permission(uint32_t request_id, std::string_view names) override;
  bool show_notification(js::NotificationRequest request) override;
  void close_notification(uint32_t id) override;
  bool write_clipboard(uint32_t request_id, std::string text) override;
  void set_fullscreen(bool on) override;

 private:
  std::pair<float, float> fixed_shift(dom::NodeId node);
  // fixed_shift with the shifts of the sticky boxes around the element added.
  std::pair<float, float> held_shift(dom::NodeId node);
  // held_shift less the scroll offsets of the scroll containers around it.
  std::pair<float, float> placed_shift(dom::NodeId node);
  // The element's rectangle where layout put it, without those shifts.
  std::optional<js::LayoutRect> laid_out_rect(dom::NodeId node);
  // The rectangles of the element's fragments where layout put them, or
  // where an inline svg draws them for HTML inside a foreignObject.
  std::vector<render::ElementRect> drawn_rects(dom::NodeId node);
  // What carries the element's laid-out rectangles to where the page draws
  // them, in document coordinates, when a transform is among it (see
  // render::client_steps); none otherwise.
  std::optional<layout::Affine> client_map(dom::NodeId node);
  void queue(render::HostRequest request);
  std::string own_site() const;
  page::ScriptFetch prepare(net::Request request, bool set_referrer) const;
  // The hit-test path under a viewport point; absent outside the viewport or without a box tree.
  // What lies under a viewport point; `all`: every element inside an inline
  // svg under it, not only the topmost.
  std::optional<layout::HitResult> hit(float x, float y, bool all = false);
  // The rendering update a script's read asks for (see flush_style).
  void flush(uint64_t document_generation, bool force, bool styles_only);
  bool page_alive() const;

  Fields f_;
  bool downloaded_ = false;  // a script started a download without a user activation
};

// The key permission decisions are stored under: the origin of an http or
// https URL, the file's own URL without query and fragment for a file URL,
// none otherwise.
std::optional<std::string> origin_key(const net::Url& url);

}  // namespace host
