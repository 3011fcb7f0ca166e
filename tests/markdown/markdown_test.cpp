/*
 * Checks the HTML to Markdown export at three levels. Some tests call the text helpers directly,
 * others parse HTML and compare the exported text, and two pass the export through the cmark-gfm
 * program and compare the HTML that comes back. Page tests share one fixed URL and one fixed date,
 * so front matter and resolved links can be compared as literals. The cmark-gfm tests need that
 * command on the PATH and a writable temporary folder.
 */
#include "markdown/markdown.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "css/cascade.h"
#include "css/ua.h"
#include "html/html.h"

namespace {

using markdown::PageMarkdown;

// The /docs/ folder matters to the link cases: "other.html" resolves below it, while "/x" resolves
// from the host root. The host, example.org, is also the expected title of a page that has none.
net::Url page_url() { return *net::Url::parse("https://example.org/docs/page.html"); }

// By default each node counts as rendered. The document is static, so a call replaces the tree of
// the call before; callers keep only the returned strings.
PageMarkdown convert(std::string_view html, std::function<bool(dom::NodeId)> styled = [](dom::NodeId) { return true; }) {
  static dom::Document doc;
  doc = html::parse_document(html);
  return markdown::page_markdown(doc, page_url(), std::move(styled), std::nullopt, "2026-12-17");
}

// The HTML cmark-gfm (with `options`) renders from an export's body, the
// front matter cut off; the file goes through the test's temporary folder.
void render_with_cmark(const std::string& md, const std::string& options, const std::string& name,
                       std::string& rendered) {
  // The options are joined straight to the path, so a non-empty string must end in a space, as "-e
  // table " does.
  std::string path = testing::TempDir() + "/" + name;
  // The first "---" followed by a blank line is the closing fence, since the opening one is
  // followed directly by the title line. The stream is a temporary, so the file is flushed and
  // closed before the command reads it.
  std::ofstream(path) << md.substr(md.find("---\n\n") + 5);
  FILE* f = popen(("cmark-gfm " + options + path).c_str(), "r");
  // A fatal assertion only leaves this function, which must return void for it. Hence the output
  // parameter, and the ASSERT_NO_FATAL_FAILURE around the calls.
  ASSERT_NE(f, nullptr);
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) rendered.append(chunk, n);
  ASSERT_EQ(pclose(f), 0) << "cmark-gfm is missing (scripts/setup.sh installs it)";
  std::remove(path.c_str());
}

// The converted content after the front matter and the added heading.
std::string body_of(std::string_view html) {
  // The fixed title makes the added heading "# T", whose five characters with the blank line are
  // cut. A body that opens with its own h1 gets no such heading, and the whole export is returned,
  // front matter included.
  std::string md = convert("<title>T</title>" + std::string(html)).markdown;
  size_t start = md.find("# T\n\n");
  return start == std::string::npos ? md : md.substr(start + 5);
}

TEST(MarkdownText, TableRowsParagraphsAndEscapes) {
  std::vector<std::string> two = {"a", "b"};
  // The first argument is the column count: short rows are filled with empty cells and surplus
  // cells are dropped.
  EXPECT_EQ(markdown::table_row(3, two), "| a | b |  |");
  EXPECT_EQ(markdown::table_row(0, two), "|");
  EXPECT_EQ(markdown::table_row(1, two), "| a |");

  std::string out, pending = "  \t ";
  markdown::flush_paragraph(pending, out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(pending, "");
  pending = " one ";
  markdown::flush_paragraph(pending, out);
  pending = "two";
  markdown::flush_paragraph(pending, out);
  EXPECT_EQ(out, "one\n\ntwo\n\n");
  // Trailing whitespace already in the output is replaced, so the next paragraph follows exactly
  // one blank line.
  out = "x\n   ";
  pending = "y";
  markdown::flush_paragraph(pending, out);
  EXPECT_EQ(out, "x\n\ny\n\n");

  // Only inline markers are escaped here. Block markers such as "#" or "1." matter at the start of
  // a line, and the page conversion cases cover them there.
  EXPECT_EQ(markdown::escape("*a* <b> [c] \\ _d_ `e` # - + ! | 1."), "\\*a\\* \\<b\\> \\[c\\] \\\\ \\_d\\_ \\`e\\` # - + ! | 1.");

  std::string buf = "word";
  // The no-break space collapses like other whitespace. The buffer then ends in a space, so the
  // blank run that follows adds nothing.
  markdown::append_run(buf, "  next \n  words\u00a0");
  EXPECT_EQ(buf, "word next words ");
  markdown::append_run(buf, "   ");
  EXPECT_EQ(buf, "word next words ");

  EXPECT_EQ(markdown::tidy("\n  a  \n\n\n\nb\t\n \n"), "a\n\nb");
}

TEST(MarkdownText, LinksAndCodeLanguages) {
  struct Case {
    const char* value;
    std::optional<std::string> want;
  } cases[] = {
      {"other.html#x", "https://example.org/docs/other.html#x"},
      {"  /a b(1).html ", "https://example.org/a%20b(1%29.html"},
      {"", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"JavaScript:alert(1)", std::nullopt},
      {"java\tscript:alert(1)", std::nullopt},
      {"data:text/html,x", std::nullopt},
      {"http://[bad", std::nullopt},
  };
  // A closing parenthesis becomes %29 because it could end the Markdown link target early. The tab
  // inside "java\tscript:" must not hide the scheme, as URL parsing drops tabs.
  for (const Case& c : cases) EXPECT_EQ(markdown::link_url(page_url(), c.value), c.want) << c.value;

  auto language = [](const char* cls) {
    dom::ElementData e;
    e.name = "pre";
    e.set_attribute("class", cls);
    return markdown::code_language(e);
  };
  EXPECT_EQ(language("x language-CPP"), "cpp");
  EXPECT_EQ(language("lang-c++"), "c++");
  EXPECT_EQ(language("highlight-source-rust"), "rust");
  EXPECT_EQ(language("language-a.b lang-py"), "py");  // a bad candidate is passed over
  EXPECT_EQ(language("language- plain"), std::nullopt);
}

TEST(MarkdownPage, FrontMatterAndHeading) {
  PageMarkdown p = convert("<title>A \"quoted\\\" \n title</title><body>one * two</body>");
  EXPECT_EQ(p.title, "A \"quoted\\\" title");
  // The two places escape differently: the quoted front matter value escapes quotes and
  // backslashes, the heading only the backslash.
  EXPECT_EQ(p.markdown,
            "---\ntitle: \"A \\\"quoted\\\\\\\" title\"\nsource: https://example.org/docs/page.html\n"
            "saved: 2026-12-17\n---\n\n# A \"quoted\\\\\" title\n\none \\* two\n");
  // A body that already starts with a level-one heading gets no second one;
  // without a title the host names the page.
  p = convert("<h1>Main</h1><p>x</p>");
  EXPECT_EQ(p.title, "example.org");
  EXPECT_TRUE(p.markdown.ends_with("---\n\n# Main\n\nx\n")) << p.markdown;
  // The first rendered h1 with text names the heading when the body starts otherwise.
  p = convert("<title>T</title><p>intro</p><h1> </h1><h1>Real  one</h1>");
  // The h1 wins over the title T and also stays at its place in the body, so its text appears
  // twice. The blank h1 leaves no trace.
  EXPECT_NE(p.markdown.find("---\n\n# Real one\n\nintro\n\n# Real one\n"), std::string::npos) << p.markdown;
}

// Code fences outgrow the backticks inside them: content with three gets a fence of four. Table
// width comes from the widest row, so a colspan of 3 plus one cell gives four columns, and the
// blank row vanishes. A colspan that is zero, not a number or too large to parse counts as one.
// Continuation lines of an item are indented by its marker, three spaces for "6. " and two for "-
// ". Navigation is dropped unless it sits inside main.
TEST(MarkdownPage, ConversionTable) {
  struct Case {
    const char* html;
    const char* want;
  } cases[] = {
      {"<p>a <b>bold</b> b <b> </b>c</p>", "a **bold** b c\n"},
      {"<p>x <i>it</i> <s>gone</s> <code>a`b</code> <code>`x</code></p>", "x *it* ~~gone~~ ``a`b`` `` `x ``\n"},
      {"<p><a href='javascript:x()'>js</a> <a href=''>t</a> <a href='a b)'>rel</a> <a href=x></a>.</p>",
       "js t [rel](https://example.org/docs/a%20b%29) .\n"},
      {"<p><img alt='a [b]'> <img src=i.png alt='a [b]'></p>", "![a b](https://example.org/docs/i.png)\n"},
      {"<p>line<br>next</p>", "line\nnext\n"},
      {"<pre class=language-PY>a ``` b\n\n</pre>", "````py\na ``` b\n````\n"},
      {"<pre><code class=lang-c++>int x;</code></pre>", "```c++\nint x;\n```\n"},
      {"<ol start=5><li>a<li>b<p>para</p><li>c</ol>", "5. a\n6. b\n   para\n7. c\n"},
      {"<ul><li>a<ul><li>b<ol><li>c</ol></ul></ul>", "- a\n   - b\n      1. c\n"},
      {"<h2>x <li>a</li><li>b</li><li>c</li></h2>", "## x a, b, c\n"},
      {"<dl><dt>Term<dd>Def<dt> </dt><dd>More</dl>", "**Term**\n: Def\n: More\n"},
      {"<blockquote><p>a</p><p>b</p></blockquote>", "> a\n>\n> b\n"},
      {"<hr><p>after</p>", "---\n\nafter\n"},
      {"<p hidden>h</p><p aria-hidden=true>a</p><p aria-hidden=false>shown</p><script>x</script>", "shown\n"},
      {"<nav>n</nav><header>h</header><p>kept</p><footer>f</footer>", "kept\n"},
      {"<main><nav>n</nav><p>m</p></main><p>outside</p>", "n\n\nm\n"},
      {"<table><tr><td>a|b<td>c<tr><td> <td><tr><td colspan=3>w<td>z<tr><td colspan=+2>x</table>",
       "| a\\|b | c |  |  |\n| --- | --- | --- | --- |\n| w |  |  | z |\n| x |  |  |  |\n"},
      {"<table><tr><td colspan=x>a<td colspan=0>b<td colspan=99999999999999999999999>c</table>",
       "| a | b | c |\n| --- | --- | --- |\n"},
      // Plain text that would read as a block marker at the start of a line is escaped there only.
      {"<p># a<br>## b<br>1. c<br>- d<br>+ e<br>--<br>==<br>2024) f</p>",
       "\\# a\n\\## b\n1\\. c\n\\- d\n\\+ e\n\\--\n\\==\n2024\\) f\n"},
      {"<p>#tag C# -5 +1 1.5 12345678901. a - b # c</p>", "#tag C# -5 +1 1.5 12345678901. a - b # c\n"},
      {"<ul><li>- a<li>3. b<p>c</p></ul>", "- \\- a\n- 3\\. b\n  c\n"},
      {"<ul><li><h2>kept</h2></ul>", "- ## kept\n"},
      // Rows of a nested table belong to it; the outer cell holds its text.
      {"<table><tr><td>out<table><tr><td>in</table></table>", "| out in |\n| --- |\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(body_of(c.html), c.want) << c.html;
}

TEST(MarkdownPage, UnrenderedElementsAreLeftOut) {
  dom::Document doc = html::parse_document(
      "<p class=gone>hidden</p><p>shown <span class=gone>no</span></p>");
  css::StyleSet set;
  set.ua_sheet = css::ua_stylesheet();
  css::UrlResolver keep = [](std::string_view u) { return std::string(u); };
  set.author_sheets.push_back(
      std::make_shared<const css::Stylesheet>(css::parse_stylesheet(".gone { display: none }", keep)));
  css::DocumentStyles styles;
  css::style_document(styles, set, doc, css::MediaEnv{800, 600, 1, 0, false}, keep);
  // A node counts as rendered if it has a computed style whose display is not zero. The range and
  // null checks must come before the dereference.
  auto styled = [&](dom::NodeId n) {
    return n < styles.styles.size() && styles.styles[n] != nullptr && styles.styles[n]->display != 0;
  };
  PageMarkdown p = markdown::page_markdown(doc, page_url(), styled, std::nullopt, "2026-12-17");
  EXPECT_TRUE(p.markdown.ends_with("\nshown\n")) << p.markdown;
}

TEST(MarkdownPage, DeepAndHugeInputsStayBounded) {
  std::string deep;
  for (int i = 0; i < 3000; ++i) deep += "<ul><li>x";
  std::string out = body_of(deep);
  // Nesting is cut off well before 3000 levels, otherwise each item would add a line.
  EXPECT_LT(std::count(out.begin(), out.end(), '\n'), 200);
  std::string divs;
  for (int i = 0; i < 3000; ++i) divs += "<div>";
  EXPECT_EQ(body_of(divs + "deep"), "\n");  // past the depth limit: left out
  // Numbering stops at the largest signed 64-bit value instead of overflowing, so both items carry
  // it. A start beyond that range falls back to 1, as the next check shows.
  EXPECT_EQ(body_of("<ol start=9223372036854775807><li>a<li>b</ol>"),
            "9223372036854775807. a\n9223372036854775807. b\n");
  EXPECT_EQ(body_of("<ol start=99999999999999999999><li>a</ol>"), "1. a\n");
  std::string wide = body_of("<table><tr><td colspan=99>x</table>");
  // The dashes come from the separator row alone, three per column: 50 columns give 150.
  EXPECT_EQ(std::count(wide.begin(), wide.end(), '-'), 150) << "a span counts at most 50 columns";
}

// The exported text, rendered back by cmark-gfm, has the page's structure.
TEST(MarkdownPage, RendersBackToTheSameStructure) {
  const char* html =
      "<title>Doc</title><h1>Doc</h1><p>Intro with <a href=/x>a link</a> and <em>stress</em>.</p>"
      "<h2>List</h2><ul><li>one<ul><li>nested<ol><li>deep</ol></ul><li>two</ul>"
      "<table><tr><th>k<th>v<tr><td>a<td>1<tr><td>b<td>2</table>"
      "<pre class=language-cpp>int main() { return 0; }</pre><p><img src=p.png alt=pic> <code>x*y</code></p>";
  std::string rendered;
  // Without the table extension cmark-gfm would leave the table as paragraph text.
  ASSERT_NO_FATAL_FAILURE(render_with_cmark(convert(html).markdown, "-e table ", "page.md", rendered));
  auto count = [&](const char* pattern) {
    std::regex re(pattern);
    // Patterns are regular expressions, so literal parentheses, braces and stars need a backslash.
    return std::distance(std::sregex_iterator(rendered.begin(), rendered.end(), re), std::sregex_iterator());
  };
  EXPECT_EQ(count("<h1>Doc</h1>"), 1) << rendered;
  EXPECT_EQ(count("<h2>List</h2>"), 1);
  EXPECT_EQ(count("<ul>"), 2);
  EXPECT_EQ(count("<ol>"), 1);
  EXPECT_EQ(count("<li>"), 4);
  EXPECT_EQ(count("<a href=\"https://example.org/x\">a link</a>"), 1);
  EXPECT_EQ(count("<em>stress</em>"), 1);
  EXPECT_EQ(count("<th>k</th>"), 1);
  EXPECT_EQ(count("<td>2</td>"), 1);
  EXPECT_EQ(count("<pre><code class=\"language-cpp\">int main\\(\\) \\{ return 0; \\}"), 1);
  EXPECT_EQ(count("<img src=\"https://example.org/docs/p.png\" alt=\"pic\" />"), 1);
  EXPECT_EQ(count("<code>x\\*y</code>"), 1);
}

// Paragraphs of plain text that look like block markers stay paragraphs of the
// same text when cmark-gfm renders the export.
TEST(MarkdownPage, PlainTextStaysPlainWhenRendered) {
  // The "&gt;" entry works on both sides: the HTML parser reads it as ">", and cmark-gfm writes
  // that character as "&gt;" again.
  const char* paragraphs[] = {"# not a heading", "###### six", "&gt; not a quote", "- not an item", "+ not an item",
                              "1. not a list", "7) not a list", "---", "- - -", "===", "a<br>--", "a<br># b"};
  std::string html = "<title>T</title>";
  for (const char* p : paragraphs) html += std::string("<p>") + p + "</p>";
  std::string md = convert(html).markdown;
  std::string rendered;
  ASSERT_NO_FATAL_FAILURE(render_with_cmark(md, "", "plain.md", rendered));
  std::string want = "<h1>T</h1>\n";
  for (std::string p : paragraphs) {
    // A br is exported as a plain newline, which cmark-gfm keeps as a newline inside the
    // paragraph. An unescaped "--" on that second line would turn the first into a heading.
    if (size_t br = p.find("<br>"); br != std::string::npos) p.replace(br, 4, "\n");
    want += "<p>" + p + "</p>\n";
  }
  EXPECT_EQ(rendered, want) << md;
}

}  // namespace
