// A seekable byte source over HTTP for the media engine: one streaming
// response kept open, a window of recent bytes for small backward steps, and
// range requests for far seeks.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "media/player.h"
#include "net/client.h"
#include "net/cors.h"

namespace page {

class MediaHttpSource {
 public:
  // Bytes kept behind the stream position.
  static constexpr uint64_t kWindowBytes = 1'048'576;
  // A forward seek up to this far reads through the open stream.
  static constexpr uint64_t kSkipReadBytes = 524'288;

  struct Target {
    std::shared_ptr<net::NetClient> client;
    net::Url url;
    std::optional<net::Url> referrer;  // sent with every range request
    std::string site;                  // the page's own site, which shields go by
    // Set once an answer came from another origin than `page_origin` (the
    // page's, none when opaque), or through one on its redirects: each range
    // request may be led elsewhere.
    std::optional<std::string> page_origin;
    std::shared_ptr<std::atomic<bool>> foreign;
    // The element's crossorigin attribute: with CORS each range request
    // carries the page's origin (of `referrer`), and an answer the server
    // does not share with it fails.
    net::CorsMode cors = net::CorsMode::None;
    // The top-level page's site, which cookies go by (the page's own `site`
    // when absent), and whether another site's frame is at or above the
    // page: then no request sends or keeps cookies (see net::Request).
    std::optional<std::string> top_level_site;
    bool third_party = false;
    // net::kVideo or net::kAudio: the element the bytes are for.
    uint8_t destination = net::kVideo;
  };

  // An open response: the whole resource's length when the server told it,
  // the body, and the offset of the body's first byte in the resource.
  struct Opened {
    std::optional<uint64_t> total_length;
    net::Body body;
    uint64_t first_byte = 0;
  };

  // A source with the total length recorded when the resource was first opened.
  MediaHttpSource(Target target, std::optional<uint64_t> total_length,
                  std::shared_ptr<std::atomic<bool>> abort);

  // Opens the resource from its start, recording its total length and keeping
  // the stream, as the media fetch does before playback.
  static base::Result<MediaHttpSource> open(Target target, std::shared_ptr<std::atomic<bool>> abort);

  // Bytes placed in `buffer` from `offset` on; 0 at the end of the resource.
  // Errors are "aborted", the network's message or "HTTP <status>"; the next
  // read after an error opens a new stream.
  base::Result<size_t> read_at(uint64_t offset, std::span<uint8_t> buffer);

  // Requests the resource from `offset` on ("Range: bytes=<offset>-"), as a
  // no-cors load of the page (its answers' Cross-Origin-Resource-Policy
  // checked at every hop) unless the element asked for CORS. Without CORS
  // every answer must come from the origin the first one came from: bytes
  // of one origin are never read as the rest of another's.
  base::Result<Opened> open_range(uint64_t offset);

  std::optional<uint64_t> total_length() const { return total_length_; }

  // The source as a player reads it: from any thread, one read at a time.
  static media::BytesSource player_source(MediaHttpSource source);

 private:
  base::Result<bool> skip_to(uint64_t offset);
  base::Result<size_t> read_stream(std::span<uint8_t> buffer);
  // Drops the stream, so that the next read opens a new one.
  std::unexpected<std::string> fail(std::string message);
  void keep_in_window(std::span<const uint8_t> bytes);
  uint64_t window_size() const { return window_.size() - window_start_; }

  Target target_;
  std::optional<uint64_t> total_length_;
  std::shared_ptr<std::atomic<bool>> abort_;
  // The window is window_[window_start_..]; the dead front is dropped once it
  // grows as large as the window itself, so trimming costs O(1) per byte.
  std::vector<uint8_t> window_;
  size_t window_start_ = 0;
  uint64_t stream_position_ = 0;
  std::optional<net::Body> stream_;
  // The origin of the first answer's URL, once there was one.
  std::optional<std::string> data_origin_;
};

}  // namespace page
