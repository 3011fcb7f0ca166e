/*
 * Checks how Alt-Svc values become HTTP/3 port records per origin, and when those records are
 * used. store() parses a value into state.records, lookup() gives the port unless the record has
 * expired or the origin is marked broken, and mark_broken() lengthens the pause with each failure.
 * The fixture's tests pass times derived from one fixed instant, so none of them sleeps; the last
 * test waits for a real connection attempt under the state's mutex.
 */
#include "net/altsvc.h"

#include <gtest/gtest.h>

namespace {

using net::altsvc::Clock;
using std::chrono::seconds;

const net::PoolKey kOrigin{"https", "www.example.test", 443};

struct AltSvc : ::testing::Test {
  net::AltSvcState state;
  Clock::time_point now = Clock::now();
  void store(std::string_view value) { net::altsvc::store(state, kOrigin, value, now); }
  std::optional<uint16_t> lookup(seconds later = seconds(0)) {
    return net::altsvc::lookup(state, kOrigin, now + later);
  }
  // Reads the record directly, so nothing expires on the way; at() throws if the last store() left
  // no record.
  seconds lifetime() { return std::chrono::duration_cast<seconds>(state.records.at(kOrigin).expiry - now); }
};

TEST(SplitQuoted, SeparatorsInsideQuotesDoNotCount) {
  // The escaped quote in x does not close its string, so the comma after it splits nothing. Pieces
  // keep their quotes and leading spaces.
  EXPECT_EQ(net::altsvc::split_quoted(R"(h3=":443"; ma=1, h3="a,b:1", x="\",":2)", ','),
            (std::vector<std::string>{R"(h3=":443"; ma=1)", R"( h3="a,b:1")", R"( x="\",":2)"}));
  EXPECT_EQ(net::altsvc::split_quoted("", ','), std::vector<std::string>{""});
}

TEST_F(AltSvc, StoredForItsLifetimeAndClearedByClear) {
  store(R"(h3=":443"; ma=3600)");
  EXPECT_EQ(lookup(), 443);
  EXPECT_EQ(lookup(seconds(3599)), 443);
  // The expiry instant itself already counts as expired.
  EXPECT_EQ(lookup(seconds(3600)), std::nullopt);
  EXPECT_FALSE(state.records.contains(kOrigin));  // an expired record is removed
  store(R"(h3=":8443")");
  EXPECT_EQ(lifetime(), seconds(86'400));
  store(" CLEAR ");
  EXPECT_EQ(lookup(), std::nullopt);
}

TEST_F(AltSvc, LifetimesAreCappedAndZeroRemoves) {
  store(R"(h3=":443"; ma=99999999)");
  EXPECT_EQ(lifetime(), seconds(2'592'000));
  store(R"(h3=":443"; MA="+60")");
  EXPECT_EQ(lifetime(), seconds(60));
  // A lifetime that does not parse gets the same one-day default as a missing ma.
  store(R"(h3=":443"; ma=soon)");
  EXPECT_EQ(lifetime(), seconds(86'400));
  store(R"(h3=":443"; ma=0)");
  EXPECT_FALSE(state.records.contains(kOrigin));
}

TEST_F(AltSvc, OnlyUsableH3AlternativesForThisHostCount) {
  store(R"(h2=":443", h3=":0", h3=443, h3="other.test:443", h3="WWW.Example.Test:8443")");
  EXPECT_EQ(lookup(), 8443);
  store(R"(h3="other.test:443")");  // no usable alternative removes the record
  EXPECT_FALSE(state.records.contains(kOrigin));
}

TEST_F(AltSvc, FullMapDropsExpiredThenTheEarliest) {
  for (int i = 0; i < 512; ++i) {
    // Expiries run from 100 to 611 seconds ahead, so none has passed and h0 is the one to go.
    state.records[{"https", "h" + std::to_string(i), 443}] = {443, now + seconds(100 + i)};
  }
  store(R"(h3=":443")");
  EXPECT_EQ(state.records.size(), 512u);
  EXPECT_FALSE(state.records.contains({"https", "h0", 443}));
  EXPECT_TRUE(state.records.contains(kOrigin));
}

TEST_F(AltSvc, FailuresBackOffExponentially) {
  store(R"(h3=":443"; ma=2592000)");
  net::altsvc::mark_broken(state, kOrigin, now);
  EXPECT_EQ(lookup(), std::nullopt);
  EXPECT_EQ(lookup(seconds(300)), 443);
  net::altsvc::mark_broken(state, kOrigin, now);
  EXPECT_EQ(lookup(seconds(599)), std::nullopt);
  EXPECT_EQ(lookup(seconds(600)), 443);
  // The pause doubles from 300 seconds (300, 600, 1200...) but stops at two days, while the
  // failure count goes on to 1 + 1 + 20 = 22.
  for (int i = 0; i < 20; ++i) net::altsvc::mark_broken(state, kOrigin, now);
  EXPECT_EQ(state.broken.at(kOrigin).until - now, seconds(172'800));
  EXPECT_EQ(state.connections.at(kOrigin).failed_attempts, 22u);
}

TEST(SpawnH3Connect, OneAttemptPerOriginAndNoneWithoutAnAlternative) {
  auto state = std::make_shared<net::AltSvcState>();
  net::spawn_h3_connect(state, kOrigin, kOrigin.host);
  {
    std::lock_guard lock(state->mutex);
    EXPECT_FALSE(state->connections.contains(kOrigin));
    net::altsvc::store(*state, kOrigin, R"(h3=":443")", Clock::now());
  }
  net::spawn_h3_connect(state, kOrigin, kOrigin.host);
  // Waiting releases the mutex, which lets the attempt record its failure; the predicate also
  // covers one recorded before the wait.
  std::unique_lock lock(state->mutex);
  // Without a QUIC transport the attempt fails and marks the origin broken.
  ASSERT_TRUE(state->changed.wait_for(lock, seconds(5), [&] { return state->broken.contains(kOrigin); }));
  EXPECT_FALSE(state->connections.at(kOrigin).connecting);
  EXPECT_EQ(net::altsvc::lookup(*state, kOrigin, Clock::now()), std::nullopt);
}

}  // namespace
