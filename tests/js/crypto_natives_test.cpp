// The crypto native table called directly, as the crypto module calls it:
// key ids and their lifetime, the argument forms, the failure messages, and
// the natives of secret keys (HMAC, HKDF, PBKDF2, info, export, jwk).
#include <gtest/gtest.h>

#include "crypto_page.h"

namespace {

// Failures compare by their class and message.
struct CryptoPage : js_test::CryptoTablePage {
  // Puts the class before the message, which tells two kinds of failure apart: an argument that
  // can't be converted is a TypeError, while a refusal by the native itself is a plain Error whose
  // message begins with a name such as OperationError.
  CryptoPage()
      : CryptoTablePage("f => { try { f(); return 'no error'; } catch (e) { return e.constructor.name + ' ' + e.message; } }") {}
};

// Ids count up from 1 and a dropped one stays dead, so an old id can't come to mean another key.
// Dropping an id twice, or the unknown 77, is quiet and answers undefined, whereas using a dropped
// id throws.
TEST(CryptoNatives, KeyIdsAndRelease) {
  CryptoPage p;
  const std::pair<std::string_view, std::string_view> table[] = {
      {"C.importSecret(new Uint8Array([1, 2]))", "1"},
      {"C.generateSecret(128)", "2"},
      {"C.drop(1); C.drop(1); C.drop(77); String(C.drop(2))", "undefined"},
      {"fails(() => C.hkdf(1, 'SHA-256', new Uint8Array(0), new Uint8Array(0), 4))",
       "Error OperationError: The key is no longer available"},
      {"fails(() => C.info(2))", "Error OperationError: The key is no longer available"},
      // Ids are not reused after a drop.
      {"C.importSecret(new Uint8Array(0))", "3"},
  };
  for (const auto& [code, want] : table) EXPECT_EQ(p.eval(code), want) << code;
  // A second realm counts its own ids.
  CryptoPage q;
  // `p` is still alive here with ids up to 3, so a 1 shows that the count isn't shared. Zero bits
  // is an accepted length.
  EXPECT_EQ(q.eval("C.generateSecret(0)"), "1");
}

TEST(CryptoNatives, ArgumentFormsAndFailures) {
  CryptoPage p;
  // Rows that keep just the part before the first space compare the class alone, leaving the
  // wording of the message free. The constant `k` from one row serves the rows after it, so their
  // order matters.
  const std::pair<std::string_view, std::string_view> table[] = {
      {"fails(() => C.importSecret(new Int8Array(2)))", "TypeError Error converting from js '0,0' into type 'Uint8Array'"},
      {"fails(() => C.importSecret(new ArrayBuffer(2))).split(' ')[0]", "TypeError"},
      {"fails(() => C.generateSecret(-1)).split(' ')[0]", "TypeError"},
      {"fails(() => C.generateSecret(4294967296)).split(' ')[0]", "TypeError"},
      {"fails(() => C.generateSecret()).split(' ')[0]", "TypeError"},
      {"fails(() => C.digest('sha-256', new Uint8Array(0)))", "Error NotSupportedError: Unrecognized hash"},
      {"fails(() => C.digest('SHA-224', new Uint8Array(0)))", "Error NotSupportedError: Unrecognized hash"},
      // The bytes are converted before the name is looked up.
      {"fails(() => C.digest('MD5', [1])).split(' ')[0]", "TypeError"},
      {"hex(C.digest('SHA-256', new Uint8Array(0)))",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"const k = C.importSecret(text('key')); fails(() => C.sign(k, 'HMAC', 'sha-1', 0, text('x')))",
       "Error NotSupportedError: Unrecognized hash"},
      {"fails(() => C.sign(k, 'ECDSA', 'SHA-256', 0, text('x')))",
       "Error InvalidAccessError: key.algorithm does not match that of operation"},
      {"fails(() => C.verify(k, 'HMAC', 'SHA-256', 0, text('x')))",
       "TypeError Error calling function with 5 argument(s); it takes 6"},
      {"fails(() => C.publicOf(k))", "Error NotSupportedError: The key is not an asymmetric key"},
  };
  for (const auto& [code, want] : table) EXPECT_EQ(p.eval(code), want) << code;
}

// Lengths go in as bits and come out as whole bytes: 12 bits round up to 2 bytes, and 12.9 is
// accepted and gives 2 as well. C.info reports bits again, 128 for 16 bytes. C.jwk gives only `k`,
// as bytes; the text form and members such as alg and key_ops appear in the export of
// crypto.subtle.
TEST(CryptoNatives, SecretKeys) {
  CryptoPage p;
  const std::pair<std::string_view, std::string_view> table[] = {
      // Twelve bits: two bytes, the low four bits of the second clear.
      {"const g = C.generateSecret(12); const b = new Uint8Array(C.export(g, 'raw'));"
       "b.length + ' ' + (b[1] & 15)", "2 0"},
      {"new Uint8Array(C.export(C.generateSecret(256), 'raw')).length", "32"},
      {"new Uint8Array(C.export(C.generateSecret(12.9), 'raw')).length", "2"},
      {"C.export(C.generateSecret(0), 'raw').byteLength", "0"},
      {"const s = C.importSecret(unhex('000102030405060708090a0b0c0d0e0f'));"
       "C.info(s).length + ' ' + hex(C.jwk(s).k) + ' ' + Object.keys(C.jwk(s))",
       "128 000102030405060708090a0b0c0d0e0f k"},
      {"fails(() => C.export(s, 'spki'))", "Error NotSupportedError: Unsupported export key format for algorithm"},
      // A view contributes its window only, copied at the call.
      {"const big = unhex('ff0102ff'); const w = C.importSecret(big.subarray(1, 3)); big[1] = 9;"
       "hex(C.export(w, 'raw'))", "0102"},
  };
  for (const auto& [code, want] : table) EXPECT_EQ(p.eval(code), want) << code;
}

TEST(CryptoNatives, AesArgumentsAndRefusals) {
  CryptoPage p;
  // A secret of any of these lengths can be stored; the size is judged when a cipher uses it, so
  // `odd` with 20 bytes imports and then fails. The 24-byte key does encrypt here, while
  // crypto.subtle refuses 192-bit keys.
  p.run("var k = C.importSecret(new Uint8Array(16)); var k24 = C.importSecret(new Uint8Array(24));"
        "var odd = C.importSecret(new Uint8Array(20)); var z = n => new Uint8Array(n);");
  // CBC padding adds 1 to 16 bytes, so 16 bytes become 32 and none become 16. AES-KW adds 8:
  // wrapping takes at least 16 bytes in steps of 8, unwrapping at least 24. A 4-bit counter has 16
  // values, enough for 16 * 16 = 256 bytes; a 257th would need a repeated counter and is refused.
  // CTR has no direction argument, since the same call undoes itself. GCM's tag length is in
  // bytes: 5 of data with a 4-byte tag give 9, and 15 bytes can't hold a 16-byte tag.
  const std::pair<std::string_view, std::string_view> table[] = {
      {"fails(() => C.aesCbc(k, 1, z(16), z(0))).split(' ')[0]", "TypeError"},
      {"fails(() => C.aesCbc(k, true, z(12), z(0)))",
       "Error OperationError: The \"iv\" has an unexpected length -- must be 16 bytes"},
      {"C.aesCbc(k, true, z(16), z(16)).byteLength + ' ' + C.aesCbc(k, true, z(16), z(0)).byteLength", "32 16"},
      {"fails(() => C.aesCbc(k, false, z(16), z(17)))", "Error OperationError: "},
      {"fails(() => C.aesCbc(odd, true, z(16), z(1)))", "Error OperationError: "},
      {"C.aesCbc(k24, true, z(16), z(1)).byteLength", "16"},
      {"fails(() => C.aesKw(k, true, z(8)))", "Error OperationError: The provided data is too small"},
      {"fails(() => C.aesKw(k, true, z(20)))",
       "Error DataError: The AES-KW input data length is invalid: not a multiple of 8 bytes"},
      {"fails(() => C.aesKw(k, false, z(16)))", "Error OperationError: The provided data is too small"},
      {"fails(() => C.aesKw(k, false, z(24)))", "Error OperationError: "},
      {"fails(() => C.aesCtr(k, z(15), 64, z(1)))",
       "Error OperationError: The \"counter\" has an unexpected length -- must be 16 bytes"},
      {"C.aesCtr(k, z(16), 4, z(256)).byteLength", "256"},
      {"fails(() => C.aesCtr(k, z(16), 4, z(257)))", "Error DataError: The input is too large for the counter length."},
      {"const x = C.aesCtr(k, z(16), 128, unhex('0102')); hex(C.aesCtr(k, z(16), 128, new Uint8Array(x)))", "0102"},
      {"fails(() => C.aesGcm(k, false, z(12), z(0), 16, z(15)))", "Error OperationError: "},
      {"fails(() => C.aesGcm(k, true, z(0), z(0), 16, z(1)))", "Error OperationError: "},
      {"C.aesGcm(k, true, z(12), z(0), 16, z(0)).byteLength + ' ' +"
       " C.aesGcm(k, false, z(12), z(0), 16, new Uint8Array(C.aesGcm(k, true, z(12), z(0), 16, z(0)))).byteLength",
       "16 0"},
      {"C.aesGcm(k, true, z(1), z(3), 4, z(5)).byteLength", "9"},
      {"const rsaLike = C.generateSecret(0); fails(() => C.aesGcm(rsaLike, true, z(12), z(0), 16, z(0)))",
       "Error OperationError: "},
  };
  for (const auto& [code, want] : table) EXPECT_EQ(p.eval(code), want) << code;
}

// HMAC from RFC 4231 case 2 and RFC 2202 case 2; HKDF from RFC 5869 cases
// 1 and 3; PBKDF2-HMAC-SHA1 from RFC 6070.
TEST(CryptoNatives, MacAndDerivationVectors) {
  CryptoPage p;
  // The secrets are imported once and the rows below pass their ids. No algorithm is named on
  // import, so HMAC, HKDF and PBKDF2 all take the same kind of key.
  p.run("var jefe = C.importSecret(text('Jefe')); var what = text('what do ya want for nothing?');"
        "var ikm = C.importSecret(unhex('0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b'));"
        "var pw = C.importSecret(text('password'));");
  // Output lengths are in bytes here, unlike the bits of crypto.subtle. HKDF can give 255 blocks
  // of its hash, for SHA-256 255 * 32 = 8160 bytes, so 8161 is the first refused length. Zero
  // bytes is allowed for both derivations, but zero iterations isn't. The two full HMAC tags given
  // to verify differ in their last digit, 3 against 2: one changed bit makes it answer false, not
  // throw.
  const std::pair<std::string_view, std::string_view> table[] = {
      {"hex(C.sign(jefe, 'HMAC', 'SHA-256', 0, what))",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"hex(C.sign(jefe, 'HMAC', 'SHA-1', 0, what))", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {"C.verify(jefe, 'HMAC', 'SHA-256', 0, unhex('5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843'), what)",
       "true"},
      {"C.verify(jefe, 'HMAC', 'SHA-256', 0, unhex('5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3842'), what)",
       "false"},
      // A tag cut short is not the tag.
      {"C.verify(jefe, 'HMAC', 'SHA-256', 0, unhex('5bdcc146bf60754e6a042426089575c7'), what)", "false"},
      {"hex(C.hkdf(ikm, 'SHA-256', unhex('000102030405060708090a0b0c'), unhex('f0f1f2f3f4f5f6f7f8f9'), 42))",
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      {"hex(C.hkdf(ikm, 'SHA-256', new Uint8Array(0), new Uint8Array(0), 42))",
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
      {"hex(C.hkdf(ikm, 'SHA-256', new Uint8Array(32), new Uint8Array(0), 42)) === "
       "hex(C.hkdf(ikm, 'SHA-256', new Uint8Array(0), new Uint8Array(0), 42))", "true"},
      {"C.hkdf(ikm, 'SHA-256', new Uint8Array(0), new Uint8Array(0), 8160).byteLength", "8160"},
      {"fails(() => C.hkdf(ikm, 'SHA-256', new Uint8Array(0), new Uint8Array(0), 8161))",
       "Error OperationError: The length provided for HKDF is too large."},
      {"C.hkdf(ikm, 'SHA-512', new Uint8Array(0), new Uint8Array(0), 0).byteLength", "0"},
      {"hex(C.pbkdf2(pw, 'SHA-1', text('salt'), 1, 20))", "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
      {"hex(C.pbkdf2(pw, 'SHA-1', text('salt'), 4096, 20))", "4b007901b765489abead49d926f721d065a429c1"},
      {"hex(C.pbkdf2(C.importSecret(text('passwordPASSWORDpassword')), 'SHA-1',"
       " text('saltSALTsaltSALTsaltSALTsaltSALTsalt'), 4096, 25))",
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {"C.pbkdf2(pw, 'SHA-256', text('salt'), 1, 0).byteLength", "0"},
      {"fails(() => C.pbkdf2(pw, 'SHA-256', text('salt'), 0, 32))",
       "Error OperationError: PBKDF2 requires iterations > 0"},
      {"fails(() => C.pbkdf2(pw, 'SHA-256', text('salt'), 1.5, -1)).split(' ')[0]", "TypeError"},
  };
  for (const auto& [code, want] : table) EXPECT_EQ(p.eval(code), want) << code;
}

}  // namespace
