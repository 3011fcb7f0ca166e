#include "html/tag_id.h"

#include <algorithm>
#include <array>

namespace html {

namespace {

constexpr std::array<std::string_view, kTagCount> kNames = {
    "",
#define LARKSPAN_TAG_NAME(id, name) name,
    LARKSPAN_HTML_TAGS(LARKSPAN_TAG_NAME)
#undef LARKSPAN_TAG_NAME
};

static_assert(std::is_sorted(kNames.begin() + 1, kNames.end()), "tag ids follow ASCII order");

}  // namespace

TagId tag_id(std::string_view name) {
  if (name.empty() || name.size() > 14) return 0;
  auto it = std::lower_bound(kNames.begin() + 1, kNames.end(), name);
  if (it == kNames.end() || *it != name) return 0;
  return static_cast<TagId>(it - kNames.begin());
}

}  // namespace html
