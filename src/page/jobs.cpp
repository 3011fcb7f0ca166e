#include "page/jobs.h"

#include <cmath>
#include <utility>

#include "base/num.h"
#include "base/utf.h"
#include "js/fetch_request.h"
#include "js/xml/xml.h"
#include "layout/layout.h"
#include "net/client.h"
#include "net/cors.h"
#include "net/headers.h"
#include "net/site.h"
#include "page/load.h"
#include "page/loader.h"
#include "page/pages.h"
#include "page/pdfview.h"
#include "page/render/snapshot.h"
#include "page/svg_data_pictures.h"
#include "raster/scale.h"
#include "svg/document.h"
#include "svg/render.h"
#include "text/context.h"
#include "text/svg_provider.h"

namespace page {
namespace {

using Clock = std::chrono::steady_clock;

// Rounds half away from zero into [lo, 4294967295].
uint32_t round_size(double v, uint32_t lo) {
  double r = std::round(v);
  return std::max(lo, base::saturating_cast<uint32_t>(r));
}

// An SVG picture: rendered at up to twice its CSS size (at most 2048 pixels
// on its longer side), or at 1024 on the longer side when it has only an
// aspect ratio, which its natural size then carries as 16.16 fixed point.
// With `budget`, the picture takes its bytes from it first. A body served as
// image/svg+xml is read as SVG whatever comes before its root element; others
// must look like SVG. Nullopt when the body is no SVG picture; an error when
// the budget has no room for it.
// Whether the text reads as XML whose root is SVG's svg element: a picture
// that does not shows broken, as in Chromium (an end tag missing, a
// prefix no declaration binds, text after the root, a root outside SVG's
// namespace), though the drawing's own reader would draw what it got. A
// document declaring entities of its own (a DOCTYPE with an internal
// subset, as drawing programs write) is left to the drawing's reader,
// which knows them.
bool well_formed_svg(std::string_view text) {
  if (size_t doctype = text.find("<!DOCTYPE"); doctype != std::string_view::npos) {
    size_t subset = text.find('[', doctype), end = text.find('>', doctype);
    if (subset < end) return true;
  }
  dom::Document scratch;
  std::optional<dom::NodeId> root = xml::root_element(scratch, xml::parse_xml(scratch, text));
  if (!root) return false;
  const dom::ElementData& e = *scratch.element(*root);
  size_t colon = e.name.find(':');
  std::string_view local = std::string_view(e.name).substr(colon == std::string::npos ? 0 : colon + 1);
  std::string declares = colon == std::string::npos ? "xmlns" : "xmlns:" + e.name.substr(0, colon);
  return local == "svg" && e.get_attribute(declares) == "http://www.w3.org/2000/svg";
}

std::optional<base::Result<DecodedImage>> decode_svg(std::string_view body, bool served_as_svg, ImageBudget* budget) {
  if (!(served_as_svg || svg::sniff(body)) || !base::is_valid_utf8(body)) return std::nullopt;
  if (!well_formed_svg(body)) return base::fail("the SVG document is not well-formed");
  auto doc = svg::Document::parse(body);
  if (!doc) return std::nullopt;
  // Its image elements show only pictures of data: URLs; its foreignObject
  // content shows too.
  std::shared_ptr<DataUrlPictures> pictures = DataUrlPictures::of(*doc, body);
  doc->carry_pictures(pictures);
  std::optional<float> ratio = doc->intrinsic_ratio();
  bool ratio_only = !doc->explicit_size().any() && ratio && std::isfinite(*ratio) && *ratio > 0;
  double w, h, s = 1;
  // Without a ratio, a side that is a percentage or missing has no natural
  // length; the picture is drawn at the default 300 x 150 on that side.
  svg::ExplicitSize given = doc->explicit_size();
  // A viewBox that does not parse (a zero side) keeps the picture empty.
  bool partial = !ratio && !(given.width && given.height) &&
                 !doc->attribute(doc->root(), "viewBox");
  if (ratio_only) {
    w = *ratio < 1 ? std::fmax(1024.0 * *ratio, 1.0) : 1024.0;
    h = *ratio < 1 ? 1024.0 : std::fmax(1024.0 / *ratio, 1.0);
  } else if (auto size = doc->intrinsic_size()) {
    w = std::fmax(size->first, 1.0), h = size->second;
  } else {
    w = partial ? given.width.value_or(300.0f) : 300.0;
    h = partial ? given.height.value_or(150.0f) : ratio && *ratio > 0 ? 300.0 / *ratio : 150.0;
  }
  if (!ratio_only) {
    h = std::fmax(h, 1.0);
    s = std::fmin(2048.0 / std::fmax(w, h), 2.0);
  }
  uint32_t pw = round_size(w * s, 1), ph = round_size(h * s, 1);
  // A percentage side resolves against the picture itself: draw the document
  // with its root sized to the whole picture.
  // The document kept for painting is the one as written, whose own width
  // and height tell which sides take the size it is drawn at.
  std::optional<svg::Document> as_written;
  if (partial) {
    auto sized = svg::Document::parse(body, std::pair{float(w), float(h)});
    if (sized) as_written = std::exchange(*doc, std::move(*sized));
    doc->carry_pictures(pictures);
  }
  // Text is drawn with this thread's fonts, loaded when the picture first
  // shapes text; without a text context the picture leaves its text out.
  text::SvgTextProvider provider;
  auto draw = [&](image::OutputRoom* room) -> base::Result<image::Image> {
    if (room && !room->take(uint64_t{pw} * ph * 4)) return base::fail("image too large");
    svg::Pixmap pixmap = doc->render(pw, ph, 0xFF000000, &provider);
    return image::Image{std::move(pixmap.pixels), pixmap.width, pixmap.height};
  };
  DecodedImage out;
  if (budget) {
    auto picture = budget->make([&](image::OutputRoom& room) { return draw(&room); });
    if (!picture) return base::fail(picture.error());
    out.image = std::move(*picture);
  } else {
    out.image = std::make_shared<const image::Image>(*draw(nullptr));
  }
  if (out.image->width == 0) return std::nullopt;
  out.svg = std::make_shared<const svg::Document>(std::move(as_written ? *as_written : *doc));
  if (ratio_only) out.natural_size = {0, round_size(*ratio * 65536.0, 1)};
  else if (partial) {
    out.natural_size = {given.width ? round_size(*given.width, 1) : layout::kNoNaturalSide,
                        given.height ? round_size(*given.height, 0) : layout::kNoNaturalSide};
  } else out.natural_size = {round_size(w, 0), round_size(h, 0)};
  return out;
}

}  // namespace

net::Request subresource_request(const SubresourceRequest& r, uint8_t destination, bool with_referrer) {
  net::Request request;
  request.url = r.url;
  request.destination = destination;
  if (with_referrer) request.referrer = r.page_url;
  request.referrer_policy = r.referrer_policy;
  request.first_party_site = r.site;
  request.third_party = r.third_party;
  request.before_redirect = r.before_redirect;
  request.initiator_origin = r.page_url.origin_string();
  net::apply_cors_mode(request, r.page_url, r.cors);
  // After the CORS mode, which it turns into a request of "null".
  if (r.opaque_origin) net::make_opaque_initiator(request);
  return request;
}

bool cors_refuses(const SubresourceRequest& r, const net::Response& response) {
  if (r.cors == net::CorsMode::None) return false;
  return !net::cors_allows_origin(r.opaque_origin ? std::nullopt : r.page_url.origin_string(), response, r.cors);
}

base::Result<net::Response> fetch_subresource(net::NetClient& client, const SubresourceRequest& r,
                                              net::Request request, net::mixed::Kind kind,
                                              std::vector<ConsoleLine>* console) {
  if (!loader::allows_request(r.page_url, r.url)) return base::fail(std::string(loader::kFileRefused));
  auto url = loader::mixed_content_url(r.page_url, r.url, kind, console);
  if (!url) return base::fail(url.error());
  request.url = std::move(*url);
  return net::fetch(client, std::move(request));
}

void TabTarget::deliver(BrowserMessage message) const {
  if (sender) sender->send(std::move(message));  // a closed channel drops it
  pool::wake(waker);
}

net::Request document_request(const NavigationRequest& nav) {
  net::Request request;
  request.url = nav.url;
  if (nav.form_body) {
    request.headers.emplace_back("Content-Type", nav.form_body->type);
    request.body = nav.form_body->bytes;
  }
  request.referrer = nav.referrer;
  request.referrer_policy = nav.referrer_policy;
  request.initiator_origin = nav.initiator_origin;
  if (nav.is_post) request.method = "POST";
  request.destination = net::kDocument;
  return request;
}

pool::Job navigation_job(TabTarget target, std::shared_ptr<shields::ShieldsState> shields,
                         NavigationRequest nav) {
  return [target = std::move(target), shields = std::move(shields), nav = std::move(nav)]() mutable {
    std::unique_ptr<LoadOutcome> outcome;
    try {
      outcome = std::make_unique<LoadOutcome>(
          load_document(target.client, shields, document_request(nav), std::move(nav.preloaded), nullptr, false,
                        nav.kept_policies, runs_scripts_top_level(nav.url)));
    } catch (const std::exception& e) {
      std::string url_text = nav.url.serialize();
      std::string message = std::string("the page could not be loaded (") + e.what() + ")";
      outcome = std::make_unique<LoadOutcome>(
          LoadOutcome::from_html(nav.url, pages::error_page(url_text, message), {}));
      outcome->opaque_origin = true;
      outcome->console.push_back({"Failed to load " + url_text + ": " + message, 2});
    }
    target.deliver(NavigationMessage{std::move(outcome), target.tab_id, target.generation});
  };
}

namespace {

// Hands a whole answer to a fetch: to `done`, or, for a fetch that streams,
// its body to the stream and the rest to `done`.
void answer_whole(ScriptFetch& f, base::Result<net::Response> result) {
  if (f.stream) {
    if (result) {
      const net::Bytes& bytes = *result->body;
      if (!bytes.empty()) f.stream->push(bytes.data(), bytes.size());
      result->body = std::make_shared<const net::Bytes>();
    }
    f.stream->finish(result ? std::nullopt : std::optional<std::string>(result.error()));
  }
  f.done(std::move(result));
}

// A job out of its pool's count until it ends.
struct SteppedOut {
  std::shared_ptr<pool::WorkerPool> pool;
  SteppedOut() = default;
  SteppedOut(const SteppedOut&) = delete;
  SteppedOut& operator=(const SteppedOut&) = delete;
  ~SteppedOut() {
    if (pool) pool->step_in();
  }
};

// A fetch whose answer streams: the head goes to `done` once in (and to
// the log), then the body flows into the stream on this worker, which
// steps out of the pool's count meanwhile: the body may flow for as long
// as its server sends.
void fetch_streaming(ScriptFetch& f, const std::string& url_text, Clock::time_point start) {
  std::shared_ptr<js::BodyStream> stream = f.stream;
  SteppedOut out;
  auto head = [&f, &url_text, start, &out](base::Result<net::Response> result) {
    f.sink->call(pool::NetLogEntry::from_fetch(url_text, f.kind, start, result));
    const bool flows = result.has_value();
    f.done(std::move(result));
    pool::wake(f.waker);
    auto workers = f.pool.lock();
    if (flows && workers && workers->step_out()) out.pool = std::move(workers);
  };
  js::fetch_streaming(*f.client, std::move(f.request), *stream, std::move(head));
  pool::wake(f.waker);
}

}  // namespace

pool::Job js_fetch_job(ScriptFetch fetch) {
  return [f = std::move(fetch)]() mutable {
    auto start = Clock::now();
    std::string url_text = f.request.url.serialize();
    if (f.request.url.scheme == "pdf-text") {
      // The text layer of a page of the PDF this viewer page shows, made
      // here rather than fetched.
      base::Result<net::Response> result = base::fail("PDF text layer not available");
      if (auto markup = pdfview::page_layer_for_viewer(f.request.url.path, f.page_url.serialize())) {
        net::Response r;
        r.url = f.request.url;
        r.status = 200;
        r.headers.emplace_back("content-type", "text/html; charset=utf-8");
        r.headers.emplace_back("access-control-allow-origin", "*");
        r.body = std::make_shared<const net::Bytes>(markup->begin(), markup->end());
        result = std::move(r);
      }
      f.sink->call(pool::NetLogEntry::from_fetch(url_text, f.kind, start, result));
      answer_whole(f, std::move(result));
      pool::wake(f.waker);
      return;
    }
    if (shields::blocks_url(*f.shields, f.request.url, f.site)) {
      f.sink->call(pool::NetLogEntry::blocked(url_text, f.kind));
      answer_whole(f, base::fail(std::string(kBlockedByShields)));
    } else if (!loader::allows_request(f.page_url, f.request.url)) {
      base::Result<net::Response> refused = base::fail(std::string(loader::kFileRefused));
      f.sink->call(pool::NetLogEntry::from_fetch(url_text, f.kind, start, refused));
      answer_whole(f, std::move(refused));
    } else if (f.stream) {
      fetch_streaming(f, url_text, start);
      return;
    } else {
      base::Result<net::Response> result = net::fetch(*f.client, std::move(f.request));
      f.sink->call(pool::NetLogEntry::from_fetch(url_text, f.kind, start, result));
      f.done(std::move(result));
    }
    pool::wake(f.waker);
  };
}

DecodedImage decode_image_resource(const std::string& url_text, const char* kind,
                                   Clock::time_point start, const base::Result<net::Response>& result,
                                   ImageBudget* budget) {
  DecodedImage out{nullptr, std::nullopt, pool::NetLogEntry::from_fetch(url_text, kind, start, result)};
  if (!result || result->status < 200 || result->status > 299) return out;
  base::Result<std::shared_ptr<const image::Image>> decoded = base::fail("");
  if (budget) {
    decoded = budget->decode(*result->body);
  } else if (auto plain = image::decode(*result->body)) {
    decoded = std::make_shared<const image::Image>(std::move(*plain));
  } else {
    decoded = base::fail(plain.error());
  }
  if (decoded) {
    out.image = std::move(*decoded);
    return out;
  }
  const net::Bytes& body = *result->body;
  bool served_as_svg = net::content_type(result->headers).essence == "image/svg+xml";
  if (auto svg_picture =
          decode_svg({reinterpret_cast<const char*>(body.data()), body.size()}, served_as_svg, budget)) {
    if (*svg_picture) {
      out.image = std::move((*svg_picture)->image);
      out.natural_size = (*svg_picture)->natural_size;
      out.svg = std::move((*svg_picture)->svg);
      return out;
    }
    decoded = base::fail(svg_picture->error());
  }
  bool avif = net::content_type(result->headers).essence.find("avif") != std::string::npos;
  out.entry.outcome = pool::NetUnsupported{avif ? "AVIF images are not supported yet"
                                                : "image decode failed: " + decoded.error()};
  return out;
}

DecodedImage decode_page_image(const std::string& url_text, const net::Url& page_url, Clock::time_point start,
                               const base::Result<net::Response>& result, ImageBudget* budget, bool opaque_origin) {
  DecodedImage out = decode_image_resource(url_text, "image", start, result, budget);
  // An SVG picture with foreignObject content taints a canvas whatever its
  // origin, unless it came from a data: URL.
  if (out.svg && out.svg->holds_foreign_object() && !url_text.starts_with("data:")) {
    out.foreign = true;
    out.shared = false;
    return out;
  }
  if (opaque_origin) {
    // No URL is of an opaque origin's: only data: pictures are the page's
    // own, and only answers shared with every page or with "null" readable.
    out.shared = out.image && result && net::cors_allows_origin(std::nullopt, *result, net::CorsMode::Anonymous);
    out.foreign = out.image && result && !net::same_origin_answer(std::nullopt, *result);
    return out;
  }
  out.shared = out.image && result && js::response_shared_with(page_url, *result);
  out.foreign = out.image && result &&
                (!net::same_origin_answer(page_url.origin_string(), *result) ||
                 !net::local_read_allowed(page_url, result->url));
  return out;
}

DecodedImage pdf_page_image(const SubresourceRequest& r, Clock::time_point start) {
  DecodedImage d;
  d.entry.url = r.url.serialize();
  d.entry.kind = "image";
  d.entry.outcome = pool::NetOk{200};
  auto request = pdfview::parse_page_url(r.url.path);
  auto state = request ? pdfview::cache_lookup_for_viewer(request->key, r.page_url.serialize()) : nullptr;
  if (state && request->page < state->pages.size()) {
    float scale = std::isnan(request->scale) ? 1.0f : std::clamp(request->scale, 0.1f, 8.0f);
    if (auto page = pdf::render_page(*state, request->page, scale, false)) {
      auto img = std::make_shared<image::Image>();
      img->width = page->width;
      img->height = page->height;
      img->pixels = image::Pixels(page->pixels.size());
      std::copy(page->pixels.begin(), page->pixels.end(), img->pixels.begin());
      d.entry.bytes = 4 * uint64_t(page->pixels.size());
      d.image = std::move(img);
      for (std::string& p : page->problems)
        d.console.push_back({"PDF page " + std::to_string(request->page + 1) + ": " + std::move(p), 1});
    }
  }
  if (!d.image) d.entry.outcome = pool::NetFailed{"PDF page could not be rendered"};
  d.entry.elapsed_ms = pool::elapsed_ms(start, Clock::now());
  return d;
}

base::Result<net::Response> image_answer(net::NetClient& client, const SubresourceRequest& r, net::Request request,
                                         std::vector<ConsoleLine>* console) {
  if (r.preloaded) return *r.preloaded;
  return fetch_subresource(client, r, std::move(request), net::mixed::Kind::Image, console);
}

pool::Job image_job(TabTarget target, SubresourceRequest request, std::shared_ptr<ImageBudget> budget) {
  return [target = std::move(target), r = std::move(request), budget = std::move(budget)] {
    auto start = Clock::now();
    if (r.url.scheme == "pdf-page") {
      // A page of a PDF open in a viewer page, rendered instead of fetched.
      DecodedImage d = pdf_page_image(r, start);
      target.deliver(ImageMessage{r.request_key, std::move(d.entry), target.tab_id, target.generation,
                                  std::move(d.image), std::nullopt, nullptr, false, false, std::move(d.console)});
      return;
    }
    std::vector<ConsoleLine> console;
    auto result = image_answer(*target.client, r, subresource_request(r, net::kImage, true), &console);
    // A CORS answer the server does not share with the page is no picture at all.
    if (result && cors_refuses(r, *result)) result = base::fail(std::string(kCorsRefused));
    DecodedImage d = decode_page_image(r.url.serialize(), r.page_url, start, result, budget.get(), r.opaque_origin);
    target.deliver(ImageMessage{r.request_key, std::move(d.entry), target.tab_id, target.generation,
                                std::move(d.image), d.natural_size, std::move(d.svg), d.shared, d.foreign,
                                std::move(console)});
  };
}

uint32_t favicon_size(float device_scale) {
  double size = std::floor(16.0 * double(device_scale) + 0.5);
  return size < 0 ? 0 : base::saturating_cast<uint32_t>(size);
}

std::shared_ptr<const image::Image> fit_favicon(std::shared_ptr<const image::Image> icon, uint32_t icon_size) {
  if (!icon || icon->width == 0 || icon->height == 0) return nullptr;
  uint32_t n = std::max<uint32_t>(icon_size, 1);
  if (icon->width == n && icon->height == n) return icon;
  return std::make_shared<const image::Image>(raster::scale_image(*icon, n, n, {0, 0, n, n}));
}

pool::Job favicon_job(TabTarget target, SubresourceRequest request, uint32_t icon_size) {
  return [target = std::move(target), r = std::move(request), icon_size] {
    auto start = Clock::now();
    auto result =
        fetch_subresource(*target.client, r, subresource_request(r, net::kImage, false), net::mixed::Kind::Image);
    // The icon is the page's bytes too: it decodes within a page's image room.
    DecodedImage d = decode_image_resource(r.url.serialize(), "favicon", start, result,
                                           std::make_shared<ImageBudget>().get());
    target.deliver(FaviconMessage{std::move(d.entry), target.tab_id, target.generation,
                                  fit_favicon(std::move(d.image), icon_size)});
  };
}

pool::Job font_job(TabTarget target, FontRequest font) {
  return [target = std::move(target), f = std::move(font)]() mutable {
    auto start = Clock::now();
    const SubresourceRequest& r = f.request;
    auto result =
        fetch_subresource(*target.client, r, subresource_request(r, net::kFont, true), net::mixed::Kind::Font);
    if (result && cors_refuses(r, *result)) result = base::fail(std::string(kFontNotShared));
    FontMessage message{pool::NetLogEntry::from_fetch(r.url.serialize(), "font", start, result), std::move(f.faces),
                        target.tab_id, target.generation, std::nullopt};
    if (result && result->status >= 200 && result->status <= 299) message.bytes = *result->body;
    target.deliver(std::move(message));
  };
}

pool::Job stylesheet_job(TabTarget target, std::shared_ptr<shields::ShieldsState> shields, render::LinkSheet link,
                         net::Url page_url, std::string site, net::ReferrerPolicy policy, bool quirks,
                         std::shared_ptr<const net::csp::Policies> policies,
                         std::shared_ptr<net::csp::RefusalQueue> refusals, bool opaque_origin) {
  return [t = std::move(target), shields = std::move(shields), link = std::move(link), page_url = std::move(page_url),
          site = std::move(site), policy, quirks, policies = std::move(policies), refusals = std::move(refusals),
          opaque_origin] {
    SheetMessage out{link.url, render::link_sheet_name(link), std::nullopt, t.tab_id,
                     t.generation, SheetFailure::Status};
    std::vector<pool::NetLogEntry> log;
    loader::LoadContext ctx{t.client, shields, page_url, page_url, site, policy, quirks, policies, refusals,
                            opaque_origin};
    out.sheet = loader::fetch_sheet_with_imports(ctx, link, log, &out.failure);
    for (pool::NetLogEntry& e : log) t.deliver(NetLogMessage{std::move(e), t.tab_id, t.generation});
    t.deliver(std::move(out));
  };
}

namespace {

bool answers_readable(const std::vector<net::Url>& answered_from, bool cors_shared, std::string_view origin,
                      const net::Url& page_url) {
  if (answered_from.empty()) return false;
  if (cors_shared) return true;
  return std::ranges::all_of(answered_from, [&](const net::Url& u) {
    if (u.scheme == "data") return true;
    if (u.scheme == "file") return page_url.scheme == "file" && net::local_read_allowed(page_url, u);
    return origin != "null" && net::origin_text(u) == origin;
  });
}

}  // namespace

bool linked_sheet_readable(const SheetEntry& entry, std::string_view origin, const net::Url& page_url) {
  return answers_readable(entry.answered_from, entry.cors_shared, origin, page_url);
}

void note_imported_sheets(render::HostSnapshot& host, SheetEntry& entry, std::string_view origin,
                          const net::Url& page_url) {
  for (SheetEntry::Imported& imported : entry.imported) {
    std::optional<render::HostSnapshot::LinkedSheetText>& text = host.imported_sheet_texts[imported.url];
    if (answers_readable(imported.answered_from, false, origin, page_url)) {
      text = {std::move(imported.text), imported.answered_from.back().serialize()};
    } else {
      text.reset();
    }
  }
  entry.imported.clear();
}

void note_linked_sheet(render::HostSnapshot& host, const std::string& name, SheetEntry& entry,
                       std::string_view origin, const net::Url& page_url) {
  note_imported_sheets(host, entry, origin, page_url);
  host.loaded_sheets[name] = !entry.import_failed;
  std::optional<render::HostSnapshot::LinkedSheetText>& text = host.linked_sheet_texts[name];
  if (linked_sheet_readable(entry, origin, page_url)) {
    text = {std::move(entry.text), entry.answered_from.back().serialize()};
  } else {
    text.reset();
  }
}

void note_failed_sheet(render::HostSnapshot& host, const std::string& name, SheetFailure failure) {
  host.loaded_sheets[name] = false;
  if (failure == SheetFailure::NoAnswer) host.linked_sheet_texts[name].reset();
  if (failure == SheetFailure::Unvouched) host.unvouched_sheets.insert(name);
}

WebFontFace web_font_face(const css::FontFaceRule& rule, uint32_t rule_order) {
  uint16_t low = rule.weight_unset ? 0 : rule.weight_min;
  uint16_t high = rule.weight_unset ? 0 : rule.weight_max;
  return WebFontFace{rule.family,       low, high, uint8_t(rule.italic ? 1 : 0), rule.stretch_min, rule.stretch_max,
                     rule.unicode_ranges, rule_order};
}

std::optional<FontRequest> font_request(const css::FontFaceRule& rule, const net::Url& page_url,
                                       net::ReferrerPolicy policy, uint32_t rule_order, bool opaque_origin) {
  for (const css::FontSource& source : rule.sources) {
    auto url = source.kind == css::FontSource::Kind::Remote ? net::Url::parse(source.url) : std::nullopt;
    if (!url) continue;
    // Fonts are fetched in CORS mode: another origin's font is used only
    // when its server shares it, and gets no cookies.
    std::string site = net::registrable_domain(page_url.host);
    SubresourceRequest request{*url, source.url, page_url, site, net::CorsMode::Anonymous, policy};
    request.opaque_origin = opaque_origin;
    return FontRequest{std::move(request), {web_font_face(rule, rule_order)}};
  }
  return std::nullopt;
}

bool add_web_font_faces(text::TextContext& text, std::vector<uint8_t> bytes, const std::vector<WebFontFace>& faces) {
  bool added = false;
  for (size_t i = 0; i < faces.size(); ++i) {
    const WebFontFace& f = faces[i];
    std::vector<uint8_t> own = i + 1 < faces.size() ? bytes : std::move(bytes);
    added = text.add_web_font(text::WebFontScope{}, f.family, std::move(own), f.weight_low, f.weight_high, f.style,
                              {f.stretch_low, f.stretch_high}, f.unicode_ranges, f.rule_order) ||
            added;
  }
  return added;
}

net::ReferrerPolicy ImageReferrers::of(const std::string& url) const {
  if (by_url) {
    if (auto at = by_url->find(url); at != by_url->end()) return at->second;
  }
  return document;
}

ScheduledImages schedule_images(pool::WorkerPool& workers, const TabTarget& target,
                                          shields::ShieldsState& shields, const net::Url& page_url,
                                          const std::vector<std::string>& urls,
                                          const std::unordered_map<std::string, net::CorsMode>& cors,
                                          std::vector<pool::NetLogEntry>& net_log,
                                          const std::shared_ptr<ImageBudget>& budget,
                                          const ImageReferrers& referrers,
                                          const std::function<net::csp::RedirectCheck(const net::Url&)>& hops,
                                          BlobAnswers* blobs) {
  ScheduledImages out;
  std::string site = net::registrable_domain(page_url.host);
  size_t handled = std::min(urls.size(), kImagesPerPaint);
  for (size_t i = 0; i < handled; ++i) {
    const std::string& text = urls[i];
    auto url = net::Url::parse(text);
    if (!url || !loader::allows_request(page_url, *url)) {
      out.settled.emplace_back(text, false);
    } else if (shields::blocks_url(shields, *url, site)) {
      net_log.push_back(pool::NetLogEntry::blocked(text, "image"));
      out.settled.emplace_back(text, false);
    } else {
      auto mode = cors.find(text);
      net::csp::RedirectCheck check = hops ? hops(*url) : nullptr;
      SubresourceRequest request{std::move(*url), text, page_url, site,
                                 mode == cors.end() ? net::CorsMode::None : mode->second, referrers.of(text),
                                 std::move(check), referrers.opaque_origin};
      if (auto blob = blobs ? blobs->extract(text) : BlobAnswers::node_type()) request.preloaded = std::move(blob.mapped());
      workers.submit(image_job(target, std::move(request), budget));
    }
  }
  out.deferred.assign(urls.begin() + handled, urls.end());
  return out;
}

}  // namespace page
