/*
 * Runs real servers and scripted ones on loopback ports for network tests, with certificates made
 * on the spot by certtool. The server fixtures share one pattern: get the test authority, pick a
 * free port, write any configuration into a temporary folder, start the program as a child
 * process, then wait until its port accepts connections. The authority is built once per process,
 * on first use, and an empty TestCa stands for failure. The path of its anchors file is fixed
 * earlier, so that the environment variable naming it can be set before any certificate exists.
 * ScriptServer needs no program: it hands each accepted connection to a test's own handler on a
 * thread.
 */
#include "support/servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

extern char** environ;

namespace nettest {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "larkspan-net-XXXXXX").string();
  // mkdtemp rewrites the X's in place, so the pattern must be a writable buffer. On failure path_
  // stays empty and the destructor removes nothing.
  if (mkdtemp(pattern.data())) path_ = pattern;
  owner_ = getpid();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A forked child, such as that of a death test, inherits this object; comparing process ids
  // keeps its exit from deleting the folder its parent still uses.
  if (!path_.empty() && owner_ == getpid()) fs::remove_all(path_, ignored);
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A file that cannot be opened reads as an empty string, so callers may poll a log before its
// server has created it.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Binds with port 0 so that the kernel chooses, then asks which port it gave. The socket is closed
// before returning so that a server can bind the number; nothing reserves it from then on, so it
// should be used promptly.
uint16_t free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

namespace {

// A TCP socket listening on a loopback port the kernel picks, with its
// address.
int listen_on_loopback(int backlog, sockaddr_in& a) {
  // Close-on-exec keeps the server programs spawned by other fixtures from inheriting this socket
  // and holding the port open.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  a = sockaddr_in{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(fd, backlog);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return fd;
}

}  // namespace

// Makes a port on which new connection attempts hang instead of being accepted or refused: nothing
// ever calls accept, and the constructor fills the tiny queue that a backlog of 0 leaves.
Blackhole::Blackhole() {
  sockaddr_in a;
  fd = listen_on_loopback(0, a);
  port = ntohs(a.sin_port);
  for (int i = 0; i < 2; ++i) {
    // Non-blocking, because a connect that finds the queue full would otherwise stall the
    // constructor itself. The descriptors stay open until the destructor so that the queue stays
    // full.
    int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(c);
  }
  // Gives the kernel time to finish the handshakes, so the queue is already full when the test
  // makes its own connection.
  usleep(50'000);
}

Blackhole::~Blackhole() {
  for (int c : fillers) close(c);
  close(fd);
}

// A name with a slash is tested as a path; any other is looked for in PATH and then in the sbin
// folders, which are often absent from an ordinary user's PATH. spawn looks in the same sbin
// folders, so a program found there can also be started.
bool have_program(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  for (const char* extra : {"/usr/sbin/", "/sbin/"}) {
    if (access((extra + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Starts a program without waiting for it and returns its process id, or -1 if it could not be
// started. Input comes from /dev/null and both outputs go to the log. The caller must reap the
// child.
pid_t spawn(const std::vector<std::string>& argv, const fs::path& log) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Appending lets several commands share one log, as the certtool runs do. Standard output must
  // be opened before the next action copies it to standard error.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  std::string program = argv[0];
  // A match in sbin turns the name into a full path, which wins over PATH and also makes the
  // second round skip its check. argv[0] still holds the name as given.
  for (const char* dir : {"/usr/sbin/", "/sbin/"}) {
    if (program.find('/') == std::string::npos && access((dir + program).c_str(), X_OK) == 0) {
      program = dir + program;
    }
  }
  if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Runs a program to its end and returns true only for exit status 0. Polling rather than a
// blocking wait allows the 60-second limit, after which the child is killed and reaped.
bool run(const std::vector<std::string>& argv, const fs::path& log) {
  pid_t pid = spawn(argv, log);
  if (pid < 0) return false;
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    usleep(5000);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Process::Process(const std::vector<std::string>& argv, const fs::path& log) : pid_(spawn(argv, log)) {}

// Asks politely first, so that a server can shut down in order, and allows 200 waits of 10 ms,
// about two seconds, before SIGKILL. The last wait blocks, leaving no zombie behind.
Process::~Process() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    usleep(10'000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

bool Process::running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

// Tries a full TCP connection every 10 ms for up to ten seconds. Each try takes a new socket,
// since one whose connect failed cannot portably be used again. The server sees the successful try
// as a client that leaves without sending anything.
bool wait_for_port(uint16_t port) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    if (ok) return true;
    usleep(10'000);
  }
  return false;
}

namespace {

// Writes a certtool template and makes name.pem from it. All leaves share one private key, so a
// server can be given any of these certificates with the same key file.
bool make_leaf(const fs::path& dir, const std::string& name, const std::string& fields, bool self_signed,
               const TestCa& ca) {
  write_text(dir / (name + ".tmpl"), fields + "tls_www_server\nsigning_key\n");
  std::vector<std::string> argv = {"certtool", "--load-privkey", ca.key.string(), "--template",
                                   (dir / (name + ".tmpl")).string(), "--outfile",
                                   (dir / (name + ".pem")).string()};
  if (self_signed) {
    argv.insert(argv.begin() + 1, "--generate-self-signed");
  } else {
    argv.insert(argv.begin() + 1, "--generate-certificate");
    // Mind the two keys: ca.key in the struct is the leaf's key, while the file named ca.key in
    // dir is the authority's, used here to sign.
    for (auto s : {std::string("--load-ca-certificate"), ca.ca_cert.string(), std::string("--load-ca-privkey"),
                   (dir / "ca.key").string()}) {
      argv.push_back(s);
    }
  }
  return run(argv, dir / "certtool.log");
}

// Makes both keys, the authority's certificate and four leaves: one good, one for another host,
// one past its dates, and one signed by itself instead of the authority. The key and ca_cert paths
// must be set before make_leaf, which reads them; each step runs only if those before it
// succeeded.
TestCa build_ca() {
  static TempDir dir;  // lives until the process ends
  const fs::path d = dir.path();
  TestCa ca;
  ca.ca_cert = d / "ca.pem";
  ca.key = d / "leaf.key";
  const std::string log = (d / "certtool.log").string();
  bool ok = run({"certtool", "--generate-privkey", "--key-type=ecdsa", "--outfile", (d / "ca.key").string()}, log) &&
            run({"certtool", "--generate-privkey", "--key-type=ecdsa", "--outfile", ca.key.string()}, log);
  write_text(d / "ca.tmpl", "cn = \"Larkspan Test CA\"\nca\ncert_signing_key\nexpiration_days = 30\n");
  ok = ok && run({"certtool", "--generate-self-signed", "--load-privkey", (d / "ca.key").string(), "--template",
                  (d / "ca.tmpl").string(), "--outfile", ca.ca_cert.string()},
                 log);
  const std::string local =
      "cn = \"localhost\"\ndns_name = \"localhost\"\nip_address = \"127.0.0.1\"\nip_address = \"::1\"\n";
  ok = ok && make_leaf(d, "localhost", local + "expiration_days = 30\n", false, ca) &&
       make_leaf(d, "wrong", "cn = \"other.example\"\ndns_name = \"other.example\"\nexpiration_days = 30\n", false,
                 ca) &&
       make_leaf(d, "expired",
                 local + "activation_date = \"2020-01-01 00:00:00 UTC\"\nexpiration_date = \"2020-12-31 00:00:00 UTC\"\n",
                 false, ca) &&
       make_leaf(d, "untrusted", local + "expiration_days = 30\n", true, ca);
  // An empty result makes the fixtures that check ca.localhost give up early, for instance where
  // certtool is not installed.
  if (!ok) return TestCa{};
  ca.localhost = d / "localhost.pem";
  ca.wrong_name = d / "wrong.pem";
  ca.expired = d / "expired.pem";
  ca.untrusted = d / "untrusted.pem";
  // Only now does the anchors file come into being, at the path clients were told about from the
  // start.
  fs::copy_file(ca.ca_cert, test_ca_file(), fs::copy_options::overwrite_existing);
  return ca;
}

}  // namespace

// Only names the file and does not build the authority, so it is cheap enough to call during
// static initialisation. Function-local statics make it work whatever order the globals are set up
// in.
fs::path test_ca_file() {
  static const fs::path path = [] {
    static TempDir dir;
    return dir.path() / "anchors.pem";
  }();
  return path;
}

const TestCa& test_ca() {
  static const TestCa ca = build_ca();
  return ca;
}

// Returns before starting anything if the certificates or nginx are missing. The text in extra
// goes inside the server block, after the root, so it can add locations or override settings
// there.
Nginx::Nginx(const fs::path& root, const std::string& extra, bool http2) {
  const TestCa& ca = test_ca();
  if (ca.localhost.empty() || !have_program("nginx")) return;
  http_port = free_port();
  https_port = free_port();
  const fs::path d = dir_.path();
  std::ostringstream conf;
  // With no daemon and no master process, the spawned child is the server itself, so the SIGTERM
  // from Process reaches it. The scratch folders all lie in the temporary folder, so no system
  // directory has to be writable. The access log, kept only for http2, starts each line with the
  // connection number, which shows which requests shared a connection.
  conf << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << (d / "nginx.pid").string() << ";\n"
       << "error_log " << (d / "error.log").string() << " info;\n"
       << "events { worker_connections 256; }\n"
       << "http {\n  log_format conns '$connection $server_protocol $request_uri';\n"
       << (http2 ? "  access_log " + (d / "access.log").string() + " conns;\n" : "  access_log off;\n")
       << "  client_body_temp_path " << d.string() << "/body;\n"
       << "  proxy_temp_path " << d.string() << "/proxy;\n  fastcgi_temp_path " << d.string() << "/fastcgi;\n"
       << "  uwsgi_temp_path " << d.string() << "/uwsgi;\n  scgi_temp_path " << d.string() << "/scgi;\n"
       << "  default_type application/octet-stream;\n  keepalive_requests 10000;\n  sendfile on;\n"
       << "  server {\n    listen 127.0.0.1:" << http_port << ";\n"
       << "    listen 127.0.0.1:" << https_port << (http2 ? " ssl http2;\n" : " ssl;\n")
       << "    ssl_certificate " << ca.localhost.string() << ";\n"
       << "    ssl_certificate_key " << ca.key.string() << ";\n"
       << "    root " << root.string() << ";\n" << extra << "\n  }\n}\n";
  write_text(d / "nginx.conf", conf.str());
  process_ = std::make_unique<Process>(
      std::vector<std::string>{"nginx", "-p", d.string(), "-c", (d / "nginx.conf").string(), "-e",
                               (d / "error.log").string()},
      d / "stderr.log");
  ok_ = wait_for_port(http_port) && wait_for_port(https_port);
}

std::string Nginx::log() const { return read_text(dir_.path() / "error.log") + read_text(dir_.path() / "stderr.log"); }

GnutlsServ::GnutlsServ(const fs::path& cert, const std::string& priority, const std::string& alpn) {
  const TestCa& ca = test_ca();
  port = free_port();
  process_ = std::make_unique<Process>(
      std::vector<std::string>{"gnutls-serv", "--http", "--disable-client-cert", "--port", std::to_string(port),
                               "--x509certfile", cert.string(), "--x509keyfile", ca.key.string(), "--priority",
                               priority, "--alpn", alpn},
      dir_.path() / "serv.log");
  // There is no check for the program beforehand: if it cannot start, this turns false once the
  // ten seconds of waiting are over.
  ok_ = wait_for_port(port);
}

std::string GnutlsServ::log() const { return read_text(dir_.path() / "serv.log"); }

Caddy::Caddy(const fs::path& root) {
  const TestCa& ca = test_ca();
  if (ca.localhost.empty() || !have_program("caddy")) return;
  https_port = free_port();
  const fs::path d = dir_.path();
  std::ostringstream conf;
  // The admin endpoint is off so that instances do not compete for its fixed port, and automatic
  // HTTPS is off so that the test certificate is used as given.
  conf << "{\n\tadmin off\n\tauto_https off\n\tstorage file_system " << (d / "data").string() << "\n"
       << "\tservers {\n\t\tprotocols h1 h2 h3\n\t}\n}\n"
       << "https://localhost:" << https_port << ", https://127.0.0.1:" << https_port << " {\n"
       << "\tbind 127.0.0.1\n\ttls " << ca.localhost.string() << " " << ca.key.string() << "\n"
       << "\troot * " << root.string() << "\n\tfile_server\n"
       << "\tlog {\n\t\toutput file " << (d / "access.log").string() << "\n\t\tformat json\n\t}\n}\n";
  write_text(d / "Caddyfile", conf.str());
  // caddy keeps its state under HOME and the XDG folders: all inside ours.
  process_ = std::make_unique<Process>(
      std::vector<std::string>{"env", "HOME=" + d.string(), "XDG_DATA_HOME=" + d.string(),
                               "XDG_CONFIG_HOME=" + d.string(), "caddy", "run", "--config", (d / "Caddyfile").string(), "--adapter", "caddyfile"},
      d / "stderr.log");
  // This proves only that the TCP side is up; HTTP/3 runs over UDP on the same port number and is
  // not probed.
  ok_ = wait_for_port(https_port);
}

// Returns (uri, protocol) pairs in log order. An entry may be written after the client has its
// response, so the whole log is read again every 10 ms until it holds n entries or about two
// seconds pass; the result can then be shorter than n, or longer if more were logged.
std::vector<std::pair<std::string, std::string>> Caddy::requests(size_t n) const {
  std::vector<std::pair<std::string, std::string>> out;
  const std::regex entry(R"re("proto":"([^"]*)".*?"uri":"([^"]*)")re");
  for (int i = 0; i < 200; ++i) {
    out.clear();
    std::istringstream lines(read_text(dir_.path() / "access.log"));
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      // The groups are swapped: a line with "proto":"HTTP/2.0" and later "uri":"/a" gives {"/a",
      // "HTTP/2.0"}.
      if (std::regex_search(line, m, entry)) out.emplace_back(m[2], m[1]);
    }
    if (out.size() >= n) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return out;
}

std::string Caddy::log() const { return read_text(dir_.path() / "stderr.log"); }

// One thread accepts, and each connection gets a worker that runs the handler and then closes the
// socket, so handlers must not close it themselves. They may run at the same time, and index tells
// them apart in order of acceptance.
ScriptServer::ScriptServer(Handler handle) : handle_(std::move(handle)) {
  sockaddr_in a;
  listen_fd_ = listen_on_loopback(64, a);
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] {
    while (!stopping_) {
      pollfd p{listen_fd_, POLLIN, 0};
      // The 50 ms timeout lets the loop notice stopping_ even when no client ever connects.
      if (poll(&p, 1, 50) <= 0) continue;
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      int index = accepted_.fetch_add(1);
      std::lock_guard lock(mutex_);
      workers_.emplace_back([this, fd, index] {
        handle_(fd, index);
        close(fd);
      });
    }
  });
}

// The acceptor is joined first so that no worker can be added while the others are joined. A
// handler that does not return keeps this destructor waiting.
ScriptServer::~ScriptServer() {
  stopping_ = true;
  acceptor_.join();
  close(listen_fd_);
  std::lock_guard lock(mutex_);
  for (auto& w : workers_) w.join();
}

// Reads up to the blank line, then as much body as Content-Length asks for. If the peer closes or
// sends nothing for five seconds during the headers, what has arrived so far is returned, possibly
// an empty string.
std::string ScriptServer::read_request(int fd) {
  std::string data;
  char buffer[4096];
  size_t head_end;
  for (;;) {
    head_end = data.find("\r\n\r\n");
    if (head_end != std::string::npos) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return data;
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return data;
    data.append(buffer, static_cast<size_t>(n));
  }
  size_t length = 0;
  std::string lower = data.substr(0, head_end);
  for (char& c : lower) c = static_cast<char>(tolower(c));
  // Matching the line break too keeps the name from being found inside another header; its 17
  // characters are skipped to reach the number. With the head ending at 40 and a length of 5, the
  // loop below reads until 40 + 4 + 5 = 49 bytes are there.
  if (auto at = lower.find("\r\ncontent-length:"); at != std::string::npos) {
    length = std::strtoul(lower.c_str() + at + 17, nullptr, 10);
  }
  while (data.size() < head_end + 4 + length) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  return data;
}

void ScriptServer::send_all(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // connection into an error, which ends the sending quietly, where SIGPIPE would kill the test
    // process.
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace nettest

namespace nettest {
// Every TLS test trusts the test authority through the variable the client reads
// at its first TLS connection.
const bool kCaFileNamed = setenv("LARKSPAN_CA_FILE", test_ca_file().c_str(), 1) == 0;
}  // namespace nettest
