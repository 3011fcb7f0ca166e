// Element style computation: custom properties and var(), the application of
// cascaded declarations to a computed style, CSS-wide keywords and the
// finishing step that fixes used widths, currentcolor and display.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "css/computed_style.h"
#include "css/declaration.h"

namespace dom {
class Document;
using NodeId = uint32_t;
}  // namespace dom

namespace css {

// One entry of the application list: an owned declaration (a re-parsed
// substitution), a reference to a declaration kept elsewhere, or a CSS-wide
// keyword for one longhand.
struct ApplyItem {
  enum Form : uint8_t { Owned = 0, Reference = 1, Keyword = 2 };
  Form form = Reference;
  Declaration owned;
  const Declaration* ref = nullptr;
  uint8_t keyword = 0;  // 0 inherit, 1 initial, 2 unset, 3 revert, 4 revert-layer
  PropertyId property = 0;
  // The position of the item's declaration in the cascaded list, and for
  // revert and revert-layer the position the cascade rolls back to: the
  // longhand takes the value of the last item for it from before that point.
  uint32_t source = 0;
  uint32_t rollback = 0;

  const Declaration& declaration() const { return form == Owned ? owned : *ref; }
  uint8_t longhand() const { return form == Keyword ? uint8_t(property & 0xff) : declaration().kind; }
  PropertyId longhand_id() const { return form == Keyword ? property : declaration().property_id(); }
};

// The page side's measure of fonts for ex, ch, ic and cap: their sizes in
// the first available font of a computed style (its family, weight and
// style) at its font size. Style computation asks only for the elements
// whose lengths use those units.
class FontMetrics {
 public:
  virtual ~FontMetrics() = default;
  virtual FontUnitSizes font_units(const ComputedStyle& style) const = 0;
};

struct ApplyContext {
  const ComputedStyle* parent = nullptr;
  const dom::Document* document = nullptr;  // with `node`: attr() in content
  dom::NodeId node = 0;
  float root_font_size = 16;
  float viewport_width = 0, viewport_height = 0;
  float container_width = 0, container_height = 0;
  // Null: the font-relative units take their fallback sizes.
  const FontMetrics* font_metrics = nullptr;
  // The root element's style for rex, rch, ric and rcap; null while the
  // root itself is styled, which measures the initial font.
  const ComputedStyle* root_style = nullptr;
  // Set when a length read the viewport's size (see LengthContext), and
  // when the length was the value of a property that children inherit.
  bool* viewport_read = nullptr;
  bool* viewport_inherited = nullptr;
};

struct ApplyScratch {
  std::array<GridLinePlacement, 4> grid_lines{};
  std::array<bool, 4> border_color_is_current{true, true, true, true};
  std::array<float, 4> specified_border_width{3, 3, 3, 3};
  float specified_outline_width = 3;
  bool outline_color_is_current = true;
  bool grid_placement_given = false;
  // The element's font units once a length asked for them; the font
  // properties are all applied in the first pass, before any other length.
  std::optional<FontUnitSizes> font_units, root_font_units;
};

// Whether unset makes the longhand take its parent's value.
bool is_inherited_longhand(uint8_t id);
// Whether children styled under `a` and under `b` come out the same, unless
// they take a value from it through a keyword (see takes_from_parent): the
// two hold the same inherited values, custom properties and display (which
// makes flex and grid items blocks).
bool passes_down_alike(const ComputedStyle& a, const ComputedStyle& b);

void apply_declarations(std::span<const ApplyItem> items, const ApplyContext& context, ComputedStyle& style,
                        ApplyScratch& scratch, bool first_pass);
void apply_declaration(const Declaration& declaration, ComputedStyle& style, ApplyScratch& scratch,
                       const ApplyContext& context);
void apply_css_wide_keyword(uint8_t id, uint8_t index, uint8_t keyword, ComputedStyle& style,
                            ApplyScratch& scratch, const ComputedStyle& parent);

// The grid line entries (start, end) a computed placement stands for.
std::array<GridLinePlacement, 2> grid_placement_to_lines(const GridPlacement& placement);

TrackSize compute_track_size(const GridTrack& track, const LengthContext& ctx);
SharedList<Shadow> compute_shadows(const std::vector<BoxShadow>& shadows, const LengthContext& ctx,
                                   const ComputedStyle& style);
float compute_filter_blur(const Length& blur, const LengthContext& ctx);
// The filter's functions with their lengths in px and currentColor as `current`.
ComputedFilters compute_filters(const FilterList& list, const LengthContext& ctx, Color current);
std::string content_text(const std::vector<ContentItem>& items, const dom::Document* document, dom::NodeId node);
std::vector<ComputedContentItem> compute_content_items(const std::vector<ContentItem>& items,
                                                       const dom::Document* document, dom::NodeId node);

// ---- custom properties and var() ----

// A declaration in cascade order, with the positions where its origin and its
// cascade layer begin in the same list: revert rolls back to the first,
// revert-layer to the second.
struct CascadedDeclaration {
  const Declaration* declaration = nullptr;
  uint32_t origin_start = 0;
  uint32_t layer_start = 0;
};
using DeclarationRefs = std::vector<CascadedDeclaration>;

// One resolution run: the element's own custom declarations after the
// cascade, the results made so far, and the inherited record.
struct VarResolver {
  std::vector<std::string> stack;
  std::unordered_map<std::string, std::shared_ptr<const ComponentValues>> declared;
  std::unordered_map<std::string, std::shared_ptr<const ComponentValues>> cache;
  const CustomProperties* fallback = nullptr;
  // Component values (counted through every nested function and block)
  // written by the substitution being built; one budget for the whole result.
  uint32_t budget_used = 0;
  // Component values written by the whole run, every name's value together:
  // a chain of names each a little larger than the one it refers to would
  // otherwise store a quadratic total within each value's budget.
  uint32_t run_used = 0;

  std::shared_ptr<const ComponentValues> resolve(const std::string& name, uint32_t depth);
};

inline constexpr uint32_t kSubstitutionBudget = 20000;
inline constexpr uint32_t kRunSubstitutionBudget = 16 * kSubstitutionBudget;

// Appends the substituted copy of `values`; false when the substitution is invalid.
bool substitute_vars(VarResolver& resolver, ValueSlice values, ComponentValues& out, uint32_t depth);

// The element's record from its declarations in cascade order and its parent's.
std::shared_ptr<const CustomProperties> build_custom_properties(const DeclarationRefs& declarations,
                                                                const std::shared_ptr<const CustomProperties>& parent);

std::vector<ApplyItem> parse_substituted_declaration(const DeclarationRefs& declarations,
                                                     const CustomProperties* record);

struct ElementStyle {
  ComputedStyle style;
  std::shared_ptr<const CustomProperties> custom_properties;
  // An author declaration (hints, rules or the style attribute) set a
  // border or background longhand, border-radius included.
  bool author_frame = false;
};

ElementStyle compute_element_style(const DeclarationRefs& declarations, const ComputedStyle& parent,
                                   const std::shared_ptr<const CustomProperties>& parent_record,
                                   const ApplyContext& context, bool is_root);

}  // namespace css
