/*
 * Checks name lookup, the cache of its answers and the racing of connection attempts, against
 * loopback addresses and literals. The lookup and connect counters belong to the whole process, so
 * tests compare them before and after a call instead of expecting fixed totals. Cache tests pass
 * their own time points and need no waiting, while the race tests measure real time. The trace
 * test starts this same program again as a child, because the setting must be in place before that
 * process makes its first network call.
 */
#include "net/dns.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "net/stats.h"
#include "support/servers.h"

namespace {

using net::SocketAddress;
using net::dns::AnswerCache;
using Clock = std::chrono::steady_clock;

// The parse result is dereferenced unchecked, so text must be a valid IP literal.
SocketAddress addr(const char* text, uint16_t port = 1) { return *net::parse_ip_literal(text, port); }

TEST(Resolve, LiteralAddressesAnswerAtOnceWithoutALookup) {
  const auto before = net::stats::dns_lookups.load();
  for (const char* host : {"127.0.0.1", "::1"}) {
    auto result = net::dns::resolve(host, 8080);
    ASSERT_TRUE(result) << host;
    ASSERT_EQ(result->size(), 1u);
    EXPECT_EQ((*result)[0].port(), 8080);
  }
  EXPECT_EQ((*net::dns::resolve("::1", 80))[0].to_string(), "[::1]:80");
  EXPECT_EQ(net::stats::dns_lookups.load(), before);
}

TEST(Resolve, CaseOfTheHostSharesAnEntryButPortsDoNot) {
  // Each test that looks up localhost uses port numbers of its own. An answer kept from another
  // test would otherwise spoil the counts.
  const auto before = net::stats::dns_lookups.load();
  ASSERT_TRUE(net::dns::resolve("localhost", 40001));
  ASSERT_TRUE(net::dns::resolve("LocalHost", 40001));
  EXPECT_EQ(net::stats::dns_lookups.load(), before + 1);
  auto other = net::dns::resolve("localhost", 40002);
  ASSERT_TRUE(other);
  EXPECT_EQ(net::stats::dns_lookups.load(), before + 2);
  for (const auto& a : *other) EXPECT_EQ(a.port(), 40002);
}

TEST(Resolve, ForgetMakesTheNextCallLookUpAgain) {
  ASSERT_TRUE(net::dns::resolve("localhost", 40003));
  const auto before = net::stats::dns_lookups.load();
  ASSERT_TRUE(net::dns::resolve("localhost", 40003));
  EXPECT_EQ(net::stats::dns_lookups.load(), before);
  // The entry was stored as "localhost" and is forgotten as "LOCALHOST", so forget has to ignore
  // case just as the lookup does.
  net::dns::forget("LOCALHOST", 40003);
  ASSERT_TRUE(net::dns::resolve("localhost", 40003));
  EXPECT_EQ(net::stats::dns_lookups.load(), before + 1);
}

TEST(Resolve, ConcurrentCallersShareOneLookupAndOneOrder) {
  const auto before = net::stats::dns_lookups.load();
  std::vector<SocketAddress> a, b;
  std::thread t1([&] { a = *net::dns::resolve("localhost", 40004); });
  std::thread t2([&] { b = *net::dns::resolve("localhost", 40004); });
  t1.join();
  t2.join();
  // Whether the second caller arrives during the lookup or after it, only one lookup may be
  // counted. Equal vectors show that both callers got the addresses in the same order.
  EXPECT_EQ(net::stats::dns_lookups.load(), before + 1);
  EXPECT_EQ(a, b);
}

TEST(Resolve, HostWithNulFails) {
  // The length of 10 is given explicitly because a view built from the literal alone would stop at
  // the zero byte and name the host "local".
  EXPECT_FALSE(net::dns::resolve(std::string_view("local\0host", 10), 80));
}

TEST(Resolve, FamiliesInterleaveStartingWithIpv4) {
  std::vector<SocketAddress> in = {addr("::2"), addr("10.0.0.1"), addr("::3"), addr("10.0.0.2"), addr("::4")};
  auto out = net::dns::interleave_families(in);
  std::vector<std::string> texts;
  for (const auto& a : out) texts.push_back(a.to_string());
  EXPECT_EQ(texts, (std::vector<std::string>{"10.0.0.1:1", "[::2]:1", "10.0.0.2:1", "[::3]:1", "[::4]:1"}));
}

TEST(AnswerCacheTest, FreshForFiftyNineSecondsStaleAtSixty) {
  AnswerCache cache;
  const auto t0 = Clock::now();
  cache.insert("a.test", 80, {addr("10.0.0.1")}, t0);
  EXPECT_TRUE(cache.lookup("a.test", 80, t0 + std::chrono::milliseconds(59'999)));
  EXPECT_FALSE(cache.lookup("a.test", 80, t0 + std::chrono::seconds(60)));
  EXPECT_TRUE(cache.lookup("a.test", 80, t0 - std::chrono::seconds(5)));  // clock went back
}

TEST(AnswerCacheTest, FullCacheIsSweptOrEmptied) {
  const auto t0 = Clock::now();
  AnswerCache fresh;
  for (int i = 0; i < 512; ++i) fresh.insert("h" + std::to_string(i), 80, {addr("10.0.0.1")}, t0);
  // All 512 entries are still fresh, so there is nothing stale to sweep. The cache is emptied and
  // holds just the new entry.
  fresh.insert("new", 80, {addr("10.0.0.1")}, t0);
  EXPECT_EQ(fresh.size(), 1u);

  AnswerCache mixed;
  for (int i = 0; i < 300; ++i) mixed.insert("old" + std::to_string(i), 80, {addr("10.0.0.1")}, t0);
  // At 61 seconds the first 300 entries are stale. With 212 fresh ones the cache is at 512, so the
  // next insert sweeps the 300 and leaves 212 + 1 = 213.
  const auto later = t0 + std::chrono::seconds(61);
  for (int i = 0; i < 212; ++i) mixed.insert("new" + std::to_string(i), 80, {addr("10.0.0.1")}, later);
  mixed.insert("one-more", 80, {addr("10.0.0.1")}, later);
  EXPECT_EQ(mixed.size(), 213u);
}

using nettest::Blackhole;

TEST(ConnectTcp, RefusedSingleAddressReportsTheSystemMessage) {
  const uint16_t port = nettest::free_port();
  auto result = net::dns::connect_tcp("127.0.0.1", port);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "127.0.0.1: connect failed: Connection refused");
  // Only the start of the IPv6 message is compared, which leaves the system's reason open. The
  // brackets are accepted in the host and repeated in the message.
  auto v6 = net::dns::connect_tcp("[::1]", port);
  ASSERT_FALSE(v6);
  EXPECT_TRUE(v6.error().starts_with("[::1]: connect failed: ")) << v6.error();
}

TEST(ConnectTcp, ConnectsAndCounts) {
  nettest::ScriptServer server([](int, int) {});
  const auto before = net::stats::tcp_connects.load();
  auto socket = net::dns::connect_tcp("127.0.0.1", server.port());
  ASSERT_TRUE(socket) << socket.error();
  EXPECT_EQ(net::stats::tcp_connects.load(), before + 1);
}

TEST(RaceConnect, AllRefusingFailFastWithTheLastRefusal) {
  std::vector<SocketAddress> refusing;
  for (int i = 0; i < 3; ++i) refusing.push_back(addr("127.0.0.1", nettest::free_port()));
  const auto start = Clock::now();
  auto result = net::dns::race_connect(refusing);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Connection refused");
  // Three refusals fit in less time than one stagger, which the next test puts at 240 ms or more.
  // A refusal therefore starts the next attempt without the wait.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(200));
}

TEST(RaceConnect, SilentFirstAddressLosesToTheSecondAfterTheStagger) {
  Blackhole silent;
  nettest::ScriptServer server([](int, int) {});
  const auto start = Clock::now();
  auto result = net::dns::race_connect({addr("127.0.0.1", silent.port), addr("127.0.0.1", server.port())});
  const auto elapsed = Clock::now() - start;
  ASSERT_TRUE(result) << result.error();
  EXPECT_GE(elapsed, std::chrono::milliseconds(240));
  EXPECT_LT(elapsed, std::chrono::milliseconds(2000));
  // The socket itself is asked for its peer, since success alone would not show which of the two
  // addresses won.
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  getpeername(result->fd(), reinterpret_cast<sockaddr*>(&peer), &len);
  EXPECT_EQ(ntohs(peer.sin_port), server.port());
}

// Raising the cancel ends a race whose addresses all stay silent, attempts
// in flight and attempts not started yet, as soon as it is raised.
TEST(RaceConnect, ACancelEndsEveryAttemptAtOnce) {
  Blackhole silent;
  // The stagger leaves some of these four attempts unstarted after 300 ms, so the cancel meets
  // both kinds.
  std::vector<SocketAddress> addresses(4, addr("127.0.0.1", silent.port));
  auto cancel = std::make_shared<net::dns::ConnectCancel>();
  Clock::time_point raised;
  std::thread raiser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel->raise();
    raised = Clock::now();
  });
  auto result = net::dns::race_connect(addresses, cancel);
  // The end is taken before the join, so waiting for the thread is not counted. raised is read
  // only after the join, when the other thread has finished writing it.
  const auto ended = Clock::now();
  raiser.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "connection cancelled");
  EXPECT_LT(ended - raised, std::chrono::milliseconds(100));
  // Once raised it refuses a connect at once, to a live server too.
  nettest::ScriptServer server([](int, int) {});
  auto late = net::dns::connect_tcp("127.0.0.1", server.port(), cancel);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "127.0.0.1: connect failed: connection cancelled");
}

}  // namespace

namespace {

// Run only inside the child started below, whose environment switches tracing on
// before the first network call of its process.
TEST(TraceChild, ConnectsOnce) {
  // In an ordinary run the variable is not set and this test skips itself.
  if (!std::getenv("LARKSPAN_NET_TRACE")) GTEST_SKIP() << "runs as a child of TraceLines";
  nettest::ScriptServer server([](int, int) {});
  ASSERT_TRUE(net::dns::connect_tcp("127.0.0.1", server.port()));
}

TEST(TraceLines, ConnectWritesOneLineWithHostPortTimesAndPeer) {
  nettest::TempDir dir;
  std::string self(4096, '\0');
  // readlink returns the length and adds no terminating zero, so the string is cut to that length.
  self.resize(static_cast<size_t>(readlink("/proc/self/exe", self.data(), self.size())));
  setenv("LARKSPAN_NET_TRACE", "", 1);
  const bool ran = nettest::run({self, "--gtest_filter=TraceChild.ConnectsOnce"}, dir / "out.txt");
  // The variable is removed before the first assertion, because a failing one returns and would
  // leave it set for later tests.
  unsetenv("LARKSPAN_NET_TRACE");
  ASSERT_TRUE(ran) << nettest::read_text(dir / "out.txt");
  const std::string out = nettest::read_text(dir / "out.txt");
  const size_t at = out.find("net: 127.0.0.1:");
  ASSERT_NE(at, std::string::npos) << out;
  // The line is cut out of the child's whole output, so the checks below cannot match text that
  // the test runner printed.
  const std::string line = out.substr(at, out.find('\n', at) - at);
  EXPECT_NE(line.find(" dns "), std::string::npos) << line;
  EXPECT_NE(line.find(" connect "), std::string::npos) << line;
  EXPECT_NE(line.find(" -> Some(127.0.0.1:"), std::string::npos) << line;
}

}  // namespace
