/*
 * Parses small HTML documents and checks what the page functions derive from them: the URL or body
 * a form sends, the control a press acts on, the target of a fragment and facts for link and
 * option menus. Nodes are found by id, and a FormState maps a node to its current text, which
 * takes the place of the value in the markup. The last test instead runs fetch jobs on a worker
 * pool; their results arrive on one channel and their log lines on another, and it reads both
 * after each job.
 */
#include <gtest/gtest.h>

#include "base/channel.h"
#include "html/html.h"
#include "page/forms.h"
#include "page/jobs.h"
#include "page/queries.h"
#include "site_server.h"

namespace {

using namespace std::chrono_literals;

// The id must exist in this document, because the optional is dereferenced unchecked. A node id
// has meaning only with the document it came from.
dom::NodeId by_id(const dom::Document& doc, const char* id) { return *doc.get_element_by_id(id); }

TEST(FormSubmission, FieldsInDocumentOrder) {
  auto doc = html::parse_document(
      "<form action='/search#top' id=f>"
      "<input name=q value='a b&c'><input name=empty value=''><input value=nameless>"
      "<input name=off disabled value=x><input type=checkbox name=c1 checked><input type=checkbox name=c2>"
      "<input type=radio name=r value=one checked><input type=file name=up><input type=submit name=go id=go>"
      "<input type=submit name=other value=no><button name=b id=b value=bv></button>"
      "<select name=s><option>  first  one </option><option selected value=v2>x</option></select>"
      "<textarea name=t id=t>hello</textarea></form><p id=outside>");
  auto url = *net::Url::parse("http://a.test/dir/page?x#frag");
  // Typed text stands in for the textarea's "hello".
  page::FormState state{{by_id(doc, "t"), "typed"}};
  auto sub = page::form_submission(doc, url, url, state, by_id(doc, "go"));
  ASSERT_TRUE(sub);
  EXPECT_FALSE(sub->is_post);
  // Left out are the nameless and disabled inputs, the unticked checkbox, the file input and the
  // submit buttons that were not used. A ticked checkbox without a value sends "on" and a submit
  // input without one sends "Submit". The new query replaces the page's, and the action's fragment
  // is dropped.
  EXPECT_EQ(sub->url.serialize(),
            "http://a.test/search?q=a+b%26c&empty=&c1=on&r=one&go=Submit&s=v2&t=typed");
  // Only the button that submits adds its own pair, so "go" disappears when "b" is used.
  auto by_button = page::form_submission(doc, url, url, {}, by_id(doc, "b"));
  EXPECT_NE(by_button->url.query->find("b=bv"), std::string::npos);
  EXPECT_EQ(by_button->url.query->find("go="), std::string::npos);
  // An element that belongs to no form has nothing to submit.
  EXPECT_FALSE(page::form_submission(doc, url, url, {}, by_id(doc, "outside")));
}

TEST(FormSubmission, PostKeepsTheQueryAndSendsABody) {
  auto doc = html::parse_document("<form method=PoSt><select name=s id=s><option>a</option><option>b c</option></select></form>");
  auto url = *net::Url::parse("http://a.test/p?keep#x");
  // Any control of the form can start the submission, here the select itself. Its option has no
  // value attribute, so its text "b c" is sent.
  auto sub = page::form_submission(doc, url, url, {{by_id(doc, "s"), "b c"}}, by_id(doc, "s"));
  ASSERT_TRUE(sub);
  EXPECT_TRUE(sub->is_post);
  // The form has no action, so it goes to the page's own URL, without the fragment. POST leaves
  // the query alone because the fields travel in the body.
  EXPECT_EQ(sub->url.serialize(), "http://a.test/p?keep");
  EXPECT_EQ(sub->body, "s=b+c");
  auto get = html::parse_document("<form method=posts id=f></form>");
  auto empty = page::form_submission(get, url, url, {}, by_id(get, "f"));
  // "posts" is not a known method and falls back to GET. GET replaces the query even when there
  // are no fields, which leaves a bare "?" in place of "keep".
  EXPECT_EQ(empty->url.serialize(), "http://a.test/p?");
}

// Line breaks in names and values are sent as CRLF, whether the text held a
// lone LF, a lone CR or a CRLF already, by GET and by POST alike.
TEST(FormSubmission, LineBreaksAreSentAsCrlf) {
  auto doc = html::parse_document(
      "<form id=f><textarea name=t id=t>a\nb</textarea><input type=hidden name='n\rm' value='x\r\ny'></form>");
  auto url = *net::Url::parse("http://a.test/p");
  const std::string expect = "t=a%0D%0Ab&n%0D%0Am=x%0D%0Ay";
  auto get = page::form_submission(doc, url, url, {}, by_id(doc, "f"));
  ASSERT_TRUE(get);
  EXPECT_EQ(get->url.query, expect);
  // A CRLF counts as one break, so "\r\r\n" is a lone CR followed by a CRLF and gives two.
  const std::vector<std::pair<const char*, const char*>> typed = {
      {"a\nb", "a%0D%0Ab"}, {"a\rb", "a%0D%0Ab"}, {"a\r\nb", "a%0D%0Ab"}, {"\n\n", "%0D%0A%0D%0A"}, {"\r\r\n", "%0D%0A%0D%0A"}};
  for (const auto& [text, sent] : typed) {
    auto sub = page::form_submission(doc, url, url, {{by_id(doc, "t"), text}}, by_id(doc, "f"));
    ASSERT_TRUE(sub);
    // Only the first pair is compared; the hidden field follows it after "&".
    EXPECT_EQ(sub->url.query->substr(0, sub->url.query->find('&')), std::string("t=") + sent) << sent;
  }
  auto post_doc = html::parse_document("<form id=f method=post><textarea name=t>a\nb</textarea></form>");
  auto post = page::form_submission(post_doc, url, url, {}, by_id(post_doc, "f"));
  ASSERT_TRUE(post);
  EXPECT_EQ(post->body, "t=a%0D%0Ab");
}

// A select's state is the text it shows, so the option with that text is
// sent, by its value; without a state the last option marked selected is.
TEST(FormSubmission, ASelectSendsTheOptionItShows) {
  auto doc = html::parse_document(
      "<form id=f><select name=s id=s><option value=1>One<option value=2> Two  too</select>"
      "<select name=t><option value=a>A<option selected value=b>B<option selected value=c>C</select></form>");
  auto url = *net::Url::parse("http://a.test/p");
  // The state holds the text with its spaces collapsed, and it still matches the option written "
  // Two  too", whose value 2 is sent.
  auto sub = page::form_submission(doc, url, url, {{by_id(doc, "s"), "Two too"}}, by_id(doc, "f"));
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->url.query, "s=2&t=c");
}

TEST(ControlForPress, ControlsLabelsAndLinks) {
  auto doc = html::parse_document(
      "<label id=l1 for=box><span id=s1>x</span></label><input type=checkbox id=box>"
      "<label id=l2 for=missing><b id=s2>y</b><input id=inner></label>"
      "<button id=btn><label id=l3><i id=s3>z</i></label></button>"
      "<a href=/ id=link><label><span id=s4>w</span><input id=in_link></label></a>"
      "<p id=plain><input type=Radio id=r name=g disabled><select id=sel></select></p>");
  // Takes the pressed element's id and returns the control found from there through its ancestors.
  auto control = [&](const char* id) { return page::control_for_press(doc, by_id(doc, id)); };
  EXPECT_EQ(control("s1"), by_id(doc, "box"));
  EXPECT_EQ(control("s2"), by_id(doc, "inner"));  // a "for" naming nothing falls back to what the label holds
  EXPECT_EQ(control("s3"), by_id(doc, "btn"));    // a label without a control leaves it to its ancestors
  EXPECT_EQ(control("s4"), by_id(doc, "in_link"));
  // Pressing the link itself yields nothing although it contains an input: only labels are
  // searched downwards.
  EXPECT_EQ(control("link"), std::nullopt);
  EXPECT_EQ(control("plain"), std::nullopt);
  auto facts = page::control_facts(doc, by_id(doc, "r"));
  ASSERT_TRUE(facts);
  // The type is reported in lower case although the markup says "Radio". Below, a button without a
  // type counts as submit and a select as text.
  EXPECT_EQ(facts->type, "radio");
  EXPECT_EQ(facts->group, "g");
  EXPECT_TRUE(facts->disabled);
  EXPECT_EQ(page::control_facts(doc, by_id(doc, "btn"))->type, "submit");
  EXPECT_EQ(page::control_facts(doc, by_id(doc, "sel"))->type, "text");
  EXPECT_FALSE(page::control_facts(doc, 0));

  page::FormState state;
  // The flag is the state given by the markup and counts only while the node has no entry. The
  // first call turns ticked into "off"; the second reads that "off" and gives "on", although the
  // flag is still true.
  page::toggle_checkbox(state, 7, true);
  EXPECT_EQ(state[7], "off");
  page::toggle_checkbox(state, 7, true);
  EXPECT_EQ(state[7], "on");
  page::toggle_checkbox(state, 8, false);
  EXPECT_EQ(state[8], "on");
}

TEST(FragmentTarget, IdThenAnchorName) {
  // The anchor's name and the paragraph's id are the same text, and the anchor comes first in the
  // document, so the next check shows that an id wins over a name.
  auto doc = html::parse_document("<a name='caf\xC3\xA9' id=first></a><p id='caf\xC3\xA9'>");
  // The fragment is percent-decoded before it is compared.
  EXPECT_EQ(page::fragment_target(doc, "caf%C3%A9"), doc.get_element_by_id("caf\xC3\xA9"));
  EXPECT_EQ(page::fragment_target(doc, "first"), doc.get_element_by_id("first"));
  auto named = html::parse_document("<a name=x id=a></a>");
  EXPECT_EQ(page::fragment_target(named, "x"), named.get_element_by_id("a"));
  // Names are compared with case.
  EXPECT_FALSE(page::fragment_target(named, "X"));
}

TEST(Queries, AttributesRadioGroupsAndOptionLabels) {
  auto doc = html::parse_document(
      "<a id=a TARGET=_blank download></a><a id=b target=''></a>"
      "<input type=radio name=g id=r1><input type=radio name=g><input type=radio name=G><input type=Radio name=g>"
      "<input type=radio name=g><select id=s><option>  word  </option><option>two\n   words</option><option></option></select>");
  EXPECT_EQ(page::target_attribute(doc, by_id(doc, "a")), "_blank");  // the parser lower-cases HTML names
  // An empty target attribute is reported as empty text.
  EXPECT_EQ(page::target_attribute(doc, by_id(doc, "b")), "");
  EXPECT_TRUE(page::has_download_attribute(by_id(doc, "a"), doc));
  EXPECT_FALSE(page::has_download_attribute(by_id(doc, "b"), doc));
  // Three of the five match: the name "G" differs in case, and the input whose type is written
  // "Radio" is not counted either.
  EXPECT_EQ(page::radio_group_members_in(doc, "g").size(), 3u);
  // Runs of white space become one space and the ends are trimmed. The empty option keeps its
  // place, so positions in the list match the options.
  EXPECT_EQ(page::option_labels_in(doc, by_id(doc, "s")), (std::vector<std::string>{"word", "two words", ""}));
}

TEST(ScriptFetch, BlockedTrackerNeverConnectsAndIsLogged) {
  pagetest::SiteServer site({{"/api", {"application/json", "{}", 404}}});
  auto workers = pool::WorkerPool::start();
  auto channel = std::make_shared<page::ResultChannel>();
  auto sink = std::make_shared<page::NetLogSink>(channel, 1, 2);
  auto shields = shields::load(std::nullopt);
  base::Channel<std::string> results;
  // Builds a fetch made by a script of the given page. The callback runs on a worker and holds
  // results by reference, so each submitted job is waited for below before the test goes on.
  auto fetch = [&](const std::string& url, const char* page_url) {
    net::Request request;
    request.url = *net::Url::parse(url);
    return page::ScriptFetch{std::move(request), *net::Url::parse(page_url), "news.test", shields, sink,
                             [&results](base::Result<net::Response> r) {
                               results.send(r ? std::to_string(r->status) : r.error());
                             },
                             std::make_shared<net::NetClient>(), nullptr};
  };
  workers->submit(page::js_fetch_job(fetch("https://doubleclick.net/collect", "https://news.test/")));
  // A blocked request reaches the script as an error text, not as a response with a status.
  EXPECT_EQ(results.recv_timeout(20s), "blocked by Shields");
  auto m = channel->recv_timeout(1s);
  ASSERT_TRUE(m);
  auto& line = std::get<page::NetLogMessage>(*m);
  EXPECT_EQ(pool::outcome_text(line.entry.outcome), "Blocked");
  EXPECT_STREQ(line.entry.kind, "fetch");
  // This is the 2 handed to the sink when it was made.
  EXPECT_EQ(line.generation, 2u);

  workers->submit(page::js_fetch_job(fetch(site.url("/api"), "https://news.test/")));
  // A 404 is still a response, so the callback gets its status rather than an error.
  EXPECT_EQ(results.recv_timeout(20s), "404");
  EXPECT_EQ(pool::outcome_text(std::get<page::NetLogMessage>(*channel->recv_timeout(1s)).entry.outcome), "Http(404)");

  // The requesting page is https, so a file: URL is refused.
  workers->submit(page::js_fetch_job(fetch("file:///etc/hostname", "https://news.test/")));
  EXPECT_EQ(results.recv_timeout(20s), "file: URLs can only be loaded by local pages");
}

}  // namespace
