// Reading ahead on the fetcher's thread: every byte at its position, bounded
// read-ahead, late bytes that do not hold the reader, errors at their place,
// and a fetcher dropped while its read hangs.
#include "media/fetcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace media {
namespace {

using namespace std::chrono_literals;

uint8_t byte_at(uint64_t i) { return static_cast<uint8_t>((i * 2654435761u) >> 13); }

// A resource whose bytes from `gate_at` on wait until the gate opens, and
// fail from `fail_at` on; it records how far it was read.
struct Resource {
  uint64_t size = 0;
  uint64_t gate_at = UINT64_MAX;
  uint64_t fail_at = UINT64_MAX;
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  std::atomic<uint64_t> furthest{0};

  void open_gate() {
    std::lock_guard lock(mutex);
    open = true;
    cv.notify_all();
  }
  static ReadAt read(std::shared_ptr<Resource> r) {
    return [r](uint64_t pos, std::span<uint8_t> buf) -> std::expected<size_t, ReadError> {
          if (pos + buf.size() > r->gate_at) {
            std::unique_lock lock(r->mutex);
            if (pos >= r->gate_at) r->cv.wait(lock, [&] { return r->open; });
            if (!r->open) buf = buf.first(r->gate_at - pos);
          }
          if (pos >= r->fail_at) return std::unexpected(ReadError{false, "connection reset"});
          if (pos >= r->size) return 0;
          size_t n = std::min<uint64_t>({buf.size(), r->size - pos, r->fail_at - pos});
          for (size_t i = 0; i < n; ++i) buf[i] = byte_at(pos + i);
          r->furthest = std::max<uint64_t>(r->furthest, pos + n);
          return n;
        };
  }
};

std::shared_ptr<Resource> resource(uint64_t size) {
  auto r = std::make_shared<Resource>();
  r->size = size;
  return r;
}

// Reads `size` bytes at `offset`, checking each one.
void expect_bytes(ByteFetcher& f, uint64_t offset, size_t size) {
  std::vector<uint8_t> buf(size);
  size_t done = 0;
  while (done < size) {
    auto got = f.read_at(offset + done, std::span(buf).subspan(done), 10s);
    ASSERT_TRUE(got && *got) << "at " << offset + done;
    ASSERT_GT(**got, 0u) << "early end at " << offset + done;
    done += **got;
  }
  for (size_t i = 0; i < size; ++i) ASSERT_EQ(buf[i], byte_at(offset + i)) << "at " << offset + i;
}

TEST(ByteFetcher, ServesEveryByteAtItsPositionReadingAheadABoundedAmount) {
  auto r = resource(12'000'000);
  ByteFetcher f(Resource::read(r), r->size);
  ASSERT_TRUE(f.started());
  expect_bytes(f, 0, 100'000);
  // The thread reads on by itself, but no further than its bound.
  for (int i = 0; i < 500 && !f.ready(100'000, ByteFetcher::kAheadBytes - 200'000); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(f.ready(100'000, ByteFetcher::kAheadBytes - 200'000));
  std::this_thread::sleep_for(50ms);
  EXPECT_LE(r->furthest.load(), 100'000 + ByteFetcher::kAheadBytes + ByteFetcher::kReadBytes);
  struct Step {
    uint64_t offset;
    size_t size;
  } steps[] = {{100'000, 3'000'000},    // on through the stream
               {2'500'000, 10'000},     // a short step back
               {3'300'000, 10'000},     // a short skip ahead
               {10'000'000, 2'000'000},  // far ahead, to the end
               {5'000, 1'000}};          // far back to the start
  for (const Step& s : steps) expect_bytes(f, s.offset, s.size);
  std::vector<uint8_t> buf(10);
  EXPECT_EQ(f.read_at(12'000'000, buf, 1s)->value(), 0u);
  EXPECT_TRUE(f.ready(12'000'000, 1));
}

TEST(ByteFetcher, LateBytesLeaveTheReaderFreeAndArriveLater) {
  auto r = resource(1'000'000);
  r->gate_at = 300'000;
  ByteFetcher f(Resource::read(r), r->size);
  expect_bytes(f, 0, 300'000);
  std::vector<uint8_t> buf(1000);
  EXPECT_FALSE(f.read_at(300'000, buf, 30ms));  // nothing yet, and the call returned
  EXPECT_FALSE(f.ready(300'000, 1));
  EXPECT_TRUE(f.ready(299'000, 1000));
  r->open_gate();
  expect_bytes(f, 300'000, 700'000);
}

TEST(ByteFetcher, AFailedReadAnswersAtItsPosition) {
  auto r = resource(1'000'000);
  r->fail_at = 400'000;
  ByteFetcher f(Resource::read(r), r->size);
  expect_bytes(f, 0, 400'000);
  std::vector<uint8_t> buf(1000);
  auto got = f.read_at(400'000, buf, 10s);
  ASSERT_TRUE(got);
  ASSERT_FALSE(*got);
  EXPECT_EQ(got->error().text, "connection reset");
  EXPECT_TRUE(f.ready(400'000, 100'000));  // the error is there to be taken
  expect_bytes(f, 100'000, 1000);          // what came before it stays readable
}

TEST(ByteFetcher, DroppingItDoesNotWaitForAHangingRead) {
  auto r = resource(1'000'000);
  r->gate_at = 0;
  {
    ByteFetcher f(Resource::read(r), r->size);
    std::vector<uint8_t> buf(10);
    EXPECT_FALSE(f.read_at(0, buf, 20ms));
  }  // returns although the thread is still inside its read
  EXPECT_GT(r.use_count(), 1);
  r->open_gate();
  for (int i = 0; i < 500 && r.use_count() > 1; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(r.use_count(), 1);  // the thread ended and let the resource go
}

}  // namespace
}  // namespace media
