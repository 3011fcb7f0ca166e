// Mixed content: what a page delivered over https may still request over
// plain http or ws, and the console line that tells what was done with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "net/url.h"

namespace net::mixed {

// How every console line of these rules begins.
inline constexpr std::string_view kMessageStart = "Mixed Content: ";

// What a request is for; each kind has its own words in the console line.
enum class Kind : uint8_t {
  Script,
  Stylesheet,
  Frame,
  Resource,  // fetch()
  XmlHttpRequest,
  WebSocket,
  EventSource,
  Worker,
  Font,
  Plugin,  // <object> and <embed>
  Image,
  Audio,
  Video,
};

struct Decision {
  enum Action : uint8_t {
    Allow,    // not mixed content: request `url` as it is, say nothing
    Block,    // never request it
    Upgrade,  // request `url`, the https form of the target
    Warn,     // request `url` unchanged, with a warning
  };
  Action action = Allow;
  Url url;
  std::string message;  // the console line; empty for Allow
};

// Whether `page` (the URL of the document making the request: an about:
// document passes its creator's) restricts mixed content: it was delivered
// over https.
bool restricts(const Url& page);

// The decision for a request of `kind` from `page` to `target`. A page that
// does not restrict mixed content, a target that is neither http nor ws, and
// a potentially trustworthy target are allowed. Images, audio and video are upgraded to https, except on an
// address host (which no certificate names), where they load with a warning;
// everything else is blocked.
Decision check(const Url& page, const Url& target, Kind kind);

// The warning for a form of `page` whose action is `action`; empty when the
// page does not restrict mixed content or the action is trustworthy. Such a
// form still submits.
std::string form_warning(const Url& page, const Url& action);

}  // namespace net::mixed
