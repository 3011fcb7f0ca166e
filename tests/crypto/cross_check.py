#!/usr/bin/env python3
"""The other side of the key cross-check: reads the keys, signatures and
ciphertexts made by our key operations (cases.json in the folder given),
checks them with python3-cryptography, and answers with its own signatures,
ciphertexts and agreement keys (answers.json) for our side to check."""
import json
import os
import sys

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, ed25519, padding, utils, x25519

HASHES = {"SHA-1": hashes.SHA1, "SHA-256": hashes.SHA256, "SHA-384": hashes.SHA384, "SHA-512": hashes.SHA512}


def raw_to_der(sig, size):
    return utils.encode_dss_signature(int.from_bytes(sig[:size], "big"), int.from_bytes(sig[size:], "big"))


def der_to_raw(sig, size):
    r, s = utils.decode_dss_signature(sig)
    return r.to_bytes(size, "big") + s.to_bytes(size, "big")


def verifies(fn):
    try:
        fn()
        return True
    except Exception:
        return False


def answer(case):
    alg = case["alg"]
    priv = serialization.load_der_private_key(bytes.fromhex(case["pkcs8"]), password=None)
    pub = serialization.load_der_public_key(bytes.fromhex(case["spki"]))
    msg = bytes.fromhex(case["msg"])
    ours = bytes.fromhex(case["ours"])
    h = HASHES.get(case.get("hash", ""), hashes.SHA256)
    out = {}
    if alg == "RSASSA-PKCS1-v1_5":
        out["ours_ok"] = verifies(lambda: pub.verify(ours, msg, padding.PKCS1v15(), h()))
        out["theirs"] = priv.sign(msg, padding.PKCS1v15(), h()).hex()
    elif alg == "RSA-PSS":
        pss = padding.PSS(mgf=padding.MGF1(h()), salt_length=case["salt"])
        out["ours_ok"] = verifies(lambda: pub.verify(ours, msg, pss, h()))
        out["theirs"] = priv.sign(msg, pss, h()).hex()
    elif alg == "RSA-OAEP":
        oaep = padding.OAEP(mgf=padding.MGF1(h()), algorithm=h(), label=bytes.fromhex(case["label"]) or None)
        out["ours_ok"] = priv.decrypt(ours, oaep) == msg
        out["theirs"] = pub.encrypt(msg, oaep).hex()
    elif alg == "ECDSA":
        size = (priv.curve.key_size + 7) // 8
        out["ours_ok"] = verifies(lambda: pub.verify(raw_to_der(ours, size), msg, ec.ECDSA(h())))
        out["theirs"] = der_to_raw(priv.sign(msg, ec.ECDSA(h())), size).hex()
    elif alg == "Ed25519":
        out["ours_ok"] = verifies(lambda: pub.verify(ours, msg))
        out["theirs"] = priv.sign(msg).hex()
    elif alg == "ECDH":
        peer = ec.generate_private_key(priv.curve)
        out["ours_ok"] = True
        out["peer_spki"] = peer.public_key().public_bytes(
            serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo).hex()
        out["shared"] = peer.exchange(ec.ECDH(), pub).hex()
    elif alg == "X25519":
        peer = x25519.X25519PrivateKey.generate()
        out["ours_ok"] = True
        out["peer_spki"] = peer.public_key().public_bytes(
            serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo).hex()
        out["shared"] = peer.exchange(pub).hex()
    return out


def main():
    folder = sys.argv[1]
    with open(os.path.join(folder, "cases.json")) as f:
        cases = json.load(f)
    with open(os.path.join(folder, "answers.json"), "w") as f:
        json.dump([answer(c) for c in cases], f)


if __name__ == "__main__":
    main()
