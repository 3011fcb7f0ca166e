// The WebVTT file parser (signature, blocks, timings, settings, regions) and
// the cue text parser.
#include "media/webvtt.h"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

namespace media::vtt {
namespace {

TEST(WebVtt, Signature) {
  struct Case {
    std::string_view text;
    bool ok;
  } cases[] = {
      {"WEBVTT", true},          {"WEBVTT\n", true},        {"\xEF\xBB\xBFWEBVTT\n", true},
      {"WEBVTT title\n", true},  {"WEBVTT\ttitle", true},   {"WEBVTTX\n", false},
      {"\nWEBVTT\n", false},     {"webvtt\n", false},       {"WEBVT", false},
      {"", false},               {"WEBVTT\r\n", true},      {" WEBVTT", false},
  };
  // After an optional byte order mark the exact word must come first and be followed by a line
  // break, a space, a tab or the end of the text. A blank or an empty line before it is already a
  // failure.
  for (const Case& c : cases) EXPECT_EQ(parse(c.text).has_value(), c.ok) << c.text;
}

TEST(WebVtt, Timestamps) {
  struct Case {
    std::string_view text;
    std::optional<double> want;
  } cases[] = {
      {"01:02.500", 62.5},      {"1:02:03.004", 3723.004}, {"00:00:00.000", 0.0},
      {"100:00:00.000", 360000}, {"60:00.000", std::nullopt},      {"1:2.500", std::nullopt},
      {"01:60.000", std::nullopt}, {"01:02.50", std::nullopt}, {"01:02,500", std::nullopt},
      {"00:60:00.000", std::nullopt}, {"01:02.5000", std::nullopt}, {"", std::nullopt},
  };
  // Hours may be left out or have one to three digits here, but minutes and seconds need two
  // digits and stay below 60, and the fraction is a dot with exactly three digits. 1:02:03.004 is
  // 3600 + 120 + 3.004 = 3723.004.
  for (const Case& c : cases) EXPECT_EQ(parse_timestamp(c.text), c.want) << c.text;
}

TEST(WebVtt, BlocksAndCues) {
  auto f = parse(
      "WEBVTT header text\r\nmore header\r\n\r\n"
      "NOTE a comment\nover two lines\n\n"
      "id one\n00:01.000 --> 00:02.000\nline one\n  line two  \n\n"
      "00:03.000 --> 00:04.000\nno id\n00:05.000 --> 00:06.000\nright after\n\n"
      "bad\n1:2.500 --> 00:07.000\ndropped\n\n"
      "00:08.000 --> 00:07.000\nnegative length\n\n"
      "STYLE\n::cue { color: red }\n\n"
      "last\n00:09.000-->00:10.000");
  ASSERT_TRUE(f);
  // The comment, the style block and the cue with the malformed time 1:2.500 leave nothing behind,
  // and the blocks after them are still read.
  ASSERT_EQ(f->cues.size(), 5u);
  EXPECT_EQ(f->cues[0].id, "id one");
  // Blanks at both ends of a text line are kept, and only the final line break goes.
  EXPECT_EQ(f->cues[0].text, "line one\n  line two  ");
  EXPECT_EQ(f->cues[1].id, "");
  EXPECT_EQ(f->cues[1].text, "no id");
  EXPECT_EQ(f->cues[2].start, 5);
  // A timing line inside a cue's text ends that cue and starts another without a blank line
  // between them. The new cue has no id.
  EXPECT_EQ(f->cues[2].text, "right after");
  EXPECT_EQ(f->cues[3].start, 8);
  // A cue that ends before it starts is kept with its times as written.
  EXPECT_EQ(f->cues[3].end, 7);
  EXPECT_EQ(f->cues[4].id, "last");
  // The arrow needs no blanks around it, and the end of the input closes a cue that has no text.
  EXPECT_EQ(f->cues[4].end, 10);
  EXPECT_EQ(f->cues[4].text, "");
}

TEST(WebVtt, CueSettings) {
  auto f = parse(
      "WEBVTT\n\n"
      "00:00.000 --> 00:01.000 align:start line:10% position:25% size:50% vertical:rl\n\n"
      "00:00.000 --> 00:01.000 line:-3,end position:30%,line-right align:right\n\n"
      "00:00.000 --> 00:01.000 line:1.5 align:middle size:101% position:-1% vertical:xx nocolon :x y:\n\n"
      "00:00.000 --> 00:01.000 line:5- line:-5% line:%\n");
  ASSERT_TRUE(f);
  ASSERT_EQ(f->cues.size(), 4u);
  const Cue& a = f->cues[0];
  EXPECT_EQ(a.align, Align::Start);
  // A percentage line is a position in the video and turns line snapping off, while the plain
  // number -3 in the next cue leaves it on.
  EXPECT_EQ(a.line, 10);
  EXPECT_FALSE(a.snap_to_lines);
  EXPECT_EQ(a.position, 25);
  EXPECT_EQ(a.size, 50);
  EXPECT_EQ(a.vertical, Vertical::Rl);
  const Cue& b = f->cues[1];
  EXPECT_EQ(b.line, -3);
  EXPECT_TRUE(b.snap_to_lines);
  // The part after a comma sets the alignment of that one setting, apart from the cue's own align.
  EXPECT_EQ(b.line_align, LineAlign::End);
  EXPECT_EQ(b.position, 30);
  EXPECT_EQ(b.position_align, PositionAlign::LineRight);
  EXPECT_EQ(b.align, Align::Right);
  const Cue& c = f->cues[2];
  // A bad setting costs the cue neither its place nor its other settings: line:1.5 is taken, while
  // position:-1% next to it leaves no position.
  EXPECT_EQ(c.line, 1.5);
  EXPECT_EQ(c.align, Align::Center);
  EXPECT_EQ(c.size, 100);
  EXPECT_FALSE(c.position);
  EXPECT_EQ(c.vertical, Vertical::Horizontal);
  // Three attempts, none valid: a minus sign after the digit, a negative percentage and a percent
  // sign without a number.
  EXPECT_FALSE(f->cues[3].line);
}

TEST(WebVtt, Regions) {
  auto f = parse(
      "WEBVTT\n\n"
      "REGION\nid:fred width:40% lines:3\nregionanchor:0%,100% viewportanchor:10%,90% scroll:up\n\n"
      "REGION\nid:bill width:x lines:2x\n\n"
      "00:00.000 --> 00:01.000 region:fred\nin fred\n\n"
      "00:00.000 --> 00:01.000 region:fred line:3\nexplicit line leaves the region\n\n"
      "00:00.000 --> 00:01.000 region:nobody\nno such region\n\n"
      "REGION\nid:late\n");
  ASSERT_TRUE(f);
  ASSERT_EQ(f->regions.size(), 2u);
  EXPECT_EQ(f->regions[0].id, "fred");
  EXPECT_EQ(f->regions[0].width, 40);
  EXPECT_EQ(f->regions[0].viewport_x, 10);
  EXPECT_EQ(f->regions[0].viewport_y, 90);
  EXPECT_TRUE(f->regions[0].scroll_up);
  // Values that do not parse, x and 2x, leave the region in place with a width of 100 and 3 lines.
  EXPECT_EQ(f->regions[1].width, 100);
  EXPECT_EQ(f->regions[1].lines, 3u);
  ASSERT_EQ(f->cues.size(), 3u);  // a REGION block after the cues is only text
  // A cue refers to its region by index into regions, not by id.
  EXPECT_EQ(f->cues[0].region, 0u);
  EXPECT_FALSE(f->cues[1].region);
  EXPECT_FALSE(f->cues[2].region);
}

// Region ids drawn with repeats: a repeated id replaces the region where it
// first stood, and each cue names the last region of its id, as a list kept
// in order of first appearance has it.
TEST(WebVtt, RepeatedRegionIdsAgainstAModel) {
  // The seed fixes the whole input and is printed on failure, so a failing case can be repeated
  // alone.
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    // The pool is at least 1 because it is used as a divisor. With at most 40 ids for up to 199
    // regions, repeats are common.
    const uint32_t pool = 1 + rng() % 40, regions = rng() % 200, cues = rng() % 100;
    std::string text = "WEBVTT\n\n";
    std::vector<std::pair<std::string, int>> model;  // id, width of its last block
    for (uint32_t k = 0; k < regions; ++k) {
      std::string id = "r" + std::to_string(rng() % pool);
      // The width stays within 0 to 100 and changes from block to block, so a region that kept an
      // earlier width is noticed.
      const int width = int(k % 101);
      text += "REGION\nid:" + id + " width:" + std::to_string(width) + "%\n\n";
      auto it = std::find_if(model.begin(), model.end(), [&](const auto& m) { return m.first == id; });
      if (it == model.end()) model.emplace_back(id, width);
      else it->second = width;
    }
    std::vector<std::optional<size_t>> named;
    for (uint32_t k = 0; k < cues; ++k) {
      // Up to five numbers lie beyond the pool, so some cues name a region that was never defined
      // and must get none.
      std::string id = "r" + std::to_string(rng() % (pool + 5));
      text += "00:00.000 --> 00:01.000 region:" + id + "\ncue\n\n";
      auto it = std::find_if(model.begin(), model.end(), [&](const auto& m) { return m.first == id; });
      // The model is complete by now, as all regions are written before the first cue. The parser
      // reads no regions after one.
      named.push_back(it == model.end() ? std::nullopt : std::optional<size_t>(size_t(it - model.begin())));
    }
    auto f = parse(text);
    ASSERT_TRUE(f) << seed;
    ASSERT_EQ(f->regions.size(), model.size()) << seed;
    for (size_t i = 0; i < model.size(); ++i) {
      EXPECT_EQ(f->regions[i].id, model[i].first) << seed;
      EXPECT_EQ(f->regions[i].width, model[i].second) << seed;
    }
    ASSERT_EQ(f->cues.size(), named.size()) << seed;
    for (size_t i = 0; i < named.size(); ++i) EXPECT_EQ(f->cues[i].region, named[i]) << seed << " cue " << i;
  }
}

// A compact picture of a cue tree: text as is, elements as tag[.classes]{...}.
std::string show(const Node& n) {
  // Only the children are printed, so the root leaves no mark, and the function calls itself for
  // each element.
  std::string out;
  for (const auto& c : n.children) {
    switch (c->kind) {
      case NodeKind::Text: out += c->text; break;
      case NodeKind::Timestamp: out += "<" + format_timestamp(c->time) + ">"; break;
      default: {
        // Indexed by the value of NodeKind, so the order must follow that enum. The empty entries
        // stand for kinds without a tag name.
        static const char* names[] = {"", "", "c", "i", "b", "u", "ruby", "rt", "v", "lang", ""};
        out += names[static_cast<int>(c->kind)];
        for (const auto& k : c->classes) out += "." + k;
        // On an element, text holds the annotation, such as the speaker of v or the language of
        // lang.
        if (!c->text.empty()) out += "(" + c->text + ")";
        out += "{" + show(*c) + "}";
      }
    }
  }
  return out;
}

TEST(WebVtt, CueText) {
  struct Case {
    std::string_view text, want;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"<b>bold</b> and <i.a.b>it</i>", "b{bold} and i.a.b{it}"},
      {"<v Fred   Smith>hi</v>", "v(Fred Smith){hi}"},
      {"<v.loud Bob>hey", "v.loud(Bob){hey}"},
      {"<lang en-GB>colour</lang>", "lang(en-GB){colour}"},
      {"<ruby>kan<rt>ji</rt></ruby>", "ruby{kanrt{ji}}"},
      {"<ruby>a<rt>b</ruby>c", "ruby{art{b}}c"},
      {"<rt>outside</rt>", "outside"},
      {"<x>unknown</x> <b>open", "unknown b{open}"},
      {"a</b>b", "ab"},
      {"one <00:00:01.500> two <1:2.3> three", "one <00:00:01.500> two  three"},
      {"&amp;&lt;&gt;&lrm;&rlm;&nbsp;&bogus; &", "&<>\u200e\u200f\u00a0&bogus; &"},
      {"less < than", "less "},
      {"<c.x.y.>z</c>", "c.x.y.{z}"},
  };
  // Malformed markup never fails the parse. Unknown tags and stray end tags vanish but their text
  // stays, open elements end with the text, and </ruby> also closes an open rt. A lone < starts a
  // tag that swallows the rest, so "less < than" keeps only "less ".
  for (const Case& c : cases) {
    auto root = parse_cue_text(c.text);
    EXPECT_EQ(show(*root), c.want) << c.text;
  }
  EXPECT_EQ(parse_cue_text("")->children.size(), 1u);  // one empty text node
}

TEST(WebVtt, CueTextDepthAndSizeAreBounded) {
  std::string deep;
  for (int i = 0; i < 100000; i++) deep += "<b>";
  auto root = parse_cue_text(deep + "x");
  size_t depth = 0;
  // Follows the last child down in a loop, counting the steps from the root to the innermost node.
  for (const Node* n = root.get(); !n->children.empty(); n = n->children.back().get()) depth++;
  EXPECT_LE(depth, kMaxDepth + 2);
  std::string wide;
  for (int i = 0; i < 200000; i++) wide += "<i>a</i>";
  // The same limit from the other side: 200,000 short siblings, none of them deep.
  EXPECT_LE(parse_cue_text(wide)->children.size(), kMaxNodes);
}

TEST(WebVtt, FormatTimestamp) {
  EXPECT_EQ(format_timestamp(0), "00:00:00.000");
  EXPECT_EQ(format_timestamp(3723.004), "01:02:03.004");
  // Hours are padded to two digits but not cut to them, so 360000.5 seconds print as 100 hours.
  EXPECT_EQ(format_timestamp(360000.5), "100:00:00.500");
}

}  // namespace
}  // namespace media::vtt
