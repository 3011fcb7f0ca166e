// Web cryptography against an independent implementation, python3-cryptography:
// the page's AES-GCM, AES-CBC, AES-CTR, AES-KW, HMAC, HKDF and PBKDF2 outputs
// over random keys and data are reproduced and opened there, and its outputs
// over fresh inputs are opened, verified and derived here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "js/fake_host.h"
#include "support/testdata.h"

using js_test::Page;

namespace {

// Makes the cases (kind, key, data, parameters) and the page's output of each.
constexpr std::string_view kMakeCases = R"JS(
var S = crypto.subtle;
var hex = b => [...new Uint8Array(b)].map(x => x.toString(16).padStart(2, '0')).join('');
var unhex = h => new Uint8Array((h.match(/../g) || []).map(x => parseInt(x, 16)));
var rand = n => crypto.getRandomValues(new Uint8Array(n));
// The algorithm dictionary, the usages and the operation of a case.
function plan(c) {
  const u = unhex;
  switch (c.kind) {
    case 'AES-GCM': return [{name: c.kind, iv: u(c.iv), additionalData: u(c.aad), tagLength: c.tagLength}, 'cipher'];
    case 'AES-CBC': return [{name: c.kind, iv: u(c.iv)}, 'cipher'];
    case 'AES-CTR': return [{name: c.kind, counter: u(c.iv), length: 64}, 'cipher'];
    case 'AES-KW': return ['AES-KW', 'wrap'];
    case 'HMAC': return ['HMAC', 'mac'];
    case 'HKDF': return [{name: 'HKDF', hash: c.hash, salt: u(c.salt), info: u(c.info)}, 'derive'];
    default: return [{name: 'PBKDF2', hash: c.hash, salt: u(c.salt), iterations: c.iterations}, 'derive'];
  }
}
async function keyOf(c, op) {
  const k = unhex(c.key);
  if (op === 'cipher') return S.importKey('raw', k, c.kind, false, ['encrypt', 'decrypt']);
  if (op === 'wrap') return S.importKey('raw', k, 'AES-KW', false, ['wrapKey', 'unwrapKey']);
  if (op === 'mac') return S.importKey('raw', k, {name: 'HMAC', hash: c.hash}, false, ['sign', 'verify']);
  return S.importKey('raw', k, c.kind, false, ['deriveBits']);
}
// The page's output for a case: ciphertext, wrapped key, tag or derived bits.
async function output(c) {
  const [alg, op] = plan(c), key = await keyOf(c, op), data = unhex(c.data);
  if (op === 'cipher') return hex(await S.encrypt(alg, key, data));
  if (op === 'wrap') {
    const inner = await S.importKey('raw', data, 'AES-GCM', true, ['encrypt']);
    return hex(await S.wrapKey('raw', inner, key, alg));
  }
  if (op === 'mac') return hex(await S.sign(alg, key, data));
  return hex(await S.deriveBits(alg, key, c.length));
}
// Whether the page opens or verifies another side's output.
async function accepts(c) {
  const [alg, op] = plan(c), key = await keyOf(c, op), out = unhex(c.out);
  if (op === 'cipher') return hex(await S.decrypt(alg, key, out)) === c.data;
  if (op === 'wrap') {
    const inner = await S.unwrapKey('raw', out, key, alg, 'AES-GCM', true, ['encrypt']);
    return hex(await S.exportKey('raw', inner)) === c.data;
  }
  if (op === 'mac') return S.verify(alg, key, out, unhex(c.data));
  return hex(await S.deriveBits(alg, key, c.length)) === c.out;
}
async function makeCases() {
  const cases = [];
  for (let round = 0; round < 4; round++) {
    for (const bytes of [16, 32]) {
      const n = 1 + round * 37;
      for (const tagLength of [128, 96, 32]) {
        cases.push({kind: 'AES-GCM', key: rand(bytes), iv: rand(12), aad: rand(round * 5), tagLength, data: rand(n)});
      }
      cases.push({kind: 'AES-GCM', key: rand(bytes), iv: rand(60), aad: rand(3), tagLength: 128, data: rand(n)});
      cases.push({kind: 'AES-CBC', key: rand(bytes), iv: rand(16), data: rand(round * 16 + (round & 1) * 5)});
      cases.push({kind: 'AES-CTR', key: rand(bytes), iv: rand(16), data: rand(n)});
      cases.push({kind: 'AES-KW', key: rand(bytes), data: rand(round & 1 ? 32 : 16)});
    }
    for (const hash of ['SHA-1', 'SHA-256', 'SHA-384', 'SHA-512']) {
      cases.push({kind: 'HMAC', hash, key: rand(1 + round * 50), data: rand(round * 40)});
      cases.push({kind: 'HKDF', hash, key: rand(22), salt: rand(round * 8), info: rand(round * 3), length: 8 * (16 + round * 40), data: new Uint8Array(0)});
      cases.push({kind: 'PBKDF2', hash, key: rand(8 + round), salt: rand(16), iterations: 1 + round * 700, length: 8 * (20 + round * 30), data: new Uint8Array(0)});
    }
  }
  for (const c of cases) {
    for (const k of ['key', 'iv', 'aad', 'salt', 'info', 'data']) if (c[k] instanceof Uint8Array) c[k] = hex(c[k]);
    c.out = await output(c);
  }
  return JSON.stringify(cases);
}
async function checkCases(text) {
  const wrong = [];
  const cases = JSON.parse(text);
  for (const c of cases) {
    // HKDF and PBKDF2 are deterministic: the page derives python's output.
    if (c.kind === 'HKDF' || c.kind === 'PBKDF2') c.data = '';
    let ok;
    try { ok = await accepts(c); } catch (e) { ok = false; c.error = String(e); }
    if (!ok) wrong.push(c.kind + ' ' + (c.hash || c.tagLength || '') + ' ' + (c.error || ''));
  }
  return cases.length + ' ' + JSON.stringify(wrong);
}
)JS";

// Starts a promise-valued expression in the page and hands back its result as text. The outcome
// travels through the page global `out`: a resolved value becomes its string form, a rejection
// becomes text starting with "error ", which the test below looks for.
std::string settle(Page& p, const std::string& expr) {
  p.run("var out = '(pending)'; (" + expr + ").then(v => out = String(v), e => out = 'error ' + e);");
  // Promise work moves on as the engine is pumped, so the loop pumps until `out` changes, at most
  // 500 times. The bound keeps a promise that never settles from hanging the test; the caller then
  // gets "(pending)".
  for (int i = 0; i < 500 && p.eval("out") == "(pending)"; ++i) p.engine->pump(false);
  return p.eval("out");
}

// Reads a whole file as text. A file that can't be opened gives an empty string, not an error, and
// JSON.parse in the page then refuses it.
std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CryptoCrossCheck, PythonCryptographyBothWays) {
  // The import is tried in a child process with its error output dropped, so a missing interpreter
  // and a missing package both show as a nonzero status.
  if (std::system("/usr/bin/python3 -c 'import cryptography' 2>/dev/null") != 0) {
    // With CI set, the missing package fails the test, so the cross check can't drop out unnoticed
    // there; elsewhere it only skips.
    if (std::getenv("CI")) FAIL() << "python3-cryptography is not installed";
    GTEST_SKIP() << "python3-cryptography is not installed";
  }
  Page p;
  p.run(kMakeCases);
  const std::string ours = settle(p, "makeCases()");
  // makeCases answers a JSON array, which begins with a bracket, so "error" at position 0 can only
  // be a rejection reported by settle.
  ASSERT_EQ(ours.rfind("error", 0), std::string::npos) << ours;
  // The process id in the name keeps test processes running at the same time out of each other's
  // files.
  const auto dir = std::filesystem::temp_directory_path() / ("larkspan-crypto-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "ours.json") << ours; }
  const std::string script = testsupport::source_path("tests/js/crypto_crosscheck.py").string();
  // The script gets two paths, the cases to read and the file to write. Single quotes keep a path
  // with spaces as one shell argument.
  const std::string cmd = "/usr/bin/python3 '" + script + "' '" + (dir / "ours.json").string() + "' '" +
                          (dir / "theirs.json").string() + "'";
  // A nonzero exit ends the test here, before remove_all, so ours.json stays on disk for use with
  // the printed command.
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const std::string theirs = read_all(dir / "theirs.json");
  std::filesystem::remove_all(dir);
  // Their verdict on ours: every case reproduced and opened.
  JSContext* ctx = p.engine->realm().context;
  js::Value global(ctx, JS_GetGlobalObject(ctx));
  // The text goes in as a global string, not spliced into a script, so its quotes and backslashes
  // need no escaping. JS_SetPropertyStr takes over the new string value, so nothing frees it here.
  JS_SetPropertyStr(ctx, global.get(), "THEIRS", JS_NewStringLen(ctx, theirs.data(), theirs.size()));
  // The 104 is the number of cases makeCases builds: 4 rounds by 2 key sizes by 7 AES cases is 56,
  // and 4 rounds by 4 hashes by 3 cases is 48. A change to those loops must be followed here.
  EXPECT_EQ(p.eval("const r = JSON.parse(THEIRS); r.checked + ' ' + JSON.stringify(r.wrong)"), "104 []");
  // Our verdict on theirs.
  EXPECT_EQ(settle(p, "checkCases(JSON.stringify(JSON.parse(THEIRS).cases))"), "104 []");
}

}  // namespace
