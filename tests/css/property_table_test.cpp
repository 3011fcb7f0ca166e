// The property-name table and the vendor-prefix rule.
#include <gtest/gtest.h>

#include <vector>

#include "css/property_table.h"

namespace css {
namespace {

// Checks how property names, with or without a vendor prefix, are rewritten and which longhand ids
// they stand for. ids() copies a lookup into a vector so that contents and order are compared
// together; an unknown name records a failure and yields an empty vector, so the test goes on.
// Names that ought to be unknown are therefore passed to shorthand_longhands directly.
std::vector<PropertyId> ids(std::string_view name) {
  auto l = shorthand_longhands(name);
  EXPECT_TRUE(l) << name;
  return l ? std::vector<PropertyId>(l->begin(), l->end()) : std::vector<PropertyId>{};
}

TEST(PropertyTable, Unprefix) {
  EXPECT_EQ(unprefix_property("-webkit-transform"), "transform");
  EXPECT_EQ(unprefix_property("-moz-transition-duration"), "transition-duration");
  EXPECT_EQ(unprefix_property("-o-animation"), "animation");
  EXPECT_EQ(unprefix_property("-ms-flex"), "flex");
  // Not every prefix is dropped: these two names come back whole.
  EXPECT_EQ(unprefix_property("-webkit-user-select"), "-webkit-user-select");
  EXPECT_EQ(unprefix_property("-webkit-mask-image"), "-webkit-mask-image");
  EXPECT_EQ(unprefix_property("transform"), "transform");
  // Old -webkit- logical names are renamed as well as stripped: start and end become the inline
  // sides, before and after the block sides. The -moz- form of the same name is left alone.
  EXPECT_EQ(unprefix_property("-webkit-padding-start"), "padding-inline-start");
  EXPECT_EQ(unprefix_property("-webkit-margin-after"), "margin-block-end");
  EXPECT_EQ(unprefix_property("-webkit-border-before-color"), "border-block-start-color");
  EXPECT_EQ(unprefix_property("-webkit-max-logical-width"), "max-inline-size");
  EXPECT_EQ(unprefix_property("-moz-padding-start"), "-moz-padding-start");
}

TEST(PropertyTable, Lookups) {
  EXPECT_EQ(ids("-webkit-transform"), std::vector<PropertyId>{104});
  EXPECT_EQ(ids("-moz-transition-duration"), std::vector<PropertyId>{113});
  EXPECT_EQ(ids("-webkit-mask-image"), std::vector<PropertyId>{99});
  EXPECT_FALSE(shorthand_longhands("-webkit-user-select"));
  // The inline-axis logical sides carry kLogicalSide (4) in their side:
  // margin (10) at inline-start (3 | 4) is 10 | 7 << 8.
  EXPECT_EQ(ids("margin-inline-start"), std::vector<PropertyId>{1802});
  EXPECT_EQ(ids("-webkit-padding-start"), std::vector<PropertyId>{1803});
  // Side 1 with the logical bit is 5, so the first id is 12 | 5 << 8 = 1292.
  EXPECT_EQ(ids("-webkit-border-end"), (std::vector<PropertyId>{1292, 1293, 1294}));
  EXPECT_EQ(ids("inset-inline"), (std::vector<PropertyId>{1814, 1302}));
  EXPECT_EQ(ids("border-start-end-radius"), std::vector<PropertyId>{1295});
  // Block-start and -end are the top and bottom in horizontal writing.
  EXPECT_EQ(ids("padding-block-start"), std::vector<PropertyId>{11});
  // Uses the physical sides 1 and 3 without the logical bit, 12 | 1 << 8 = 268, and lists one side
  // after the other.
  EXPECT_EQ(ids("border-inline"), (std::vector<PropertyId>{268, 269, 270, 780, 781, 782}));
  // Grouped by property and not by side: 12 on all four sides, then 13, then 14.
  EXPECT_EQ(ids("border"), (std::vector<PropertyId>{12, 268, 524, 780, 13, 269, 525, 781, 14, 270, 526, 782}));
  EXPECT_EQ(ids("font"), (std::vector<PropertyId>{25, 26, 27, 28, 29, 32, 142, 143, 144, 145, 146, 147, 148, 149, 150}));
  EXPECT_EQ(ids("margin"), (std::vector<PropertyId>{10, 266, 522, 778}));
  auto timeline = shorthand_longhands("animation-timeline");
  ASSERT_TRUE(timeline);
  // A known name with no longhands, which is distinct from an unknown name.
  EXPECT_TRUE(timeline->empty());
  // Known only with its prefix, so stripping -webkit- here would lose the property.
  EXPECT_FALSE(shorthand_longhands("mask-position-x"));
  EXPECT_EQ(ids("-webkit-mask-position-x"), std::vector<PropertyId>{102});
  EXPECT_EQ(ids("stroke"), std::vector<PropertyId>{367});
  EXPECT_EQ(ids("border-bottom-right-radius"), std::vector<PropertyId>{527});
  EXPECT_EQ(ids("grid-row-start"), (std::vector<PropertyId>{600, 98, 601}));
  EXPECT_EQ(ids("color"), std::vector<PropertyId>{24});
  EXPECT_FALSE(shorthand_longhands("COLOR"));  // callers lower-case first
  EXPECT_FALSE(shorthand_longhands(""));
  EXPECT_FALSE(shorthand_longhands("colour"));
}

}  // namespace
}  // namespace css
