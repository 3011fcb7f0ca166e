/*
 * Hands out flat lists of the strings that belong to a Unicode property of strings, taken from
 * ICU. A call looks the name up in a fixed table, and the first call for a name builds its list
 * under a once flag. Later calls return pointers into that same list, which is never changed
 * again.
 */
#include "js/string_properties.h"

#include <unicode/uchar.h>
#include <unicode/uset.h>

#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace js::string_properties {
namespace {

struct Property {
  const char* name;
  UProperty property;
};

// The properties of strings by their one name (they have no aliases).
constexpr std::array<Property, 7> kProperties = {{
    {"Basic_Emoji", UCHAR_BASIC_EMOJI},
    {"Emoji_Keycap_Sequence", UCHAR_EMOJI_KEYCAP_SEQUENCE},
    {"RGI_Emoji_Modifier_Sequence", UCHAR_RGI_EMOJI_MODIFIER_SEQUENCE},
    {"RGI_Emoji_Flag_Sequence", UCHAR_RGI_EMOJI_FLAG_SEQUENCE},
    {"RGI_Emoji_Tag_Sequence", UCHAR_RGI_EMOJI_TAG_SEQUENCE},
    {"RGI_Emoji_ZWJ_Sequence", UCHAR_RGI_EMOJI_ZWJ_SEQUENCE},
    {"RGI_Emoji", UCHAR_RGI_EMOJI},
}};

// Appends a UTF-16 string's code points as one entry.
void append_string(std::vector<uint32_t>& out, const UChar* text, int32_t length) {
  // Holds the place of the length, which is known only after decoding, as a surrogate pair is one
  // code point: 4 units forming 2 pairs give 2, then the two code points.
  const size_t at = out.size();
  out.push_back(0);
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U16_NEXT(text, i, length, c);
    out.push_back(static_cast<uint32_t>(c));
  }
  out[at] = static_cast<uint32_t>(out.size() - at - 1);
}

// The property's code points, each an entry of one, then its strings; none
// if ICU cannot give the set.
std::optional<std::vector<uint32_t>> build(UProperty property) {
  UErrorCode status = U_ZERO_ERROR;
  USet* set = uset_openEmpty();
  // For a yes-or-no property the value 1 selects what has it.
  uset_applyIntPropertyValue(set, property, 1, &status);
  std::vector<uint32_t> out;
  std::vector<UChar> text(64);
  // An item is either a range of code points or one string.
  const int32_t items = U_SUCCESS(status) ? uset_getItemCount(set) : 0;
  for (int32_t i = 0; i < items && U_SUCCESS(status); ++i) {
    UChar32 start = 0, end = 0;
    int32_t length = uset_getItem(set, i, &start, &end, text.data(), static_cast<int32_t>(text.size()), &status);
    // ICU reports the length it needed. The status has to be reset, since ICU calls do nothing
    // while it holds a failure.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      status = U_ZERO_ERROR;
      text.resize(static_cast<size_t>(length));
      length = uset_getItem(set, i, &start, &end, text.data(), length, &status);
    }
    if (U_FAILURE(status)) break;
    if (length > 0) {
      append_string(out, text.data(), length);
    } else {
      // A length of 0 means a range, with `end` included.
      for (UChar32 c = start; c <= end; ++c) out.insert(out.end(), {1, static_cast<uint32_t>(c)});
    }
  }
  // The loop breaks and does not return, so the set is closed on failure too.
  uset_close(set);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

struct Cached {
  std::once_flag once;
  std::optional<std::vector<uint32_t>> strings;
};

}  // namespace

int strings_of(const char* name, const uint32_t** strs, size_t* len) {
  static std::array<Cached, kProperties.size()> cache;
  for (size_t i = 0; i < kProperties.size(); ++i) {
    if (std::strcmp(name, kProperties[i].name) != 0) continue;
    Cached& cached = cache[i];
    // A failed build is kept as well: later calls return -1 without trying again.
    std::call_once(cached.once, [&] { cached.strings = build(kProperties[i].property); });
    if (!cached.strings) return -1;
    *strs = cached.strings->data();
    *len = cached.strings->size();
    return 0;
  }
  return -1;
}

}  // namespace js::string_properties
