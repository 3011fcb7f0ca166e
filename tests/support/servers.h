// Loopback servers for the network tests: child processes (nginx, gnutls-serv),
// a test certificate authority made with certtool, and a scripted TCP server.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

// A fresh folder under /tmp, removed with everything in it when dropped by
// the process that made it: a forked child (a death test) that exits runs the
// destructors of its copies of static folders, and must leave them in place.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
  pid_t owner_ = -1;
};

void write_text(const std::filesystem::path& path, const std::string& text);
std::string read_text(const std::filesystem::path& path);

// A port on 127.0.0.1 that nothing listens on right now.
uint16_t free_port();

// A loopback listener whose accept queue is full: further connection attempts
// get no answer at all, like an address that drops packets.
struct Blackhole {
  Blackhole();
  ~Blackhole();
  Blackhole(const Blackhole&) = delete;
  Blackhole& operator=(const Blackhole&) = delete;
  int fd = -1;
  std::vector<int> fillers;
  uint16_t port = 0;
};

// True when `program` is found on PATH (or at an absolute path).
bool have_program(const std::string& program);

// Starts argv (a bare name is also looked for in /usr/sbin and /sbin) with
// stdin from /dev/null and stdout and stderr appended to `log`: its pid, or
// -1 when it could not start.
pid_t spawn(const std::vector<std::string>& argv, const std::filesystem::path& log);

// Runs argv to its end with a 60 s limit; true on exit status 0.
bool run(const std::vector<std::string>& argv, const std::filesystem::path& log = "/dev/null");

// A child process stopped (SIGTERM, then SIGKILL) and reaped when dropped.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::filesystem::path& log);
  ~Process();
  bool running();

 private:
  pid_t pid_ = -1;
};

// Waits up to 10 s until a TCP connection to 127.0.0.1:port succeeds.
bool wait_for_port(uint16_t port);

// A certificate authority and leaf certificates signed by it (ECDSA P-256).
struct TestCa {
  std::filesystem::path ca_cert;
  std::filesystem::path key;       // one key for every leaf
  std::filesystem::path localhost;  // localhost, 127.0.0.1 and ::1
  std::filesystem::path wrong_name;  // only "other.example"
  std::filesystem::path expired;     // localhost, valid only in 2020
  std::filesystem::path untrusted;   // localhost, self-signed
};

// Made once per test process in its own folder; empty paths when certtool fails.
const TestCa& test_ca();

// The folder of test_ca(); set as LARKSPAN_CA_FILE's target before any TLS use.
std::filesystem::path test_ca_file();

// nginx serving `root` over HTTP (http_port) and HTTPS (https_port) with the
// test CA's localhost certificate; `extra` goes into the server blocks. Files
// go out with sendfile, as a stock install serves them, so that over loopback
// the server is not slower than the client being measured. With `http2` the
// HTTPS port offers HTTP/2, and every request is logged to access_log() as
// "connection-serial protocol uri".
class Nginx {
 public:
  Nginx(const std::filesystem::path& root, const std::string& extra = {}, bool http2 = false);
  std::filesystem::path access_log() const { return dir_.path() / "access.log"; }
  bool ok() const { return ok_; }
  uint16_t http_port = 0;
  uint16_t https_port = 0;
  std::string log() const;

 private:
  TempDir dir_;
  std::unique_ptr<Process> process_;
  bool ok_ = false;
};

// gnutls-serv answering HTTP on 127.0.0.1:port with `cert`, one of the test
// CA's leaves, under the TLS priority string and ALPN protocol given.
class GnutlsServ {
 public:
  GnutlsServ(const std::filesystem::path& cert, const std::string& priority, const std::string& alpn = "http/1.1");
  bool ok() const { return ok_; }
  uint16_t port = 0;
  std::string log() const;

 private:
  TempDir dir_;
  std::unique_ptr<Process> process_;
  bool ok_ = false;
};

// caddy serving `root` on 127.0.0.1:https_port with the test CA's localhost
// certificate: HTTP/1.1 and HTTP/2 over TCP, HTTP/3 over UDP on the same port,
// advertised in Alt-Svc. Every request is logged with its protocol.
class Caddy {
 public:
  explicit Caddy(const std::filesystem::path& root);
  bool ok() const { return ok_; }
  uint16_t https_port = 0;
  // The logged requests in order: (path, protocol such as "HTTP/3.0"), once
  // at least `n` are there or 2 s passed.
  std::vector<std::pair<std::string, std::string>> requests(size_t n = 0) const;
  std::string log() const;

 private:
  TempDir dir_;
  std::unique_ptr<Process> process_;
  bool ok_ = false;
};

// A TCP server on 127.0.0.1 that runs `handle` for every accepted connection on
// its own thread and records the bytes each connection's handler received.
class ScriptServer {
 public:
  using Handler = std::function<void(int fd, int index)>;
  explicit ScriptServer(Handler handle);
  ~ScriptServer();
  uint16_t port() const { return port_; }
  int connections() const { return accepted_.load(); }

  // Reads one request head (up to the empty line) and, with Content-Length, its body.
  static std::string read_request(int fd);
  static void send_all(int fd, const std::string& bytes);

 private:
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<int> accepted_{0};
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  Handler handle_;
};

}  // namespace nettest
