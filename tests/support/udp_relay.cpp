/*
 * Forwards UDP datagrams between a client and a server port on one background thread, injecting
 * faults on the way. Each datagram passes a fixed series of stages in run: reset mode, the size
 * filter, hold, random drop, mangling, then reordering. The test steers the thread through
 * atomics, while the reset token and size change together under a mutex. The fault decisions come
 * from one generator seeded by the caller, so they also depend on the order in which datagrams
 * arrive.
 */
#include "support/udp_relay.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <vector>

namespace nettest {
namespace {

// Needs a non-empty datagram, since two cases take a remainder by its size; run skips empty ones.
// A cut keeps 1 to size bytes, so it may keep them all, while the XOR value of 1 to 255 is never
// zero and so really changes its byte.
std::vector<uint8_t> damaged(std::vector<uint8_t> d, std::mt19937& rng) {
  switch (rng() % 4) {
    case 0: break;
    case 1: d.resize(1 + rng() % d.size()); break;
    case 2:
      for (uint32_t extra = 1 + rng() % 40; extra > 0; --extra) d.push_back(static_cast<uint8_t>(rng()));
      break;
    default: d[rng() % d.size()] ^= static_cast<uint8_t>(1 + rng() % 255); break;
  }
  return d;
}

}  // namespace

int bind_loopback_udp(uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The port stays 0 for bind, so the kernel picks a free one and getsockname reads it back.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

UdpRelay::UdpRelay(uint16_t server_port, Faults faults) : faults_(faults), server_port_(server_port) {
  fd_ = bind_loopback_udp(port);
  // Room for a full flight in both directions, so the relay itself drops
  // nothing but what it is told to.
  const int buffer = 4 << 20;
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  // Started last, once the socket and port are set, because run uses them at once.
  thread_ = std::thread([this] { run(); });
}

UdpRelay::~UdpRelay() { go_away(); }

void UdpRelay::go_away() {
  if (gone_) return;
  gone_ = true;
  // The loop sees this within one 10 ms poll timeout. The join comes before the close so that run
  // never polls a closed descriptor.
  stop_ = true;
  thread_.join();
  ::close(fd_);
}

void UdpRelay::answer_with_reset(const std::array<uint8_t, 16>& token, size_t size) {
  std::lock_guard lock(mutex_);
  token_ = token;
  // At least 21 bytes leaves room for the first byte and the 16 token bytes that run writes, so
  // they cannot overlap.
  reset_size_ = std::max<size_t>(size, 21);
}

void UdpRelay::run() {
  std::mt19937 rng(faults_.seed);
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  sockaddr_in server{}, client{};
  server.sin_family = AF_INET;
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  server.sin_port = htons(server_port_);
  std::vector<uint8_t> buf(65536);
  // Datagrams held back per direction, each with the count of later ones it
  // still waits behind.
  std::vector<std::pair<std::vector<uint8_t>, int>> held[2];
  auto send_to = [&](const std::vector<uint8_t>& d, const sockaddr_in& to) {
    ::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  };
  // The lower bound of 1 keeps the range valid when depth is 0 or negative.
  std::uniform_int_distribution<int> behind(1, std::max(faults_.depth, 1));
  // Datagrams held by `hold`, with their direction.
  std::vector<std::pair<std::vector<uint8_t>, int>> paused;
  while (!stop_) {
    if (!hold && !paused.empty()) {
      for (auto& [d, dir] : paused) send_to(d, dir == 0 ? server : client);
      paused.clear();
    }
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) {
      // Held datagrams are let go once the flow pauses.
      for (auto& [d, n] : held[0]) send_to(d, server);
      for (auto& [d, n] : held[1]) send_to(d, client);
      held[0].clear();
      held[1].clear();
      continue;
    }
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = ::recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n <= 0) continue;
    // Only the port tells the sides apart. The latest other sender becomes the client, and server
    // datagrams go to it.
    const bool from_server = from.sin_port == server.sin_port;
    if (!from_server) {
      client = from;
      ++from_client;
    }
    std::optional<std::array<uint8_t, 16>> token;
    size_t reset_size = 0;
    {
      // Copied out so that the lock is not held while sending.
      std::lock_guard lock(mutex_);
      token = token_;
      reset_size = reset_size_;
    }
    if (token) {
      if (from_server) continue;
      std::vector<uint8_t> reset(reset_size);
      for (auto& b : reset) b = static_cast<uint8_t>(rng());
      // Sets the top two bits to 01 and keeps the six random ones: 0xC3 becomes 0x43.
      reset[0] = static_cast<uint8_t>(0x40 | (reset[0] & 0x3f));
      std::copy(token->begin(), token->end(), reset.end() - 16);
      // Counted before it leaves: the client may end its connection, and the
      // test read the count, before this thread runs again.
      ++resets_sent;
      send_to(reset, client);
      continue;
    }
    const int dir = from_server ? 1 : 0;
    const sockaddr_in& to = from_server ? client : server;
    if (static_cast<size_t>(n) < drop_below[dir]) {
      ++dropped;
      continue;
    }
    // Comes before the random faults, so datagrams held here are later sent whole and in arrival
    // order.
    if (hold) {
      paused.emplace_back(std::vector<uint8_t>(buf.begin(), buf.begin() + n), dir);
      continue;
    }
    if (chance(rng) < faults_.drop) {
      ++dropped;
      continue;
    }
    std::vector<uint8_t> datagram(buf.begin(), buf.begin() + n);
    if (from_server && chance(rng) < faults_.mangle) {
      std::vector<uint8_t> copy = damaged(datagram, rng);
      ++mangled;
      if (rng() % 2) {
        send_to(copy, to);
      } else {
        send_to(datagram, to);
        // The original has gone out, so the damaged copy carries on and may still be held back
        // below.
        datagram = std::move(copy);
      }
    }
    if (chance(rng) < faults_.reorder) {
      held[dir].emplace_back(std::move(datagram), behind(rng));
      continue;
    }
    send_to(datagram, to);
    // Only a datagram sent straight through counts down those held in its direction; a newly held
    // one does not. With a count of 2, a held datagram leaves right after the second such
    // datagram.
    std::erase_if(held[dir], [&](auto& h) {
      if (--h.second > 0) return false;
      send_to(h.first, to);
      return true;
    });
  }
}

}  // namespace nettest
