// An https page's requests over plain http, end to end: which reach the
// server, what the page sees and what its console says.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "../page/site_server.h"
#include "base/file.h"
#include "support/servers.h"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The request targets the server logged ("serial protocol uri" lines).
std::set<std::string> requested(const nettest::Nginx& server) {
  std::set<std::string> out;
  std::istringstream lines(base::read_file(server.access_log().string()).value_or(""));
  for (std::string line; std::getline(lines, line);) {
    if (size_t space = line.rfind(' '); space != std::string::npos) out.insert(line.substr(space + 1));
  }
  return out;
}

// The page is served over https from localhost. Its /m/ resources are asked
// for at [::ffff:127.0.0.1], an address outside loopback's ranges that still
// reaches the same server, so a blocked request would show in the log; its
// /l/ ones at 127.0.0.1, which is trustworthy and so no mixed content.
TEST(MixedContent, AnHttpsPageSendsNoInsecureRequestsButImages) {
  nettest::TempDir root;
  const std::string types =
      "    types { text/html html; text/javascript js; text/css css; image/bmp bmp; application/json json; }\n";
  nettest::Nginx server(root.path(), types, true);
  if (!server.ok()) GTEST_SKIP() << "nginx or certtool missing: " << server.log();
  const std::string port = std::to_string(server.http_port);
  const std::string m = "http://[::ffff:127.0.0.1]:" + port + "/m", l = "http://127.0.0.1:" + port + "/l";
  write(root / "page.html",
        "<!doctype html><title>t</title>"
        "<style>@font-face { font-family: F; src: url(" + m + "/font.woff); } p { font-family: F; }</style>"
        "<link rel=stylesheet href='" + m + "/sheet.css'><link rel=stylesheet href='" + l + "/sheet.css'>"
        "<p id=mp>x</p><p id=lp>y</p>"
        "<script src='" + m + "/script.js'></script><script src='" + l + "/script.js'></script>"
        "<img id=img src='" + m + "/img.bmp'><iframe src='" + m + "/frame.html'></iframe>"
        "<iframe src='" + l + "/frame.html'></iframe><object data='" + m + "/doc.pdf' type=application/pdf></object>"
        "<form action='" + m + "/form' method=post></form>"
        "<script>var r = {ran: (window.ran || []).join(), m: getComputedStyle(mp).color, l: getComputedStyle(lp).color,"
        " secure: isSecureContext};"
        "fetch('" + m + "/fetch.json').then(() => r.fetch = 'ok', e => r.fetch = e.name);"
        "fetch('" + l + "/fetch.json', {mode: 'no-cors'}).then(x => r.loopfetch = x.type, e => r.loopfetch = e.name);"
        "var x = new XMLHttpRequest(); x.open('GET', '" + m + "/xhr.json');"
        "x.onerror = () => r.xhr = 'error'; x.onload = () => r.xhr = 'ok'; x.send();"
        "try { new WebSocket('ws://[::ffff:127.0.0.1]:" + port + "/m/ws'); r.ws = 'made'; } catch (e) { r.ws = e.name; }"
        "try { new WebSocket('ws://127.0.0.1:" + port + "/l/ws'); r.loopws = 'made'; } catch (e) { r.loopws = e.name; }"
        "new EventSource('" + m + "/events');</script>");
  for (const char* side : {"m", "l"}) {
    write(root / side / "script.js", std::string("window.ran = (window.ran || []).concat('") + side + "');");
    write(root / side / "sheet.css", std::string("#") + side + "p { color: rgb(1, 2, 3); }");
    write(root / side / "frame.html", "<p>frame");
    write(root / side / "doc.pdf", "%PDF-1.4");
    write(root / side / "fetch.json", "{}");
    write(root / side / "xhr.json", "{}");
    write(root / side / "font.woff", "not a font");
    write(root / side / "img.bmp", pagetest::red_bmp(3, 2));
  }

  nettest::TempDir box;
  const std::string url = "https://localhost:" + std::to_string(server.https_port) + "/page.html";
  std::string cmd = "cd '" + box.path().string() + "' && APPDATA='" + box.path().string() +
                    "/appdata' LARKSPAN_CA_FILE='" + nettest::test_ca().ca_cert.string() + "' timeout 60 '" +
                    LARKSPAN_PROGRAM "' --headless " + url +
                    " --wait 3 --console --eval 'JSON.stringify(r)' >out.txt 2>err.txt";
  int status = std::system(cmd.c_str());
  std::string err = base::read_file((box / "err.txt").string()).value_or("");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;

  // What the page saw: only the loopback script and sheet applied, fetch()
  // and XMLHttpRequest failed as network errors do, and the insecure
  // WebSocket threw. (The picture from an address host is still fetched:
  // see the request log below.)
  EXPECT_NE(err.find(R"(eval: Ok("{\"ran\":\"l\",\"m\":\"rgb(0, 0, 0)\",\"l\":\"rgb(1, 2, 3)\",\"secure\":true,)"
                     R"(\"ws\":\"SecurityError\",\"loopws\":\"made\",)"),
            std::string::npos)
      << err;
  for (const char* seen : {R"(\"fetch\":\"TypeError\")", R"(\"loopfetch\":\"opaque\")", R"(\"xhr\":\"error\")"}) {
    EXPECT_NE(err.find(seen), std::string::npos) << seen << "\n" << err;
  }

  struct Case {
    const char* path;
    const char* words;  // how the console or the request log names it
    bool sent;
  } cases[] = {
      {"/m/script.js", "requested an insecure script", false},
      {"/m/sheet.css", "requested an insecure stylesheet", false},
      {"/m/frame.html", "requested an insecure frame", false},
      {"/m/doc.pdf", "requested an insecure plugin resource", false},
      {"/m/font.woff", "requested an insecure font", false},
      {"/m/fetch.json", "requested an insecure resource", false},
      {"/m/xhr.json", "requested an insecure XMLHttpRequest endpoint", false},
      {"/m/ws", "attempted to connect to the insecure WebSocket endpoint", false},
      {"/m/events", "requested an insecure EventSource endpoint", false},
      {"/m/img.bmp", "requested an insecure image", true},
      {"/m/form", "contains a form that targets an insecure endpoint", false},
      {"/l/script.js", nullptr, true},
      {"/l/sheet.css", nullptr, true},
      {"/l/frame.html", nullptr, true},
      {"/l/fetch.json", nullptr, true},
  };
  const std::set<std::string> log = requested(server);
  EXPECT_TRUE(log.contains("/page.html")) << server.log();
  EXPECT_NE(err.find("Mixed Content: The page at '" + url + "' was loaded over HTTPS, but "), std::string::npos);
  for (const Case& c : cases) {
    EXPECT_EQ(log.contains(c.path), c.sent) << c.path;
    if (c.words) {
      // Script requests go by the URL as scripts write it back, with the
      // address in its shortest form.
      const std::string scheme = c.path == std::string("/m/ws") ? "ws://" : "http://";
      bool named = false;
      for (const char* host : {"[::ffff:127.0.0.1]", "[::ffff:7f00:1]"}) {
        named = named || err.find(std::string(c.words) + " '" + scheme + host + ":" + port + c.path + "'") !=
                             std::string::npos;
      }
      EXPECT_TRUE(named) << c.path << "\n" << err;
    }
  }
  // No request for the loopback host was called mixed content.
  EXPECT_EQ(err.find("'http://127.0.0.1:" + port), std::string::npos) << err;
}

}  // namespace
