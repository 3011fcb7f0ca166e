/*
 * Checks how a page's request to another origin is shaped, when a preflight has to go first, and
 * which answers, preflight replies and redirects the page may use. Nearly all of it is
 * table-driven: each row is turned into a net::Request or net::Response filled in by hand, passed
 * to the net function under test, and the result is compared with the row's last columns. Requests
 * get their URL before apply_cors_mode ties them to the page and a mode, and the later questions
 * (needs_preflight, preflight_allows, may_follow_redirect) are asked of that prepared request.
 * Clients, requests and answers are built anew for each row, so rows can be added or reordered
 * freely.
 */
#include "net/cors.h"

#include <gtest/gtest.h>

#include "net/headers.h"

namespace {

// The parse result is dereferenced unchecked, so text must be a valid URL; a mistyped literal is
// undefined behaviour here, not a reported test failure.
net::Url url(const char* text) { return *net::Url::parse(text); }

// The crossorigin attribute's values, and what CORS mode makes of a request:
// the Origin field (to the page's own origin as well) and the cookies (to
// another origin only).
TEST(Cors, ModesShapeTheRequest) {
  // An absent attribute and an empty one differ: std::nullopt leaves CORS off, while "" below
  // turns it on without credentials.
  EXPECT_EQ(net::cors_mode_of_attribute(std::nullopt), net::CorsMode::None);
  // Unknown words such as "bogus" fall back to Anonymous rather than to None, so a misspelt value
  // still makes the request a CORS one.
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
      // To the page's own origin it goes in CORS mode too, Origin and all, as Chromium sends it.
      {"https://www.example.com/own.png", net::CorsMode::Anonymous, "https://www.example.com", true},
      {"http://www.example.com/other-scheme.png", net::CorsMode::Anonymous, "https://www.example.com", false},
  };
  // The path matters only as a contrast: the expected Origin values hold the scheme and host
  // without "/page".
  const net::Url page = url("https://www.example.com/page");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // A new client for each row starts with an empty jar, so a cookie stored for an earlier row
    // cannot satisfy a later one.
    net::NetClient client;
    net::Request request;
    request.url = url(c.target);
    request.destination = net::kImage;
    request.referrer = page;
    // Offered to every site, so that only the CORS mode decides.
    client.cookie_jar.set_cookie(request.url, "k=v; SameSite=None; Secure", false);
    net::apply_cors_mode(request, page, c.mode);
    auto fields = net::build_request_headers(client, request);
    auto origin = net::find_header(fields, "origin");
    EXPECT_EQ(origin.has_value(), c.origin != nullptr);
    // EXPECT_EQ above does not end the test on a mismatch, so both sides are checked before either
    // is dereferenced.
    if (c.origin && origin) EXPECT_EQ(*origin, c.origin);
    // A row's null origin also stands for a request outside CORS mode, so this one column decides
    // both the Origin field and the expected fetch mode. The field is dereferenced unchecked and
    // therefore has to be present in either mode.
    EXPECT_EQ(*net::find_header(fields, "sec-fetch-mode"), c.origin ? "cors" : "no-cors");
    EXPECT_EQ(net::find_header(fields, "cookie").has_value(), c.cookie);
  }
}

// Which answers a CORS request may use.
TEST(Cors, AnswersAreSharedByTheirServers) {
  struct Case {
    const char* from;
    // A list of pairs rather than a map, so that a row can repeat a field. Two "true" values then
    // read together as a list, which no longer equals "true".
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
      // A repeated field reads as a list, which names no origin.
      {"https://img.test/a.png",
       {{"Access-Control-Allow-Origin", "https://www.example.com"}, {"Access-Control-Allow-Origin", "https://www.example.com"}},
       net::CorsMode::Anonymous, false},
      {"https://img.test/a.png",
       {{"Access-Control-Allow-Origin", "https://www.example.com"}, {"Access-Control-Allow-Credentials", "true"},
        {"Access-Control-Allow-Credentials", "true"}},
       net::CorsMode::Credentials, false},
  };
  const net::Url page = url("https://www.example.com/page");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    net::Response response;
    // The answer's own URL decides whether sharing fields are needed. The status stays at its
    // default, since these rows vary only the URL, fields and mode.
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
    // Oldest hop first, without the final URL, which is in the column before.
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
    // The std::string makes this a concatenation; adding two plain char pointers would not
    // compile. The hop count helps to tell apart rows that share a final URL.
    SCOPED_TRACE(c.to + std::string(" after ") + std::to_string(c.redirects.size()));
    net::Response response;
    response.url = url(c.to);
    for (const char* from : c.redirects) response.redirects.push_back(url(from));
    if (c.allow) response.headers = {{"Access-Control-Allow-Origin", c.allow}};
    EXPECT_EQ(net::same_origin_answer(page.origin_string(), response), c.own);
    // Without a known page origin no answer counts as the page's own, not even one with no
    // redirects.
    EXPECT_EQ(net::same_origin_answer(std::nullopt, response), false);
    EXPECT_EQ(net::cors_allows(page, response, net::CorsMode::Anonymous), c.allowed);
  }
}

}  // namespace

// The fields a CORS request may carry to another origin unasked, by name and
// value; the rest come out lower-cased, sorted and once each.
TEST(Cors, UnsafeFieldsAreThoseBeyondTheSafelist) {
  // Each pair holds the fields given and the names expected back. A safelisted name is still
  // reported when its value breaks a limit: 128 bytes of Accept pass and 129 do not, brackets or
  // quotes spoil a value, and "_" spoils a language. A single byte range may lack its start or its
  // end but not both, and "bytes=20-10" fails because it ends before it starts. In the last row
  // the two X-B fields come back as one "x-b".
  const std::pair<net::Headers, std::vector<std::string>> cases[] = {
      {{}, {}},
      {{{"Accept", "text/html, */*"}, {"Accept-Language", "de-CH, en;q=0.5"}, {"Content-Language", "fr"}}, {}},
      {{{"Content-Type", "text/plain;charset=UTF-8"}}, {}},
      {{{"content-type", " Application/X-WWW-Form-Urlencoded "}}, {}},
      {{{"Content-Type", "multipart/form-data; boundary=x"}}, {}},
      {{{"Content-Type", "application/json"}}, {"content-type"}},
      {{{"Content-Type", "text/plain garbage"}}, {"content-type"}},
      {{{"Content-Type", "text/plain; a=\"b\""}}, {"content-type"}},
      {{{"Accept", "a(b)"}}, {"accept"}},
      {{{"Accept", std::string(128, 'a')}}, {}},
      {{{"Accept", std::string(129, 'a')}}, {"accept"}},
      {{{"Accept-Language", "de_CH"}}, {"accept-language"}},
      {{{"Range", "bytes=0-"}}, {}},
      {{{"Range", "bytes=10-20"}}, {}},
      {{{"Range", "bytes=-5"}}, {}},
      {{{"Range", "bytes=20-10"}}, {"range"}},
      {{{"Range", "bytes=0-1,3-4"}}, {"range"}},
      {{{"Range", "bytes=-"}}, {"range"}},
      {{{"X-B", "1"}, {"x-a", "2"}, {"X-B", "3"}, {"Authorization", "t"}}, {"authorization", "x-a", "x-b"}},
  };
  for (const auto& [headers, want] : cases) {
    // The first row has no fields, so headers[0] may be read only after the empty check.
    SCOPED_TRACE(headers.empty() ? "none" : headers[0].first + ": " + headers[0].second);
    EXPECT_EQ(net::unsafe_header_names(headers), want);
  }
  // Safelisted values stop being so once they add up to more than 1024 bytes.
  net::Headers many;
  // Each value is 120 bytes, below the 128-byte limit, so only the sum can fail: eight fields make
  // 960 bytes and the ninth brings it to 1080, past 1024.
  for (int i = 0; i < 9; ++i) many.emplace_back(i % 2 ? "Accept" : "Content-Language", std::string(120, 'a'));
  // Going over the total taints all the safelisted fields, not just the one that crossed the
  // limit: the ninth field is a Content-Language, yet "accept" is reported too.
  EXPECT_EQ(net::unsafe_header_names(many), (std::vector<std::string>{"accept", "content-language"}));
}

// The preflight a script's request to another origin sends first, and the
// answers that let the request go.
TEST(Cors, PreflightsAskForUnsafeFieldsAndTheirAnswersDecide) {
  const net::Url page = url("https://www.example.com/page");
  // POST needs no preflight by itself, so in this test the fields alone decide. The flag has to be
  // set as well, since needs_preflight answers false without it even for an unsafe field.
  auto request_to = [&](const char* target, net::CorsMode mode, net::Headers headers) {
    net::Request request;
    request.url = url(target);
    request.referrer = page;
    request.method = "POST";
    request.headers = std::move(headers);
    net::apply_cors_mode(request, page, mode);
    request.needs_preflight_for_unsafe_fields = true;
    return request;
  };
  // Three requests that each miss one condition for a preflight: this one has only safelisted
  // fields, the next stays on the page's origin, and the third has its flag cleared.
  net::Request plain = request_to("https://api.test/x", net::CorsMode::Anonymous, {{"Content-Type", "text/plain"}});
  EXPECT_FALSE(net::needs_preflight(plain));
  net::Request own = request_to("https://www.example.com/x", net::CorsMode::Anonymous, {{"X-A", "1"}});
  EXPECT_FALSE(net::needs_preflight(own));
  net::Request unmarked = request_to("https://api.test/x", net::CorsMode::Anonymous, {{"X-A", "1"}});
  unmarked.needs_preflight_for_unsafe_fields = false;
  EXPECT_FALSE(net::needs_preflight(unmarked));

  net::Request json = request_to("https://api.test/x", net::CorsMode::Anonymous,
                                 {{"Content-Type", "application/json"}, {"X-A", "1"}});
  // The checks that follow describe the preflight of this request, so they are pointless if none
  // is needed; ASSERT ends the test here.
  ASSERT_TRUE(net::needs_preflight(json));
  net::Request asked = net::preflight_of(json);
  EXPECT_TRUE(asked.is_preflight);
  EXPECT_EQ(net::method_of(asked), "OPTIONS");
  EXPECT_FALSE(asked.body);
  EXPECT_FALSE(asked.credentials);
  EXPECT_EQ(asked.origin, std::optional<std::string>("https://www.example.com"));
  // The preflight itself is an OPTIONS request, but it names the method of the request it asks
  // for. The unsafe names are lower-cased, sorted and joined by a comma without a space. The
  // values, such as "application/json", are not sent along.
  EXPECT_EQ(asked.headers, (net::Headers{{"Access-Control-Request-Method", "POST"},
                                         {"Access-Control-Request-Headers", "content-type,x-a"}}));

  net::Request cookies = request_to("https://api.test/x", net::CorsMode::Credentials, {{"X-A", "1"}});
  const std::string own_origin = "https://www.example.com";
  // An answer allows the request when its status is a success (200 and 204 pass, 302 and 500 do
  // not), its origin fields share it, and each unsafe name is granted. Names match in any case,
  // and repeated Access-Control-Allow-Headers fields add up: "x-a" in one and "content-type" in
  // another grant both. "*" grants names only to a request without credentials.
  struct Case {
    // Points at json or cookies above, which must outlive the table.
    const net::Request* request;
    uint16_t status;
    net::Headers answer;
    bool allows;
  } cases[] = {
      {&json, 200, {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Allow-Headers", "X-A, Content-Type"}}, true},
      {&json, 204, {{"Access-Control-Allow-Origin", own_origin}, {"Access-Control-Allow-Headers", "*"}}, true},
      {&json, 200, {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Allow-Headers", "x-a"}}, false},
      {&json, 200, {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Allow-Headers", "x-a"},
                    {"access-control-allow-headers", "content-type"}}, true},
      {&json, 200, {{"Access-Control-Allow-Headers", "x-a, content-type"}}, false},
      {&json, 200, {{"Access-Control-Allow-Origin", "https://other.test"}, {"Access-Control-Allow-Headers", "*"}}, false},
      {&json, 500, {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Allow-Headers", "*"}}, false},
      {&json, 302, {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Allow-Headers", "*"}}, false},
      {&cookies, 200, {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Allow-Headers", "x-a"},
                       {"Access-Control-Allow-Credentials", "true"}}, false},
      {&cookies, 200, {{"Access-Control-Allow-Origin", own_origin}, {"Access-Control-Allow-Headers", "x-a"}}, false},
      {&cookies, 200, {{"Access-Control-Allow-Origin", own_origin}, {"Access-Control-Allow-Headers", "*"},
                       {"Access-Control-Allow-Credentials", "true"}}, false},
      {&cookies, 200, {{"Access-Control-Allow-Origin", own_origin}, {"Access-Control-Allow-Headers", "x-a"},
                       {"Access-Control-Allow-Credentials", "true"}}, true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    net::Response answer;
    answer.status = cases[i].status;
    answer.headers = cases[i].answer;
    EXPECT_EQ(net::preflight_allows(*cases[i].request, answer), cases[i].allows);
  }
  // Authorization is the exception to the wildcard: "*" does not cover it even without
  // credentials, so it has to be listed by name.
  net::Request authorization = request_to("https://api.test/x", net::CorsMode::Anonymous, {{"Authorization", "t"}});
  net::Response star;
  star.status = 200;
  star.headers = {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Allow-Headers", "*"}};
  EXPECT_FALSE(net::preflight_allows(authorization, star));
  // This adds a second field beside the "*" one, so the two are read together and the explicit
  // name settles it.
  star.headers.emplace_back("Access-Control-Allow-Headers", "authorization");
  EXPECT_TRUE(net::preflight_allows(authorization, star));
}

// A method beyond GET, HEAD and POST is asked for first, and goes only when
// the answer names it exactly ("*" only without cookies).
TEST(Cors, PreflightsAskForMethodsBeyondTheSafelisted) {
  const net::Url page = url("https://www.example.com/page");
  // No fields are set, so only the method can call for a preflight.
  auto request_to = [&](const char* method, net::CorsMode mode) {
    net::Request request;
    request.url = url("https://api.test/x");
    request.method = method;
    net::apply_cors_mode(request, page, mode);
    request.needs_preflight_for_unsafe_fields = true;
    return request;
  };
  for (const char* method : {"GET", "HEAD", "POST"}) EXPECT_FALSE(net::needs_preflight(request_to(method, net::CorsMode::Anonymous)));
  net::Request put = request_to("PUT", net::CorsMode::Anonymous);
  ASSERT_TRUE(net::needs_preflight(put));
  // Comparing the whole list also shows that Access-Control-Request-Headers is left out when there
  // are no unsafe fields to ask about.
  EXPECT_EQ(net::preflight_of(put).headers, (net::Headers{{"Access-Control-Request-Method", "PUT"}}));
  net::Request cookies = request_to("DELETE", net::CorsMode::Credentials);
  const std::string own_origin = "https://www.example.com";
  // Unlike field names, methods match by case, so "put" does not grant PUT. Spaces around the
  // commas are dropped, as in "GET, PUT ,POST". Naming the method does not help when
  // Access-Control-Allow-Origin is absent.
  struct Case {
    const net::Request* request;
    net::Headers answer;
    bool allows;
  } cases[] = {
      {&put, {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Allow-Methods", "PUT"}}, true},
      {&put, {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Allow-Methods", "GET, PUT ,POST"}}, true},
      {&put, {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Allow-Methods", "put"}}, false},
      {&put, {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Allow-Methods", "GET, POST"}}, false},
      {&put, {{"Access-Control-Allow-Origin", "*"}}, false},
      {&put, {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Allow-Methods", "*"}}, true},
      {&put, {{"Access-Control-Allow-Methods", "PUT"}}, false},
      {&cookies, {{"Access-Control-Allow-Origin", own_origin}, {"Access-Control-Allow-Credentials", "true"},
                  {"Access-Control-Allow-Methods", "*"}}, false},
      {&cookies, {{"Access-Control-Allow-Origin", own_origin}, {"Access-Control-Allow-Credentials", "true"},
                  {"Access-Control-Allow-Methods", "DELETE"}}, true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    net::Response answer;
    // One success status for all rows, so that a refusal can come only from the fields.
    answer.status = 204;
    answer.headers = cases[i].answer;
    EXPECT_EQ(net::preflight_allows(*cases[i].request, answer), cases[i].allows);
  }
}

// A CORS request follows a redirect of another origin than the page's only
// when that redirect shares itself with the page.
TEST(Cors, RedirectsOfAnotherOriginMustShareThemselves) {
  const net::Url page = url("https://www.example.com/page");
  const std::string own = "https://www.example.com";
  // The redirect is held to the same sharing rules as a final answer: "*" is enough without
  // credentials, while with them the exact origin and "true" are both required.
  struct Case {
    const char* at;  // the URL that answered with the redirect
    net::CorsMode mode;
    net::Headers answer;
    bool follows;
  } cases[] = {
      {"https://www.example.com/own", net::CorsMode::Anonymous, {}, true},
      {"https://api.test/r", net::CorsMode::Anonymous, {}, false},
      {"https://api.test/r", net::CorsMode::Anonymous, {{"Access-Control-Allow-Origin", "*"}}, true},
      {"https://api.test/r", net::CorsMode::Anonymous, {{"access-control-allow-origin", " " + own + " "}}, true},
      {"https://api.test/r", net::CorsMode::Anonymous, {{"Access-Control-Allow-Origin", "https://other.test"}}, false},
      {"https://api.test/r", net::CorsMode::Credentials, {{"Access-Control-Allow-Origin", "*"},
                                                          {"Access-Control-Allow-Credentials", "true"}}, false},
      {"https://api.test/r", net::CorsMode::Credentials, {{"Access-Control-Allow-Origin", own}}, false},
      {"https://api.test/r", net::CorsMode::Credentials, {{"Access-Control-Allow-Origin", own},
                                                          {"Access-Control-Allow-Credentials", "true"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    net::Request request;
    // The URL being left, not the one redirected to; no target is given anywhere, so the decision
    // rests on who sent the redirect and what it shares.
    request.url = url(c.at);
    net::apply_cors_mode(request, page, c.mode);
    net::Response answer;
    answer.status = 302;
    answer.headers = c.answer;
    EXPECT_EQ(net::may_follow_redirect(request, answer), c.follows);
  }
  // A request that is no CORS request follows every redirect.
  net::Request plain;
  // This request never goes through apply_cors_mode, so even an answer without fields from another
  // site does not stop it.
  plain.url = url("https://api.test/r");
  EXPECT_TRUE(net::may_follow_redirect(plain, net::Response{}));
}
