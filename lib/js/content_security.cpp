/*
 * Each check here takes the same path: a realm with no policies, or an empty list, allows at once;
 * otherwise net::csp returns a violation or nothing, and a violation goes through refuse before
 * the caller gets false. Redirects differ, as their refusals gather in realm.csp_later until
 * tell_later passes them to refuse. The string-compile hook differs too, answering by return code
 * and message buffer, without logging.
 */
#include "js/content_security.h"

#include <algorithm>

#include "js/exec.h"
#include "js/native.h"

namespace js::csp {
namespace {

// Gives an empty string when there is no element, the id is out of range or released, the node is
// not an element, or it has no nonce. The result is a copy, so the document is no longer borrowed
// when a refusal calls into script.
std::string nonce_of(RealmState& realm, std::optional<dom::NodeId> element) {
  if (!element) return {};
  auto doc = realm.document->borrow();
  if (*element >= doc->nodes.size() || doc->is_released(*element)) return {};
  const dom::ElementData* e = doc->element(*element);
  if (!e) return {};
  auto nonce = e->get_attribute("nonce");
  return nonce ? std::string(*nonce) : std::string();
}

}  // namespace

void refuse(RealmState& realm, const net::csp::Refusal& refusal) {
  realm.log(3, refusal.message);
  // A realm without a context or scripting gets the log line alone.
  if (!realm.context || !realm.scripting) return;
  Value b(realm.context, new_string(realm.context, refusal.blocked));
  Value e(realm.context, new_string(realm.context, refusal.effective));
  Value p(realm.context, new_string(realm.context, refusal.policy));
  hooks::call(realm, "cspViolation", {b.get(), e.get(), p.get()});
}

void refuse(RealmState& realm, const net::csp::Violation& v, const std::string& message, std::string_view blocked) {
  refuse(realm, net::csp::refusal(v, message, std::string(blocked)));
}

bool allows_inline(RealmState& realm, std::string_view effective, std::string_view text,
                   std::optional<dom::NodeId> element, std::string_view what) {
  if (!realm.content_security || realm.content_security->empty()) return true;
  std::string nonce = nonce_of(realm, element);
  // The second field is the one allows_url fills with parser_inserted; for inline code it is
  // always true.
  auto v = net::csp::check_inline(*realm.content_security, effective, text, {nonce, true});
  if (!v) return true;
  refuse(realm, *v, net::csp::refused_inline_message(*v, what, text), "inline");
  return false;
}

bool allows_url(RealmState& realm, std::string_view effective, const net::Url& url,
                std::optional<dom::NodeId> element, bool parser_inserted, std::string_view what, bool redirected) {
  if (!realm.content_security || realm.content_security->empty()) return true;
  std::string nonce = nonce_of(realm, element);
  auto v = net::csp::check_url(*realm.content_security, effective, url, realm.url, {nonce, parser_inserted},
                               redirected);
  if (!v) return true;
  std::string text = url.serialize();
  refuse(realm, *v, net::csp::refused_load_message(*v, what, text), text);
  return false;
}

// The nonce is read now, not when a redirect arrives, and the string views are copied into
// strings.
net::csp::RedirectCheck redirect_check(RealmState& realm, std::string_view effective, const net::Url& url,
                                       std::optional<dom::NodeId> element, std::string_view what) {
  return net::csp::redirect_check(realm.content_security, std::string(effective), realm.url, std::string(what), url,
                                  realm.csp_later, nonce_of(realm, element));
}

void tell_later(RealmState& realm) {
  // realm.csp_later must not be null here.
  for (const net::csp::Refusal& r : realm.csp_later->take()) refuse(realm, r);
}

bool allows_eval(RealmState& realm) {
  if (!realm.content_security || realm.content_security->empty()) return true;
  auto v = net::csp::check_eval(*realm.content_security);
  if (!v) return true;
  refuse(realm, *v, net::csp::refused_eval_message(*v), "eval");
  return false;
}

int compile_string_check(JSContext* ctx, const char*, size_t, char* message, size_t message_size) {
  RealmState* realm = realm_of_context(ctx);
  // 0 lets the compile go on.
  if (!realm || realm->compile_trusted || !realm->content_security || realm->content_security->empty()) return 0;
  auto v = net::csp::check_eval(*realm->content_security);
  if (!v) return 0;
  // The thrown error tells the page; the console gets no line of its own.
  std::string text = net::csp::eval_error_message(*v);
  if (realm->context && realm->scripting) {
    // The message stays empty because this refusal is never logged; it serves to fill the hook's
    // three strings.
    net::csp::Refusal r = net::csp::refusal(*v, {}, "eval");
    Value b(ctx, new_string(ctx, r.blocked));
    Value e(ctx, new_string(ctx, r.effective));
    Value p(ctx, new_string(ctx, r.policy));
    hooks::call(*realm, "cspViolation", {b.get(), e.get(), p.get()});
  }
  // message_size must be at least 1, as one byte is kept for the terminator: a buffer of 10 takes
  // at most 9 bytes of text.
  size_t n = std::min(text.size(), message_size - 1);
  text.copy(message, n);
  message[n] = '\0';
  return -1;
}

}  // namespace js::csp
