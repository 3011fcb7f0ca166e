// Keys of parsed style sheets and url() resolution, shared by the loader and
// the rendering update.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "css/gradient.h"
#include "dom/dom.h"
#include "net/cors.h"
#include "net/referrer.h"
#include "net/url.h"

namespace render {

// "inline:" and the SipHash-1-3 (zero keys) of the text followed by 0xFF, in hex.
std::string inline_sheet_key(std::string_view text);
// A style sheet link as its element asks for it: the URL, the integrity
// metadata the answer must match and the crossorigin attribute that decides
// whether the page may read another origin's answer at all, and the policy
// of the Referer it is asked for with.
struct LinkSheet {
  net::Url url;
  std::string integrity;
  std::optional<std::string> cross_origin;
  // The link's referrerpolicy attribute (Empty: the document's policy holds).
  net::ReferrerPolicy referrer_policy = net::ReferrerPolicy::Empty;
};
LinkSheet link_sheet_of(const dom::ElementData& link, net::Url url);
// The CORS mode the link's crossorigin attribute asks for.
inline net::CorsMode link_cors_mode(const LinkSheet& link) { return net::cors_mode_of_attribute(link.cross_origin); }
// What names a linked sheet in the sheet cache (after "url:") and among the
// loaded sheets: its serialised URL, and when the link asks for CORS or its
// integrity metadata names digests, a space, the link's CORS mode, a space
// and the metadata. A serialised URL holds no space, so a link asking for
// the same URL in another mode or under other metadata gets a sheet and a
// load outcome of its own: a CORS link never takes a no-cors answer.
std::string link_sheet_name(std::string_view url, std::string_view integrity,
                            const std::optional<std::string>& cross_origin);
inline std::string link_sheet_name(const LinkSheet& link) {
  return link_sheet_name(link.url.serialize(), link.integrity, link.cross_origin);
}
// A url() resolver against `base`: the joined URL, or "" when it does not join.
css::UrlResolver url_resolver(const net::Url& base);

}  // namespace render
