// Sandbox flags: the tokens of a sandbox attribute or policy directive, and
// the sandbox a document lives in.
#include "page/sandbox.h"

#include <string>

#include "net/ascii.h"

namespace page {
namespace {

// Turns sandbox tokens into SandboxFlags, narrows them from one level to the next and tells
// callers what they refuse. document_sandbox starts from the frame's flags and passes each
// policy's sandbox directive through parse_sandbox and within, so each further directive can only
// tighten the result. popup_sandbox goes the other way and writes flags back as policy text for
// net::csp::parse. The two refusal functions return a console line when the action is refused and
// nullopt when it may go ahead.
bool ascii_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

SandboxFlags parse_sandbox(std::string_view value) {
  SandboxFlags flags;
  // Set before any token is read: an empty value still makes a sandbox, and tokens only add grants
  // to it.
  flags.sandboxed = true;
  bool always = false, by_activation = false;
  size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && ascii_white(value[i])) ++i;
    size_t start = i;
    while (i < value.size() && !ascii_white(value[i])) ++i;
    // Trailing white space ends in an empty token: for "a " the second pass starts at the end of
    // the value and finds nothing.
    if (start == i) continue;
    std::string token = net::lower_ascii(value.substr(start, i - start));
    if (token == "allow-forms") flags.allow_forms = true;
    if (token == "allow-popups") flags.allow_popups = true;
    if (token == "allow-popups-to-escape-sandbox") flags.allow_popups_to_escape_sandbox = true;
    if (token == "allow-modals") flags.allow_modals = true;
    if (token == "allow-downloads") flags.allow_downloads = true;
    if (token == "allow-scripts") flags.allow_scripts = true;
    if (token == "allow-same-origin") flags.allow_same_origin = true;
    if (token == "allow-top-navigation") always = true;
    if (token == "allow-top-navigation-by-user-activation") by_activation = true;
  }
  // Decided after the loop so that token order does not matter: with both tokens present the
  // unconditional one wins, and no activation is needed.
  flags.allow_top_navigation = always || by_activation;
  flags.top_navigation_needs_activation = by_activation && !always;
  return flags;
}

SandboxFlags within(SandboxFlags own, const SandboxFlags& parent) {
  // An unsandboxed parent restricts nothing, so its allow flags must not be and-ed in.
  if (!parent.sandboxed) return own;
  own.allow_scripts = own.allow_scripts && parent.allow_scripts;
  own.allow_same_origin = own.allow_same_origin && parent.allow_same_origin;
  own.allow_forms = own.allow_forms && parent.allow_forms;
  own.allow_popups = own.allow_popups && parent.allow_popups;
  own.allow_popups_to_escape_sandbox = own.allow_popups_to_escape_sandbox && parent.allow_popups_to_escape_sandbox;
  own.allow_modals = own.allow_modals && parent.allow_modals;
  own.allow_downloads = own.allow_downloads && parent.allow_downloads;
  own.allow_top_navigation = own.allow_top_navigation && parent.allow_top_navigation;
  // This flag is a restriction, not a grant, so it is joined with "or": if either side needs an
  // activation, the result does.
  own.top_navigation_needs_activation = own.top_navigation_needs_activation || parent.top_navigation_needs_activation;
  return own;
}

SandboxFlags document_sandbox(const SandboxFlags& frame, const net::csp::Policies* policies) {
  SandboxFlags flags = frame;
  if (!policies) return flags;
  for (const net::csp::Policy& policy : *policies) {
    const net::csp::Directive* sandbox = policy.find("sandbox");
    if (!sandbox) continue;
    std::string tokens;
    for (const std::string& source : sandbox->sources) tokens += source + " ";
    // The result so far acts as the parent: policies granting "allow-scripts allow-forms" and
    // "allow-scripts" leave scripts only.
    flags = within(parse_sandbox(tokens), flags);
  }
  return flags;
}

std::optional<std::string> modal_refusal(const SandboxFlags& flags, std::string_view call) {
  if (!flags.sandboxed || flags.allow_modals) return std::nullopt;
  return "Ignored call to '" + std::string(call) + "()'. The document is sandboxed, and the 'allow-modals' keyword "
         "is not set.";
}

std::optional<std::string> download_refusal(const SandboxFlags& flags) {
  if (!flags.sandboxed || flags.allow_downloads) return std::nullopt;
  return "Download is disallowed. The frame initiating or instantiating the download is sandboxed, but the flag "
         "'allow-downloads' is not set.";
}

std::shared_ptr<const net::csp::Policies> popup_sandbox(const SandboxFlags& flags) {
  // Past this point the escape flag is false, which is why its token is not among those written
  // below.
  if (!flags.sandboxed || flags.allow_popups_to_escape_sandbox) return nullptr;
  std::string text = "sandbox";
  if (flags.allow_scripts) text += " allow-scripts";
  if (flags.allow_same_origin) text += " allow-same-origin";
  if (flags.allow_forms) text += " allow-forms";
  if (flags.allow_popups) text += " allow-popups";
  if (flags.allow_modals) text += " allow-modals";
  if (flags.allow_downloads) text += " allow-downloads";
  if (flags.allow_top_navigation) {
    // Only one of the two is written, as parse_sandbox would drop the activation requirement if it
    // saw both.
    text += flags.top_navigation_needs_activation ? " allow-top-navigation-by-user-activation" : " allow-top-navigation";
  }
  return std::make_shared<const net::csp::Policies>(net::csp::parse(text));
}

}  // namespace page
