#include "net/tls.h"

#include <gnutls/gnutls.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "net/client.h"
#include "net/dns.h"
#include "net/stats.h"
#include "support/servers.h"

namespace {

namespace fs = std::filesystem;

const char* kPem1 = "MIIBszCCAVmgAwIBAgIU";  // any base64 will do for the scanner

std::string pem(const std::string& body) {
  return "-----BEGIN CERTIFICATE-----\n" + body + "\n-----END CERTIFICATE-----\n";
}

TEST(PemCertificates, CompleteBlocksOnlyAndBadBodiesSkipped) {
  std::string text = "junk\n" + pem(kPem1) + "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n" +
                     pem("AB*C") + pem("QUJD") + "-----BEGIN CERTIFICATE-----\nQUJD\n";
  auto blocks = net::pem_certificates(text);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(std::string(blocks[1].begin(), blocks[1].end()), "ABC");
}

TEST(TrustAnchors, SystemBundleThenTheNamedFile) {
  const auto& ca = nettest::test_ca();
  ASSERT_FALSE(ca.ca_cert.empty());
  auto anchors = net::trust_anchors();
  auto from_file = net::pem_certificates(nettest::read_text(ca.ca_cert));
  ASSERT_EQ(from_file.size(), 1u);
  ASSERT_FALSE(anchors->certificates.empty());
  auto& all = anchors->certificates;
  EXPECT_NE(std::find(all.begin(), all.end(), from_file[0]), all.end());
  EXPECT_GT(anchors->certificates.size(), 1u);  // the system bundle comes first
}

TEST(DnsNames, Validity) {
  EXPECT_TRUE(net::is_valid_dns_name("localhost"));
  EXPECT_TRUE(net::is_valid_dns_name("a-b.example.com."));
  EXPECT_TRUE(net::is_valid_dns_name("_dmarc.example"));
  EXPECT_FALSE(net::is_valid_dns_name("bad host"));
  EXPECT_FALSE(net::is_valid_dns_name("a..b"));
  EXPECT_FALSE(net::is_valid_dns_name("-a.b"));
  EXPECT_FALSE(net::is_valid_dns_name(""));
}

// gnutls-serv answering HTTP with one of the test certificates.
struct GnutlsServ : nettest::GnutlsServ {
  GnutlsServ(const fs::path& cert, const std::string& priority, const std::string& alpn = "http/1.1")
      : nettest::GnutlsServ(cert, priority, alpn) {
    EXPECT_TRUE(ok()) << log();
  }
};

base::Result<std::unique_ptr<net::TlsStream>> handshake(const std::string& host, uint16_t port,
                                                        std::shared_ptr<net::TlsConfig> config = nullptr) {
  auto socket = net::dns::connect_tcp(host, port);
  if (!socket) return base::fail(socket.error());
  return net::tls::connect(host, port, std::move(*socket), config ? config : net::tls_config_http1());
}

std::string get(net::TlsStream& stream) {
  std::string request = "GET / HTTP/1.0\r\n\r\n";
  EXPECT_TRUE(stream.write_all(reinterpret_cast<const uint8_t*>(request.data()), request.size()));
  std::string out;
  uint8_t buffer[4096];
  for (;;) {
    auto n = stream.read(buffer, sizeof buffer);
    if (!n) ADD_FAILURE() << n.error();
    if (!n || *n == 0) break;
    out.append(reinterpret_cast<char*>(buffer), *n);
  }
  return out;
}

#define REQUIRE_TOOLS()                                                  \
  if (!nettest::have_program("gnutls-serv") || nettest::test_ca().ca_cert.empty()) \
  GTEST_SKIP() << "gnutls-serv or certtool missing"

TEST(TlsConnect, Tls13And12WithAlpnAndResumption) {
  REQUIRE_TOOLS();
  for (const char* version : {"+VERS-TLS1.3", "+VERS-TLS1.2"}) {
    GnutlsServ server(nettest::test_ca().localhost, std::string("NORMAL:-VERS-ALL:") + version);
    const auto handshakes = net::stats::tls_handshakes.load();
    auto first = handshake("localhost", server.port);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(net::stats::tls_handshakes.load(), handshakes + 1);
    EXPECT_EQ((*first)->alpn(), std::optional<std::string>("http/1.1"));
    EXPECT_FALSE((*first)->resumed());
    auto page = get(**first);
    EXPECT_NE(page.find("HTTP/1.0 200"), std::string::npos) << version << page;
    first->reset();  // keeps the session for resumption
    auto second = handshake("localhost", server.port);
    ASSERT_TRUE(second) << second.error();
    EXPECT_TRUE((*second)->resumed()) << version;
  }
}

TEST(TlsConnect, IpAddressHostIsVerifiedAgainstTheAddress) {
  REQUIRE_TOOLS();
  GnutlsServ server(nettest::test_ca().localhost, "NORMAL");
  auto stream = handshake("127.0.0.1", server.port);
  EXPECT_TRUE(stream) << stream.error();
}

TEST(TlsConnect, CertificateFailuresAreHandshakeErrors) {
  REQUIRE_TOOLS();
  const auto& ca = nettest::test_ca();
  struct Case {
    fs::path cert;
    std::string expect;
  } cases[] = {{ca.wrong_name, "does not match"}, {ca.expired, "expired"}, {ca.untrusted, "issuer is unknown"}};
  for (const auto& c : cases) {
    GnutlsServ server(c.cert, "NORMAL");
    auto stream = handshake("localhost", server.port);
    ASSERT_FALSE(stream) << c.cert;
    EXPECT_TRUE(stream.error().starts_with("localhost: TLS: certificate refused: ")) << stream.error();
    EXPECT_NE(stream.error().find(c.expect), std::string::npos) << stream.error();
    EXPECT_TRUE(net::is_certificate_failure("example.com: " + stream.error()));
  }
}

// Anchors reach the verifier only when a chain names them, as its top's issuer
// or as one of its certificates.
TEST(TlsConnect, ChainsThroughAnIntermediateReachTheirAnchor) {
  REQUIRE_TOOLS();
  const auto& ca = nettest::test_ca();
  nettest::TempDir dir;
  const fs::path ca_key = ca.ca_cert.parent_path() / "ca.key";
  nettest::write_text(dir / "mid.tmpl",
                      "cn = \"Larkspan Test Intermediate\"\nca\ncert_signing_key\nexpiration_days = 30\n");
  nettest::write_text(dir / "leaf.tmpl", "cn = \"localhost\"\ndns_name = \"localhost\"\nexpiration_days = 30\n"
                                         "tls_www_server\nsigning_key\n");
  const std::string log = (dir / "certtool.log").string();
  ASSERT_TRUE(nettest::run(
      {"certtool", "--generate-privkey", "--key-type=ecdsa", "--outfile", (dir / "mid.key").string()}, log));
  ASSERT_TRUE(nettest::run({"certtool", "--generate-certificate", "--load-privkey", (dir / "mid.key").string(),
                            "--template", (dir / "mid.tmpl").string(), "--load-ca-certificate", ca.ca_cert.string(),
                            "--load-ca-privkey", ca_key.string(), "--outfile", (dir / "mid.pem").string()},
                           log));
  ASSERT_TRUE(nettest::run({"certtool", "--generate-certificate", "--load-privkey", ca.key.string(), "--template",
                            (dir / "leaf.tmpl").string(), "--load-ca-certificate", (dir / "mid.pem").string(),
                            "--load-ca-privkey", (dir / "mid.key").string(), "--outfile",
                            (dir / "leaf.pem").string()},
                           log));
  const std::string leaf = nettest::read_text(dir / "leaf.pem");
  const std::string mid = nettest::read_text(dir / "mid.pem");
  const std::string root = nettest::read_text(ca.ca_cert);
  struct Case {
    std::string chain;
    bool trusted;
  } cases[] = {{leaf + mid, true}, {leaf + mid + root, true}, {leaf, false}};
  for (const auto& c : cases) {
    nettest::write_text(dir / "chain.pem", c.chain);
    GnutlsServ server(dir / "chain.pem", "NORMAL");
    auto stream = handshake("localhost", server.port);
    EXPECT_EQ(bool(stream), c.trusted) << (stream ? "" : stream.error());
    if (!c.trusted && !stream) {
      EXPECT_NE(stream.error().find("issuer is unknown"), std::string::npos) << stream.error();
    }
  }
}

TEST(TlsConnect, OldProtocolVersionsAreRefused) {
  REQUIRE_TOOLS();
  GnutlsServ server(nettest::test_ca().localhost, "NORMAL:-VERS-ALL:+VERS-TLS1.1:+VERS-TLS1.0");
  auto stream = handshake("localhost", server.port);
  ASSERT_FALSE(stream);
  EXPECT_TRUE(stream.error().starts_with("localhost: TLS: ")) << stream.error();
  EXPECT_FALSE(net::is_certificate_failure(stream.error())) << stream.error();
}

TEST(TlsConnect, ServerWithoutAlpnGivesNone) {
  REQUIRE_TOOLS();
  GnutlsServ server(nettest::test_ca().localhost, "NORMAL", "h2");
  auto stream = handshake("localhost", server.port);
  ASSERT_TRUE(stream) << stream.error();
  EXPECT_EQ((*stream)->alpn(), std::nullopt);
  GnutlsServ h2(nettest::test_ca().localhost, "NORMAL", "h2");
  auto chosen = handshake("localhost", h2.port, net::tls_config_h2());
  ASSERT_TRUE(chosen) << chosen.error();
  EXPECT_EQ((*chosen)->alpn(), std::optional<std::string>("h2"));
}

TEST(TlsConnect, BadServerNameFailsBeforeSendingAnything) {
  nettest::ScriptServer server([](int fd, int) {
    char c;
    recv(fd, &c, 1, 0);
  });
  auto socket = net::dns::connect_tcp("127.0.0.1", server.port());
  ASSERT_TRUE(socket);
  auto stream = net::tls::connect("bad host", server.port(), std::move(*socket), net::tls_config_http1());
  ASSERT_FALSE(stream);
  EXPECT_EQ(stream.error(), "bad server name: invalid dns name");
}

// A server that trickles its first handshake record a byte at a time keeps
// every receive within the socket's read timeout: the handshake as a whole
// has its own time, and then fails as timed out.
TEST(TlsConnect, TrickledHandshakeFailsAtItsDeadline) {
  nettest::ScriptServer server([](int fd, int) {
    char hello[4096];
    if (recv(fd, hello, sizeof hello, 0) <= 0) return;
    const std::string record = std::string("\x16\x03\x03\x00\x80", 5) + std::string(0x80, '\x02');
    for (char c : record) {
      if (send(fd, &c, 1, MSG_NOSIGNAL) != 1) return;
      usleep(100'000);
    }
  });
  auto socket = net::dns::connect_tcp("127.0.0.1", server.port());
  ASSERT_TRUE(socket);
  auto stream = net::tls::connect("127.0.0.1", server.port(), std::move(*socket), net::tls_config_http1(),
                                  std::chrono::seconds(1));
  ASSERT_FALSE(stream);
  EXPECT_EQ(stream.error(), "127.0.0.1: TLS: timed out");
}

}  // namespace

namespace {

// A TLS server of the test's own that sends `response` and then drops the TCP
// connection without the closing alert. Given pieces, it sends them a pause
// apart in records of at most `record` bytes, and (unless `cut`) holds the
// connection until the client closes it.
struct TruncatingServer {
  std::vector<std::string> pieces;
  int pause_ms = 0;
  size_t record = 16'384;
  bool cut = true;
  nettest::ScriptServer server;
  explicit TruncatingServer(std::string r) : TruncatingServer({std::move(r)}, 0, 16'384, true) {}
  TruncatingServer(std::vector<std::string> p, int pause, size_t most, bool cut_short)
      : pieces(std::move(p)), pause_ms(pause), record(most), cut(cut_short),
        server([this](int fd, int) { serve(fd); }) {}

  void serve(int fd) {
    const auto& ca = nettest::test_ca();
    gnutls_certificate_credentials_t cred;
    gnutls_certificate_allocate_credentials(&cred);
    gnutls_certificate_set_x509_key_file(cred, ca.localhost.c_str(), ca.key.c_str(), GNUTLS_X509_FMT_PEM);
    gnutls_session_t session;
    gnutls_init(&session, GNUTLS_SERVER);
    gnutls_set_default_priority(session);
    gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, cred);
    gnutls_transport_set_int(session, fd);
    int rc;
    do {
      rc = gnutls_handshake(session);
    } while (rc < 0 && !gnutls_error_is_fatal(rc));
    if (rc >= 0) {
      char buffer[4096];
      gnutls_record_recv(session, buffer, sizeof buffer);
      for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
        const std::string& piece = pieces[i];
        for (size_t sent = 0; sent < piece.size();) {  // one record at most per call
          ssize_t n = gnutls_record_send(session, piece.data() + sent, std::min(record, piece.size() - sent));
          if (n <= 0) break;
          sent += static_cast<size_t>(n);
        }
      }
      while (!cut && gnutls_record_recv(session, buffer, sizeof buffer) > 0) {
      }
    }
    gnutls_deinit(session);  // no bye: the socket just closes
    gnutls_certificate_free_credentials(cred);
  }

  net::Request request() const {
    net::Request request;
    request.url = *net::Url::parse("https://localhost:" + std::to_string(server.port()) + "/");
    return request;
  }

  // What a fetch of the server's one page gives: the body or the error.
  base::Result<net::Response> fetch() {
    net::NetClient client;
    return net::fetch(client, request());
  }

  base::Result<std::string> fetch_whole() {
    auto r = fetch();
    if (!r) return base::fail(r.error());
    return std::string(r->body->begin(), r->body->end());
  }

  // The page read in pieces of `size` bytes as they come, or the error.
  base::Result<std::string> fetch_in_pieces(size_t size) {
    net::NetClient client;
    auto r = net::fetch_stream(client, request());
    if (!r) return base::fail(r.error());
    std::string body;
    std::vector<uint8_t> piece(size);
    for (;;) {
      auto n = r->body.read(piece.data(), piece.size());
      if (!n) return base::fail(n.error());
      if (*n == 0) return body;
      body.append(piece.begin(), piece.begin() + static_cast<ptrdiff_t>(*n));
    }
  }
};

std::string patterned(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  return bytes;
}

TEST(TlsTruncation, LengthFramedBodyIsTruncatedUntilCloseBodyEnds) {
  REQUIRE_TOOLS();
  struct Case {
    std::string response;
    std::string result;
  } cases[] = {{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b", "localhost: body truncated"},
               {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil the end", "until the end"}};
  for (const auto& c : cases) {
    TruncatingServer tls(c.response);
    auto r = tls.fetch();
    EXPECT_EQ(r ? std::string(r->body->begin(), r->body->end()) : r.error(), c.result);
  }
}

// Whole bodies over TLS are taken from the decrypted records as they come,
// whatever the framing and wherever record boundaries fall.
TEST(TlsBodies, WholeBodiesAcrossRecords) {
  REQUIRE_TOOLS();
  const std::string bytes = patterned(700'000);
  std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  size_t at = 0;
  for (size_t size : {1, 16'383, 16'385, 5, 300'000, 70'000}) {
    char line[32];
    std::snprintf(line, sizeof line, "%zx\r\n", size);
    chunked += line + bytes.substr(at, size) + "\r\n";
    at += size;
  }
  struct Case {
    std::string response;
    std::string body;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 700000\r\n\r\n" + bytes, bytes},
      {chunked + "0\r\n\r\n", bytes.substr(0, at)},
      {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + bytes, bytes},
  };
  for (const auto& c : cases) {
    TruncatingServer tls(c.response);
    auto r = tls.fetch();
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(std::string(r->body->begin(), r->body->end()) == c.body) << c.response.substr(0, 40);
  }
}

// A body of known length arriving slowly, in records of any size, is read
// exact, whole or in pieces, without waiting for records past its last bytes
// (the server holds the connection open after them); a server leaving midway
// cuts the body at once.
TEST(TlsBodies, SlowBodiesOfKnownLengthEndWithTheirLastRecord) {
  REQUIRE_TOOLS();
  using namespace std::chrono;
  const std::string bytes = patterned(600'001);
  auto pieces_of = [&](size_t count) {
    std::vector<std::string> pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 600001\r\n\r\n"};
    const size_t size = bytes.size() / count + 1;
    for (size_t at = 0; at < bytes.size(); at += size) pieces.push_back(bytes.substr(at, size));
    return pieces;
  };
  for (size_t record : {16'384, 777, 50}) {
    SCOPED_TRACE(record);
    for (bool whole : {true, false}) {
      TruncatingServer tls(pieces_of(8), 30, record, false);
      const auto start = steady_clock::now();
      auto body = whole ? tls.fetch_whole() : tls.fetch_in_pieces(100'000);
      ASSERT_TRUE(body) << body.error();
      EXPECT_TRUE(*body == bytes) << body->size();
      EXPECT_LT(steady_clock::now() - start, seconds(10));
    }
  }
  auto pieces = pieces_of(8);
  pieces.resize(4);
  TruncatingServer tls(pieces, 30, 16'384, true);
  const auto start = steady_clock::now();
  auto r = tls.fetch();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "localhost: body truncated");
  EXPECT_LT(steady_clock::now() - start, seconds(10));
}

}  // namespace
