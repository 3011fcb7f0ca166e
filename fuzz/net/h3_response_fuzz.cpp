// A request stream from an HTTP/3 server: the input is what the server sends,
// cut into reads by its first byte. The exchange and the body reads either
// fail or deliver a body that matches the Content-Length it announced.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "net/client.h"
#include "net/h3_request.h"

namespace {

using net::quic::StreamError;

// Plays the server from memory: each read, whatever stream it names, takes the next bytes of one
// shared input, while writes are accepted and dropped. The run makes one GET exchange over it,
// reads the body to its end and compares the byte count with the announced length. Abandoning a
// stream makes later reads fail, and closing makes the transport report itself as not open; both
// abort on an error code outside their range.
class InputTransport : public net::h3::Transport {
 public:
  InputTransport(std::span<const uint8_t> input, size_t piece) : input_(input), piece_(piece) {}
  std::expected<std::optional<uint64_t>, StreamError> open_bidi_stream() override { return uint64_t{0}; }
  std::expected<std::optional<uint64_t>, StreamError> open_uni_stream() override { return uint64_t{2}; }
  std::expected<void, StreamError> write_stream(uint64_t, std::span<const uint8_t>, bool, uint64_t) override {
    return {};
  }
  std::expected<size_t, StreamError> read_stream(uint64_t, std::span<uint8_t> out) override {
    if (abandoned_) return std::unexpected(StreamError{StreamError::Kind::kUnknownStream, {}});
    const size_t n = std::min({out.size(), piece_, input_.size() - pos_});
    std::memcpy(out.data(), input_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  void abandon_stream(uint64_t, uint64_t code) override {
    if (code < 0x100 || code > 0x10E) std::abort();
    abandoned_ = true;
  }
  void close(uint64_t code, std::string_view reason) override {
    if (code < 0x100 || code > 0x202 || reason.empty()) std::abort();
    closed_ = true;
  }
  bool can_open_bidi_stream() override { return !closed_; }
  bool is_open() override { return !closed_; }

 private:
  std::span<const uint8_t> input_;
  size_t piece_;
  size_t pos_ = 0;
  bool abandoned_ = false;
  bool closed_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // A first byte of 0 gives reads of 1 byte, 63 gives 64, and 64 gives 1 again. The piece is never
  // 0, so a read into a non-empty buffer returns 0 only once the input is used up.
  auto transport = std::make_shared<InputTransport>(std::span(data + 1, size - 1), 1 + data[0] % 64);
  auto connection = std::make_shared<net::h3::Connection>(
      net::h3::Connection{transport, std::make_shared<net::h3::Session>()});
  net::Request request;
  request.url = *net::Url::parse("https://fuzz.test/");
  auto fetched = net::h3::exchange(request, {{":method", "GET"}, {":path", "/"}}, connection);
  if (!fetched) return 0;
  if (fetched->response.status < 200 || fetched->response.status > 999) std::abort();
  uint64_t delivered = 0;
  uint8_t buffer[300];
  for (;;) {
    auto n = fetched->body.read(buffer, sizeof buffer);
    // A body that fails midway has no full count to compare, so the run ends here.
    if (!n) return 0;
    if (*n == 0) break;
    delivered += *n;
  }
  auto length = net::find_header(fetched->response.headers, "content-length");
  // These two statuses may announce a length and still carry no body.
  const bool may_have_body = fetched->response.status != 204 && fetched->response.status != 304;
  // The tests before std::stoull keep it from throwing: it gets 1 to 18 digits and nothing else,
  // and 18 nines still fit in 64 bits.
  if (may_have_body && length && !length->empty() && length->size() < 19 &&
      length->find_first_not_of("0123456789") == std::string::npos && std::stoull(*length) != delivered) {
    std::abort();
  }
  return 0;
}
