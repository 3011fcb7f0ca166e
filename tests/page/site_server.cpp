/*
 * Answers loopback HTTP requests from a map of path to answer, with a 404 for a path not in it,
 * and records what was asked. The server's callback reads the map and appends to the log under one
 * mutex, which set_answer and heads_for also take, so a test may swap answers or read the log
 * between loads. A separate helper builds BMP bytes to serve as a body.
 */
#include "site_server.h"

namespace pagetest {

SiteServer::SiteServer(std::map<std::string, Answer> answers) : answers_(std::move(answers)) {
  server_ = std::make_unique<nettest::ScriptServer>([this](int fd, int) {
    std::string request = nettest::ScriptServer::read_request(fd);
    size_t sp = request.find(' ');
    std::string path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
    Answer answer{"text/plain", "not found", 404, ""};
    {
      // The answer is copied out under the lock, so a slow send neither blocks set_answer nor sees
      // its change.
      std::lock_guard lock(mutex_);
      heads_.emplace_back(path, request);
      if (auto it = answers_.find(path); it != answers_.end()) answer = it->second;
    }
    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\nContent-Length: " +
                       std::to_string(answer.body.size()) + "\r\nConnection: close\r\n";
    if (!answer.content_type.empty()) head += "Content-Type: " + answer.content_type + "\r\n";
    nettest::ScriptServer::send_all(fd, head + answer.extra_headers + "\r\n" + answer.body);
  });
}

void SiteServer::set_answer(const std::string& path, Answer answer) {
  std::lock_guard lock(mutex_);
  answers_.insert_or_assign(path, std::move(answer));
}

std::vector<std::string> SiteServer::heads_for(const std::string& path) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [at, head] : heads_) {
    if (at == path) out.push_back(head);
  }
  return out;
}

std::string red_bmp(int width, int height) {
  // BMP rows are padded to a multiple of 4 bytes: width 2 needs 6 and takes 8.
  int row = (width * 3 + 3) / 4 * 4;
  int size = 54 + row * height;
  std::string out;
  auto u16 = [&](int v) { out += char(v & 0xff); out += char((v >> 8) & 0xff); };
  auto u32 = [&](int v) { u16(v & 0xffff); u16((v >> 16) & 0xffff); };
  out += "BM";
  u32(size); u32(0); u32(54);
  u32(40); u32(width); u32(height); u16(1); u16(24); u32(0); u32(row * height); u32(2835); u32(2835); u32(0); u32(0);
  for (int y = 0; y < height; ++y) {
    std::string line;
    for (int x = 0; x < width; ++x) line += std::string("\x00\x00\xff", 3);
    line.resize(row, '\0');
    out += line;
  }
  return out;
}

}  // namespace pagetest
