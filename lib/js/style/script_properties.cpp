/*
 * Holds the two lists of property names as space-separated text and hands them out whole, or
 * answers whether a single name is listed but absent from the cascade's table. The lists are
 * compile-time constants, and all the views made from them point into that static text, so nothing
 * is copied or freed. The lookup path splits both lists into words, drops those the css table
 * knows, sorts the rest and keeps the result for later binary searches. That work waits for the
 * first query; the two list getters cost only a trim.
 */
#include "js/style/script_properties.h"

#include <algorithm>
#include <string>
#include <vector>

#include "css/property_table.h"

namespace js::style {

namespace {

// One place to add a property scripts know: the cascade's table tells
// whether it reads it.
constexpr std::string_view kPropertyWords =
    "accent-color align-content align-items align-self all animation animation-delay animation-direction animation-duration "
    "animation-fill-mode animation-iteration-count animation-name animation-play-state animation-range-end "
    "animation-range-start animation-timeline animation-timing-function appearance aspect-ratio backdrop-filter "
    "backface-visibility background background-attachment background-blend-mode background-clip background-color "
    "background-image background-origin background-position background-position-x background-position-y "
    "background-repeat background-size block-size border border-block border-block-end border-block-start "
    "border-bottom border-bottom-color border-bottom-left-radius border-bottom-right-radius border-bottom-style "
    "border-bottom-width border-collapse border-color border-end-end-radius border-end-start-radius border-image "
    "border-image-outset border-image-repeat border-image-slice border-image-source border-image-width "
    "border-inline border-inline-end border-inline-start border-left border-left-color border-left-style "
    "border-left-width border-radius border-right border-right-color border-right-style border-right-width "
    "border-spacing border-start-end-radius border-start-start-radius border-style border-top border-top-color "
    "border-top-left-radius border-top-right-radius border-top-style border-top-width border-width bottom "
    "box-decoration-break box-shadow box-sizing break-after break-before break-inside caption-side caret-color "
    "clear clip clip-path color color-scheme column-count column-fill column-gap column-height column-rule "
    "column-span column-width column-wrap columns contain contain-intrinsic-block-size contain-intrinsic-height "
    "contain-intrinsic-inline-size contain-intrinsic-size contain-intrinsic-width container container-name "
    "container-type content content-visibility counter-increment counter-reset counter-set cursor direction "
    "display empty-cells fill fill-opacity fill-rule filter flex flex-basis flex-direction flex-flow flex-grow "
    "flex-shrink flex-wrap float font font-family font-feature-settings font-kerning font-language-override "
    "font-optical-sizing font-size font-size-adjust font-stretch font-style font-variant font-variant-alternates "
    "font-variant-caps font-variant-east-asian font-variant-emoji font-variant-ligatures font-variant-numeric "
    "font-variant-position font-variation-settings font-weight gap grid grid-area grid-auto-columns "
    "grid-auto-flow grid-auto-rows grid-column grid-column-end grid-column-gap grid-column-start grid-gap "
    "grid-row grid-row-end grid-row-gap grid-row-start grid-template grid-template-areas grid-template-columns "
    "grid-template-rows height hyphens image-rendering inline-size inset inset-block inset-inline isolation "
    "justify-content justify-items justify-self left letter-spacing line-break line-clamp line-height list-style "
    "list-style-image list-style-position list-style-type margin margin-block margin-block-end "
    "margin-block-start margin-bottom margin-inline margin-inline-end margin-inline-start margin-left "
    "margin-right margin-top marker mask mask-image mask-position mask-repeat mask-size max-block-size "
    "max-height max-inline-size max-width min-block-size min-height min-inline-size min-width mix-blend-mode "
    "object-fit object-position offset opacity order orphans outline outline-color outline-offset outline-style "
    "outline-width overflow overflow-anchor overflow-wrap overflow-x overflow-y overscroll-behavior "
    "overscroll-behavior-x overscroll-behavior-y padding padding-block padding-block-end padding-block-start "
    "padding-bottom padding-inline padding-inline-end padding-inline-start padding-left padding-right "
    "padding-top page-break-after page-break-before page-break-inside perspective perspective-origin "
    "place-content place-items place-self pointer-events position quotes resize right rotate row-gap scale "
    "scroll-behavior scroll-margin scroll-margin-top scroll-padding scroll-padding-top scroll-snap-align "
    "scroll-snap-type scrollbar-color scrollbar-gutter scrollbar-width shape-outside speak stroke "
    "stroke-dasharray stroke-dashoffset stroke-linecap stroke-linejoin stroke-opacity stroke-width tab-size "
    "table-layout text-align text-align-last text-anchor text-decoration text-decoration-color "
    "text-decoration-line text-decoration-style text-decoration-thickness text-emphasis text-indent "
    "text-orientation text-overflow text-rendering text-shadow text-size-adjust text-transform "
    "text-underline-offset text-underline-position text-wrap top touch-action transform transform-box "
    "transform-origin transform-style transition transition-behavior transition-delay transition-duration "
    "transition-property transition-timing-function translate unicode-bidi user-select vertical-align visibility "
    "white-space widows width will-change word-break word-spacing word-wrap writing-mode z-index zoom ";

// Adjacent literals are joined with nothing between them, so the space closing each line is what
// parts its last name from the first of the next. Without it "-webkit-font-smoothing" and
// "-webkit-tap-highlight-color" would become one unknown word. The final space matters too,
// because vendor_property_words cuts off one character unconditionally.
constexpr std::string_view kVendorWords =
    "-webkit-transform -webkit-transition -webkit-animation -webkit-appearance -webkit-user-select "
    "-webkit-box-orient -webkit-line-clamp -webkit-overflow-scrolling -webkit-font-smoothing "
    "-webkit-tap-highlight-color -webkit-text-size-adjust -webkit-mask-image -webkit-backdrop-filter "
    "-webkit-transform-origin -webkit-transition-duration -webkit-box-flex -webkit-flex -moz-transform "
    "-moz-transition -moz-appearance -moz-user-select -ms-transform -ms-flex -ms-user-select -o-transform "
    "-o-transition ";

// Splits at single spaces without copying: the views share the storage of the text, which must
// outlive them. For "top all " the first find gives 3 and yields "top", the search resumes at 4,
// finds 7 and yields "all", then at becomes 8, the size, and the loop ends. Empty text gives an
// empty list.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> out;
  for (size_t at = 0; at < text.size();) {
    // With no space left, find returns npos, and min brings it down to the size, so a last word
    // without a trailing space is still taken whole.
    const size_t end = std::min(text.find(' ', at), text.size());
    // Two spaces in a row, or one at the start, make end equal to at; skipping that case keeps
    // empty names out of the result.
    if (end > at) out.push_back(text.substr(at, end - at));
    // Steps over the space itself. After an unterminated last word this is size + 1, which still
    // ends the loop as the condition is a less-than.
    at = end + 1;
  }
  return out;
}

// The names the cascade does not read, sorted.
std::vector<std::string_view> make_unread() {
  std::vector<std::string_view> out;
  for (const std::string_view text : {kPropertyWords, kVendorWords}) {
    for (const std::string_view name : words_of(text)) {
      // A name is kept when the css lookup gives a false result, so adding a property to the
      // cascade's table takes it out of this list without an edit here.
      if (!css::shorthand_longhands(name)) out.push_back(name);
    }
  }
  // The vendor names are appended after the standard ones and begin with '-', which orders before
  // letters, so the joined list has to be sorted before binary_search may be used on it.
  std::ranges::sort(out);
  return out;
}

}  // namespace

// Drops the one space that ends the literal, so a caller splitting at spaces gets no empty name
// after "zoom". If the literal ended without that space, the last letter would go instead.
std::string_view script_property_words() { return kPropertyWords.substr(0, kPropertyWords.size() - 1); }

std::string_view vendor_property_words() { return kVendorWords.substr(0, kVendorWords.size() - 1); }

// The match is exact and case-sensitive, hence the lower-cased name. False has two meanings: the
// cascade's table holds the name, or neither list does, as with a custom property such as "--x".
bool unread_property(std::string_view name) {
  // Built once, on the first call, and the language makes concurrent first calls wait for it. The
  // css table is consulted only then, so its answers must not change later.
  static const std::vector<std::string_view> kUnread = make_unread();
  return std::ranges::binary_search(kUnread, name);
}

}  // namespace js::style
