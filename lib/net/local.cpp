// data:, file: and about: URLs, answered without the network.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/utf.h"
#include "net/base64.h"
#include "net/client.h"

namespace net {
namespace {

namespace fs = std::filesystem;

Response local_response(const Request& request, std::string content_type, Bytes body) {
  Response response;
  response.url = request.url;
  response.headers = {{"content-type", std::move(content_type)}};
  response.body = std::make_shared<const Bytes>(std::move(body));
  response.status = 200;
  return response;
}

Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

base::Result<Response> data_url(const Request& request) {
  const std::string& text = request.url.path;
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return base::fail("bad data url");
  std::string header = text.substr(0, comma);
  const bool base64 = header.size() >= 7 && header.ends_with(";base64");
  if (base64) header.resize(header.size() - 7);
  std::string body = url::percent_decode(std::string_view(text).substr(comma + 1), false);
  if (base64) {
    auto decoded = base64_decode(body);
    if (!decoded) return base::fail("bad base64");
    body = std::move(*decoded);
  }
  if (header.empty()) header = "text/plain;charset=US-ASCII";
  return local_response(request, header, to_bytes(body));
}

std::string file_type(const std::string& path) {
  const size_t dot = path.rfind('.');
  std::string ext = dot == std::string::npos ? path : path.substr(dot + 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static const std::pair<const char*, const char*> kTypes[] = {
      {"html", "text/html"}, {"htm", "text/html"},  {"xhtml", "text/html"},     {"css", "text/css"},
      {"png", "image/png"},  {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},     {"gif", "image/gif"},
      {"webp", "image/webp"}, {"svg", "image/svg+xml"}, {"ico", "image/x-icon"}, {"bmp", "image/bmp"},
      {"pdf", "application/pdf"}, {"js", "text/javascript"}, {"mjs", "text/javascript"},
      {"json", "application/json"}};
  for (const auto& [e, type] : kTypes) {
    if (ext == e) return type;
  }
  return "text/plain";
}

std::string escape_html(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The folder's entries as an HTML list; names and the path are escaped, and each
// link is percent-encoded so that names with "#", "?" or blanks still resolve.
std::string folder_listing(const std::string& path) {
  struct Entry {
    std::string name;
    bool folder;
  };
  std::vector<Entry> entries;
  std::error_code error;
  for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    std::error_code type_error;
    const bool folder = it->is_directory(type_error);
    if (type_error) continue;
    entries.push_back({base::sanitize_utf8(it->path().filename().string()), folder});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  const std::string shown = escape_html(path);
  std::string html = "<!doctype html><title>Index of " + shown + "</title><h1>Index of " + shown + "</h1><ul>";
  html += "<li><a href=\"../\">../</a></li>";
  for (const auto& entry : entries) {
    const std::string slash = entry.folder ? "/" : "";
    const std::string href = url::escape_file_path(entry.name, false);
    html += "<li><a href=\"" + escape_html(href) + slash + "\">" + escape_html(entry.name) + slash + "</a></li>";
  }
  return html;
}

// Reads into `out` until it is full or the file ends, then, when it was
// filled, appends what the file holds beyond it; the count read in all, or -1
// with errno set.
ssize_t read_into(int fd, Bytes& out) {
  size_t done = 0;
  uint8_t more[65'536];
  for (;;) {
    const bool full = done == out.size();
    const ssize_t n = full ? ::read(fd, more, sizeof more) : ::read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? -1 : ssize_t(done);
    if (full) out.insert(out.end(), more, more + n);
    done += size_t(n);
  }
}

// The file's bytes, or the system's message. They are read straight into
// storage of the size the file has when opened, with no pass through a
// buffer and no growing copies; a file that turns out longer (one being
// written, or a system file that tells no size) is read on in pieces.
base::Result<Bytes> read_whole_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::fail(std::system_category().message(errno));
  struct stat st{};
  Bytes out(::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? size_t(st.st_size) : 0);
  const ssize_t done = read_into(fd, out);
  const int error = errno;
  ::close(fd);
  if (done < 0) return base::fail(std::system_category().message(error));
  out.resize(size_t(done));
  return out;
}

base::Result<Response> file_url(const Request& request) {
  const std::string path = file_url_path(request.url);
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  if (error) return base::fail(path + ": " + error.message());
  if (fs::is_directory(status)) return local_response(request, "text/html; charset=utf-8", to_bytes(folder_listing(path)));
  auto bytes = read_whole_file(path);
  if (!bytes) return base::fail(path + ": " + bytes.error());
  return local_response(request, file_type(path), std::move(*bytes));
}

}  // namespace

std::string file_url_path(const Url& url) {
  std::string path = base::sanitize_utf8(url::percent_decode(url.path, false));
  if (path.size() > 2 && path[2] == ':') path.erase(0, 1);
  return path;
}

// Both paths are made canonical first, so neither "..", a percent-escaped
// slash nor a link inside the folder leads out of it.
bool local_read_allowed(const Url& page, const Url& target) {
  if (target.scheme != "file") return true;
  if (page.scheme != "file" || page.host != target.host) return false;
  std::error_code error;
  const fs::path folder = fs::weakly_canonical(fs::path(file_url_path(page)).parent_path(), error);
  if (error || folder.empty()) return false;
  const fs::path file = fs::weakly_canonical(fs::path(file_url_path(target)), error);
  if (error) return false;
  return std::mismatch(folder.begin(), folder.end(), file.begin(), file.end()).first == folder.end();
}

std::optional<base::Result<Response>> fetch_local(const Request& request) {
  const std::string& scheme = request.url.scheme;
  if (scheme == "about") return local_response(request, "text/html; charset=utf-8", {});
  if (scheme == "http" || scheme == "https") return std::nullopt;
  if (scheme == "data") return data_url(request);
  if (scheme == "file") return file_url(request);
  return base::fail("unsupported scheme " + scheme);
}

}  // namespace net
