// Script fetches on the browser's worker pool: bodies that stream for as long
// as their server sends hold no other request back.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "base/channel.h"
#include "page/jobs.h"
#include "support/servers.h"

namespace {

using namespace std::chrono_literals;

// More endless streams than the pool has workers, then one ordinary fetch:
// it is answered while the streams still flow.
TEST(ScriptFetchPool, EndlessStreamsLeaveRoomForOtherRequests) {
  // Declared before the server whose handler holds a reference to it, so it is destroyed after the
  // server.
  std::atomic<bool> stop{false};
  nettest::ScriptServer server([&](int fd, int) {
    std::string head = nettest::ScriptServer::read_request(fd);
    if (head.find("GET /plain ") == 0) {
      nettest::ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
      return;
    }
    nettest::ScriptServer::send_all(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
    // 1500 chunks at 20 ms apart last at least 30 s, well past the 5 s the plain fetch is given,
    // yet the handler still ends if stop is never set.
    for (int i = 0; i < 1500 && !stop; ++i) {
      // One chunk is 10 bytes: "5\r\n", the five of "tick;" and "\r\n". With MSG_NOSIGNAL a closed
      // peer makes send fail, which ends the handler, instead of raising SIGPIPE.
      if (::send(fd, "5\r\ntick;\r\n", 10, MSG_NOSIGNAL) != 10) return;
      std::this_thread::sleep_for(20ms);
    }
  });
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
  auto workers = pool::WorkerPool::start();
  auto sink = std::make_shared<page::NetLogSink>(std::make_shared<page::ResultChannel>(), 1, 1);
  auto shields = shields::load(std::nullopt);
  auto client = std::make_shared<net::NetClient>();
  base::Channel<std::string> heads, answers;
  auto fetch = [&](const std::string& path, base::Channel<std::string>& results) {
    net::Request request;
    request.url = *net::Url::parse(origin + path);
    return page::ScriptFetch{std::move(request), *net::Url::parse(origin + "/"), "127.0.0.1", shields, sink,
                             [&results](base::Result<net::Response> r) {
                               results.send(r ? std::to_string(r->status) : r.error());
                             },
                             client, nullptr};
  };
  // One more than the workers: if a stream kept its worker until its body ended, the last stream
  // would never get one.
  const int kStreams = pool::WorkerPool::kWorkers + 1;
  std::vector<std::shared_ptr<js::BodyStream>> streams;
  for (int i = 0; i < kStreams; ++i) {
    page::ScriptFetch f = fetch("/endless", heads);
    f.stream = streams.emplace_back(std::make_shared<js::BodyStream>());
    f.pool = workers;
    workers->submit(page::js_fetch_job(std::move(f)));
  }
  // Waiting for every head first makes sure all streams are open before the plain fetch is
  // submitted.
  for (int i = 0; i < kStreams; ++i) EXPECT_EQ(heads.recv_timeout(10s), "200") << i;
  workers->submit(page::js_fetch_job(fetch("/plain", answers)));
  EXPECT_EQ(answers.recv_timeout(5s), "200");
  // The bodies would not end soon by themselves, so both ends are told to quit before the pool is
  // stopped.
  for (auto& s : streams) s->cancel();
  stop = true;
  workers->stop();
}

}  // namespace
