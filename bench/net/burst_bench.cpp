// Ten requests at once to a loopback server that answers one connection at a
// time, closes each, and keeps a short accept queue (as small servers do):
// the time until the last answer, the slowest of the runs as a counter. A client that opens all ten connections at
// once overflows the queue, and the dropped connection attempts are retried
// only after the kernel's one-second SYN timeout.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "check.h"
#include "net/client.h"

namespace {

constexpr int kRequests = 10;

class SerialServer {
 public:
  explicit SerialServer(int backlog) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bench::check(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "the server binds");
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    bench::check(listen(fd_, backlog) == 0, "the server listens");
    thread_ = std::thread([this] { serve(); });
  }
  ~SerialServer() {
    stopping_ = true;
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  std::string url(int i) const { return "http://127.0.0.1:" + std::to_string(port_) + "/r" + std::to_string(i); }

 private:
  void serve() {
    while (!stopping_) {
      int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::string head;
      char buffer[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<size_t>(n));
      }
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
      send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
      close(client);
    }
  }
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

void BM_TenAtOnceToASerialServer(benchmark::State& state) {
  SerialServer server(static_cast<int>(state.range(0)));
  double slowest_ms = 0;
  for (auto _ : state) {
    net::NetClient client;
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRequests; ++i) {
      threads.emplace_back([&, i] {
        auto r = net::fetch(client, net::Request{*net::Url::parse(server.url(i))});
        if (r && r->status == 200) ++answered;
      });
    }
    for (auto& t : threads) t.join();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    slowest_ms = std::max(slowest_ms, took.count());
    bench::check(answered.load() == kRequests, "every request is answered");
  }
  state.counters["slowest_burst_ms"] = slowest_ms;
}
// The accept queue's length: 5 is, for one, the default of Python's http.server.
BENCHMARK(BM_TenAtOnceToASerialServer)->Unit(benchmark::kMillisecond)->Iterations(20)->Arg(5)->Arg(4)->Arg(16);

}  // namespace
