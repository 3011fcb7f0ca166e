// A page's Content-Security-Policy through the whole pipeline, over two
// loopback origins: which of its scripts load and run, what the console and
// the page are told of each refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

#include "../page/scripted_page.h"
#include "js/engine.h"
#include "page/frames/frame.h"
#include "page/frames/input.h"
#include "../page/site_server.h"

namespace {

using namespace std::chrono_literals;
using pagetest::Answer;
using pagetest::SiteServer;

// Each script the page may run adds its name to the title; a shared one
// (which modules may import from another origin) is shared with any origin,
// so that what the policy allows is all that decides.
Answer script(std::string name, bool shared = false) {
  // The name ends in a semicolon inside the quotes, so script("self") has the body document.title
  // += 'self;' and a title reads as a list of the scripts that ran, in the order they ran. The
  // last argument is raw header text and carries its own CRLF; without `shared` no header is
  // added, and a request in CORS mode from the other origin fails whatever the policy says.
  return Answer("text/javascript", "document.title += '" + name + ";'", 200,
                shared ? "Access-Control-Allow-Origin: *\r\n" : "");
}

// The order of the members matters: they are initialised as declared, and both `other_host` and
// the scripts of `site` are built from the URL of `other`, whose port is part of the text. Moving
// `site` up would read a server that does not exist yet.
struct Sites {
  // /o.js and /m.js are shared because modules import them across origins. /x.js is not: a plain
  // script element may still run it, but a CORS request for it fails, which the connect-src cases
  // count on.
  SiteServer other{{{"/o.js", script("other", true)}, {"/x.js", script("x")}, {"/m.js", script("m", true)}}};
  std::string other_host = other.url("").substr(7);  // "127.0.0.1:PORT"
  // The observers are external files of the page's own origin, so they run under 'self' without
  // allowing inline code. /err.js listens in the capture phase because error events of elements do
  // not bubble. In /eval.js a refused string timer shows as "timer0", since setTimeout then gives
  // 0 as its id. /r.js redirects to /o.js of the other origin and stands for a redirect wherever a
  // case needs one.
  SiteServer site{{
      {"/s.js", script("self")},
      {"/lib/l.js", script("lib")},
      {"/err.js", Answer("text/javascript",
                         "document.addEventListener('error', e => { if (e.target.tagName === 'SCRIPT') "
                         "document.title += 'E:' + e.target.id + ';' }, true)")},
      {"/spv.js", Answer("text/javascript",
                         "document.addEventListener('securitypolicyviolation', e => document.title += 'V:' + "
                         "e.effectiveDirective + ':' + (e.blockedURI.includes('/o.js') ? 'o.js' : e.blockedURI) + "
                         "':' + e.disposition + ';')")},
      {"/eval.js", Answer("text/javascript",
                          "for (const f of [() => eval('1'), () => Function('return 1')(), () => (0, eval)('1')]) {"
                          " try { f(); document.title += 'ran;' } catch (e) { document.title += e.name + ';' } }"
                          "document.title += 'timer' + setTimeout('document.title += \"late;\"') + ';'")},
      {"/dyn.js", Answer("text/javascript",
                         "const s = document.createElement('script'); s.id = 'd'; s.src = '" + other.url("/x.js") +
                             "'; document.head.append(s);"
                             "const i = document.createElement('script'); i.textContent = \"document.title += "
                             "'dyninl;'\"; document.head.append(i);")},
      {"/w.js", Answer("text/javascript", "postMessage('w')")},
      {"/dynr.js", Answer("text/javascript",
                          "const r = document.createElement('script'); r.id = 'd'; r.src = '/r.js'; "
                          "document.head.append(r);")},
      {"/r.js", Answer("text/plain", "", 302, "Location: " + other.url("/o.js") + "\r\n")},
      {"/wk.js", Answer("text/javascript",
                        "const w = new Worker(document.currentScript.dataset.blob ? URL.createObjectURL(new "
                        "Blob([\"postMessage('b')\"])) : '/w.js'); w.onmessage = e => document.title += e.data + "
                        "';'; w.onerror = () => document.title += 'werr;'")},
      {"/click.js", Answer("text/javascript", "document.getElementById('b').click()")},
      {"/wke.js", Answer("text/javascript",
                         "const w = new Worker(URL.createObjectURL(new Blob([\"try { eval('1'); postMessage('ev') } "
                         "catch (e) { postMessage('noev') }\"]))); w.onmessage = e => document.title += e.data + ';'")},
      {"/mod.js", Answer("text/javascript", "import '/r.js'; document.title += 'mod;'")},
      {"/modo.js", Answer("text/javascript", "import '" + other.url("/m.js") + "'; document.title += 'mod;'")},
      {"/dynimp.js", Answer("text/javascript", "import('" + other.url("/m.js") + "').then(() => document.title += "
                                               "'i;', e => document.title += 'ierr:' + e.name + ';')")},
      {"/dynimpr.js", Answer("text/javascript", "import('/r.js').then(() => document.title += 'i;', e => "
                                                "document.title += 'ierr:' + e.name + ';')")},
      {"/jsurl.js", Answer("text/javascript", "location.href = \"javascript:void(document.title += 'js;')\"")},
  }};
};

// Adds to the scripted page a way to run it until it settles and then read the title, in which the
// test scripts leave their traces. Each case makes a new one, so no state of an earlier page
// reaches the next.
struct LoadedPage : pagetest::ScriptedPage {
  // The page's title once for twenty ticks nothing the page waits for was
  // under way: no fetch of its scripts, no frame's document loading, no
  // worker at work and no message undelivered (its timers had their turns),
  // and the console lines it wrote.
  std::string title(page::Page& p, std::vector<std::string>& console) {
    // An upper bound, not the usual wait: a page that never settles has its title read as it
    // stands after 30 seconds, and the comparison in the test then tells what is missing.
    auto end = std::chrono::steady_clock::now() + 30s;
    // The quiet ticks must come in a row. A page quiet for 19 ticks whose worker then posts a
    // message starts again from 0, so a late step in a chain of loads is not missed. With the
    // sleep of 5 ms a tick, a settled page costs at least 100 ms.
    for (int quiet = 0; std::chrono::steady_clock::now() < end && quiet < 20;) {
      // Frames go before the page itself in each round, and the busy check below comes after both,
      // so work that either of them has just started counts against this tick.
      page::frames::tick_frames(p);
      p.run_scripts_tick(false);
      // Exchanging the page's console for an empty one takes each line once; reading it in place
      // would add the same lines again on every tick.
      for (auto& line : std::exchange(p.console, {})) console.push_back(line.text);
      // The test for a missing engine comes first and guards the calls after it. It also counts as
      // busy, so a page that has not got its realm yet is waited for, and one that never gets it
      // uses up the whole 30 seconds before "no realm" is returned.
      bool busy = !p.engine || p.engine->fetches_pending() || page::frames::any_frame_busy(p) ||
                  p.engine->workers_busy() || p.engine->has_messages();
      // One busy tick throws away the whole count instead of pausing it.
      quiet = busy ? 0 : quiet + 1;
      std::this_thread::sleep_for(5ms);
    }
    if (!p.engine) return "no realm";
    // When the evaluation fails its error text is returned in place of the title, so the reason
    // shows up in the failed comparison.
    auto got = p.engine->eval("document.title");
    return got ? *got : got.error();
  }
};

TEST(ContentSecurity, WhichScriptsOfThePageRun) {
  Sites s;
  // The id is what /err.js writes when the load is refused, giving "E:o;".
  const std::string other = "<script id=o src='" + s.other.url("/o.js") + "'></script>";
  // The order is part of the test: the error listener first, then an inline script, one of the
  // page's origin and one of the other. Under script-src 'self' the inline script leaves nothing,
  // /s.js adds "self;" and the refused /o.js adds "E:o;", so the title is "self;E:o;". Where the
  // policy names the other host alone, /err.js is refused too and no "E:" can appear: the title is
  // just "other;".
  const std::string own = "<script src=/err.js></script><script>document.title += 'inl;'</script>"
                          "<script id=s src=/s.js></script>" +
                          other;
  // The click comes from an external script, so that under 'self' the click does happen and an
  // empty title means that the handler attribute was refused, not that nobody clicked.
  const std::string handler = "<b id=b onclick=\"document.title += 'h;'\"></b><script src=/click.js></script>";
  // To add a case, trace which observers its policy lets run as well as which scripts it is about.
  // With 'nonce-a1' the listener carries the nonce, "n;" runs, the inline script without a nonce
  // is silent, and the one with nonce b2 gives "E:o;".
  struct Case {
    // A comma separates two policies, which must both allow a script; a semicolon separates
    // directives of one policy. Handler attributes fall back to script-src, not to
    // script-src-elem, which is why 'unsafe-inline' in script-src-elem alone leaves the handler's
    // title empty.
    std::string policy;  // the header field, none when empty
    // Hash sources cover the exact text of a script or handler, so changing a single character or
    // space in such a body needs a new hash in the policy beside it.
    std::string body;
    // An exact match, order included: a script that runs when it should not, runs twice or runs
    // out of turn fails the case as much as one that is missing.
    std::string title;
  } cases[] = {
      {"", own, "inl;self;other;"},
      {"script-src 'self'", own, "self;E:o;"},
      {"default-src 'self'", own, "self;E:o;"},
      {"img-src 'none'", own, "inl;self;other;"},  // nothing governs scripts
      {"script-src 'self' " + s.other_host, own, "self;other;"},
      {"script-src 'self' 'unsafe-inline'", own, "inl;self;E:o;"},
      {"script-src 'self' " + s.other_host + ", script-src " + s.other_host, own, "other;"},  // both must allow
      {"script-src 'self'; script-src-elem 'self' 'unsafe-inline'", own, "inl;self;E:o;"},
      {"script-src 'nonce-a1'", "<script nonce=a1 src=/err.js></script><script nonce=a1>document.title += 'n;'"
                                "</script><script>document.title += 'inl;'</script><script nonce=b2 id=o src='" +
                                    s.other.url("/o.js") + "'></script>",
       "n;E:o;"},
      {"script-src 'unsafe-inline' 'nonce-a1'", "<script>document.title += 'inl;'</script>", ""},
      {"script-src 'sha256-4GRPLZKVwm87LMSoOOlilG/dgimJS0Vr+nrPfwkjkDI='",
       "<script>document.title += 'inl;'</script><script>document.title += 'inl2;'</script>", "inl;"},
      {"script-src " + s.other_host + "/o.js", "<script src=/s.js></script>" + other, "other;"},
      {"script-src 'self'", handler + "<script src=/s.js></script>", "self;"},
      {"script-src 'self'; script-src-elem 'self' 'unsafe-inline'", handler, ""},
      {"script-src 'self' 'unsafe-inline'", handler, "h;"},
      {"script-src 'self'; script-src-attr 'unsafe-inline'", handler, "h;"},
      {"script-src 'self' 'unsafe-hashes' 'sha256-vFc/eklO+t/8PYl56vO61k8sS+7LbjH09GmTQThHSEU='", handler, "h;"},
      {"script-src 'self' 'sha256-vFc/eklO+t/8PYl56vO61k8sS+7LbjH09GmTQThHSEU='", handler, ""},
      {"script-src 'self'", "<script src=/eval.js></script>", "EvalError;EvalError;EvalError;timer0;"},
      {"script-src 'self' 'unsafe-eval'", "<script src=/eval.js></script>", "ran;ran;ran;timer1;late;"},
      {"script-src 'self'", "<script src=/err.js></script><script src=/dyn.js></script>", "E:d;"},
      {"script-src 'strict-dynamic' 'nonce-a1'", "<script nonce=a1 src=/dyn.js></script><script src=/s.js></script>",
       "x;"},
      {"script-src 'self'", "<script src=/jsurl.js></script>", ""},
      {"script-src 'self' 'unsafe-inline'", "<script src=/jsurl.js></script>", "js;"},
      {"script-src 'self'", "<script type=module src=/s.js></script><script type=module>document.title += 'm;'"
                            "</script>",
       "self;"},
      // A redirect's target must be allowed too, whatever its path.
      {"script-src 'self'", "<script src=/err.js></script><script id=r src=/r.js></script>", "E:r;"},
      {"script-src 'self' " + s.other_host + "/elsewhere.js", "<script src=/r.js></script>", "other;"},
      {"script-src 'self'", "<script src=/err.js></script><script src=/dynr.js></script>", "E:d;"},
      {"script-src 'self'", "<script src=/wk.js></script>", "w;"},
      {"script-src 'self'", "<script data-blob=1 src=/wk.js></script>", "werr;"},
      {"script-src 'self' blob:", "<script data-blob=1 src=/wk.js></script>", "b;"},
      {"script-src 'self'; worker-src 'none'", "<script src=/wk.js></script>", "werr;"},
      // A blob: worker is its owner's: it keeps the owner's policy.
      {"script-src 'self' blob:", "<script src=/wke.js></script>", "noev;"},
      {"script-src 'self' blob: 'unsafe-eval'", "<script src=/wke.js></script>", "ev;"},
      // Every module of a graph answers to the policy, static and dynamic
      // imports alike, and every hop of their redirects.
      {"script-src 'self'", "<script type=module src=/modo.js></script>", ""},
      {"script-src 'self' " + s.other_host, "<script type=module src=/modo.js></script>", "m;mod;"},
      {"script-src 'self'", "<script type=module src=/mod.js></script>", ""},
      {"script-src 'self' " + s.other_host, "<script type=module src=/mod.js></script>", "other;mod;"},
      {"script-src 'self'", "<script type=module src=/dynimp.js></script>", "ierr:TypeError;"},
      {"script-src 'self' " + s.other_host, "<script type=module src=/dynimp.js></script>", "m;i;"},
      {"script-src 'self'", "<script type=module src=/dynimpr.js></script>", "ierr:TypeError;"},
      {"script-src 'self'", "<script src=/spv.js></script><script>1</script>" + other,
       "V:script-src-elem:inline:enforce;V:script-src-elem:o.js:enforce;"},
      // A meta element's policy covers only what comes after it.
      {"", "<script>document.title += 'before;'</script><meta http-equiv=content-security-policy content=\"script-src "
           "'self'\"><script>document.title += 'after;'</script><script src=/s.js></script>",
       "before;self;"},
  };
  // One pair of servers serves every case, because the policies above have the other server's port
  // written into them.
  for (const Case& c : cases) {
    // Setting the answer again for the same path gives the next load its own body and policy. A
    // case without a policy sends no header at all, not an empty one. The empty title element
    // makes the trace start from an empty string.
    s.site.set_answer("/p.html", Answer("text/html", "<title></title>" + c.body, 200,
                                        c.policy.empty() ? "" : "Content-Security-Policy: " + c.policy + "\r\n"));
    // Declared before the page, so it is destroyed after it.
    LoadedPage loaded;
    page::Page p = loaded.load(s.site.url("/p.html"));
    std::vector<std::string> console;
    // An EXPECT lets the remaining cases run after a failure, and the policy and body in the
    // message tell which case it was. The console lines are collected because title() asks for a
    // place to put them; this test does not look at them.
    EXPECT_EQ(loaded.title(p, console), c.title) << c.policy << "\n" << c.body;
  }
}

// A meta element in the head adds its policy (without the directives only a
// header may give); one in the body and a Report-Only header enforce nothing.
TEST(ContentSecurity, MetaPoliciesAndReportOnlyHeaders) {
  // Three cases put their policy in the head or in a header; a fourth page, whose meta element
  // sits in the body, is built separately after the loop.
  Sites s;
  // There is no error listener here, so a refused script shows only by its missing entry: "self;"
  // alone means that the inline script was refused.
  const std::string scripts = "<script>document.title += 'inl;'</script><script src=/s.js></script>";
  // In the second case frame-ancestors is a directive a meta element may not give. It is dropped
  // alone, and default-src 'none' beside it still refuses both scripts, hence the empty title.
  struct Case {
    std::string head;
    std::string extra_header;
    std::string title;
  } cases[] = {
      {"<meta http-equiv=content-security-policy content=\"script-src 'self'\">", "", "self;"},
      {"<meta http-equiv=Content-Security-Policy content=\"default-src 'none'; frame-ancestors *\">", "", ""},
      {"", "Content-Security-Policy-Report-Only: script-src 'none'\r\n", "inl;self;"},
  };
  for (const Case& c : cases) {
    // The head is written out and closed before the scripts, so the meta element has been parsed,
    // and its policy applies, when the first script is reached.
    s.site.set_answer("/m.html", Answer("text/html", "<head><title></title>" + c.head + "</head>" + scripts, 200,
                                        c.extra_header));
    LoadedPage loaded;
    page::Page p = loaded.load(s.site.url("/m.html"));
    std::vector<std::string> console;
    EXPECT_EQ(loaded.title(p, console), c.title) << c.head << c.extra_header;
  }
  // The explicit body tag is needed: without it the parser would put a meta element that follows
  // the title into the head, where 'none' would apply and leave the title empty.
  s.site.set_answer("/b.html", Answer("text/html", "<title></title><body><meta http-equiv=content-security-policy "
                                                   "content=\"script-src 'none'\">" + scripts));
  LoadedPage loaded;
  page::Page p = loaded.load(s.site.url("/b.html"));
  std::vector<std::string> console;
  EXPECT_EQ(loaded.title(p, console), "inl;self;");
}

// connect-src (else default-src) decides where fetch() and XMLHttpRequest
// may send: a refused request never reaches the server and fails as a
// network error does.
TEST(ContentSecurity, ConnectSourcesOfFetchAndXhr) {
  // The title tells what the page's scripts saw, and the other server's request count tells
  // whether anything was sent. Both are needed, since a refusal by policy and one by CORS give the
  // same NetworkError to XMLHttpRequest.
  Sites s;
  const std::string x = s.other.url("/x.js");
  // The entries come in a fixed order. The request of r is synchronous, so its "xs" entry is
  // written before any promise callback can run; the second fetch is chained to the end of the
  // first, so "fo" follows "fs". The no-cors mode lets the fetch of /x.js succeed although the
  // answer has no CORS header, so a TypeError there comes from the policy.
  s.site.set_answer("/net.js", Answer("text/javascript",
                                      "fetch('/s.js').then(() => document.title += 'fs;', () => document.title += "
                                      "'fserr;').then(() => fetch('" + x + "', { mode: 'no-cors' })).then(() => "
                                      "document.title += 'fo;', e => document.title += 'fo:' + e.name + ';');"
                                      "const r = new XMLHttpRequest(); r.open('GET', '" + x + "', false);"
                                      "try { r.send(); document.title += 'xs;' } catch (e) { document.title += "
                                      "'xs:' + e.name + ';' }"));
  // With connect-src 'self' the synchronous request gives "xs:NetworkError;", the fetch of /s.js
  // gives "fs;" and the one to the other origin "fo:TypeError;", while the other server's count
  // for /x.js stays as it was. Without a directive that governs connections only the last entry
  // changes, to "fo;", and the count grows.
  struct Case {
    std::string policy;
    std::string title;
    bool reached;  // whether the other origin was asked
  } cases[] = {
      {"script-src 'self'", "xs:NetworkError;fs;fo;", true},  // CORS fails the synchronous request
      {"script-src 'self'; connect-src 'self'", "xs:NetworkError;fs;fo:TypeError;", false},
      {"default-src 'self'", "xs:NetworkError;fs;fo:TypeError;", false},
      {"default-src 'self'; connect-src 'self' " + s.other_host, "xs:NetworkError;fs;fo;", true},
  };
  for (const Case& c : cases) {
    s.site.set_answer("/n.html", Answer("text/html", "<title></title><script src=/net.js></script>", 200,
                                        "Content-Security-Policy: " + c.policy + "\r\n"));
    // The server remembers requests over all the cases, so a case can only be judged by how far
    // the count has moved since its own start.
    size_t before = s.other.heads_for("/x.js").size();
    LoadedPage loaded;
    page::Page p = loaded.load(s.site.url("/n.html"));
    std::vector<std::string> console;
    EXPECT_EQ(loaded.title(p, console), c.title) << c.policy;
    // Read after title() has let the page settle; asked any earlier, a request still on its way
    // could pass for one never sent.
    EXPECT_EQ(s.other.heads_for("/x.js").size() > before, c.reached) << c.policy;
  }
}

// style-src (else default-src) decides which style elements, link sheets
// and style attributes apply: each element below has a colour of its own
// from one of them, and the title lists those whose colour came through.
// Writes through the CSSOM (el.style, constructed sheets) stay allowed.
TEST(ContentSecurity, WhichStylesOfThePageApply) {
  // Letters a to h each stand for one way of styling: a, b and c for a style element and two link
  // sheets in the markup, d for a style attribute, e to h for what /late.js does.
  Sites s;
  s.other.set_answer("/o.css", Answer("text/css", "#c { color: rgb(3, 0, 0) }"));
  s.site.set_answer("/s.css", Answer("text/css", "#b { color: rgb(2, 0, 0) }"));
  // Reports the letters whose colour is no longer black, so the colours in the rules must differ
  // from rgb(0, 0, 0). The test for a missing element skips i and j, for which the pages have
  // none.
  s.site.set_answer("/shown.js", Answer("text/javascript",
                                        "document.title += [...'abcdefghij'].filter(id => { const e = "
                                        "document.getElementById(id); return e && getComputedStyle(e).color !== "
                                        "'rgb(0, 0, 0)' }).join('') + ';'"));
  // Element e gets its style by setAttribute and h by a new style element, both governed by the
  // policy; f goes through el.style and g through a constructed sheet, which are not, so f and g
  // appear under each policy whose page runs this script. The link to /late.css has no letter: it
  // shows up in the request counts and in the events.
  s.site.set_answer("/late.js",
                    Answer("text/javascript",
                           "document.getElementById('e').setAttribute('style', 'color: rgb(5, 0, 0)');"
                           "document.getElementById('f').style.color = 'rgb(6, 0, 0)';"
                           "const sh = new CSSStyleSheet(); sh.insertRule('#g { color: rgb(7, 0, 0) }');"
                           "document.adoptedStyleSheets = [sh];"
                           "const st = document.createElement('style'); st.textContent = '#h { color: rgb(8, 0, 0) }';"
                           "document.head.append(st);"
                           "const l = document.createElement('link'); l.rel = 'stylesheet'; l.href = '" +
                               s.other.url("/late.css") + "'; document.head.append(l);"));
  // An inline sheet, one of the page's origin and one of the other origin, so that 'self',
  // 'unsafe-inline' and a host source each let through a different letter of a, b and c.
  const std::string sheets = "<style>#a { color: rgb(1, 0, 0) }</style><link rel=stylesheet href=/s.css>"
                             "<link rel=stylesheet href='" + s.other.url("/o.css") + "'>";
  const std::string elements = "<p id=a>a<p id=b>b<p id=c>c<p id=d style='color: rgb(4, 0, 0)'>d<p id=e>e<p id=f>f"
                               "<p id=g>g<p id=h>h";
  // /shown.js must stay last, since it reads the colours that /late.js sets.
  const std::string page = sheets + elements + "<script src=/late.js></script><script src=/shown.js></script>";
  // sha256 of "#a { color: rgb(1, 0, 0) }" and of "color: rgb(4, 0, 0)".
  const std::string sheet_hash = "'sha256-TcAdYXZeLTKsDO0rmI7gi6atEk9Kn1cJVax4Qn3hIeQ='";
  // For an attribute the hashed text is the value alone, without element or selector. Either hash
  // must be worked out again when its text in the markup changes, even by a space.
  const std::string attr_hash = "'sha256-w6nrZn7GRM+BUdbK4gVXzDRkdpoYVlA0VvREGjAeWhA='";
  // Under style-src 'self' the own sheet gives b, and f and g come from the CSSOM, so the title is
  // "bfg;". Allowing inline styles for elements only adds a and h, giving "abfgh;"; allowing them
  // for attributes only adds d and e, giving "bdefg;". The page of the 'nonce-n1' case leaves
  // /late.js out, so f and g are missing there and "ac;" is left.
  struct Case {
    std::string policy;
    std::string body;
    std::string title;
  } cases[] = {
      {"", page, "abcdefgh;"},
      {"img-src 'none'", page, "abcdefgh;"},  // nothing governs styles
      {"style-src 'self'", page, "bfg;"},
      {"default-src 'self'", page, "bfg;"},
      {"style-src 'self' 'unsafe-inline'", page, "abdefgh;"},
      {"style-src 'self' " + s.other_host, page, "bcfg;"},
      {"style-src 'self'; style-src-elem 'self' 'unsafe-inline'", page, "abfgh;"},
      {"style-src 'self'; style-src-attr 'unsafe-inline'", page, "bdefg;"},
      {"style-src 'self' " + sheet_hash, page, "abfg;"},
      {"style-src 'self' " + attr_hash, page, "bfg;"},  // hashes name no attributes without 'unsafe-hashes'
      {"style-src 'self' 'unsafe-hashes' " + attr_hash, page, "bdfg;"},
      {"style-src 'self' 'unsafe-inline' 'nonce-n1'", page, "bfg;"},  // a nonce turns 'unsafe-inline' off
      {"style-src 'nonce-n1'",
       "<style nonce=n1>#a { color: rgb(1, 0, 0) }</style><link nonce=n1 rel=stylesheet href='" +
           s.other.url("/o.css") + "'><link rel=stylesheet href=/s.css>" + elements +
           "<script src=/shown.js></script>",
       "ac;"},
      {"style-src 'self'", "<script src=/spv.js></script>" + page,
       "bfg;V:style-src-attr:inline:enforce;V:style-src-attr:inline:enforce;V:style-src-elem:inline:enforce;"
       "V:style-src-elem:" + s.other.url("/o.css") + ":enforce;V:style-src-elem:inline:enforce;V:style-src-elem:" +
           s.other.url("/late.css") + ":enforce;"},
  };
  for (const Case& c : cases) {
    s.site.set_answer("/st.html", Answer("text/html", "<title></title>" + c.body, 200,
                                         c.policy.empty() ? "" : "Content-Security-Policy: " + c.policy + "\r\n"));
    // Both sheets of the other origin are counted together, so one number covers the link in the
    // markup and the one a script adds later.
    size_t before = s.other.heads_for("/o.css").size() + s.other.heads_for("/late.css").size();
    LoadedPage loaded;
    page::Page p = loaded.load(s.site.url("/st.html"));
    std::vector<std::string> console;
    EXPECT_EQ(loaded.title(p, console), c.title) << c.policy << "\n" << c.body;
    // A refused link sheet is never requested.
    if (c.title.find('c') == std::string::npos) {
      EXPECT_EQ(s.other.heads_for("/o.css").size() + s.other.heads_for("/late.css").size(), before) << c.policy;
    }
  }
}

// img-src decides which images a layout may ask for, base-uri whether a base
// element's URL is used, form-action where a form may be submitted
// (default-src stands in for img-src only). Refused requests never go out.
TEST(ContentSecurity, ImagesBasesAndFormActions) {
  // Covers three directives with one loop; fields a case does not use stay empty or at their
  // default, and the checks that depend on them are skipped.
  Sites s;
  // The two servers answer the relative name where.js with different words, so the title tells
  // which base the name was resolved against: "base" for the other origin's /f/, "self" for the
  // page's own URL.
  s.other.set_answer("/f/where.js", script("base"));
  s.site.set_answer("/where.js", script("self"));
  s.site.set_answer("/imgerr.js", Answer("text/javascript",
                                         "document.addEventListener('error', e => { if (e.target.tagName === 'IMG') "
                                         "document.title += e.target.id + ':err;' }, true)"));
  // Writes its entry before submitting, so "stay;" proves that the script ran even when the
  // submission is refused.
  s.site.set_answer("/submit.js", Answer("text/javascript", "document.title += 'stay;'; document.forms[0].submit()"));
  // The background image has no element of its own to fire an error, so its refusal shows only in
  // the number of images asked for, not in the title.
  const std::string images = "<script src=/imgerr.js></script><img id=i1 src=/p.png><img id=i2 src='" +
                             s.other.url("/p.png") + "'><div style='width: 9px; height: 9px; background-image: url(" +
                             s.other.url("/bg.png") + ")'></div>";
  const std::string base = "<base href='" + s.other.url("/f/") + "'><script src=where.js></script>";
  s.site.set_answer("/baseuri.js", Answer("text/javascript", "document.title += document.baseURI === location.href ? "
                                                             "'own;' : 'base;'"));
  // The script is named by its full URL so that it loads whichever base is in force; it then
  // compares document.baseURI with the page's address.
  const std::string base_uri = "<base href='" + s.other.url("/f/") + "'><script src='" + s.site.url("/baseuri.js") + "'></script>";
  // A GET form without fields is submitted with an empty query, which is why the event names the
  // URL with a question mark at its end.
  const std::string form = "<script src=/spv.js></script><form action='" + s.other.url("/done") +
                           "'></form><script src=/submit.js></script>";
  // With img-src 'self' and the other host's /bg.png, the layout asks for /p.png of the page's
  // origin and for the background, so `images` is 2, and the refused i2 writes "i2:err;". The last
  // form case expects no event under default-src 'none', as form-action has no fallback.
  struct Case {
    std::string policy;
    std::string body;
    std::string title;
    std::string other_path;  // asked of the other origin only when allowed
    bool reached;
    size_t images = 0;       // how many image URLs the layout asked for
  } cases[] = {
      {"script-src 'self'", images, "", "", false, 3},
      {"img-src 'self'", images, "i2:err;", "", false, 1},
      {"default-src 'none'; script-src 'self'", images, "i1:err;i2:err;", "", false, 0},
      {"img-src 'self' " + s.other_host + "/bg.png", images, "i2:err;", "", false, 2},
      {"script-src *", base, "base;", "/f/where.js", true},
      {"base-uri 'self'", base, "self;", "/f/where.js", false},
      {"base-uri " + s.other_host, base, "base;", "/f/where.js", true},
      {"base-uri 'self'", base_uri, "own;", "", false},  // a refused base is not the document's
      {"base-uri " + s.other_host, base_uri, "base;", "", false},
      {"form-action 'self'", form, "stay;V:form-action:" + s.other.url("/done") + "?:enforce;", "/done", false},
      {"default-src 'none'; script-src 'self'", form, "stay;", "", false},  // nothing stands in for form-action
  };
  for (const Case& c : cases) {
    s.site.set_answer("/ibf.html", Answer("text/html", "<title></title>" + c.body, 200,
                                          "Content-Security-Policy: " + c.policy + "\r\n"));
    size_t before = c.other_path.empty() ? 0 : s.other.heads_for(c.other_path).size();
    LoadedPage loaded;
    page::Page p = loaded.load(s.site.url("/ibf.html"));
    std::vector<std::string> console;
    // Only the image bodies are laid out here, and before title() runs, so that the error events
    // of refused images are in the title when it is read. The assertion guards the dereference on
    // the next line; failing it ends the whole test.
    if (c.body == images) {
      ASSERT_TRUE(pagetest::ScriptedPage::shared_text());
      // The list of requests is counted and dropped. An image the policy allows therefore adds
      // nothing to the title, and an "err" entry means a refusal.
      EXPECT_EQ(p.update(*pagetest::ScriptedPage::shared_text(), 800, 600).size(), c.images) << c.policy;
    }
    EXPECT_EQ(loaded.title(p, console), c.title) << c.policy << "\n" << c.body;
    if (!c.other_path.empty()) {
      EXPECT_EQ(s.other.heads_for(c.other_path).size() > before, c.reached) << c.policy << "\n" << c.body;
    }
  }
}

// Every hop of a redirect is asked before it is requested: a refused one is
// never asked of the other origin, and the event names the URL the page
// asked for.
TEST(ContentSecurity, RedirectHopsAreAskedBeforeTheyAreRequested) {
  // Each first URL belongs to the page's origin and passes 'self'; only the redirect's target on
  // the other origin can be refused.
  Sites s;
  for (const char* path : {"/x.txt", "/c.css", "/p.png", "/f.html"}) {
    // The path on the page's server is the target's path behind "/r": /r/x.txt redirects to /x.txt
    // of the other origin.
    s.site.set_answer(std::string("/r") + path, Answer("text/plain", "", 302, "Location: " + s.other.url(path) + "\r\n"));
  }
  s.other.set_answer("/f.html", Answer("text/html", "<script>parent.postMessage('f', '*')</script>"));
  s.site.set_answer("/rfetch.js", Answer("text/javascript",
                                         "fetch('/r/x.txt').then(() => document.title += 'f;', () => "
                                         "document.title += 'ferr;')"));
  s.site.set_answer("/msg.js", Answer("text/javascript",
                                      "addEventListener('message', e => document.title += 'msg:' + e.data + ';')"));
  // Waits for the load event, by which time the sheet has either loaded or been refused; read at
  // once, the colour could be black just because the sheet was still on its way.
  s.site.set_answer("/shown.js", Answer("text/javascript",
                                        "addEventListener('load', () => document.title += getComputedStyle("
                                        "document.getElementById('c')).color + ';')"));
  s.other.set_answer("/c.css", Answer("text/css", "#c { color: rgb(3, 0, 0) }"));
  // The importing sheet is of the page's origin and allowed, its import is not. No redirect is
  // involved, so the event names the other origin's URL itself, unlike in the /r/c.css case.
  s.site.set_answer("/impo.css", Answer("text/css", "@import url(" + s.other.url("/c.css") + ");"));
  const std::string spv = "<script src=/spv.js></script>";
  // For /r/x.txt under connect-src 'self' the first hop is sent and answered, the second is
  // refused: the title gets "ferr;" and then an event naming /r/x.txt, not the target. For a frame
  // the event gives the origin alone. A case that expects the redirect to be followed leaves
  // `other_path` empty and is judged by its title.
  struct Case {
    std::string policy;
    std::string body;
    std::string title;
    std::string other_path;  // never asked of the other origin
  } cases[] = {
      {"script-src 'self'", spv + "<script src=/r.js></script>", "V:script-src-elem:" + s.site.url("/r.js") + ":enforce;",
       "/o.js"},
      {"script-src 'self'", spv + "<script src=/dynr.js></script>",
       "V:script-src-elem:" + s.site.url("/r.js") + ":enforce;", "/o.js"},
      {"script-src 'self'; connect-src 'self'", spv + "<script src=/rfetch.js></script>",
       "ferr;V:connect-src:" + s.site.url("/r/x.txt") + ":enforce;", "/x.txt"},
      {"script-src 'self'; style-src 'self'", spv + "<link rel=stylesheet href=/r/c.css><p id=c>c</p>"
                                                    "<script src=/shown.js></script>",
       "rgb(0, 0, 0);V:style-src-elem:" + s.site.url("/r/c.css") + ":enforce;", "/c.css"},
      {"script-src 'self'; frame-src 'self'", spv + "<script src=/msg.js></script><iframe src=/r/f.html></iframe>",
       "V:frame-src:" + s.site.url("") + ":enforce;", "/f.html"},
      // Allowed all the way, the redirect is followed.
      {"script-src 'self'; frame-src *", "<script src=/msg.js></script><iframe src=/r/f.html></iframe>", "msg:f;", ""},
      // A module's imports, at every hop, and a sheet's imports answer to
      // the policy as well.
      {"script-src 'self'", spv + "<script type=module src=/mod.js></script>",
       "V:script-src-elem:" + s.site.url("/r.js") + ":enforce;", "/o.js"},
      {"script-src 'self'; style-src 'self'", spv + "<link rel=stylesheet href=/impo.css><p id=c>c</p>"
                                                    "<script src=/shown.js></script>",
       "rgb(0, 0, 0);V:style-src-elem:" + s.other.url("/c.css") + ":enforce;", "/c.css"},
  };
  for (const Case& c : cases) {
    s.site.set_answer("/rh.html", Answer("text/html", "<title></title>" + c.body, 200,
                                         "Content-Security-Policy: " + c.policy + "\r\n"));
    size_t before = c.other_path.empty() ? 0 : s.other.heads_for(c.other_path).size();
    LoadedPage loaded;
    page::Page p = loaded.load(s.site.url("/rh.html"));
    std::vector<std::string> console;
    EXPECT_EQ(loaded.title(p, console), c.title) << c.policy << "\n" << c.body;
    if (!c.other_path.empty()) {
      // Equality with the earlier count, because the redirect's target must not be asked for even
      // once.
      EXPECT_EQ(s.other.heads_for(c.other_path).size(), before) << c.policy << "\n" << c.body;
    }
  }
}

// frame-src (else child-src, else default-src) decides what an iframe may
// show: a refused one is never requested and shows an empty document. A
// srcdoc or about:blank frame is the parent's and keeps its policy.
TEST(ContentSecurity, FramesAndTheDocumentsTheyInherit) {
  // A frame reports by a message to its parent, which /msg.js turns into a title entry, so "msg:"
  // shows that the frame's own script ran under whatever policy the frame has.
  Sites s;
  // This document comes from the other origin without a policy of its own, so its inline script
  // runs once the frame is allowed, even though the parent forbids inline scripts.
  s.other.set_answer("/f.html", Answer("text/html", "<script>parent.postMessage('f', '*')</script>"));
  s.site.set_answer("/msg.js", Answer("text/javascript",
                                      "addEventListener('message', e => document.title += 'msg:' + e.data + ';')"));
  // Reaches into the blank frame, which shares the page's origin, and adds an inline script there.
  // The file itself is allowed by 'self', so an empty title means that the frame's document
  // refused the inline script by the parent's policy.
  s.site.set_answer("/blank.js", Answer("text/javascript",
                                        "const d = document.getElementById('f').contentDocument, i = d.createElement("
                                        "'script'); i.textContent = \"parent.document.title += 'blank;'\"; "
                                        "d.body.append(i)"));
  // Events about frames and embeds give the blocked URL as an origin without a path.
  const std::string other_origin = s.other.url("");
  const std::string frame = "<script src=/spv.js></script><script src=/msg.js></script><iframe src='" +
                            s.other.url("/f.html") + "'></iframe>";
  const std::string embed = "<script src=/spv.js></script><embed src='" + s.other.url("/e.pdf") +
                            "' type=application/pdf>";
  const std::string srcdoc = "<script src=/msg.js></script><iframe srcdoc=\"<script>parent.postMessage('sd', '*')"
                             "</script>\"></iframe>";
  s.site.set_answer("/own.js", Answer("text/javascript", "parent.postMessage('own', '*')"));
  const std::string data = "<script src=/msg.js></script><iframe src=\"data:text/html,<script>parent.postMessage("
                           "'dt', '*')</script>\"></iframe>";
  // The script is named by a full URL, as a data: document offers no base for a relative one. Its
  // loading under 'self' shows that the word keeps meaning the parent's origin inside the frame.
  const std::string data_own = "<script src=/msg.js></script><iframe src=\"data:text/html,<script src='" +
                               s.site.url("/own.js") + "'></script>\"></iframe>";
  // The event names frame-src even where child-src or default-src made the decision. In the case
  // with frame-src * and child-src 'none' the frame loads, because child-src is looked at only
  // when frame-src is missing.
  struct Case {
    std::string policy;
    std::string body;
    std::string title;
    bool requested;  // the other origin's page
  } cases[] = {
      {"script-src 'self'", frame, "msg:f;", true},  // nothing governs frames
      {"script-src 'self'; frame-src 'self'", frame, "V:frame-src:" + other_origin + ":enforce;", false},
      {"script-src 'self'; child-src 'self'", frame, "V:frame-src:" + other_origin + ":enforce;", false},
      {"default-src 'self'", frame, "V:frame-src:" + other_origin + ":enforce;", false},
      {"script-src 'self'; frame-src *; child-src 'none'", frame, "msg:f;", true},
      // An object or embed showing a PDF answers to object-src, and to
      // frame-src as well; refused, it fires no load event.
      {"script-src 'self'", embed, "", true},
      {"script-src 'self'; object-src 'none'", embed, "V:object-src:" + other_origin + ":enforce;", false},
      {"script-src 'self'; frame-src 'none'", embed, "V:frame-src:" + other_origin + ":enforce;", false},
      {"script-src 'self'", srcdoc, "", false},
      {"script-src 'self' 'unsafe-inline'", srcdoc, "msg:sd;", false},
      // So is a data: frame, whatever it names ('self' too).
      {"script-src 'self'", data, "", false},
      {"script-src 'self' 'unsafe-inline'", data, "msg:dt;", false},
      {"script-src 'self'", data_own, "msg:own;", false},
      {"script-src 'self'", "<iframe id=f></iframe><script src=/blank.js></script>", "", false},
      {"script-src 'self' 'unsafe-inline'", "<iframe id=f></iframe><script src=/blank.js></script>", "blank;", false},
  };
  for (const Case& c : cases) {
    s.site.set_answer("/fr.html", Answer("text/html", "<title></title>" + c.body, 200,
                                         "Content-Security-Policy: " + c.policy + "\r\n"));
    // A body holds either the frame or the embed, so the sum of both counts serves every case with
    // a single flag.
    size_t before = s.other.heads_for("/f.html").size() + s.other.heads_for("/e.pdf").size();
    LoadedPage loaded;
    page::Page p = loaded.load(s.site.url("/fr.html"));
    std::vector<std::string> console;
    EXPECT_EQ(loaded.title(p, console), c.title) << c.policy << "\n" << c.body;
    EXPECT_EQ(s.other.heads_for("/f.html").size() + s.other.heads_for("/e.pdf").size() > before, c.requested)
        << c.policy << "\n" << c.body;
  }
}

// Style attributes that scripts write through markup (innerHTML,
// insertAdjacentHTML, outerHTML) or Attr nodes answer to style-src-attr as
// setAttribute's do; each element's colour shows whether its attribute
// applied.
TEST(ContentSecurity, StyleAttributesScriptsWriteThroughMarkupAndAttrNodes) {
  Sites s;
  // Five ways to write a style attribute, one for each letter: innerHTML for a, insertAdjacentHTML
  // for b, a new Attr node for c, a changed value of an existing Attr for d, and outerHTML for e,
  // which takes the place of y. The last statement lists the letters that are not black.
  s.site.set_answer("/attrs.js", Answer("text/javascript",
                                        "document.getElementById('z').innerHTML = '<p id=a style=\"color: red\">a</p>';"
                                        "document.getElementById('z').insertAdjacentHTML('beforeend', '<p id=b "
                                        "style=\"color: red\">b</p>');"
                                        "const at = document.createAttribute('style'); at.value = 'color: red';"
                                        "document.getElementById('c').setAttributeNode(at);"
                                        "document.getElementById('d').getAttributeNode('style').value = 'color: red';"
                                        "document.getElementById('y').outerHTML = '<p id=e style=\"color: red\">e</p>';"
                                        "document.title += [...'abcde'].filter(id => getComputedStyle(document."
                                        "getElementById(id)).color !== 'rgb(0, 0, 0)').join('') + ';'"));
  // Element d starts out black, the colour that counts as not applied, so it is listed only when
  // the script's new value took effect.
  const std::string body = "<script src=/spv.js></script><div id=z></div><p id=c>c</p>"
                           "<p id=d style='color: black'>d</p><p id=y></p><script src=/attrs.js></script>";
  // Under style-src 'self' this is expected six times: five for the writes of a to e and one for
  // the attribute d has in the markup. The lone semicolon before them is the empty list of
  // letters.
  const std::string v = "V:style-src-attr:inline:enforce;";
  struct Case {
    std::string policy;
    std::string title;
  } cases[] = {
      {"script-src 'self'", "abcde;"},
      {"script-src 'self'; style-src 'self' 'unsafe-inline'", "abcde;"},
      {"script-src 'self'; style-src 'self'", ";" + v + v + v + v + v + v},  // d's own attribute at load too
      {"script-src 'self'; style-src 'self'; style-src-attr 'unsafe-inline'", "abcde;"},
  };
  for (const Case& c : cases) {
    s.site.set_answer("/sa.html", Answer("text/html", "<title></title>" + body, 200,
                                         "Content-Security-Policy: " + c.policy + "\r\n"));
    LoadedPage loaded;
    page::Page p = loaded.load(s.site.url("/sa.html"));
    std::vector<std::string> console;
    EXPECT_EQ(loaded.title(p, console), c.title) << c.policy;
  }
}

// media-src (else default-src) decides which media files and text tracks
// load: a refused one is never requested, and fails. (Another origin's
// track loads only for a media element with crossorigin.)
TEST(ContentSecurity, MediaFilesAndTextTracks) {
  // The order in which the video and the track finish is not fixed, so the entries of the title
  // are compared as a sorted list.
  Sites s;
  s.other.set_answer("/t.vtt", Answer("text/vtt", "WEBVTT\n\n00:00.000 --> 00:01.000\nhi\n", 200,
                                      "Access-Control-Allow-Origin: *\r\n"));
  // The handlers are set on the first video and on the track. The body has the media file and the
  // track on separate videos, so the failure of one does not decide the other.
  s.site.set_answer("/media.js", Answer("text/javascript",
                                        "document.querySelector('video').onerror = () => document.title += 'v:err;';"
                                        "const t = document.querySelector('track'); t.onload = () => document.title "
                                        "+= 't:load;'; t.onerror = () => document.title += 't:err;'"));
  const std::string body = "<script src=/spv.js></script><video src='" + s.other.url("/v.mp4") +
                           "'></video><video crossorigin><track default kind=subtitles src='" +
                           s.other.url("/t.vtt") + "'></video><script src=/media.js></script>";
  s.site.set_answer("/r/t.vtt", Answer("text/plain", "", 302, "Location: " + s.other.url("/t.vtt") + "\r\n"));
  // Needs no crossorigin attribute: the first URL is of the page's origin, and the policy refuses
  // the next hop.
  const std::string redirected = "<script src=/spv.js></script><video><track default kind=subtitles src=/r/t.vtt>"
                                 "</video><script src=/media.js></script>";
  struct Case {
    std::string policy;
    // Must be written in byte order, as only the entries read from the page are sorted: capital V
    // comes before t, and t before v.
    std::vector<std::string> told;  // the title's entries, in any order
    bool requested;
    bool redirected = false;  // the track alone, by way of a redirect of the page's origin
  } cases[] = {
      {"script-src 'self'", {"t:load", "v:err"}, true},  // the video fails for want of a media backend or a file
      {"script-src 'self'; media-src 'self'",
       {"V:media-src:" + s.other.url("/t.vtt") + ":enforce", "V:media-src:" + s.other.url("/v.mp4") + ":enforce",
        "t:err", "v:err"},
       false},
      // A track's file is the browser's, not a script's, request: connect-src does not govern it.
      {"script-src 'self'; connect-src 'none'", {"t:load", "v:err"}, true},
      // Every hop of its redirects answers to media-src, the event naming the first URL.
      {"script-src 'self'; media-src 'self'", {"V:media-src:" + s.site.url("/r/t.vtt") + ":enforce", "t:err"}, false,
       true},
  };
  for (const Case& c : cases) {
    s.site.set_answer("/md.html", Answer("text/html", "<title></title>" + (c.redirected ? redirected : body), 200,
                                         "Content-Security-Policy: " + c.policy + "\r\n"));
    size_t before = s.other.heads_for("/t.vtt").size() + s.other.heads_for("/v.mp4").size();
    LoadedPage loaded;
    page::Page p = loaded.load(s.site.url("/md.html"));
    std::vector<std::string> console;
    std::string title = loaded.title(p, console);
    std::vector<std::string> told;
    // Cuts the title at its semicolons: in "t:load;v:err;" the first cut is at 6 and gives
    // "t:load", the next starts at 7 and gives "v:err", and the search from 13 finds nothing and
    // ends the loop. Text after a last semicolon would be dropped.
    for (size_t at = 0, semi; (semi = title.find(';', at)) != std::string::npos; at = semi + 1) {
      told.push_back(title.substr(at, semi - at));
    }
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told, c.told) << c.policy << "\n" << title;
    EXPECT_EQ(s.other.heads_for("/t.vtt").size() + s.other.heads_for("/v.mp4").size() > before, c.requested)
        << c.policy;
  }
}

// What a page asks of its policy without its scripts: a form its user
// submits where scripts are off (form-action), the web fonts its sheets
// name (font-src).
TEST(ContentSecurity, FormsUsersSubmitAndWebFonts) {
  Sites s;
  s.site.set_answer("/form.html",
                    Answer("text/html", "<form action='" + s.other.url("/done") + "'><button id=b>go</button></form>",
                           200, "Content-Security-Policy: form-action 'self'\r\n"));
  LoadedPage loaded;
  // Only the client, the pool and the shields are filled in. Without a script host the page has no
  // realm, and the refusal has to come from the page itself.
  page::PageServices services;
  services.client = loaded.client;
  services.pool = loaded.workers;
  services.shields = loaded.shields;
  page::NavigationRequest nav{*net::Url::parse(s.site.url("/form.html")), std::nullopt, std::nullopt, false,
                              std::nullopt};
  // Takes the steps of loading by hand, because this page needs services other than those the
  // other tests load with. The services are moved into the page and must not be used afterwards.
  page::Page p = page::Page::commit_document(
      page::load_document(loaded.client, loaded.shields, page::document_request(nav), std::nullopt), *loaded.shields,
      std::move(services), std::nullopt);
  ASSERT_FALSE(p.ensure_realm()) << "a page without a script host has no realm";
  // Drops what loading may have written, so that the comparison below sees the lines of the
  // submission alone.
  p.console.clear();
  dom::NodeId button = *p.document->borrow()->get_element_by_id("b");
  // Does what a user's press of the button would: an allowed submission would leave a navigation
  // in the page's queue of requests, which the next check finds empty.
  page::frames::submit_form(p, button, p.requests);
  EXPECT_TRUE(p.requests->borrow()->empty()) << "a refused submission never goes out";
  std::vector<std::string> lines;
  for (auto& line : p.console) lines.push_back(line.text);
  EXPECT_EQ(lines, std::vector<std::string>{"Sending form data to '" + s.other.url("/done") +
                                            "?' violates the following Content Security Policy directive: "
                                            "\"form-action 'self'\". The request has been blocked."});

  // The page is loaded for its policy only; it names no web font, and the requests are made by
  // hand below.
  s.site.set_answer("/font.html", Answer("text/html", "<p>x", 200, "Content-Security-Policy: font-src 'self'\r\n"));
  page::Page f = loaded.load(s.site.url("/font.html"));
  std::vector<page::FontRequest> fonts;
  // One font of the page's origin and one of the other, in that order, so the list shows whether
  // just the refused one is taken out.
  for (const std::string& at : {s.site.url("/own.ttf"), s.other.url("/f.ttf")}) {
    page::FontRequest font{{*net::Url::parse(at), at, f.url, "127.0.0.1"}, {}};
    font.faces.emplace_back().family = "F";
    fonts.push_back(std::move(font));
  }
  // Works on the list in place: refused requests are removed, and those that stay get the hook
  // that asks the policy about each redirect.
  f.refuse_fonts(fonts);
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(fonts[0].request.url.serialize(), s.site.url("/own.ttf"));
  EXPECT_TRUE(fonts[0].request.before_redirect) << "its redirects are asked too";
  // Refusals found here are kept until later, as no script is running that could be told at once.
  // Taking them gives the one for the other origin, with its full URL and the directive.
  std::vector<net::csp::Refusal> told = f.csp_later->take();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].blocked, s.other.url("/f.ttf"));
  EXPECT_EQ(told[0].effective, "font-src");
}

TEST(ContentSecurity, RefusalsAreToldInTheConsole) {
  Sites s;
  // Three scripts for three kinds of refusal: an inline one, one of the other origin, and an
  // allowed one that tries to run strings as code.
  s.site.set_answer("/c.html", Answer("text/html",
                                      "<script>1</script><script src='" + s.other.url("/o.js") +
                                          "'></script><script src=/eval.js></script>",
                                      200, "Content-Security-Policy: script-src 'self'\r\n"));
  LoadedPage loaded;
  page::Page p = loaded.load(s.site.url("/c.html"));
  std::vector<std::string> console;
  // Called for what it does, not for its result: it runs the page until it settles and fills
  // `console`.
  loaded.title(p, console);
  const std::string directive = "\"script-src 'self'\"";
  // Whole messages in the order of the scripts, so any change of wording in them must be made here
  // too. /eval.js tries a string in four ways, by eval, Function, indirect eval and a timer, yet a
  // single line is expected for them together, and that one ends in a line feed.
  std::vector<std::string> expected = {
      "Executing inline script violates the following Content Security Policy directive 'script-src 'self''. "
      "Either the 'unsafe-inline' keyword, a hash ('sha256-a4ayc/80/OGda4BO/1o/V0etpOqiLx1JwB5S3beHW0s='), or a "
      "nonce ('nonce-...') is required to enable inline execution. The action has been blocked.",
      "Loading the script '" + s.other.url("/o.js") + "' violates the following Content Security Policy "
      "directive: " + directive + ". Note that 'script-src-elem' was not explicitly set, so 'script-src' is used "
      "as a fallback. The action has been blocked.",
      "Evaluating a string as JavaScript violates the following Content Security Policy directive because "
      "'unsafe-eval' is not an allowed source of script: " + directive + ".\n",
  };
  std::vector<std::string> refusals;
  for (const std::string& line : console) {
    // Keeps the lines that speak of the policy, so that other output of the page does not disturb
    // the comparison.
    if (line.find("Content Security Policy") != std::string::npos) refusals.push_back(line);
  }
  EXPECT_EQ(refusals, expected);
}

}  // namespace

// A FontFace's file answers to font-src (else default-src), not to
// connect-src: a refused one is never requested and its load rejects; an
// allowed one is requested as a font.
TEST(ContentSecurity, FontFacesAnswerToFontSources) {
  // Stands after the end of the unnamed namespace, whose names remain visible in the rest of the
  // file.
  Sites s;
  // Needs this font installed on the machine. A file that cannot be opened gives an empty string,
  // and the assertion below stops the test there instead of letting the loads fail for another
  // reason.
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being read as the
  // declaration of a function.
  const std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(font.empty());
  // Fonts are fetched in CORS mode, so without this header the allowed cases would fail as well.
  s.other.set_answer("/f.ttf", Answer("font/ttf", font, 200, "Access-Control-Allow-Origin: *\r\n"));
  // Both outcomes write an entry: the status of the face when its load resolves, the name of the
  // error when it rejects.
  s.site.set_answer("/ff.js", Answer("text/javascript",
                                     "new FontFace('X', 'url(" + s.other.url("/f.ttf") + ")').load().then(f => "
                                     "document.title += f.status + ';', e => document.title += e.name + ';')"));
  struct Case {
    std::string policy;
    std::string title;
    bool requested;
  } cases[] = {
      {"script-src 'self'", "loaded;", true},
      {"script-src 'self'; connect-src 'none'", "loaded;", true},
      {"script-src 'self'; font-src 'self'", "NetworkError;V:font-src:" + s.other.url("/f.ttf") + ":enforce;", false},
      {"default-src 'self'", "NetworkError;V:font-src:" + s.other.url("/f.ttf") + ":enforce;", false},
  };
  for (const Case& c : cases) {
    s.site.set_answer("/ff.html", Answer("text/html", "<title></title><script src=/spv.js></script><script "
                                                      "src=/ff.js></script>",
                                         200, "Content-Security-Policy: " + c.policy + "\r\n"));
    size_t before = s.other.heads_for("/f.ttf").size();
    LoadedPage loaded;
    page::Page p = loaded.load(s.site.url("/ff.html"));
    std::vector<std::string> console;
    EXPECT_EQ(loaded.title(p, console), c.title) << c.policy;
    // Taken after title() has let the page settle, and kept, since both the count and the last
    // request head are looked at.
    auto heads = s.other.heads_for("/f.ttf");
    EXPECT_EQ(heads.size() > before, c.requested) << c.policy;
    // The browser asks for the file as a font, in CORS mode.
    if (heads.size() > before) {
      // The line breaks on both sides make this match a whole header line, not a part of a longer
      // one. The last head is the one this case caused.
      EXPECT_NE(heads.back().find("\r\nSec-Fetch-Dest: font\r\n"), std::string::npos) << heads.back();
      EXPECT_NE(heads.back().find("\r\nSec-Fetch-Mode: cors\r\n"), std::string::npos) << heads.back();
    }
  }
}
