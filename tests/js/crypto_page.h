// A test page whose global `C` is a crypto native table of its own realm's
// store, with byte helpers (hex, unhex, text) and the test's own `fails`.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "js/fake_host.h"
#include "js/natives_dom.h"

namespace js_test {

struct CryptoTablePage : Page {
  // `fails` is the script of a function answering the message of what its
  // argument throws, written as each test wants to compare it.
  explicit CryptoTablePage(std::string_view fails) {
    JSContext* ctx = engine->realm().context;
    js::Value c(ctx, JS_NewObject(ctx));
    EXPECT_TRUE(js::register_natives(ctx, c.get(), js::crypto_natives()));
    js::Value global(ctx, JS_GetGlobalObject(ctx));
    JS_SetPropertyStr(ctx, global.get(), "C", c.release());
    run("var hex = b => [...new Uint8Array(b)].map(x => x.toString(16).padStart(2, '0')).join('');"
        "var unhex = h => new Uint8Array((h.match(/../g) || []).map(x => parseInt(x, 16)));"
        "var text = s => new TextEncoder().encode(s);"
        "var bytes = b => new Uint8Array(b);"
        "var fails = " + std::string(fails) + ";");
  }
};

}  // namespace js_test
