// The download thread: one body streamed into its ".part" file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "downloads/downloads.h"
#include "pool/pool.h"

namespace downloads {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kProgressEvery = std::chrono::milliseconds(100);

std::string system_error(int code) { return std::strerror(code); }

// The ".part" file behind a write buffer; every failure carries the system's text.
class PartFile {
 public:
  explicit PartFile(int fd) : fd_(fd) { buffer_.reserve(kWriteBuffer); }
  ~PartFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  base::Result<void> write(const uint8_t* data, size_t size) {
    if (buffer_.size() + size > kWriteBuffer) {
      if (auto r = drain(); !r) return r;
    }
    if (size >= kWriteBuffer) return write_all(data, size);
    buffer_.insert(buffer_.end(), data, data + size);
    return {};
  }

  // Writes what is buffered and makes it durable, so a full disk shows here and not later.
  base::Result<void> flush() {
    if (auto r = drain(); !r) return r;
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return base::fail(system_error(errno));
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return base::fail(system_error(errno));
    return {};
  }

 private:
  base::Result<void> drain() {
    auto r = write_all(buffer_.data(), buffer_.size());
    buffer_.clear();
    return r;
  }

  base::Result<void> write_all(const uint8_t* data, size_t size) {
    while (size > 0) {
      ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return base::fail(system_error(errno));
      if (n == 0) return base::fail(system_error(ENOSPC));
      data += n;
      size -= size_t(n);
    }
    return {};
  }

  int fd_;
  std::vector<uint8_t> buffer_;
};

// Copies the body into the file; the byte count or the outcome's error text.
base::Result<uint64_t> copy_body(DownloadTask& task, PartFile& file) {
  std::vector<uint8_t> chunk(kReadSize);
  uint64_t count = 0;
  auto last_progress = Clock::now();
  auto report = [&] {
    task.send(DownloadProgress{task.id, count});
    pool::wake(task.waker);
  };
  for (;;) {
    if (task.cancel && task.cancel->load()) return base::fail("Cancelled");
    auto n = task.body.read(chunk.data(), chunk.size());
    if (!n) return base::fail("Network error: " + n.error());
    if (*n == 0) break;
    if (auto w = file.write(chunk.data(), *n); !w) return base::fail("Disk error: " + w.error());
    count += *n;
    if (Clock::now() - last_progress >= kProgressEvery) {
      report();
      last_progress = Clock::now();
    }
  }
  if (auto f = file.flush(); !f) return base::fail("Disk error: " + f.error());
  report();
  return count;
}

}  // namespace

base::Result<size_t> Reader::read(uint8_t* out, size_t size) {
  if (cursor_ < first_.size()) {
    size_t n = std::min(size, first_.size() - cursor_);
    std::memcpy(out, first_.data() + cursor_, n);
    cursor_ += n;
    if (cursor_ == first_.size()) {
      std::vector<uint8_t>().swap(first_);
      cursor_ = 0;
    }
    return n;
  }
  return rest_.read(out, size);
}

void run_download(DownloadTask task) {
  std::filesystem::path part = part_path(task.target);
  base::Result<uint64_t> outcome = base::fail("");
  // The file is always a new one: a name that exists meanwhile (a file, or
  // a link another program put there to have the body written elsewhere) is
  // neither followed, truncated nor removed.
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    outcome = base::fail("Can't create file: " + system_error(errno));
  } else {
    {
      PartFile file(fd);
      outcome = copy_body(task, file);
    }
    if (!outcome) {
      std::error_code ignored;
      std::filesystem::remove(part, ignored);
    }
  }
  task.send(DownloadFinished{task.id, std::move(outcome)});
  pool::wake(task.waker);
}

}  // namespace downloads
