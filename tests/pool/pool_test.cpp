#include "pool/pool.h"

#include "base/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Holds workers busy until released.
struct Gate {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
};

// One busy worker: when it frees up, the urgent job queued last runs first.
// (With more workers the jobs taken together would race to report.)
TEST(WorkerPool, UrgentJobsOvertakeQueuedBackgroundJobs) {
  auto workers = pool::WorkerPool::start(1);
  Gate gate;
  std::atomic<int> busy{0};
  workers->submit([&, f = gate.opened] {
    ++busy;
    f.wait();
  });
  while (busy < 1) std::this_thread::sleep_for(1ms);
  base::Channel<std::string> order;
  for (int i = 0; i < 3; ++i) workers->submit([&order, i] { order.send("background " + std::to_string(i)); });
  workers->submit_urgent([&order] { order.send("urgent"); });
  gate.open.set_value();
  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) seen.push_back(*order.recv_timeout(10s));
  EXPECT_EQ(seen, (std::vector<std::string>{"urgent", "background 0", "background 1", "background 2"}));
}

TEST(WorkerPool, OneQueueStartsJobsInSubmissionOrder) {
  auto workers = pool::WorkerPool::start(1);
  base::Channel<int> order;
  for (int i = 0; i < 20; ++i) workers->submit([&order, i] { order.send(i); });
  for (int i = 0; i < 20; ++i) EXPECT_EQ(*order.recv_timeout(10s), i);
}

TEST(WorkerPool, AFailingJobLeavesItsWorkerRunning) {
  auto workers = pool::WorkerPool::start(1);
  base::Channel<int> done;
  workers->submit([] { throw std::runtime_error("broken job"); });
  workers->submit([&done] { done.send(1); });
  EXPECT_EQ(done.recv_timeout(10s), 1);
}

// Stopping lets the running job finish, drops the queued ones and returns
// only when no worker runs any more.
TEST(WorkerPool, StopFinishesRunningJobsAndDropsQueuedOnes) {
  auto workers = pool::WorkerPool::start(1);
  Gate gate;
  std::atomic<bool> started{false}, finished{false}, queued_ran{false};
  workers->submit([&, f = gate.opened] {
    started = true;
    f.wait();
    finished = true;
  });
  auto dropped = std::make_shared<int>(0);
  std::weak_ptr<int> watch = dropped;
  workers->submit([&, dropped] { queued_ran = true; });
  dropped.reset();
  while (!started) std::this_thread::sleep_for(1ms);
  std::thread stopper([&] { workers->stop(); });
  std::this_thread::sleep_for(100ms);  // the stop is under way, waiting for the running job
  gate.open.set_value();
  stopper.join();
  EXPECT_TRUE(finished);
  EXPECT_FALSE(queued_ran);
  EXPECT_TRUE(watch.expired()) << "the queued job was released";
  workers->stop();  // a second stop does nothing
}

// A job that does not end (a name look-up whose server never answers) holds
// the stop no longer than its bound: the worker is left running, and the
// job still finishes on it later.
TEST(WorkerPool, StopWaitsForAStuckJobOnlyUpToItsBound) {
  auto workers = pool::WorkerPool::start(2);
  Gate gate;
  auto started = std::make_shared<std::atomic<int>>(0);
  auto finished = std::make_shared<base::Channel<int>>();
  for (int i = 0; i < 2; ++i) {
    workers->submit([started, finished, f = gate.opened, i] {
      ++*started;
      f.wait_for(30s);
      finished->send(i);
    });
  }
  while (*started < 2) std::this_thread::sleep_for(1ms);
  const auto start = std::chrono::steady_clock::now();
  workers->stop();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, pool::WorkerPool::kStopWait - 50ms);
  EXPECT_LT(took, 10s) << "the stop waited for the stuck jobs";
  EXPECT_EQ(workers->workers().started, 0u);
  gate.open.set_value();
  EXPECT_TRUE(finished->recv_timeout(10s));
  EXPECT_TRUE(finished->recv_timeout(10s));
}

TEST(WorkerPool, WorkersCarryTheirNames) {
  auto workers = pool::WorkerPool::start();
  base::Channel<std::string> names;
  workers->submit([&names] {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    names.send(name);
  });
  auto name = names.recv_timeout(10s);
  ASSERT_TRUE(name);
  EXPECT_TRUE(name->starts_with("larkspan-net-")) << *name;
}

// Waits until `ready` holds, for at most ten seconds.
template <class F>
bool eventually(F ready) {
  for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
    if (ready()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return ready();
}

// Jobs one after another are all run by the first worker, started by the
// first job: a pool with nothing to do runs no thread.
TEST(WorkerPool, AnIdleWorkerTakesTheNextJobInsteadOfANewWorker) {
  auto workers = pool::WorkerPool::start(4);
  EXPECT_EQ(workers->workers().started, 0u);
  base::Channel<std::string> names;
  for (int i = 0; i < 5; ++i) {
    workers->submit([&names] {
      char name[16] = {};
      pthread_getname_np(pthread_self(), name, sizeof name);
      names.send(name);
    });
    EXPECT_EQ(names.recv_timeout(10s), "larkspan-net-0");
    ASSERT_TRUE(eventually([&] { return workers->workers().idle == 1; }));
    EXPECT_EQ(workers->workers().started, 1u);
  }
}

// A job queued while every worker is busy starts one more, until the pool's
// size; past it jobs wait for a worker to free up.
TEST(WorkerPool, BusyWorkersStartMoreUpToThePoolSize) {
  auto workers = pool::WorkerPool::start(3);
  Gate gate;
  std::atomic<int> busy{0}, done{0};
  for (int i = 0; i < 5; ++i) {
    workers->submit([&, f = gate.opened] {
      ++busy;
      f.wait();
      ++done;
    });
  }
  ASSERT_TRUE(eventually([&] { return busy == 3; })) << "three jobs run side by side";
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(busy, 3) << "no fourth worker";
  EXPECT_EQ(workers->workers().started, 3u);
  gate.open.set_value();
  EXPECT_TRUE(eventually([&] { return done == 5; }));
  EXPECT_EQ(workers->workers().started, 3u);
  workers->stop();
  EXPECT_EQ(workers->workers().started, 0u) << "stopped workers are joined";
}

TEST(UiWaker, ManyResultsPostOneWakeUpUntilHandled) {
  std::atomic<int> posts{0};
  auto waker = std::make_shared<pool::UiWaker>([&] { ++posts; });
  auto workers = pool::WorkerPool::start();
  base::Channel<int> results;
  std::atomic<int> sent{0};
  for (int i = 0; i < 50; ++i) {
    workers->submit([&, i] {
      results.send(i);
      ++sent;
      pool::wake(waker);
    });
  }
  while (sent < 50) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(posts, 1);
  waker->handled();
  int drained = 0;
  while (results.try_recv()) ++drained;
  EXPECT_EQ(drained, 50);
  pool::wake(waker);
  EXPECT_EQ(posts, 2);
}

TEST(ResultChannel, SendingAfterTheReceiverClosedIsDropped) {
  base::Channel<int> channel;
  channel.close();
  EXPECT_FALSE(channel.send(1));
}

net::Response response(uint16_t status, const char* url) {
  net::Response r;
  r.url = *net::Url::parse(url);
  r.status = status;
  r.body = std::make_shared<const net::Bytes>(net::Bytes{'a', 'b', 'c'});
  return r;
}

TEST(NetLogEntry, FromFetchClassifiesStatuses) {
  struct Case {
    uint16_t status;
    std::string text;
  } cases[] = {{200, "Ok(200)"}, {299, "Ok(299)"}, {304, "Ok(304)"},
               {199, "Http(199)"}, {300, "Http(300)"}, {404, "Http(404)"}};
  for (const Case& c : cases) {
    auto entry = pool::NetLogEntry::from_fetch("u", "image", std::chrono::steady_clock::now(),
                                               response(c.status, "http://a.test/"));
    EXPECT_EQ(pool::outcome_text(entry.outcome), c.text);
    EXPECT_EQ(entry.bytes, 3u);
    EXPECT_STREQ(entry.kind, "image");
  }
}

TEST(NetLogEntry, FromFetchOfAFailureHasNoBytesNorProtocol) {
  base::Result<net::Response> failed = base::fail("connection refused");
  auto entry = pool::NetLogEntry::from_fetch("http://a.test/", "document", std::chrono::steady_clock::now(), failed);
  EXPECT_EQ(pool::outcome_text(entry.outcome), "Failed(\"connection refused\")");
  EXPECT_EQ(entry.bytes, 0u);
  EXPECT_FALSE(entry.protocol);
  auto local = pool::NetLogEntry::from_fetch("data:,x", "image", std::chrono::steady_clock::now(),
                                             response(200, "data:,abc"));
  EXPECT_FALSE(local.protocol);
}

TEST(NetLogEntry, ElapsedTimeSaturatesAndNeverGoesNegative) {
  auto now = std::chrono::steady_clock::now();
  EXPECT_EQ(pool::elapsed_ms(now, now - 5s), 0u);
  EXPECT_EQ(pool::elapsed_ms(now, now + 1500ms), 1500u);
  EXPECT_EQ(pool::elapsed_ms(now, now + std::chrono::hours(24 * 50)), 4294967295u);
}

TEST(NetLogEntry, BlockedEntryIsEmpty) {
  auto entry = pool::NetLogEntry::blocked("https://ads.test/x.js", "fetch");
  EXPECT_EQ(pool::outcome_text(entry.outcome), "Blocked");
  EXPECT_EQ(entry.elapsed_ms, 0u);
  EXPECT_EQ(entry.bytes, 0u);
  EXPECT_FALSE(entry.from_cache);
}

}  // namespace

namespace {

// Jobs that stepped out of the count hold no queued job back: another
// worker starts in their place, up to the bound of jobs out at once.
TEST(WorkerPool, JobsThatStepOutLetQueuedJobsRun) {
  auto workers = pool::WorkerPool::start(2);
  Gate gate;
  std::atomic<int> long_jobs{0}, later{0};
  for (int i = 0; i < 2; ++i) {
    workers->submit([&, f = gate.opened] {
      const bool out = workers->step_out();
      ++long_jobs;
      f.wait();
      if (out) workers->step_in();
    });
  }
  ASSERT_TRUE(eventually([&] { return long_jobs == 2; }));
  workers->submit([&] { ++later; });
  EXPECT_TRUE(eventually([&] { return later == 1; })) << "a third worker took the queued job";
  EXPECT_EQ(workers->workers().started, 3u);
  gate.open.set_value();
  workers->stop();

  auto bounded = pool::WorkerPool::start(1);
  size_t out = 0;
  while (out < 1000 && bounded->step_out()) ++out;
  EXPECT_EQ(out, pool::WorkerPool::kMaxSteppedOut);
  bounded->step_in();
  EXPECT_TRUE(bounded->step_out());
}

}  // namespace
