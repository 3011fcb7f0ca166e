// Sandbox flags: the tokens of a sandbox attribute or policy directive, and
// the sandbox a document lives in.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/csp.h"
#include "page/page.h"

namespace page {

// The allow flags an attribute value grants; unknown tokens are ignored.
SandboxFlags parse_sandbox(std::string_view value);
// A sandbox inside another grants only what both grant.
SandboxFlags within(SandboxFlags own, const SandboxFlags& parent);
// The sandbox a fetched document lives in: its frame's (none for a
// top-level page), narrowed by the sandbox directive of each of its
// Content-Security-Policy policies.
SandboxFlags document_sandbox(const SandboxFlags& frame, const net::csp::Policies* policies);
// The sandbox the windows a document of `flags` opens keep, written as the
// policy that says so ("sandbox" and its tokens), which every document of
// such a window takes as its own; none when the document is not sandboxed
// or its sandbox lets its windows escape.
std::shared_ptr<const net::csp::Policies> popup_sandbox(const SandboxFlags& flags);
// The console line that tells a dialog `call` ("alert", "print") was not
// shown because the sandbox lacks allow-modals; none when it may show.
std::optional<std::string> modal_refusal(const SandboxFlags& flags, std::string_view call);
// The console line that tells a download was not started because the
// sandbox lacks allow-downloads; none when the document may save files.
std::optional<std::string> download_refusal(const SandboxFlags& flags);

}  // namespace page
