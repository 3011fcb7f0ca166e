// The client against a real HTTP/1.1 server: nginx on 127.0.0.1, plain and TLS.
#include <gtest/gtest.h>

#include "net/client.h"
#include "net/pool.h"
#include "net/stats.h"
#include "support/servers.h"
#include "support/testdata.h"

namespace {

// A temporary web root with an nginx serving it. Members are destroyed in reverse order, so the
// nginx object goes before the folder it was given; keep root declared first.
struct NginxSite {
  nettest::TempDir root;
  std::unique_ptr<nettest::Nginx> nginx;
  std::string plain;

  NginxSite() {
    plain = nettest::read_text(testsupport::source_path("tests/net/fixtures/plain.txt"));
    nettest::write_text(root / "plain.txt", plain);
    nettest::write_text(root / "small.txt", "small");
    // Started once both files are in place. The minimum length of 1 lets even the five bytes of
    // small.txt qualify for gzip. The /abs redirect is built from the request's own scheme, host
    // and port, so one rule serves both the plain and the TLS port.
    nginx = std::make_unique<nettest::Nginx>(root.path(),
                                             "gzip on; gzip_types text/plain; gzip_min_length 1; gzip_proxied any;\n"
                                             "location = /r301 { return 301 /small.txt; }\n"
                                             "location = /r302 { return 302 /small.txt; }\n"
                                             "location = /r303 { return 303 /small.txt; }\n"
                                             "location = /r307 { return 307 /small.txt; }\n"
                                             "location = /r308 { return 308 /small.txt; }\n"
                                             "location = /abs { return 302 $scheme://$host:$server_port/plain.txt; }\n");
  }
  std::string http(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(nginx->http_port) + path; }
  // Uses the name localhost where http() uses the address, so TLS fetches through here check the
  // certificate against a host name.
  std::string https(const std::string& path) const {
    return "https://localhost:" + std::to_string(nginx->https_port) + path;
  }
};

net::Request get(const std::string& text) {
  net::Request request;
  request.url = *net::Url::parse(text);
  return request;
}

std::string body_of(const net::Response& r) { return std::string(r.body->begin(), r.body->end()); }

// A macro because GTEST_SKIP and ASSERT_TRUE return from the function they stand in; inside a
// helper they would leave only the helper and the test would run on. A missing program skips the
// test, while a server that did not start fails it with the log.
#define REQUIRE_NGINX(site)                                               \
  if (!nettest::have_program("nginx") || !nettest::have_program("certtool")) \
    GTEST_SKIP() << "nginx or certtool missing";                          \
  ASSERT_TRUE((site).nginx->ok()) << (site).nginx->log()

TEST(Nginx, KeepAliveGzipAndChunkedOverPlainAndTls) {
  NginxSite site;
  REQUIRE_NGINX(site);
  for (bool tls : {false, true}) {
    // A new client for each round, so the TLS round cannot draw on connections or cached answers
    // of the plain one.
    net::NetClient client;
    // The counters are global and keep what earlier fetches added, so only the difference from
    // these snapshots is checked.
    const auto connects = net::stats::tcp_connects.load();
    const auto handshakes = net::stats::tls_handshakes.load();
    for (int i = 0; i < 3; ++i) {
      // gzip on the fly arrives chunked.
      auto r = net::fetch(client, get(tls ? site.https("/plain.txt") : site.http("/plain.txt")));
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->status, 200);
      EXPECT_EQ(body_of(*r), site.plain);
      // Forces the next fetch back to the server; an answer from the cache would keep the connect
      // count at one without proving that the connection was reused.
      client.cache.clear();
    }
    EXPECT_EQ(net::stats::tcp_connects.load(), connects + 1) << "tls " << tls;
    EXPECT_EQ(net::stats::tls_handshakes.load(), handshakes + (tls ? 1 : 0));
  }
}

TEST(Nginx, ChunkedGzipBodyIsDecodedWithItsChecks) {
  NginxSite site;
  REQUIRE_NGINX(site);
  net::NetClient client;
  auto streamed = net::fetch_stream(client, get(site.http("/plain.txt")));
  ASSERT_TRUE(streamed) << streamed.error();
  std::vector<uint8_t> bytes;
  // The body is decoded while it is read, so an error in the chunks or the gzip data would surface
  // here and not in fetch_stream.
  ASSERT_TRUE(streamed->body.read_to_end(bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), site.plain);
  // The caller receives decoded bytes, so a header still naming gzip would invite a second
  // decoding.
  EXPECT_FALSE(net::find_header(streamed->response.headers, "content-encoding"));
}

TEST(Nginx, RedirectsOfEveryKind) {
  NginxSite site;
  REQUIRE_NGINX(site);
  net::NetClient client;
  for (const char* path : {"/r301", "/r302", "/r303", "/r307", "/r308"}) {
    auto r = net::fetch(client, get(site.http(path)));
    ASSERT_TRUE(r) << path << ": " << r.error();
    EXPECT_EQ(body_of(*r), "small") << path;
    // The response carries the URL reached after the redirect, not the one asked for.
    EXPECT_EQ(r->url.path, "/small.txt");
  }
  auto secure = net::fetch(client, get(site.https("/abs")));
  ASSERT_TRUE(secure) << secure.error();
  // Comparing the whole URL shows that the scheme and the non-default port survive an absolute
  // redirect.
  EXPECT_EQ(secure->url.serialize(), site.https("/plain.txt"));
  EXPECT_EQ(body_of(*secure), site.plain);
}

TEST(Nginx, PreconnectLeavesOneIdleConnection) {
  NginxSite site;
  REQUIRE_NGINX(site);
  net::NetClient client;
  const auto url = *net::Url::parse(site.https("/"));
  net::preconnect(client, url);
  net::preconnect(client, url);  // a usable connection exists: nothing new
  EXPECT_EQ(client.idle_pool->count(net::PoolKey::from_url(url)), 1u);
  // Taken after the preconnects, so an unchanged count below means the fetch used the idle
  // connection, though its path differs from the preconnected URL's.
  const auto connects = net::stats::tcp_connects.load();
  ASSERT_TRUE(net::fetch(client, get(site.https("/small.txt"))));
  EXPECT_EQ(net::stats::tcp_connects.load(), connects);
  // A mailto URL names no server to connect to; the call only has to return quietly.
  net::preconnect(client, *net::Url::parse("mailto:someone@example.test"));
}

TEST(Nginx, AddressHostsAreVerifiedAgainstTheCertificateAddress) {
  NginxSite site;
  REQUIRE_NGINX(site);
  net::NetClient client;
  auto r = net::fetch(client, get("https://127.0.0.1:" + std::to_string(site.nginx->https_port) + "/small.txt"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(body_of(*r), "small");
}

}  // namespace
