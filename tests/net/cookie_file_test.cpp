/*
 * Exercises saving a cookie jar to a tab-separated text file and loading it back, with each
 * fixture test working in its own fresh temporary folder. A jar made by CookieJar::load keeps its
 * path, storing a persistent cookie marks it dirty, and save writes the file when the jar is dirty
 * and clears the flag on success. Some tests go through a save and a load, while others write the
 * file by hand to feed the loader lines that a jar would not produce. A line holds nine fields:
 * domain, host-only flag, path, two more flags, SameSite, expiry in Unix seconds, name and value.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "net/cookies.h"
#include "net/url.h"

namespace {

namespace fs = std::filesystem;
using net::Cookie;
using net::CookieJar;
using net::cookies::escape_field;
using net::cookies::unescape_field;

constexpr const char* kHeader = "# larkspan-cookies 1\n";

class CookieFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the template has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/larkspan-cookies-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name = "cookies.txt") const { return (dir_ / name).string(); }

  static void write(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The parse result is dereferenced unchecked, so callers must pass text that is a valid URL.
  static net::Url url(std::string_view text) { return *net::Url::parse(text); }
  // An expiry about eleven days ahead, computed at run time so that lines written by hand don't
  // expire as the test ages.
  static std::string far_future() { return std::to_string(net::cookies::now_seconds() + 1000000); }

  fs::path dir_;
};

TEST(CookieFileEscaping, EveryByte) {
  for (int b = 0; b < 256; ++b) {
    std::string in(1, static_cast<char>(b));
    std::string out = escape_field(in);
    if (b >= 0x20 && b <= 0x7E && b != '%') {
      EXPECT_EQ(out, in) << b;
    } else {
      // Room for the percent sign, two uppercase hex digits and the terminating NUL: byte 0x09
      // gives "%09".
      char expected[4];
      std::snprintf(expected, sizeof expected, "%%%02X", b);
      EXPECT_EQ(out, expected) << b;
    }
  }
  EXPECT_EQ(escape_field("a\tb%c é"), "a%09b%25c %C3%A9");
  // Only ASCII bytes go in singly; those from 0x80 up appear as whole UTF-8 characters, because
  // unescape_field refuses a result that is not valid UTF-8.
  std::string all;
  for (int b = 0; b < 0x80; ++b) all += static_cast<char>(b);
  all += "é€😀";
  EXPECT_EQ(unescape_field(escape_field(all)), all);
}

TEST(CookieFileEscaping, Unescape) {
  EXPECT_EQ(unescape_field("%c3%A9%41"), "éA");
  EXPECT_EQ(unescape_field("plain text"), "plain text");
  // Two kinds of failure: a percent sign without two hex digits after it, and bytes that are no
  // complete UTF-8 sequence, whether escaped ("%C3") or raw ("\xC3").
  for (const char* bad : {"%zz", "%C3", "%4", "%", "a%", "%G0", "%FF", "\xC3"}) {
    EXPECT_FALSE(unescape_field(bad)) << bad;
  }
}

TEST_F(CookieFile, SaveAndLoadRoundTrip) {
  CookieJar jar = CookieJar::load(path());
  EXPECT_TRUE(jar.cookies().empty());
  const net::Url site = url("https://s.h.x/a/b");
  jar.set_cookie(site, "v=tab\there % é; Max-Age=1000; SameSite=Strict; Secure; HttpOnly", false);
  jar.set_cookie(site, "d=1; Domain=h.x; Path=/p q; Max-Age=1000; SameSite=lax", false);
  jar.set_cookie(site, "n=; Max-Age=1000; SameSite=None; Secure", false);
  jar.set_cookie(site, "session=1", false);
  ASSERT_TRUE(jar.save());
  EXPECT_FALSE(jar.dirty());

  std::string text = read(path());
  EXPECT_TRUE(text.starts_with(kHeader));
  // The tab in front and the newline behind pin the value as the last field. Its own tab became
  // %09, so it cannot be taken for a field separator.
  EXPECT_NE(text.find("\ttab%09here %25 %C3%A9\n"), std::string::npos) << text;
  EXPECT_NE(text.find("h.x\t0\t/p q\t0\t0\tlax\t"), std::string::npos) << text;
  EXPECT_EQ(text.find("session"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\n"));

  CookieJar loaded = CookieJar::load(path());
  std::vector<Cookie> expected;
  for (const Cookie& c : jar.cookies()) {
    // A session cookie has no expiry and is not written, so it is left out of the expected list.
    // The comparison also checks that file order keeps jar order.
    if (c.expires) expected.push_back(c);
  }
  EXPECT_EQ(loaded.cookies(), expected);
  EXPECT_FALSE(loaded.dirty());
  // The cookie d is missing because its path "/p q" does not cover /a/c, and session because it
  // never reached the file.
  EXPECT_EQ(loaded.cookie_header(url("https://s.h.x/a/c"), true), "v=tab\there % é; n=");
}

TEST_F(CookieFile, FilePermissionsAndFolders) {
  std::string nested = (dir_ / "profile" / "deeper" / "cookies.txt").string();
  CookieJar jar = CookieJar::load(nested);
  jar.set_cookie(url("http://h.x/"), "a=1; Max-Age=1000", false);
  ASSERT_TRUE(jar.save());
  struct stat st;
  ASSERT_EQ(::stat(nested.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir_ / "profile").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir_ / "profile" / "deeper").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A file that was readable by others before is rewritten private.
  ::chmod(nested.c_str(), 0644);
  // The new cookie makes the jar dirty again. Without it save would leave the file alone, and the
  // mode would stay 0644.
  jar.set_cookie(url("http://h.x/"), "b=1; Max-Age=1000", false);
  ASSERT_TRUE(jar.save());
  ASSERT_EQ(::stat(nested.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const auto& entry : fs::directory_iterator(dir_ / "profile" / "deeper")) {
    EXPECT_EQ(entry.path().filename(), "cookies.txt");  // no temporary file left
  }
}

TEST_F(CookieFile, SavesOnlyWhatChanged) {
  CookieJar jar = CookieJar::load(path());
  for (int i = 0; i < 10; ++i) jar.set_cookie(url("http://h.x/"), "s" + std::to_string(i) + "=1", false);
  ASSERT_TRUE(jar.save());
  EXPECT_FALSE(fs::exists(path()));  // session cookies only: nothing to write

  jar.set_cookie(url("http://h.x/"), "p=1; Max-Age=1000", false);
  ASSERT_TRUE(jar.save());
  // Changing the file behind the jar's back makes an unwanted rewrite visible, since a second save
  // would replace this text.
  write(path(), "untouched");
  ASSERT_TRUE(jar.save());  // clean: the file stays as it is
  EXPECT_EQ(read(path()), "untouched");

  // Clearing counts as a change, so the old cookies are removed from disk too and a file with just
  // the header remains.
  jar.clear();
  ASSERT_TRUE(jar.save());
  EXPECT_EQ(read(path()), kHeader);

  // A default-constructed jar has no file behind it: save reports success without writing, and the
  // jar stays dirty.
  CookieJar no_file;
  no_file.set_cookie(url("http://h.x/"), "p=1; Max-Age=1000", false);
  EXPECT_TRUE(no_file.save());
  EXPECT_TRUE(no_file.dirty());
}

TEST_F(CookieFile, FailedSaveStaysDirty) {
  // A regular file stands where a parent folder is needed, so the folder "sub" cannot be created
  // and save fails.
  write(path("blocker"), "a file where the folder should be");
  std::string target = path("blocker") + "/sub/cookies.txt";
  CookieJar jar = CookieJar::load(target);
  jar.set_cookie(url("http://h.x/"), "a=1; Max-Age=1000", false);
  EXPECT_FALSE(jar.save());
  EXPECT_TRUE(jar.dirty());
  fs::remove(path("blocker"));
  // No cookie is set between the two saves. This one writes only because the failed attempt left
  // the jar dirty.
  ASSERT_TRUE(jar.save());
  EXPECT_NE(read(target).find("\ta\t1\n"), std::string::npos);
}

TEST_F(CookieFile, LoadSkipsBadLines) {
  const std::string exp = far_future();
  auto line = [&](const std::string& host_only, const std::string& same_site, const std::string& expiry,
                  const std::string& name) {
    return "h.x\t" + host_only + "\t/\t0\t0\t" + same_site + "\t" + expiry + "\t" + name + "\tv\n";
  };
  // Trailing spaces and a carriage return after the header are tolerated; otherwise no line below
  // would load.
  std::string text = "# larkspan-cookies 1   \r\n";
  text += line("1", "", exp, "good1");
  text += "h.x\t1\t/\t0\t0\t\t" + exp + "\tshort\n";                   // 8 fields
  text += "h.x\t1\t/\t0\t0\t\t" + exp + "\tlong\tv\textra\n";          // 10 fields
  text += line("2", "", exp, "hostonly2");
  text += line("1", "bogus", exp, "bogus");
  text += line("1", "", "-5", "minus");
  text += line("1", "", "5x", "fivex");
  text += line("1", "", "", "noexpiry");
  // This is 2 to the power 64, one more than an unsigned 64-bit integer holds. It must be refused,
  // not wrapped round to 0.
  text += line("1", "", "18446744073709551616", "overflow");
  // A leading plus sign is legal, as good2 shows, so this line is dropped because second 1 of 1970
  // is long past.
  text += line("1", "", "+1", "expired");
  text += line("1", "", exp, "%zz");
  text += line("1", "", exp, "%C3");
  text += line("1", "", exp, "");
  // The escapes are well formed but decode to a carriage return and a line feed, which a cookie
  // name may not contain.
  text += line("1", "", exp, "ctl%0D%0A");
  text += "\t1\t/\t0\t0\t\t" + exp + "\tnodomain\tv\n";
  text += "h.x\t1\tnoslash\t0\t0\t\t" + exp + "\tbadpath\tv\n";
  text += "h.x\t1\t\t0\t0\t\t" + exp + "\temptypath\tv\n";
  text += line("0", "LAX", "+" + exp, "good2");
  // %58 is "X", so the domain reads "H.X" and is lowercased to "h.x" after unescaping. The line
  // also ends in CR LF.
  text += "H.%58\t1\t/\t0\t0\t\t" + exp + "\tgood3\tv\r\n";
  // Ten characters reach just past the tab after the first 0, leaving too few fields and no
  // newline. The complete good1 above must survive it.
  text += line("1", "", exp, "good1").substr(0, 10);  // a line cut short by a crash
  write(path(), text);

  auto cookies = CookieJar::load(path()).cookies();
  std::vector<std::string> names;
  for (const Cookie& c : cookies) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"good1", "good2", "good3"}));
  ASSERT_EQ(cookies.size(), 3u);
  EXPECT_EQ(cookies[1].same_site.kind, net::SameSite::Lax);
  EXPECT_FALSE(cookies[1].host_only);
  EXPECT_EQ(cookies[2].domain, "h.x");
}

TEST_F(CookieFile, LaterLineWinsAndLimit) {
  const std::string exp = far_future();
  std::string text = kHeader;
  text += "h.x\t1\t/\t0\t0\t\t" + exp + "\ta\tfirst\n";
  text += "h.x\t1\t/\t0\t0\t\t" + exp + "\tb\tonly\n";
  text += "h.x\t1\t/\t0\t0\t\t" + exp + "\ta\tsecond\n";
  write(path(), text);
  auto cookies = CookieJar::load(path()).cookies();
  ASSERT_EQ(cookies.size(), 2u);
  // The second "a" line replaces the first and takes its own later place, so "b" now comes first.
  EXPECT_EQ(cookies[0].name, "b");
  EXPECT_EQ(cookies[1].value, "second");

  // The last 5000 lines of 50 sites stay; then one site's last 180.
  text = kHeader;
  // Fifty sites get about 100 cookies each, below the limit of 180 per site, so only the total
  // limit trims them.
  for (int i = 0; i < 5010; ++i) {
    text += "s" + std::to_string(i % 50) + ".x\t1\t/\t0\t0\t\t" + exp + "\tc" + std::to_string(i) + "\tv\n";
  }
  for (int i = 0; i < 200; ++i) text += "www.big.x\t1\t/\t0\t0\t\t" + exp + "\tb" + std::to_string(i) + "\tv\n";
  write(path(), text);
  cookies = CookieJar::load(path()).cookies();
  ASSERT_EQ(cookies.size(), CookieJar::kMaxCookies);
  // The 180 cookies kept for big.x leave room for 4820 others, c190 to c5009. Trimming all 5210
  // lines to the total first would start at c210 and end with just 4980 cookies.
  EXPECT_EQ(cookies.front().name, "c190");
  EXPECT_EQ(cookies[4819].name, "c5009");
  EXPECT_EQ(cookies[4820].name, "b20");
  EXPECT_EQ(cookies.back().name, "b199");
}

TEST_F(CookieFile, UnusableFilesGiveAnEmptyJar) {
  const std::string good = std::string(kHeader) + "h.x\t1\t/\t0\t0\t\t" + far_future() + "\ta\tv\n";
  write(path(), good);
  // Shows that the text itself loads, so the empty jars below come from what each case changes.
  ASSERT_EQ(CookieJar::load(path()).cookies().size(), 1u);

  // A symbolic link is not followed, even to a good file.
  fs::create_symlink(path(), path("link.txt"));
  EXPECT_TRUE(CookieJar::load(path("link.txt")).cookies().empty());
  // A folder, a missing file, another version, an empty file, bytes that are not UTF-8.
  EXPECT_TRUE(CookieJar::load(dir_.string()).cookies().empty());
  EXPECT_TRUE(CookieJar::load(path("missing.txt")).cookies().empty());
  write(path("v2.txt"), "# larkspan-cookies 2\n" + good.substr(std::string(kHeader).size()));
  EXPECT_TRUE(CookieJar::load(path("v2.txt")).cookies().empty());
  write(path("empty.txt"), "");
  EXPECT_TRUE(CookieJar::load(path("empty.txt")).cookies().empty());
  // One stray byte rejects the whole file, including the valid first line, unlike a malformed
  // field, which costs only its own line.
  write(path("latin1.txt"), good + "h.x\t1\t/\t0\t0\t\t1\tb\t\xE9\n");
  EXPECT_TRUE(CookieJar::load(path("latin1.txt")).cookies().empty());
  // The explicit length is needed because the literal contains a NUL, where a plain conversion to
  // string would stop.
  write(path("garbage.txt"), std::string("\x1f\x8b\x08\0garbage\n\t\t\t", 14));
  EXPECT_TRUE(CookieJar::load(path("garbage.txt")).cookies().empty());

  // Larger than 64 MiB: refused without being read (the file is sparse).
  write(path("big.txt"), good);
  ASSERT_EQ(::truncate(path("big.txt").c_str(), (off_t(64) << 20) + 1), 0);
  EXPECT_TRUE(CookieJar::load(path("big.txt")).cookies().empty());
  // Cutting the file back restores exactly the bytes of the good text, so it loads again.
  ASSERT_EQ(::truncate(path("big.txt").c_str(), off_t(good.size())), 0);
  EXPECT_EQ(CookieJar::load(path("big.txt")).cookies().size(), 1u);
}

// A full jar of the largest cookies, written escaped, would make a file
// larger than load reads, losing every cookie at the next start: the save
// keeps the newest cookies that fit instead.
TEST_F(CookieFile, AJarOfTheLargestCookiesStillLoadsBack) {
  // Each byte of "\xC3\xA9" and of "%" is written as three.
  std::string value;
  // The value is 4090 bytes and 12270 when escaped; the path below grows from 1024 to 3070. At
  // some 15340 bytes a line, 5000 cookies need about 76.7 million bytes, while 64 MiB is 67.1
  // million.
  for (int k = 0; k < 2045; ++k) value += "\xC3\xA9";
  const std::string attributes = "; Max-Age=100000; Path=/" + std::string(1023, '%');
  auto jar = CookieJar::load(path());
  for (int site = 0; site < 28; ++site) {
    for (size_t i = 0; i < CookieJar::kMaxCookiesPerSite; ++i) {
      jar.set_cookie(url("http://s" + std::to_string(site) + ".x/"), "c" + std::to_string(i) + "=" + value + attributes,
                     false);
    }
  }
  // 28 sites of 180 cookies make 5040, enough to fill the jar to its total limit.
  ASSERT_EQ(jar.cookies().size(), CookieJar::kMaxCookies);
  jar.set_cookie(url("http://s0.x/"), "fresh=1; Max-Age=1000", false);
  ASSERT_TRUE(jar.save());
  EXPECT_LE(fs::file_size(path()), size_t(64) << 20);
  auto loaded = CookieJar::load(path()).cookies();
  ASSERT_GT(loaded.size(), 4000u);
  EXPECT_EQ(loaded[loaded.size() - 2].domain, "s27.x");
  EXPECT_EQ(loaded[loaded.size() - 2].name, "c179");
  EXPECT_EQ(loaded[loaded.size() - 2].value, value);
  // "fresh" has the shortest lifetime but was set last, so what is kept depends on the order in
  // the jar and not on expiry.
  EXPECT_EQ(loaded.back().name, "fresh");
}

TEST_F(CookieFile, SavingReplacesALinkInsteadOfWritingThroughIt) {
  write(path("elsewhere.txt"), "keep");
  fs::create_symlink(path("elsewhere.txt"), path());
  // The link is not followed here either, so the jar starts empty but still remembers the path for
  // saving.
  CookieJar jar = CookieJar::load(path());
  jar.set_cookie(url("http://h.x/"), "a=1; Max-Age=1000", false);
  ASSERT_TRUE(jar.save());
  EXPECT_EQ(read(path("elsewhere.txt")), "keep");
  EXPECT_FALSE(fs::is_symlink(path()));
}

}  // namespace
