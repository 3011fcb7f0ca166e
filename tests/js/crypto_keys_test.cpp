// The natives of asymmetric keys called as the crypto module calls them:
// import and export in each format, generation, the public half, sign and
// verify, OAEP and agreement, and their failure messages.
#include <gtest/gtest.h>

#include "crypto_page.h"

namespace {

// Failures compare by their message alone.
struct KeysPage : js_test::CryptoTablePage {
  // Hands the base page a `fails` that answers only e.message. The expected texts therefore hold
  // no class name: the "Error" in the last EC row is the first word of a message, not a type.
  KeysPage() : CryptoTablePage("f => { try { f(); return 'no error'; } catch (e) { return e.message; } }") {}
};

using Table = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// Evaluates the rows in order in one page, so a row can use variables that earlier rows declared,
// such as `ed` or `spki`. Rows can't be freely reordered, and one failing early can bring down
// those after it. A mismatch prints the script and the loop goes on.
void check(KeysPage& p, Table table) {
  for (const auto& [code, want] : table) EXPECT_EQ(p.eval(code), want) << code;
}

// An import answers an id and whether the key is private. Generation answers the private id
// followed by the public one, hence the difference of 1 in the first generated pair.
TEST(CryptoKeyNatives, OkpKeys) {
  KeysPage p;
  // The sizes are a fixed header plus 32 key bytes: 12 + 32 = 44 for spki and 16 + 32 = 48 for
  // pkcs8. The "13" near the end depends on the ids handed out before it: 1 for the raw import, 2
  // to 5 for two generated pairs, 6 for `again`, 7 for `pub2`, 8 to 11 for the two X25519 pairs,
  // 12 for the raw import inside agree. Refused imports take no id. Adding a key to an earlier row
  // shifts this number.
  check(p, {
      {"fails(() => C.import('OKP', 'Ed25519', 'raw', new Uint8Array(31)))",
       "DataError: Ed25519 key data must be 256 bits"},
      {"fails(() => C.import('OKP', 'X25519', 'raw', new Uint8Array(33)))",
       "DataError: X25519 key data must be 256 bits"},
      {"String(C.import('OKP', 'Ed25519', 'raw', new Uint8Array(32)))", "1,false"},
      {"var [ed, edPub] = C.generate('OKP', 'Ed25519', 0, 0); (edPub - ed) + ' ' + C.export(ed, 'spki').byteLength",
       "1 44"},
      {"hex(C.export(ed, 'spki')).slice(0, 24)", "302a300506032b6570032100"},
      {"hex(C.export(C.generate('OKP', 'X25519', 0, 0)[0], 'spki')).slice(0, 24)", "302a300506032b656e032100"},
      {"var p8 = C.export(ed, 'pkcs8'); hex(p8).slice(0, 32) + ' ' + p8.byteLength",
       "302e020100300506032b657004220420 48"},
      {"var again = C.import('OKP', 'Ed25519', 'pkcs8', bytes(p8))[0];"
       "hex(C.export(again, 'raw')) === hex(C.export(ed, 'raw'))", "true"},
      {"var sig = C.sign(ed, 'Ed25519', '', 0, text('m')); sig.byteLength + ' ' +"
       " C.verify(edPub, 'Ed25519', '', 0, bytes(sig), text('m')) + ' ' +"
       " C.verify(edPub, 'Ed25519', '', 0, bytes(sig), text('n'))", "64 true false"},
      {"fails(() => C.sign(edPub, 'Ed25519', '', 0, text('m')))",
       "InvalidAccessError: key.algorithm does not match that of operation"},
      {"var pub2 = C.publicOf(ed); (hex(C.export(pub2, 'raw')) === hex(C.export(ed, 'raw'))) + ' ' +"
       " fails(() => C.export(pub2, 'pkcs8'))", "true InvalidAccessError: The key is not of the expected type"},
      // An X25519 key under the Ed25519 name is refused by its identifier.
      {"var [xa, xaPub] = C.generate('OKP', 'X25519', 0, 0);"
       "fails(() => C.import('OKP', 'Ed25519', 'spki', bytes(C.export(xaPub, 'spki'))))", "DataError: "},
      {"var [xb, xbPub] = C.generate('OKP', 'X25519', 0, 0);"
       "hex(C.agree(xa, xbPub)) === hex(C.agree(xb, xaPub))", "true"},
      {"fails(() => C.agree(xa, C.import('OKP', 'X25519', 'raw', new Uint8Array(32))[0]))", "OperationError: "},
      {"fails(() => C.agree(ed, xbPub))", "OperationError: "},
      // A JWK's x must be the public key of its d.
      {"var j = C.jwk(xa); String(C.importJwk('OKP', 'X25519', {x: j.x, d: j.d}))", "13,true"},
      {"j.x[31] ^= 1; fails(() => C.importJwk('OKP', 'X25519', {x: j.x, d: j.d}))", "DataError: "},
  });
}

// Sizes follow the curve, not the hash: a P-256 signature is two 32-byte numbers, 64 bytes, even
// with SHA-384. For P-521, 521 bits round up to 66 bytes, so d and the agreed secret have 66 and
// the raw point 1 + 2 * 66 = 133. A private id is accepted by verify too, while signing with the
// public id is refused.
TEST(CryptoKeyNatives, EcKeys) {
  KeysPage p;
  // The compressed point is built by hand: raw[64] is the last byte of y, its lowest bit picks the
  // prefix 2 or 3, and x is bytes 1 to 32. Exporting it gives the full 65 bytes again. The JWK
  // rows break one thing at a time: d equal to the order, d of another pair, then one bit of y.
  // That last change writes into `jw` itself, so the row that needs the good pair comes before it.
  check(p, {
      {"var [ec, ecPub] = C.generate('EC', 'P-256', 0, 0); C.export(ecPub, 'spki').byteLength", "91"},
      {"fails(() => C.generate('EC', 'P-224', 0, 0))", "NotSupportedError: Unrecognized namedCurve"},
      {"fails(() => C.import('EC', 'P-384', 'spki', bytes(C.export(ecPub, 'spki'))))",
       "DataError: The imported EC key specifies a different curve than requested"},
      {"var raw = bytes(C.export(ecPub, 'raw'));"
       "var compressed = new Uint8Array([2 + (raw[64] & 1), ...raw.subarray(1, 33)]);"
       "hex(C.export(C.import('EC', 'P-256', 'raw', compressed)[0], 'raw')) === hex(raw)", "true"},
      {"var p8 = bytes(C.export(ec, 'pkcs8')); String(C.import('EC', 'P-256', 'pkcs8', p8)[1])", "true"},
      {"fails(() => C.export(ecPub, 'pkcs8'))", "InvalidAccessError: The key is not of the expected type"},
      {"Object.keys(C.info(ec)).length + ' ' + Object.keys(C.jwk(ecPub)) + ' ' + Object.keys(C.jwk(ec))", "0 x,y x,y,d"},
      {"var s = C.sign(ec, 'ECDSA', 'SHA-384', 0, text('m')); s.byteLength + ' ' +"
       " C.verify(ecPub, 'ECDSA', 'SHA-384', 0, bytes(s), text('m')) + ' ' +"
       " C.verify(ec, 'ECDSA', 'SHA-384', 0, bytes(s), text('m'))", "64 true true"},
      {"var a = C.sign(ec, 'ECDSA', 'SHA-256', 0, text('m')), b = C.sign(ec, 'ECDSA', 'SHA-256', 0, text('m'));"
       "(hex(a) !== hex(b)) + ' ' + C.verify(ecPub, 'ECDSA', 'SHA-256', 0, bytes(a), text('m'))"
       " + ' ' + C.verify(ecPub, 'ECDSA', 'SHA-256', 0, bytes(b), text('m'))", "true true true"},
      {"fails(() => C.sign(ecPub, 'ECDSA', 'SHA-256', 0, text('m')))",
       "InvalidAccessError: key.algorithm does not match that of operation"},
      {"var [o, oPub] = C.generate('EC', 'P-256', 0, 0);"
       "hex(C.agree(ec, oPub)) === hex(C.agree(o, ecPub))", "true"},
      {"var [big, bigPub] = C.generate('EC', 'P-384', 0, 0); fails(() => C.agree(ec, bigPub))", "OperationError: "},
      {"var [e5, e5Pub] = C.generate('EC', 'P-521', 0, 0); C.jwk(e5).d.length + ' ' + C.export(e5Pub, 'raw').byteLength"
       " + ' ' + C.agree(e5, e5Pub).byteLength", "66 133 66"},
      // The JWK scalar must lie below the order and match the point.
      {"var jw = C.jwk(ec); var order = unhex('ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551');"
       "fails(() => C.importJwk('EC', 'P-256', {x: jw.x, y: jw.y, d: order}))", "OperationError: "},
      {"fails(() => C.importJwk('EC', 'P-256', {x: jw.x, y: jw.y, d: C.jwk(o).d}))", "OperationError: "},
      {"String(C.importJwk('EC', 'P-256', {x: jw.x, y: jw.y, d: jw.d})[1])", "true"},
      {"jw.y[31] ^= 1; fails(() => C.importJwk('EC', 'P-256', {x: jw.x, y: jw.y}))", "DataError: "},
      {"fails(() => C.importJwk('EC', 'P-256', {x: jw.x, y: 7})).split(' ')[0]", "Error"},
  });
}

// The pair is generated without a scheme or hash; these are passed to each sign, verify and oaep
// call, so one key serves PKCS1 v1.5, PSS and OAEP alike. With a 1024-bit modulus, signatures and
// ciphertexts are 128 bytes.
TEST(CryptoKeyNatives, RsaKeys) {
  KeysPage p;
  // The spki is 162 bytes: its first three, 30 81 9f, announce 0x9f = 159 more. PSS with SHA-256
  // leaves room for a salt of 128 - 32 - 2 = 94 bytes, so 32 works and 95 doesn't. OAEP opens only
  // with the label used to seal. The exponent 010000 is refused: 65536 is even. Imported ids 3 and
  // 4 follow the generated 1 and 2, and `s` and `c` are reused by later rows.
  check(p, {
      {"var [rsa, rsaPub] = C.generate('RSA', '', 1024, 65537); var info = C.info(rsa);"
       "info.modulusLength + ' ' + hex(info.publicExponent)", "1024 010001"},
      {"fails(() => C.export(rsa, 'raw'))", "InvalidAccessError: The key is not of the expected type"},
      {"fails(() => C.export(rsaPub, 'pkcs8'))", "InvalidAccessError: The key is not of the expected type"},
      {"var spki = bytes(C.export(rsaPub, 'spki')); hex(spki).slice(0, 8) + ' ' + spki.length", "30819f30 162"},
      {"String(C.import('RSA', 'RSA-PSS', 'spki', spki))", "3,false"},
      {"String(C.import('RSA', 'RSA-PSS', 'pkcs8', bytes(C.export(rsa, 'pkcs8'))))", "4,true"},
      {"fails(() => C.import('RSA', 'RSA-PSS', 'raw', spki))", "DataError: "},
      {"var s = C.sign(rsa, 'RSASSA-PKCS1-v1_5', 'SHA-256', 0, text('m'));"
       "s.byteLength + ' ' + C.verify(rsaPub, 'RSASSA-PKCS1-v1_5', 'SHA-256', 0, bytes(s), text('m'))", "128 true"},
      {"fails(() => C.verify(rsaPub, 'RSA-PSS', 'sha-256', 0, bytes(s), text('m')))",
       "NotSupportedError: Unrecognized hash"},
      {"C.sign(rsa, 'RSA-PSS', 'SHA-256', 0, text('m')).byteLength", "128"},
      {"C.verify(rsaPub, 'RSA-PSS', 'SHA-256', 32, bytes(C.sign(rsa, 'RSA-PSS', 'SHA-256', 32, text('m'))), text('m'))",
       "true"},
      {"fails(() => C.sign(rsa, 'RSA-PSS', 'SHA-256', 95, text('m')))", "OperationError: "},
      {"var c = C.oaep(rsaPub, true, 'SHA-256', text('l'), text('secret'));"
       "c.byteLength + ' ' + new TextDecoder().decode(C.oaep(rsa, false, 'SHA-256', text('l'), bytes(c)))", "128 secret"},
      {"fails(() => C.oaep(rsa, false, 'SHA-256', text('x'), bytes(c)))", "OperationError: "},
      {"fails(() => C.oaep(rsa, false, 'SHA-2', text('l'), bytes(c)))", "NotSupportedError: Unrecognized hash"},
      {"fails(() => C.oaep(C.generate('EC', 'P-256', 0, 0)[0], true, 'SHA-256', text(''), text('')))",
       "InvalidAccessError: key.algorithm does not match that of operation"},
      {"var jr = C.jwk(rsa); Object.keys(jr) + ' ' + hex(jr.e) + ' ' + (jr.n[0] >= 0x80)",
       "n,e,d,p,q,dp,dq,qi 010001 true"},
      {"String(C.importJwk('RSA', '', {n: jr.n, e: jr.e})[1])", "false"},
      // A key without its coefficient imports, and then cannot sign.
      {"var noQi = C.importJwk('RSA', '', {n: jr.n, e: jr.e, d: jr.d, p: jr.p, q: jr.q, dp: jr.dp, dq: jr.dq})[0];"
       "fails(() => C.sign(noQi, 'RSASSA-PKCS1-v1_5', 'SHA-256', 0, text('m')))", "OperationError: "},
      {"fails(() => C.importJwk('RSA', '', {n: jr.n, e: unhex('010000')}))", "DataError: "},
      {"var pubOf = C.publicOf(rsa); C.verify(pubOf, 'RSASSA-PKCS1-v1_5', 'SHA-256', 0, bytes(s), text('m'))", "true"},
  });
}

}  // namespace
