/*
 * Turns offset-based reads of a media resource into as few HTTP requests as it can. read_at tries
 * the window of recent bytes first, then the open stream, and only then asks open_range for a new
 * one. Bytes taken from the network pass through read_stream, which moves the stream position and
 * the window forward together, so the window ends exactly where the stream stands. An error met
 * while reading drops the stream, and the next read that needs the network starts a fresh request.
 * player_source puts one source behind a mutex, since reading changes all of this state.
 */
#include "page/media_source.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/num.h"
#include "net/cors.h"
#include "net/headers.h"

namespace page {
namespace {

// Bounds each discarding read in skip_to, so the abort flag is looked at again at least every 16
// KiB.
constexpr size_t kScratchBytes = 16'384;

// A length field: trimmed, an optional "+", then decimal digits within 64 bits.
std::optional<uint64_t> length_number(std::string_view text) {
  return base::parse_u64(net::trim_white_space(text));
}

// The total after the last "/" of a Content-Range value ("bytes 0-9/100"); an
// empty last piece gives way to the one before it, and "*" gives none.
std::optional<uint64_t> content_range_total(std::string_view value) {
  while (!value.empty() && value.back() == '/') value.remove_suffix(1);
  size_t slash = value.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return length_number(value.substr(slash + 1));
}

// The first byte position of a Content-Range value ("bytes 100-199/200"), or
// none when the value does not have that form.
std::optional<uint64_t> content_range_start(std::string_view value) {
  value = net::trim_white_space(value);
  constexpr std::string_view kUnit = "bytes";
  if (value.size() < kUnit.size() || !net::equals_ignoring_ascii_case(value.substr(0, kUnit.size()), kUnit)) {
    return std::nullopt;
  }
  value.remove_prefix(kUnit.size());
  size_t dash = value.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  return length_number(value.substr(0, dash));
}

}  // namespace

// Sends nothing: with no stream yet, the first read_at that needs bytes opens one at its own
// offset.
MediaHttpSource::MediaHttpSource(Target target, std::optional<uint64_t> total_length,
                                 std::shared_ptr<std::atomic<bool>> abort)
    : target_(std::move(target)), total_length_(total_length), abort_(std::move(abort)) {}

base::Result<MediaHttpSource> MediaHttpSource::open(Target target, std::shared_ptr<std::atomic<bool>> abort) {
  MediaHttpSource source(std::move(target), std::nullopt, std::move(abort));
  auto opened = source.open_range(0);
  if (!opened) return base::fail(opened.error());
  source.total_length_ = opened->total_length;
  source.stream_ = std::move(opened->body);
  source.stream_position_ = opened->first_byte;
  return source;
}

base::Result<MediaHttpSource::Opened> MediaHttpSource::open_range(uint64_t offset) {
  net::Request request;
  request.url = target_.url;
  // Identity encoding keeps offsets and lengths counted in the resource's own bytes rather than in
  // compressed ones.
  request.headers = {{"Range", "bytes=" + std::to_string(offset) + "-"}, {"Accept-Encoding", "identity"}};
  request.referrer = target_.referrer;
  request.first_party_site = target_.top_level_site.value_or(target_.site);
  request.third_party = target_.third_party;
  request.destination = target_.destination;
  request.initiator_origin = target_.page_origin.value_or("null");
  if (target_.cors != net::CorsMode::None && target_.referrer) {
    net::apply_cors_mode(request, *target_.referrer, target_.cors);
  }
  if (!target_.page_origin) net::make_opaque_initiator(request);
  auto fetched = net::fetch_stream(*target_.client, std::move(request));
  if (!fetched) return base::fail(fetched.error());
  if (target_.cors != net::CorsMode::None) {
    if (!net::cors_allows_origin(target_.page_origin, fetched->response, target_.cors)) {
      return base::fail("the server does not share the media with this page (CORS)");
    }
  } else {
    // The first answer that gets here sets the origin, and later range answers are compared with
    // it before it is stored again.
    std::optional<std::string> origin = fetched->response.url.origin_string();
    if (data_origin_ && origin != data_origin_) {
      return base::fail("a range of the media came from another origin than its first bytes");
    }
    data_origin_ = std::move(origin);
    if (target_.foreign && !net::same_origin_answer(target_.page_origin, fetched->response)) {
      target_.foreign->store(true);
    }
  }
  const net::Headers& headers = fetched->response.headers;
  switch (fetched->response.status) {
    // The server ignored the range, so the body starts at byte 0 whatever `offset` was, and
    // read_at discards bytes until it gets there.
    case 200: {
      auto length = net::find_header(headers, "content-length");
      return Opened{length ? length_number(*length) : std::nullopt, std::move(fetched->body), 0};
    }
    case 206: {
      auto range = net::find_header(headers, "content-range").value_or("");
      // A server that answers from another position than the one asked for
      // must not have its bytes served as if they started at `offset`: from
      // an earlier position the reader skips forward; a later one is an error.
      uint64_t first = content_range_start(range).value_or(offset);
      if (first > offset) return base::fail("HTTP 206 from byte " + std::to_string(first));
      return Opened{content_range_total(range), std::move(fetched->body), first};
    }
    // Nothing exists at `offset`, which is treated as the end and not as an error. From open,
    // which asks for byte 0, this records a length of 0.
    case 416:
      return Opened{offset, net::Body(), offset};
    default:
      return base::fail("HTTP " + std::to_string(fetched->response.status));
  }
}

base::Result<size_t> MediaHttpSource::read_at(uint64_t offset, std::span<uint8_t> buffer) {
  if (abort_ && abort_->load()) return fail("aborted");
  // A known length answers reads at or past the end without a request.
  if (buffer.empty() || (total_length_ && *total_length_ <= offset)) return 0;
  if (stream_) {
    uint64_t window_begin = stream_position_ - window_size();
    if (window_begin <= offset && offset < stream_position_) {
      // May return less than asked: with the stream at 1000 and a read of 4096 bytes at 900, only
      // the 100 bytes held are copied.
      size_t count = static_cast<size_t>(std::min<uint64_t>(buffer.size(), stream_position_ - offset));
      std::memcpy(buffer.data(), window_.data() + window_start_ + (offset - window_begin), count);
      return count;
    }
    // The first test keeps the unsigned subtraction from wrapping. From position 1,000,000, a read
    // at 1,500,000 goes through the open stream, while one at 1,600,000 drops it, as does one from
    // before the window.
    bool near_ahead = stream_position_ <= offset && offset - stream_position_ <= kSkipReadBytes;
    if (!near_ahead) stream_.reset();
  }
  if (!stream_) {
    // The window must be emptied with the old stream: its place is worked out back from
    // stream_position_, which is about to jump.
    window_.clear();
    window_start_ = 0;
    auto opened = open_range(offset);
    if (!opened) return base::fail(opened.error());
    stream_ = std::move(opened->body);
    stream_position_ = opened->first_byte;
  }
  auto reached = skip_to(offset);
  if (!reached) return base::fail(reached.error());
  return *reached ? read_stream(buffer) : 0;
}

// Reads through the stream up to `offset`; false when the resource ended first.
base::Result<bool> MediaHttpSource::skip_to(uint64_t offset) {
  uint8_t scratch[kScratchBytes];
  while (stream_position_ < offset) {
    if (abort_ && abort_->load()) return fail("aborted");
    size_t want = static_cast<size_t>(std::min<uint64_t>(offset - stream_position_, kScratchBytes));
    auto count = read_stream({scratch, want});
    if (!count) return base::fail(count.error());
    if (*count == 0) return false;
  }
  return true;
}

// Needs an open stream. Skipped bytes come through here too, so a short step back after a skip is
// served from memory.
base::Result<size_t> MediaHttpSource::read_stream(std::span<uint8_t> buffer) {
  auto count = stream_->read(buffer.data(), buffer.size());
  if (!count) return fail(count.error());
  stream_position_ += *count;
  keep_in_window(buffer.first(*count));
  return count;
}

// The window's bytes stay behind, but read_at consults them only while a stream is open and clears
// them before opening another.
std::unexpected<std::string> MediaHttpSource::fail(std::string message) {
  stream_.reset();
  return base::fail(std::move(message));
}

media::BytesSource MediaHttpSource::player_source(MediaHttpSource source) {
  struct Shared {
    explicit Shared(MediaHttpSource s) : source(std::move(s)) {}
    std::mutex mutex;
    MediaHttpSource source;
  };
  std::optional<uint64_t> length = source.total_length();
  auto shared = std::make_shared<Shared>(std::move(source));
  return media::BytesSource{[shared](uint64_t pos, std::span<uint8_t> buf) -> std::expected<size_t, media::ReadError> {
                              // Held for the whole read, network wait included, because even a
                              // read served from the window depends on the position and window
                              // staying in step.
                              std::lock_guard lock(shared->mutex);
                              auto got = shared->source.read_at(pos, buf);
                              if (!got) return std::unexpected(media::ReadError{false, got.error()});
                              return *got;
                            },
                            length, true};
}

void MediaHttpSource::keep_in_window(std::span<const uint8_t> bytes) {
  window_.insert(window_.end(), bytes.begin(), bytes.end());
  // After 1.5 MiB in small reads, the start moves to 524,288 and nothing is erased; at 2 MiB it
  // reaches 1,048,576 and the front half goes in one move.
  if (window_size() > kWindowBytes) window_start_ = window_.size() - kWindowBytes;
  if (window_start_ >= kWindowBytes) {
    window_.erase(window_.begin(), window_.begin() + static_cast<ptrdiff_t>(window_start_));
    window_start_ = 0;
  }
}

}  // namespace page
