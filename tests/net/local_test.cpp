/*
 * Checks what net::fetch_local answers for about:, data: and file: URLs, and which URLs
 * net::local_read_allowed lets a page read. The fetch tests pass a URL through one helper that
 * folds "no local answer" and "failed answer" into a single result, then compare the content type
 * and body. Tests that need files or folders build them in their own temporary folder before
 * asking for them, so no test depends on what another left behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "net/client.h"
#include "support/servers.h"

namespace {

// fetch_local answers on two levels: an empty answer means the URL is not handled here, and a
// filled one holds a response or an error of its own. So http: ends as "not local", while ftp:
// keeps its "unsupported scheme ftp". The parse result is dereferenced unchecked, so the text must
// be a valid URL.
base::Result<net::Response> local(const std::string& text) {
  net::Request request;
  request.url = *net::Url::parse(text);
  auto answer = net::fetch_local(request);
  if (!answer) return base::fail("not local");
  return *answer;
}

std::string body_of(const net::Response& r) { return std::string(r.body->begin(), r.body->end()); }
// Reads the first header whatever its name, so it relies on the content type coming first; at()
// throws if there are no headers.
std::string type_of(const net::Response& r) { return r.headers.at(0).second; }

TEST(FetchLocal, AboutAndNetworkSchemes) {
  auto blank = local("about:blank");
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->status, 200);
  EXPECT_TRUE(blank->body->empty());
  EXPECT_EQ(blank->headers, (net::Headers{{"content-type", "text/html; charset=utf-8"}}));
  EXPECT_EQ(local("http://example.test/").error(), "not local");
  EXPECT_EQ(local("ftp://example.test/x").error(), "unsupported scheme ftp");
}

TEST(FetchLocal, DataUrls) {
  // The third URL mixes an escaped newline, spaces and text after the padding, and must still give
  // "hello world". In the fourth, upper-case BASE64 is not taken as the marker: it stays in the
  // type and the body comes back undecoded.
  struct Case {
    const char* url;
    const char* type;
    const char* body;
  } cases[] = {
      {"data:,hello", "text/plain;charset=US-ASCII", "hello"},
      {"data:text/html;charset=UTF-8,%3Cb%3E+x", "text/html;charset=UTF-8", "<b>+x"},
      {"data:;base64,aGVs%0AbG8g d29y bGQ=trailing", "", "hello world"},
      {"data:text/plain;BASE64,aGVsbG8=", "text/plain;BASE64", "aGVsbG8="},
      {"data:image/png;base64,-_8=", "image/png", "\xfb\xff"},
  };
  for (const auto& c : cases) {
    auto r = local(c.url);
    ASSERT_TRUE(r) << c.url << ": " << r.error();
    EXPECT_EQ(body_of(*r), c.body) << c.url;
    EXPECT_EQ(type_of(*r), *c.type ? c.type : "text/plain;charset=US-ASCII") << c.url;
  }
  EXPECT_EQ(local("data:text/plain").error(), "bad data url");
  // The asterisk belongs to neither base64 alphabet, so the whole URL fails instead of giving a
  // partial body.
  EXPECT_EQ(local("data:;base64,ab*c").error(), "bad base64");
}

// What a page may read of the disk: files of its own folder and below, with
// "..", escaped slashes and links resolved before the folder is compared.
TEST(FetchLocal, LocalPagesReadOnlyTheirOwnFolder) {
  nettest::TempDir dir;
  std::filesystem::create_directories(dir / "site" / "sub");
  // The name site2 begins with "site", so comparing paths as bare string prefixes would wrongly
  // let this sibling folder through.
  std::filesystem::create_directories(dir / "site2");
  nettest::write_text(dir / "secret", "s");
  std::filesystem::create_symlink(dir / "secret", dir / "site" / "link");
  std::filesystem::create_symlink(dir / "site2", dir / "site" / "away");
  const std::string base = "file://" + dir.path().string();
  // Neither this page nor targets such as data.json and sub/deep/x are created: the answer must
  // not depend on the file existing.
  const auto page = *net::Url::parse(base + "/site/page.html");
  const struct {
    std::string target;
    bool allowed;
  } cases[] = {
      {base + "/site/page.html", true},     {base + "/site/data.json", true},
      {base + "/site/sub/deep/x", true},    {base + "/site/", true},
      {base + "/site/sub/../x", true},      {base + "/secret", false},
      {base + "/site2/x", false},           {base + "/site/link", false},
      {base + "/site/away/x", false},       {base + "/site/sub%2F..%2F..%2Fsecret", false},
      {"file://other" + dir.path().string() + "/site/x", false},
      {"file:///etc/passwd", false},        {"https://example.test/", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(net::local_read_allowed(page, *net::Url::parse(c.target)), c.allowed) << c.target;
  }
  // The reverse of the table's last row: a file page may read https, but an https page may not
  // read a file.
  EXPECT_FALSE(net::local_read_allowed(*net::Url::parse("https://example.test/"), page));
}

TEST(FetchLocal, FilesAndTheirTypes) {
  nettest::TempDir dir;
  // The upper-case extension must still give text/html, and the name without an extension below
  // falls back to text/plain.
  nettest::write_text(dir / "Page.HTM", "<p>hi");
  nettest::write_text(dir / "README", "plain");
  auto page = local("file://" + (dir / "Page.HTM").string());
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(type_of(*page), "text/html");
  EXPECT_EQ(body_of(*page), "<p>hi");
  EXPECT_EQ(type_of(*local("file://" + (dir / "README").string())), "text/plain");
  auto missing = local("file://" + (dir / "gone.css").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (dir / "gone.css").string() + ": No such file or directory");
}

// A file comes back whole whatever its size: empty, one byte, the size of a
// read piece, a large one, and a system file whose stated size (none) says
// nothing of what it holds.
TEST(FetchLocal, FilesOfEverySizeComeBackWhole) {
  nettest::TempDir dir;
  for (size_t size : {size_t(0), size_t(1), size_t(65'536), size_t(65'537), size_t(1'000'003)}) {
    std::string bytes(size, '\0');
    // The letters repeat every 26 bytes (a, h, o, v, c, ...). As 65,536 leaves 16 when divided by
    // 26, a piece of that size lost or repeated would shift the pattern and show up in the
    // comparison.
    for (size_t i = 0; i < size; ++i) bytes[i] = char('a' + i * 7 % 26);
    const auto path = dir / ("f" + std::to_string(size));
    nettest::write_text(path, bytes);
    auto file = local("file://" + path.string());
    ASSERT_TRUE(file) << file.error();
    // Compared inside EXPECT_TRUE so that a failure prints two sizes and not up to a million bytes
    // of content.
    EXPECT_TRUE(body_of(*file) == bytes) << size << " bytes, got " << file->body->size();
  }
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Without this check an empty read here would match an empty body below, and the test would
  // prove nothing.
  ASSERT_FALSE(cmdline.empty());
  auto proc = local("file:///proc/self/cmdline");
  ASSERT_TRUE(proc) << proc.error();
  EXPECT_EQ(body_of(*proc), cmdline);
}

TEST(FetchLocal, FolderListingIsSortedAndEscaped) {
  nettest::TempDir dir;
  // The names are chosen for byte order: "<" (0x3C), "B" (0x42), "a" (0x61), "q" (0x71). Upper
  // case therefore sorts before lower case, and the folder gets no place of its own at the top.
  std::filesystem::create_directory(dir / "B");
  nettest::write_text(dir / "a", "");
  nettest::write_text(dir / "<img src=x onerror=alert(1)>", "");
  nettest::write_text(dir / "q?#.txt", "");
  auto listing = local("file://" + dir.path().string());
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(type_of(*listing), "text/html; charset=utf-8");
  const std::string p = dir.path().string();
  // Each name is escaped twice over: percent-encoded in the link, where a bare "?" or "#" would
  // start a query or fragment, and as HTML entities in the visible text, where "<img" would become
  // a tag.
  EXPECT_EQ(body_of(*listing),
            "<!doctype html><title>Index of " + p + "</title><h1>Index of " + p + "</h1><ul>" +
                "<li><a href=\"../\">../</a></li>"
                "<li><a href=\"%3Cimg%20src=x%20onerror=alert(1)%3E\">&lt;img src=x onerror=alert(1)&gt;</a></li>"
                "<li><a href=\"B/\">B/</a></li>"
                "<li><a href=\"a\">a</a></li>"
                "<li><a href=\"q%3F%23.txt\">q?#.txt</a></li>");
}

}  // namespace
