// The realm's side of the document's Content-Security-Policy: asking the
// policies before a script runs or loads, and telling the page and the
// console of a refusal.
#pragma once

#include <optional>
#include <string_view>

#include "js/realm.h"
#include "net/csp.h"

namespace js::csp {

// Why a request the policy refused failed.
inline constexpr std::string_view kCspRefused = "refused by the page's Content-Security-Policy";

// Logs the refusal and fires securitypolicyviolation at the document.
// `blocked` is "inline", "eval" or the refused URL.
void refuse(RealmState& realm, const net::csp::Refusal& refusal);
void refuse(RealmState& realm, const net::csp::Violation& v, const std::string& message, std::string_view blocked);

// Whether inline code may run (`effective` "script-src-elem" for a script
// element's text, "script-src-attr" for an event-handler attribute or a
// javascript: URL); a refusal is reported, with `what` naming the code in
// the console message ("inline script", "inline event handler", "the
// JavaScript URL").
bool allows_inline(RealmState& realm, std::string_view effective, std::string_view text,
                   std::optional<dom::NodeId> element, std::string_view what);
// Whether an element's (or a script's) request for `url` may go out; a
// refusal is reported. `what` as in net::csp::refused_load_message.
bool allows_url(RealmState& realm, std::string_view effective, const net::Url& url,
                std::optional<dom::NodeId> element, bool parser_inserted, std::string_view what,
                bool redirected = false);
// What a request of the realm's for `url` asks of each URL a redirect leads
// it to (none without a policy): refusals wait for tell_later.
net::csp::RedirectCheck redirect_check(RealmState& realm, std::string_view effective, const net::Url& url,
                                       std::optional<dom::NodeId> element, std::string_view what);
// Tells the refusals the realm's requests met at their redirects.
void tell_later(RealmState& realm);
// Whether a string may be compiled as script; a refusal is reported.
bool allows_eval(RealmState& realm);

// Installed on every runtime: eval() and Function() ask the realm's policy,
// and a refusal throws EvalError. The prelude's own compiles of handler
// attributes and javascript: URLs pass while the realm trusts them.
int compile_string_check(JSContext* ctx, const char* source, size_t len, char* message, size_t message_size);

}  // namespace js::csp
