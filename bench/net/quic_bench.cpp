// QUIC packet protection throughput: sealing and opening 1200-byte 1-RTT
// packets with our packet key (AES-128-GCM through nettle, header protection
// included) against nettle's AES-128-GCM called directly on the same bytes,
// and the ChaCha20-Poly1305 suite for comparison. Outputs are checked before
// any time is taken: our sealed packet must open, and its body must equal
// nettle's ciphertext for the same key and nonce. Then a whole transfer:
// 16 MiB from ngtcp2's gtlsserver on loopback over one connection, with the
// process CPU time per MiB (the server runs in its own process).
#include <benchmark/benchmark.h>
#include <nettle/gcm.h>

#include <array>
#include <random>
#include <thread>
#include <cstring>
#include <vector>

#include "net/quic_connection.h"
#include "net/quic_crypto.h"
#include "support/cpu_time.h"
#include "support/servers.h"

#include "check.h"

namespace {

using net::quic::Suite;

constexpr size_t kPayload = 1200 - 1 - 8 - 2 - 16;  // short header with 8-byte ID, 2-byte number, tag
const std::array<uint8_t, 32> kSecret = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                         17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

std::vector<uint8_t> header() { return {0x41, 1, 2, 3, 4, 5, 6, 7, 8, 0x12, 0x34}; }

// Seals one packet with `keys`, header protection applied as the send path does.
void seal(net::quic::DirectionKeys& keys, uint64_t pn, std::vector<uint8_t>& packet) {
  const auto h = header();
  std::memcpy(packet.data(), h.data(), h.size());
  keys.packet->seal(pn, std::span<const uint8_t>(packet.data(), h.size()),
                    std::span<uint8_t>(packet.data() + h.size(), kPayload), packet.data() + h.size() + kPayload);
  const auto mask = keys.header->mask(packet.data() + 9 + 4);
  packet[0] ^= mask[0] & 0x1f;
  packet[9] ^= mask[1];
  packet[10] ^= mask[2];
}

void BM_QuicSeal(benchmark::State& state) {
  const Suite suite = static_cast<Suite>(state.range(0));
  auto keys = net::quic::keys_from_secret(suite, kSecret);
  std::vector<uint8_t> packet(header().size() + kPayload + 16, 0x5a);
  uint64_t pn = 0;
  for (auto _ : state) {
    seal(keys, pn++, packet);
    benchmark::DoNotOptimize(packet.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayload));
}
BENCHMARK(BM_QuicSeal)->Arg(int(Suite::kAes128Gcm))->Arg(int(Suite::kChacha20Poly1305));

void BM_QuicOpen(benchmark::State& state) {
  const Suite suite = static_cast<Suite>(state.range(0));
  auto keys = net::quic::keys_from_secret(suite, kSecret);
  auto receiver = net::quic::keys_from_secret(suite, kSecret);
  std::vector<uint8_t> sealed(header().size() + kPayload + 16, 0x5a);
  seal(keys, 7, sealed);
  std::vector<uint8_t> packet = sealed;
  auto open_once = [&] {
    std::memcpy(packet.data(), sealed.data(), sealed.size());
    const auto mask = receiver.header->mask(packet.data() + 9 + 4);
    packet[0] ^= mask[0] & 0x1f;
    packet[9] ^= mask[1];
    packet[10] ^= mask[2];
    return receiver.packet->open(7, std::span<const uint8_t>(packet.data(), 11),
                                 std::span<uint8_t>(packet.data() + 11, kPayload + 16));
  };
  bench::check(open_once() && packet[20] == 0x5a, "sealed packet opens to its plaintext");
  for (auto _ : state) benchmark::DoNotOptimize(open_once());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayload));
}
BENCHMARK(BM_QuicOpen)->Arg(int(Suite::kAes128Gcm))->Arg(int(Suite::kChacha20Poly1305));

// nettle's AES-128-GCM on the same key, nonce and bytes, without header protection.
void BM_NettleGcmSeal(benchmark::State& state) {
  const auto key = net::quic::expand_label(Suite::kAes128Gcm, kSecret, "quic key", 16);
  const auto iv = net::quic::expand_label(Suite::kAes128Gcm, kSecret, "quic iv", 12);
  gcm_aes128_ctx ctx;
  gcm_aes128_set_key(&ctx, key.data());
  const auto h = header();
  std::vector<uint8_t> body(kPayload + 16, 0x5a);
  auto seal_once = [&](uint64_t pn) {
    std::array<uint8_t, 12> nonce;
    std::memcpy(nonce.data(), iv.data(), 12);
    for (int i = 0; i < 8; ++i) nonce[11 - i] ^= static_cast<uint8_t>(pn >> (8 * i));
    gcm_aes128_set_iv(&ctx, 12, nonce.data());
    gcm_aes128_update(&ctx, h.size(), h.data());
    gcm_aes128_encrypt(&ctx, kPayload, body.data(), body.data());
    gcm_aes128_digest(&ctx, 16, body.data() + kPayload);
  };
  {
    // Same output as our key for the same packet number.
    auto ours = net::quic::packet_key_from_secret(Suite::kAes128Gcm, kSecret);
    std::vector<uint8_t> a(kPayload + 16, 0x5a);
    ours->seal(3, h, std::span<uint8_t>(a.data(), kPayload), a.data() + kPayload);
    std::fill(body.begin(), body.end(), 0x5a);
    seal_once(3);
    bench::check(a == body, "our AES-128-GCM output equals nettle's");
  }
  uint64_t pn = 0;
  for (auto _ : state) {
    seal_once(pn++);
    benchmark::DoNotOptimize(body.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPayload));
}
BENCHMARK(BM_NettleGcmSeal);

}  // namespace


namespace {

// A GET for `path` as one HTTP/3 HEADERS frame of static-table references.
std::vector<uint8_t> request_for(const std::string& path) {
  std::vector<uint8_t> fields = {0x00, 0x00, 0xd1, 0xd7, 0x51, static_cast<uint8_t>(path.size())};
  fields.insert(fields.end(), path.begin(), path.end());
  const std::string authority = "localhost";
  fields.push_back(0x50);
  fields.push_back(static_cast<uint8_t>(authority.size()));
  fields.insert(fields.end(), authority.begin(), authority.end());
  std::vector<uint8_t> frame = {0x01, static_cast<uint8_t>(fields.size())};
  frame.insert(frame.end(), fields.begin(), fields.end());
  return frame;
}

void BM_QuicDownload16MiB(benchmark::State& state) {
  nettest::TempDir root;
  std::string body(16 << 20, '\0');
  std::mt19937 gen(5);
  for (auto& c : body) c = static_cast<char>(gen());
  nettest::write_text(root / "body", body);
  const auto& ca = nettest::test_ca();
  bench::check(!ca.localhost.empty() && nettest::have_program("gtlsserver"), "gtlsserver and the test CA");
  const uint16_t port = nettest::free_port();
  nettest::Process server({"gtlsserver", "-q", "-d", root.path().string(), "--max-data=16M",
                           "--max-stream-data-bidi-local=8M", "127.0.0.1", std::to_string(port), ca.key.string(),
                           ca.localhost.string()},
                          root / "server.log");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto conn = net::quic::handshake("localhost", port, nullptr);
  bench::check(conn.has_value(), "handshake with gtlsserver");
  auto& shared = **conn;
  auto control = shared.open_uni_stream();
  const std::vector<uint8_t> settings = {0x00, 0x04, 0x00};
  bench::check(control && shared.write_stream(*control, settings, false, 5), "control stream");
  std::vector<uint8_t> chunk(1 << 16);
  double cpu = 0;
  for (auto _ : state) {
    const auto cpu_start = testsupport::process_cpu_time();
    auto id = shared.open_bidi_stream();
    bench::check(id && shared.write_stream(*id, request_for("/body"), true, 30), "request");
    size_t total = 0;
    for (;;) {
      auto n = shared.read_stream(*id, chunk);
      bench::check(n.has_value(), "response bytes");
      if (*n == 0) break;
      total += *n;
    }
    shared.abandon_stream(*id, 0x100);
    // HEADERS and DATA frame headers come on top of the body.
    bench::check(total > body.size() && total < body.size() + 1024, "whole body received");
    cpu += (testsupport::process_cpu_time() - cpu_start).count();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
  state.counters["cpu_ms_per_MiB"] = cpu * 1000 / (16.0 * double(state.iterations()));
  shared.close(0x100, "");
}
BENCHMARK(BM_QuicDownload16MiB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
