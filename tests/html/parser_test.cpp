// Entry points, fragments, declarative shadow roots and tree builder rules
// that the html5lib suite does not reach.
#include "html/html.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "html/tokenizer.h"
#include "html/tree_builder.h"
#include "tree_dump.h"

namespace {

std::string dump(std::string_view html) { return htmltest::dump_tree(html::parse_document(html)); }

TEST(ParseDocument, EmptyInputGivesHtmlHeadBodyInQuirksMode) {
  dom::Document d = html::parse_document("");
  EXPECT_EQ(htmltest::dump_tree(d), "| <html>\n|   <head>\n|   <body>\n");
  EXPECT_TRUE(d.quirks);
}

TEST(ParseDocument, QuirksFromTheDoctype) {
  struct Case {
    const char* doctype;
    bool quirks, limited_quirks;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"<!DOCTYPE html>", false, false},
           {"<!DOCTYPE>", true, false},
           {"", true, false},
           {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">", true, false},
           {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://x\">", false, true},
           {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Frameset//EN\" \"http://x\">", false, true},
           {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://x\">", false, false},
           {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\">", false, true},
           {"<!DOCTYPE html PUBLIC \"-//w3c//dtd xhtml 1.0 frameset//en\" \"http://x\">", false, true},
           {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"http://x\">", false, false},
           {"<!DOCTYPE html SYSTEM>", true, false},
           {"<!DOCTYPE html SYSTEM \"http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd\">", true, false},
       }) {
    dom::Document d = html::parse_document(std::string(c.doctype) + "<p>");
    EXPECT_EQ(d.quirks, c.quirks) << c.doctype;
    EXPECT_EQ(d.limited_quirks, c.limited_quirks) << c.doctype;
  }
}

TEST(ParseDocument, CrLfCrAndNulAreNormalisedFirst) {
  dom::Document d = html::parse_document(std::string("<pre>\r\na\rb\r\n", 12) + std::string(1, '\0'));
  auto pre = d.first_element_named("pre");
  ASSERT_TRUE(pre);
  EXPECT_EQ(d.text_content(*pre), "a\nb\n\xEF\xBF\xBD");
}

// Text runs are scanned many bytes at a time for the next "<" or "&": the
// markup that ends a run must be found at every offset from the start of the
// run (across the scan's block boundaries), in the last bytes of the input
// and next to newlines, NUL and non-ASCII text.
TEST(ParseDocument, MarkupEndsATextRunWhereverItFalls) {
  const struct {
    std::string_view markup;
    std::string_view dump;  // the body's children after the leading text
  } cases[] = {
      {"&amp;", "&"},
      {"&amp", "&"},
      {"&lt;&gt;", "<>"},
      {"&notin;", "\xE2\x88\x89"},
      {"&", "&"},
      {"<", "<"},
      {"& <", "& <"},
      {"<b>z</b>", "<b>"},
      {"<!--c-->", "<!-- c -->"},
      {"\xC3\xA9&#233;", "\xC3\xA9\xC3\xA9"},
      {"\r\n&amp;\r", "\n&\n"},
      {std::string_view("\0&amp;", 6), "\xEF\xBF\xBD&"},
  };
  for (const auto& c : cases) {
    for (size_t before = 0; before < 40; ++before) {
      for (size_t after : {0, 1, 15, 16, 17}) {
        std::string lead(before, 'x');
        // The tail starts with a space: a letter would carry "<" or "</" on into a tag.
        std::string tail = after ? " " + std::string(after - 1, 'y') : "";
        std::string html = "<body>" + lead + std::string(c.markup) + tail;
        dom::Document d = html::parse_document(html);
        auto body = d.body();
        ASSERT_TRUE(body);
        std::string got = d.text_content(*body);
        // Only a text-like markup adds to the body's text; an element or a
        // comment ends the run, and the element holds the tail.
        std::string want;
        if (c.markup == "<b>z</b>")
          want = lead + "z" + tail;
        else if (c.markup == "<!--c-->")
          want = lead + tail;
        else
          want = lead + std::string(c.dump) + tail;
        EXPECT_EQ(got, want) << "markup " << c.markup << " after " << before << " bytes, " << after << " after";
        size_t children = 0;
        for (auto k = d.nodes[*body].first_child; k; k = d.nodes[*k].next_sibling) ++children;
        size_t expect_children = (c.markup == "<b>z</b>" || c.markup == "<!--c-->") ? (before > 0) + 1 + (after > 0) : 1;
        if (before == 0 && after == 0 && want.empty()) expect_children = 1;
        EXPECT_EQ(children, expect_children) << "markup " << c.markup << " after " << before << " bytes, " << after
                                             << " after";
      }
    }
  }
}

TEST(ParseDocument, TreeBuilderEdgeCases) {
  struct Case {
    const char* html;
    const char* body;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"<title>a</TITLE >b", "| <html>\n|   <head>\n|     <title>\n|       \"a\"\n|   <body>\n|     \"b\"\n"},
           {"<title>a</title", "| <html>\n|   <head>\n|     <title>\n|       \"a</title\"\n|   <body>\n"},
           {"<textarea>&amp;</textarea><style>&amp;</style>",
            "| <html>\n|   <head>\n|   <body>\n|     <textarea>\n|       \"&\"\n|     <style>\n|       \"&amp;\"\n"},
           {"<p =a>", "| <html>\n|   <head>\n|   <body>\n|     <p>\n|       =a=\"\"\n"},
           {"<p a=1 A=2>", "| <html>\n|   <head>\n|   <body>\n|     <p>\n|       a=\"1\"\n"},
           {"<div a='x", "| <html>\n|   <head>\n|   <body>\n"},
           {"<table><input type=HIDDEN></table>",
            "| <html>\n|   <head>\n|   <body>\n|     <table>\n|       <input>\n|         type=\"HIDDEN\"\n"},
           {"<textarea>\n\nx</textarea>", "| <html>\n|   <head>\n|   <body>\n|     <textarea>\n|       \"\nx\"\n"},
       })
    EXPECT_EQ(dump(c.html), c.body) << c.html;
}

// The Noah's Ark clause counts equal elements after the last marker only:
// a fourth equal one drops the earliest however many others stand between,
// and entries before a marker, or of a cell closed since, count for nothing.
TEST(ParseDocument, NoahsArkCountsEqualElementsAfterTheLastMarker) {
  std::string many;
  for (int i = 0; i < 300; ++i) many += "<b class=c" + std::to_string(i) + ">";
  struct Case {
    std::string html;
    int bs;  // b elements in the tree
  };
  for (const Case& c : std::initializer_list<Case>{
           // The second p closes the first; the text opens three b again.
           {"<p><b x=1><b x=1><b x=1><b x=1><p>x", 4 + 3},
           // Attributes in another order are equal.
           {"<p><b x=1 y=2><b y=2 x=1><b x=1 y=2><b y=2 x=1><p>x", 4 + 3},
           // Many different ones between: still only three of the equal.
           {"<p><b x=1><b x=1><b x=1>" + many + "<b x=1><p>x", 304 + 303},
           // Those before a marker count again once it is closed...
           {"<p><b x=1><b x=1><b x=1><object></object><b x=1><p>x", 4 + 3},
           // ...and those after it are gone with it.
           {"<p><b x=1><b x=1><object><b x=1><b x=1></object><b x=1><p>x", 5 + 3},
       }) {
    std::string tree = dump(c.html);
    size_t bs = 0;
    for (size_t at = 0; (at = tree.find("<b>", at)) != std::string::npos; ++at) ++bs;
    EXPECT_EQ(bs, size_t(c.bs)) << c.html << "\n" << tree;
  }
}

// The searches of the list of active formatting elements pass no more
// entries than the markup has tags when thousands of different formatting
// elements are open: equal-element checks, the search for an open a, end
// tags of formatting elements that are not there or are not listed.
TEST(ParseDocument, FormattingListSearchesAreNotQuadratic) {
  constexpr int kN = 2000;
  std::string distinct;
  for (int i = 0; i < kN; ++i) distinct += "<b class=c" + std::to_string(i) + ">";
  struct Shape {
    const char* before;
    const char* walk;
  };
  for (const Shape& shape : std::initializer_list<Shape>{
           {"", "<i x=1>"},
           {"", "<a></a>"},
           {"", "</i>"},
           {"", "<b>"},  // then as many </b>, most of them not listed
           {"<i><i><i>", "<i></i>"},
       }) {
    std::string html = shape.before + distinct;
    for (int i = 0; i < kN; ++i) html += shape.walk;
    if (std::string_view(shape.walk) == "<b>") for (int i = 0; i < kN; ++i) html += "</b>";
    html::TreeBuilder builder;
    html::Tokenizer tokenizer(html, builder);
    builder.tokenizer = &tokenizer;
    tokenizer.run();
    EXPECT_LT(builder.formatting_steps, uint64_t(20 * kN)) << shape.before << " " << shape.walk;
  }
}

// The tree builder answers its walks down the open-element stack from an
// index of where elements stand: an end tag behind a special element, a
// scope boundary, an HTML element under foreign content; the headings; a
// new list item passing div, address and p; select in a table with a
// template between; foster parenting; and walks after the formatting
// element adoption has moved entries in the middle of the stack.
TEST(ParseDocument, StackWalksStopAndMatchWhereTheyShould) {
  struct Case {
    const char* html;
    const char* tree;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"<span><div><x><y></span>t",
            "| <html>\n"
            "|   <head>\n"
            "|   <body>\n"
            "|     <span>\n"
            "|       <div>\n"
            "|         <x>\n"
            "|           <y>\n"
            "|             \"t\"\n"},
           {"<x><y><z></x>t",
            "| <html>\n"
            "|   <head>\n"
            "|   <body>\n"
            "|     <x>\n"
            "|       <y>\n"
            "|         <z>\n"
            "|     \"t\"\n"},
           {"<p><applet><x></p>t",
            "| <html>\n"
            "|   <head>\n"
            "|   <body>\n"
            "|     <p>\n"
            "|       <applet>\n"
            "|         <x>\n"
            "|           <p>\n"
            "|           \"t\"\n"},
           {"<h1><object><x></h2>t",
            "| <html>\n"
            "|   <head>\n"
            "|   <body>\n"
            "|     <h1>\n"
            "|       <object>\n"
            "|         <x>\n"
            "|           \"t\"\n"},
           {"<h1><x><em></h3>t",
            "| <html>\n"
            "|   <head>\n"
            "|   <body>\n"
            "|     <h1>\n"
            "|       <x>\n"
            "|         <em>\n"
            "|     <em>\n"
            "|       \"t\"\n"},
           {"<h2><span></h4>t",
            "| <html>\n"
            "|   <head>\n"
            "|   <body>\n"
            "|     <h2>\n"
            "|       <span>\n"
            "|     \"t\"\n"},
           {"<ul><li><div><x><li>t",
            "| <html>\n"
            "|   <head>\n"
            "|   <body>\n"
            "|     <ul>\n"
            "|       <li>\n"
            "|         <div>\n"
            "|           <x>\n"
            "|       <li>\n"
            "|         \"t\"\n"},
           {"<dl><dd><address><span><dt>t",
            "| <html>\n"
            "|   <head>\n"
            "|   <body>\n"
            "|     <dl>\n"
            "|       <dd>\n"
            "|         <address>\n"
            "|           <span>\n"
            "|       <dt>\n"
            "|         \"t\"\n"},
           {"<ul><li><section><x><li>t",
            "| <html>\n"
            "|   <head>\n"
            "|   <body>\n"
            "|     <ul>\n"
            "|       <li>\n"
            "|         <section>\n"
            "|           <x>\n"
            "|             <li>\n"
            "|               \"t\"\n"},
           {"<svg><g><g></g>t</svg>u",
            "| <html>\n"
            "|   <head>\n"
            "|   <body>\n"
            "|     <svg svg>\n"
            "|       <svg g>\n"
            "|         <svg g>\n"
            "|         \"t\"\n"
            "|     \"u\"\n"},
           {"<math><mi><svg><g></mi>t",
            "| <html>\n"
            "|   <head>\n"
            "|   <body>\n"
            "|     <math math>\n"
            "|       <math mi>\n"
            "|         <svg svg>\n"
            "|           <svg g>\n"
            "|       \"t\"\n"},
           {"<svg><desc><x></g>t",
            "| <html>\n"
            "|   <head>\n"
            "|   <body>\n"
            "|     <svg svg>\n"
            "|       <svg desc>\n"
            "|         <x>\n"
            "|           \"t\"\n"},
           {"<table><td><select><option>a</select>b",
            "| <html>\n"
            "|   <head>\n"
            "|   <body>\n"
            "|     <table>\n"
            "|       <tbody>\n"
            "|         <tr>\n"
            "|           <td>\n"
            "|             <select>\n"
            "|               <option>\n"
            "|                 \"a\"\n"
            "|             \"b\"\n"},
           {"<table><td><select><template></template>a</select>b",
            "| <html>\n"
            "|   <head>\n"
            "|   <body>\n"
            "|     <table>\n"
            "|       <tbody>\n"
            "|         <tr>\n"
            "|           <td>\n"
            "|             <select>\n"
            "|               <template>\n"
            "|                 content\n"
            "|               \"a\"\n"
            "|             \"b\"\n"},
           {"<template><select><template></template>a</select>b",
            "| <html>\n"
            "|   <head>\n"
            "|     <template>\n"
            "|       content\n"
            "|         <select>\n"
            "|           <template>\n"
            "|             content\n"
            "|           \"a\"\n"
            "|         \"b\"\n"
            "|   <body>\n"},
           {"<table><template><table>a</table>b</template>c",
            "| <html>\n"
            "|   <head>\n"
            "|   <body>\n"
            "|     \"c\"\n"
            "|     <table>\n"
            "|       <template>\n"
            "|         content\n"
            "|           \"a\"\n"
            "|           <table>\n"
            "|           \"b\"\n"},
           {"<x><table>a<!---->b</table>",
            "| <html>\n"
            "|   <head>\n"
            "|   <body>\n"
            "|     <x>\n"
            "|       \"ab\"\n"
            "|       <table>\n"
            "|         <!--  -->\n"},
           {"<a><div><x><y></a></x>t",
            "| <html>\n"
            "|   <head>\n"
            "|   <body>\n"
            "|     <a>\n"
            "|     <div>\n"
            "|       <a>\n"
            "|         <x>\n"
            "|           <y>\n"
            "|       \"t\"\n"},
           {"<b><p><i><x></b></i>t",
            "| <html>\n"
            "|   <head>\n"
            "|   <body>\n"
            "|     <b>\n"
            "|     <p>\n"
            "|       <b>\n"
            "|         <i>\n"
            "|           <x>\n"
            "|       \"t\"\n"},
           {"<b><div><b><div><x></b></x></b>t",
            "| <html>\n"
            "|   <head>\n"
            "|   <body>\n"
            "|     <b>\n"
            "|     <div>\n"
            "|       <b>\n"
            "|         <b>\n"
            "|       <div>\n"
            "|         <b>\n"
            "|           <b>\n"
            "|             <x>\n"
            "|         \"t\"\n"},
           {"<nobr><p><nobr><x></nobr></x>t",
            "| <html>\n"
            "|   <head>\n"
            "|   <body>\n"
            "|     <nobr>\n"
            "|     <p>\n"
            "|       <nobr>\n"
            "|       <nobr>\n"
            "|         <x>\n"
            "|       \"t\"\n"},
       })
    EXPECT_EQ(dump(c.html), c.tree) << c.html;
}

TEST(ParseDocument, DeepNestingIsFlattenedAtTheLimit) {
  std::string html = "<body>";
  for (int i = 0; i < 600; ++i) html += "<div>";
  html += "x";
  dom::Document d = html::parse_document(html);
  // html is open element 1 and body 2, so the chain holds 510 divs; the rest
  // and the text become children of the innermost.
  dom::NodeId at = *d.body();
  int chain = 0;
  while (auto c = d.node(at).first_child) {
    if (!d.node(*c).data.is_element() || d.node(*c).next_sibling) break;
    at = *c;
    ++chain;
  }
  EXPECT_EQ(chain, 510);
  size_t flat = 0;
  for (auto c = d.node(at).first_child; c; c = d.node(*c).next_sibling) ++flat;
  EXPECT_EQ(flat, 91u);
  EXPECT_EQ(d.node(*d.node(at).last_child).data.text()->text, "x");
}

// A tag keeps the first attribute of each name, names compared ignoring
// ASCII case and kept lower-cased, in source order; seeded tags of repeated
// names in mixed case, a few attributes to thousands, against that model.
// A tag of 200 000 attributes is read within a generous ceiling.
TEST(ParseDocument, ATagKeepsTheFirstAttributeOfEachName) {
  std::mt19937 rng(20270102);
  for (size_t count : {size_t{3}, size_t{31}, size_t{32}, size_t{33}, size_t{64}, size_t{5000}}) {
    SCOPED_TRACE(count);
    std::string html = "<p";
    std::vector<std::pair<std::string, std::string>> model;
    for (size_t i = 0; i < count; ++i) {
      std::string name = "n" + std::to_string(rng() % (count / 2 + 1)) + "ame";
      for (char& c : name)
        if (rng() % 2 && c >= 'a' && c <= 'z') c = char(c - 32);
      html += " " + name + "=v" + std::to_string(i);
      std::string lower = name;
      for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
      auto same = [&](const auto& kept) { return kept.first == lower; };
      if (std::find_if(model.begin(), model.end(), same) == model.end()) model.emplace_back(lower, "v" + std::to_string(i));
    }
    dom::Document d = html::parse_document(html + ">x");
    const dom::ElementData* p = d.element(*d.node(*d.body()).first_child);
    ASSERT_TRUE(p);
    std::vector<std::pair<std::string, std::string>> got;
    for (const dom::Attribute& a : p->attrs) got.emplace_back(a.name, a.value);
    EXPECT_EQ(got, model);
  }
  std::string many = "<p";
  for (size_t i = 0; i < 200000; ++i) many += " a" + std::to_string(i);
  auto start = std::chrono::steady_clock::now();
  dom::Document d = html::parse_document(many + " A7 a0>x");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(d.element(*d.node(*d.body()).first_child)->attrs.size(), 200000u);
}

// A second html or body tag adds the attributes the element lacks, after
// its own, in the tag's order; seeded tags sharing some names, and tags of
// 100 000 attributes each within a generous ceiling.
TEST(ParseDocument, ALaterHtmlOrBodyTagAddsTheAttributesTheElementLacks) {
  std::mt19937 rng(20270102);
  for (const char* tag : {"html", "body"}) {
    for (size_t count : {size_t{5}, size_t{31}, size_t{32}, size_t{40}, size_t{3000}, size_t{100000}}) {
      SCOPED_TRACE(std::string(tag) + " " + std::to_string(count));
      std::vector<std::pair<std::string, std::string>> model;
      std::string first = std::string("<") + tag, second = first;
      for (size_t i = 0; i < count; ++i) {
        first += " f" + std::to_string(i) + "=1";
        model.emplace_back("f" + std::to_string(i), "1");
      }
      for (size_t i = 0; i < count; ++i) {
        bool shared = i != count / 2 && rng() % 4 == 0;  // a name the element has: its value stays
        std::string name = shared ? "f" + std::to_string(rng() % count) : "s" + std::to_string(i);
        if (i == count / 2) name = "id";
        second += " " + name + "=2";
        if (!shared) model.emplace_back(name, "2");
      }
      auto start = std::chrono::steady_clock::now();
      dom::Document d = html::parse_document(first + ">" + second + ">x");
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
      dom::NodeId at = std::string(tag) == "html" ? *d.node(0).first_child : *d.body();
      const dom::ElementData* e = d.element(at);
      ASSERT_TRUE(e);
      std::vector<std::pair<std::string, std::string>> got;
      for (const dom::Attribute& a : e->attrs) got.emplace_back(a.name, a.value);
      EXPECT_EQ(got, model);
      EXPECT_EQ(e->id, std::optional<std::string>("2"));
    }
  }
}

TEST(ParseDocument, EndOfFileInsideHeadTemplateStillMakesABody) {
  dom::Document d = html::parse_document("<template><p>a");
  EXPECT_TRUE(d.body());
}

TEST(DeclarativeShadowRoots, BecomeShadowRootsOfTheirParent) {
  dom::Document d = html::parse_document("<div><template shadowrootmode=OPEN><b>x</b></template></div>");
  auto div = d.first_element_named("div");
  ASSERT_TRUE(div);
  EXPECT_FALSE(d.node(*div).first_child) << "the template leaves the host";
  auto root = d.shadow_root_of(*div);
  ASSERT_TRUE(root);
  const dom::ShadowRootData* sr = d.node(*root).data.shadow_root();
  EXPECT_TRUE(sr->declarative);
  EXPECT_FALSE(sr->closed);
  EXPECT_EQ(d.text_content(*root), "x");
}

TEST(DeclarativeShadowRoots, OnlyTheFirstValidTemplateOfAHostCounts) {
  dom::Document d = html::parse_document(
      "<div id=a><template shadowrootmode=bad shadowroot=open></template></div>"
      "<div id=b><template shadowroot=closed>1</template><template shadowrootmode=open>2</template></div>");
  EXPECT_FALSE(d.shadow_root_of(*d.get_element_by_id("a")));
  dom::NodeId b = *d.get_element_by_id("b");
  auto root = d.shadow_root_of(b);
  ASSERT_TRUE(root);
  EXPECT_TRUE(d.node(*root).data.shadow_root()->closed);
  EXPECT_EQ(d.text_content(*root), "1");
  // The second template stays a child, holding its contents; they are no
  // part of the host's text.
  auto kept = d.node(b).first_child;
  ASSERT_TRUE(kept && d.node(*kept).data.is_element_named("template")) << "the second template stays a child";
  ASSERT_TRUE(d.node(*kept).first_child);
  const dom::TextData* inside = d.node(*d.node(*kept).first_child).data.text();
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->text, "2");
  EXPECT_EQ(d.text_content(b), "");
}

TEST(DeclarativeShadowRoots, NestInsideShadowTreesButNotInsidePlainTemplates) {
  dom::Document d = html::parse_document(
      "<div id=outer><template shadowrootmode=open><span id=in><template shadowrootmode=open>deep"
      "</template></span></template></div>"
      "<template><p id=plain><template shadowrootmode=open>kept</template></p></template>"
      "<template id=t><template shadowrootmode=open>t</template></template>");
  auto outer_root = d.shadow_root_of(*d.get_element_by_id("outer"));
  ASSERT_TRUE(outer_root);
  auto span = d.node(*outer_root).first_child;
  ASSERT_TRUE(span);
  auto inner_root = d.shadow_root_of(*span);
  ASSERT_TRUE(inner_root);
  EXPECT_EQ(d.text_content(*inner_root), "deep");
  EXPECT_FALSE(d.shadow_root_of(*d.get_element_by_id("plain")));
  EXPECT_FALSE(d.shadow_root_of(*d.get_element_by_id("t")));
}

std::string fragment(std::string_view context, std::string_view markup, html::Namespace ns = html::Namespace::Html) {
  return htmltest::dump_tree(html::parse_fragment(context, markup, ns));
}

// Where each script's text starts: the line counted over LF, CR LF and lone
// CR alike, the column in characters (not bytes) after the start tag, also
// in the head, a table, foreign content's neighbours and after a script
// whose text holds "</".
TEST(ParseDocument, NotesWhereEachScriptsTextStarts) {
  struct Case {
    const char* html;
    std::vector<std::string> starts;  // "line:column" of each script in tree order
  } cases[] = {
      {"<script>a</script>", {"0:8"}},
      {"<p>\xc3\xa9\xe4\xb8\xad</p><script type=module>b</script>", {"0:29"}},
      {"<head>\r\n<script>\r\nc</script>\r<body>\n<script\n  defer>d</script>", {"1:8", "5:8"}},
      {"<table><tr><script>e</script></table><svg></svg><script>'</p>'</script><script></script>",
       {"0:19", "0:56", "0:79"}},
  };
  for (const Case& c : cases) {
    html::ScriptStarts starts;
    dom::Document d = html::parse_document(c.html, starts);
    std::vector<std::string> got;
    for (auto n = d.node(0).first_child; n; n = d.next_in_tree_order(*n, 0)) {
      const dom::ElementData* e = d.element(*n);
      if (!e || e->name != "script") continue;
      auto at = starts.find(*n);
      got.push_back(at == starts.end() ? "none" : std::to_string(at->second.line) + ":" + std::to_string(at->second.column));
    }
    EXPECT_EQ(got, c.starts) << c.html;
  }
}

TEST(ParseFragment, Contexts) {
  EXPECT_EQ(fragment("td", "x"), "| \"x\"\n");
  // Table-part tags inside a cell are ignored; the text around them stays.
  EXPECT_EQ(fragment("td", "<td>x</td>"), "| \"x\"\n");
  EXPECT_EQ(fragment("TH", "a<tr><th>b</table>c"), "| \"abc\"\n");
  EXPECT_EQ(fragment("tr", "<td>x</td><td>y"), "| <td>\n|   \"x\"\n| <td>\n|   \"y\"\n");
  EXPECT_EQ(fragment("tr", "<td>a"), "| <td>\n|   \"a\"\n");
  EXPECT_EQ(fragment("div", ""), "");
  EXPECT_EQ(fragment("select", "<option>a"), "| <option>\n|   \"a\"\n");
  // The root element's context keeps the head and body the markup makes.
  EXPECT_EQ(fragment("html", "<title>t</title><p>a"),
            "| <head>\n|   <title>\n|     \"t\"\n| <body>\n|   <p>\n|     \"a\"\n");
  EXPECT_EQ(fragment("HTML", ""), "| <head>\n| <body>\n");
  EXPECT_EQ(fragment("STYLE", "<b>&amp;\r\n"), "| \"<b>&amp;\r\n\"\n");
  // A template's own markup keeps table parts in the part they open.
  EXPECT_EQ(fragment("template", "<td>x</td><td>y"), "| <td>\n|   \"x\"\n| <td>\n|   \"y\"\n");
  EXPECT_EQ(fragment("template", "<tr><td>r</td></tr><tr>"), "| <tr>\n|   <td>\n|     \"r\"\n| <tr>\n");
  EXPECT_EQ(fragment("template", "<p>a</p><td>x"), "| <p>\n|   \"a\"\n| \"x\"\n");
  EXPECT_EQ(fragment("div", "<template shadowrootmode=open>x</template>"),
            "| <template>\n|   shadowrootmode=\"open\"\n|   content\n|     \"x\"\n");
}

// Markup set into an SVG or MathML element is foreign content: self-closing
// tags close, attribute names keep their SVG case, and what an HTML tag
// carries out of the foreign element stays in the fragment, in order. The
// integration points (foreignObject, desc, title, MathML's text elements)
// take HTML. (The dump shows the top-level nodes without a namespace: they
// take it from the element they are put into.)
TEST(ParseFragment, ForeignContexts) {
  using html::Namespace;
  struct Case {
    Namespace ns;
    std::string_view context, markup, tree;
  } cases[] = {
      {Namespace::Svg, "svg", "<rect/><circle r=\"1\"/>", "| <rect>\n| <circle>\n|   r=\"1\"\n"},
      {Namespace::Svg, "g", "<linearGradient gradientUnits=\"u\"/>x",
       "| <lineargradient>\n|   gradientUnits=\"u\"\n| \"x\"\n"},
      {Namespace::Svg, "svg", "<g/><p>x</p><circle/>", "| <g>\n| <p>\n|   \"x\"\n| <circle>\n"},
      {Namespace::Svg, "svg", "a</svg>b<rect/>", "| \"ab\"\n| <rect>\n"},
      {Namespace::Svg, "foreignObject", "<div>a<br/></div><title>&lt;</title>",
       "| <div>\n|   \"a\"\n|   <br>\n| <title>\n|   \"<\"\n"},
      {Namespace::Svg, "title", "<b>x</b>", "| <b>\n|   \"x\"\n"},
      {Namespace::MathMl, "math", "<mi>x</mi><mo/>", "| <mi>\n|   \"x\"\n| <mo>\n"},
      {Namespace::MathMl, "mi", "<b>x</b>", "| <b>\n|   \"x\"\n"},
      // The same markup in an HTML element is body content.
      {Namespace::Html, "div", "<rect/><circle/>", "| <rect>\n|   <circle>\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fragment(c.context, c.markup, c.ns), c.tree) << c.context << " " << c.markup;
}

// Title and textarea content is RCDATA: innerHTML there decodes references
// and normalises CR and NUL like the tokenizer does inside those elements.
TEST(ParseFragment, RcdataContextsDecodeReferencesAndNormalise) {
  std::string markup = std::string("<b>a&amp;b&lt;</textarea>\r\nc\rd", 30) + std::string(1, '\0');
  std::string want = "| \"<b>a&b<</textarea>\nc\nd\xEF\xBF\xBD\"\n";
  EXPECT_EQ(fragment("TEXTAREA", markup), want);
  EXPECT_EQ(fragment("title", markup), want);
  EXPECT_EQ(fragment("textarea", ""), "");
}

}  // namespace
