// The body stream between a network thread and a realm: pieces in order, the
// bound that holds the network side back, gathering into one buffer, cancel
// and errors, and the table that counts the fetches still going.
#include "js/response/body_stream.h"

#include <gtest/gtest.h>

#include "net/body.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using js::BodyStream;
using namespace std::chrono_literals;

std::vector<uint8_t> bytes_of(size_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }

bool push(BodyStream& s, const std::vector<uint8_t>& bytes) { return s.push(bytes.data(), bytes.size()); }

TEST(BodyStream, PiecesComeInOrderThenTheEndOrTheError) {
  for (bool broken : {false, true}) {
    BodyStream s;
    EXPECT_FALSE(s.read());
    ASSERT_TRUE(push(s, bytes_of(3, 'a')));
    ASSERT_TRUE(push(s, bytes_of(2, 'b')));
    auto first = s.read();
    ASSERT_TRUE(first);
    EXPECT_EQ(std::get<std::vector<uint8_t>>(*first), std::vector<uint8_t>({'a', 'a', 'a', 'b', 'b'}));
    EXPECT_FALSE(s.read());
    ASSERT_TRUE(push(s, bytes_of(1, 'c')));
    s.finish(broken ? std::optional<std::string>("reset") : std::nullopt);
    EXPECT_TRUE(s.settled());
    auto last = s.read();
    ASSERT_TRUE(last && std::holds_alternative<std::vector<uint8_t>>(*last));
    auto end = s.read();
    ASSERT_TRUE(end);
    if (broken) {
      EXPECT_EQ(std::get<std::string>(*end), "reset");
    } else {
      EXPECT_TRUE(std::holds_alternative<BodyStream::End>(*end));
    }
  }
}

// A reader that does not read holds the writer back at the bound; a read
// lets it go on, and a cancel ends it.
TEST(BodyStream, AFullBufferHoldsTheWriterUntilAReadOrCancel) {
  BodyStream s;
  std::atomic<size_t> pushed{0};
  std::atomic<bool> refused{false};
  std::thread writer([&] {
    std::vector<uint8_t> piece = bytes_of(1 << 20, 'x');
    for (int i = 0; i < 64; ++i) {
      if (!push(s, piece)) {
        refused = true;
        return;
      }
      pushed += piece.size();
    }
  });
  std::this_thread::sleep_for(200ms);
  EXPECT_LE(pushed.load(), BodyStream::kBufferLimit + (1u << 20));
  const size_t before = pushed;
  auto piece = s.read();
  ASSERT_TRUE(piece);
  EXPECT_GE(std::get<std::vector<uint8_t>>(*piece).size(), BodyStream::kBufferLimit);
  for (int i = 0; i < 100 && pushed == before; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GT(pushed.load(), before);
  s.cancel();
  writer.join();
  EXPECT_TRUE(refused.load());
  EXPECT_TRUE(s.cancelled());
}

// Once gathering, the writer is not held back and the reader gets the whole
// body in one piece, in a buffer made at the announced size, at the end.
TEST(BodyStream, AGatheredBodyComesWholeInOneBuffer) {
  BodyStream s;
  ASSERT_TRUE(push(s, bytes_of(1000, 'a')));
  const size_t total = 3 * BodyStream::kBufferLimit;
  s.gather(total);
  for (size_t at = 1000; at < total; at += 1 << 20) {
    ASSERT_TRUE(push(s, bytes_of(std::min<size_t>(1 << 20, total - at), 'b')));
    EXPECT_FALSE(s.read()) << "nothing comes before the end";
  }
  s.finish();
  auto whole = s.read();
  ASSERT_TRUE(whole);
  const auto& bytes = std::get<std::vector<uint8_t>>(*whole);
  EXPECT_EQ(bytes.size(), total);
  EXPECT_EQ(bytes.capacity(), total);
  EXPECT_EQ(bytes[999], 'a');
  EXPECT_EQ(bytes[1000], 'b');
  // A broken gathered body gives the error alone.
  BodyStream broken;
  broken.gather(0);
  ASSERT_TRUE(push(broken, bytes_of(10, 'c')));
  broken.finish("reset");
  auto error = broken.read();
  ASSERT_TRUE(error);
  EXPECT_EQ(std::get<std::string>(*error), "reset");
}

// Decoded bytes held by streams take their room from the shared budget: a
// gathered body past it breaks, a body read piece by piece waits until room
// comes back, and every stream gives its room back when read, cancelled or
// dropped. Sizes are seeded.
TEST(BodyStream, DecodedBytesHeldShareTheDecodeBudget) {
  const uint64_t budget = 1 << 20;
  net::set_decoded_budget(budget);
  const uint64_t start = net::decoded_bytes_held();
  uint32_t seed = 17;
  auto next_size = [&seed](size_t most) {
    seed = seed * 1103515245u + 12345u;
    return 1 + (seed >> 8) % most;
  };
  for (int round = 0; round < 4; ++round) {
    EXPECT_EQ(net::decoded_bytes_held(), start);
    // A gathered body breaks where it would pass the budget; one well
    // within it, gathered beside, comes whole.
    BodyStream within, past;
    for (BodyStream* s : {&within, &past}) {
      s->count_decoded();
      s->gather(0);
    }
    const size_t piece = next_size(budget / 8);
    ASSERT_TRUE(push(within, bytes_of(piece, 'a')));
    uint64_t pushed = 0;
    while (pushed <= budget && push(past, bytes_of(piece, 'b'))) pushed += piece;
    EXPECT_LE(pushed, budget) << piece;
    EXPECT_LE(net::decoded_bytes_held() - start, budget);
    auto refused = past.read();
    ASSERT_TRUE(refused);
    EXPECT_EQ(std::get<std::string>(*refused), "decoded bodies too large");
    within.finish();
    const uint64_t before_read = net::decoded_bytes_held();
    auto whole = within.read();
    ASSERT_TRUE(whole && std::holds_alternative<std::vector<uint8_t>>(*whole));
    EXPECT_EQ(std::get<std::vector<uint8_t>>(*whole).size(), piece);
    EXPECT_GE(before_read - net::decoded_bytes_held(), piece) << "a read gives the room back";
  }
  EXPECT_EQ(net::decoded_bytes_held(), start) << "a broken body gives its room back when dropped";
  {
    // A body read piece by piece: its writer waits while another body holds
    // the budget, and goes on once that one lets go of its room.
    BodyStream holder, s;
    holder.count_decoded();
    holder.gather(0);
    ASSERT_TRUE(push(holder, bytes_of(budget - 100, 'h')));
    s.count_decoded();
    std::atomic<bool> done{false};
    std::thread writer([&] {
      done = push(s, bytes_of(next_size(budget / 4) + 100, 'x'));
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(done.load());
    holder.cancel();
    writer.join();
    EXPECT_TRUE(done.load());
    EXPECT_GT(net::decoded_bytes_held(), start);
  }
  EXPECT_EQ(net::decoded_bytes_held(), start) << "cancelled and dropped streams give their room back";
  net::set_decoded_budget(net::kDecodedBudget);
}

// All the streams of a realm together are bounded too.
TEST(BodyStream, TheRealmsStreamsShareABound) {
  auto held = std::make_shared<std::atomic<uint64_t>>(BodyStream::kHeldLimit);
  BodyStream s({}, held);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    push(s, bytes_of(10, 'x'));
    done = true;
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(done.load());
  held->store(0);
  writer.join();
  EXPECT_EQ(held->load(), 10u);
  s.read();
  EXPECT_EQ(held->load(), 0u);
}

// The table counts each fetch once: when its body settles, or when a
// stream not yet settled is cancelled or read to its end; its waiting
// readers are told once something came.
TEST(BodyStreams, EachFetchSettlesOnceAndWaitingReadersAreTold) {
  js::BodyStreams table;
  auto ended = std::make_shared<BodyStream>();
  auto cancelled = std::make_shared<BodyStream>();
  auto flowing = std::make_shared<BodyStream>();
  int32_t a = table.add(ended), b = table.add(cancelled), c = table.add(flowing);
  EXPECT_NE(a, b);
  table.wait(a);
  table.wait(c);
  EXPECT_EQ(table.poll().settled, 0u);
  ended->finish();
  auto polled = table.poll();
  EXPECT_EQ(polled.settled, 1u);
  EXPECT_EQ(polled.ready, std::vector<int32_t>{a});
  EXPECT_FALSE(table.release(a)) << "already counted";
  EXPECT_TRUE(table.cancel(b));
  EXPECT_TRUE(cancelled->cancelled());
  ASSERT_TRUE(push(*flowing, bytes_of(1, 'f')));
  polled = table.poll();
  EXPECT_EQ(polled.settled, 0u);
  EXPECT_EQ(polled.ready, std::vector<int32_t>{c});
  EXPECT_EQ(table.size(), 1u);
  { js::BodyStreams gone; gone.add(flowing); }
  EXPECT_TRUE(flowing->cancelled()) << "a table that goes cancels its streams";
}

}  // namespace
