// TextDecoder (UTF-8 and windows-1252), atob and btoa over 16 MB in a page
// script, against the same conversions done by the native codecs they call.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "base/utf.h"
#include "check.h"
#include "html/charset.h"
#include "html/html.h"
#include "js/engine.h"
#include "js/fake_host.h"
#include "net/base64.h"

namespace {

// A line of mixed text (one-, two-, three- and four-byte characters), and how
// many copies make about 16 MB.
constexpr std::string_view kLine = "The quick brown fox \u2014 jumps over the lazy dog: \u00e9, \u20ac, \U0001F600.\n";
// The line is 64 bytes in UTF-8, so this is 262144 copies, exactly 16 MiB.
constexpr size_t kCopies = (16u << 20) / kLine.size();
// A multiple of 256, so the setup script's repeat of a 256-character string, 65536 times, comes to
// exactly this length.
constexpr size_t kBinary = 16u << 20;

std::string text() {
  std::string s;
  s.reserve(kLine.size() * kCopies);
  for (size_t i = 0; i < kCopies; ++i) s += kLine;
  return s;
}

std::string binary() {
  std::string s(kBinary, '\0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i & 0xFF);
  return s;
}

// One realm holding the inputs as script values: `bytes` (the UTF-8 text),
// `bin` (a byte string of every byte value in turn) and `b64` (its base64).
struct Realm {
  std::unique_ptr<js::ScriptEngine> engine;
  Realm() {
    auto url = *net::Url::parse("http://bench.test/");
    auto document = base::make_rc<base::Cell<dom::Document>>(html::parse_document("<p>"));
    auto made = js::ScriptEngine::create(document, url, std::make_shared<js_test::FakeHost>(), std::nullopt, {});
    bench::check(static_cast<bool>(made), "the realm starts");
    engine = std::move(*made);
    // These globals outlive the call, and the later evals read them by name. binBytes starts with
    // one run of 0 to 255, and each copyWithin doubles the filled part: 256, 512 and so on,
    // reaching 16 MiB after 16 copies. The script's last expression is its answer, compared below
    // with the native byte count.
    auto setup = engine->eval(
        "var bytes = new TextEncoder().encode(" + quoted() + ".repeat(" + std::to_string(kCopies) + "));"
        "var all = ''; for (let i = 0; i < 256; i++) all += String.fromCharCode(i);"
        "var bin = all.repeat(" + std::to_string(kBinary / 256) + "); var b64 = btoa(bin);"
        "var td = new TextDecoder(); var td1252 = new TextDecoder('windows-1252');"
        "var binBytes = new Uint8Array(" + std::to_string(kBinary) + ");"
        "for (let i = 0; i < 256; i++) binBytes[i] = i;"
        "for (let n = 256; n < binBytes.length; n *= 2) binBytes.copyWithin(n, 0, n);"
        "String(bytes.length)");
    bench::check(setup && *setup == std::to_string(kLine.size() * kCopies), "the script holds the inputs");
  }
  // The line as a script string literal (it has no quotes or backslashes).
  static std::string quoted() {
    std::string s = "'";
    for (size_t pos = 0; pos < kLine.size();) {
      // Moves pos past the character it reads, which is why the loop has no step of its own.
      char32_t c = base::next_utf8(kLine, pos);
      // A raw line break would end the quoted literal with a syntax error, so it goes in as an
      // escape.
      if (c == '\n') s += "\\n";
      else base::append_utf8(s, c);
    }
    return s + "'";
  }
  std::string eval(std::string_view source) {
    auto v = engine->eval(source);
    bench::check(static_cast<bool>(v), "the script runs");
    return *v;
  }
};

// Built on the first call and shared by the script benchmarks, which only read its globals. Each
// of them calls this before its timed loop, so the setup is never part of a measurement.
Realm& realm() {
  static Realm r;
  return r;
}

void BM_NativeUtf8Decode(benchmark::State& state) {
  auto s = text();
  // Counted in UTF-16 units: 57 for each 64-byte line, as the emoji takes a surrogate pair.
  auto expected = base::utf8_to_utf16(s).size();
  for (auto _ : state) {
    auto out = base::utf8_to_utf16(s);
    bench::check(out.size() == expected, "the native decode keeps every character");
    benchmark::DoNotOptimize(out.data());
  }
  // Throughput counts input bytes, here and in the script twin, so the two rates compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_NativeUtf8Decode)->Unit(benchmark::kMillisecond);

void BM_ScriptTextDecoder(benchmark::State& state) {
  auto expected = std::to_string(base::utf8_to_utf16(text()).size());
  realm();
  for (auto _ : state) {
    // Only the length comes back as the answer, not the decoded text itself.
    bench::check(realm().eval("String(td.decode(bytes).length)") == expected, "TextDecoder keeps every character");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLine.size() * kCopies));
}
BENCHMARK(BM_ScriptTextDecoder)->Unit(benchmark::kMillisecond);

// Every byte value in turn, so one byte in eight is one of 0x80 to 0x9F.
void BM_NativeWindows1252Decode(benchmark::State& state) {
  auto bin = binary();
  for (auto _ : state) {
    auto out = html::decode_as(bin, html::Encoding::Windows1252);
    // Bytes from 0x80 up take two or three bytes in UTF-8, so the output must outgrow the input.
    bench::check(out.size() > bin.size(), "the native decode maps every byte");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBinary));
}
BENCHMARK(BM_NativeWindows1252Decode)->Unit(benchmark::kMillisecond);

void BM_ScriptWindows1252Decoder(benchmark::State& state) {
  realm();
  // The timed loop looks at lengths alone, which a wrong mapping would not change, so the
  // characters are compared here first. 1 << 20 is a multiple of 256, so both 32-byte slices hold
  // 0x80 to 0x9F.
  bench::check(realm().eval("td1252.decode(binBytes.subarray(128, 160)) === td1252.decode(binBytes.subarray("
                            "(1 << 20) + 128, (1 << 20) + 160)) && td1252.decode(binBytes.subarray(128, 129))"
                            " === '\\u20ac'") == "true",
               "TextDecoder maps 0x80 to the euro sign everywhere");
  for (auto _ : state) {
    // Windows-1252 turns each byte into one UTF-16 unit, so the length equals the byte count.
    bench::check(realm().eval("String(td1252.decode(binBytes).length)") == std::to_string(kBinary),
                 "TextDecoder keeps every byte");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBinary));
}
BENCHMARK(BM_ScriptWindows1252Decoder)->Unit(benchmark::kMillisecond);

void BM_NativeBase64Encode(benchmark::State& state) {
  auto bin = binary();
  for (auto _ : state) {
    auto out = net::base64_encode(bin);
    // Every started group of three bytes gives four characters: 16777216 bytes make 5592406
    // groups, the last one padded, and 22369624 characters.
    bench::check(out.size() == (kBinary + 2) / 3 * 4, "the native encode writes every byte");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBinary));
}
BENCHMARK(BM_NativeBase64Encode)->Unit(benchmark::kMillisecond);

void BM_ScriptBtoa(benchmark::State& state) {
  auto expected = net::base64_encode(binary());
  realm();
  // Compares the first 64 characters, which encode the first 48 bytes, and the total length.
  bench::check(realm().eval("b64.slice(0, 64) + b64.length") == expected.substr(0, 64) + std::to_string(expected.size()),
               "btoa matches the native encode");
  for (auto _ : state) {
    bench::check(realm().eval("String(btoa(bin).length)") == std::to_string(expected.size()), "btoa writes every byte");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBinary));
}
BENCHMARK(BM_ScriptBtoa)->Unit(benchmark::kMillisecond);

void BM_NativeBase64Decode(benchmark::State& state) {
  auto b64 = net::base64_encode(binary());
  for (auto _ : state) {
    auto out = net::base64_decode_strict(b64);
    // The result may be empty, so it is tested before its size is read.
    bench::check(out && out->size() == kBinary, "the native decode reads every byte");
    benchmark::DoNotOptimize(out->data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBinary));
}
BENCHMARK(BM_NativeBase64Decode)->Unit(benchmark::kMillisecond);

void BM_ScriptAtob(benchmark::State& state) {
  // Compares the whole round trip once, outside the timing; it also builds the realm if no earlier
  // benchmark did.
  bench::check(realm().eval("String(atob(b64) === bin)") == "true", "atob gives back the bytes");
  for (auto _ : state) {
    bench::check(realm().eval("String(atob(b64).length)") == std::to_string(kBinary), "atob reads every byte");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBinary));
}
BENCHMARK(BM_ScriptAtob)->Unit(benchmark::kMillisecond);

}  // namespace
