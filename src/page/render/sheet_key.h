// Keys of parsed style sheets and url() resolution, shared by the loader and
// the rendering update.
#pragma once

#include <string>
#include <string_view>

#include "css/gradient.h"
#include "net/url.h"

namespace render {

// "inline:" and the SipHash-1-3 (zero keys) of the text followed by 0xFF, in hex.
std::string inline_sheet_key(std::string_view text);
// A url() resolver against `base`: the joined URL, or "" when it does not join.
css::UrlResolver url_resolver(const net::Url& base);

}  // namespace render
