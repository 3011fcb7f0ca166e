// Errors of a whole page's scripts over two loopback origins: the page's own
// and shared scripts asked for with crossorigin report their errors, another
// origin's others (even shared ones) only "Script error.".
#include <gtest/gtest.h>

#include <thread>

#include "../page/scripted_page.h"
#include "../page/site_server.h"

namespace {

using namespace std::chrono_literals;
using pagetest::Answer;
using pagetest::SiteServer;

// Every test here builds one of these, loads a page through it and hands the page back to seen(),
// whose ordered result is compared whole with the expected list.
struct LoadedPage : pagetest::ScriptedPage {
  // The page's console lines that begin with "seen ", after running its
  // scripts until `count` of them arrived (at most 10 s).
  std::vector<std::string> seen(page::Page& p, size_t count) {
    // The wait may end in two ways: enough lines came, or time ran out. In the second case the
    // short list is returned as it is, so the caller's comparison fails and shows which lines did
    // arrive.
    std::vector<std::string> out;
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
      p.run_scripts_tick(false);
      // The exchange empties the page's console while taking its lines, so a later tick cannot
      // count a line twice. Lines without the prefix are dropped here and never come back to a
      // caller.
      for (auto& line : std::exchange(p.console, {})) {
        if (line.text.starts_with("seen ")) out.push_back(line.text);
      }
      // Checked after a whole batch, so the result can hold more than `count` lines. A surplus
      // line logged in the same batch therefore fails the comparison, while one that would come
      // later goes unnoticed.
      if (out.size() >= count) break;
      std::this_thread::sleep_for(5ms);
    }
    return out;
  }
};

// Two errors from one line of source: the TypeError ends the script at once, at column 56, and the
// timer's Error follows at column 20. Both columns are those of the word `throw`, counted from 1.
// The timer must be set first, since nothing after the second throw runs.
const std::string kThrows = "setTimeout(() => { throw new Error('later secret') }); throw new TypeError('secret')";

TEST(ScriptErrors, AnotherOriginsScriptsInThePageReportOnlyScriptError) {
  // Both paths serve the same script and differ only in the header that shares it, so a difference
  // in the reports comes from the sharing and not from the code. This server is made before the
  // other because the pages below embed its URLs.
  SiteServer other({{"/t.js", Answer("text/javascript", kThrows)},
                    {"/open.js", Answer("text/javascript", kThrows, 200, "Access-Control-Allow-Origin: *\r\n")}});
  // Each page puts this ahead of the throwing script, so the listener is in place for the first
  // error. A null e.error is written out as 'null', because join() would turn null into an empty
  // string.
  std::string listen =
      "<script>addEventListener('error', e => console.log(['seen', e.message, e.filename, e.lineno, e.colno, "
      "e.error === null ? 'null' : e.error.message].join(' ')))</script>";
  // The pages vary two things apart from the origin: the header and the crossorigin attribute.
  // open-plain.html has the header without the attribute and expects the muted report, so the
  // header alone is not enough; own.html needs neither.
  SiteServer site({{"/cross.html", Answer("text/html", listen + "<script src='" + other.url("/t.js") + "'></script>")},
                   {"/open.html",
                    Answer("text/html", listen + "<script src='" + other.url("/open.js") + "' crossorigin></script>")},
                   {"/open-plain.html", Answer("text/html", listen + "<script src='" + other.url("/open.js") + "'></script>")},
                   {"/own.html", Answer("text/html", listen + "<script src='/t.js'></script>")},
                   {"/t.js", Answer("text/javascript", kThrows)}});
  struct Case {
    const char* page;
    std::vector<std::string> seen;
  } cases[] = {
      {"/cross.html", {"seen Script error.  0 0 null", "seen Script error.  0 0 null"}},
      {"/open.html",
       {"seen Uncaught TypeError: secret " + other.url("/open.js") + " 1 56 secret",
        "seen Uncaught Error: later secret " + other.url("/open.js") + " 1 20 later secret"}},
      {"/open-plain.html", {"seen Script error.  0 0 null", "seen Script error.  0 0 null"}},
      {"/own.html",
       {"seen Uncaught TypeError: secret " + site.url("/t.js") + " 1 56 secret",
        "seen Uncaught Error: later secret " + site.url("/t.js") + " 1 20 later secret"}},
  };
  // Each case loads its page afresh, so no console line or timer of one case can reach the next.
  for (const Case& c : cases) {
    LoadedPage loaded;
    page::Page p = loaded.load(site.url(c.page));
    EXPECT_EQ(loaded.seen(p, 2), c.seen) << c.page;
  }
}

// Where uncaught errors say they happened: the script's URL (the document's
// for inline scripts) and the line and column of the throw, lines counted in
// the document for the scripts the parser found, from the script's own start
// for those inserted later and for other files.
TEST(ScriptErrors, UncaughtErrorsTellWhereTheyWereThrown) {
  const std::string page =
      "<!doctype html><title>t</title>\n"                                                       // 1
      "<script>onerror = (m, f, l, c, e) => { console.log('seen ' + [m, f.slice(f.lastIndexOf('/')), l, c].join('^')); "
      "return true; };</script>\n"                                                              // 2
      "<script>\n"                                                                              // 3
      "  missing();\n"                                                                          // 4
      "</script><script>throw 'plain';</script>\n"                                              // 5
      "<p>text</p><script>  function g() {\n"                                                   // 6
      "    throw new TypeError('tt');\n"                                                        // 7
      "  }\n"                                                                                   // 8
      "  setTimeout(g, 0);\n"                                                                   // 9
      "  addEventListener('x', () => { null.q; }); dispatchEvent(new Event('x'));\n"            // 10
      "  const made = new Error('made');\n"                                                     // 11
      "  setTimeout(() => { throw made; }, 5);\n"                                               // 12
      "  function again() { try { nope(); } catch (e) { throw e; } }\n"                         // 13
      "  setTimeout(again, 10);\n"                                                              // 14
      "  setTimeout(() => reportError(new Error('told')), 15);\n"                               // 15
      "  const s = document.createElement('script'); s.textContent = '\\n  inserted();';\n"   // 16
      "  document.body.appendChild(s);\n"                                                       // 17
      "</script>\n"                                                                             // 18
      "<script>\n"                                                                              // 19
      "  var x = ;\n"                                                                           // 20
      "</script>\n"                                                                             // 21
      "<script src=ext.js></script>\n";                                                         // 22
  SiteServer site({{"/p.html", Answer("text/html", page)},
                   {"/ext.js", Answer("text/javascript", "// ext\nfunction t() {\n  throw new RangeError('ext');\n}\nt();")}});
  LoadedPage loaded;
  page::Page p = loaded.load(site.url("/p.html"));
  EXPECT_EQ(loaded.seen(p, 10), (std::vector<std::string>{
                                    "seen Uncaught ReferenceError: 'missing' is not defined^/p.html^4^3",
                                    "seen Uncaught plain^/p.html^5^18",
                                    "seen Uncaught TypeError: cannot read property 'q' of null^/p.html^10^38",
                                    "seen Uncaught ReferenceError: 'inserted' is not defined^/p.html^2^3",
                                    "seen Uncaught SyntaxError: unexpected token in expression: ';'^/p.html^20^11",
                                    "seen Uncaught RangeError: ext^/ext.js^3^3",
                                    "seen Uncaught TypeError: tt^/p.html^7^5",
                                    "seen Uncaught Error: made^/p.html^12^22",
                                    "seen Uncaught ReferenceError: 'nope' is not defined^/p.html^13^50",
                                    "seen Uncaught Error: told^/p.html^15^32",
                                }));
}

// Event handler attributes and inline module scripts name the document and
// count their lines in it, as Chromium does: a handler from where its start
// tag ends (the column on the text's first line), one written by a script
// the parser runs from where the parser stands (past that script's end
// tag), one a script wrote later from the document's start; a module from
// where its text starts. A module's
// import.meta.url is the document's. (A syntax error is where the engine
// finds it: past the handler's text, at the brace that closes it.)
TEST(ScriptErrors, HandlersAndInlineModulesTellTheirPlaceInTheDocument) {
  // The ways a handler can get its text are kept apart: a to d come from the parser, w from
  // document.write, and the element made in the load listener and the rewritten a from
  // setAttribute. That listener is added after the body's onload was parsed, so "loaded" is
  // reported before "late" and "rewritten".
  const std::string page =
      "<!doctype html><title>t</title>\n"                                                              // 1
      "<script>onerror = (m, f, l, c) => { console.log('seen ' + [m, f.slice(f.lastIndexOf('/')), l, c]"
      ".join('^')); return true; };</script>\n"                                                        // 2
      "<body onload=\"throw new Error('loaded')\">\n"                                                  // 3
      "<button id=a onclick=\"null.q\">a</button>\n"                                                   // 4
      "<button id=b onclick=\"\n"                                                                      // 5
      "  missing();\">b</button>\n"                                                                    // 6
      "<button id=c\n"                                                                                 // 7
      "  onclick=\"throw new RangeError('c')\">c</button>\n"                                           // 8
      "<button id=d onclick=\"foo(\">d</button>\n"                                                     // 9
      "<script>a.click(); b.click(); c.click(); d.click();\n"                                          // 10
      "  addEventListener('load', () => { const e = document.createElement('i');\n"                   // 11
      "    e.setAttribute('onclick', '\\n  late();'); e.click();\n"                                    // 12
      "    a.setAttribute('onclick', 'rewritten()'); a.click(); });</script>\n"                        // 13
      "<script type=module>\n"                                                                         // 14
      "  console.log('seen ' + import.meta.url.slice(import.meta.url.lastIndexOf('/')));\n"            // 15
      "  console.log('seen ' + new Error('m').stack.split('\\n')[1].trim());\n"                        // 16
      "  null.q;\n"                                                                                    // 17
      "</script>\n"                                                                                    // 18
      "<script>document.write('<i id=w onclick=\"\\n  written();\"></i>'); document.getElementById('w').click();</script>\n";  // 19
  SiteServer site({{"/p.html", Answer("text/html", page)}});
  LoadedPage loaded;
  page::Page p = loaded.load(site.url("/p.html"));
  // Needed in full for the stack line alone; the other lines cut the URL down to its last slash.
  const std::string url = site.url("/p.html");
  EXPECT_EQ(loaded.seen(p, 11), (std::vector<std::string>{
                                    "seen Uncaught TypeError: cannot read property 'q' of null^/p.html^4^36",
                                    "seen Uncaught ReferenceError: 'missing' is not defined^/p.html^7^3",
                                    "seen Uncaught RangeError: c^/p.html^8^39",
                                    "seen Uncaught SyntaxError: unexpected token in expression: '}'^/p.html^10^1",
                                    "seen Uncaught ReferenceError: 'written' is not defined^/p.html^20^3",
                                    "seen /p.html",
                                    "seen at " + url + ":16:25",
                                    "seen Uncaught TypeError: cannot read property 'q' of null^/p.html^17^8",
                                    "seen Uncaught Error: loaded^/p.html^3^42",
                                    "seen Uncaught ReferenceError: 'late' is not defined^/p.html^2^3",
                                    "seen Uncaught ReferenceError: 'rewritten' is not defined^/p.html^1^1",
                                }));
}

// The positions scripts see themselves count from the document as well,
// while the source they read back stays as written and code they compile
// counts from its own start.
TEST(ScriptErrors, InlineScriptsCountTheirLinesInTheDocument) {
  const std::string page =
      "<!doctype html><title>t</title>\n"
      "<p>one</p>\n"
      "<script>function f() { return new Error('q').stack; }\n"
      "  console.log('seen ' + f().split('\\n')[1].trim());\n"
      "  console.log('seen ' + f.toString());\n"
      "  try { eval('\\n\\n  (;'); } catch (e) { console.log('seen ' + e.lineNumber + ':' + e.columnNumber); }\n"
      "  try { Function('\\n  (;'); } catch (e) { console.log('seen ' + e.lineNumber); }\n"
      "</script>\n"
      "<script>try { (0, eval)('  (;'); } catch (e) { console.log('seen ' + e.stack.trim()); }</script>\n";
  SiteServer site({{"/p.html", Answer("text/html", page)}});
  LoadedPage loaded;
  page::Page p = loaded.load(site.url("/p.html"));
  std::string url = site.url("/p.html");
  // Index 1 of a split stack is its innermost frame, as index 0 is cut off. The last entry is a
  // single console line that contains line breaks, so five entries are still five lines; its 9:24
  // is the parenthesis that opens the arguments of the indirect eval call.
  EXPECT_EQ(loaded.seen(p, 5), (std::vector<std::string>{
                                   "seen at f (" + url + ":3:31)",
                                   "seen function f() { return new Error('q').stack; }",
                                   "seen 3:4",
                                   "seen 4",
                                   "seen SyntaxError: unexpected token in expression: ';'\n"
                                   "    at eval (<anonymous>)\n    at " + url + ":9:24",
                               }));
}

}  // namespace
