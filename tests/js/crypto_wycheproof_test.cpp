// Wycheproof's vectors for AES-GCM, AES-CBC with PKCS#5 padding, AES key
// wrap, HMAC, HKDF and PBKDF2 run through the crypto native table: valid
// cases give the expected bytes both ways, invalid cases are refused. The
// counts per file are printed. The AES files run on both AES engines.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "js/crypto/aes.h"
#include "js/fake_host.h"
#include "js/natives_dom.h"
#include "support/testdata.h"

namespace {

namespace aes = js::crypto::aes;

// Per test: "ok" when the case behaved as its result says, else a reason.
// Each runner sees the group `g` and the test `t`, and the table `C`.
constexpr std::string_view kRunners = R"JS(
var hex = b => [...new Uint8Array(b)].map(x => x.toString(16).padStart(2, '0')).join('');
var unhex = h => new Uint8Array((h.match(/../g) || []).map(x => parseInt(x, 16)));
var refused = f => { try { f(); return false; } catch (e) { if (!/^\w+Error: /.test(e.message)) throw e; return true; } };
var key = h => C.importSecret(unhex(h));
var RUN = {
  AeadTest(g, t) {
    const k = key(t.key), tag = g.tagSize / 8;
    if (t.result === 'valid') {
      const sealed = hex(C.aesGcm(k, true, unhex(t.iv), unhex(t.aad), tag, unhex(t.msg)));
      if (sealed !== t.ct + t.tag) return 'sealed ' + sealed;
      const plain = hex(C.aesGcm(k, false, unhex(t.iv), unhex(t.aad), tag, unhex(t.ct + t.tag)));
      return plain === t.msg ? 'ok' : 'opened ' + plain;
    }
    return refused(() => C.aesGcm(k, false, unhex(t.iv), unhex(t.aad), tag, unhex(t.ct + t.tag))) ? 'ok' : 'opened';
  },
  IndCpaTest(g, t) {
    const k = key(t.key);
    if (t.result === 'valid') {
      const c = hex(C.aesCbc(k, true, unhex(t.iv), unhex(t.msg)));
      if (c !== t.ct) return 'encrypted ' + c;
      const p = hex(C.aesCbc(k, false, unhex(t.iv), unhex(t.ct)));
      return p === t.msg ? 'ok' : 'decrypted ' + p;
    }
    return refused(() => C.aesCbc(k, false, unhex(t.iv), unhex(t.ct))) ? 'ok' : 'decrypted';
  },
  KeywrapTest(g, t) {
    const k = key(t.key);
    if (t.result === 'valid') {
      const w = hex(C.aesKw(k, true, unhex(t.msg)));
      if (w !== t.ct) return 'wrapped ' + w;
      const u = hex(C.aesKw(k, false, unhex(t.ct)));
      return u === t.msg ? 'ok' : 'unwrapped ' + u;
    }
    // Acceptable cases (keys of one semiblock) are refused as keys shorter
    // than two semiblocks are.
    return refused(() => C.aesKw(k, false, unhex(t.ct))) ? 'ok' : 'unwrapped';
  },
  MacTest(g, t) {
    const k = key(t.key), tag = C.sign(k, 'HMAC', HASH, 0, unhex(t.msg));
    const match = hex(tag).slice(0, g.tagSize / 4) === t.tag;
    const full = t.tag.length === 2 * tag.byteLength;
    const verified = full && C.verify(k, 'HMAC', HASH, 0, unhex(t.tag), unhex(t.msg));
    if (t.result === 'valid') return match && (!full || verified) ? 'ok' : 'tag ' + hex(tag);
    return !match && !verified ? 'ok' : 'accepted';
  },
  HkdfTest(g, t) {
    const k = key(t.ikm);
    if (t.result === 'valid') {
      const okm = hex(C.hkdf(k, HASH, unhex(t.salt), unhex(t.info), t.size));
      return okm === t.okm ? 'ok' : 'okm ' + okm;
    }
    return refused(() => C.hkdf(k, HASH, unhex(t.salt), unhex(t.info), t.size)) ? 'ok' : 'derived';
  },
  PbkdfTest(g, t) {
    if (t.iterationCount > 100000) return 'skip';
    const dk = hex(C.pbkdf2(key(t.password), HASH, unhex(t.salt), t.iterationCount, t.dkLen));
    return t.result === 'valid' && dk === t.dk ? 'ok' : 'dk ' + dk;
  },
};
function runFile(file) {
  const counts = {}, wrong = [];
  for (const g of file.testGroups) {
    for (const t of g.tests) {
      const got = RUN[g.type](g, t);
      const c = counts[t.result] = counts[t.result] || { ok: 0, skip: 0, wrong: 0 };
      if (got === 'ok' || got === 'skip') c[got]++; else { c.wrong++; wrong.push(t.tcId + ': ' + got); }
    }
  }
  return JSON.stringify({ counts, wrong: wrong.slice(0, 10) });
}
)JS";

// The file's counts and its first wrong cases, as JSON.
std::string run_file(const std::filesystem::path& path, std::string_view hash) {
  // A fresh page for each call keeps the script globals set below (C, FILE_TEXT, HASH, RUN) from
  // carrying over between files or between the two engine runs.
  js_test::Page p;
  JSContext* ctx = p.engine->realm().context;
  // The wrapper owns the table object while the natives are registered on it; c.get() only lends
  // it out.
  js::Value c(ctx, JS_NewObject(ctx));
  // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so cannot be
  // used in a function that returns a string.
  EXPECT_TRUE(js::register_natives(ctx, c.get(), js::crypto_natives()));
  // JS_GetGlobalObject hands back a counted reference, so it is held in a wrapper instead of being
  // used as a bare value.
  js::Value global(ctx, JS_GetGlobalObject(ctx));
  // JS_SetPropertyStr consumes the reference it is given, even on failure. release() gives up
  // ownership first; passing c.get() here would let the object be freed twice.
  JS_SetPropertyStr(ctx, global.get(), "C", c.release());
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string json = text.str();
  // The file goes in as a string value, not as script source, so its quotes and backslashes need
  // no escaping. The explicit length means the text need not be NUL-terminated.
  JS_SetPropertyStr(ctx, global.get(), "FILE_TEXT", JS_NewStringLen(ctx, json.data(), json.size()));
  // HASH may be declared after the runners because they read it only when called, which happens in
  // the eval below. A hash of SHA-1 appends var HASH = 'SHA-1'; so the name must hold no quote or
  // backslash. The AES runners never read it.
  p.run(std::string(kRunners) + "var HASH = '" + std::string(hash) + "';");
  // The result is one compact JSON string. A single failing case would end it with something like
  // "wrong":["17: opened"]. The list is cut to ten entries, while the counts cover every case.
  return p.eval("runFile(JSON.parse(FILE_TEXT))");
}

TEST(CryptoWycheproof, SymmetricFiles) {
  auto dir = testsupport::suite_dir("wycheproof/testvectors_v1");
  // Without the vector directory the whole test is reported as skipped, not failed.
  if (!dir) GTEST_SKIP() << "Wycheproof vectors not found";
  // Each file is paired with the hash name its runners need. The runner itself is not chosen here:
  // runFile looks it up by the type of each test group.
  const std::pair<std::string_view, std::string_view> files[] = {
      {"aes_gcm_test.json", ""},
      {"aes_cbc_pkcs5_test.json", ""},
      {"aes_wrap_test.json", ""},
      {"hmac_sha1_test.json", "SHA-1"},
      {"hmac_sha256_test.json", "SHA-256"},
      {"hmac_sha384_test.json", "SHA-384"},
      {"hmac_sha512_test.json", "SHA-512"},
      {"hkdf_sha1_test.json", "SHA-1"},
      {"hkdf_sha256_test.json", "SHA-256"},
      {"hkdf_sha384_test.json", "SHA-384"},
      {"hkdf_sha512_test.json", "SHA-512"},
      {"pbkdf2_hmacsha1_test.json", "SHA-1"},
      {"pbkdf2_hmacsha256_test.json", "SHA-256"},
      {"pbkdf2_hmacsha384_test.json", "SHA-384"},
      {"pbkdf2_hmacsha512_test.json", "SHA-512"},
  };
  for (const auto& [name, hash] : files) {
    const auto path = *dir / name;
    // A single absent file is passed over without a message or a failure.
    if (!std::filesystem::exists(path)) continue;
    // The AES files run once more on the portable engine when the default
    // one is the hardware.
    const int runs = name.starts_with("aes_") && aes::hardware_available() ? 2 : 1;
    // Run 0 uses whichever engine is already selected; run 1, reached only by AES files when
    // hardware is available, uses the portable one.
    for (int run = 0; run < runs; ++run) {
      // The engine must be switched before run_file, which takes no engine argument and works with
      // the current selection.
      if (run == 1) aes::use_engine(aes::Engine::Portable);
      const char* label = run == 1 ? " (portable AES)" : "";
      const std::string tally = run_file(path, hash);
      std::cout << "wycheproof " << name << label << " " << tally << "\n";
      // The match relies on JSON.stringify adding no spaces. The per-result counters also contain
      // "wrong": but a number follows, so only the empty list matches. Skipped cases are counted
      // apart and do not fail the test. EXPECT lets the loop go on to the remaining files and to
      // the engine reset below.
      EXPECT_NE(tally.find("\"wrong\":[]"), std::string::npos) << name << label << " " << tally;
    }
    // The engine choice outlives the loop, so it is put back here. Otherwise, after
    // aes_gcm_test.json, run 0 of the next AES file would use the portable engine too, and
    // hardware would go untested there.
    if (runs == 2) aes::use_engine(aes::Engine::Hardware);
  }
}

}  // namespace
