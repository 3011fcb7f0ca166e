// QUIC packet protection throughput: sealing and opening 1200-byte 1-RTT
// packets with our packet key (AES-128-GCM through nettle, header protection
// included) against nettle's AES-128-GCM called directly on the same bytes,
// and the ChaCha20-Poly1305 suite for comparison. Outputs are checked before
// any time is taken: our sealed packet must open, and its body must equal
// nettle's ciphertext for the same key and nonce.
#include <benchmark/benchmark.h>
#include <nettle/gcm.h>

#include <array>
#include <cstring>
#include <vector>

#include "net/quic_crypto.h"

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

