/*
 * Judges from a response's declared MIME type whether it may be used as a script, a JSON module or
 * a style sheet. DeclaredType::of reduces the headers to a type essence and a nosniff flag, and
 * the refusal functions work from those two alone. They return nullopt to accept, or the full
 * message to report when refusing. Types are compared case-sensitively with lower-case names, so
 * the essence must arrive in lower case.
 */
#include "net/script_types.h"

#include <algorithm>
#include <array>

namespace net {

// Matches the whole essence, so parameters such as a charset must already be gone. An empty
// essence is not JavaScript.
bool is_javascript_mime(std::string_view essence) {
  static constexpr std::array<std::string_view, 16> kTypes = {
      "application/ecmascript", "application/javascript", "application/x-ecmascript",
      "application/x-javascript", "text/ecmascript", "text/javascript", "text/javascript1.0", "text/javascript1.1",
      "text/javascript1.2", "text/javascript1.3", "text/javascript1.4", "text/javascript1.5", "text/jscript",
      "text/livescript", "text/x-ecmascript", "text/x-javascript"};
  return std::ranges::find(kTypes, essence) != kTypes.end();
}

DeclaredType DeclaredType::of(const Headers& headers) {
  DeclaredType type{content_type(headers).essence};
  if (std::optional<std::string> value = find_header(headers, "x-content-type-options")) {
    // Only the first item of the list counts: "nosniff, x" sets the flag and "x, nosniff" does
    // not. Without a comma the whole value is taken.
    std::string_view first = std::string_view(*value).substr(0, value->find(','));
    type.nosniff = equals_ignoring_ascii_case(trim_white_space(first), "nosniff");
  }
  return type;
}

namespace {

// Types no classic script is ever run from.
bool never_executable(std::string_view essence) {
  return essence.starts_with("image/") || essence.starts_with("audio/") || essence.starts_with("video/") ||
         essence == "text/csv";
}

// The strict flag changes only how the message ends; the decision to refuse is already made by the
// caller.
std::string refused_to_execute(std::string_view url, std::string_view essence, bool strict) {
  std::string text = "Refused to execute script from '" + std::string(url) + "' because its MIME type ('" +
                     std::string(essence) + "') is not executable";
  return text + (strict ? ", and strict MIME type checking is enabled." : ".");
}

}  // namespace

std::optional<std::string> script_type_refusal(const DeclaredType& type, ScriptUse use, std::string_view url) {
  const std::string& essence = type.essence;
  // Comes before the JavaScript check, which would otherwise accept text/javascript as a JSON
  // module.
  if (use == ScriptUse::JsonModule) return json_module_type_refusal(type);
  if (is_javascript_mime(essence)) return std::nullopt;
  switch (use) {
    case ScriptUse::Module:
      return "Failed to load module script: Expected a JavaScript module script but the server responded with a "
             "MIME type of \"" + essence + "\". Strict MIME type checking is enforced for module scripts.";
    case ScriptUse::ModuleWorker:
      return "Failed to load module script: The server responded with a non-JavaScript MIME type of \"" + essence +
             "\". Strict MIME type checking is enforced for module scripts.";
    // An imported script is refused for any type that is not JavaScript, even without nosniff.
    case ScriptUse::Imported: return refused_to_execute(url, essence, type.nosniff);
    case ScriptUse::JsonModule:  // checked above
    case ScriptUse::Classic: break;
  }
  // Classic scripts are the lenient case: text/plain runs without nosniff and is refused with it,
  // while image/png is refused either way. Testing nosniff first gives image/png the strict
  // wording when both rules apply.
  if (type.nosniff) return refused_to_execute(url, essence, true);
  if (never_executable(essence)) return refused_to_execute(url, essence, false);
  return std::nullopt;
}

std::optional<std::string> json_module_type_refusal(const DeclaredType& type) {
  const std::string& essence = type.essence;
  // The suffix test admits types such as application/manifest+json. The nosniff flag is not
  // consulted, so a missing type is refused too.
  if (essence == "application/json" || essence == "text/json" || essence.ends_with("+json")) return std::nullopt;
  return "Failed to load module script: Expected a JSON module script but the server responded with a MIME type "
         "of \"" + essence + "\". Strict MIME type checking is enforced for module scripts.";
}

std::optional<std::string> sheet_type_refusal(const DeclaredType& type, std::string_view url) {
  const std::string& essence = type.essence;
  // Without nosniff any type is applied, even a missing one; with it only text/css is.
  if (essence == "text/css" || !type.nosniff) return std::nullopt;
  return "Refused to apply style from '" + std::string(url) + "' because its MIME type ('" + essence +
         "') is not a supported stylesheet MIME type, and strict MIME checking is enabled.";
}

}  // namespace net
