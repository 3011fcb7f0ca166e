/*
 * Feeds short XML texts to the parser and checks what comes back as plain strings. A parse fills a
 * fresh Document and returns its root; a rejected text also yields a tree, whose first child is
 * then a parsererror element. The helpers turn that tree into either the error text or a one-line
 * picture, and the table tests compare those strings. The remaining tests cover the root's own
 * form, what an error leaves in the document, the size limits and, where xmllint is installed,
 * agreement with its verdicts.
 */
#include "js/xml/xml.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/file.h"
#include "support/testdata.h"

namespace {

using dom::Document;
using dom::NodeId;

// The text of the parser error, or "" for a well-formed document.
std::string error_of(const Document& d, NodeId root) {
  // Only the root's first child is looked at, so the parser must put its error there for a failure
  // to be seen. An input whose own root element is named parsererror would read as a failure too.
  auto first = d.node(root).first_child;
  if (first && d.node(*first).data.is_element_named("parsererror")) return d.text_content(*first);
  return "";
}

// Relies on the parser's default arguments, under which undeclared prefixes are errors.
std::string parse_error(std::string_view text) {
  Document d;
  return error_of(d, xml::parse_xml(d, text));
}

// A compact picture of the parsed tree: elements as <name a=v>...</>, text
// in quotes, comments in brackets.
std::string shape(const Document& d, NodeId n) {
  // Siblings are walked in order and elements recurse. Neighbouring text nodes each get their own
  // quotes, so a split shows: a CDATA section between a and b gives "a""<&>""b". Node kinds other
  // than these three leave no mark, so a picture can't tell whether a processing instruction was
  // dropped or kept as a node. Quotes inside text are not escaped.
  std::string out;
  for (auto c = d.node(n).first_child; c; c = d.node(*c).next_sibling) {
    const dom::NodeData& data = d.node(*c).data;
    if (const dom::ElementData* e = data.element()) {
      out += "<" + e->name;
      for (const auto& a : e->attrs) out += " " + a.name + "=" + a.value;
      out += ">" + shape(d, *c) + "</>";
    } else if (const dom::TextData* t = data.text()) {
      out += "\"" + t->text + "\"";
    } else if (const dom::CommentData* cm = data.comment()) {
      out += "[" + cm->text + "]";
    }
  }
  return out;
}

std::string parse_shape(std::string_view text) {
  Document d;
  NodeId root = xml::parse_xml(d, text);
  // A non-fatal check: on a parse error the picture is still returned, so the caller's comparison
  // runs as well and the failure shows the input.
  EXPECT_EQ(error_of(d, root), "") << text;
  return shape(d, root);
}

// The root is itself an element, named #document, with one empty attribute called xml as its
// marker and no parent.
TEST(ParseXml, DocumentElementCarriesTheXmlMarker) {
  Document d;
  NodeId root = xml::parse_xml(d, "<a/>");
  const dom::ElementData* e = d.element(root);
  EXPECT_EQ(e->name, "#document");
  ASSERT_EQ(e->attrs.size(), 1u);
  EXPECT_EQ(e->attrs[0].name, "xml");
  EXPECT_EQ(e->attrs[0].value, "");
  EXPECT_FALSE(d.node(root).parent);
}

TEST(ParseXml, WellFormedShapes) {
  struct Case {
    const char* xml;
    const char* shape;
  };
  // Some rows pin less obvious rules. A "]>" inside a quoted entity value does not end the
  // DOCTYPE, and "--" is accepted inside a comment. References are expanded once, so "&amp;lt;"
  // becomes the text "&lt;" and not "<". A plus sign in a numeric reference is allowed: "&#+65;"
  // is A.
  for (const Case& c : std::initializer_list<Case>{
           // Element names keep their case, as attribute names do.
           {"<ROOT Attr='V'/>", "<ROOT Attr=V></>"},
           {"<Root><root/><ROOT/></Root>", "<Root><root></><ROOT></></>"},
           {"<!-- a -->\n<?xml-stylesheet x?>\n<r>\n <x/>\n</r>\n<!--b-->", "[ a ]<r>\"\n \"<x></>\"\n\"</>[b]"},
           {"<r>a<![CDATA[<&>]]>b<!--c-->d</r>", "<r>\"a\"\"<&>\"\"b\"[c]\"d\"</>"},
           {"<r>&#65;&#x41;&#X41;&#+65;&amp;lt;&apos;&quot;</r>", "<r>\"AAAA&lt;'\"\"</>"},
           {"<!DOCTYPE r [<!ENTITY e \"]>\">]><!doctype x><r/>", "<r></>"},
           {"\xEF\xBB\xBF<r/>", "<r></>"},
           {"<a:b xmlns:a='u' a:c='1'><!-- -- --></a:b>", "<a:b xmlns:a=u a:c=1>[ -- ]</>"},
           {"<\xC3\xA9l\xC2\xB7\xD9\xA3/>", "<\xC3\xA9l\xC2\xB7\xD9\xA3></>"},
       })
    EXPECT_EQ(parse_shape(c.xml), c.shape) << c.xml;
}

// Literal TAB, LF and CR in an attribute value become spaces; the same
// characters written as references are kept.
TEST(ParseXml, AttributeValuesNormaliseOnlyLiteralWhiteSpace) {
  // In b, the tab, line feed and final carriage return each turn into one space, giving "x y z ".
  // The second space before c in the expected text is the separator that the picture puts before
  // each attribute.
  EXPECT_EQ(parse_shape("<r a='x&#10;y' b='x\ty\nz\r' c=\"&#9;&#13;&#xA;\"/>"), "<r a=x\ny b=x y z  c=\t\r\n></>");
}

TEST(ParseXml, ErrorsWithTheirLocation) {
  struct Case {
    std::string xml;
    const char* error;
  };
  // Each row's text continues this prefix, starting with the line number.
  const std::string p = "XML Parsing Error: error on line ";
  for (const Case& c : std::vector<Case>{
           {"", "1 at column 1: document is empty"},
           {"\xEF\xBB\xBF", "1 at column 1: document is empty"},
           {"<!-- only -->", "1 at column 14: document is empty"},
           {"<a></A>", "1 at column 8: opening and ending tag mismatch: a and A"},
           {"<a x='1' x='2'/>", "1 at column 15: attribute x redefined"},
           {"<a/><b/>", "1 at column 6: extra content at the end of the document"},
           {"<a/>x", "1 at column 5: extra content at the end of the document"},
           {"x<a/>", "1 at column 1: start tag expected, '<' not found"},
           {"<a>&#0;</a>", "1 at column 4: invalid character reference"},
           {"<a>&#xD800;</a>", "1 at column 4: invalid character reference"},
           {"<a>&#-65;</a>", "1 at column 4: invalid character reference"},
           {"<a>&#4294967361;</a>", "1 at column 4: invalid character reference"},
           {"<a>&nbsp;</a>", "1 at column 4: entity 'nbsp' not defined"},
           {"<a>&</a>", "1 at column 4: EntityRef: expecting ';'"},
           {"<a>&amp</a>", "1 at column 4: EntityRef: expecting ';'"},
           {"<a b=1/>", "1 at column 6: AttValue: \" or ' expected"},
           {"<a b/>", "1 at column 5: specification mandates value for attribute b"},
           {"<a b='<'/>", "1 at column 9: unescaped '<' not allowed in attribute values"},
           {"<a b='1'c='2'/>", "1 at column 9: attributes construct error"},
           {"<a><![CDATA[x</a>", "1 at column 18: unterminated CDATA section"},
           {"<![CDATA[x]]><a/>", "1 at column 10: CDATA section outside the root element"},
           {"<a/><!DOCTYPE a>", "1 at column 5: DOCTYPE after the root element"},
           {"<!DOCTYPE a [>", "1 at column 15: unterminated DOCTYPE"},
           {"<!Doctype a><a/>", "1 at column 2: expected a name"},
           {"<a></a b>", "1 at column 8: expected '>'"},
           {"</a>", "1 at column 5: unexpected end tag: a"},
           {"<a><b></b>", "1 at column 11: premature end of data in tag a"},
           {"<a>\n\xC3\xA9\n\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9</b>", "3 at column 10: opening and ending tag mismatch: a and b"},
           {"<a x='1", "1 at column 8: unterminated attribute value"},
           {"<?xml version='1.0'", "1 at column 20: unterminated processing instruction"},
           {"<!-- x", "1 at column 7: unterminated comment"},
       })
    EXPECT_EQ(parse_error(c.xml), p + c.error) << c.xml;
}

// A prefix of an element or attribute name that no declaration on the
// element or around it binds makes the document an error, as Chromium's
// DOMParser has it; so do a prefix declared empty and a name of two
// colons. Markup parsed for a place of a document (innerHTML) may use the
// prefixes bound there, so that parse leaves them unchecked.
TEST(ParseXml, PrefixesMustBeDeclared) {
  struct Case {
    std::string xml;
    const char* error;  // after "column N: ", or "" when well formed
  };
  // An element's own declarations apply to its own name, wherever they stand in the tag, and end
  // with the element. The xml prefix needs no declaration on an attribute but is refused on an
  // element name. In the last row, closing b brings back a's binding of q, so q:b is fine, and
  // closing a removes both q and s, so s:c fails.
  for (const Case& c : std::vector<Case>{
           {"<p:r/>", "Namespace prefix p on p:r is not defined"},
           {"<r><p:a/></r>", "Namespace prefix p on p:a is not defined"},
           {"<r p:at='1'/>", "Namespace prefix p for at on r is not defined"},
           {"<r><a xmlns:q='urn:q'><q:b/></a><q:c/></r>", "Namespace prefix q on q:c is not defined"},
           {"<r xmlns:p=''/>", "xmlns:p: Empty XML namespace is not allowed"},
           {"<xmlns:r/>", "Namespace prefix xmlns on xmlns:r is not defined"},
           {"<xml:r/>", "Namespace prefix xml on xml:r is not defined"},
           {"<a:b:c xmlns:a='urn:a'/>", "Failed to parse QName 'a:b:c'"},
           {"<r xmlns:p='urn:p'><p:a p:x='1'/></r>", ""},
           {"<p:r xmlns:p='urn:p'><p:a/></p:r>", ""},
           {"<r xml:lang='en' xmlns='urn:d'/>", ""},
           {"<r xmlns:p='urn:p'/>", ""},
           // A prefix declared again inside stays bound after the inner end.
           {"<r xmlns:q='urn:q'><a xmlns:q='urn:v'/><q:b/></r>", ""},
           {"<r><a xmlns:q='urn:q' xmlns:s='urn:s'><b xmlns:q='urn:w'/><q:b/></a><s:c/></r>",
            "Namespace prefix s on s:c is not defined"},
       }) {
    const std::string error = parse_error(c.xml);
    // Well-formed rows need their own branch, since an empty expected message would otherwise
    // demand an error ending in ": ".
    if (*c.error == 0) {
      EXPECT_EQ(error, "") << c.xml;
    } else {
      // Only the start and the end of the message are compared, which leaves the column number
      // unchecked.
      EXPECT_TRUE(error.starts_with("XML Parsing Error: error on line 1 at column ")) << c.xml << ": " << error;
      EXPECT_TRUE(error.ends_with(std::string(": ") + c.error)) << c.xml << ": " << error;
    }
  }
  Document d;
  // The third argument turns the prefix check off, for element and attribute names alike.
  EXPECT_EQ(error_of(d, xml::parse_xml(d, "<r><p:a q:b='1'/></r>", false)), "");
}

// A repeated name among many attributes, early or late in the tag, is still
// an error; names differing only in case are not repeats.
TEST(ParseXml, RepeatedNameAmongManyAttributes) {
  std::string many = "<a";
  // Gives n0 to n39, so n40 in the last case is new, and N0 differs from n0 by case.
  for (int i = 0; i < 40; ++i) many += " n" + std::to_string(i) + "='v'";
  struct Case {
    std::string extra;
    const char* repeated;  // nullptr when the tag is well formed
  } cases[] = {{" n0='x'", "n0"}, {" n35='x'", "n35"}, {" n31='x'", "n31"}, {" N0='x' n40='y'", nullptr}};
  for (const Case& c : cases) {
    const std::string tag = many + c.extra;
    if (c.repeated) {
      // The error is placed right after the repeated value's closing quote, before "/>". The tag
      // is plain ASCII, so its byte size plus one is that column.
      EXPECT_EQ(parse_error(tag + "/>"), "XML Parsing Error: error on line 1 at column " +
                                             std::to_string(tag.size() + 1) + ": attribute " + c.repeated +
                                             " redefined")
          << c.extra;
    } else {
      EXPECT_EQ(parse_error(tag + "/>"), "") << c.extra;
    }
  }
}

TEST(ParseXml, ErrorDocumentHasOnlyTheParserError) {
  Document d;
  // Taken before the parse so that the check below counts only added nodes, whatever a new
  // Document already holds.
  size_t before = d.nodes.size();
  // The mismatch is found at "</a>", when a, b and c have already been read; none of them may
  // remain in the document.
  NodeId root = xml::parse_xml(d, "<a><b><c></a>");
  auto pe = d.node(root).first_child;
  // Must stop the test when there is no child, because pe is dereferenced below.
  ASSERT_TRUE(pe);
  EXPECT_EQ(d.element(*pe)->get_attribute("xmlns"), xml::kParserErrorNamespace);
  EXPECT_FALSE(d.node(*pe).next_sibling);
  EXPECT_EQ(d.nodes.size(), before + 3) << "#document, parsererror and its text only";
}

TEST(ParseXml, DepthLimit) {
  auto nested = [](int depth, std::string inner) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<e>";
    s += inner;
    for (int i = 0; i < depth; ++i) s += "</e>";
    return s;
  };
  // Both inputs nest 513 elements deep, but the innermost one here is an empty-element tag, which
  // does not count towards the limit. 512 open elements pass and a 513th fails.
  EXPECT_EQ(parse_error(nested(512, "<leaf/>")), "");
  EXPECT_NE(parse_error(nested(513, "")).find("excessive depth in document"), std::string::npos);
}

TEST(ParseXml, ConstructBudget) {
  std::string ok = "<r>", big = "<r>";
  // With the start and end tags of r, the accepted text has 500000 constructs and the rejected one
  // 500001, so a single comment crosses the limit.
  for (int i = 0; i < 499998; ++i) ok += "<!---->";
  for (int i = 0; i < 499999; ++i) big += "<!---->";
  EXPECT_EQ(parse_error(ok + "</r>"), "");
  EXPECT_NE(parse_error(big + "</r>").find("document too large"), std::string::npos);
}

// Well-formedness verdicts against xmllint over a small corpus; the cases
// where this parser deliberately decides otherwise are listed with reasons.
TEST(ParseXml, VerdictsAgreeWithXmllint) {
  // A missing tool skips the test on a developer's machine, but fails it when CI is set in the
  // environment, so the comparison can't silently drop out there.
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) {
    if (std::getenv("CI")) FAIL() << "xmllint (libxml2-utils) is missing";
    GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
  }
  auto expected = testsupport::load_expected_differences(testsupport::source_path("tests/xml/xmllint_expected.txt"));
  testsupport::Tally tally("xml well-formedness against xmllint", expected);
  auto dir = testsupport::source_path("tests/xml/corpus");
  for (const auto& file : testsupport::suite_files(dir, ".xml")) {
    std::string text = base::read_file(file.string()).value_or("");
    std::string cmd = "xmllint --noout --nonet '" + file.string() + "' >/dev/null 2>&1";
    // Any non-zero exit counts as a rejection.
    bool xmllint_ok = std::system(cmd.c_str()) == 0;
    bool ours_ok = parse_error(text).empty();
    // Agreement means the same accept or reject verdict; the wording and position of errors are
    // not compared. The file name is the key for each result, and the parser's own message is
    // added only when it rejects.
    tally.record(file.filename().string(), ours_ok == xmllint_ok,
                 std::string("xmllint ") + (xmllint_ok ? "accepts" : "rejects") + ", this parser " +
                     (ours_ok ? "accepts" : "rejects: " + parse_error(text)));
  }
  EXPECT_EQ(tally.failed(), 0u);
}

}  // namespace
