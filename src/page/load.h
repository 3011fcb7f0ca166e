// The document load pipeline: one request in, one LoadOutcome out, run on a
// worker thread.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "adblock/shields.h"
#include "page/outcome.h"

namespace page {

// Never fails: a failed load comes back as an error page.
LoadOutcome load_document(std::shared_ptr<net::NetClient> client,
                          std::shared_ptr<shields::ShieldsState> shields, net::Request request,
                          std::optional<Preloaded> preloaded);

// HTML text into a document and its base URL (the first <base href> that resolves).
std::pair<dom::Document, net::Url> parse_document(std::string_view text, const net::Url& url);

enum class View { Pdf, Image, Text, Html };
// Which road a shown response takes, from its MIME essence and its bytes.
View dispatch_mime(std::string_view essence, std::string_view body);

// Whether bytes look like HTML: "<html", "<!doctype html", "<head" or "<body"
// within the first 512 bytes, ASCII case ignored.
bool sniff_html(std::string_view body);

// The framing restrictions of a response's header fields ("xfo ...;fa ...").
std::optional<std::string> frame_policy(const net::Headers& headers);

// Whether a response is saved rather than shown; the file name when it is.
std::optional<std::string> download_file_name(const net::Response& response);

}  // namespace page
