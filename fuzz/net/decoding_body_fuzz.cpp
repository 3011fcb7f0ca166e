// Bodies decoded while they stream: the raw body arrives as HTTP/1.1 chunks
// of input-chosen sizes over a socket pair and is read back in input-chosen
// read sizes. The streamed output must equal the whole-body decode of the same
// bytes within the same limit (or both fail, with the same text unless
// inflate meets two faults in another order), no read may give more than it
// was asked, and the output stays within the limit.
// Input: coding, limit, chunk-size count and sizes, read-size count and sizes,
// then the body.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/body.h"
#include "net/decoding_body.h"
#include "net/pool.h"

namespace {

using Coding = net::DecodingBody::Coding;

struct Input {
  const uint8_t* data;
  size_t size;
  uint8_t next() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  // 1 to 8 sizes, each from one byte: small ones often, up to 64 KiB.
  std::vector<size_t> sizes() {
    std::vector<size_t> out(next() % 8 + 1);
    for (auto& s : out) {
      const uint8_t b = next();
      s = b < 192 ? size_t{b} + 1 : size_t{1} << (b - 192) % 17;
    }
    return out;
  }
};

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "decoding body: %s\n", what);
  std::abort();
}

uint64_t pick_limit(uint8_t b) {
  switch (b % 4) {
    case 0: return net::kMaxBodyBytes;
    case 1: return uint64_t{1} << 30;
    default: return uint64_t{b} / 4 * (b / 4) * 61 + 1;
  }
}

// The body as HTTP/1.1 chunks of the given sizes in turn, and the last chunk.
std::string chunked(const uint8_t* body, size_t size, const std::vector<size_t>& chunks) {
  std::string out;
  static const char kHex[] = "0123456789abcdef";
  for (size_t pos = 0, i = 0; pos < size; ++i) {
    const size_t n = std::min(chunks[i % chunks.size()], size - pos);
    std::string hex;
    for (size_t v = n; v; v >>= 4) hex.insert(hex.begin(), kHex[v & 15]);
    out += hex + "\r\n";
    out.append(reinterpret_cast<const char*>(body + pos), n);
    out += "\r\n";
    pos += n;
  }
  return out + "0\r\n\r\n";
}

// Reads the body decoding from `fd` to its end, in the read sizes in turn;
// the error text, empty when it ended.
std::string read_streamed(int fd, Coding coding, uint64_t limit, const std::vector<size_t>& reads,
                          std::vector<uint8_t>& streamed) {
  net::Http1Body raw;
  raw.conn.emplace(net::Conn(net::Socket(fd)));
  raw.framing = {net::Framing::State::ChunkSize, 0};
  net::DecodingBody decoding(net::Body(std::move(raw)), coding, limit);
  const uint64_t bound = coding == Coding::Brotli ? std::min(limit, net::kMaxBrotliOutput) : limit;
  for (size_t i = 0;; ++i) {
    // Small reads on a large output would take too long: each read asks for at
    // least a 4096th of what has come so far.
    const size_t ask = std::max(reads[i % reads.size()], streamed.size() / 4096);
    auto buffer = std::make_unique<uint8_t[]>(ask);
    auto n = decoding.read(buffer.get(), ask);
    if (!n) return n.error();
    require(*n <= ask, "a read gave more than asked");
    if (*n == 0) {
      auto again = decoding.read(buffer.get(), ask);
      require(again && *again == 0, "a read after the end gave bytes or failed");
      return {};
    }
    streamed.insert(streamed.end(), buffer.get(), buffer.get() + *n);
    require(streamed.size() <= bound, "output past the limit");
  }
}

// Whether the two failures agree. Where inflate meets two faults the whole
// decode may name the other one: past the limit it runs a few literals
// further before it checks, and on a cut stream it reads the missing bits as
// zeros, which may make a fault of their own before the cut shows.
bool same_failure(const std::string& whole, const std::string& streamed) {
  auto has = [](const std::string& text, const char* what) { return text.find(what) != std::string::npos; };
  return whole == streamed || has(whole, "inflate: output too large") || has(streamed, "inflate: output too large") ||
         has(streamed, "inflate: truncated stream");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65'536) return 0;
  Input in{data, size};
  static const char* kNames[] = {"gzip", "deflate", "br"};
  static const Coding kCodings[] = {Coding::Gzip, Coding::Deflate, Coding::Brotli};
  const uint8_t which = in.next() % 3;
  const uint64_t limit = pick_limit(in.next());
  const auto chunks = in.sizes();
  const auto reads = in.sizes();
  const std::vector<uint8_t> body(in.data, in.data + in.size);

  net::Headers headers = {{"Content-Encoding", kNames[which]}};
  auto whole = net::decode_response_body(headers, body, limit);

  int fds[2];
  require(socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0, "no socket pair");
  std::thread writer([fd = fds[1], text = chunked(body.data(), body.size(), chunks)] {
    for (size_t pos = 0; pos < text.size();) {
      const ssize_t n = send(fd, text.data() + pos, text.size() - pos, MSG_NOSIGNAL);
      if (n <= 0) break;
      pos += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
  });
  std::vector<uint8_t> streamed;
  // The reading end closes when the read stops: a writer still blocked stops too.
  const std::string error = read_streamed(fds[0], kCodings[which], limit, reads, streamed);
  writer.join();
  close(fds[1]);

  require(whole.has_value() == error.empty(), "one decode failed, the other did not");
  require(!whole || **whole == streamed, "the streamed output differs");
  if (!whole && !same_failure(whole.error(), error)) {
    std::fprintf(stderr, "whole: %s; streamed: %s\n", whole.error().c_str(), error.c_str());
    std::abort();
  }
  return 0;
}
