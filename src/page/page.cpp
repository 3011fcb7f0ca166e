// The page model: keeping a committed page current between paints.
#include "page/page.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "js/content_security.h"
#include "js/engine.h"
#include "js/frames.h"
#include "js/worker_table.h"
#include "layout/box_index.h"
#include "layout/scrollport.h"
#include "page/forms.h"
#include "page/pdfview.h"
#include "page/render/walk.h"
#include "paint/svg_entry.h"

namespace page {

namespace {

// The first box of a node in document order, or the top of a line holding its text.
std::optional<float> box_top(const layout::LayoutBox& root, dom::NodeId node) {
  std::optional<float> top;
  render::for_each_box_in_order(root, [&](const layout::LayoutBox& b) {
    if (top) return;
    if (b.node == node && !b.anonymous) {
      top = b.rect.y;
      return;
    }
    if (!b.inline_layout) return;
    for (const layout::LineBox& line : b.inline_layout->lines) {
      for (const layout::LineFragment& f : line.fragments) {
        const auto* t = std::get_if<layout::TextFragment>(&f);
        if (t && t->node == node) {
          top = b.placed_lines().top(line);
          return;
        }
      }
    }
  });
  return top;
}

// The content rectangle of every box of a frame's element (an iframe, an
// embed or object showing a PDF), the first box of a node winning.
std::unordered_map<dom::NodeId, render::ElementRect> iframe_rects(const layout::LayoutBox& root,
                                                                  const dom::Document& doc) {
  std::unordered_map<dom::NodeId, render::ElementRect> rects;
  render::for_each_box_in_order(root, [&](const layout::LayoutBox& b) {
    if (!b.node || b.anonymous) return;
    const dom::ElementData* e = doc.element(*b.node);
    if (!e || !(e->name == "iframe" || pdfview::embeds_pdf(*e))) return;
    float x = b.rect.x + b.border[3] + b.padding[3];
    float y = b.rect.y + b.border[0] + b.padding[0];
    float w = std::fmax(b.rect.w - b.border[1] - b.border[3] - b.padding[1] - b.padding[3], 0.0f);
    float h = std::fmax(b.rect.h - b.border[0] - b.border[2] - b.padding[0] - b.padding[2], 0.0f);
    rects.try_emplace(*b.node, render::ElementRect{x, y, w, h});
  });
  return rects;
}

// The half-size copy of a picture drawn at twice its natural size: each output
// channel is the rounded mean of the 2x2 block it covers.
std::shared_ptr<const image::Image> half_size(const image::Image& src) {
  auto out = std::make_shared<image::Image>();
  out->width = src.width / 2;
  out->height = src.height / 2;
  out->pixels.resize(size_t(out->width) * out->height);
  for (uint32_t y = 0; y < out->height; ++y) {
    for (uint32_t x = 0; x < out->width; ++x) {
      size_t top = size_t(2 * y) * src.width + 2 * x, below = top + src.width;
      uint32_t quad[4] = {src.pixels[top], src.pixels[top + 1], src.pixels[below], src.pixels[below + 1]};
      uint32_t pixel = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        uint32_t sum = 2;
        for (uint32_t p : quad) sum += (p >> shift) & 0xff;
        pixel |= (sum >> 2) << shift;
      }
      out->pixels[size_t(y) * out->width + x] = pixel;
    }
  }
  return out;
}

}  // namespace

double Page::animation_clock() const {
  auto state = render->borrow();
  return state->animations->borrow()->now();
}

namespace {

// The offset along one axis that shows [start, start + size) in a view
// `view` long at `at` scrolled to `offset`, moving as little as it can: none
// when it shows whole or covers the view, else to its nearer edge (its
// start when it is longer than the view).
float nearest_offset(float offset, float start, float size, float at, float view) {
  float shown = start - offset - at;
  if ((shown >= 0 && shown + size <= view) || (shown < 0 && shown + size > view)) return offset;
  if ((shown < 0 && size <= view) || (shown + size > view && size > view)) return start - at;
  return start + size - at - view;
}

}  // namespace

void Page::find_fragment_target(std::string_view fragment) {
  auto state = render->borrow();
  if (!state->box_tree) return;
  auto doc = document->borrow();
  auto target = fragment_target(*doc, fragment);
  if (!target) return;
  render::ElementRects rects;
  render::collect_element_rects(*state->box_tree, *doc, render::styles_of(*state), rects);
  std::optional<render::ElementRect> found = rects.find(*target);
  if (!found) {
    if (auto top = box_top(*state->box_tree, *target)) scroll_y = *top;
    return;
  }
  render::ElementRect r = *found;
  // Each scroll container around the target, innermost first, brings its
  // top to the top of the area it shows and, across, scrolls as little as
  // shows it; then the page does.
  layout::BoxIndex index(*state->box_tree);
  std::vector<const layout::LayoutBox*> path;
  for (std::optional<dom::NodeId> at = target; at && path.empty(); at = doc->node(*at).parent) {
    if (doc->element(*at)) path = index.path(*at);
  }
  // A target without a box of its own lies inside the last box found.
  const bool own = !path.empty() && path.back()->node == target;
  for (size_t i = path.size() - (own ? 1 : 0); i-- > 0;) {
    const layout::LayoutBox& box = *path[i];
    if (!box.node || box.anonymous || !box.style) continue;
    auto [across, down] = layout::script_scroll_axes(*box.style);
    if ((!across && !down) || (i + 1 < path.size() && !layout::scrolls_with_parent(*path[i + 1]))) continue;
    const layout::Rect port = layout::scrollport(box);
    auto kept = element_scroll.find(*box.node);
    std::pair<float, float> was = kept == element_scroll.end() ? std::pair{0.0f, 0.0f} : kept->second;
    std::pair<float, float> next = was;
    if (across) {
      auto [least, most] = layout::horizontal_scroll_span(*box.style, box.scroll_size.first - port.w);
      next.first = std::clamp(nearest_offset(was.first, r.x, r.width, port.x, port.w), least, std::fmax(most, least));
    }
    if (down) next.second = std::clamp(r.y - port.y, 0.0f, std::fmax(box.scroll_size.second - port.h, 0.0f));
    if (next != was) element_scroll[*box.node] = next;
    r.x -= next.first;
    r.y -= next.second;
  }
  scroll_y = r.y;
  auto [view_w, view_h] = state->last_layout_viewport.value_or(state->initial_viewport);
  auto [least, most] = state->horizontal_span(view_w);
  scroll_x = std::clamp(nearest_offset(scroll_x, r.x, r.width, 0, view_w), least, std::fmax(most, least));
}

namespace {
// What rendered PDF pages may hold in one viewer, beyond its newest few.
constexpr uint64_t kPdfPageImageBytes = uint64_t{384} << 20;
constexpr size_t kKeptPdfPages = 6;
}  // namespace

void Page::store_decoded_image(const std::string& url, std::shared_ptr<const image::Image> image,
                              std::optional<std::pair<uint32_t, uint32_t>> natural_size,
                              std::shared_ptr<const svg::Document> svg, bool shared, bool foreign) {
  if (!image) return;
  if (svg) svg_images[url] = std::move(svg);
  else svg_images.erase(url);
  std::pair<uint32_t, uint32_t> size = natural_size.value_or(std::pair{image->width, image->height});
  if (scripting && host_state) {
    // Scripts see the picture at its natural size: one drawn at twice that
    // size for sharpness is halved for them.
    bool doubled = natural_size && image->width == 2 * natural_size->first && image->height == 2 * natural_size->second;
    auto host = host_state->borrow_mut();
    host->images[url] = doubled ? half_size(*image) : image;
    if (shared) host->shared_images.insert(url);
    else host->shared_images.erase(url);
    if (foreign) host->foreign_images.insert(url);
    else host->foreign_images.erase(url);
  }
  if (url.starts_with("pdf-page:") && !decoded_images.contains(url)) {
    uint64_t bytes = uint64_t(image->width) * image->height * 4;
    pdf_page_images.emplace_back(url, bytes);
    pdf_page_bytes += bytes;
    while (pdf_page_images.size() > kKeptPdfPages && pdf_page_bytes > kPdfPageImageBytes) {
      auto [old, old_bytes] = std::move(pdf_page_images.front());
      pdf_page_images.pop_front();
      pdf_page_bytes -= old_bytes;
      decoded_images.erase(old);
      if (scripting && host_state) host_state->borrow_mut()->images.erase(old);
      // Asked for again when an image shows it later.
      if (render) render->borrow_mut()->seen_images.erase(old);
    }
  }
  decoded_images[url] = std::move(image);
  if (!render) return;
  auto state = render->borrow_mut();
  auto [it, added] = state->image_sizes.try_emplace(url, size);
  if (added || it->second != size) {
    it->second = size;
    render::image_size_changed(*state, url);
  }
}

void Page::place_iframes(const render::RenderState& state) {
  auto tree = page_state->borrow_mut();
  if (tree->iframe_rect_generation == state.layout_generation) return;
  tree->iframe_rects.clear();
  auto doc = document->borrow();
  // Without an iframe element no box is an iframe's: the walk is passed over.
  if (state.box_tree && doc->iframe_elements_created() != 0) tree->iframe_rects = iframe_rects(*state.box_tree, *doc);
  tree->iframe_rect_generation = state.layout_generation;
}

#if defined(__SANITIZE_ADDRESS__)
#define LARKSPAN_FREE_TREES_AT_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define LARKSPAN_FREE_TREES_AT_EXIT 1
#endif
#endif

void Page::keep_trees_until_exit([[maybe_unused]] const Page& page) {
#ifndef LARKSPAN_FREE_TREES_AT_EXIT
  struct Kept {
    std::vector<render::SharedDocument> documents;
    std::vector<render::SharedRenderState> renders;
  };
  // Never freed: the exit takes it with everything it holds.
  static Kept* kept = new Kept;
  if (page.document) kept->documents.push_back(page.document);
  if (page.render) kept->renders.push_back(page.render);
#endif
}

uint64_t Page::next_paint_id() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

std::vector<std::string> Page::update(text::TextContext& text, float width, float height) {
  std::vector<std::string> wanted;
  uint64_t generation = 0;
  float content_height = 0;
  std::pair<float, float> span_x{0, 0};
  sync_focus_state();
  {
    auto state = render->borrow_mut();
    render::update_rendering(*state, text, width, height, std::nullopt);
    wanted = std::exchange(state->wanted_images, {});
    generation = state->layout_generation;
    content_height = state->content_size.first;
    span_x = state->horizontal_span(width);
  }
  tell_policy_refusals();
  if (update_inline_svgs()) {
    // The pictures of inline SVG image elements load as an img's do.
    auto state = render->borrow_mut();
    for (const auto& [node, entry] : svg_trees) {
      for (const auto& [href, url] : entry->image_urls) {
        render::note_image_url(state->seen_images, wanted, url);
      }
    }
  }
  lay_out_foreign_objects(text);
  {
    auto state = render->borrow_mut();
    std::ranges::move(std::exchange(state->wanted_images, {}), std::back_inserter(wanted));
  }
  std::vector<std::string> result = std::exchange(pending_image_urls, {});
  result.insert(result.end(), std::make_move_iterator(wanted.begin()), std::make_move_iterator(wanted.end()));

  if (generation != seen_layout_generation) {
    seen_layout_generation = generation;
    // The scripts settle at once the images this layout did not ask for.
    if (engine && engine->images_waiting()) {
      note_script_due(std::chrono::nanoseconds(0));
      if (auto& host = engine->realm().host) host->wake();
    }
    auto fragment = std::exchange(pending_fragment, std::nullopt);
    if (fragment && !fragment->empty()) find_fragment_target(*fragment);
    float max_scroll = std::fmax(0.0f, content_height - height);
    scroll_y = std::fmin(std::fmax(scroll_y, 0.0f), max_scroll);
    scroll_x = std::clamp(scroll_x, span_x.first, span_x.second);
  }
  if (std::pair{scroll_x, scroll_y} != published_scroll) {
    published_scroll = {scroll_x, scroll_y};
    // Scripts read where the browser moved the page (keys, find, a link to
    // a fragment), as they do after a wheel step.
    if (scripting && host_state) {
      auto host = host_state->borrow_mut();
      host->scroll_x = scroll_x;
      host->scroll_y = scroll_y;
    }
  }
  if (scripting && host_state) {
    // The images this layout asked for are pending for scripts until their
    // loads end; the generation tells the host the set is current.
    auto host = host_state->borrow_mut();
    host->pending_images.insert(result.begin(), result.end());
    host->images_generation = generation;
  }
  queue_image_events(refuse_images(result));
  queue_image_events(read_blob_images(result));
  place_iframes(*render->borrow());
  return result;
}

std::vector<ImageSettled> Page::refuse_images(std::vector<std::string>& urls) {
  std::vector<ImageSettled> refused;
  if (!content_security) return refused;
  std::erase_if(urls, [&](const std::string& text) {
    auto target = net::Url::parse(text);
    auto v = target ? net::csp::check_url(*content_security, "img-src", *target, url) : std::nullopt;
    if (!v) return false;
    net::csp::Refusal r = net::csp::refusal(*v, net::csp::refused_load_message(*v, "image", text), text);
    if (engine) js::csp::refuse(engine->realm(), r);
    refused.emplace_back(text, false);
    return true;
  });
  return refused;
}

std::vector<ImageSettled> Page::read_blob_images(std::vector<std::string>& urls) {
  std::vector<ImageSettled> failed;
  std::string origin = page_state && !page_state->is_borrowed_mut() ? page_state->borrow()->origin.text : "null";
  std::shared_ptr<js::RealmStack> stack = engine ? engine->realm().stack : nullptr;
  std::erase_if(urls, [&](const std::string& text) {
    auto target = net::Url::parse(text);
    if (!target || target->scheme != "blob") return false;
    // Only the origin that made a blob reads it (an opaque one none).
    std::optional<std::string> owner = target->origin_string();
    js::worker::BlobData found;
    if (stack && owner && *owner == origin && origin != "null") {
      net::Url key = *target;
      key.fragment.reset();
      found = js::frames::registered_blob(*stack, origin, key.serialize());
    }
    if (!found.blob) {
      failed.emplace_back(text, false);
      return true;
    }
    auto answer = std::make_shared<net::Response>();
    answer->url = *target;
    answer->status = 200;
    answer->headers.emplace_back("content-type", std::move(found.blob->second));
    answer->body = std::make_shared<const net::Bytes>(std::move(found.blob->first));
    blob_images[text] = std::move(answer);
    return false;
  });
  return failed;
}

void Page::refuse_fonts(std::vector<FontRequest>& fonts) const {
  if (!content_security) return;
  std::erase_if(fonts, [&](FontRequest& font) {
    const net::Url& target = font.request.url;
    auto v = net::csp::check_url(*content_security, "font-src", target, url);
    if (!v) {
      font.request.before_redirect = hop_check("font-src", "font", target);
      return false;
    }
    std::string text = target.serialize();
    csp_later->push(net::csp::refusal(*v, net::csp::refused_load_message(*v, "font", text), text));
    return true;
  });
}

std::vector<FontRequest> Page::take_due_fonts() {
  std::vector<FontRequest> out;
  if (!render || render->is_borrowed()) return out;
  auto state = render->borrow_mut();
  std::vector<std::string> due = std::exchange(state->web_fonts.due, {});
  if (due.empty()) return out;
  std::vector<const css::FontFaceRule*> rules = render::document_font_faces(*state);
  for (const std::string& source : due) {
    auto rule =
        std::find_if(rules.begin(), rules.end(), [&](auto* r) { return render::font_face_source(*r) == source; });
    std::optional<FontRequest> request =
        rule == rules.end() ? std::nullopt
                            : font_request(**rule, url, referrer_policy, uint32_t(rule - rules.begin()),
                                           opaque_origin());
    if (!request) {
      state->web_fonts.states[source] = render::FontLoad::Failed;
      continue;
    }
    // The later rules naming the same file take their faces of it too.
    for (auto other = rule + 1; other != rules.end(); ++other)
      if (render::font_face_source(**other) == source)
        request->faces.push_back(web_font_face(**other, uint32_t(other - rules.begin())));
    out.push_back(std::move(*request));
  }
  std::vector<std::string> asked;
  for (const FontRequest& font : out) asked.push_back(font.request.url.serialize());
  refuse_fonts(out);
  for (const std::string& source : asked) {
    bool kept =
        std::any_of(out.begin(), out.end(), [&](const FontRequest& f) { return f.request.url.serialize() == source; });
    if (!kept) state->web_fonts.states[source] = render::FontLoad::Failed;
  }
  return out;
}

void Page::font_settled(const std::string& source, bool loaded) {
  if (!render || render->is_borrowed()) return;
  auto state = render->borrow_mut();
  auto it = state->web_fonts.states.find(source);
  if (it == state->web_fonts.states.end() || it->second != render::FontLoad::Loading) return;
  it->second = loaded ? render::FontLoad::Loaded : render::FontLoad::Failed;
}

bool Page::refuses_form_action(const net::Url& action) {
  if (!content_security) return false;
  auto v = net::csp::check_url(*content_security, "form-action", action, url);
  if (!v) return false;
  std::string text = action.serialize();
  net::csp::Refusal r = net::csp::refusal(*v, net::csp::refused_load_message(*v, "form", text), text);
  if (engine) {
    csp_later->push(std::move(r));
  } else {
    console.push_back({std::move(r.message), 2});
  }
  return true;
}

net::csp::RedirectCheck Page::hop_check(std::string effective, std::string what, const net::Url& requested) const {
  return net::csp::redirect_check(content_security, std::move(effective), url, std::move(what), requested, csp_later);
}

bool Page::tick(text::TextContext& text) {
  double clock = animation_clock();
  if (clock - last_animation_tick < 12) return false;
  run_scripts_tick(true);
  last_animation_tick = clock;
  bool repaint = false;
  {
    auto state = render->borrow_mut();
    if (!engine) {
      // Without a script realm nobody takes the events and dropped ids; with
      // one, its frame step ticks the store and delivers them.
      auto store = state->animations->borrow_mut();
      store->tick(clock);
      store->events.clear();
      store->dropped.clear();
    }
    if (state->last_layout_viewport) {
      auto [w, h] = *state->last_layout_viewport;
      repaint = render::update_rendering(*state, text, w, h, std::nullopt);
    }
    repaint = std::exchange(state->repaint_needed, false) || repaint;
  }
  repaint = update_inline_svgs() || repaint;
  lay_out_foreign_objects(text);
  return std::exchange(needs_repaint, false) || repaint;
}

std::optional<std::string> Page::failure() const {
  if (render->is_borrowed_mut()) return std::nullopt;
  return render->borrow()->failure;
}

bool Page::has_pending_work() const {
  if (needs_repaint || scripts_due() || scroll_unheard()) return true;
  auto state = render->borrow();
  return !state->animations->is_borrowed() && state->animations->borrow()->any_active();
}

std::optional<std::chrono::nanoseconds> Page::animation_delay_left() const {
  auto state = render->borrow();
  if (state->animations->is_borrowed()) return std::nullopt;
  auto store = state->animations->borrow();
  auto end = store->next_delay_end();
  if (!end) return std::nullopt;
  double ms = std::clamp(*end - store->now(), 0.0, 3.6e6);
  return std::chrono::nanoseconds(int64_t(ms * 1e6));
}

bool Page::mark_url_state(const std::string& url, bool ok) {
  if (!scripting) return false;
  auto host = host_state->borrow_mut();
  bool was_pending = host->pending_images.erase(url) > 0;
  if (!ok) host->failed_images.insert(url);
  return was_pending;
}

void Page::queue_image_events(const std::vector<ImageSettled>& results) {
  for (const auto& [url, ok] : results) {
    images_loading.erase(url);
    if (!ok && render && !render->is_borrowed()) render::image_failed(*render->borrow_mut(), url);
    if (!ok) note_failed_svg_image(url);
    if (mark_url_state(url, ok)) image_events.emplace_back(url, ok);
  }
}

}  // namespace page
