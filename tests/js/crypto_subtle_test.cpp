// crypto.subtle on secret keys as pages use it: generation, import and
// export (raw and JWK), the ciphers, HMAC, the key derivations, wrapping,
// and the argument checks with their exact errors.
#include <gtest/gtest.h>

#include "js/fake_host.h"

using js_test::Page;

namespace {

// `err` names a DOMException by its `name`, since its constructor is the same for each kind, and
// other errors by their constructor; the expected texts depend on both forms. `raw` reorders the
// arguments of importKey and defaults to 16 bytes and an extractable key. Passing undefined for
// the bytes keeps that default, so a row can set the last argument alone. Keys for PBKDF2 and HKDF
// must pass false there, because an extractable one is refused.
constexpr std::string_view kHelpers =
    "var S = crypto.subtle; var enc = s => new TextEncoder().encode(s);"
    "var hex = b => [...new Uint8Array(b)].map(x => x.toString(16).padStart(2, '0')).join('');"
    "var unhex = h => new Uint8Array((h.match(/../g) || []).map(x => parseInt(x, 16)));"
    "var err = e => (e instanceof DOMException ? e.name : e.constructor.name) + ': ' + e.message;"
    "var raw = (alg, usages, bytes = new Uint8Array(16), ext = true) => S.importKey('raw', bytes, alg, ext, usages);";

// Runs the async body (which returns the answer) and pumps until it settles.
std::string settle(Page& p, std::string_view body) {
  // Wrapping the body in an async function turns a synchronous throw into a rejection, so both
  // kinds of failure reach `err`. It also gives each body its own scope, which lets row after row
  // declare `const k` in the same page. A body that expects an error has no return: if nothing
  // fails the answer is "undefined" and the comparison shows it.
  p.run("var out = '(pending)'; (async () => {" + std::string(body) + "})().then(v => out = String(v), e => out = err(e));");
  // At most 50 pumps. A body that has not settled by then leaves "(pending)", which fails the
  // comparison instead of hanging the test.
  for (int i = 0; i < 50 && p.eval("out") == "(pending)"; ++i) p.engine->pump(false);
  return p.eval("out");
}

// Runs a whole table in one page. Rows are meant to stand alone: each makes its own keys and
// leaves nothing behind but `out`, which the next call resets. A failing row prints its body and
// the rest still run.
void expect_table(std::span<const std::pair<std::string_view, std::string_view>> table) {
  Page p;
  // Has to come before the first row, because settle's rejection path calls `err` as well as the
  // bodies using the helpers.
  p.run(kHelpers);
  for (const auto& [body, want] : table) EXPECT_EQ(settle(p, body), want) << body;
}

// Generation tidies what the page passes: usages lose duplicates and come back in a fixed order,
// so ['decrypt', 'encrypt'] reads encrypt,decrypt; 'aes-gcm' becomes "AES-GCM"; and 0 for
// extractable becomes false. An HMAC key with no length gets the block size of its hash, 512 bits
// for SHA-256. An explicit length of 0 is an error, not a request for that default.
TEST(SubtleCrypto, GenerationAndUsages) {
  // Three usage mistakes have different answers: an unknown word is a TypeError, a known one that
  // doesn't suit the algorithm is a SyntaxError, and so is an empty list, with its own message.
  // The row that writes to k.algorithm and k.usages shows that those objects are only the page's
  // view: length reads back as 1, yet the export still gives 64 hex digits, the 32 bytes of the
  // 256-bit key. Key size must not be taken from that object.
  const std::pair<std::string_view, std::string_view> table[] = {
      {"const k = await S.generateKey({name: 'HMAC', hash: 'SHA-256'}, true, ['sign', 'sign', 'verify']);"
       "return k.usages + ' ' + k.algorithm.length + ' ' + k.algorithm.hash.name + ' ' + k.type + ' ' + k.extractable",
       "sign,verify 512 SHA-256 secret true"},
      {"const k = await S.generateKey({name: 'aes-gcm', length: 128}, 0, ['decrypt', 'encrypt']);"
       "return JSON.stringify(k.algorithm) + ' ' + k.usages + ' ' + k.extractable",
       "{\"name\":\"AES-GCM\",\"length\":128} encrypt,decrypt false"},
      {"await S.generateKey({name: 'AES-CBC', length: 192}, true, ['encrypt'])",
       "OperationError: 192-bit AES keys are not supported"},
      {"await S.generateKey({name: 'AES-CBC', length: 100}, true, ['encrypt'])",
       "OperationError: AES key length must be 128 or 256 bits"},
      {"await S.generateKey({name: 'AES-GCM', length: 128}, true, ['sign'])",
       "SyntaxError: Cannot create a key using the specified key usages."},
      {"await S.generateKey({name: 'AES-GCM', length: 128}, true, [])",
       "SyntaxError: Usages cannot be empty when creating a key."},
      {"await S.generateKey({name: 'HMAC', hash: 'SHA-1', length: 0}, true, ['sign'])",
       "OperationError: HMAC key length must not be zero"},
      {"await S.generateKey({name: 'AES-GCM', length: 128}, true, ['encrypt', 'bogus'])",
       "TypeError: Failed to execute 'generateKey' on 'SubtleCrypto': Invalid keyUsages argument"},
      {"const k = await S.generateKey({name: 'AES-KW', length: 256}, true, ['wrapKey']);"
       "return Object.getOwnPropertyNames(CryptoKey.prototype) + ' ' + Object.prototype.toString.call(k)",
       "type,extractable,algorithm,usages,constructor [object CryptoKey]"},
      {"const k = await S.generateKey({name: 'AES-KW', length: 256}, true, ['wrapKey']);"
       "k.algorithm.length = 1; k.usages.push('encrypt');"
       "return hex(await S.exportKey('raw', k)).length + ' ' + k.algorithm.length",
       "64 1"},
      {"const k = await raw('AES-GCM', ['encrypt']); await S.getPublicKey(k, [])",
       "InvalidAccessError: The key must be a private key"},
  };
  expect_table(table);
}

// Argument errors name the path to the member at fault: method, dictionary, member, reason. Nested
// algorithms extend the path, so an unknown hash inside HMAC reads "HmacImportParams: hash:
// Algorithm: Unrecognized name". A name that is known but can't do the job, such as HMAC used as a
// hash or AES-KW used to encrypt, gives "Unsupported operation" instead. The whole text is
// compared, so a change of wording in the module shows up here.
TEST(SubtleCrypto, Normalisation) {
  // A numeric member is converted first and judged after. For the CTR length, 128.9 is cut to 128
  // and '12' is read as 12; the outputs agree because three bytes need just one counter block,
  // whatever the counter's width. 256 doesn't fit the member's range and 'x' is no number, so both
  // are TypeErrors, while 0 converts and is then refused by the cipher's own rule as an
  // OperationError.
  const std::pair<std::string_view, std::string_view> table[] = {
      {"const k = await raw('AES-GCM', ['encrypt']); await S.encrypt('aes-gcm', k, new Uint8Array(1))",
       "TypeError: Failed to execute 'encrypt' on 'SubtleCrypto': AeadParams: iv: Missing required property"},
      {"const k = await raw('AES-CTR', ['encrypt']);"
       "const a = await S.encrypt({name: 'AES-CTR', counter: new Uint8Array(16), length: 128.9}, k, new Uint8Array(3));"
       "const b = await S.encrypt({name: 'AES-CTR', counter: new Uint8Array(16), length: 128}, k, new Uint8Array(3));"
       "const c = await S.encrypt({name: 'AES-CTR', counter: new Uint8Array(16), length: '12'}, k, new Uint8Array(3));"
       "return (hex(a) === hex(b)) + ' ' + (hex(a) === hex(c))",
       "true true"},
      {"const k = await raw('AES-CTR', ['encrypt']);"
       "await S.encrypt({name: 'AES-CTR', counter: new Uint8Array(16), length: 256}, k, new Uint8Array(3))",
       "TypeError: Failed to execute 'encrypt' on 'SubtleCrypto': AesCtrParams: length: Outside of numeric range"},
      {"const k = await raw('AES-CTR', ['encrypt']);"
       "await S.encrypt({name: 'AES-CTR', counter: new Uint8Array(16), length: 'x'}, k, new Uint8Array(3))",
       "TypeError: Failed to execute 'encrypt' on 'SubtleCrypto': AesCtrParams: length: Is not a number"},
      {"const k = await raw('AES-CTR', ['encrypt']);"
       "await S.encrypt({name: 'AES-CTR', counter: new Uint8Array(8), length: 64}, k, new Uint8Array(3))",
       "OperationError: The \"counter\" has an unexpected length -- must be 16 bytes"},
      {"const k = await raw('AES-CTR', ['encrypt']);"
       "await S.encrypt({name: 'AES-CTR', counter: new Uint8Array(16), length: 0}, k, new Uint8Array(3))",
       "OperationError: The \"length\" member must be >= 1 and <= 128"},
      {"const k = await raw({name: 'HMAC', hash: 'sha-256'}, ['sign']); return k.algorithm.hash.name",
       "SHA-256"},
      {"await raw({name: 'HMAC', hash: 'SHA-3'}, ['sign'])",
       "NotSupportedError: Failed to execute 'importKey' on 'SubtleCrypto': HmacImportParams: hash: Algorithm: "
       "Unrecognized name"},
      {"await raw({name: 'HMAC', hash: 'HMAC'}, ['sign'])",
       "NotSupportedError: Failed to execute 'importKey' on 'SubtleCrypto': HmacImportParams: hash: HMAC: "
       "Unsupported operation: digest"},
      {"await raw({name: 'HMAC'}, ['sign'])",
       "TypeError: Failed to execute 'importKey' on 'SubtleCrypto': HmacImportParams: hash: Missing or not an "
       "AlgorithmIdentifier"},
      {"await S.generateKey({name: 'ECDSA', namedCurve: 'P-999'}, true, ['sign'])",
       "NotSupportedError: Failed to execute 'generateKey' on 'SubtleCrypto': EcKeyGenParams: Unrecognized namedCurve"},
      {"await S.generateKey({name: 'ECDH', namedCurve: 5}, true, ['deriveBits'])",
       "TypeError: Failed to execute 'generateKey' on 'SubtleCrypto': EcKeyGenParams: namedCurve: Missing or not a string"},
      {"const k = await raw('AES-KW', ['wrapKey']); await S.encrypt('AES-KW', k, new Uint8Array(8))",
       "NotSupportedError: Failed to execute 'encrypt' on 'SubtleCrypto': AES-KW: Unsupported operation: encrypt"},
      {"await S.generateKey({name: 'RSA-PSS', modulusLength: 2048, publicExponent: [1, 0, 1], hash: 'SHA-256'},"
       " true, ['sign'])",
       "TypeError: Failed to execute 'generateKey' on 'SubtleCrypto': RsaHashedKeyGenParams: publicExponent: Missing "
       "or not a Uint8Array"},
      {"await S.generateKey({name: 'RSA-PSS', modulusLength: 2047, publicExponent: new Uint8Array([1, 0, 1]),"
       " hash: 'SHA-256'}, true, ['sign'])",
       "OperationError: The modulus length must be a multiple of 8 bits and >= 256 and <= 8192"},
      {"await S.generateKey({name: 'RSA-PSS', modulusLength: 2048, publicExponent: new Uint8Array([0, 0, 5]),"
       " hash: 'SHA-256'}, true, ['sign'])",
       "OperationError: The \"publicExponent\" must be either 3 or 65537"},
      {"await S.deriveBits({name: 'ECDH', public: {}}, {}, 8)",
       "TypeError: Failed to execute 'deriveBits' on 'SubtleCrypto': EcdhKeyDeriveParams: public: Must be a CryptoKey"},
      {"await S.digest(null, new Uint8Array(1))",
       "NotSupportedError: Failed to execute 'digest' on 'SubtleCrypto': Algorithm: Unrecognized name"},
      {"await S.digest({name: 1}, new Uint8Array(1))",
       "TypeError: Failed to execute 'digest' on 'SubtleCrypto': Algorithm: name: Missing or not a string"},
  };
  // Strings are not made from other types: a namedCurve of 5 and a name of 1 are TypeErrors, while
  // the string 'P-999' is a NotSupportedError. A null algorithm counts as an unknown name. The
  // deriveBits row passes {} for the key as well, yet the answer is about `public`, so the
  // dictionary is checked before the key. Likewise the exponent must be a real Uint8Array before
  // its value is looked at; 0, 0, 5 then fails for being neither 3 nor 65537.
  expect_table(table);
}

// A JWK must agree with the call. Its alg has to match both the cipher and the key length, so the
// same 128-bit `k` passes as A128GCM, fails as A256GCM for its length and fails as A128CBC for its
// cipher. An ext of false refuses an extractable import but allows one that isn't. key_ops may
// list more than the requested usages, never less, and `use` must suit them too. Padding in `k` is
// an error even though the bytes before it are fine.
TEST(SubtleCrypto, ImportAndExport) {
  // An HMAC length may drop up to 7 bits from the last byte. With 32 bytes, 256 bits, 250 is
  // allowed and clears the last 6 bits, turning ff into c0; 249 is the smallest allowed. 248 would
  // leave a whole byte unused and 257 asks for more than there is, so both are refused. AES sizes
  // have two errors: 24 bytes is a real size that isn't supported, 20 bytes is no AES size at all.
  const std::pair<std::string_view, std::string_view> table[] = {
      {"await S.importKey('jwk', {kty: 'oct', k: 'AAAAAAAAAAAAAAAAAAAAAA=='}, 'AES-GCM', true, ['encrypt'])",
       "DataError: The JWK member \"k\" could not be base64url decoded or contained padding"},
      {"await S.importKey('jwk', {kty: 'oct', k: 'AAAAAAAAAAAAAAAAAAAAAA', alg: 'A256GCM'}, 'AES-GCM', true, ['encrypt'])",
       "DataError: The JWK \"k\" member did not include the right length of key data for the given algorithm."},
      {"const k = await S.importKey('jwk', {kty: 'oct', k: 'AAAAAAAAAAAAAAAAAAAAAA', alg: 'A128GCM'}, 'AES-GCM',"
       " true, ['encrypt']); return k.algorithm.length",
       "128"},
      {"await S.importKey('jwk', {kty: 'oct', k: 'AAAAAAAAAAAAAAAAAAAAAA', alg: 'A128CBC'}, 'AES-GCM', true, ['encrypt'])",
       "DataError: The JWK \"alg\" member was inconsistent with that specified by the Web Crypto call"},
      {"await S.importKey('jwk', {kty: 'RSA', k: 'AAAAAAAAAAAAAAAAAAAAAA'}, 'AES-GCM', true, ['encrypt'])",
       "DataError: The JWK \"kty\" member was not \"oct\""},
      {"await S.importKey('jwk', {kty: 'oct'}, 'AES-GCM', true, ['encrypt'])",
       "DataError: The required JWK member \"k\" was missing"},
      {"await S.importKey('jwk', {kty: 'oct', k: 'AAAAAAAAAAAAAAAAAAAAAA', ext: false}, 'AES-GCM', true, ['encrypt'])",
       "DataError: The \"ext\" member of the JWK dictionary is inconsistent what that specified by the Web Crypto call"},
      {"const k = await S.importKey('jwk', {kty: 'oct', k: 'AAAAAAAAAAAAAAAAAAAAAA', ext: false}, 'AES-GCM', false,"
       " ['encrypt']); return k.extractable",
       "false"},
      {"await S.importKey('jwk', {kty: 'oct', k: 'AAAAAAAAAAAAAAAAAAAAAA', key_ops: ['decrypt']}, 'AES-GCM', true,"
       " ['encrypt'])",
       "DataError: The JWK \"key_ops\" member was inconsistent with that specified by the Web Crypto call. The JWK "
       "usage must be a superset of those requested"},
      {"await S.importKey('jwk', {kty: 'oct', k: 'AAAAAAAAAAAAAAAAAAAAAA', use: 'sig'}, 'AES-GCM', true, ['encrypt'])",
       "DataError: The JWK \"use\" member was inconsistent with that specified by the Web Crypto call. The JWK usage "
       "must be a superset of those requested"},
      {"await raw('AES-GCM', ['encrypt'], new Uint8Array(24))", "OperationError: 192-bit AES keys are not supported"},
      {"await raw('AES-GCM', ['encrypt'], new Uint8Array(20))", "DataError: AES key data must be 128 or 256 bits"},
      {"await raw({name: 'HMAC', hash: 'SHA-256'}, ['sign'], new Uint8Array(0))",
       "DataError: HMAC key data must not be empty"},
      {"const k = await raw({name: 'HMAC', hash: 'SHA-256', length: 250}, ['sign'], new Uint8Array(32).fill(255));"
       "return k.algorithm.length + ' ' + hex(await S.exportKey('raw', k)).slice(-2)",
       "250 c0"},
      {"const k = await raw({name: 'HMAC', hash: 'SHA-256', length: 249}, ['sign'], new Uint8Array(32));"
       "return k.algorithm.length",
       "249"},
      {"await raw({name: 'HMAC', hash: 'SHA-256', length: 248}, ['sign'], new Uint8Array(32))",
       "DataError: The optional HMAC key length must be shorter than the key data, and by no more than 7 bits."},
      {"await raw({name: 'HMAC', hash: 'SHA-256', length: 257}, ['sign'], new Uint8Array(32))",
       "DataError: The optional HMAC key length must be shorter than the key data, and by no more than 7 bits."},
      {"await raw('PBKDF2', ['deriveBits'], new Uint8Array(8), true)", "SyntaxError: KDF keys must set extractable=false"},
      {"await raw('AES-GCM', ['encrypt'], new Uint8Array(16)).then(k => S.exportKey('spki', k))",
       "NotSupportedError: Unsupported export key format for algorithm"},
      {"await S.importKey('spki', new Uint8Array(16), 'AES-GCM', true, ['encrypt'])",
       "NotSupportedError: Unsupported import key format for algorithm"},
      {"const k = await raw({name: 'HMAC', hash: 'SHA-384'}, ['sign', 'verify'], unhex('0001ff'));"
       "const j = await S.exportKey('jwk', k); return Object.keys(j) + ' ' + JSON.stringify(j)",
       "alg,ext,k,key_ops,kty {\"alg\":\"HS384\",\"ext\":true,\"k\":\"AAH_\",\"key_ops\":[\"sign\",\"verify\"],"
       "\"kty\":\"oct\"}"},
      {"const k = await raw('AES-KW', ['wrapKey'], new Uint8Array(32));"
       "return (await S.exportKey('jwk', k)).alg",
       "A256KW"},
      {"const k = await raw('AES-GCM', ['encrypt'], new Uint8Array(16), false); await S.exportKey('raw', k)",
       "InvalidAccessError: Failed to execute 'exportKey' on 'SubtleCrypto': key is not extractable"},
      {"const k = await raw('PBKDF2', ['deriveBits'], new Uint8Array(8), false); await S.exportKey('raw', k)",
       "NotSupportedError: Failed to execute 'exportKey' on 'SubtleCrypto': PBKDF2: Unsupported operation: exportKey"},
      {"await S.importKey('foo', 7, 'AES-GCM', true, ['encrypt'])",
       "TypeError: Failed to execute 'importKey' on 'SubtleCrypto': Invalid keyFormat argument: foo"},
      {"await S.importKey('jwk', new Uint8Array(3), 'AES-GCM', true, ['encrypt'])",
       "TypeError: Failed to execute 'importKey' on 'SubtleCrypto': Key data must be an object for JWK import"},
      {"await S.importKey('raw', {}, 'AES-GCM', true, ['encrypt'])",
       "TypeError: Failed to execute 'importKey' on 'SubtleCrypto': Key data must be a BufferSource for non-JWK formats"},
  };
  // The export row fixes the member order, alphabetical, and the URL alphabet: bytes 00 01 ff
  // encode as "AAH_", with an underscore for the last six set bits. Two rows show the order of
  // checks. The PBKDF2 key isn't extractable either, but the answer is that the algorithm has no
  // export at all, so support is checked first. And format 'foo' is reported before the key data
  // 7, which would be wrong for any format.
  expect_table(table);
}

// An operation checks the key's algorithm before its usages: the AES key given to HMAC sign lacks
// the 'sign' usage too, yet the error speaks of the algorithm. A MAC that doesn't match is an
// answer of false, while a GCM tag that doesn't match is an OperationError with an empty message,
// so a caller must treat the two differently. Ciphertext shorter than the tag, 15 bytes against
// the default 16, gets a message of its own.
TEST(SubtleCrypto, CiphersMacsAndDerivations) {
  // Lengths are in bits here. 160 gives the 20 bytes of the PBKDF2 vector and 336 the 42 bytes of
  // the HKDF one, the same vectors the native table is checked with. 12 is refused for not being
  // whole bytes. HKDF over SHA-256 ends at 255 * 32 = 8160 bytes; 65288 bits is 8161 bytes, one
  // too many. In the CBC row, subarray(7, 11) is the word "into", so the answer shows that the
  // view's offset is respected.
  const std::pair<std::string_view, std::string_view> table[] = {
      {"const k = await raw('AES-GCM', ['decrypt']); await S.decrypt({name: 'AES-GCM', iv: new Uint8Array(12)}, k,"
       " new Uint8Array(15))",
       "OperationError: The provided data is too small"},
      {"const k = await raw('AES-GCM', ['encrypt']); await S.encrypt({name: 'AES-GCM', iv: new Uint8Array(12),"
       " tagLength: 100}, k, new Uint8Array(1))",
       "OperationError: The tag length is invalid: Must be 32, 64, 96, 104, 112, 120, or 128 bits"},
      // GCM's published case: the zero key, iv and block.
      {"const k = await raw('AES-GCM', ['encrypt', 'decrypt']); const a = {name: 'AES-GCM', iv: new Uint8Array(12)};"
       "const c = await S.encrypt(a, k, new Uint8Array(16));"
       "return hex(c) + ' ' + hex(await S.decrypt(a, k, c))",
       "0388dace60b6a392f328c2b971b2fe78ab6e47d42cec13bdf53a67b21257bddf 00000000000000000000000000000000"},
      {"const k = await raw('AES-GCM', ['encrypt', 'decrypt']);"
       "const a = {name: 'AES-GCM', iv: new Uint8Array(12), additionalData: enc('x'), tagLength: 96};"
       "const c = new Uint8Array(await S.encrypt(a, k, enc('hello'))); c[0] ^= 1; await S.decrypt(a, k, c)",
       "OperationError: "},
      // The data is copied at the call: a later change does not reach it.
      {"const k = await raw('AES-CBC', ['encrypt', 'decrypt']); const a = {name: 'AES-CBC', iv: new Uint8Array(16)};"
       "const data = enc('window into this'); const p = S.encrypt(a, k, data.subarray(7, 11)); data.fill(0);"
       "return new TextDecoder().decode(await S.decrypt(a, k, await p))",
       "into"},
      {"const k = await raw('AES-CBC', ['encrypt']); await S.encrypt({name: 'AES-CBC', iv: new Uint8Array(8)}, k,"
       " new Uint8Array(1))",
       "OperationError: The \"iv\" has an unexpected length -- must be 16 bytes"},
      {"const k = await raw({name: 'HMAC', hash: 'SHA-256'}, ['sign', 'verify'], enc('Jefe'));"
       "const t = await S.sign('HMAC', k, enc('what do ya want for nothing?'));"
       "const bad = new Uint8Array(t).slice(); bad[31] ^= 1;"
       "return hex(t) + ' ' + await S.verify('HMAC', k, t, enc('what do ya want for nothing?')) + ' ' +"
       " await S.verify('HMAC', k, bad, enc('what do ya want for nothing?'))",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843 true false"},
      {"const k = await raw({name: 'HMAC', hash: 'SHA-256'}, ['sign']); await S.verify('HMAC', k, new Uint8Array(1),"
       " new Uint8Array(1))",
       "InvalidAccessError: key.usages does not permit this operation"},
      {"const k = await raw('AES-GCM', ['encrypt']); await S.sign('HMAC', k, new Uint8Array(1))",
       "InvalidAccessError: key.algorithm does not match that of operation"},
      {"const k = await raw('PBKDF2', ['deriveBits'], enc('password'), false);"
       "return hex(await S.deriveBits({name: 'PBKDF2', hash: 'SHA-1', salt: enc('salt'), iterations: 1}, k, 160))",
       "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
      {"const k = await raw('PBKDF2', ['deriveBits'], enc('password'), false);"
       "await S.deriveBits({name: 'PBKDF2', hash: 'SHA-1', salt: enc('salt'), iterations: 0}, k, 160)",
       "OperationError: PBKDF2 requires iterations > 0"},
      {"const k = await raw('PBKDF2', ['deriveBits'], enc('password'), false);"
       "await S.deriveBits({name: 'PBKDF2', hash: 'SHA-1', salt: enc('salt'), iterations: 1}, k, 12)",
       "OperationError: Length for PBKDF2 key derivation must be a multiple of 8 bits."},
      {"const k = await raw('HKDF', ['deriveBits'], new Uint8Array(22).fill(11), false);"
       "return hex(await S.deriveBits({name: 'HKDF', hash: 'SHA-256', salt: unhex('000102030405060708090a0b0c'),"
       " info: unhex('f0f1f2f3f4f5f6f7f8f9')}, k, 336))",
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      {"const k = await raw('HKDF', ['deriveBits'], new Uint8Array(22), false);"
       "await S.deriveBits({name: 'HKDF', hash: 'SHA-256', salt: new Uint8Array(0), info: new Uint8Array(0)}, k)",
       "OperationError: No length was specified for the HKDF Derive Bits operation."},
      {"const k = await raw('HKDF', ['deriveBits'], new Uint8Array(22), false);"
       "await S.deriveBits({name: 'HKDF', hash: 'SHA-256', salt: new Uint8Array(0), info: new Uint8Array(0)}, k, 65288)",
       "OperationError: The length provided for HKDF is too large."},
      {"const k = await raw('HKDF', ['deriveKey'], new Uint8Array(22), false);"
       "const d = await S.deriveKey({name: 'HKDF', hash: 'SHA-256', salt: new Uint8Array(0), info: new Uint8Array(0)},"
       " k, {name: 'HMAC', hash: 'SHA-256'}, true, ['sign']);"
       "return d.algorithm.length + ' ' + (await S.exportKey('raw', d)).byteLength",
       "512 64"},
      {"const k = await raw('PBKDF2', ['deriveKey'], enc('pw'), false);"
       "const d = await S.deriveKey({name: 'PBKDF2', hash: 'SHA-256', salt: enc('s'), iterations: 2}, k,"
       " {name: 'AES-GCM', length: 256}, false, ['encrypt']);"
       "return d.type + ' ' + d.algorithm.name + ' ' + d.algorithm.length + ' ' + d.extractable",
       "secret AES-GCM 256 false"},
      {"const k = await raw('PBKDF2', ['deriveKey'], enc('pw'), false);"
       "await S.deriveKey({name: 'PBKDF2', hash: 'SHA-256', salt: enc('s'), iterations: 2}, k, 'HKDF', false,"
       " ['deriveBits'])",
       "OperationError: No length was specified for the PBKDF2 Derive Bits operation."},
  };
  // deriveKey takes the length from the key it is to make: 512 bits for HMAC with SHA-256, the
  // block size, and the stated 256 for AES-GCM. A target of HKDF has no length of its own, so
  // PBKDF2 is asked for bits without one and fails, just as deriveBits does when the length is
  // left out.
  expect_table(table);
}

// Wrapping is an export followed by an encryption, and both sides are checked: the inner key must
// be extractable and the wrapping key must allow wrapKey. The usages aren't interchangeable. The
// GCM row has to import a second key from the same bytes with 'decrypt' to look inside the wrapped
// data, and the CBC row asks for 'encrypt' to make its own input for unwrapKey.
TEST(SubtleCrypto, WrapAndUnwrap) {
  // AES-KW adds 8 bytes, so the 16-byte key comes out as 24, 48 hex digits. In JWK form the
  // wrapped bytes are JSON text; the two-byte HMAC key appears as "AQI" and comes back with a
  // length of 16 bits. Its ext is true while the unwrapped key is made non-extractable, which is
  // allowed because the caller may restrict a key further. "[1, 2]" decrypts and parses, but an
  // array isn't a dictionary. A failed AES-KW integrity check has an empty message.
  const std::pair<std::string_view, std::string_view> table[] = {
      // RFC 3394's 128-bit vector through wrapKey, then back through unwrapKey.
      {"const kek = await raw('AES-KW', ['wrapKey', 'unwrapKey'], unhex('000102030405060708090a0b0c0d0e0f'));"
       "const key = await raw('AES-GCM', ['encrypt'], unhex('00112233445566778899aabbccddeeff'));"
       "const w = await S.wrapKey('raw', key, kek, 'AES-KW');"
       "const back = await S.unwrapKey('raw', w, kek, 'AES-KW', 'AES-GCM', true, ['encrypt']);"
       "return hex(w) + ' ' + hex(await S.exportKey('raw', back))",
       "1fa68b0a8112b447aef34bd8fb5a7b829d3e862371d2cfe5 00112233445566778899aabbccddeeff"},
      {"const kek = await raw('AES-GCM', ['wrapKey', 'unwrapKey']); const a = {name: 'AES-GCM', iv: new Uint8Array(12)};"
       "const key = await raw({name: 'HMAC', hash: 'SHA-1'}, ['sign'], unhex('0102'));"
       "const w = await S.wrapKey('jwk', key, kek, a);"
       "const text = new TextDecoder().decode(await S.decrypt(a, await raw('AES-GCM', ['decrypt']), w));"
       "const back = await S.unwrapKey('jwk', w, kek, a, {name: 'HMAC', hash: 'SHA-1'}, false, ['sign']);"
       "return text + ' ' + back.algorithm.length + ' ' + back.extractable",
       "{\"alg\":\"HS1\",\"ext\":true,\"k\":\"AQI\",\"key_ops\":[\"sign\"],\"kty\":\"oct\"} 16 false"},
      {"const kek = await raw('AES-CBC', ['encrypt', 'unwrapKey']); const a = {name: 'AES-CBC', iv: new Uint8Array(16)};"
       "const w = await S.encrypt(a, kek, enc('[1, 2]'));"
       "await S.unwrapKey('jwk', w, kek, a, 'AES-GCM', true, ['encrypt'])",
       "DataError: JWK input could not be parsed to a JSON dictionary"},
      {"const kek = await raw('AES-KW', ['wrapKey']); const key = await raw('AES-GCM', ['encrypt'], undefined, false);"
       "await S.wrapKey('raw', key, kek, 'AES-KW')",
       "InvalidAccessError: key is not extractable"},
      {"const kek = await raw('AES-KW', ['unwrapKey']); const key = await raw('AES-GCM', ['encrypt']);"
       "await S.wrapKey('raw', key, kek, 'AES-KW')",
       "InvalidAccessError: key.usages does not permit this operation"},
      {"const kek = await raw('AES-KW', ['unwrapKey']);"
       "await S.unwrapKey('raw', new Uint8Array(24), kek, 'AES-KW', 'AES-GCM', true, ['encrypt'])",
       "OperationError: "},
  };
  expect_table(table);
}

}  // namespace

namespace {

// Inputs of many blocks, past the sizes that make buffers their own
// mappings: the ciphers give back their inputs, GCM's ciphertext is the
// counter mode's stream from J0 + 1 (so the two agree with each other), a
// changed byte fails GCM's tag, and bytes the page changes after the call
// do not reach the operation, which works on its own copy.
TEST(SubtleCrypto, LargeInputsRoundTripOnTheirOwnCopy) {
  Page p;
  p.run(kHelpers);
  // N is 18750 * 16 + 1, so each cipher also meets a last block of a single byte. The pattern i *
  // 7 alone would repeat every 256 bytes; adding i >> 9 shifts it every 512, so most blocks that
  // were swapped or copied from the wrong place would differ. `same` compares the lengths first
  // and then each byte. All rows share this `data`.
  p.run("var N = 300001, data = new Uint8Array(N); for (let i = 0; i < N; i++) data[i] = (i * 7 + (i >> 9)) & 255;"
        "var iv = unhex('000102030405060708090a0b');"
        "var same = (a, b) => { a = new Uint8Array(a); b = new Uint8Array(b);"
        "  if (a.length !== b.length) return false; for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;"
        "  return true; };");
  // GCM adds a 16-byte tag, 300001 + 16 = 300017, and CBC pads up to the next block, 18751 * 16 =
  // 300016. With a 12-byte iv the first GCM block is the iv followed by a 32-bit 1, kept for the
  // tag, so the data starts at 2: hence counter[15] = 2 and length 32. data[5] is flipped while
  // the encryption is pending and flipped back after it, since the CTR comparison and the later
  // rows need the original bytes. In the second row the low 64 counter bits are all ones and wrap
  // after the first block.
  const std::pair<std::string_view, std::string_view> table[] = {
      {"const k = await raw('AES-GCM', ['encrypt', 'decrypt'], unhex('00112233445566778899aabbccddeeff'));"
       "const copy = data.slice(), pending = S.encrypt({name: 'AES-GCM', iv, additionalData: enc('ad')}, k, data);"
       "data[5] ^= 1; const sealed = await pending; data[5] ^= 1;"
       "const back = await S.decrypt({name: 'AES-GCM', iv, additionalData: enc('ad')}, k, sealed);"
       "const bad = new Uint8Array(sealed).slice(); bad[200000] ^= 4;"
       "let refused = ''; try { await S.decrypt({name: 'AES-GCM', iv, additionalData: enc('ad')}, k, bad); }"
       "catch (e) { refused = err(e); }"
       "const c = await raw({name: 'AES-CTR'}, ['encrypt'], unhex('00112233445566778899aabbccddeeff'));"
       "const counter = new Uint8Array(16); counter.set(iv); counter[15] = 2;"
       "const stream = await S.encrypt({name: 'AES-CTR', counter, length: 32}, c, data);"
       "return [sealed.byteLength, same(back, copy), refused, same(stream, new Uint8Array(sealed, 0, N))].join(' ')",
       "300017 true OperationError:  true"},
      {"const k = await raw('AES-CTR', ['encrypt', 'decrypt']); const counter = new Uint8Array(16).fill(255);"
       "const out = await S.encrypt({name: 'AES-CTR', counter, length: 64}, k, data);"
       "const back = await S.decrypt({name: 'AES-CTR', counter, length: 64}, k, out);"
       "return out.byteLength + ' ' + same(back, data) + ' ' + same(out, data)",
       "300001 true false"},
      {"const k = await raw('AES-CBC', ['encrypt', 'decrypt']); const iv16 = new Uint8Array(16).fill(9);"
       "const out = await S.encrypt({name: 'AES-CBC', iv: iv16}, k, data);"
       "const back = await S.decrypt({name: 'AES-CBC', iv: iv16}, k, out);"
       "return out.byteLength + ' ' + same(back, data)",
       "300016 true"},
  };
  for (const auto& [body, want] : table) EXPECT_EQ(settle(p, body), want) << body;
}

// A derivation of 2^32 - 1 iterations would hold the page for many minutes:
// it stops at the realm's runaway deadline like a long script, and the page
// runs on.
// Long work on the page's thread (a derivation of very many iterations, the
// prime search of a large RSA key) stops at the script time limit, and the
// page runs on.
TEST(SubtleCrypto, LongWorkStopsAtTheScriptTimeLimit) {
  // Each row asks for work far too long for the limit set below. The RSA body returns 'generated',
  // so a search that did finish would show up as a plain mismatch. The two messages tell which
  // operation was stopped, and both arrive as ordinary rejections that a page can catch.
  const std::pair<std::string_view, std::string_view> table[] = {
      {"const k = await raw('PBKDF2', ['deriveBits'], enc('pw'), false);"
       "return hex(await S.deriveBits({name: 'PBKDF2', hash: 'SHA-256', salt: enc('s'), iterations: 4294967295},"
       " k, 256))",
       "OperationError: The derivation ran past the page's script time limit"},
      {"await S.generateKey({name: 'RSA-PSS', modulusLength: 8192, publicExponent: new Uint8Array([1, 0, 1]),"
       " hash: 'SHA-256'}, false, ['sign', 'verify']); return 'generated'",
       "OperationError: The key generation ran past the page's script time limit"},
  };
  for (const auto& [script, want] : table) {
    js::ScriptLimits limits;
    // The limit is handed over when the page is made, so it has to be set first. A short one keeps
    // the test quick, as each row is expected to run right up to it.
    limits.script_time_limit = std::chrono::milliseconds(300);
    // A new page for each row, so that the second operation meets a realm where nothing has been
    // stopped before.
    Page p("<!doctype html>", "https://example.test/", limits);
    p.run(kHelpers);
    EXPECT_EQ(settle(p, script), want) << script;
    // Uses the same page after the stop: a new async body still runs and its promise still
    // settles, so the time limit ended the operation and not the realm.
    EXPECT_EQ(settle(p, "return 'still running'"), "still running");
  }
}

}  // namespace

namespace {

// The module's steps for asymmetric keys over their natives: generation
// records, agreement lengths, the public half, and the JWK members.
TEST(SubtleCrypto, AsymmetricKeysThroughTheModule) {
  // Agreement gives whole bytes of the curve's size: P-521 rounds up to 66 bytes, so 528 bits is
  // the most and 529 fails. A shorter request is cut at the bit: 12 bits are 2 bytes with the low
  // four of the second cleared. deriveKey meets the same ceiling, because HMAC with SHA-256 asks
  // for 512 bits and P-256 has only 256, while AES-GCM with 256 fits X25519. The `public` member
  // must be a public key on the same curve.
  const std::pair<std::string_view, std::string_view> table[] = {
      {"const a = await S.generateKey({name: 'ECDH', namedCurve: 'P-521'}, false, ['deriveBits']);"
       "const b = await S.generateKey({name: 'ECDH', namedCurve: 'P-521'}, false, ['deriveBits']);"
       "const bits = await S.deriveBits({name: 'ECDH', public: b.publicKey}, a.privateKey, 528);"
       "let over; try { await S.deriveBits({name: 'ECDH', public: b.publicKey}, a.privateKey, 529); }"
       " catch (e) { over = err(e); }"
       "return bits.byteLength + ' ' + over + ' ' + a.publicKey.usages.length + ' ' + a.publicKey.extractable",
       "66 OperationError: Length specified for ECDH key derivation is too large. Maximum allowed is 528 bits 0 true"},
      {"const a = await S.generateKey('X25519', false, ['deriveBits']);"
       "const b = await S.generateKey('X25519', false, ['deriveBits']);"
       "const bits = new Uint8Array(await S.deriveBits({name: 'X25519', public: b.publicKey}, a.privateKey, 12));"
       "return bits.length + ' ' + (bits[1] & 15)",
       "2 0"},
      {"const a = await S.generateKey({name: 'ECDH', namedCurve: 'P-256'}, false, ['deriveKey']);"
       "await S.deriveKey({name: 'ECDH', public: a.publicKey}, a.privateKey, {name: 'HMAC', hash: 'SHA-256'}, true,"
       " ['sign'])",
       "OperationError: Length specified for ECDH key derivation is too large. Maximum allowed is 256 bits"},
      {"const a = await S.generateKey('X25519', false, ['deriveKey']);"
       "const k = await S.deriveKey({name: 'X25519', public: a.publicKey}, a.privateKey, {name: 'AES-GCM', length: 256},"
       " true, ['encrypt']); return k.algorithm.length",
       "256"},
      {"const a = await S.generateKey({name: 'ECDH', namedCurve: 'P-256'}, false, ['deriveBits']);"
       "await S.deriveBits({name: 'ECDH', public: a.privateKey}, a.privateKey, 8)",
       "InvalidAccessError: The public parameter for ECDH key derivation is not a public EC key"},
      {"const a = await S.generateKey({name: 'ECDH', namedCurve: 'P-256'}, false, ['deriveBits']);"
       "const b = await S.generateKey({name: 'ECDH', namedCurve: 'P-384'}, false, ['deriveBits']);"
       "await S.deriveBits({name: 'ECDH', public: b.publicKey}, a.privateKey, 8)",
       "InvalidAccessError: The public parameter for ECDH key derivation is for a different named curve"},
      {"const a = await S.generateKey({name: 'ECDSA', namedCurve: 'P-256'}, true, ['sign', 'verify']);"
       "const j = await S.exportKey('jwk', a.privateKey);"
       "const p = await S.getPublicKey(a.privateKey, ['verify']);"
       "const sig = await S.sign({name: 'ECDSA', hash: 'SHA-256'}, a.privateKey, enc('m'));"
       "return Object.keys(j) + ' ' + j.x.length + ' ' + a.privateKey.usages + '/' + a.publicKey.usages + ' ' +"
       " await S.verify({name: 'ECDSA', hash: 'SHA-256'}, p, sig, enc('m'))",
       "crv,d,ext,key_ops,kty,x,y 43 sign/verify true"},
      {"const a = await S.generateKey('Ed25519', true, ['sign', 'verify']);"
       "await S.getPublicKey(a.privateKey, ['sign'])",
       "SyntaxError: Cannot create a key using the specified key usages."},
      {"const a = await S.generateKey({name: 'RSA-PSS', modulusLength: 1024, publicExponent: new Uint8Array([1, 0, 1]),"
       " hash: 'SHA-256'}, true, ['sign', 'verify']);"
       "const j = await S.exportKey('jwk', a.publicKey);"
       "return JSON.stringify(a.publicKey.algorithm.publicExponent) + ' ' + a.publicKey.algorithm.modulusLength + ' ' +"
       " j.alg + ' ' + j.e",
       "{\"0\":1,\"1\":0,\"2\":1} 1024 PS256 AQAB"},
  };
  // Generation splits the usages, sign to the private key and verify to the public one, so a pair
  // made for deriveBits has a public key with none. The public half is extractable even when false
  // was asked for. getPublicKey follows the same split and refuses 'sign'. A JWK coordinate of
  // P-256 is 32 bytes, 43 base64url characters without padding, and the exponent 01 00 01 is
  // written AQAB.
  expect_table(table);
}

}  // namespace

// Web cryptography is set up the first time a page uses crypto.subtle,
// SubtleCrypto or CryptoKey: listed until then where and as it will be, set
// up once, leaving what the page deleted or replaced as the page left it and
// leaning on none of the built-ins the page replaced before.
TEST(SubtleCrypto, IsSetUpWhenAPageFirstUsesIt) {
  Page p;
  // Called before any script, so that the `setUps` count the steps read covers the page from its
  // start.
  p.count_module_set_ups();
  // Keeps the real built-ins before the second step breaks them. Two uses follow: the fourth step
  // puts some back, since its own checks need them, and RealDOMException lets the last check
  // recognise a real exception. ITERATOR is saved for the same reason, as Symbol itself is set to
  // null. This `err` is what settle calls on a rejection, because kHelpers isn't run here.
  p.run("var err = e => e.name + ': ' + e.message, RealValues = Array.prototype.values, ITERATOR = Symbol.iterator,"
        " RealDOMException = DOMException, RealUpper = String.prototype.toUpperCase,"
        " RealDefine = Object.defineProperty, RealDescriptor = Object.getOwnPropertyDescriptor, RealKeys = Object.keys, RealCreate = Object.create,"
        " RealSymbol = Symbol;");
  // The order is the test. Listing names must not trigger the set up, so the count stays 0;
  // breaking the built-ins leaves it at 0 too. Then the first read of crypto.subtle raises it to 1
  // while Map, Symbol, Object.defineProperty and others are still unusable. Only after that are
  // some restored and the result examined: CryptoKey, deleted before, is still undefined, and the
  // count is still 1. Moving the restore ahead of the first read would leave the set up untested
  // against a changed page.
  const std::pair<std::string_view, std::string_view> steps[] = {
      {"const n = Object.getOwnPropertyNames(globalThis);"
       "[n.indexOf('WebAssembly') < n.indexOf('SubtleCrypto'), n.indexOf('SubtleCrypto') + 1 === n.indexOf('CryptoKey'),"
       " Object.getOwnPropertyNames(Crypto.prototype).join('+'), Object.hasOwn(crypto, 'subtle'), setUps].join()",
       "true,true,constructor+getRandomValues+randomUUID+subtle,false,0"},
      {"delete globalThis.CryptoKey; Array.prototype[Symbol.iterator] = function* () {};"
       "Object.defineProperty = Object.getOwnPropertyDescriptor = Object.create = Object.keys = Object.fromEntries = null;"
       "String.prototype.toUpperCase = () => 'X'; Map = WeakMap = FinalizationRegistry = Symbol = null;"
       "DOMException = TextEncoder = function () {}; setUps",
       "0"},
      {"typeof crypto.subtle + ' ' + setUps", "object 1"},
      {"Array.prototype[ITERATOR] = RealValues; String.prototype.toUpperCase = RealUpper;"
       "Object.defineProperty = RealDefine; Object.getOwnPropertyDescriptor = RealDescriptor; Object.keys = RealKeys; Object.create = RealCreate;"
       "Symbol = RealSymbol; const c = []; for (const k in crypto) c.push(k);"
       "const d = Object.getOwnPropertyDescriptor(Crypto.prototype, 'subtle');"
       "[c.join('+'), typeof CryptoKey, crypto.subtle instanceof SubtleCrypto, Object.prototype.toString.call(crypto.subtle),"
       " Object.keys(SubtleCrypto.prototype).slice(-3).join('+'), d.get.name, d.enumerable, d.configurable,"
       " Object.getOwnPropertyDescriptor(globalThis, 'SubtleCrypto').enumerable, setUps].join()",
       "getRandomValues+randomUUID+subtle,undefined,true,[object SubtleCrypto],verify+wrapKey+getPublicKey,subtleGetter,true,true,false,1"},
  };
  for (const auto& [script, result] : steps) EXPECT_EQ(p.eval(std::string(script)), result) << script;
  // Map, WeakMap, TextEncoder and DOMException are still the page's replacements here, so the
  // operations that follow also have to work without them. The 32 bytes are a SHA-256 digest.
  EXPECT_EQ(settle(p, "const b = await crypto.subtle.digest('sha-256', new Uint8Array(3)); return b.byteLength"), "32");
  // The key is still tagged as a CryptoKey though the page deleted that global, so the class lives
  // on without its name. The count of 1 shows that using the methods doesn't set anything up
  // again.
  EXPECT_EQ(settle(p, "const k = await crypto.subtle.generateKey({name: 'aes-gcm', length: 128}, true, ['encrypt']);"
                      "return k.algorithm.name + ' ' + Object.prototype.toString.call(k) + ' ' + k.usages + ' ' + setUps"),
            "AES-GCM [object CryptoKey] encrypt 1");
  // The page's own DOMException is an empty function by now. The rejection must still be an
  // instance of the real class, which can be tested only through the reference saved at the start.
  EXPECT_EQ(settle(p, "try { await crypto.subtle.digest('MD5', new Uint8Array(1)) } catch (e) {"
                      " return (e instanceof RealDOMException) + ' ' + e.name }"),
            "true NotSupportedError");

  // Set up by a global, with crypto.subtle deleted before.
  Page q;
  // A fresh page, because in the first the set up has already happened.
  q.count_module_set_ups();
  // The array is filled from left to right, so reading SubtleCrypto triggers the set up before
  // `setUps` is read. `subtle` stays absent, since a deleted property isn't put back, and the
  // later look at CryptoKey finds the class from that same set up, leaving the count at 1.
  EXPECT_EQ(q.eval("delete Crypto.prototype.subtle; [typeof SubtleCrypto, setUps, 'subtle' in crypto, typeof CryptoKey,"
                   " setUps].join()"),
            "function,1,false,function,1");
}
