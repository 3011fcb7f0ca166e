// A loopback HTTP server with fixed answers per path, for whole-page loads.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/servers.h"

namespace pagetest {

struct Answer {
  Answer(std::string type, std::string text, int code = 200, std::string extra = {})
      : content_type(std::move(type)), body(std::move(text)), status(code), extra_headers(std::move(extra)) {}
  std::string content_type;
  std::string body;
  int status = 200;
  std::string extra_headers;  // whole "Name: value\r\n" lines
};

class SiteServer {
 public:
  explicit SiteServer(std::map<std::string, Answer> answers);
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_->port()) + path;
  }
  int requests() const { return server_->connections(); }
  // Answers `path` with `answer` from now on.
  void set_answer(const std::string& path, Answer answer);
  // The request heads that asked for `path`, in the order they came.
  std::vector<std::string> heads_for(const std::string& path) const;

 private:
  std::map<std::string, Answer> answers_;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> heads_;  // (path, head)
  std::unique_ptr<nettest::ScriptServer> server_;
};

// A small uncompressed 24-bit BMP of `width` x `height` red pixels.
std::string red_bmp(int width, int height);

}  // namespace pagetest
