// The memory a page's decoded images may hold together, shared with its frames.
#pragma once

#include "image/budget.h"

namespace page {

inline constexpr uint64_t kPageImageBytes = image::page_image_bytes;
inline constexpr std::string_view kImageMemoryUsedUp = image::kImageMemoryUsedUp;
using ImageBudget = image::ImageBudget;

}  // namespace page
