"""Reads resource bundles (plural rules, collation tailorings) out of the ICU
data that Debian's libicudata carries, for scripts/intl_tables.py. PyICU
does not expose the rule texts themselves, so they are read from the data
package built into the library: its common-data blob is the library's
icudtNN_dat symbol, and each bundle in it is a binary resource file.
"""
import re
import struct
import subprocess

import icu

LIBRARY = "/usr/lib/x86_64-linux-gnu/libicudata.so." + icu.ICU_VERSION


def _common_data():
    """The common-data blob: the bytes of the icudtNN_dat symbol."""
    symbols = subprocess.run(["readelf", "-Ws", LIBRARY], capture_output=True, text=True, check=True).stdout
    m = re.search(r"^\s*\d+:\s+([0-9a-f]+)\s+(0x[0-9a-f]+|\d+)\s+OBJECT\s+\S+\s+\S+\s+(\d+)\s+icudt\d+_dat$",
                  symbols, re.M)
    addr, size, section = int(m.group(1), 16), int(m.group(2), 0), int(m.group(3))
    sections = subprocess.run(["readelf", "-SW", LIBRARY], capture_output=True, text=True, check=True).stdout
    s = re.search(r"^\s*\[\s*%d\]\s+\S+\s+\S+\s+([0-9a-f]+)\s+([0-9a-f]+)" % section, sections, re.M)
    start = int(s.group(2), 16) + addr - int(s.group(1), 16)
    with open(LIBRARY, "rb") as f:
        f.seek(start)
        return f.read(size)


_BLOB = None


def _item(name):
    """The bytes of one item ("plurals.res", "coll/sv.res") of the blob's table of contents."""
    global _BLOB
    if _BLOB is None:
        _BLOB = _common_data()
    data = _BLOB[struct.unpack_from("<H", _BLOB, 0)[0]:]
    count = struct.unpack_from("<I", data, 0)[0]
    entries = [struct.unpack_from("<II", data, 4 + 8 * i) for i in range(count)]
    for i, (name_at, data_at) in enumerate(entries):
        end = data.index(b"\0", name_at)
        item = data[name_at:end].decode()
        if item.split("/", 1)[-1] == name:
            stop = entries[i + 1][1] if i + 1 < count else len(data)
            return data[data_at:stop]
    return None


class Alias(str):
    """An alias resource: the path of the resource it stands for."""


class Bundle:
    """One binary resource bundle, read into nested dicts, lists and strings."""

    def __init__(self, raw, pool=None):
        self.raw = raw[struct.unpack_from("<H", raw, 0)[0]:]
        root, length, keys_top = self.u32(0), self.u32(4), self.u32(8)
        att = self.u32(24) if (length & 0xff) > 5 else 0
        self.units16 = keys_top * 4
        self.keys_at = 4 * (1 + (length & 0xff))
        # Key offsets below this one are the bundle's own; a bundle without
        # keys of its own has every key in the pool.
        self.local_keys = keys_top * 4 if keys_top * 4 > self.keys_at else 0
        self.pool = pool if att & 4 else None
        self.pool_limit = (length >> 8) | ((att & 0xf000) << 12) if self.pool else 0
        self.pool16_limit = att >> 16 if self.pool else 0
        self.value = self.read(root)

    def u32(self, at):
        return struct.unpack_from("<I", self.raw, at)[0]

    def u16(self, at):
        return struct.unpack_from("<H", self.raw, at)[0]

    def key(self, at):
        if self.pool and at >= self.local_keys:
            return self.pool.key(self.pool.keys_at + at - self.local_keys)
        return self.raw[at:self.raw.index(b"\0", at)].decode()

    def key32(self, at):
        return self.pool.key(self.pool.keys_at + (at & 0x7fffffff)) if at & 0x80000000 else self.key(at)

    def string16(self, offset):
        if self.pool and offset < self.pool_limit:
            return self.pool.string16(offset)
        at = self.units16 + 2 * (offset - self.pool_limit)
        first = self.u16(at)
        if not 0xdc00 <= first <= 0xdfff:
            end = at
            while self.u16(end):
                end += 2
            return self.raw[at:end].decode("utf-16-le")
        if first < 0xdfef:
            n, at = first & 0x3ff, at + 2
        elif first < 0xdfff:
            n, at = ((first - 0xdfef) << 16) | self.u16(at + 2), at + 4
        else:
            n, at = (self.u16(at + 2) << 16) | self.u16(at + 4), at + 6
        return self.raw[at:at + 2 * n].decode("utf-16-le")

    def from16(self, res16):
        """A 16-bit table or array item as a string resource."""
        if res16 >= self.pool16_limit:
            res16 += self.pool_limit - self.pool16_limit
        return (6 << 28) | res16

    def read(self, res):
        kind, offset = res >> 28, res & 0x0fffffff
        if kind == 6:
            return self.string16(offset)
        if kind in (0, 3):
            n = self.u32(4 * offset)
            text = self.raw[4 * offset + 4:4 * offset + 4 + 2 * n].decode("utf-16-le")
            return Alias(text) if kind == 3 else text
        if kind == 7:
            return offset
        if kind == 2:
            if not offset:
                return {}
            at = 4 * offset
            n = self.u16(at)
            keys = [self.u16(at + 2 + 2 * i) for i in range(n)]
            values_at = at + 2 + 2 * n + (2 if n % 2 == 0 else 0)
            return {self.key(k): self.read(self.u32(values_at + 4 * i)) for i, k in enumerate(keys)}
        if kind == 5:
            at = self.units16 + 2 * offset
            n = self.u16(at)
            keys = [self.u16(at + 2 + 2 * i) for i in range(n)]
            return {self.key(k): self.read(self.from16(self.u16(at + 2 + 2 * n + 2 * i)))
                    for i, k in enumerate(keys)}
        if kind == 4:
            at = 4 * offset
            n = self.u32(at)
            return {self.key32(self.u32(at + 4 + 4 * i)): self.read(self.u32(at + 4 + 4 * n + 4 * i)) for i in range(n)}
        if kind == 8:
            at = 4 * offset
            return [self.read(self.u32(at + 4 + 4 * i)) for i in range(self.u32(at))]
        if kind == 9:
            at = self.units16 + 2 * offset
            return [self.read(self.from16(self.u16(at + 2 + 2 * i))) for i in range(self.u16(at))]
        return None


_POOLS = {}


def bundle(name):
    """A bundle's contents; bundles of a folder ("coll/sv.res") may share the folder's pool.res."""
    raw = _item(name)
    if raw is None:
        return None
    folder = name.rsplit("/", 1)[0] if "/" in name else ""
    if folder not in _POOLS:
        pool = _item(folder + "/pool.res" if folder else "pool.res")
        _POOLS[folder] = Bundle(pool) if pool else None
    return Bundle(raw, _POOLS[folder]).value
