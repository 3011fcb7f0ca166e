// Block flow: widths, auto margins, heights and margin collapsing.
#include "layout_fixture.h"

namespace {

constexpr const char* kReset = "html, body { margin: 0; padding: 0; } ";

TEST(BlockFlow, SiblingMarginsCollapse) {
  struct Case {
    const char* bottom;
    const char* top;
    float gap;
  };
  const Case cases[] = {{"20px", "30px", 30}, {"20px", "-5px", 15}, {"-10px", "-5px", -10}};
  for (const Case& c : cases) {
    std::string sheet = std::string(kReset) + "div { height: 10px; } #a { margin-bottom: " + c.bottom +
                        "; } #b { margin-top: " + c.top + "; }";
    LOAD_OR_SKIP(page, "<div id=a></div><div id=b></div>", sheet);
    const auto& a = page->at("a");
    const auto& b = page->at("b");
    EXPECT_FLOAT_EQ(b.rect.y - (a.rect.y + a.rect.h), c.gap) << c.bottom << " " << c.top;
  }
}

}  // namespace
