/*
 * Decides what happens to an insecure request made by an https page and words the console line for
 * it. check() first lets through what the rules do not cover, then sorts the rest by kind and host
 * into upgrade, warning or block. form_warning() applies similar tests to a form's action but
 * yields text alone. Nothing is requested here; the caller acts on the returned Decision.
 */
#include "net/mixed_content.h"

#include "net/site.h"

namespace net::mixed {
namespace {

const char* noun(Kind kind) {
  switch (kind) {
    case Kind::Script: return "script";
    case Kind::Stylesheet: return "stylesheet";
    case Kind::Frame: return "frame";
    case Kind::Resource: return "resource";
    case Kind::XmlHttpRequest: return "XMLHttpRequest endpoint";
    case Kind::WebSocket: return "WebSocket endpoint";
    case Kind::EventSource: return "EventSource endpoint";
    case Kind::Worker: return "Worker script";
    case Kind::Font: return "font";
    case Kind::Plugin: return "plugin resource";
    case Kind::Image: return "image";
    case Kind::Audio: return "audio file";
    case Kind::Video: return "video";
  }
  // Reached only by a value outside the enumerators. With no default case, compilers can warn when
  // a new Kind lacks its noun.
  return "resource";
}

bool upgradable(Kind kind) { return kind == Kind::Image || kind == Kind::Audio || kind == Kind::Video; }

std::string opening(const Url& page) {
  return "Mixed Content: The page at '" + page.serialize() + "' was loaded over HTTPS, but ";
}

}  // namespace

bool restricts(const Url& page) { return page.scheme == "https"; }

Decision check(const Url& page, const Url& target, Kind kind) {
  // The result starts as Allow with the target's own URL, so the early return below is complete as
  // it stands.
  Decision out{Decision::Allow, target, {}};
  // Only plain http and ws travel the network in the clear; other schemes
  // are either trustworthy or never fetched.
  bool plain = target.scheme == "http" || target.scheme == "ws";
  if (!restricts(page) || !plain || is_potentially_trustworthy(target)) return out;
  // Taken from the target, not from out.url, so the console line shows the URL that was asked for
  // even after an upgrade.
  const std::string target_text = target.serialize();
  // The scheme is tested as well as the kind: a ws target is blocked whatever its kind.
  if (upgradable(kind) && target.scheme == "http") {
    if (is_address(target.host)) {
      out.action = Decision::Warn;
      out.message = opening(page) + "requested an insecure " + noun(kind) + " '" + target_text +
                    "'. This content should also be served over HTTPS.";
      return out;
    }
    out.action = Decision::Upgrade;
    out.url.scheme = "https";
    // The default port of http goes with it; any other port stays as written.
    if (out.url.port == 443) out.url.port.reset();
    out.message = opening(page) + "requested an insecure element '" + target_text +
                  "'. This request was automatically upgraded to HTTPS.";
    return out;
  }
  out.action = Decision::Block;
  if (kind == Kind::WebSocket) {
    out.message = opening(page) + "attempted to connect to the insecure WebSocket endpoint '" + target_text +
                  "'. This request has been blocked; this endpoint must be available over WSS.";
  } else {
    out.message = opening(page) + "requested an insecure " + std::string(noun(kind)) + " '" + target_text +
                  "'. This request has been blocked; the content must be served over HTTPS.";
  }
  return out;
}

std::string form_warning(const Url& page, const Url& action) {
  // Only http actions are warned about; an empty string means there is nothing to report.
  if (!restricts(page) || action.scheme != "http" || is_potentially_trustworthy(action)) return {};
  return "Mixed Content: The page at '" + page.serialize() +
         "' was loaded over a secure connection, but contains a form that targets an insecure endpoint '" +
         action.serialize() + "'. This endpoint should be made available over a secure connection.";
}

}  // namespace net::mixed
