#include "reader/reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "html/html.h"

namespace {

using dom::NodeId;

net::Url page_url(std::string_view text = "https://www.example.org/blog/post.html") { return *net::Url::parse(text); }

// Words of the given total length in characters: "aaaa aaaa ... aa" with the
// letter repeated, never ending in a space.
std::string text_of(size_t chars, std::string_view letter = "a") {
  std::string out;
  for (size_t i = 0; i < chars; ++i) out += (i % 5 == 4 && i + 1 < chars) ? std::string(" ") : std::string(letter);
  return out;
}

std::optional<NodeId> by_id(const dom::Document& doc, std::string_view id) { return doc.get_element_by_id(id); }

// The id attribute of the chosen candidate, "" for an element without one,
// "(none)" when there is no candidate.
std::string candidate_id(const dom::Document& doc) {
  auto node = reader::score_candidates(doc);
  if (!node) return "(none)";
  const dom::ElementData* e = doc.element(*node);
  if (!e->id) return "<" + e->name + ">";
  return *e->id;
}

std::string article_of(std::string_view html, uint64_t* counter_out = nullptr) {
  dom::Document doc = html::parse_document(html);
  auto root = by_id(doc, "root");
  EXPECT_TRUE(root);
  std::string out;
  uint64_t counter = 0;
  if (root) reader::article_html(doc, *root, page_url(), out, counter, 0);
  if (counter_out) *counter_out = counter;
  return out;
}

const std::string kLong = text_of(320);

std::string blog_page() {
  return "<title>Gardens in winter | Green Notes - Blog</title>"
         "<header id=top><a class=logo href=/>Green Notes</a><p>" + kLong + "</p></header>"
         "<nav id=menu><p>" + kLong + "</p><a href=/>Home</a></nav>"
         "<div class=layout id=layout>"
         "<div class=sidebar id=side><p>" + kLong + ", with, commas, in, it</p><p>" + kLong + "</p></div>"
         "<div id=post><h1>Gardens in winter</h1>"
         "<p>" + kLong + "</p><p>" + kLong + "</p><p>" + kLong + "</p>"
         "<p>" + kLong + " <a href=/next>Next post</a></p><p><a href=/older>" + text_of(40) + "</a></p></div>"
         "</div>"
         "<div class=comments id=comments><p>" + kLong + ", a, b, c, d, e, f</p><p>" + kLong + "</p></div>"
         "<footer id=foot><p>" + kLong + "</p></footer>";
}

TEST(ReaderCandidates, PagesPickTheirArticleElement) {
  struct Case {
    const char* name;
    std::string html;
    const char* expected;
  };
  std::string para = "<p>" + kLong + "</p>";
  const Case cases[] = {
      {"blog page with header, nav, sidebar, comments and footer", blog_page(), "post"},
      {"no paragraph longer than 24 characters",
       "<div id=a><p>Short text here.</p><p>Another short line</p><ul><li>" + kLong + "</li></ul></div>", "(none)"},
      {"page without body content", "", "(none)"},
      {"the paragraph in a table cell credits its row",
       "<table id=t><tr id=row><td>" + kLong + "</td></tr></table>", "row"},
      {"a paragraph directly in body makes body the candidate", para, "<body>"},
      {"a positive class word outweighs more paragraphs",
       "<div id=plain>" + para + para + "</div><div id=story class=story>" + para + "</div>", "story"},
      {"main and article elements are preferred",
       "<div id=plain>" + para + para + "</div><article id=art>" + para + "</article>", "art"},
      {"a negative id is not skipped when it also holds an exempt word",
       "<div id=side class=sidebar-content>" + para + para + "</div><div id=other>" + para + "</div>", "side"},
      {"links lower the score of a link-heavy block",
       "<div id=links><p><a href=/a>" + kLong + "</a></p><p><a href=/b>" + kLong + "</a></p></div>"
       "<div id=text>" + para + "</div>",
       "text"},
      {"hidden, aria-hidden and inline display:none blocks are never candidates",
       "<div id=h1 hidden>" + para + para + "</div><div id=h2 aria-hidden=true>" + para + para +
           "</div><div id=h3 style='DISPLAY: NONE'>" + para + para + "</div><div id=shown>" + para + "</div>",
       "shown"},
      {"a style sheet rule does not hide a block from the search",
       "<style>.gone{display:none}</style><div id=gone class=gone>" + para + para + "</div><div id=shown>" + para +
           "</div>",
       "gone"},
  };
  for (const Case& c : cases) {
    dom::Document doc = html::parse_document(c.html);
    EXPECT_EQ(candidate_id(doc), c.expected) << c.name;
  }
}

// The scores as the search accumulates them: 1 + comma-separated pieces +
// length / 100 (at most 3), shared 1, 1/2 and 1/3 up three generations.
TEST(ReaderCandidates, ParagraphScoresReachThreeGenerations) {
  auto scores_of = [](const std::string& html) {
    dom::Document doc = html::parse_document(html);
    std::vector<std::pair<std::string, float>> out;
    for (auto [node, score] : reader::candidate_scores(doc)) {
      const dom::ElementData* e = doc.element(node);
      out.emplace_back(e->id ? *e->id : e->name, score);
    }
    return out;
  };
  using Scores = std::vector<std::pair<std::string, float>>;
  // 250 characters with three commas: 1 + 4 + 2.5.
  std::string commas = text_of(247) + ",,,";
  EXPECT_EQ(scores_of("<div id=a><div id=b><div id=c><p>" + commas + "</p></div></div></div>"),
            (Scores{{"a", 2.5f}, {"b", 3.75f}, {"c", 7.5f}}));
  // 24 characters are too few, 25 score 2 + 0.25; surrounding white space
  // does not count.
  EXPECT_EQ(scores_of("<div id=c><p>  " + text_of(24) + "\n</p></div>"), Scores{});
  EXPECT_EQ(scores_of("<div id=c><p>" + text_of(25) + "</p></div>"),
            (Scores{{"html", 2.25f / 3}, {"body", 1.125f}, {"c", 2.25f}}));
  // Characters, not bytes: 25 two-byte letters count as 25.
  EXPECT_EQ(scores_of("<div id=c><p>" + text_of(25, "\u00e9") + "</p></div>").back(),
            (std::pair<std::string, float>{"c", 2.25f}));
  // Long paragraphs are capped at 3 for their length.
  EXPECT_EQ(scores_of("<div id=a><div id=b><div id=c><p>" + text_of(900) + "</p></div></div></div>").back(),
            (std::pair<std::string, float>{"c", 5.0f}));
  // Nested paragraph elements each count; a paragraph in a skipped block
  // does not count at all, nor does it credit its ancestors.
  EXPECT_EQ(scores_of("<div id=a><div id=b><blockquote id=q><p>" + text_of(100) +
                      "</p></blockquote></div></div><div id=x><aside><div><p>" + kLong + "</p></div></aside></div>"),
            (Scores{{"body", 1.0f}, {"a", 1.0f + 1.5f}, {"b", 1.5f + 3.0f}, {"q", 3.0f}}));
}

TEST(ReaderSkip, ElementsThatNeverHoldContent) {
  struct Case {
    const char* name;
    std::vector<dom::Attribute> attrs;
    bool skipped;
  };
  const Case cases[] = {
      {"div", {}, false},
      {"nav", {}, true},
      {"footer", {}, true},
      {"textarea", {}, true},
      {"section", {}, false},
      {"div", {{"hidden", ""}}, true},
      {"div", {{"HIDDEN", ""}}, false},  // attribute names compare exactly
      {"div", {{"aria-hidden", "true"}}, true},
      {"div", {{"aria-hidden", "TRUE"}}, false},
      {"div", {{"aria-hidden", "false"}, {"aria-hidden", "true"}}, false},  // the first one counts
      {"div", {{"style", "color: red; DISPLAY: NONE"}}, true},
      {"div", {{"style", "visibility : hidden"}}, true},
      {"div", {{"style", "display: block"}}, false},
      {"div", {{"class", "comments"}}, true},
      {"div", {{"class", "comments main-text"}}, false},
      {"div", {{"class", "x"}, {"id", "Site-Navigation"}}, true},
      {"div", {{"class", "post-body"}, {"id", "footer"}}, false},
  };
  for (const Case& c : cases) {
    dom::Document doc;
    NodeId e = doc.create_element(c.name, c.attrs);
    std::string what = c.name + (c.attrs.empty() ? "" : " " + c.attrs[0].name + "=" + c.attrs[0].value);
    EXPECT_EQ(reader::is_skipped(doc, e), c.skipped) << what;
  }
  dom::Document doc;
  EXPECT_FALSE(reader::is_skipped(doc, doc.create_text("nav")));
  EXPECT_EQ(reader::class_and_id(doc, doc.create_text("x")), "");
  EXPECT_EQ(reader::class_and_id(doc, doc.create_element("div", {{"id", "i"}, {"class", "c d"}})), "c d i");
  EXPECT_EQ(reader::class_and_id(doc, doc.create_element("div", {})), " ");
}

TEST(ReaderScore, FinalScoreAndLinkDensity) {
  dom::Document doc = html::parse_document(
      "<div id=empty></div><div id=half>abcd<a href=x>efgh</a></div>"
      "<article id=art class='main sidebar'>abcdefgh<a>ab</a></article><div id=none>text only</div>");
  EXPECT_EQ(reader::link_density(doc, *by_id(doc, "empty")), 0.0f);
  EXPECT_EQ(reader::link_density(doc, *by_id(doc, "half")), 0.5f);
  EXPECT_EQ(reader::link_density(doc, *by_id(doc, "none")), 0.0f);
  EXPECT_EQ(reader::final_score(doc, *by_id(doc, "half"), 10.0f), 5.0f);
  EXPECT_EQ(reader::final_score(doc, *by_id(doc, "none"), 10.0f), 10.0f);
  // +25 for "main", -25 for "sidebar", +30 for the element name; a fifth is links.
  EXPECT_EQ(reader::final_score(doc, *by_id(doc, "art"), 10.0f), 32.0f);

  // A link nested in a link (only scripts can build it) counts twice, yet
  // the share stays at most 1.
  dom::Document built;
  NodeId div = built.create_element("div", {});
  NodeId outer = built.create_element("a", {});
  NodeId inner = built.create_element("a", {});
  built.append_child(div, outer);
  built.append_child(outer, inner);
  built.append_text(inner, "link");
  EXPECT_EQ(reader::link_density(built, div), 1.0f);
  EXPECT_EQ(reader::final_score(built, div, 10.0f), 0.0f);

  std::array<std::string_view, 2> words = {"nav", "menu"};
  EXPECT_TRUE(reader::contains_any("Top-NAVIGATION", words));
  EXPECT_FALSE(reader::contains_any("navig\u00c4tion m-e-n-u", std::array<std::string_view, 1>{"x"}));
  EXPECT_FALSE(reader::contains_any("", words));
}

TEST(ReaderHtml, WritesASanitisedFragment) {
  struct Case {
    const char* name;
    std::string html;  // children of the element with id "root"
    std::string expected;
  };
  const Case cases[] = {
      {"text is escaped, white space kept", "<p>a < b &amp; \"c\"\n  d</p>", "<p>a &lt; b &amp; &quot;c&quot;\n  d</p>"},
      {"attributes are dropped", "<p class=x style='color:red' onclick=evil()>t</p>", "<p>t</p>"},
      {"h1 becomes h2; other headings stay", "<h1>A</h1><h3>B</h3>", "<h2>A</h2><h3>B</h3>"},
      {"br and hr lose their children", "a<br>b<hr>c", "a<br>b<hr>c"},
      {"unknown elements are unwrapped", "<section><span><font>t</font></span></section>", "t"},
      {"comments are left out", "a<!-- note -->b", "ab"},
      {"skipped elements are dropped with their content",
       "<p>k</p><script>x()</script><aside>side</aside><div class=share>s</div><span hidden>h</span>", "<p>k</p>"},
      {"a relative link is made absolute", "<a href=' ../next?a=1&amp;b=2 '>n</a>",
       "<a href=\"https://www.example.org/next?a=1&amp;b=2\">n</a>"},
      {"javascript:, mailto: and links without href are unwrapped",
       "<a href='JavaScript:alert(1)'>j</a> <a href='mailto:x@example.org'>m</a> <a name=n>t</a>", "j m t"},
      {"an image prefers data-src", "<img data-src=/lazy.png src=/eager.png alt='a \"b\"'>",
       "<img src=\"https://www.example.org/lazy.png\" alt=\"a &quot;b&quot;\">"},
      {"an inline-data image without srcset writes nothing", "<img src='data:image/png;base64,AAAA'>", ""},
      {"an inline-data image falls back to the first srcset entry",
       "<img src='data:image/png;base64,AAAA' srcset=' small.png 1x, big.png 2x'>",
       "<img src=\"https://www.example.org/blog/small.png\" alt=\"\">"},
      {"an image with a non-web source writes nothing", "<img src='ftp://example.org/a.png'><img>", ""},
      {"a short block made mostly of links is dropped",
       "<ul><li><a href=/a>first link</a></li><li><a href=/b>second</a></li></ul><p>text</p>", "<p>text</p>"},
      {"a block of links longer than 299 characters is kept",
       "<ol><li><a href=/a>" + text_of(300) + "</a></li></ol>",
       "<ol><li><a href=\"https://www.example.org/a\">" + text_of(300) + "</a></li></ol>"},
      {"an empty block passes the block test", "<table></table>", "<table></table>"},
  };
  for (const Case& c : cases) EXPECT_EQ(article_of("<div id=root>" + c.html + "</div>"), c.expected) << c.name;
}

TEST(ReaderHtml, CountsOnlyKeptParagraphs) {
  uint64_t counter = 0;
  article_of("<div id=root><h2>" + text_of(50) + "</h2><p>  " + text_of(10, "\u00e9") + " </p><ul><li>" +
                 text_of(30) + "</li></ul><p><a href=/x>link text</a></p><div>loose text</div>"
                 "<p>outer <p>inner</p></p><blockquote><p>quoted</p></blockquote></div>",
             &counter);
  // 10 + "outer " trimmed (5; the parser closes the first p) + "inner" 5 +
  // "quoted" 6; the link-only paragraph is dropped.
  EXPECT_EQ(counter, 26u);
}

TEST(ReaderHtml, DeepMarkupIsCutBelowSixtyOneLevels) {
  std::string html = "<div id=root>";
  for (int i = 0; i < 70; ++i) html += "<b>";
  html += "deep";
  std::string out = article_of(html);
  size_t opened = 0;
  for (size_t at = out.find("<b>"); at != std::string::npos; at = out.find("<b>", at + 1)) ++opened;
  EXPECT_EQ(opened, 61u);
  EXPECT_EQ(out.find("deep"), std::string::npos);
}

TEST(ReaderArticle, VeryDeepDocumentsNeedNoDeepRecursion) {
  // 200,000 nested elements with the article at the bottom, built from the
  // bottom up (the parser would not nest this deep).
  dom::Document doc;
  NodeId p = doc.create_element("p", {});
  doc.append_text(p, text_of(800));
  NodeId parent = doc.create_element("div", {});
  doc.append_child(parent, p);
  NodeId top = parent;
  for (int i = 0; i < 200000; ++i) {
    NodeId outer = doc.create_element(i % 2 ? "div" : "a", {{"href", "/x"}});
    doc.append_child(outer, top);
    top = outer;
  }
  NodeId html = doc.create_element("html", {});
  NodeId body = doc.create_element("body", {});
  doc.append_child(0, html);
  doc.append_child(html, body);
  doc.append_child(body, top);
  EXPECT_EQ(reader::find_article(doc), parent);
  auto article = reader::extract_article(doc, page_url());
  ASSERT_TRUE(article);
  EXPECT_EQ(article->html, "<p>" + text_of(800) + "</p>");
  // From the top the writer stops 61 levels down, long before the text.
  std::string out;
  uint64_t counter = 0;
  reader::article_html(doc, body, page_url(), out, counter, 0);
  EXPECT_EQ(counter, 0u);
  EXPECT_EQ(out.size(), 30u * std::string("<a href=\"https://www.example.org/x\"></a>").size());
}

TEST(ReaderArticle, NeedsSevenHundredCharactersOfParagraphs) {
  auto extract = [](size_t chars) {
    // Two-byte letters: the threshold counts characters, not bytes.
    std::string html = "<div><p>" + text_of(chars - 100, "\u00e9") + "</p><p>" + text_of(100) + "</p><ul><li>" +
                       kLong + "</li></ul></div>";
    return reader::extract_article(html::parse_document(html), page_url());
  };
  EXPECT_FALSE(extract(699));
  ASSERT_TRUE(extract(700));
  EXPECT_FALSE(reader::extract_article(html::parse_document("<p>" + kLong + "</p>"), page_url()));
  EXPECT_FALSE(reader::extract_article(html::parse_document("<ul><li>" + kLong + "</li></ul>"), page_url()));
}

TEST(ReaderArticle, TitleSiteUrlAndWords) {
  std::string body = "<div><p>" + text_of(400) + "</p><p>" + text_of(400) + "</p></div>";
  auto extract = [&](const std::string& head, std::string_view url = "https://www.example.org/blog/post.html") {
    return reader::extract_article(html::parse_document(head + body), page_url(url));
  };
  struct Case {
    const char* name;
    std::string head;
    const char* title;
  };
  const Case cases[] = {
      {"the first h1 with more than 8 characters", "<title>T</title><h1>Tiny</h1><h1>  A longer\n headline </h1>",
       "A longer headline"},
      {"an h1 of 8 characters does not count", "<title>Doc title</title><h1>12345678</h1>", "Doc title"},
      {"the earliest separator cuts the title", "<title>Headline | Site - Section</title>", "Headline"},
      {"a later-listed separator can come first", "<title>Head - Site | Section</title>", "Head"},
      {"em dash and middle dot separate too", "<title>Head \u00b7 Site \u2014 More</title>", "Head"},
      {"a dash inside a word does not separate", "<title>Well-known | x</title>", "Well-known"},
      {"no h1 and no title give the host", "", "www.example.org"},
  };
  for (const Case& c : cases) {
    auto a = extract(c.head);
    ASSERT_TRUE(a) << c.name;
    EXPECT_EQ(a->title, c.title) << c.name;
  }
  auto a = extract("");
  EXPECT_EQ(a->site, "example.org");
  EXPECT_EQ(a->url, "https://www.example.org/blog/post.html");
  EXPECT_EQ(a->words, 160u);  // two paragraphs of 80 words each
  EXPECT_EQ(a->html, "<p>" + text_of(400) + "</p><p>" + text_of(400) + "</p>");
  EXPECT_EQ(extract("", "http://www.www.example.org/")->site, "example.org");
  EXPECT_EQ(extract("", "http://blog.www.example.org/")->site, "blog.www.example.org");
  EXPECT_EQ(extract("", "http://wwwexample.org/")->site, "wwwexample.org");

  auto words = reader::extract_article(
      html::parse_document("<div><p>" + text_of(700) + "</p><p>one <b>two</b>three &lt;four&gt; five\u00a0six</p></div>"),
      page_url());
  // Tags split words: "two" and "three" count apart; "&lt;four&gt;" is one.
  EXPECT_EQ(words->words, 140u + 6);
}

TEST(ReaderArticle, BlogPageArticle) {
  auto a = reader::extract_article(html::parse_document(blog_page()), page_url());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->title, "Gardens in winter");
  EXPECT_EQ(a->html.find(kLong + ", with"), std::string::npos);  // the sidebar stays out
  EXPECT_EQ(a->html.find("<h2>Gardens in winter</h2>"), 0u);
  EXPECT_NE(a->html.find(" <a href=\"https://www.example.org/next\">Next post</a></p>"), std::string::npos);
  EXPECT_EQ(a->html.find("older"), std::string::npos);  // a paragraph that is only a link is dropped
}

TEST(ReaderUrl, OnlyWebAddressesResolve) {
  net::Url base = page_url();
  EXPECT_EQ(reader::resolve_http_url(base, " /a b "), "https://www.example.org/a%20b");
  EXPECT_EQ(reader::resolve_http_url(base, "http://other.example/x"), "http://other.example/x");
  EXPECT_EQ(reader::resolve_http_url(base, "#top"), "https://www.example.org/blog/post.html#top");
  EXPECT_FALSE(reader::resolve_http_url(base, "javascript:void(0)"));
  EXPECT_FALSE(reader::resolve_http_url(base, "data:text/plain,x"));
  EXPECT_FALSE(reader::resolve_http_url(base, "file:///etc/passwd"));
  EXPECT_FALSE(reader::resolve_http_url(base, "http://"));
  EXPECT_FALSE(reader::resolve_http_url(*net::Url::parse("file:///tmp/a.html"), "b.html"));
}

// Pages of the Python manual as Debian's python3.11-doc installs them. Sphinx
// puts the content in div.body (role main) inside sections; the side bars are
// divs with role navigation, which the search does not know about, but their
// short link lists never score.
const char* const kPythonDocs = "/usr/share/doc/python3.11/html/";

std::optional<dom::Document> python_page(const std::string& name) {
  std::ifstream in(kPythonDocs + name);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return html::parse_document(text.str());
}

// Tag, class and id of the chosen element.
std::string describe(const dom::Document& doc, std::optional<NodeId> node) {
  if (!node) return "(none)";
  const dom::ElementData* e = doc.element(*node);
  std::string out = e->name;
  if (auto c = e->get_attribute("class"); c && !c->empty()) out += "." + std::string(*c);
  if (e->id) out += "#" + *e->id;
  return out;
}

TEST(ReaderRealPages, PythonManual) {
  if (!std::filesystem::exists(kPythonDocs)) {
    if (std::getenv("CI")) FAIL() << "python3.11-doc is not installed";
    GTEST_SKIP() << "python3.11-doc is not installed";
  }
  struct Case {
    const char* page;
    const char* candidate;
    const char* title;  // "" when there is no article
  };
  const Case cases[] = {
      // Short pages whose text sits in one section: the section and div.body
      // collect nearly the same paragraph scores, and the "body" class word
      // (+25) puts div.body first.
      {"about.html", "div.body", "About these documents\u00b6"},
      {"index.html", "div.body", "Python 3.11.2 documentation"},
      // Glossary entries are dd > p: the dl is grandparent of every one.
      {"glossary.html", "dl.glossary", "Glossary\u00b6"},
      // Long reference pages: sibling sections are never joined, so the
      // section holding the most paragraph text of its own wins over div.body,
      // which only gets a half or a third of the paragraphs near it.
      {"library/os.html", "section#process-management", "os \u2014 Miscellaneous operating system interfaces\u00b6"},
      {"library/stdtypes.html", "section#built-in-types", "Built-in Types\u00b6"},
      {"reference/datamodel.html", "section#special-method-names", "3. Data model\u00b6"},
      // A table of contents is lists of links: no paragraph at all.
      {"contents.html", "(none)", ""},
      // Index tables score their cells but hold no paragraph text.
      {"genindex-A.html", "tr", ""},
      {"py-modindex.html", "tbody", ""},
  };
  for (const Case& c : cases) {
    auto doc = python_page(c.page);
    ASSERT_TRUE(doc) << c.page;
    EXPECT_EQ(describe(*doc, reader::find_article(*doc)), c.candidate) << c.page;
    auto article = reader::extract_article(*doc, *net::Url::parse(std::string("https://docs.python.org/3.11/") + c.page));
    EXPECT_EQ(article ? article->title : "", c.title) << c.page;
    if (!article) continue;
    EXPECT_EQ(article->site, "docs.python.org");
    // The sidebars and the navigation never reach the article.
    EXPECT_EQ(article->html.find("Previous topic"), std::string::npos) << c.page;
    EXPECT_EQ(article->html.find("<script"), std::string::npos) << c.page;
  }
}

}  // namespace
