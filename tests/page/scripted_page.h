// A page loaded over the network with the browser's script host, for tests
// that run its scripts (and its frames' scripts) against loopback servers.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "page/host/host.h"
#include "page/load.h"

namespace pagetest {

struct ScriptedPage {
  std::shared_ptr<net::NetClient> client = std::make_shared<net::NetClient>();
  std::shared_ptr<shields::ShieldsState> shields = shields::load(std::nullopt);
  std::shared_ptr<pool::WorkerPool> workers = pool::WorkerPool::start(2);
  std::shared_ptr<page::ResultChannel> channel = std::make_shared<page::ResultChannel>();
  // Fonts for the page; the binary's shared context when none is given.
  std::shared_ptr<text::TextContext> text;
  ~ScriptedPage() { workers->stop(); }

  // One text context for the pages of a test binary, made on first use;
  // null without fonts.
  static std::shared_ptr<text::TextContext> shared_text() {
    static std::shared_ptr<text::TextContext> made = [] {
      auto cx = text::TextContext::create();
      return cx ? std::shared_ptr<text::TextContext>(std::move(*cx)) : nullptr;
    }();
    return made;
  }

  // Loads and commits the document at `at`, its realm served by a page host.
  page::Page load(const std::string& at) {
    page::PageServices s;
    s.client = client;
    s.pool = workers;
    s.net_log = std::make_shared<page::NetLogSink>(channel, 1, 1);
    s.shields = shields;
    s.viewport = {800, 600};
    // Scripts that read geometry lay the page out, which takes a text context.
    s.text = text ? text : shared_text();
    page::PageServices lent = s;
    s.script_host = [lent](const page::Page& p) -> std::shared_ptr<js::Host> {
      return host::PageHost::for_page(p, lent, std::make_shared<const base::Cell<permissions::PermissionTable>>());
    };
    page::NavigationRequest nav{*net::Url::parse(at), std::nullopt, std::nullopt, false, std::nullopt};
    return page::Page::commit_document(page::load_document(client, shields, page::document_request(nav), std::nullopt),
                                       *shields, std::move(s), std::nullopt);
  }
};

}  // namespace pagetest
