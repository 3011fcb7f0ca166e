// Which window a script reaches when it opens, targets or downloads: frames
// named by window.open and links, as far as the opener may navigate them;
// download links to other origins followed as links; what a sandbox keeps
// from document.domain, from dialogs and from downloads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "console_lines.h"
#include "downloads/downloads.h"
#include "js/engine.h"
#include "page/activation.h"
#include "page/frames/frame.h"
#include "../page/scripted_page.h"
#include "../page/site_server.h"

namespace {

using pagetest::Answer;
using pagetest::SiteServer;

// Every frame document tells its parent where it is once loaded.
const std::string kTell = "<script>parent.postMessage('at ' + location.pathname, '*')</script>";

std::vector<std::string> sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The URLs the top-level page was asked to open as windows, with their names.
std::vector<std::string> opened(const page::Page& top) {
  std::vector<std::string> out;
  for (const auto& request : *top.requests->borrow()) {
    if (auto* w = std::get_if<render::HostRequest::OpenWindow>(&request.value)) out.push_back(w->target.path + " " + w->name);
  }
  return out;
}

std::vector<std::string> navigated(const page::Page& top) {
  std::vector<std::string> out;
  for (const auto& request : *top.requests->borrow()) {
    if (auto* go = std::get_if<render::HostRequest::Navigate>(&request.value)) out.push_back(go->target.serialize());
  }
  return out;
}

// The top-level page of these tests: a frame "own" of its origin and a frame
// "xo" of `other`'s (named so, and with those ids), whose messages it logs.
std::string framing_page(const SiteServer& other) {
  return "<iframe name=own id=own src=/own.html></iframe><iframe name=xo id=xo src='" + other.url("/xo.html") +
         "'></iframe><script>addEventListener('message', e => console.log(e.data))</script>";
}

// The page of the top-level page's child frame number `i`, as if the user
// had just clicked in it.
void activate_frame(page::Page& top, size_t i) {
  page::FrameHandle frame = top.page_state->borrow()->frames.at(i);
  page::Page& p = frame->borrow_mut()->page;
  page::note_user_activation(*p.host_state->borrow_mut(), std::chrono::steady_clock::now());
}

// window.open and links name frames: a frame the opener may navigate is
// navigated (window.open answers its window); a frame it may not navigate
// is left alone and a new window of that name opens instead.
TEST(FrameTargets, NamesReachOnlyFramesTheOpenerMayNavigate) {
  SiteServer site({{"/own.html", Answer("text/html", kTell)}, {"/own2.html", Answer("text/html", kTell)}});
  const std::string taken = site.url("/taken.html");
  SiteServer other(
      {{"/xo.html", Answer("text/html", kTell + "<script>addEventListener('message', e => {"
                                                "  if (e.data === 'open') parent.postMessage('opened ' + typeof open('" +
                                                taken + "', 'own'), '*');"
                                                "  if (e.data === 'link') { const a = document.createElement('a');"
                                                "    a.href = '" + taken + "'; a.target = 'own'; a.click();"
                                                "    parent.postMessage('clicked', '*'); }"
                                                "})</script>")},
       {"/xo2.html", Answer("text/html", kTell)}});
  site.set_answer("/top.html", Answer("text/html", framing_page(other)));
  pagetest::ScriptedPage h;
  page::Page top = h.load(site.url("/top.html"));
  ASSERT_EQ(sorted(frametest::run_until(top, 2)), (std::vector<std::string>{"at /own.html", "at /xo.html"}));

  // The page navigates both its frames by name, whatever their origin.
  EXPECT_EQ(*top.engine->eval("String(open('/own2.html', 'own') === frames.own)"), "true");
  EXPECT_EQ(*top.engine->eval("String(open('" + other.url("/xo2.html") + "', 'xo') !== null)"), "true");
  EXPECT_EQ(sorted(frametest::run_until(top, 2)), (std::vector<std::string>{"at /own2.html", "at /xo2.html"}));
  EXPECT_TRUE(opened(top).empty());

  // The other site's frame may not navigate its sibling: its window.open
  // and its link open a window of that name instead.
  top.engine->eval("frames.xo.location.href = '" + other.url("/xo.html") + "'");
  EXPECT_EQ(frametest::run_until(top, 1), (std::vector<std::string>{"at /xo.html"}));
  activate_frame(top, 1);
  top.engine->eval("frames.xo.postMessage('open', '*')");
  // Each refusal is on the console.
  const std::string refused = "Unsafe attempt to initiate navigation for frame with URL '" + taken +
                              "' from a frame that is neither of its origin nor below it.";
  EXPECT_EQ(frametest::run_until(top, 2), (std::vector<std::string>{refused, "opened object"}));
  activate_frame(top, 1);
  top.engine->eval("frames.xo.postMessage('link', '*')");
  EXPECT_EQ(frametest::run_until(top, 2), (std::vector<std::string>{refused, "clicked"}));
  EXPECT_EQ(frametest::run_until(top, 1, std::chrono::seconds(1)), std::vector<std::string>{});
  EXPECT_EQ(opened(top), (std::vector<std::string>{"/taken.html own", "/taken.html own"}));
  EXPECT_TRUE(site.heads_for("/taken.html").empty());
}

// A javascript: link runs its code only in its own window: aimed at a frame,
// another site's above all, or at a new window, it runs nowhere, neither in
// the target nor in the page that holds the link.
TEST(FrameTargets, JavascriptLinksRunOnlyInTheirOwnWindow) {
  SiteServer site({{"/own.html", Answer("text/html", kTell)}});
  SiteServer other({{"/xo.html", Answer("text/html", kTell)}});
  site.set_answer("/top.html", Answer("text/html", framing_page(other)));
  pagetest::ScriptedPage h;
  page::Page top = h.load(site.url("/top.html"));
  ASSERT_EQ(sorted(frametest::run_until(top, 2)), (std::vector<std::string>{"at /own.html", "at /xo.html"}));
  for (const char* target : {"xo", "own", "_blank", "nobody", "", "_self"}) {
    top.engine->eval(std::string("(() => { const a = document.createElement('a'); a.target = '") + target +
                     "'; a.href = 'javascript:console.log(\"ran " + target + " in \" + origin)';"
                     " document.body.appendChild(a); a.click(); a.remove(); })()");
  }
  const std::string origin = site.url("");
  EXPECT_EQ(frametest::run_until(top, 3, std::chrono::seconds(1)),
            (std::vector<std::string>{"ran  in " + origin, "ran _self in " + origin}));
  EXPECT_TRUE(opened(top).empty());
}

// A frame's javascript: source runs in the frame's document when that is of
// the parent's origin, and a string it ends with becomes that document (as
// in Chromium); a frame showing another origin's document keeps it and runs
// nothing, and so does a sandboxed one. A frame made with one fires its
// load event.
TEST(FrameTargets, JavascriptSourcesRunInDocumentsOfTheParentsOrigin) {
  SiteServer site({{"/own.html", Answer("text/html", kTell + "<p>own")}});
  SiteServer other({{"/xo.html", Answer("text/html", kTell)}});
  site.set_answer("/top.html", Answer("text/html", framing_page(other)));
  pagetest::ScriptedPage h;
  page::Page top = h.load(site.url("/top.html"));
  ASSERT_EQ(sorted(frametest::run_until(top, 2)), (std::vector<std::string>{"at /own.html", "at /xo.html"}));
  top.engine->eval("for (const f of document.querySelectorAll('iframe'))"
                   " f.src = 'javascript:parent.console.log(\"ran in \" + location.pathname), \"<b>replaced</b>\"';"
                   "const made = document.createElement('iframe'); made.onload = () => console.log('made loaded');"
                   "made.src = 'javascript:\"<p id=p>made in \" + parent.location.pathname + \"</p>\"';"
                   "document.body.appendChild(made);"
                   "const number = document.createElement('iframe'); number.src = 'javascript:1';"
                   "document.body.appendChild(number);"
                   "const boxed = document.createElement('iframe'); boxed.sandbox = 'allow-same-origin';"
                   "boxed.src = 'javascript:parent.console.log(\"sandboxed ran\"), \"boxed\"';"
                   "document.body.appendChild(boxed);");
  EXPECT_EQ(sorted(frametest::run_until(top, 2, std::chrono::seconds(1))),
            (std::vector<std::string>{"made loaded", "ran in /own.html"}));
  EXPECT_EQ(*top.engine->eval("const [own, xo] = document.querySelectorAll('iframe');"
                              "[String(xo.contentDocument), own.contentDocument.body.innerHTML,"
                              " made.contentDocument.getElementById('p').textContent, made.contentDocument.URL,"
                              " number.contentDocument.body.innerHTML, boxed.contentDocument.body.innerHTML].join()"),
            "null,<b>replaced</b>,made in /top.html,about:blank,,");
}

// The files the top-level page was asked to save: a link's URL path and
// suggested name, or "fetched NAME" for an answer a frame's navigation
// brought.
std::vector<std::string> saved(const page::Page& top) {
  std::vector<std::string> out;
  for (const auto& request : *top.requests->borrow()) {
    auto* d = std::get_if<render::HostRequest::Download>(&request.value);
    if (!d) continue;
    out.push_back(d->fetched ? "fetched " + d->fetched->file_name : d->target.path + " " + d->name.value_or("-"));
  }
  return out;
}

// A download link to another origin is followed as a plain link, so that no
// page picks the name another origin's answer is saved under; the page's own
// files and the data it made stay downloads.
TEST(FrameTargets, DownloadLinksToOtherOriginsAreFollowed) {
  SiteServer other({{"/file.txt", Answer("text/plain", "x")}});
  SiteServer site({{"/top.html", Answer("text/html", "<p>top")}});
  struct Case {
    std::string href;
    bool followed;
  } cases[] = {
      {other.url("/file.txt"), true},
      {site.url("/file.txt"), false},
      {"/file.txt", false},
      {"data:text/plain,x", false},
      {"http://localhost:" + site.url("").substr(site.url("").rfind(':') + 1) + "/file.txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.href);
    pagetest::ScriptedPage h;
    page::Page top = h.load(site.url("/top.html"));
    ASSERT_TRUE(top.ensure_realm());
    top.engine->eval("const a = document.createElement('a'); a.href = '" + c.href +
                     "'; a.download = 'chosen.txt'; document.body.appendChild(a); a.click()");
    std::vector<std::string> went = navigated(top);
    EXPECT_EQ(went.size(), c.followed ? 1u : 0u);
    EXPECT_EQ(saved(top).size(), c.followed ? 0u : 1u);
  }
}

// A frame's script saves its download link's file and a frame that navigates
// to an attachment saves it, unless the frame's sandbox lacks
// allow-downloads; the console tells each refusal.
TEST(FrameTargets, FramesDownloadUnlessTheirSandboxForbidsIt) {
  const std::string refusal =
      "Download is disallowed. The frame initiating or instantiating the download is sandboxed, but the flag "
      "'allow-downloads' is not set.";
  const std::string click = "src=/click.html";
  struct Case {
    std::string frame;
    std::vector<std::string> saved;
    std::vector<std::string> console;
  } cases[] = {
      {"src=/attached", {"fetched a.txt"}, {}},
      {"sandbox src=/attached", {}, {refusal}},
      {"sandbox='allow-downloads' src=/attached", {"fetched a.txt"}, {}},
      {click, {"/file.txt x.txt"}, {"clicked"}},
      {"sandbox='allow-scripts allow-same-origin' " + click, {}, {refusal, "clicked"}},
      {"sandbox='allow-scripts allow-same-origin allow-downloads' " + click, {"/file.txt x.txt"}, {"clicked"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    SiteServer site({{"/top.html", Answer("text/html", "<script>addEventListener('message', e => console.log(e.data))"
                                                       "</script><iframe " + c.frame + "></iframe>")},
                     {"/click.html", Answer("text/html", "<body><script>const a = document.createElement('a');"
                                                         "a.href = '/file.txt'; a.download = 'x.txt';"
                                                         "document.body.append(a); a.click();"
                                                         "parent.postMessage('clicked', '*')</script>")},
                     {"/file.txt", Answer("text/plain", "x")},
                     {"/attached",
                      Answer("text/plain", "a", 200, "Content-Disposition: attachment; filename=a.txt\r\n")}});
    pagetest::ScriptedPage h;
    page::Page top = h.load(site.url("/top.html"));
    // An attachment tells nothing to the page: the wait ends once all that
    // is expected came, or after three seconds.
    std::vector<std::string> lines;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until &&
           (lines.size() < c.console.size() || saved(top).size() < c.saved.size())) {
      for (std::string& line : frametest::run_until(top, 1, std::chrono::seconds(1))) lines.push_back(line);
    }
    EXPECT_EQ(sorted(lines), sorted(c.console));
    EXPECT_EQ(saved(top), c.saved);
  }
}

// A sandboxed document may not set document.domain, even one whose sandbox
// keeps its origin; a srcdoc document has its parent's domain.
TEST(FrameTargets, SandboxedDocumentsMayNotSetTheirDomain) {
  const std::string probe =
      "<script>let r = document.domain + ' '; try { document.domain = '127.0.0.1'; r += 'set'; } catch (e) { r += e.name }"
      "parent.postMessage(NAME + ' ' + r, '*')</script>";
  auto frame = [&](const std::string& name, const std::string& sandbox) {
    return "<iframe " + sandbox + " srcdoc=\"<script>var NAME = '" + name + "'</script>" + probe + "\"></iframe>";
  };
  SiteServer site({{"/top.html", Answer("text/html", "<script>addEventListener('message', e => console.log(e.data))"
                                                     "</script>" + frame("plain", "") +
                                                     frame("kept", "sandbox='allow-scripts allow-same-origin'") +
                                                     frame("opaque", "sandbox='allow-scripts'"))}});
  pagetest::ScriptedPage h;
  page::Page top = h.load(site.url("/top.html"));
  EXPECT_EQ(sorted(frametest::run_until(top, 3)),
            (std::vector<std::string>{"kept 127.0.0.1 SecurityError", "opaque  SecurityError", "plain 127.0.0.1 set"}));
}

// A sandboxed frame shows no alert and opens no print preview unless its
// sandbox holds allow-modals; the console tells each refusal.
TEST(FrameTargets, SandboxedFramesShowDialogsOnlyWithAllowModals) {
  struct Case {
    const char* sandbox;
    std::vector<std::string> console;
    size_t prints;
  } cases[] = {
      {"", {"alert: hi"}, 1},
      {"sandbox='allow-scripts allow-modals'", {"alert: hi"}, 1},
      {"sandbox='allow-scripts'",
       {"Ignored call to 'alert()'. The document is sandboxed, and the 'allow-modals' keyword is not set.",
        "Ignored call to 'print()'. The document is sandboxed, and the 'allow-modals' keyword is not set."},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sandbox);
    SiteServer site({{"/top.html", Answer("text/html", std::string("<iframe ") + c.sandbox +
                                                           " srcdoc=\"<script>alert('hi'); print()</script>\">"
                                                           "</iframe>")}});
    pagetest::ScriptedPage h;
    page::Page top = h.load(site.url("/top.html"));
    EXPECT_EQ(frametest::run_until(top, c.console.size()), c.console);
    size_t prints = std::ranges::count_if(*top.requests->borrow(), [](const render::HostRequest& r) {
      return std::holds_alternative<render::HostRequest::Print>(r.value);
    });
    EXPECT_EQ(prints, c.prints);
  }
}

}  // namespace
