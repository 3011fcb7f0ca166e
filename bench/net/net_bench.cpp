// URL parsing and resolution, Punycode, the cookie jar's hot paths, gzip
// bodies decoded as they stream and head lines that come a byte at a time.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "net/body.h"
#include "net/cookies.h"
#include "net/csp.h"
#include "net/decoding_body.h"
#include "net/dns.h"
#include "net/pool.h"
#include "net/url.h"

#include "check.h"

namespace {

// Times URL handling, Punycode, policy parsing, cookies, gzip streaming and line reading, each
// benchmark with inputs of its own and no state shared between them. A known result is checked as
// well, so that a fast but wrong answer does not pass as a good figure. Mostly that happens once
// before the loop; the cookie store is checked after it, and the line reader in every iteration
// with the clock stopped. Benchmarks that take a size report it as N, against which growth in time
// can be judged.
void BM_UrlParse(benchmark::State& state) {
  const std::string text = "https://user@www.Example.com:8443/a/b/../c/./d.html?q=1&r=%20x#frag";
  auto once = net::Url::parse(text);
  bench::check(once && once->serialize() == "https://user@www.example.com:8443/a/c/d.html?q=1&r=%20x#frag",
               "URL parse result");
  for (auto _ : state) benchmark::DoNotOptimize(net::Url::parse(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_UrlParse);

void BM_UrlJoin(benchmark::State& state) {
  const net::Url base = *net::Url::parse("https://www.example.com/a/b/c/page.html?x=1");
  auto once = base.join("../img/photo 1.png?size=large#top");
  // The base loses page.html and its query, ".." then removes c, and img/ is added under /a/b/.
  // The space becomes %20.
  bench::check(once && once->serialize() == "https://www.example.com/a/b/img/photo%201.png?size=large#top",
               "URL join result");
  for (auto _ : state) benchmark::DoNotOptimize(base.join("../img/photo 1.png?size=large#top"));
}
BENCHMARK(BM_UrlJoin);

void BM_UrlParseUnicodeHost(benchmark::State& state) {
  const std::string text = "http://Bücher.Straße.example/";
  auto once = net::Url::parse(text);
  // Each label is lowercased and encoded by itself. The ß survives as a character of its own;
  // mapping it to "ss" would give a plain strasse label and fail here.
  bench::check(once && once->serialize() == "http://xn--bcher-kva.xn--strae-oqa.example/", "Unicode host result");
  for (auto _ : state) benchmark::DoNotOptimize(net::Url::parse(text));
}
BENCHMARK(BM_UrlParseUnicodeHost);

// A label of N distinct code points: the encoder's cost must stay near N log N.
void BM_PunycodeDistinct(benchmark::State& state) {
  std::string label;
  for (int64_t i = 0; i < state.range(0); ++i) {
    char32_t c = 0x4E00 + static_cast<char32_t>(i);
    label += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
  }
  bench::check(net::url::punycode_label(label).starts_with("xn--"), "Punycode result");
  for (auto _ : state) benchmark::DoNotOptimize(net::url::punycode_label(label));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PunycodeDistinct)->RangeMultiplier(4)->Range(64, 65536)->Complexity();

// A policy of N directives of distinct names: parsing must stay linear.
void BM_CspManyDirectives(benchmark::State& state) {
  std::string value;
  for (int64_t i = 0; i < state.range(0); ++i) value += "d" + std::to_string(i) + " 'self';";
  // A repeat of the first name, which must be ignored: for N = 256 the text holds 257 directives,
  // 256 are kept, and d0 still has 'self' rather than *. Coming last, it is looked up when all the
  // other names are already known.
  value += "d0 *";
  auto once = net::csp::parse(value);
  bench::check(once.size() == 1 && once[0].directives.size() == size_t(state.range(0)) &&
                   once[0].directives[0].sources == std::vector<std::string>{"'self'"},
               "policy parse result");
  for (auto _ : state) benchmark::DoNotOptimize(net::csp::parse(value));
  state.SetComplexityN(state.range(0));
}
// Sizes go up fourfold from 256 to 65536, and Complexity fits a growth curve to the times.
BENCHMARK(BM_CspManyDirectives)->RangeMultiplier(4)->Range(256, 65536)->Complexity();

void BM_CookieHeader(benchmark::State& state) {
  net::CookieJar jar;
  const net::Url site = *net::Url::parse("https://www.example.com/account/settings");
  for (int64_t i = 0; i < state.range(0); ++i) {
    // 50 and 7 share no factor, so the hosts repeat only after 350 cookies; i = 57 gives
    // s7.example1.com. None of them matches the site asked about, so these cookies are pure
    // ballast for the lookup.
    std::string host = "https://s" + std::to_string(i % 50) + ".example" + std::to_string(i % 7) + ".com/";
    jar.set_cookie(*net::Url::parse(host), "c" + std::to_string(i) + "=v; Path=/; Max-Age=3600", false);
  }
  jar.set_cookie(site, "sid=abc; Path=/account; Secure; HttpOnly", false);
  // Only sid may come back: its path /account covers /account/settings, and the https URL
  // satisfies Secure.
  bench::check(jar.cookie_header(site, true) == "sid=abc", "cookie header result");
  for (auto _ : state) benchmark::DoNotOptimize(jar.cookie_header(site, true));
}
BENCHMARK(BM_CookieHeader)->Arg(100)->Arg(5000);

void BM_SetCookie(benchmark::State& state) {
  net::CookieJar jar;
  const net::Url site = *net::Url::parse("https://www.example.com/a/b");
  for (auto _ : state) {
    // Name, domain and path never change, so each round replaces the same cookie and the jar does
    // not grow. The expiry has to lie in the future, or the cookie would count as expired and the
    // check below would fail.
    jar.set_cookie(site, "session=0123456789abcdef; Domain=example.com; Path=/; Secure; HttpOnly; "
                         "SameSite=Lax; Expires=Wed, 21 Oct 2037 07:28:00 GMT", false);
  }
  bench::check(jar.cookie_header(site, true) == "session=0123456789abcdef", "stored cookie");
}
BENCHMARK(BM_SetCookie);

// A streamed gzip body of N KiB: empty members (arg 0) or one member whose
// name takes it all (arg 1). Both must stay linear, near the whole-body decode.
void BM_StreamedGzipShapes(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0)) * 1024;
  std::vector<uint8_t> raw;
  if (state.range(1) == 0) {
    const uint8_t member[20] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    while (raw.size() < size) raw.insert(raw.end(), member, member + sizeof member);
  } else {
    raw = {0x1F, 0x8B, 8, 8, 0, 0, 0, 0, 0, 3};
    // Everything after the first ten bytes is filled with 'n', which makes the name exactly size
    // bytes long.
    raw.resize(10 + size, 'n');
    raw.insert(raw.end(), {0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  }
  const auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(raw));
  // A body is used up by reading, so each call builds a new one over the shared bytes. As there is
  // no output to return, a single read has to work through the whole input before it can report
  // the end with 0; an error gives false.
  auto decode = [&] {
    net::DecodingBody body(net::Body::memory(bytes), net::DecodingBody::Coding::Gzip, uint64_t{1} << 30);
    uint8_t out[4096];
    auto n = body.read(out, sizeof out);
    return n && *n == 0;
  };
  bench::check(decode(), "streamed gzip decodes to nothing");
  for (auto _ : state) benchmark::DoNotOptimize(decode());
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes->size()));
}
BENCHMARK(BM_StreamedGzipShapes)->ArgsProduct({{256, 1024, 4096}, {0, 1}})->Unit(benchmark::kMillisecond);

// A head line of N bytes that arrives one byte a read, as a server sending
// one-byte records makes it come: the search for its end must stay linear.
void BM_ReadLineOneByteAReads(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    int fds[2];
    // Datagram-like records: each read takes one message of one byte.
    bench::check(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds) == 0, "socket pair");
    // The writer needs its own thread: once the socket buffer is full, send blocks until the
    // reader takes something, so sending everything first could hang.
    std::thread writer([fd = fds[1], size] {
      const char x = 'x', lf = '\n';
      for (size_t i = 0; i < size; ++i) (void)send(fd, &x, 1, MSG_NOSIGNAL);
      (void)send(fd, &lf, 1, MSG_NOSIGNAL);
    });
    // The reader takes over fds[0]; fds[1] stays with this function, which closes it after the
    // writer has finished.
    net::ConnReader reader{net::Conn(net::Socket(fds[0]))};
    state.ResumeTiming();
    auto line = reader.read_line();
    state.PauseTiming();
    // Joined with the clock stopped, so that thread clean-up is not counted as reading.
    writer.join();
    ::close(fds[1]);
    // The length excludes the line feed that ended the line.
    bench::check(line && line->size() == size, "the line as sent");
    // The next iteration begins by pausing the clock, so it has to be running again here.
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadLineOneByteAReads)
    ->RangeMultiplier(4)
    ->Range(1024, 65536)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace
