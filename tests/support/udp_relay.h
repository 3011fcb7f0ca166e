// A UDP relay on 127.0.0.1 between one client and a server port: it drops,
// reorders and damages datagrams at random from a seed, or stands in for a
// server that restarted and answers every client datagram with a stateless
// reset.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace nettest {

// A UDP socket bound to a free port of 127.0.0.1; `port` gets the port.
int bind_loopback_udp(uint16_t& port);

class UdpRelay {
 public:
  struct Faults {
    double drop = 0;     // chance that a datagram is dropped, each direction
    double reorder = 0;  // chance that one is held back behind later ones
    uint32_t seed = 1;
    int depth = 1;  // a held datagram goes out after 1 to `depth` later ones
    // Chance that a server datagram comes with a damaged copy just before or
    // after it: repeated whole, cut short, with junk bytes after its last
    // packet, or with one byte changed.
    double mangle = 0;
  };
  UdpRelay(uint16_t server_port, Faults faults);
  ~UdpRelay();
  UdpRelay(const UdpRelay&) = delete;
  UdpRelay& operator=(const UdpRelay&) = delete;

  // From now on client datagrams no longer reach the server: each is answered
  // with a `size`-byte short-header datagram of unpredictable bytes ending in
  // `token`, as a server that lost the connection sends.
  void answer_with_reset(const std::array<uint8_t, 16>& token, size_t size);

  // Closes the relay's port: from then on the kernel answers each client
  // datagram with ICMP port unreachable, as for a server that went away.
  void go_away();

  uint16_t port = 0;
  // Datagrams shorter than this from the client ([0]) or the server ([1])
  // are dropped: 100 takes those with only acknowledgements, SIZE_MAX all.
  std::atomic<size_t> drop_below[2] = {0, 0};
  // While set, every datagram is held; all go out together once it clears.
  std::atomic<bool> hold{false};
  std::atomic<uint64_t> dropped{0};
  std::atomic<uint64_t> from_client{0};
  std::atomic<uint64_t> resets_sent{0};
  std::atomic<uint64_t> mangled{0};

 private:
  void run();
  int fd_ = -1;
  Faults faults_;
  uint16_t server_port_;
  std::mutex mutex_;
  std::optional<std::array<uint8_t, 16>> token_;
  size_t reset_size_ = 0;
  std::atomic<bool> stop_{false};
  bool gone_ = false;
  std::thread thread_;
};

}  // namespace nettest
