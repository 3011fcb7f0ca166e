// The document-fact and script natives of N: the quirks flag and the
// referrer of the realm's document, and running the inline and external
// scripts of script elements that scripts insert.
#include <algorithm>
#include <cmath>
#include <utility>

#include "js/content_security.h"
#include "js/exec.h"
#include "js/frames.h"
#include "js/natives_dom.h"
#include "net/ascii.h"
#include "net/site.h"

namespace js {

namespace {

net::Request script_request(const RealmState& realm, const net::Url& url, net::CorsMode cors) {
  net::Request request;
  request.url = url;
  request.referrer = realm.url;
  request.first_party_site = net::registrable_domain(realm.origin_url().host);
  request.destination = net::kScript;
  net::apply_cors_mode(request, realm.origin_url(), cors);
  return request;
}

}  // namespace

// Fetches the external script of element `id`: a synchronous one at once
// (the UI thread waits at most what is left of the runaway budget, and the
// wait counts against it), any other on the loader, its completion joining
// the network inbox for the next pump, in order when `ordered`.
JSValue n_load_script(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto text = arg_string(ctx, argc, argv, 1);
  if (!text) return JS_EXCEPTION;
  auto module = arg_bool(ctx, argc, argv, 2);
  if (!module) return JS_EXCEPTION;
  auto sync = arg_bool(ctx, argc, argv, 3);
  if (!sync) return JS_EXCEPTION;
  auto ordered = arg_bool(ctx, argc, argv, 4);
  if (!ordered) return JS_EXCEPTION;
  auto url = realm.document_base().join(well_formed(*text));
  if (!url || !realm.host) {
    exec::script_done(realm, *id, false);
    return JS_UNDEFINED;
  }
  // A script the policy refuses is never requested: it fails as a fetch that failed would.
  bool allowed = csp::allows_url(realm, "script-src-elem", *url, *id, *sync, "script");
  std::string integrity;
  std::optional<std::string> crossorigin;
  if (const dom::ElementData* e = realm.document->borrow()->element(*id)) {
    if (auto value = e->get_attribute("integrity")) integrity = *value;
    crossorigin = e->get_attribute("crossorigin");
  }
  const net::CorsMode cors = net::script_cors_mode(crossorigin, *module);
  if (*sync) {
    Clock::time_point start = Clock::now();
    Clock::duration left = realm.deadline ? *realm.deadline - start : realm.script_time_limit;
    base::Result<net::Response> response = base::fail("timed out");
    if (!allowed) {
      response = base::fail(std::string(csp::kCspRefused));
    } else if (left > Clock::duration::zero()) {
      auto timeout = std::chrono::ceil<std::chrono::milliseconds>(left);
      net::Request request = script_request(realm, *url, cors);
      request.before_redirect = csp::redirect_check(realm, "script-src-elem", *url, *id, "script");
      response = realm.host->fetch_sync(std::move(request), timeout);
      csp::tell_later(realm);
    }
    realm.sync_fetch_time += Clock::now() - start;
    exec::run_pending_scripts(
        realm, ScriptFetched{url->serialize(), *id, *module, false, std::move(response), std::move(integrity), cors},
        true);
    return JS_UNDEFINED;
  }
  ++realm.pending_script_fetches;
  ++realm.pending_fetches;
  if (*ordered) realm.ordered_scripts.emplace_back(*id, std::nullopt);
  realm.script_fetches.insert(*id);
  auto done = [inbox = realm.net_inbox, waker = realm.waker, name = url->serialize(), element = *id,
               is_module = *module, in_order = *ordered, integrity = std::move(integrity),
               cors](base::Result<net::Response> result) mutable {
    inbox->push(ScriptFetched{std::move(name), element, is_module, in_order, std::move(result), std::move(integrity),
                              cors});
    if (waker) (*waker)();
  };
  if (!allowed) {
    done(base::fail(std::string(csp::kCspRefused)));
  } else {
    net::Request request = script_request(realm, *url, cors);
    request.before_redirect = csp::redirect_check(realm, "script-src-elem", *url, *id, "script");
    realm.host->fetch(std::move(request), std::move(done));
  }
  return JS_UNDEFINED;
}

// Runs the text of an inline classic script. The element id converts like a
// script integer; an id that names no node of the document runs the code
// without an element.
JSValue n_eval_classic(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 4)) return JS_EXCEPTION;
  auto number = arg_number(ctx, argc, argv, 0);
  if (!number) return JS_EXCEPTION;
  double t = std::isnan(*number) ? 0 : std::clamp(std::trunc(*number), -2147483648.0, 2147483647.0);
  std::optional<dom::NodeId> id;
  if (t >= 0 && in_range(*realm.document->borrow(), static_cast<dom::NodeId>(t))) id = static_cast<dom::NodeId>(t);
  auto code = arg_string(ctx, argc, argv, 1);
  if (!code) return JS_EXCEPTION;
  auto url = arg_string(ctx, argc, argv, 2);
  if (!url) return JS_EXCEPTION;
  auto sync = arg_bool(ctx, argc, argv, 3);
  if (!sync) return JS_EXCEPTION;
  if (!csp::allows_inline(realm, "script-src-elem", *code, id, "inline script")) return JS_UNDEFINED;
  exec::run_classic(realm, *code, *url, id, *sync);
  return JS_UNDEFINED;
}

JSValue n_run_module_inline(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  auto code = arg_string(ctx, argc, argv, 1);
  if (!code) return JS_EXCEPTION;
  if (!csp::allows_inline(realm, "script-src-elem", *code, *id, "inline script")) return JS_UNDEFINED;
  net::Url name = realm.url;
  name.fragment = "larkspan-inline-module-" + std::to_string(++realm.inline_module_counter);
  std::string key = name.serialize();
  realm.module_sources[key] = std::move(*code);
  realm.module_origins[key] = {realm.url.serialize(), 0, 0};
  exec::run_module(realm, key, *id);
  return JS_UNDEFINED;
}

// cspInline(effective, text, element, what): whether the document's policy
// lets inline code run; a refusal is reported.
JSValue n_csp_inline(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 4)) return JS_EXCEPTION;
  auto effective = arg_string(ctx, argc, argv, 0);
  if (!effective) return JS_EXCEPTION;
  auto text = arg_string(ctx, argc, argv, 1);
  if (!text) return JS_EXCEPTION;
  auto element = arg_int(ctx, argc, argv, 2);
  if (!element) return JS_EXCEPTION;
  auto what = arg_string(ctx, argc, argv, 3);
  if (!what) return JS_EXCEPTION;
  std::optional<dom::NodeId> id;
  if (*element >= 0) id = static_cast<dom::NodeId>(*element);
  return JS_NewBool(ctx, csp::allows_inline(realm, *effective, *text, id, *what));
}

// cspStyleAttr(node, descendants): after a script's setAttribute("style",
// ...) (or a write through an Attr node), the element's style attribute is
// ignored when the document's policy refuses its text; with `descendants`,
// so is each of those of the elements under the node (markup a script
// parsed). Each refusal is reported. Writes through the CSSOM are not asked.
JSValue n_csp_style_attr(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto id = arg_node(ctx, argc, argv, 0);
  if (!id) return JS_EXCEPTION;
  const bool descendants = argc > 1 && JS_ToBool(ctx, argv[1]) > 0;
  if (!realm.content_security || realm.content_security->empty()) return JS_UNDEFINED;
  std::vector<net::csp::Refusal> refused;
  {
    auto doc = realm.document->borrow_mut();
    if (*id >= doc->nodes.size() || doc->is_released(*id)) return JS_UNDEFINED;
    auto judge = [&](dom::NodeId at) {
      const dom::ElementData* e = doc->element(at);
      auto text = e ? e->get_attribute("style") : std::nullopt;
      if (!text) return;
      if (auto r = net::csp::refused_style_attribute(*realm.content_security, *text)) {
        doc->refused_styles.insert(at);
        refused.push_back(std::move(*r));
      }
    };
    if (!descendants) {
      judge(*id);
    } else {
      for (auto at = doc->next_in_tree_order(*id, *id); at; at = doc->next_in_tree_order(*at, *id)) judge(*at);
    }
  }
  for (const net::csp::Refusal& r : refused) csp::refuse(realm, r);
  return JS_UNDEFINED;
}

// cspUrl(directive, url, quiet): whether the document's policy lets `url`
// be used as "form-action" (a form submitted to it; a refused submission
// never goes out), "media-src" (a text track's file) or "base-uri" (the
// document's base). A refusal is reported unless `quiet`.
JSValue n_csp_url(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto directive = arg_string(ctx, argc, argv, 0);
  if (!directive) return JS_EXCEPTION;
  auto text = arg_string(ctx, argc, argv, 1);
  if (!text) return JS_EXCEPTION;
  const bool quiet = argc > 2 && JS_ToBool(ctx, argv[2]) > 0;
  auto url = net::Url::parse(*text);
  if (!url) return JS_TRUE;  // the use fails on its own
  const char* what = *directive == "form-action" ? "form" : *directive == "media-src" ? "media" : nullptr;
  if (!what && *directive != "base-uri") return JS_ThrowTypeError(ctx, "cspUrl: unknown directive");
  if (quiet || !what) {
    if (!realm.content_security) return JS_TRUE;
    return JS_NewBool(ctx, !net::csp::check_url(*realm.content_security, *directive, *url, realm.url));
  }
  return JS_NewBool(ctx, csp::allows_url(realm, *directive, *url, std::nullopt, true, what));
}

// cspEval(): whether the document's policy lets strings be compiled as
// script (setTimeout with a string); a refusal is reported.
JSValue n_csp_eval(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  return JS_NewBool(ctx, csp::allows_eval(realm));
}

// trustedCompile(fn, ...args): calls the engine's eval or Function with the
// realm's policy already asked, for code the policy judged as inline code.
JSValue n_trusted_compile(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 1)) return JS_EXCEPTION;
  bool outer = std::exchange(realm.compile_trusted, true);
  JSValue result = JS_Call(ctx, argv[0], JS_UNDEFINED, argc - 1, argv + 1);
  realm.compile_trusted = outer;
  return result;
}

// compileHandler(id, ...params, body): the function `Function(...params,
// body)` makes for an event handler attribute of the element `id`, with the
// realm's policy already asked. Its script is the document, and the body's
// second line (where the attribute's text starts) is where the element's
// start tag ended in the page, or at the page's start for an attribute a
// script wrote, so that its errors name the attribute's place.
JSValue n_compile_handler(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  if (!need_args(ctx, argc, 2)) return JS_EXCEPTION;
  uint32_t id = 0;
  if (JS_ToUint32(ctx, &id, argv[0]) < 0) return JS_EXCEPTION;
  dom::Document::TextPosition at;
  {
    auto doc = realm.document->borrow();
    if (auto it = doc->handler_origins.find(id); it != doc->handler_origins.end()) at = it->second;
  }
  const std::string file = realm.url.serialize();
  bool outer = std::exchange(realm.compile_trusted, true);
  JSValue fn = JS_NewFunctionAt(ctx, argc - 1, argv + 1, file.c_str(), 1, static_cast<int>(at.line),
                                static_cast<int>(at.column));
  realm.compile_trusted = outer;
  return fn;
}

JSValue n_quirks(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  return JS_NewBool(ctx, realm.document->borrow()->quirks);
}

JSValue n_referrer(JSContext* ctx, RealmState& realm, int, JSValueConst*) {
  auto url = realm.host ? realm.host->referrer() : std::nullopt;
  return new_string(ctx, url ? url->serialize() : "");
}

// Whether document.domain may be set to the text: the host of the
// document's origin itself (an about:blank or srcdoc document has its
// creator's), or a suffix of it at a dot that still holds the host's
// registrable domain (never a public suffix, nor part of an address).
JSValue n_domain_allowed(JSContext* ctx, RealmState& realm, int argc, JSValueConst* argv) {
  auto value = arg_string(ctx, argc, argv, 0);
  if (!value) return JS_EXCEPTION;
  // A sandboxed document may not set its domain at all, even one its
  // sandbox leaves its origin: null tells the setter so.
  if (realm.sandboxed) return JS_NULL;
  const std::string text = net::lower_ascii(*value);
  auto origin = net::Url::parse(frames::script_origin(realm.origin));
  const std::string host = origin ? origin->host : realm.url.host;
  if (text == host) return JS_NewBool(ctx, !host.empty());
  if (net::is_address(host) || text.empty() || !host.ends_with("." + text)) return JS_FALSE;
  const std::string site = net::registrable_domain(host);
  return JS_NewBool(ctx, !site.empty() && (text == site || text.ends_with("." + site)));
}

}  // namespace js
