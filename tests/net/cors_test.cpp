#include "net/cors.h"

#include <gtest/gtest.h>

#include "net/headers.h"

namespace {

net::Url url(const char* text) { return *net::Url::parse(text); }

// The crossorigin attribute's values, and what CORS mode makes of a request:
// the Origin field and the cookies, to another origin only.
TEST(Cors, ModesShapeTheRequest) {
  EXPECT_EQ(net::cors_mode_of_attribute(std::nullopt), net::CorsMode::None);
  for (const char* anonymous : {"", "anonymous", "ANONYMOUS", "bogus"})
    EXPECT_EQ(net::cors_mode_of_attribute(anonymous), net::CorsMode::Anonymous) << anonymous;
  EXPECT_EQ(net::cors_mode_of_attribute("Use-Credentials"), net::CorsMode::Credentials);

  struct Case {
    const char* target;
    net::CorsMode mode;
    const char* origin;  // the Origin field, or null for none
    bool cookie;
  } cases[] = {
      {"https://img.test/a.png", net::CorsMode::None, nullptr, true},
      {"https://img.test/a.png", net::CorsMode::Anonymous, "https://www.example.com", false},
      {"https://img.test/a.png", net::CorsMode::Credentials, "https://www.example.com", true},
      {"https://www.example.com/own.png", net::CorsMode::Anonymous, nullptr, true},
      {"http://www.example.com/other-scheme.png", net::CorsMode::Anonymous, "https://www.example.com", false},
  };
  const net::Url page = url("https://www.example.com/page");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    net::NetClient client;
    net::Request request;
    request.url = url(c.target);
    request.destination = net::kImage;
    request.referrer = page;
    client.cookie_jar.set_cookie(request.url, "k=v", false);
    net::apply_cors_mode(request, page, c.mode);
    auto fields = net::build_request_headers(client, request);
    auto origin = net::find_header(fields, "origin");
    EXPECT_EQ(origin.has_value(), c.origin != nullptr);
    if (c.origin && origin) EXPECT_EQ(*origin, c.origin);
    EXPECT_EQ(*net::find_header(fields, "sec-fetch-mode"), c.origin ? "cors" : "no-cors");
    EXPECT_EQ(net::find_header(fields, "cookie").has_value(), c.cookie);
  }
}

// Which answers a CORS request may use.
TEST(Cors, AnswersAreSharedByTheirServers) {
  struct Case {
    const char* from;
    std::vector<std::pair<std::string, std::string>> headers;
    net::CorsMode mode;
    bool allowed;
  } cases[] = {
      {"https://www.example.com/own.png", {}, net::CorsMode::Anonymous, true},
      {"data:image/png;base64,AA", {}, net::CorsMode::Credentials, true},
      {"https://img.test/a.png", {}, net::CorsMode::Anonymous, false},
      {"https://img.test/a.png", {{"Access-Control-Allow-Origin", " * "}}, net::CorsMode::Anonymous, true},
      {"https://img.test/a.png", {{"Access-Control-Allow-Origin", "https://www.example.com"}},
       net::CorsMode::Anonymous, true},
      {"https://img.test/a.png", {{"Access-Control-Allow-Origin", "https://example.com"}}, net::CorsMode::Anonymous,
       false},
      {"https://img.test/a.png", {{"Access-Control-Allow-Origin", "https://www.example.com/"}},
       net::CorsMode::Anonymous, false},
      {"https://img.test/a.png",
       {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Allow-Credentials", "true"}},
       net::CorsMode::Credentials, false},
      {"https://img.test/a.png", {{"Access-Control-Allow-Origin", "https://www.example.com"}},
       net::CorsMode::Credentials, false},
      {"https://img.test/a.png",
       {{"Access-Control-Allow-Origin", "https://www.example.com"}, {"Access-Control-Allow-Credentials", "TRUE"}},
       net::CorsMode::Credentials, false},
      {"https://img.test/a.png",
       {{"access-control-allow-origin", "https://www.example.com"}, {"access-control-allow-credentials", "true"}},
       net::CorsMode::Credentials, true},
  };
  const net::Url page = url("https://www.example.com/page");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    net::Response response;
    response.url = url(c.from);
    response.headers = c.headers;
    EXPECT_EQ(net::cors_allows(page, response, c.mode), c.allowed);
  }
}

// An answer is the page's own only when it and every URL that redirected to
// it are of the page's origin; a CORS request that left the origin needs the
// server's Access-Control-Allow-Origin even when it came back.
TEST(Cors, RedirectsDecideWhoseTheAnswerIs) {
  struct Case {
    const char* to;
    std::vector<const char*> redirects;
    const char* allow;  // Access-Control-Allow-Origin, or null for none
    bool own, allowed;
  } cases[] = {
      {"https://www.example.com/a.png", {}, nullptr, true, true},
      {"https://www.example.com/a.png", {"https://www.example.com/redirect"}, nullptr, true, true},
      {"https://img.test/a.png", {"https://www.example.com/redirect"}, nullptr, false, false},
      {"https://img.test/a.png", {"https://www.example.com/redirect"}, "*", false, true},
      {"https://www.example.com/a.png", {"https://www.example.com/go", "https://img.test/back"}, nullptr, false,
       false},
      {"https://www.example.com/a.png", {"https://img.test/back"}, "https://www.example.com", false, true},
      {"http://www.example.com/a.png", {"https://www.example.com/redirect"}, nullptr, false, false},
  };
  const net::Url page = url("https://www.example.com/page");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to + std::string(" after ") + std::to_string(c.redirects.size()));
    net::Response response;
    response.url = url(c.to);
    for (const char* from : c.redirects) response.redirects.push_back(url(from));
    if (c.allow) response.headers = {{"Access-Control-Allow-Origin", c.allow}};
    EXPECT_EQ(net::same_origin_answer(page.origin_string(), response), c.own);
    EXPECT_EQ(net::same_origin_answer(std::nullopt, response), false);
    EXPECT_EQ(net::cors_allows(page, response, net::CorsMode::Anonymous), c.allowed);
  }
}

}  // namespace
