#!/usr/bin/env python3
"""Cross-checks Web cryptography with python3-cryptography.

Reads the page's cases (JSON, hex fields) from argv[1]: each is opened,
verified or derived here and compared with the page's output. Writes to
argv[2] the outcome and cases of its own, made here with fresh random
inputs, for the page to open, verify and derive in turn.
"""
import json
import os
import sys

from cryptography.hazmat.primitives import hashes, hmac, padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC
from cryptography.hazmat.primitives.keywrap import aes_key_unwrap, aes_key_wrap

HASHES = {"SHA-1": hashes.SHA1, "SHA-256": hashes.SHA256, "SHA-384": hashes.SHA384, "SHA-512": hashes.SHA512}


def seal(c, key, data):
    """The output the page must give for case c."""
    kind = c["kind"]
    if kind == "AES-GCM":
        tag = c["tagLength"] // 8
        enc = Cipher(algorithms.AES(key), modes.GCM(bytes.fromhex(c["iv"]))).encryptor()
        enc.authenticate_additional_data(bytes.fromhex(c["aad"]))
        body = enc.update(data) + enc.finalize()
        return body + enc.tag[:tag]
    if kind == "AES-CBC":
        padder = padding.PKCS7(128).padder()
        enc = Cipher(algorithms.AES(key), modes.CBC(bytes.fromhex(c["iv"]))).encryptor()
        return enc.update(padder.update(data) + padder.finalize()) + enc.finalize()
    if kind == "AES-CTR":
        enc = Cipher(algorithms.AES(key), modes.CTR(bytes.fromhex(c["iv"]))).encryptor()
        return enc.update(data) + enc.finalize()
    if kind == "AES-KW":
        return aes_key_wrap(key, data)
    if kind == "HMAC":
        h = hmac.HMAC(key, HASHES[c["hash"]]())
        h.update(data)
        return h.finalize()
    if kind == "HKDF":
        return HKDF(HASHES[c["hash"]](), c["length"] // 8, bytes.fromhex(c["salt"]),
                    bytes.fromhex(c["info"])).derive(key)
    if kind == "PBKDF2":
        return PBKDF2HMAC(HASHES[c["hash"]](), c["length"] // 8, bytes.fromhex(c["salt"]),
                          c["iterations"]).derive(key)
    raise ValueError(kind)


def opens(c, key, data, out):
    """Whether this side opens or verifies the page's output (ciphers, MACs)."""
    kind = c["kind"]
    if kind == "AES-GCM" and c["tagLength"] == 128:
        return AESGCM(key).decrypt(bytes.fromhex(c["iv"]), out, bytes.fromhex(c["aad"])) == data
    if kind == "AES-GCM":
        tag = c["tagLength"] // 8
        dec = Cipher(algorithms.AES(key), modes.GCM(bytes.fromhex(c["iv"]), out[-tag:], min_tag_length=tag)).decryptor()
        dec.authenticate_additional_data(bytes.fromhex(c["aad"]))
        return dec.update(out[:-tag]) + dec.finalize() == data
    if kind == "AES-CBC":
        dec = Cipher(algorithms.AES(key), modes.CBC(bytes.fromhex(c["iv"]))).decryptor()
        unpadder = padding.PKCS7(128).unpadder()
        return unpadder.update(dec.update(out) + dec.finalize()) + unpadder.finalize() == data
    if kind == "AES-CTR":
        dec = Cipher(algorithms.AES(key), modes.CTR(bytes.fromhex(c["iv"]))).decryptor()
        return dec.update(out) + dec.finalize() == data
    if kind == "AES-KW":
        return aes_key_unwrap(key, out) == data
    if kind == "HMAC":
        h = hmac.HMAC(key, HASHES[c["hash"]]())
        h.update(data)
        h.verify(out)
        return True
    return seal(c, key, data) == out


def main():
    with open(sys.argv[1]) as f:
        theirs = json.load(f)
    wrong = []
    for c in theirs:
        key, data, out = (bytes.fromhex(c[k]) for k in ("key", "data", "out"))
        try:
            ok = seal(c, key, data) == out and opens(c, key, data, out)
        except Exception as e:  # a refusal here is a mismatch
            ok = False
            c["error"] = repr(e)
        if not ok:
            wrong.append(c)
    mine = []
    for c in theirs:
        fresh = dict(c)
        fresh["key"] = os.urandom(len(c["key"]) // 2).hex()
        fresh["data"] = os.urandom(len(c["data"]) // 2).hex()
        for k in ("iv", "aad", "salt", "info"):
            if k in c:
                fresh[k] = os.urandom(len(c[k]) // 2).hex()
        fresh["out"] = seal(fresh, bytes.fromhex(fresh["key"]), bytes.fromhex(fresh["data"])).hex()
        mine.append(fresh)
    with open(sys.argv[2], "w") as f:
        json.dump({"checked": len(theirs), "wrong": wrong, "cases": mine}, f)


main()
