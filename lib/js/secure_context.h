// Secure contexts and mixed content for a realm: whether its scripts run in
// a secure context, and what its requests over plain http or ws may reach.
#pragma once

#include <optional>
#include <string>

#include "js/realm.h"
#include "net/mixed_content.h"

namespace js {

// Whether a document at `url` counts as delivered securely on its own: an
// about:blank or about:srcdoc document as its creator does (the caller
// checks the ancestors), a data: document, whose origin is opaque, never.
bool document_trustworthy(const net::Url& url);

// The URL whose scheme decides the realm's mixed content: its own, the
// creator's origin for an about: document.
net::Url requesting_url(const RealmState& realm);

// A request of `kind` from the realm to `target` under the mixed-content
// rules: the console line goes to the realm's log, and a blocked request
// gives the failure text to report instead of sending it.
net::mixed::Decision mixed_content(RealmState& realm, const net::Url& target, net::mixed::Kind kind);
std::optional<std::string> mixed_refusal(RealmState& realm, const net::Url& target, net::mixed::Kind kind);

}  // namespace js
